#include "GridTools.h"

#include "DB.DataSource.h"
#include "DBGrid.h"
#include "DataGrid.h"
#include "DLDataSet.h"
#include "Grid.StoppableWrite.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLiteRowEditor.h"
#include "System.AfterCommit.h"
#include "System.ScopeGuard.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString cSavepoint = QStringLiteral("quenlor_set_cells");

// The grid's open data set when it has a view and a data source; null otherwise.
TDataSet* GridDataSet(TDataGrid* Grid) {
  if (!Grid || !Grid->View() || !Grid->DataSource())
    return nullptr;
  TDataSet* dataSet = Grid->DataSource()->DataSet();
  return dataSet && dataSet->Active() ? dataSet : nullptr;
}

// The rows the view's selection covers, ascending.
QList<int> SelectedViewRows(TDroqGridDBTableView* View) {
  QList<int> rows;
  if (!View->selectionModel())
    return rows;
  for (const QItemSelectionRange& range : View->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row)
      rows.append(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

} // namespace

void GetSelectedBookmarks(TDataGrid* Grid, QList<TBookmark>& Bookmarks) {
  Bookmarks.clear();
  auto* dataSet = dynamic_cast<TDLDataSet*>(GridDataSet(Grid));
  if (!dataSet)
    return;
  // The controller finds its records again by their keys where they stand now; a bookmark kept from
  // before a refresh would name the record by its old number. A selection too large for the
  // controller to keep is known by the view's rows alone.
  // Every row marked (Ctrl+A): every record, also those the grid has not read yet.
  if (auto* rows = dynamic_cast<TDroqDBGrid*>(Grid); rows && rows->EveryRowSelected()) {
    Bookmarks = rows->SelectedBookmarks();
    return;
  }
  TDroqGridDBDataController* controller = Grid->DataController();
  const QList<TBookmark> held = controller->SelectedBookmarks();
  if (held.size() < controller->SelectedCount()) {
    const QList<int> rows = SelectedViewRows(Grid->View());
    Bookmarks.reserve(rows.size());
    for (int row : rows) {
      const TBookmark bookmark = dataSet->GetBookmarkForRecNo(row + 1);
      if (!bookmark.isEmpty())
        Bookmarks.append(bookmark);
    }
    return;
  }
  // Each record's new bookmark is made as soon as its row is found, while the rows around it are
  // still read in: finding every row first and making the bookmarks after would read them all twice.
  std::vector<std::pair<int, TBookmark>> found;
  found.reserve(size_t(held.size()));
  for (const TBookmark& old : held) {
    TBookmark bookmark;
    const int row = controller->RowOfBookmark(old, bookmark);
    if (row >= 0 && !bookmark.isEmpty())
      found.emplace_back(row, std::move(bookmark));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  found.erase(std::unique(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              found.end());
  Bookmarks.reserve(qsizetype(found.size()));
  for (auto& entry : found)
    Bookmarks.append(std::move(entry.second));
}

void GetSelectedFieldNames(TDataGrid* Grid, QStringList& FieldNames) {
  if (!GridDataSet(Grid))
    return;
  TDroqGridDBTableView* view = Grid->View();
  const int before = int(FieldNames.size());
  // Columns are selected only when the grid selects cells; a selection by rows selects none.
  if (view->CellMultiSelect() && view->selectionModel()) {
    const QItemSelection selection = view->selectionModel()->selection();
    QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
      const int logical = header->logicalIndex(visual);
      TDroqGridColumn* column = view->ColumnAt(logical);
      if (!column || !column->Field())
        continue;
      const bool selected = std::any_of(selection.begin(), selection.end(), [logical](const QItemSelectionRange& range) {
        return logical >= range.left() && logical <= range.right();
      });
      if (selected)
        FieldNames.append(column->Field()->FieldName());
    }
  }
  if (FieldNames.size() == before)
    if (TField* field = Grid->SelectedField())
      FieldNames.append(field->FieldName());
}

void SetSelectedCellsValue(TDataGrid* Grid, TDLSQLiteDatabase* Database, const QVariant& Value) {
  if (!Database)
    return;
  TDataSet* dataSet = GridDataSet(Grid);
  if (!dataSet)
    return;
  QList<TBookmark> bookmarks;
  GetSelectedBookmarks(Grid, bookmarks);
  QStringList fieldNames;
  GetSelectedFieldNames(Grid, fieldNames);
  // Without a field there is nothing to write: the records are not posted unchanged.
  if (fieldNames.isEmpty())
    bookmarks.clear();

  // The views hear of the change once it is saved: a failing read of the database after the
  // release then cannot pass for a failed change.
  Database->DisableChangeNotifications();
  auto notices = ScopeExit([Database] { Database->EnableChangeNotifications(); });
  auto* sqlDataSet = dynamic_cast<TDLSQLDataSet*>(dataSet);
  const TQualifiedName table = sqlDataSet ? sqlDataSet->InternalTableName() : TQualifiedName();
  const QString action = table.IsEmpty() ? QStringLiteral("set the selected cells")
                                         : QStringLiteral("set the cells of ") + table.QuotedIfNeeded();
  const TStoppableWrite write(Database);
  std::optional<TSavepointGuard> savepoint;
  try {
    savepoint.emplace(Database, cSavepoint, GuardLockFor(table.IsEmpty() ? QStringList() : QStringList{table.Schema}));
  } catch (...) {
    RaiseCouldNot(action, true);
  }
  try {
    // The grid hears one change at the end instead of one per row.
    dataSet->DisableControls();
    auto enableControls = ScopeExit([dataSet] { dataSet->EnableControls(); });
    // A table's rows are written through one prepared UPDATE; other data sets post record by record.
    if (sqlDataSet && TSQLiteRowEditor(Database).UpdateRecords(sqlDataSet, bookmarks, fieldNames, Value))
      bookmarks.clear();
    for (const TBookmark& bookmark : std::as_const(bookmarks)) {
      dataSet->GotoBookmark(bookmark);
      dataSet->Edit();
      try {
        for (const QString& name : std::as_const(fieldNames)) {
          TField* field = dataSet->FieldByName(name);
          if (Value.isValid() && !Value.isNull())
            field->SetAsVariant(Value);
          else
            field->Clear();
        }
        dataSet->Post();
      } catch (...) {
        dataSet->Cancel();
        throw;
      }
    }
    savepoint->Release();
  } catch (...) {
    savepoint->Fail();
    // Rows posted before the failure still show their new values: the grid shows what the database
    // holds again.
    try {
      if (dataSet->Active())
        dataSet->Refresh();
    } catch (...) {
    }
    RaiseCouldNot(action, true);
  }
  notices.Dismiss();
  RefreshAfterCommit([Database] { Database->EnableChangeNotifications(); });
}
