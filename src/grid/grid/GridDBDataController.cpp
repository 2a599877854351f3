#include "GridDBDataController.h"

#include "GridCellDelegate.h"
#include "DataGrid.h"
#include "Data.BufferedData.h"
#include "DLDataSet.h"
#include "Data.QuoteTools.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "Settings.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "SysUtils.h"

#include <algorithm>

int GridMaxBlobSize() { return DefaultMaxBlobSize; }

// ---- Filter criteria -------------------------------------------------------------------------------

QString TDroqFilterCriteria::Value(const QString& FieldName) const {
  for (const TItem& item : FItems)
    if (item.FieldName == FieldName)
      return item.Value;
  return QString();
}

void TDroqFilterCriteria::SetValue(const QString& FieldName, const QString& Value) {
  for (qsizetype i = 0; i < FItems.size(); ++i) {
    if (FItems[i].FieldName != FieldName)
      continue;
    if (FItems[i].Value == Value)
      return;
    if (Value.isEmpty())
      FItems.removeAt(i);
    else
      FItems[i].Value = Value;
    Changed();
    return;
  }
  if (Value.isEmpty())
    return;
  FItems.append({FieldName, Value});
  Changed();
}

TDroqFilterCriteria::TState TDroqFilterCriteria::State() const {
  TState state;
  for (const TItem& item : FItems)
    state.Values.append({item.FieldName, item.Value});
  state.Active = FActive;
  return state;
}

void TDroqFilterCriteria::Restore(const TState& Value) {
  FItems.clear();
  for (const auto& [field, value] : Value.Values)
    FItems.append({field, value});
  FActive = Value.Active;
}

void TDroqFilterCriteria::Clear() {
  if (FItems.isEmpty())
    return;
  FItems.clear();
  Changed();
}

void TDroqFilterCriteria::SetActive(bool Value) {
  if (FActive == Value)
    return;
  FActive = Value;
  Changed();
}

void TDroqFilterCriteria::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged)
    Changed();
}

void TDroqFilterCriteria::Changed() {
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  FChanged = false;
  emit OnChanged(this);
}

QString TDroqFilterCriteria::FieldNameText(const QString& FieldName) {
  // Always the configured raw quoting: a name that merely looks quoted is still just a name.
  return QuoteRawIdentifier(FieldName);
}

QString TDroqFilterCriteria::ValueLiteral(const QString& Value) {
  QString text = Value;
  for (QChar& c : text)
    if (c == u'\r' || c == u'\n' || c == QChar(0))
      c = u' ';
  text.replace(u'\'', QStringLiteral("''"));
  return u'\'' + text + u'\'';
}

QString TDroqFilterCriteria::Condition(const QString& FieldName, const QString& Value) {
  const bool pattern = Value.contains(u'%') || Value.contains(u'_');
  return FieldNameText(FieldName) + (pattern ? QStringLiteral(" LIKE ") : QStringLiteral(" = ")) +
         ValueLiteral(Value);
}

QString TDroqFilterCriteria::FilterText() const {
  QStringList conditions;
  for (const TItem& item : FItems)
    conditions.append(Condition(item.FieldName, item.Value));
  return conditions.join(QStringLiteral(" AND "));
}

// ---- Data controller -----------------------------------------------------------------------------------

TDroqGridDBDataController::TDroqGridDBDataController(TDataGrid* Grid)
    : TDataSetTableModel(nullptr, nullptr), FGrid(Grid), FFilter(std::make_unique<TDroqFilterCriteria>()) {
  connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ClearRowCache(); });
  connect(this, &QAbstractItemModel::modelReset, this, [this] { FCursorRow = CursorRow(); });
}

TDroqGridDBDataController::~TDroqGridDBDataController() = default;

void TDroqGridDBDataController::SetGridMode(bool Value) {
  if (FGridMode == Value)
    return;
  FGridMode = Value;
  ClearRowCache();
  UpdateRowCount();
}

void TDroqGridDBDataController::SetGridModeBufferCount(int Value) { FBufferCount = std::max(Value, 1); }

int TDroqGridDBDataController::CurrentRecordCount() const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active())
    return 0;
  // In grid mode a result not read to its end shows the rows read so far, not the estimate.
  if (FGridMode)
    if (auto* sql = dynamic_cast<TDLSQLDataSet*>(ds); sql && !sql->ValidRecordCount() && !sql->FilterActive())
      return std::max(sql->LastRecNo(), 0);
  return std::max(ds->RecordCount(), 0);
}

