#pragma once
// The pasted bytes as rows: JSON DATASET through the JSON reader, any other form as delimited text
// whose delimiter and decimal separator are detected first (the first line names the fields).

#include <QByteArray>

class TDLMemDataSet;

// Fills Rows (fields and records) from the clipboard bytes; raises the reader's error for a text that
// cannot be read, before anything is pasted.
void LoadPastedRows(TDLMemDataSet& Rows, const QByteArray& Bytes, bool Json);
