#pragma once
// The pasted bytes as rows: JSON DATASET through the JSON reader, any other form as delimited text
// whose delimiter and decimal separator are detected first (the first line names the fields). Text
// is read a batch of rows at a time, so that a paste of any size holds one batch besides the bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class TDLMemDataSet;

// Loads the next batch of rows into the data set, in place of the batch before; false when no rows
// are left.
using TNextRowsBatch = std::function<bool()>;

struct TTextRowValues;

// For a text: loads the values of the next batch of rows from the first row of the text on, in place
// of the batch before (TDelimitedValuesReader: the rows whose values only a field can hold go into
// the data set); false when no rows are left. Its first call starts the reading again from the top,
// so that a reader may take every row this way once it no longer needs the data set's batches.
using TNextValuesBatch = std::function<bool(TTextRowValues& Rows)>;

struct TPastedRows {
  TNextRowsBatch NextBatch;
  TNextValuesBatch NextValues;
  QChar DecimalSeparator = u'.'; // of the text's numbers
  // A JSON DATASET or the copy's CSV BINARY QUOTED: the values are as stored (TDroqDBGrid::
  // PasteDataSet's StoredValues); these fields of a JSON DATASET are "any" columns.
  bool StoredValues = false;
  QStringList AnyFields;
};

// Fills Rows with the fields and the first record as a batch of its own; answers how to load the
// later batches (JSON DATASET comes whole: there are none). Raises the reader's error for a text that
// cannot be read, and says so when no delimiter splits the text or it holds no rows, before anything
// is pasted.
// DestFields are the names of the destination's writable fields: a text whose first line names none
// of them and reads as a row (a number, an empty value, a blob literal in it) has no line of names,
// and its columns take these names by position.
// QuotedTexts: the text is the copy's CSV BINARY QUOTED, whose every text is quoted: each value then
// keeps the storage class its form shows (the rows' values are StoredValues).
TPastedRows LoadPastedRows(TDLMemDataSet& Rows, const QByteArray& Bytes, bool Json,
                           const QStringList& DestFields = {}, bool QuotedTexts = false);

// The rows of one batch of a text paste.
inline constexpr qint64 cPasteBatchRows = 10000;

QString NoDelimiterMessage();
QString NoRowsMessage();
