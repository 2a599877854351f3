#include "Data.DataSetModel.h"

#include "DLDataSet.h"
#include "System.Services.h"

#include <algorithm>

TDataSetTableModel::TDataSetTableModel(TDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent) {
  SetDataSet(dataSet);
}

TDataSetTableModel::~TDataSetTableModel() = default;

void TDataSetTableModel::SetDataSet(TDataSet* dataSet) {
  beginResetModel();
  TDataLink::SetDataSet(dataSet);
  RebuildColumns();
  FRowCount = ShownRowCount();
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

int TDataSetTableModel::ShownRowCount() const { return CurrentRecordCount() + (InsertRow() >= 0 ? 1 : 0); }

int TDataSetTableModel::InsertRow() const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || ds->State() != dsInsert) {
    FInsertRow = -1;
    return -1;
  }
  if (FInsertRow < 0) {
    const int count = CurrentRecordCount();
    // An appended record (the data-set framework's end-of-file mark) goes after the last one.
    auto* framework = dynamic_cast<TDLDataSet*>(ds);
    TDLRecData* record = framework ? framework->GetActiveRecData() : nullptr;
    FInsertRow = record && record->BookmarkFlag() == bfEOF ? count : std::clamp(FBrowseRow, 0, count);
  }
  return FInsertRow;
}

int TDataSetTableModel::RecordOfRow(int row) const {
  const int insertRow = InsertRow();
  if (insertRow < 0 || row < insertRow)
    return row;
  return row == insertRow ? -1 : row - 1;
}

int TDataSetTableModel::EditingRow() const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active())
    return -1;
  if (ds->State() == dsInsert)
    return InsertRow();
  return ds->State() == dsEdit ? FEditRow : -1;
}

void TDataSetTableModel::UpdateRowCount() {
  const int count = ShownRowCount();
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
  FRowCount = ShownRowCount();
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
    // The row being edited or inserted shows the edited values.
    if (EditingRow() == index.row())
      read();
    else if (!ds->ReadRecord(RecordOfRow(index.row()), read) && ShownRowCount() != FRowCount)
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

namespace {

void SetFieldValue(TField* field, const QVariant& value) {
  if (!value.isValid())
    field->Clear();
  else if (value.typeId() == QMetaType::QString)
    field->SetText(value.toString());
  else
    field->SetValue(value);
}

} // namespace

bool TDataSetTableModel::BeginRowEdit(int row) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || row < 0 || row >= FRowCount)
    return false;
  if (EditingRow() == row)
    return true;
  FUpdating = true;
  bool ok = false;
  try {
    // A pending insert elsewhere is the user's finished row: it is written before another one opens.
    const int record = ds->State() == dsInsert && ds->Modified() ? row : RecordOfRow(row);
    if (record >= 0 && GotoRow(record)) {
      ds->Edit();
      FEditRow = record;
      ok = ds->State() == dsEdit;
    }
  } catch (...) {
    HandleException();
  }
  FUpdating = false;
  if (!ok)
    FEditRow = -1;
  if (ShownRowCount() != FRowCount)
    Reset();
  return ok;
}

bool TDataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TDataSet* ds = DataSet();
  TField* field = ColumnField(index.column());
  if (role != Qt::EditRole || !ds || !ds->Active() || !field)
    return false;
  FUpdating = true;
  bool ok = false;
  const int insertRow = InsertRow();
  // The new record, or a record the typing put into edit state, takes the value and stays pending
  // until the row is left or posted.
  const bool pending = index.row() == EditingRow() && (insertRow >= 0 || FEditRow >= 0);
  try {
    if (pending) {
      SetFieldValue(field, value);
      ok = true;
    } else if (!FValueOnly) {
      // A modified insert elsewhere is posted where it is drawn; an untouched one is dropped, and the
      // rows below it move up.
      const int record = insertRow >= 0 && ds->Modified() ? index.row() : RecordOfRow(index.row());
      if (record >= 0 && GotoRow(record)) {
        FEditRow = record;
        ds->Edit();
        SetFieldValue(field, value);
        ds->Post();
        ok = true;
      }
    }
  } catch (...) {
    if (FValueOnly) {
      FValueError = std::current_exception();
    } else {
      // A pending row keeps what was typed; a failing post of a single value is given up.
      if (!pending)
        try {
          ds->Cancel();
        } catch (...) {
          // The post's error is the one to report; a cancel that fails too adds nothing to it.
        }
      HandleException();
    }
  }
  if (ds->State() != dsEdit)
    FEditRow = -1;
  FUpdating = false;
  // A row still being typed in changed only itself.
  if (const int row = EditingRow(); row >= 0 && row == index.row()) {
    emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    return ok;
  }
  // The store may have moved the record: show the rows as they now stand.
  if (ok && ShownRowCount() == FRowCount)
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
    // A pending insert is no record: removing rows drops it first, and the rows then name records.
    if (InsertRow() >= 0) {
      ds->Cancel();
      count = std::min(count, CurrentRecordCount() - row);
    }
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
  TDataSet* ds = DataSet();
  if (ds && ds->Active() && ds->State() != dsInsert)
    FInsertRow = -1;
  // An insert about to begin goes before the record the cursor is on now.
  if (event == deCheckBrowseMode && ds && ds->Active() && ds->State() == dsBrowse)
    FBrowseRow = ds->IsEmpty() ? 0 : ds->RecNo() - 1;
  if (FUpdating)
    return;
  if (ds && ds->Active() && ds->State() == dsBrowse)
    FEditRow = -1;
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
    if (ShownRowCount() != FRowCount || !ColumnsCurrent())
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
