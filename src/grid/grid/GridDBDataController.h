#pragma once
// The data controller of the data grid: the grid's model over its data set (the data-set adapter,
// TDataSetTableModel, in grid mode) and the filter criteria of its filter row.
//
// Grid mode: the model shows the rows the data set has read so far and offers the rest through
// fetchMore, so a view never makes a windowed data set read past what it shows; Ctrl+End (the
// data set's Last) makes every row known at once. A painted row is read once from the data set
// (TDataSet::ReadRecord, which does not move the cursor) into a small cache of shown values, and
// every cell of the row is drawn from there; any data event empties the cache.
//
// The selection is kept as the records' bookmarks, so it survives a re-read of the rows.

#include "Data.DataSetModel.h"

#include <QByteArray>
#include <exception>
#include <QHash>
#include <QImage>
#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class TDataGrid;

// A display text longer than this is cut there and "(...)" appended.
inline constexpr int GridMaxDisplayChars = 1024;
// Bytes of a binary value that picture detection looks at.
inline constexpr int GridPictureHeadBytes = 128;
// The process-wide limit of binary values loaded with a row; a longer value is never shown as a
// picture.
int GridMaxBlobSize();

// One cell as the grid shows it.
struct TGridCellValue {
  // The field's value is null (also when the data set left it out of the row for its size).
  bool Null = true;
  // The record holds data for the field: false for a real NULL. Known for the framework's data sets
  // (HasRecordData); others answer it by Null.
  bool HasData = false;
  bool HasRecordData = false;
  // The display text, at most GridMaxDisplayChars characters and "(...)".
  QString Text;
  // Binary values: the length and the first bytes.
  qint64 Length = 0;
  QByteArray Head;
  // A picture the grid shows, scaled down for drawing; null when the value is none.
  QImage Picture;
  // The stored value's storage class does not fit the column's type (asked only while the grid
  // highlights such values).
  bool Suspicious = false;
};

struct TGridRowValues {
  std::vector<TGridCellValue> Cells;
};

// The filter of the filter row: one value per field. Each value becomes a condition on its field,
// LIKE when it holds a wildcard (% or _), else =; the value always as a quoted SQL string literal and
// the field name always quoted as a name, so no value and no name can change the filter text around
// them. The text reads the same in the data sets' filter language and in SQL.
class TDroqFilterCriteria : public QObject {
  Q_OBJECT

public:
  explicit TDroqFilterCriteria(QObject* Parent = nullptr) : QObject(Parent) {}

  // The value typed for a field; empty when none.
  QString Value(const QString& FieldName) const;
  // An empty value removes the field's condition. Notifies when the criteria changed.
  void SetValue(const QString& FieldName, const QString& Value);
  void Clear();
  // The filter box's switch: inactive criteria keep their values but filter nothing.
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  bool IsEmpty() const { return FItems.isEmpty(); }
  // The conditions joined by " AND ", in the order the fields got their values; empty when none.
  QString FilterText() const;
  // What the criteria hold (values by field, in order, and the switch); Restore puts it back without
  // a notice (a filter the user stopped takes its values back).
  struct TState {
    QList<QPair<QString, QString>> Values;
    bool Active = true;
  };
  TState State() const;
  void Restore(const TState& Value);
  // Several changes, one notice.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // [name], or "na""me" for a name holding a bracket: always quoted, whatever the name holds.
  static QString FieldNameText(const QString& FieldName);
  // 'value' with each ' doubled; line breaks and NUL characters become blanks (the filter row is one
  // line, and the filter language ends a text at either).
  static QString ValueLiteral(const QString& Value);
  // The condition of one value.
  static QString Condition(const QString& FieldName, const QString& Value);

signals:
  void OnChanged(QObject* Sender);

private:
  void Changed();

  struct TItem {
    QString FieldName;
    QString Value;
  };
  QList<TItem> FItems;
  bool FActive = true;
  int FUpdateCount = 0;
  bool FChanged = false;
};

class TDroqGridDBDataController : public TDataSetTableModel {
  Q_OBJECT

public:
  explicit TDroqGridDBDataController(TDataGrid* Grid);
  ~TDroqGridDBDataController() override;

