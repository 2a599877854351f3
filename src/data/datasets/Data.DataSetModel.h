#pragma once
// Shows any data set in a Qt item view. The model copies no rows: a view asks only for the rows it
// shows, and each one is read from the data set's store when asked (TDataSet::ReadRecord, which does
// not move the cursor). Columns are the visible fields. Edits go back through the data set: move to
// the row, Edit, set the field, Post.
//
// A record being inserted is a row of its own, drawn where it will go (before the current record, or
// after the last one for an append); the rows below it move down by one while it is pending. Values
// set on it stay in the pending record: it is written only by Post (PostRow, or any move the data
// set makes away from it), so a row typed in cell by cell lands as one new record.

#include "DataSet.h"

#include <QAbstractTableModel>
#include <exception>
#include <utility>
#include <vector>

class TDataSetTableModel : public QAbstractTableModel, public TDataLink {
  Q_OBJECT

public:
  explicit TDataSetTableModel(TDataSet* dataSet = nullptr, QObject* parent = nullptr);
  ~TDataSetTableModel() override;

  // Shows another data set (nullptr: none).
  void SetDataSet(TDataSet* dataSet);
  // The field shown in a column; nullptr outside the columns.
  TField* ColumnField(int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // Display: the field's display text; Edit: its editor text; both empty for NULL.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Text values go through the field's Text, others through its Value; an invalid value stores NULL.
  // On the row being inserted, or one BeginRowEdit put into edit state, the value only goes into the
  // pending record. On any other row it is posted at once (a pending insert is posted first); a
  // failing post cancels that edit. Errors are reported with HandleException and answer false; a
  // pending record keeps what it holds.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  // Deletes the records of the rows.
  bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
  // Appends and posts empty records; where they show depends on the store's order.
  bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

  // The row of the record being inserted; -1 when none is.
  int InsertRow() const;
  // The record (0-based, in RecNo order) a row shows; the insert row has none (-1).
  int RecordOfRow(int row) const;
  // The row whose record is in edit or insert state; -1 when none is.
  int EditingRow() const;
  // Puts the row's record into edit state without changing a value (the insert row already is).
  // A pending insert on another row is posted first. Errors are reported; false when the row is not
  // in edit or insert state afterwards.
  bool BeginRowEdit(int row);
  // While set, setData only puts the value into the record being edited, never posting it; an error
  // is kept for TakeValueError rather than reported (used while the data set itself is posting).
  void SetValueOnly(bool value) { FValueOnly = value; }
  std::exception_ptr TakeValueError() { return std::exchange(FValueError, nullptr); }

protected:
  void DataEvent(TDataEvent event, qintptr info) override;
  void DataSetDestroyed() override;
  // The rows shown: the records and the pending insert.
  int ShownRowCount() const;
  // The rows to show: the data set's RecordCount. A subclass may show fewer, e.g. only the rows a
  // data set has read so far, and offer the rest through fetchMore.
  virtual int CurrentRecordCount() const;
  // Shows the rows CurrentRecordCount now gives: rows added at the end are inserted (the view keeps
  // its selection and position), any other change resets the model.
  void UpdateRowCount();
  // Whether the columns are still the data set's visible fields. A data set that re-opens while its
  // controls are disabled (a new filter) makes new fields and reports only a data-set change.
  bool ColumnsCurrent() const;

private:
  void Reset();
  void ScheduleReset() const;
  void RebuildColumns();
  // Moves the data set's cursor to Row; false when it is not there afterwards.
  bool GotoRow(int row);

  std::vector<TField*> FColumns;
  int FRowCount = 0;
  bool FUpdating = false;
  bool FWasActive = false;
  // The row whose record setData or BeginRowEdit put into edit state.
  int FEditRow = -1;
  // Where the pending insert is drawn, known from its start; the cursor's row last seen in browse
  // state (the insert goes before it).
  mutable int FInsertRow = -1;
  int FBrowseRow = -1;
  bool FValueOnly = false;
  std::exception_ptr FValueError;
};
