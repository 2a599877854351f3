#include "Data.ExportToCSV.h"

#include "Data.BinaryTools.h"
#include "Data.DataSet.h"

namespace {

bool IsCSVType(TFieldType Type) {
  switch (Type) {
  case ftString:
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftBoolean:
  case ftFloat:
  case ftCurrency:
  case ftDate:
  case ftTime:
  case ftDateTime:
  case ftAutoInc:
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFixedChar:
  case ftWideString:
  case ftLargeint:
  case ftGuid:
  case ftTimeStamp:
  case ftFixedWideChar:
  case ftWideMemo:
    return true;
  default:
    return false;
  }
}

bool IsCSVTextType(TFieldType Type) {
  return Type == ftString || Type == ftMemo || Type == ftWideString || Type == ftWideMemo;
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
    const TFieldType type = field->DataType();
    if (!IsCSVType(type) || field->IsNull())
      continue;
    if (IsCSVTextType(type)) {
      WriteValue(Stream, field->AsString());
    } else if (type == ftBlob || type == ftGraphic) {
      const QByteArray bytes = BlobBytes(field);
      if (field->IsNull())
        continue;
      WriteText(Stream, FIncludeBlobs ? BlobLiteral(bytes) : QStringLiteral("(BLOB)"));
    } else if (type == ftGuid) {
      WriteText(Stream, GUIDFieldAsString(field, false));
    } else {
      WriteText(Stream, field->Text());
    }
  }
  WriteText(Stream, u"\r\n");
}
