#include "Data.DataSetModel.h"

#include "System.Services.h"

TDataSetTableModel::TDataSetTableModel(TDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent) {
  SetDataSet(dataSet);
}

TDataSetTableModel::~TDataSetTableModel() = default;

void TDataSetTableModel::SetDataSet(TDataSet* dataSet) {
  beginResetModel();
  TDataLink::SetDataSet(dataSet);
  RebuildColumns();
  FRowCount = CurrentRecordCount();
  FWasActive = dataSet && dataSet->Active();
  endResetModel();
}

void TDataSetTableModel::RebuildColumns() {
  FColumns.clear();
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active())
    return;
  for (int i = 0; i < ds->FieldCount(); ++i)
    if (ds->Fields(i)->Visible())
      FColumns.push_back(ds->Fields(i));
}

bool TDataSetTableModel::ColumnsCurrent() const {
  TDataSet* ds = DataSet();
  size_t column = 0;
  if (ds && ds->Active())
    for (int i = 0; i < ds->FieldCount(); ++i)
      if (ds->Fields(i)->Visible() && (column >= FColumns.size() || FColumns[column++] != ds->Fields(i)))
        return false;
  return column == FColumns.size();
}

int TDataSetTableModel::CurrentRecordCount() const {
  TDataSet* ds = DataSet();
  return ds && ds->Active() ? std::max(ds->RecordCount(), 0) : 0;
}

void TDataSetTableModel::UpdateRowCount() {
  const int count = CurrentRecordCount();
  if (count == FRowCount)
    return;
  if (count < FRowCount) {
    Reset();
    return;
  }
  beginInsertRows(QModelIndex(), FRowCount, count - 1);
  FRowCount = count;
  endInsertRows();
}

void TDataSetTableModel::ScheduleReset() const {
  auto* self = const_cast<TDataSetTableModel*>(this);
  QMetaObject::invokeMethod(
      self, [self] { self->Reset(); }, Qt::QueuedConnection);
}

void TDataSetTableModel::Reset() {
  beginResetModel();
  RebuildColumns();
  FRowCount = CurrentRecordCount();
  endResetModel();
}

TField* TDataSetTableModel::ColumnField(int column) const {
  return column >= 0 && column < int(FColumns.size()) ? FColumns[size_t(column)] : nullptr;
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRowCount; }

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
  TDataSet* ds = DataSet();
  TField* field = ColumnField(index.column());
  if (!ds || !ds->Active() || !field || (role != Qt::DisplayRole && role != Qt::EditRole))
    return QVariant();
  QVariant result;
  try {
    const auto read = [&] { result = field->IsNull() ? QString() : field->GetText(role == Qt::DisplayRole); };
    // The row being edited shows the edited values.
    if ((ds->State() == dsEdit || ds->State() == dsInsert) && FEditRow == index.row())
      read();
    else if (!ds->ReadRecord(index.row(), read) && CurrentRecordCount() != FRowCount)
      // The count was an estimate; show the true one.
      ScheduleReset();
  } catch (...) {
    HandleException();
  }
  return result;
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole)
    return QVariant();
  if (orientation == Qt::Vertical)
    return section + 1;
  TField* field = ColumnField(section);
  return field ? QVariant(field->DisplayName()) : QVariant();
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags result = QAbstractTableModel::flags(index);
  TField* field = ColumnField(index.column());
  if (field && DataSet()->CanModify() && !field->ReadOnly())
    result |= Qt::ItemIsEditable;
  return result;
}

bool TDataSetTableModel::GotoRow(int row) {
  TDataSet* ds = DataSet();
  ds->CheckBrowseMode();
  if (ds->RecNo() != row + 1)
    ds->SetRecNo(row + 1);
  return ds->RecNo() == row + 1;
}

bool TDataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TDataSet* ds = DataSet();
  TField* field = ColumnField(index.column());
  if (role != Qt::EditRole || !ds || !ds->Active() || !field)
    return false;
  FUpdating = true;
  bool ok = false;
  try {
    if (GotoRow(index.row())) {
      FEditRow = index.row();
      ds->Edit();
      if (!value.isValid())
        field->Clear();
      else if (value.typeId() == QMetaType::QString)
        field->SetText(value.toString());
      else
        field->SetValue(value);
      ds->Post();
      ok = true;
    }
  } catch (...) {
    try {
      ds->Cancel();
    } catch (...) {
    }
    HandleException();
  }
  FEditRow = -1;
  FUpdating = false;
  // The store may have moved the record: show the rows as they now stand.
  if (ok && CurrentRecordCount() == FRowCount)
    emit dataChanged(this->index(0, 0), this->index(FRowCount - 1, columnCount() - 1));
  else
    Reset();
  return ok;
}

bool TDataSetTableModel::removeRows(int row, int count, const QModelIndex& parent) {
  TDataSet* ds = DataSet();
  if (parent.isValid() || !ds || !ds->Active() || row < 0 || count <= 0 || row + count > FRowCount)
    return false;
  FUpdating = true;
  bool ok = true;
  ds->DisableControls();
  try {
    for (int i = row + count - 1; i >= row; --i) {
      if (!GotoRow(i)) {
        ok = false;
        break;
      }
      ds->Delete();
    }
  } catch (...) {
    ok = false;
    HandleException();
  }
  ds->EnableControls();
  FUpdating = false;
  Reset();
  return ok;
}

bool TDataSetTableModel::insertRows(int /*row*/, int count, const QModelIndex& parent) {
  TDataSet* ds = DataSet();
  if (parent.isValid() || !ds || !ds->Active() || count <= 0)
    return false;
  FUpdating = true;
  bool ok = true;
  ds->DisableControls();
  try {
    for (int i = 0; i < count; ++i) {
      ds->Append();
      ds->Post();
    }
  } catch (...) {
    ok = false;
    try {
      ds->Cancel();
    } catch (...) {
    }
    HandleException();
  }
  ds->EnableControls();
  FUpdating = false;
  Reset();
  return ok;
}

void TDataSetTableModel::DataEvent(TDataEvent event, qintptr /*info*/) {
  if (FUpdating)
    return;
  TDataSet* ds = DataSet();
  switch (event) {
  case deUpdateState:
    if (ds->Active() != FWasActive) {
      FWasActive = ds->Active();
      Reset();
    }
    break;
  case deLayoutChange:
  case deFieldListChange:
    Reset();
    break;
  case deDataSetChange:
  case deRecordChange:
  case deFieldChange:
  case dePropertyChange:
    if (CurrentRecordCount() != FRowCount || !ColumnsCurrent())
      Reset();
    else if (FRowCount > 0 && !FColumns.empty())
      emit dataChanged(index(0, 0), index(FRowCount - 1, int(FColumns.size()) - 1));
    break;
  default:
    break;
  }
}

void TDataSetTableModel::DataSetDestroyed() {
  beginResetModel();
  FColumns.clear();
  FRowCount = 0;
  FWasActive = false;
  endResetModel();
}
