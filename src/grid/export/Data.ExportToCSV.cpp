#include "Data.ExportToCSV.h"

#include "Data.BinaryTools.h"
#include "DLDataSet.h"

#include <cmath>

namespace {

// A real as the text that reads back to the same double; the infinities as 9e999 and -9e999, which
// the engine reads as them.
QString FloatText(double Value) {
  return QString::fromStdString(std::isfinite(Value) ? RoundTripFloatText(Value) : FloatSQLLiteral(Value));
}

} // namespace

void TCSVExporter::WriteValue(QIODevice& Stream, const QString& Text) {
  bool quote = FAlwaysQuoteTextValues || Text.isEmpty();
  for (qsizetype i = 0; !quote && i < Text.size(); ++i) {
    const QChar c = Text[i];
    quote = c == FDelimiter || c == u'"' || c == u'\r' || c == u'\n';
  }
  if (!quote) {
    WriteText(Stream, Text);
    return;
  }
  QString quoted;
  quoted.reserve(Text.size() + 2);
  quoted += u'"';
  for (const QChar c : Text) {
    if (c == u'"')
      quoted += u'"';
    quoted += c;
  }
  quoted += u'"';
  WriteText(Stream, quoted);
}

void TCSVExporter::WriteHeader(QIODevice& Stream) {
  if (FWriteEncodingPreamble)
    WritePreamble(Stream);
  const QString delimiter(FDelimiter);
  for (qsizetype i = 0; i < FFieldNames.size(); ++i) {
    if (i > 0)
      WriteText(Stream, delimiter);
    WriteValue(Stream, FFieldNames[i]);
  }
  WriteText(Stream, u"\r\n");
}

void TCSVExporter::WriteRecord(QIODevice& Stream, int /*RecNo*/) {
  const QString delimiter(FDelimiter);
  const QList<TField*>& fields = Fields();
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0)
      WriteText(Stream, delimiter);
    TField* field = fields[i];
    const TExportFieldType& form = ExportFieldType(field->DataType());
    if (!form.Delimited)
      continue;
    QVariant stored;
    if (StoredValue(field, stored) && WriteStored(Stream, form, stored))
      continue;
    if (field->IsNull())
      continue;
    switch (form.Kind) {
    case TExportKind::Text:
      WriteValue(Stream, field->AsString());
      break;
    case TExportKind::Blob: {
      const QByteArray bytes = BlobBytes(field);
      if (!field->IsNull())
        WriteBlob(Stream, bytes);
      break;
    }
    case TExportKind::Guid:
      WriteText(Stream, GUIDFieldAsString(field, false));
      break;
    case TExportKind::Float:
      WriteText(Stream, FloatText(field->AsFloat()));
      break;
    default: {
      // Numbers, dates and fixed-length text: the field's own text, never quoted.
      qint64 stored = 0;
      WriteText(Stream, StoredNumber(field, stored) ? QString::number(stored) : field->Text());
      break;
    }
    }
  }
  WriteText(Stream, u"\r\n");
}

void TCSVExporter::WriteBlob(QIODevice& Stream, const QByteArray& Bytes) {
  WriteText(Stream, FIncludeBlobs ? BlobLiteral(Bytes) : QStringLiteral("(BLOB)"));
}

bool TCSVExporter::WriteStored(QIODevice& Stream, const TExportFieldType& /*Form*/, const QVariant& Stored) {
  // The storage class decides, whatever the column declares: a text in a date column is that text,
  // not the date its field would read it as.
  switch (Stored.typeId()) {
  case QMetaType::QByteArray:
    WriteBlob(Stream, Stored.toByteArray());
    return true;
  case QMetaType::QString:
    WriteValue(Stream, Stored.toString());
    return true;
  case QMetaType::LongLong:
    WriteText(Stream, QString::number(Stored.toLongLong()));
    return true;
  case QMetaType::Double:
    WriteText(Stream, FloatText(Stored.toDouble()));
    return true;
  default:
    return !Stored.isValid();
  }
}