bool TDroqGridDBDataController::canFetchMore(const QModelIndex& Parent) const {
  if (Parent.isValid() || !FGridMode)
    return false;
  auto* sql = dynamic_cast<TDLSQLDataSet*>(DataSet());
  // A result whose loading the user stopped keeps the rows it has: scrolling must not run it again.
  // One still opening has no rows to read yet: its first window may be waiting for another program's
  // lock, with the window kept painting meanwhile.
  return sql && sql->Active() && sql->State() != dsOpening && !sql->ValidRecordCount() && !sql->FilterActive() &&
         !sql->Aborted();
}

void TDroqGridDBDataController::fetchMore(const QModelIndex& Parent) {
  if (!canFetchMore(Parent))
    return;
  try {
    // Reading the first row not shown loads the window that starts there.
    DataSet()->ReadRecord(rowCount(), [] {});
  } catch (...) {
    HandleException();
  }
  UpdateRowCount();
}

void TDroqGridDBDataController::ClearRowCache() const {
  FRows.clear();
  FEditedRow.reset();
}

int TDroqGridDBDataController::CursorRow() const {
  TDataSet* ds = DataSet();
  if (const int insertRow = InsertRow(); insertRow >= 0)
    return insertRow;
  if (!ds || !ds->Active() || ds->IsEmpty() || ds->State() != dsBrowse)
    return FCursorRow;
  return ds->RecNo() - 1;
}

void TDroqGridDBDataController::ReadCell(TField* Field, TGridCellValue& Cell) const {
  TDataSet* ds = DataSet();
  Cell.Null = Field->IsNull();
  Cell.HasRecordData = false;
  bool leftOut = false;
  auto* framework = dynamic_cast<TDLDataSet*>(ds);
  if (framework)
    if (TDLRecData* rec = framework->GetActiveRecData()) {
      Cell.HasRecordData = true;
      Cell.HasData = rec->GetHasData(Field->Def());
      leftOut = Cell.HasData && !rec->GetFullData(Field->Def());
    }
  if (!Cell.HasRecordData)
    Cell.HasData = !Cell.Null;
  if (Cell.Null)
    return;
  // A large value left out of the loaded rows is read when it shows, but only while the data set
  // browses: while a row is edited it cannot be, and the cell shows its placeholder ("(blob)").
  if (leftOut && !framework->RequestFullData(Field))
    return;
  Cell.Suspicious = FGrid->HighlightSuspiciousValues() && FGrid->IsSuspiciousValue(Field);
  if (Field->DataType() == ftBlob || Field->DataType() == ftGraphic) {
    const QByteArray bytes = Field->GetAsBytes();
    Cell.Length = bytes.size();
    Cell.Head = bytes.left(GridPictureHeadBytes);
    const TImageFormat format = FGrid->PictureFormatOf(Cell.Length, Cell.Head);
    if (format != ifUnknown) {
      QImage image;
      if (image.loadFromData(bytes, ImageFormatName(format).constData())) {
        // Drawn into a cell: a large picture is kept small.
        constexpr int cMaxSide = 256;
        if (image.width() > cMaxSide || image.height() > cMaxSide)
          image = image.scaled(cMaxSide, cMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        Cell.Picture = image;
      }
    }
    return;
  }
  Cell.Text = CutDisplayText(Field->GetText(true));
}

void TDroqGridDBDataController::LogReadFailure(std::exception_ptr Error) const {
  const QString message = ExceptionMessage(Error);
  // Every repaint asks again: the same reason is written once.
  if (message == FLastReadFailure)
    return;
  FLastReadFailure = message;
  TLogging::Log(FGrid, QStringLiteral("Grid value not shown"), message);
}

const TGridRowValues* TDroqGridDBDataController::RowValues(int Row) const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || Row < 0 || Row >= rowCount())
    return nullptr;
  // The record being edited or inserted shows its edited values, never kept.
  const int insertRow = InsertRow();
  const bool edited = insertRow >= 0 ? Row == insertRow : ds->State() == dsEdit && Row == FCursorRow;
  if (edited && FEditedRow && FEditedRowIndex == Row)
    return FEditedRow.get();
  if (!edited) {
    auto it = FRows.constFind(Row);
    if (it != FRows.constEnd())
      return it.value().get();
  }
  auto values = std::make_shared<TGridRowValues>();
  values->Cells.resize(size_t(columnCount()));
  // Painting asks for these values: a value that cannot be read shows as empty (or its label), and
  // the reason goes to the log, never into a dialog, which would repaint the grid and ask again.
  const auto read = [&] {
    for (int c = 0; c < columnCount(); ++c)
      if (TField* field = ColumnField(c)) {
        try {
          ReadCell(field, values->Cells[size_t(c)]);
        } catch (...) {
          values->Cells[size_t(c)] = TGridCellValue();
          LogReadFailure(std::current_exception());
        }
      }
  };
  try {
    ++FRowReads;
    if (edited)
      read();
    else if (!ds->ReadRecord(RecordOfRow(Row), read))
      return nullptr;
  } catch (...) {
    LogReadFailure(std::current_exception());
    return nullptr;
  }
  if (FRows.size() >= FBufferCount)
    FRows.clear();
  if (edited) {
    // Kept until the next data event (every change of a field is one).
    FEditedRow = values;
    FEditedRowIndex = Row;
    return values.get();
  }
  FRows.insert(Row, values);
  return values.get();
}

