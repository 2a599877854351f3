#pragma once
// Filling a memory data set from delimited text, as a paste does: the first line names the fields,
// the importer types them and loads the records. A text with a record that cannot be read is refused
// whole before any row is loaded: the error lists the malformed lines ("Line %d: %s", the first ten
// and how many in all) and the data set is left closed, so that nothing half-read reaches a
// destination.

#include "TextEncoding.h"

#include <QChar>
#include <QStringList>
#include <memory>

class QIODevice;
class TDLMemDataSet;
class TTextImporter;

void LoadFromDelimitedText(TDLMemDataSet& DataSet, QIODevice* Stream, const TEncoding& Encoding, QChar Delimiter,
                           QChar DecimalSeparator);

// The same a batch of rows at a time, so that the data set never holds more than one batch whatever
// the size of the text. The stream must outlive the loader.
class TDelimitedTextLoader {
public:
  // Makes the fields from the whole text and opens the data set, empty; raises for a malformed text.
  // KeepTexts: the fields are texts, or blobs for columns of blob literals, never numbers or booleans.
  // ColumnNames, when given, name the columns by position: the text has no line of names, and its
  // first line is a row.
  TDelimitedTextLoader(TDLMemDataSet& DataSet, QIODevice* Stream, const TEncoding& Encoding, QChar Delimiter,
                       QChar DecimalSeparator, bool KeepTexts = false, const QStringList* ColumnNames = nullptr);
  ~TDelimitedTextLoader();
  TDelimitedTextLoader(const TDelimitedTextLoader&) = delete;
  TDelimitedTextLoader& operator=(const TDelimitedTextLoader&) = delete;

  // Empties the data set and loads the next rows, at most MaxRows, leaving it on the first of them;
  // false when the text held no more rows. A failure closes the data set and is raised again.
  bool LoadBatch(qint64 MaxRows);

private:
  TDLMemDataSet& FDataSet;
  std::unique_ptr<TTextImporter> FImporter;
};

struct TTextRowValues;

// The rows of a text whose fields a TDelimitedTextLoader made, read again from the first, a batch of
// values at a time, without writing them into the data set: a row whose values only a field can hold
// goes into the data set, which holds only such rows of the batch (TTextImportTargetValues). The
// stream must outlive the reader; the loader must not load batches meanwhile.
class TDelimitedValuesReader {
public:
  // HasFieldNames: the first line names the fields and is no row. QuotedTexts: every text of the
  // text is quoted (TTextImportTargetValues).
  TDelimitedValuesReader(TDLMemDataSet& DataSet, QIODevice* Stream, const TEncoding& Encoding, QChar Delimiter,
                         QChar DecimalSeparator, bool HasFieldNames = true, bool QuotedTexts = false);
  ~TDelimitedValuesReader();
  TDelimitedValuesReader(const TDelimitedValuesReader&) = delete;
  TDelimitedValuesReader& operator=(const TDelimitedValuesReader&) = delete;

  // Replaces Rows by the next rows, at most MaxRows, the data set by those of them it holds, on the
  // first; false when the text held no more rows. A failure closes the data set and is raised again.
  bool LoadBatch(qint64 MaxRows, TTextRowValues& Rows);

private:
  TDLMemDataSet& FDataSet;
  std::unique_ptr<TTextImporter> FImporter;
  bool FQuotedTexts = false;
};
