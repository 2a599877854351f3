#pragma once
// Shows any data set in a Qt item view. The model copies no rows: a view asks only for the rows it
// shows, and each one is read from the data set's store when asked (TDataSet::ReadRecord, which does
// not move the cursor). Columns are the visible fields. Edits go back through the data set: move to
// the row, Edit, set the field, Post.

#include "DB.DataSet.h"

#include <QAbstractTableModel>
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
  // A failing post cancels the edit, reports the error with HandleException and answers false.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  // Deletes the records of the rows.
  bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
  // Appends and posts empty records; where they show depends on the store's order.
  bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

protected:
  void DataEvent(TDataEvent event, qintptr info) override;
  void DataSetDestroyed() override;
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
  // The row whose record setData is editing.
  int FEditRow = -1;
};