const TGridCellValue* TDroqGridDBDataController::CellValue(int Row, int Column) const {
  const TGridRowValues* values = RowValues(Row);
  if (!values || Column < 0 || Column >= int(values->Cells.size()))
    return nullptr;
  return &values->Cells[size_t(Column)];
}

QVariant TDroqGridDBDataController::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid())
    return QVariant();
  if (Role == Qt::DisplayRole) {
    const TGridCellValue* cell = CellValue(Index.row(), Index.column());
    return cell && !cell->Null ? QVariant(cell->Text) : QVariant();
  }
  if (Role == GridValueRole) {
    TDataSet* ds = DataSet();
    TField* field = ColumnField(Index.column());
    QVariant value;
    if (!ds || !ds->Active() || !field)
      return value;
    try {
      const auto read = [&] { value = field->IsNull() ? QVariant() : field->GetAsVariant(); };
      if (Index.row() == EditingRow())
        read();
      else
        ds->ReadRecord(RecordOfRow(Index.row()), read);
    } catch (...) {
      HandleException();
    }
    return value;
  }
  if (Role == Qt::EditRole)
    return TDataSetTableModel::data(Index, Role);
  return QVariant();
}

QVariant TDroqGridDBDataController::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Vertical)
    return QVariant();
  return TDataSetTableModel::headerData(Section, Orientation, Role);
}

bool TDroqGridDBDataController::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  ClearRowCache();
  FEditing = true;
  auto done = ScopeExit([this] {
    FEditing = false;
    ClearRowCache();
  });
  return TDataSetTableModel::setData(Index, Value, Role);
}

void TDroqGridDBDataController::DataEvent(TDataEvent Event, qintptr Info) {
  ClearRowCache();
  if (!FEditing)
    FGrid->DataSetEvent(Event);
  TDataSet* ds = DataSet();
  const bool moved = Event == deDataSetChange || Event == deDataSetScroll;
  // Rows a move read (a window further on, or all of them for Last) join the view as new rows. A new
  // record is drawn where it goes, not at the end: its start resets the rows.
  if (moved && !FEditing && ds && ds->Active() && ds->State() != dsInsert && rowCount() > 0 && columnCount() > 0 &&
      ColumnsCurrent())
    UpdateRowCount();
  TDataSetTableModel::DataEvent(Event, Info);
  if (moved && !FEditing && ds && ds->Active() && ds->State() == dsBrowse) {
    const int row = ds->IsEmpty() ? -1 : ds->RecNo() - 1;
    FCursorRow = row;
    emit CursorMoved(row);
  }
}

// ---- Selection by bookmarks ------------------------------------------------------------------------

TBookmark TDroqGridDBDataController::BookmarkOfRow(int Row) const {
  auto* ds = dynamic_cast<TDLDataSet*>(DataSet());
  if (!ds || !ds->Active() || ds->FilterActive())
    return TBookmark();
  const int record = RecordOfRow(Row);
  if (record < 0)
    return TBookmark();
  try {
    return ds->GetBookmarkForRecNo(record + 1);
  } catch (...) {
    return TBookmark();
  }
}

int TDroqGridDBDataController::RowOfBookmark(const TBookmark& Bookmark) const {
  TBookmark current;
  return RowOfBookmark(Bookmark, current);
}

