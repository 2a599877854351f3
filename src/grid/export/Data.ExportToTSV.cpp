/*
 * Writes field names and records as lines whose cells cannot hold the separators themselves.
 * WriteHeader clears two flags, WriteChecked and WriteRecord set them when they replace a value,
 * and EndExport turns them into log notes, so the calls must come in that order.
 */
#include "Data.ExportToTSV.h"

void TTSVExporter::WriteChecked(QIODevice& Stream, const QString& Text) {
  // One such character replaces the whole text: "a", tab, "b" would otherwise split into two cells
  // and shift the rest of the line. Field names pass through here too.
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
    // The tab comes before the value is looked at, so a null still leaves its empty cell.
    if (i > 0)
      WriteText(Stream, u"\t");
    TField* field = fields[i];
    const TExportFieldType& form = ExportFieldType(field->DataType());
    // A blob is no text whatever its column declares.
    QVariant stored;
    const bool storedBlob = StoredValue(field, stored) && stored.typeId() == QMetaType::QByteArray;
    // Tested before IsNull, so a field of a blob kind gets the mark even when null.
    if (!form.Delimited || form.Kind == TExportKind::Blob || storedBlob) {
      FHasBlobs = true;
      WriteText(Stream, u"[BLOB_DATA]");
    } else if (!field->IsNull()) {
      const bool text = form.Kind == TExportKind::Text || form.Kind == TExportKind::FixedText;
      qint64 stored = 0;
      WriteChecked(Stream, text                             ? field->AsString()
                           : StoredNumber(field, stored) ? QString::number(stored)
                                                         : field->Text());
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
