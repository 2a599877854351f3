#pragma once
// The pasted bytes as rows: JSON DATASET through the JSON reader, any other form as delimited text
// whose delimiter and decimal separator are detected first (the first line names the fields). Text
// is read a batch of rows at a time, so that a paste of any size holds one batch besides the bytes.

#include <QByteArray>
#include <QString>
#include <functional>

class TDLMemDataSet;

// Loads the next batch of rows into the data set, in place of the batch before; false when no rows
// are left.
using TNextRowsBatch = std::function<bool()>;

// Fills Rows with the fields and the first batch of records; answers how to load the later batches
// (JSON DATASET comes whole: there are none). Raises the reader's error for a text that cannot be
// read, and says so when no delimiter splits the text or it holds no rows, before anything is pasted.
TNextRowsBatch LoadPastedRows(TDLMemDataSet& Rows, const QByteArray& Bytes, bool Json);

// The rows of one batch of a text paste.
inline constexpr qint64 cPasteBatchRows = 10000;

QString NoDelimiterMessage();
QString NoRowsMessage();
