#include "DBGrid.PasteSource.h"

#include "Data.CSVParser.h"
#include "Data.DelimitedDetect.h"
#include "Data.ImportFromJSON.h"
#include "Data.MemDataSet.h"
#include "Data.BinaryTools.h"
#include "Data.TSVParser.h"
#include "Data.TextImport.h"
#include "Data.TextToMemData.h"
#include "System.Encoding.h"
#include "SysUtils.h"

#include <QBuffer>
#include <memory>

namespace {

// A byte-order mark names the encoding outright (the CSV forms carry one); otherwise the detector
// judges the bytes.
TEncoding EncodingOf(const QByteArray& Bytes) {
  for (const TEncoding* encoding : {&TEncoding::Unicode(), &TEncoding::BigEndianUnicode(), &TEncoding::UTF8()})
    if (Bytes.startsWith(encoding->GetPreamble()))
      return *encoding;
  return DetectBytesEncoding(Bytes.constData(), Bytes.size());
}

// More than one record that is not blank: a line of names and at least one row.
bool HasRows(QBuffer& stream, const TEncoding& encoding) {
  stream.seek(0);
  TCSVParser parser(&stream, encoding);
  TTextRecord record;
  int records = 0;
  while (records < 2 && !parser.Eof())
    if (parser.ReadRecord(record) && !record.IsBlank())
      ++records;
  return records == 2;
}

// The first line of the text reads as a row, not as names: it has an empty value, a number or a blob
// literal, and names none of the destination's fields.
bool FirstLineIsRow(QBuffer& stream, const TEncoding& encoding, QChar delimiter, QChar decimalSeparator,
                    const QStringList& destFields) {
  if (destFields.isEmpty())
    return false;
  stream.seek(0);
  std::unique_ptr<TTextParser> parser;
  if (delimiter == u'\t')
    parser = std::make_unique<TTSVParser>(&stream, encoding);
  else
    parser = std::make_unique<TCSVParser>(&stream, encoding);
  parser->SetDelimiter(delimiter);
  TTextRecord record;
  if (!parser->ReadRecord(record))
    return false;
  const TFormatSettings settings = TTextImporter::ImportSettings(decimalSeparator);
  bool valueLike = false;
  for (qsizetype i = 0; i < record.Count(); ++i) {
    const QStringView text = record.View(i);
    if (destFields.contains(text.toString().trimmed(), Qt::CaseInsensitive))
      return false;
    double number = 0;
    if (record.IsNull(i) || text.trimmed().isEmpty() || ImportTextToFloat(text.trimmed(), number, settings) ||
        (!record.IsQuoted(i) && IsHexBlobLiteral(text)))
      valueLike = true;
  }
  return valueLike;
}

// The text being pasted and where its reading stands; shared by the batches.
struct TTextRows {
  QBuffer Stream;
  std::unique_ptr<TDelimitedTextLoader> Loader;
  QBuffer ValuesStream; // the same bytes, read again by Values
  std::unique_ptr<TDelimitedValuesReader> Values;
};

} // namespace

QString NoDelimiterMessage() {
  return QStringLiteral("Nothing was pasted: no delimiter (comma, semicolon, tab, vertical bar or blank) splits the "
                        "lines of the text into the same number of values.");
}

QString NoRowsMessage() {
  return QStringLiteral("Nothing was pasted: the text holds no rows below its line of field names.");
}

TPastedRows LoadPastedRows(TDLMemDataSet& Rows, const QByteArray& Bytes, bool Json, const QStringList& DestFields,
                           bool QuotedTexts) {
  auto text = std::make_shared<TTextRows>();
  text->Stream.setData(Bytes);
  text->Stream.open(QIODevice::ReadOnly);
  if (Json) {
    TPastedRows rows;
    rows.StoredValues = true;
    LoadFromJSON(Rows, &text->Stream, &rows.AnyFields);
    return rows;
  }
  const TEncoding encoding = EncodingOf(Bytes);
  const QChar delimiter = DetectDelimiter(&text->Stream, encoding);
  if (delimiter.isNull())
    throw Exception(HasRows(text->Stream, encoding) ? NoDelimiterMessage() : NoRowsMessage());
  text->Stream.seek(0);
  const QChar decimalSeparator = DetectDecimalSeparator(&text->Stream, encoding, delimiter, true);
  const bool hasNames = !FirstLineIsRow(text->Stream, encoding, delimiter, decimalSeparator, DestFields);
  text->Stream.seek(0);
  // The values stay texts: the destination column decides what each becomes, as the engine would.
  text->Loader = std::make_unique<TDelimitedTextLoader>(Rows, &text->Stream, encoding, delimiter, decimalSeparator,
                                                        true, hasNames ? nullptr : &DestFields);
  // One row shows that there are rows; a paste into a table reads them all again as values.
  if (!text->Loader->LoadBatch(1))
    throw Exception(NoRowsMessage());
  TPastedRows rows;
  rows.DecimalSeparator = decimalSeparator;
  rows.StoredValues = QuotedTexts;
  rows.NextBatch = [text] { return text->Loader->LoadBatch(cPasteBatchRows); };
  rows.NextValues = [text, &Rows, encoding, delimiter, decimalSeparator, hasNames, QuotedTexts](TTextRowValues& Values) {
    if (!text->Values) {
      text->ValuesStream.setData(text->Stream.data());
      text->ValuesStream.open(QIODevice::ReadOnly);
      text->Values = std::make_unique<TDelimitedValuesReader>(Rows, &text->ValuesStream, encoding, delimiter,
                                                              decimalSeparator, hasNames, QuotedTexts);
    }
    return text->Values->LoadBatch(cPasteBatchRows, Values);
  };
  return rows;
}
