#include "Data.TextToMemData.h"

#include "Data.ImportFromJSON.h"
#include "Data.MemDataSet.h"
#include "Data.TextImport.h"

namespace {

constexpr int cListedErrors = 10;

QString SkippedLinesMessage(const QStringList& errors) {
  QString message = QStringLiteral("%1 of the lines could not be read:").arg(errors.size());
  for (qsizetype i = 0; i < std::min<qsizetype>(errors.size(), cListedErrors); ++i)
    message += u'\n' + errors[i];
  if (errors.size() > cListedErrors)
    message += QStringLiteral("\n...");
  return message;
}

} // namespace

void LoadFromDelimitedText(TDLMemDataSet& DataSet, QIODevice* Stream, const TEncoding& Encoding, QChar Delimiter,
                           QChar DecimalSeparator) {
  DataSet.Close();
  TTextImporter importer;
  importer.SetIgnoreErrors(false);
  DataSet.FieldDefs().clear();
  DataSet.ClearFields();
  try {
    importer.DetectFields(&DataSet, Stream, true, Delimiter, DecimalSeparator, Encoding, true);
    CallCreateTable(&DataSet);
    DataSet.Open();
    importer.LoadDataSet(&DataSet, Stream, Delimiter, DecimalSeparator, Encoding, true);
    if (!importer.Errors().isEmpty())
      throw Exception(SkippedLinesMessage(importer.Errors()));
    DataSet.First();
  } catch (...) {
    if (DataSet.State() == dsInsert || DataSet.State() == dsEdit)
      DataSet.Cancel();
    DataSet.Close();
    throw;
  }
}
