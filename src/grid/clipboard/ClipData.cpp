/*
 * Exports the chosen rows once for each clipboard format, from plain text through three CSV
 * variants to JSON, and hands the results over within a clipboard session that is committed last.
 * Guards restore the data set's controls and the cursor on every way out.
 */
#include "ClipData.h"

#include "ClipTools.h"
#include "Data.ExportToCSV.h"
#include "Data.ExportToJSON.h"
#include "Data.ExportToTSV.h"
#include "System.ScopeGuard.h"
#include "UI.Progress.h"

namespace {

template <class T>
void SetUp(T& Exporter, TDataSet* DataSet, const TBookmarkArray& Bookmarks, const QStringList& FieldNames) {
  Exporter.SetDataSet(DataSet);
  Exporter.SetBookmarks(Bookmarks);
  Exporter.SetFieldNames(FieldNames);
}

} // namespace

void CopyDataSetToClipboard(TDataSet* DataSet, const TBookmarkArray& Bookmarks, const QStringList& FieldNames,
                            uint ExtraFormat) {
  DataSet->DisableControls();
  auto enableControls = ScopeExit([&] { DataSet->EnableControls(); });
  BeginBusyCursor();
  auto endBusy = ScopeExit([] { EndBusyCursor(); });
  // Declared after both guards, so it is destroyed first, while the busy cursor still shows and
  // the controls are still disabled.
  TClipboardSession session;
  QByteArray bytes;

  TTSVExporter tsv;
  SetUp(tsv, DataSet, Bookmarks, FieldNames);
  tsv.SetWriteEncodingPreamble(false);
  tsv.SetIncludeBlobs(false);
  tsv.SetEncoding(QStringConverter::Utf8);
  tsv.Export(bytes);
  SetClipboardBytes(cfText, bytes);

  TCSVExporter csv;
  SetUp(csv, DataSet, Bookmarks, FieldNames);
  csv.SetWriteEncodingPreamble(true);
  csv.SetEncoding(QStringConverter::Utf16LE);
  csv.SetDelimiter(u',');
  csv.SetIncludeBlobs(false);
  csv.Export(bytes);
  SetClipboardBytes(CSVClipboardFormat(), bytes);
  // The same exporter goes on: rows, encoding and delimiter stay as set, and only the blob switch,
  // then the quoting switch, changes between exports.
  csv.SetIncludeBlobs(true);
  csv.Export(bytes);
  SetClipboardBytes(CSVBinaryClipboardFormat(), bytes);
  csv.SetAlwaysQuoteTextValues(true);
  csv.Export(bytes);
  SetClipboardBytes(CSVBinaryQuotedClipboardFormat(), bytes);

  if (ExtraFormat != 0)
    SetClipboardBytes(ExtraFormat, QByteArray(1, '\0'));

  TJSONExporter json;
  SetUp(json, DataSet, Bookmarks, FieldNames);
  json.SetIncludeBlobs(true);
  json.Export(bytes);
  SetClipboardBytes(JSONDataSetClipboardFormat(), bytes);

  session.Commit();
}
