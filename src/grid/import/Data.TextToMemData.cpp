/*
 * Loads delimited text into a memory data set through an importer that the loader or reader keeps
 * between batches. TDelimitedTextLoader detects the fields, creates the table and starts a second
 * pass, which LoadBatch continues. TDelimitedValuesReader starts on fields already made and hands
 * rows to a TTextRowValues through a target. In both, a failure goes through Abandon and is thrown
 * on.
 */
#include "Data.TextToMemData.h"

#include "Data.ImportFromJSON.h"
#include "Data.MemDataSet.h"
#include "Data.TextImport.h"
#include "System.ScopeGuard.h"

#include <limits>

namespace {

constexpr int cListedErrors = 10;

// A text is pasted whole or not at all: the message says that nothing was, and why.
QString SkippedLinesMessage(const QStringList& errors) {
  QString message = errors.size() == 1
                        ? QStringLiteral("Nothing was pasted: 1 line could not be read.")
                        : QStringLiteral("Nothing was pasted: %1 lines could not be read.").arg(errors.size());
  // With 12 errors the first line says 12, ten are listed and the dots stand for the other two;
  // with exactly ten there are no dots.
  for (qsizetype i = 0; i < std::min<qsizetype>(errors.size(), cListedErrors); ++i)
    message += u'\n' + errors[i];
  if (errors.size() > cListedErrors)
    message += QStringLiteral("\n...");
  return message;
}

// A failed load leaves nothing half-read behind.
void Abandon(TDLMemDataSet& dataSet) {
  // A failure can come in the middle of a row, so an open insert or edit is cancelled before the
  // close.
  if (dataSet.State() == dsInsert || dataSet.State() == dsEdit)
    dataSet.Cancel();
  dataSet.Close();
}

} // namespace

TDelimitedTextLoader::TDelimitedTextLoader(TDLMemDataSet& DataSet, QIODevice* Stream, const TEncoding& Encoding,
                                           QChar Delimiter, QChar DecimalSeparator, bool KeepTexts,
                                           const QStringList* ColumnNames)
    : FDataSet(DataSet), FImporter(std::make_unique<TTextImporter>()) {
  DataSet.Close();
  FImporter->SetIgnoreErrors(false);
  FImporter->SetKeepTexts(KeepTexts);
  if (ColumnNames)
    FImporter->SetColumnNames(*ColumnNames);
  const bool hasFieldNames = !ColumnNames;
  DataSet.FieldDefs().clear();
  DataSet.ClearFields();
  try {
    FImporter->DetectFields(&DataSet, Stream, true, Delimiter, DecimalSeparator, Encoding, hasFieldNames);
    if (!FImporter->MalformedLines().isEmpty())
      throw Exception(SkippedLinesMessage(FImporter->MalformedLines()));
    CallCreateTable(&DataSet);
    DataSet.Open();
    FImporter->BeginLoadDataSet(&DataSet, Stream, Delimiter, DecimalSeparator, Encoding, hasFieldNames);
  } catch (...) {
    Abandon(DataSet);
    throw;
  }
}

TDelimitedTextLoader::~TDelimitedTextLoader() = default;

bool TDelimitedTextLoader::LoadBatch(qint64 MaxRows) {
  try {
    // After a failure Abandon has closed the data set, so a further call answers false instead of
    // reading on.
    if (!FDataSet.Active())
      return false;
    // A fresh store: the rows of the batch before are gone with the old one.
    FDataSet.Close();
    FDataSet.Open();
    const qint64 loaded = FImporter->LoadNext(&FDataSet, MaxRows);
    if (!FImporter->Errors().isEmpty())
      throw Exception(SkippedLinesMessage(FImporter->Errors()));
    FDataSet.First();
    // A text of 250 rows read with MaxRows 100 answers true for 100, 100 and 50 rows; the fourth
    // call loads none and answers false.
    return loaded > 0;
  } catch (...) {
    Abandon(FDataSet);
    throw;
  }
}

TDelimitedValuesReader::TDelimitedValuesReader(TDLMemDataSet& DataSet, QIODevice* Stream, const TEncoding& Encoding,
                                               QChar Delimiter, QChar DecimalSeparator, bool HasFieldNames,
                                               bool QuotedTexts)
    : FDataSet(DataSet), FImporter(std::make_unique<TTextImporter>()), FQuotedTexts(QuotedTexts) {
  FImporter->SetIgnoreErrors(false);
  try {
    FImporter->BeginLoadDataSet(&DataSet, Stream, Delimiter, DecimalSeparator, Encoding, HasFieldNames);
  } catch (...) {
    Abandon(DataSet);
    throw;
  }
}

TDelimitedValuesReader::~TDelimitedValuesReader() = default;

bool TDelimitedValuesReader::LoadBatch(qint64 MaxRows, TTextRowValues& Rows) {
  try {
    // Cleared before the test below, so an answer of false leaves no rows of an earlier batch
    // behind.
    Rows.Clear();
    if (!FDataSet.Active())
      return false;
    FDataSet.Close();
    FDataSet.Open();
    FDataSet.DisableControls();
    // On an exception this guard ends with the try block, so the controls are enabled again before
    // Abandon closes the data set.
    auto enable = ScopeExit([&] { FDataSet.EnableControls(); });
    TTextImportTargetValues target(&FDataSet, Rows, FQuotedTexts);
    const qint64 loaded = FImporter->LoadNextInto(target, MaxRows);
    if (!FImporter->Errors().isEmpty())
      throw Exception(SkippedLinesMessage(FImporter->Errors()));
    FDataSet.First();
    return loaded > 0;
  } catch (...) {
    Abandon(FDataSet);
    throw;
  }
}

void LoadFromDelimitedText(TDLMemDataSet& DataSet, QIODevice* Stream, const TEncoding& Encoding, QChar Delimiter,
                           QChar DecimalSeparator) {
  // One batch with the largest possible limit takes all the rows; the data set stays open after
  // the loader is gone.
  TDelimitedTextLoader loader(DataSet, Stream, Encoding, Delimiter, DecimalSeparator);
  loader.LoadBatch(std::numeric_limits<qint64>::max());
}
