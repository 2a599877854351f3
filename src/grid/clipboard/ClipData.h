#pragma once
// Copies rows of a data set to the clipboard in every row form at once, so that any receiver finds
// what it reads best:
//
//   text/plain                      tab-separated text, UTF-8, no byte-order mark, no terminator
//   ..-csv                          CSV, UTF-16LE with FF FE, binary values "(BLOB)"
//   ..-csv-binary                   the same with blob literals x'0A1B'
//   ..-csv-binary-quoted            the same with every text and name quoted
//   ExtraFormat (when not 0)        one zero byte, a marker for the receiver
//   ..-json-dataset                 JSON DATASET, ASCII, blobs as Base64
//
// (docs/clipboard-rows.md). The formats are placed together at the end; an error on the way leaves
// the clipboard as it was. Main thread only.

#include "Data.BaseDataSetExporter.h"

// Bookmarks empty: every record. FieldNames empty: every visible data field.
void CopyDataSetToClipboard(TDataSet* DataSet, const TBookmarkArray& Bookmarks, const QStringList& FieldNames,
                            uint ExtraFormat = 0);
