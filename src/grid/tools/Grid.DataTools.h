#pragma once
// Rows as text: the rows of an open data set laid out as a fixed-width text table, for the SQL tab
// and the data tab when they show their result as text instead of in the grid.
//
//   id name         price
//   -- ------------ -----
//    1 Widget        2.50
//    2 Gadget (more...)      <- the first line of a text of several lines
//
// Numbers are right-justified under a right-justified header, everything else left-justified; every
// column, the last one included, ends with one blank. NULL reads "(null)" in every type and a
// binary value "(blob)". The scan stops after the record that takes the cell text over the memory
// limit (counted in characters); the table then ends with two empty lines and
// "Could not load all records: memory limit of N bytes reached."

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDataSet;
class TDroqRichEdit;
class TField;

// Reports progress: "Scanning 314 records...", "Generating 628 records...", "Generated 700 records...".
using TDataSetTextProgress = std::function<void(const QString& Text)>;

// The text of the cells of the scanned records: FieldCount texts per record.
class TDataSetData {
public:
  explicit TDataSetData(int FieldCount);

  int FieldCount() const { return FFieldCount; }
  int Count() const { return int(FRows.size()); }
  // Asserts 0 <= Row < Count and 0 <= Col < FieldCount.
  const QString& GetValues(int Col, int Row) const;
  // Asserts Row >= 0 and 0 <= Col < FieldCount; rows of empty texts are appended up to Row.
  void SetValues(int Col, int Row, const QString& Value);

private:
  int FFieldCount;
  std::vector<std::vector<QString>> FRows;
};

// One value as the table shows it: "(null)"; for text and memo fields the display text up to its
// first line break, followed by " (more...)" when that cut anything; "(blob)" for other binary
// fields; else the display text.
QString FieldValueAsText(TField* Field);

// Clears Lines and fills it with the table: header, rule, one line per record. Nothing when the data
// set is missing or closed. The data set's controls are disabled while it is scanned and it is left
// on its first record.
void BuildDataSetText(TDataSet* DataSet, QStringList& Lines, qint64 MemoryLimit,
                      const TDataSetTextProgress& Progress = {});

// Replaces the editor's text by the table (an empty text for a missing or closed data set), caret at
// the start, with the busy cursor while it is built.
void ShowDataSetAsText(TDataSet* DataSet, TDroqRichEdit* Editor, qint64 MemoryLimit,
                       const TDataSetTextProgress& Progress = {});