int TDroqGridDBDataController::RowOfBookmark(const TBookmark& Bookmark, TBookmark& Current) const {
  Current.clear();
  auto* ds = dynamic_cast<TDLDataSet*>(DataSet());
  if (!ds || !ds->Active() || !ds->Recs() || ds->FilterActive())
    return -1;
  try {
    TDLDataSetData* store = ds->Recs();
    if (!store->BookmarkValid(Bookmark))
      return -1;
    const TBookmarkRec wanted = TBookmarkRec::GetFromPointer(Bookmark);
    if (!wanted.IsValid()) {
      // A record number and nothing else.
      const int row = store->GetBookmarkIndex(Bookmark);
      if (row < 0 || row >= rowCount())
        return -1;
      Current = BookmarkOfRow(row);
      return row;
    }
    const int at = int(std::min<quint32>(wanted.RecNo(), quint32(INT_MAX))) - 1;
    // A bookmark the store made since it last moved a record (a post, a delete, another order, a
    // refresh's new store) still names its record by its number, and is current: nothing is read.
    auto* editable = dynamic_cast<TDLBufferedEditableData*>(store);
    if (editable && wanted.UpdateCount() == editable->UpdateCount() && InsertRow() < 0) {
      if (at < 0 || at >= rowCount())
        return -1;
      Current = Bookmark;
      return at;
    }
    // A bookmark with the record's key: the record is looked for by its key where it stood and a few
    // rows around (rows added or removed before it). The store's own search would read the whole
    // result for a record that is gone.
    constexpr int cNear = 8;
    const QByteArray key = wanted.Key();
    // The bookmark made to compare is the one the caller gets: making it is most of the cost.
    const auto holds = [&](int row) {
      if (row < 0 || row >= rowCount())
        return false;
      TBookmark made = BookmarkOfRow(row);
      const TBookmarkRec rec = TBookmarkRec::GetFromPointer(made);
      if (!rec.IsValid() || rec.KeyView() != QByteArrayView(key))
        return false;
      Current = std::move(made);
      return true;
    };
    if (holds(at))
      return at;
    for (int distance = 1; distance <= cNear; ++distance)
      for (int row : {at + distance, at - distance})
        if (holds(row))
          return row;
    return -1;
  } catch (...) {
    return -1;
  }
}

int TDroqGridDBDataController::SelectedCount() const { return int(FSelected.size()) + FUnbookmarkedRows; }

namespace {

// The rows a selection covers, as merged intervals.
QList<QPair<int, int>> SelectionRowSpans(const QItemSelection& Selection) {
  QList<QPair<int, int>> spans;
  for (const QItemSelectionRange& range : Selection)
    spans.append({range.top(), range.bottom()});
  std::sort(spans.begin(), spans.end());
  QList<QPair<int, int>> merged;
  for (const auto& span : spans) {
    if (!merged.isEmpty() && span.first <= merged.last().second + 1)
      merged.last().second = std::max(merged.last().second, span.second);
    else
      merged.append(span);
  }
  return merged;
}

qint64 SpanRows(const QList<QPair<int, int>>& Spans) {
  qint64 rows = 0;
  for (const auto& span : Spans)
    rows += span.second - span.first + 1;
  return rows;
}

} // namespace

void TDroqGridDBDataController::SelectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected,
                                                 const QItemSelection& Whole) {
  const QList<QPair<int, int>> whole = SelectionRowSpans(Whole);
  const qint64 total = SpanRows(whole);
  if (total > MaxBookmarkedRows) {
    FSelected.clear();
    FUnbookmarkedRows = int(std::min<qint64>(total, INT_MAX));
    return;
  }
  const bool rebuild = FUnbookmarkedRows > 0;
  FUnbookmarkedRows = 0;
  if (rebuild)
    FSelected.clear();
  // A record stays selected while any of its cells is.
  const auto inWhole = [&whole](int row) {
    return std::any_of(whole.begin(), whole.end(), [row](const auto& s) { return row >= s.first && row <= s.second; });
  };
  for (const auto& span : SelectionRowSpans(Deselected)) {
    if (qint64(span.second) - span.first + 1 > FSelected.size()) {
      for (auto it = FSelected.begin(); it != FSelected.end();)
        it = it.key() >= span.first && it.key() <= span.second && !inWhole(it.key()) ? FSelected.erase(it) : ++it;
    } else {
      for (int r = span.first; r <= span.second; ++r)
        if (!inWhole(r))
          FSelected.remove(r);
    }
  }
  for (const auto& span : rebuild ? whole : SelectionRowSpans(Selected))
    for (int r = span.first; r <= span.second; ++r)
      if (!FSelected.contains(r)) {
        const TBookmark bookmark = BookmarkOfRow(r);
        if (!bookmark.isEmpty())
          FSelected.insert(r, bookmark);
      }
}