  TDataGrid* Grid() const { return FGrid; }
  TDroqFilterCriteria* Filter() const { return FFilter.get(); }

  // Grid mode with the number of rows whose shown values are kept (256 by default).
  bool GridMode() const { return FGridMode; }
  void SetGridMode(bool Value);
  int GridModeBufferCount() const { return FBufferCount; }
  void SetGridModeBufferCount(int Value);

  // The shown values of a row, read from the data set once and kept; null when there is no such row.
  // The answer stays valid until the next data event or the next row that is not kept yet.
  const TGridRowValues* RowValues(int Row) const;
  const TGridCellValue* CellValue(int Row, int Column) const;
  // How often a row was read from the data set for showing (the cache missed).
  int RowReads() const { return FRowReads; }
  void ClearRowCache() const;
  // The row of the data set's current record; -1 when there is none.
  int CursorRow() const;

  // The selection, as bookmarks of the records, by row.
  QList<TBookmark> SelectedBookmarks() const { return FSelected.values(); }
  int SelectedCount() const;
  // Follows the view's selection: what was selected and deselected, and the whole selection now.
  void SelectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected, const QItemSelection& Whole);
  void ClearSelection();
  // The rows of the kept bookmarks in the current rows, ascending; bookmarks of records that are no
  // longer there are left out.
  QList<int> SelectedRows() const;
  // The row where the record of a kept bookmark stands now; -1 when it is no longer there.
  int RowOfBookmark(const TBookmark& Bookmark) const;
  // The same, and the bookmark the record has there now (empty when it is no longer there).
  int RowOfBookmark(const TBookmark& Bookmark, TBookmark& Current) const;
  // After a reset: the kept bookmarks are filed under the rows their records now stand in; records
  // no longer there leave the selection.
  void RekeySelection();
  // The rows the kept bookmarks were filed under.
  QList<int> KeptRows() const { return FSelected.keys(); }
  // A selection larger than this is not converted into bookmarks (reading every row of a huge
  // selection would cost more than the selection is worth); it is kept by rows only.
  static constexpr int MaxBookmarkedRows = 100000;

  bool canFetchMore(const QModelIndex& Parent) const override;
  void fetchMore(const QModelIndex& Parent) override;
  // Display: the shown text (null: invalid); Edit: the whole value's editor text.
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  // Row headers carry no text (the indicator marks the current row).
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

signals:
  // The header sort changed; in grid mode the owner sorts the data set (ApplyGridSortOrder).
  void OnSortingChanged(QObject* Sender);
  // The data set's current record moved to another row.
  void CursorMoved(int Row);

protected:
  int CurrentRecordCount() const override;
  void DataEvent(TDataEvent Event, qintptr Info) override;

private:
  void ReadCell(TField* Field, TGridCellValue& Cell) const;
  void LogReadFailure(std::exception_ptr Error) const;
  TBookmark BookmarkOfRow(int Row) const;
  // The kept records found where they stood, by the keys there read in one step through the result,
  // filed under bookmarks of the current store in Rekeyed; the bookmarks of the others in Others.
  // False, Others empty, when the result is not read so (too few records for the rows before them,
  // no key, a filter, a new record, a failed read).
  bool RekeyWhereTheyStood(QMap<int, TBookmark>& Rekeyed, QList<TBookmark>& Others) const;

  TDataGrid* FGrid;
  std::unique_ptr<TDroqFilterCriteria> FFilter;
  bool FGridMode = false;
  int FBufferCount = 256;
  bool FEditing = false;
  mutable QHash<int, std::shared_ptr<TGridRowValues>> FRows;
  mutable std::shared_ptr<TGridRowValues> FEditedRow;
  mutable int FEditedRowIndex = -1;
  mutable int FRowReads = 0;
  mutable QString FLastReadFailure;
  int FCursorRow = -1;
  // The bookmarks of the selected records by the rows they stood in when last seen: a deselected row
  // is dropped without reading it; the rows are looked up again after a reset.
  QMap<int, TBookmark> FSelected;
  // Rows selected without bookmarks (a selection beyond MaxBookmarkedRows).
  int FUnbookmarkedRows = 0;
};
