#include "Data.ExportToTSV.h"

namespace {

bool IsTSVType(TFieldType Type) {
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
  case ftMemo:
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

bool IsTextType(TFieldType Type) {
  return Type == ftString || Type == ftMemo || Type == ftWideString || Type == ftWideMemo || Type == ftFixedChar ||
         Type == ftFixedWideChar;
}

} // namespace

void TTSVExporter::WriteChecked(QIODevice& Stream, const QString& Text) {
  for (const QChar c : Text)
    if (c == u'\t' || c == u'\r' || c == u'\n') {
      FHasTabsOrCRLF = true;
      WriteText(Stream, u"[INVALID_DATA]");
      return;
    }
  WriteText(Stream, Text);
}

void TTSVExporter::WriteHeader(QIODevice& Stream) {
  FHasTabsOrCRLF = false;
  FHasBlobs = false;
  if (FWriteEncodingPreamble)
    WritePreamble(Stream);
  for (qsizetype i = 0; i < FFieldNames.size(); ++i) {
    if (i > 0)
      WriteText(Stream, u"\t");
    WriteChecked(Stream, FFieldNames[i]);
  }
  WriteText(Stream, u"\r\n");
}

void TTSVExporter::WriteRecord(QIODevice& Stream, int /*RecNo*/) {
  const QList<TField*>& fields = Fields();
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0)
      WriteText(Stream, u"\t");
    TField* field = fields[i];
    const TFieldType type = field->DataType();
    if (IsTSVType(type)) {
      if (!field->IsNull())
        WriteChecked(Stream, IsTextType(type) ? field->AsString() : field->Text());
    } else {
      FHasBlobs = true;
      WriteText(Stream, u"[BLOB_DATA]");
    }
  }
  WriteText(Stream, u"\r\n");
}

void TTSVExporter::EndExport(QIODevice& /*Stream*/) {
  if (!FErrorLog)
    return;
  if (FHasTabsOrCRLF)
    FErrorLog->append(QStringLiteral("Columns containing TAB, CR or LF characters have been saved as [INVALID_DATA]"));
  if (FHasBlobs)
    FErrorLog->append(QStringLiteral("Columns containing BLOB data have been saved as [BLOB_DATA]"));
}