void TDroqGridDBDataController::ClearSelection() {
  FSelected.clear();
  FUnbookmarkedRows = 0;
}

QList<int> TDroqGridDBDataController::SelectedRows() const {
  QList<int> rows;
  for (const TBookmark& bookmark : FSelected) {
    const int row = RowOfBookmark(bookmark);
    if (row >= 0)
      rows.append(row);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

bool TDroqGridDBDataController::RekeyWhereTheyStood(QMap<int, TBookmark>& Rekeyed, QList<TBookmark>& Others) const {
  auto* ds = dynamic_cast<TDLSQLDataSet*>(DataSet());
  auto* store = ds && ds->Active() ? dynamic_cast<TDLBufferedEditableData*>(ds->Recs()) : nullptr;
  if (!store || ds->FilterActive() || InsertRow() >= 0 || ds->KeyFieldNames().isEmpty())
    return false;
  struct TStood {
    int Position;
    const TBookmark* Bookmark;
  };
  std::vector<TStood> stood;
  for (const TBookmark& bookmark : std::as_const(FSelected)) {
    const TBookmarkRec rec = TBookmarkRec::GetFromPointer(bookmark);
    const qint64 at = qint64(rec.RecNo()) - 1;
    if (rec.IsValid() && rec.UpdateCount() != store->UpdateCount() && at >= 0 && at < rowCount())
      stood.push_back({int(at), &bookmark});
    else
      Others.append(bookmark);
  }
  // One step through the result up to the last of them costs less than the windows read one by one
  // only while they are about one a window or more.
  std::sort(stood.begin(), stood.end(), [](const TStood& a, const TStood& b) { return a.Position < b.Position; });
  if (stood.empty() || qint64(stood.back().Position) + 1 > qint64(stood.size()) * std::max(store->Limit(), 1)) {
    Others.clear();
    return false;
  }
  QStringList names;
  SplitIdentifierList(ds->KeyFieldNames(), names, u';');
  std::vector<int> keySlots;
  for (const QString& name : std::as_const(names)) {
    const int slot = store->GetFieldIndex(name);
    if (slot < 0) {
      Others.clear();
      return false;
    }
    keySlots.push_back(slot);
  }
  std::vector<int> positions;
  positions.reserve(stood.size());
  for (const TStood& entry : stood)
    positions.push_back(entry.Position);
  std::vector<bool> found(stood.size(), false);
  size_t next = 0;
  bool read = false;
  try {
    read = ds->VisitRecordsAt(positions, keySlots, [&](int, TDLSQLiteRecData& Record) {
      const size_t i = next++;
      const TBookmarkRec old = TBookmarkRec::GetFromPointer(*stood[i].Bookmark);
      found[i] = QByteArrayView(store->KeyOf(Record)) == old.KeyView();
    });
  } catch (...) {
    read = false;
  }
  if (!read) {
    Others.clear();
    return false;
  }
  for (size_t i = 0; i < stood.size(); ++i) {
    const TBookmark& old = *stood[i].Bookmark;
    if (!found[i]) {
      Others.append(old);
      continue;
    }
    // The record stands where it stood: its bookmark of the new store, made without reading it again.
    const int at = stood[i].Position;
    Rekeyed.insert(at, TBookmarkRec::Encode(store->UpdateCount(), quint32(at) + 1,
                                            TBookmarkRec::GetFromPointer(old).Key())
                           .Data());
  }
  return true;
}

void TDroqGridDBDataController::RekeySelection() {
  QMap<int, TBookmark> rekeyed;
  // After a refresh the records mostly stand where they stood: the keys there are read in one step
  // through the result, without filling the store; a record not found there is looked for alone.
  QList<TBookmark> others;
  if (!RekeyWhereTheyStood(rekeyed, others))
    others = FSelected.values();
  for (const TBookmark& bookmark : std::as_const(others)) {
    // The bookmark the record has now is kept: the next search for it then reads nothing.
    TBookmark current;
    const int row = RowOfBookmark(bookmark, current);
    if (row >= 0)
      rekeyed.insert(row, current.isEmpty() ? bookmark : current);
  }
  FSelected = rekeyed;
}
