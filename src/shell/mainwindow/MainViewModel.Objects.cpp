// The commands that change the current database's schema objects and data directly: deleting,
// emptying, renaming and reindexing tables, rollback and the savepoints, one value into the selected
// cells, random rows, the column choice, and the designers' cancel. The work itself is in
// SchemaObjects.h; here are the questions, the choices and what the window shows afterwards.

#include "MainViewModel.h"

#include "CommandQuestions.h"
#include "DB.DataSource.h"
#include "DBGrid.h"
#include "DataSetHelper.h"
#include "DbCacheSettings.Intf.h"
#include "Dialogs.GenericTextInput.h"
#include "Dialogs.h"
#include "GenerateRandomData.h"
#include "Graphics.h"
#include "GridTools.h"
#include "KeyValueSettings.Intf.h"
#include "Localization.h"
#include "ObjectEditor.Vcl.SelectFields.h"
#include "SQLLiteral.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Parser.h"
#include "SQLite3.Query.h"
#include "SQLite3.Table.h"
#include "SchemaObjects.h"
#include "System.ScopeGuard.h"
#include "TabViewModels.h"
#include "UI.Progress.h"

#include <QBuffer>

namespace {

// Keys under which the last typed cell value and the last record count are remembered. Renaming
// one loses what users have stored under it.
const QString cLastSetCellValue = QStringLiteral("LastSetCellValue");
const QString cRandomRecordCount = QStringLiteral("RandomRecordCount");
constexpr int cDefaultRandomRecordCount = 100;

// Null when the grid, its data source or the data set is missing, so callers need only one check.
TDataSet* GridDataSet(TDroqDBGrid* Grid) {
  TDataSource* source = Grid ? Grid->DataSource() : nullptr;
  return source ? source->DataSet() : nullptr;
}

QString ShownName(const TQualifiedName& Name) { return Name.QuotedIfNeeded(); }

// The filter row's values of a grid, kept across a rebuild of its data set's fields.
struct TFilterSnapshot {
  // Pairs of field name and filter value; fields with an empty value are not recorded.
  QList<std::pair<QString, QString>> Values;
  bool Active = true;
  // Used only to see whether the filter has changed since the snapshot; the filter itself is
  // rebuilt from Values.
  QString Text;
};

// Reads the criteria without changing them. A name listed twice gives two equal pairs, which only
// sets the same value twice on restore.
TFilterSnapshot SaveFilter(TDroqFilterCriteria* Criteria, const QStringList& FieldNames) {
  TFilterSnapshot snapshot;
  snapshot.Active = Criteria->Active();
  snapshot.Text = Criteria->FilterText();
  for (const QString& name : FieldNames)
    if (const QString value = Criteria->Value(name); !value.isEmpty())
      snapshot.Values.append({name, value});
  return snapshot;
}

// Puts the snapshot back by field name, so it has to run after the fields are rebuilt. If any step
// throws, the filter ends up empty rather than half restored, and the exception goes no further.
void RestoreFilter(TDroqFilterCriteria* Criteria, const TFilterSnapshot& Snapshot) {
  // Untouched criteria are left alone: setting them again would open the data set once more.
  if (Criteria->FilterText() == Snapshot.Text && Criteria->Active() == Snapshot.Active)
    return;
  try {
    Criteria->BeginUpdate();
    // Declared inside the try block so that EndUpdate pairs with BeginUpdate on both ways out:
    // after SetActive when all went well, and during unwinding, before the handler runs, when
    // something threw.
    auto end = ScopeExit([Criteria] { Criteria->EndUpdate(); });
    Criteria->Clear();
    for (const auto& [name, value] : Snapshot.Values)
      Criteria->SetValue(name, value);
    Criteria->SetActive(Snapshot.Active);
  } catch (...) {
    // The update has already ended here, so this Clear stands outside the batch and also drops the
    // values that were set before the failure.
    Criteria->Clear();
  }
}

} // namespace

// ---- Helpers ---------------------------------------------------------------------------------------

namespace {

// The model's connection when it is open; the schema commands do nothing otherwise.
TDLSQLiteDatabaseExt* ConnectedDatabase(TDLSQLiteMetadata* Metadata) {
  TDLSQLiteDatabaseExt* database = Metadata ? Metadata->Database() : nullptr;
  return database && database->GetConnected() ? database : nullptr;
}

// The selected tables, views and virtual tables that belong to Metadata, in selection order. An
// item of another open database is left out: its name would reach the wrong connection.
QList<QObject*> SelectedObjects(const TDroqSelectionList* Selection, const TMetadataList* List,
                                const TDLSQLiteMetadata* Metadata, bool Views, bool VirtualTables) {
  QList<QObject*> result;
  if (!Selection || !List)
    return result;
  for (int i = 0; i < Selection->Count(); ++i) {
    QObject* item = Selection->Items(i);
    // Ordinary tables are wanted by every caller; the flags add the rest. Deleting passes true,
    // true and takes all three kinds, emptying passes false, true and leaves views out, and
    // reindexing passes false, false and takes tables only.
    const bool wanted = qobject_cast<TSQLiteTableInfo*>(item) ||
                        (Views && qobject_cast<TSQLiteViewInfo*>(item)) ||
                        (VirtualTables && qobject_cast<TSQLiteVirtualTableInfo*>(item));
    if (wanted && List->GetItemMetadata(item) == Metadata)
      result.append(item);
  }
  return result;
}

// Copies the names out as values, so the result no longer depends on the schema items. An object
// that is no schema item is skipped, so the list may be shorter than Items.
QList<TQualifiedName> NamesOf(const QList<QObject*>& Items) {
  QList<TQualifiedName> names;
  for (QObject* item : Items)
    if (auto* schemaItem = qobject_cast<TMetadataBaseItem*>(item))
      names.append(TQualifiedName::Parse(schemaItem->Name()));
  return names;
}

} // namespace

// ---- Schema objects --------------------------------------------------------------------------------

void TQuenlorMainViewModel::DeleteObjects() {
  TDLSQLiteMetadata* metadata = FCurrentMetadata.data();
  TDLSQLiteDatabaseExt* database = ConnectedDatabase(metadata);
  if (!database)
    return;
  // Taken as values before the question: nothing the dialog's event loop refreshes can change them.
  TDropList objects(SelectedObjects(FSelection.data(), FMetadataList.get(), metadata, true, true));
  if (objects.IsEmpty())
    return;
  QString question;
  if (objects.Entries().size() == 1) {
    // A single object is named in the question. Only views have their own wording, so a virtual
    // table is asked about as a table.
    const TDropList::TEntry& entry = objects.Entries().front();
    // The template is translated first and the name filled in afterwards; the other way round, the
    // lookup text would differ for each object and find no translation.
    question = Localize(entry.Kind == TDropList::dkView ? QStringLiteral("Delete View %1?")
                                                        : QStringLiteral("Delete Table %1?"))
                   .arg(ShownName(entry.Name));
  } else {
    question = Localize(QStringLiteral("Delete selected objects?"));
  }
  if (!ConfirmCommand(question))
    return;
  DeleteSchemaObjects(database, objects);
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::EmptyTables() {
  TDLSQLiteMetadata* metadata = FCurrentMetadata.data();
  TDLSQLiteDatabaseExt* database = ConnectedDatabase(metadata);
  if (!database)
    return;
  // Virtual tables are emptied too: DELETE works on full-text and R-tree tables.
  const QList<TQualifiedName> tables =
      NamesOf(SelectedObjects(FSelection.data(), FMetadataList.get(), metadata, false, true));
  // Nothing suitable selected means no question at all, rather than a confirmation that would do
  // nothing.
  if (tables.isEmpty())
    return;
  const QString question = tables.size() == 1
                               ? Localize(QStringLiteral("Delete all records in table %1?")).arg(ShownName(tables[0]))
                               : Localize(QStringLiteral("Delete all records in selected tables?"));
  if (!ConfirmCommand(question))
    return;
  EmptySchemaTables(database, tables);
  ScheduleEnableActions();
}

// Works on the current object, not on the selection as deleting, emptying and reindexing do. Views
// are refused, while virtual tables are accepted.
void TQuenlorMainViewModel::RenameTable() {
  TDLSQLiteMetadata* metadata = FCurrentMetadata.data();
  TDLSQLiteDatabaseExt* database = ConnectedDatabase(metadata);
  QObject* current = FCurrentObject.data();
  if (!database ||
      !(qobject_cast<TSQLiteTableInfo*>(current) || qobject_cast<TSQLiteVirtualTableInfo*>(current)))
    return;
  const QString itemName = qobject_cast<TMetadataBaseItem*>(current)->Name();
  const TQualifiedName table = TQualifiedName::Parse(itemName);
  // The title shows the item's full name, but the edit starts with the bare table name, without
  // any schema part, because only that part is being changed.
  const QString newName = InputQuery(Localize(QStringLiteral("Rename Table")) + QLatin1Char(' ') + itemName,
                                     Localize(QStringLiteral("New name")) + QStringLiteral(": "), table.Name,
                                     false, false);
  // The model is needed again after the rename, so it is guarded: if it is destroyed meanwhile,
  // only the reselection is skipped.
  QPointer<TDLSQLiteMetadata> model = metadata;
  const TQualifiedName renamed = RenameSchemaTable(database, table, newName);
  TMetadataBaseItem* item = nullptr;
  // Looks the item up afresh under the name the rename returned instead of reusing the old item
  // pointer, which a schema refresh may have left behind.
  if (model && model->FindObject(renamed.QuotedIfNeeded(), item) && item)
    FMetadataList->SetCurrentItem(item);
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::ReindexTables() {
  TDLSQLiteMetadata* metadata = FCurrentMetadata.data();
  TDLSQLiteDatabaseExt* database = ConnectedDatabase(metadata);
  if (!database)
    return;
  const QList<TQualifiedName> tables =
      NamesOf(SelectedObjects(FSelection.data(), FMetadataList.get(), metadata, false, false));
  if (tables.isEmpty())
    return;
  {
    // The inner block ends the busy cursor before the message below appears, and the scope guard
    // ends it on an exception too. In that case the completion message is never reached.
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    ReindexSchemaTables(database, tables);
  }
  ShowCommandInformation(Localize(QStringLiteral("Reindex completed OK")));
}

// ---- Transactions ----------------------------------------------------------------------------------

namespace {

// The savepoint the user picks among the open ones (or types); false when cancelled.
bool PickSavepoint(const TDLSQLiteDatabase* Database, QString& Name) {
  // The names are listed without quotes because the callers quote the chosen text again; a name
  // left quoted here would be quoted twice and match no savepoint.
  QStringList names;
  for (int i = 0; i < Database->SavepointCount(); ++i)
    names.append(UnquoteIdentifier(Database->GetSavepoint(i)));
  // Only a sole savepoint is filled in beforehand. With sp1 open the box starts with sp1; with sp1
  // and sp2 open it starts empty, so neither is picked by accident.
  Name = names.size() == 1 ? names.front() : QString();
  return ExecuteTextInput(Localize(QStringLiteral("Savepoint")), Localize(QStringLiteral("Savepoint name")), names,
                          Name);
}

} // namespace

// RELEASE keeps the changes made since the savepoint and ends it, together with the savepoints
// opened after it.
void TQuenlorMainViewModel::ReleaseSavepoint() {
  TDLSQLiteDatabaseExt* database = FCurrentMetadata ? FCurrentMetadata->Database() : nullptr;
  if (!database || !database->GetConnected())
    return;
  QString name;
  if (!PickSavepoint(database, name))
    return;
  // The chosen text is a name, never SQL: quoted whole, one statement.
  ExecuteSingleStatement(database, QStringLiteral("RELEASE ") + QuoteRawIdentifier(name));
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::RollbackToSavepoint() {
  TDLSQLiteDatabaseExt* database = FCurrentMetadata ? FCurrentMetadata->Database() : nullptr;
  if (!database || !database->GetConnected())
    return;
  QString name;
  if (!PickSavepoint(database, name))
    return;
  // ROLLBACK TO undoes the later changes but leaves the named savepoint open, so it can be chosen
  // again afterwards.
  ExecuteSingleStatement(database, QStringLiteral("ROLLBACK TO ") + QuoteRawIdentifier(name));
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::acRollbackExecute(QObject* /*Sender*/) {
  TDLSQLiteDatabaseExt* database = FCurrentMetadata ? FCurrentMetadata->Database() : nullptr;
  if (database && database->GetConnected() && database->GetInTransaction())
    database->Rollback();
  // Runs even when there was nothing to roll back, so actions that were enabled on an outdated
  // state are brought up to date.
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::acDeleteItemExecute(QObject* /*Sender*/) { DeleteObjects(); }
void TQuenlorMainViewModel::acEmptyTableExecute(QObject* /*Sender*/) { EmptyTables(); }
void TQuenlorMainViewModel::acRenameTableExecute(QObject* /*Sender*/) { RenameTable(); }
void TQuenlorMainViewModel::acReindexTableExecute(QObject* /*Sender*/) { ReindexTables(); }
void TQuenlorMainViewModel::acReleaseSavepointExecute(QObject* /*Sender*/) { ReleaseSavepoint(); }
void TQuenlorMainViewModel::acRollbackToSavepointExecute(QObject* /*Sender*/) { RollbackToSavepoint(); }
void TQuenlorMainViewModel::acSelectColumnsExecute(QObject* /*Sender*/) { SelectColumns(); }

// ---- Cells -----------------------------------------------------------------------------------------

namespace {

// The connection the grid's rows are written through: the data set's own, else the current one.
TDLSQLiteDatabase* ConnectionOf(TDataSet* DataSet, TDLSQLiteMetadata* Current) {
  // The grid may show rows of a database other than the current one, so the data set's own
  // connection comes first. A null data set fails the cast and falls through to the current
  // connection.
  if (auto* sql = dynamic_cast<TDLSQLDataSet*>(DataSet); sql && sql->Database())
    return sql->Database();
  return Current ? Current->Database() : nullptr;
}

} // namespace

void TQuenlorMainViewModel::acSetCellsToNullExecute(QObject* /*Sender*/) {
  auto* grid = qobject_cast<TDroqDBGrid*>(FCurrentGrid.data());
  if (!grid)
    return;
  // An invalid QVariant stands for NULL; an empty string would be a value of its own.
  SetSelectedCellsValue(grid, ConnectionOf(GridDataSet(grid), FCurrentMetadata.data()), QVariant());
}

void TQuenlorMainViewModel::acSetCellsToValueExecute(QObject* /*Sender*/) {
  auto* grid = qobject_cast<TDroqDBGrid*>(FCurrentGrid.data());
  if (!grid)
    return;
  const std::shared_ptr<IKeyValueSettings> keyValues = TryGetService<IKeyValueSettings>();
  QString text = keyValues ? keyValues->GetValues(cLastSetCellValue) : QString();
  // The dialog runs the event loop, in which the grid may be destroyed. For the same reason its
  // data set and connection are looked up only after the dialog.
  QPointer<TDroqDBGrid> guard = grid;
  if (!InputQuery(Localize(QStringLiteral("Set cells to the same value")),
                  Localize(QStringLiteral("Enter the value to set the cells to")) + QLatin1Char(':'), text, text,
                  true, false, false))
    return;
  // The text is read as an SQL literal, so what is typed decides the type of the value and not
  // just its characters.
  const QVariant value = ParseSQLLiteral(text);
  if (!guard)
    return;
  SetSelectedCellsValue(grid, ConnectionOf(GridDataSet(grid), FCurrentMetadata.data()), value);
  // Remembered only once the cells have been set, so an exception keeps the earlier entry. The
  // text is stored as typed, not the parsed value, and is offered again unchanged.
  if (keyValues)
    keyValues->SetValues(cLastSetCellValue, text);
}

void TQuenlorMainViewModel::acGenerateRandomDataExecute(QObject* /*Sender*/) {
  auto* dataSet = dynamic_cast<TDLSQLDataSet*>(FCurrentDataSet.data());
  if (!dataSet)
    return;
  const std::shared_ptr<IKeyValueSettings> keyValues = TryGetService<IKeyValueSettings>();
  bool isNumber = false;
  int count = keyValues ? keyValues->GetValues(cRandomRecordCount).trimmed().toInt(&isNumber) : 0;
  // The flag decides, not the number: a missing service, an empty entry or "abc" gives 100, while
  // a stored "0" stays 0 and "250" stays 250.
  if (!isNumber)
    count = cDefaultRandomRecordCount;
  TQualifiedName table;
  if (auto* tableDataSet = qobject_cast<TDLTable*>(dataSet))
    table = tableDataSet->Table();
  else if (auto* query = qobject_cast<TDLQuery*>(dataSet)) {
    // A query names a target table only when it reads exactly one. For a join of two tables the
    // count is 2, so the name stays empty and the form gets no table.
    const auto parser = TSQLiteParser::GetParser(query->SQL());
    if (parser->GetTableCount() == 1)
      table = TQualifiedName::Parse(parser->GetFirstTableName());
  }
  QPointer<TDLSQLDataSet> guard = dataSet;
  auto form = std::make_unique<TfrmGenerateRandomData>();
  if (const auto ui = TryGetService<IUISettings>(); ui && ui->ApplicationFont())
    form->setFont(ui->ApplicationFont()->Font());
  form->SetRandomRecordCount(count);
  form->SetTableName(table);
  form->SetDatabase(dataSet->Database());
  form->ShowModal();
  // Rows are read again only when the form changed some and the data set is still there and open
  // after the modal loop.
  if (form->DataModified() && guard && guard->Active())
    guard->Refresh();
  // Saved however the form was closed, even when no rows were made.
  if (keyValues)
    keyValues->SetValues(cRandomRecordCount, QString::number(form->RandomRecordCount()));
}

// ---- Columns ---------------------------------------------------------------------------------------

void TQuenlorMainViewModel::SelectColumns() {
  auto* dataSet = dynamic_cast<TDLSQLDataSet*>(FCurrentDataSet.data());
  if (!dataSet || !dataSet->Active())
    return;
  TDLSQLiteDatabase* database = dataSet->Database();
  auto* grid = qobject_cast<TDroqDBGrid*>(FCurrentGrid.data());
  // A grid showing another data set is dropped here, which also skips saving and restoring the
  // filter further down.
  if (grid && GridDataSet(grid) != dataSet)
    grid = nullptr;
  const auto base = TryGetService<IQuenlorBaseSettings>();
  const bool showRecordNumbers = base && base->ShowRecordNumbers();
  auto* table = qobject_cast<TDLTable*>(dataSet);

  QStringList offered;
  QString keyFields;
  if (database && !dataSet->FieldDefs().isEmpty()) {
    if (table) {
      // Taken from the table's definition, not from the data set's present fields, so that columns
      // left out by an earlier choice can be offered again.
      database->GetFieldNamesFromTable(table->Table(), offered);
      if (base && base->ShowRowid())
        if (const QString rowid = database->GetRowIDFieldName(table->Table()); !rowid.isEmpty())
          offered.prepend(rowid);
      keyFields = database->GetKeyFieldNames(table->Table().Quoted());
    } else if (auto* query = qobject_cast<TDLQuery*>(dataSet)) {
      // A query offers its result columns and leaves keyFields empty.
      database->GetFieldNamesFromSQL(query->SQL(), offered);
    }
  }
  // The same columns as the user reads them, index for index with offered. Anything added to one
  // list must be added to the other at the same place, as with the record number, which goes first
  // in both but is shown as RecNo.
  QStringList shown = offered;
  if (showRecordNumbers) {
    offered.prepend(RecordNumberFieldName);
    shown.prepend(QStringLiteral("RecNo"));
  }
  // Starts as the fields now visible, in field order, for the dialog to begin with, and is used
  // after it as the user's choice.
  QStringList chosen;
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    if (dataSet->Fields(i)->Visible())
      chosen.append(dataSet->Fields(i)->FieldName());
  TFilterSnapshot filter;
  if (grid) {
    // The present fields are added because the filter may hold values for a field that is not
    // among the offered ones.
    QStringList names = offered;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
      names.append(dataSet->Fields(i)->FieldName());
    filter = SaveFilter(grid->DataController()->Filter(), names);
  }

  QPointer<TDLSQLDataSet> guard = dataSet;
  QPointer<TDroqDBGrid> gridGuard = grid;
  // Cancelling, or losing the data set while the dialog is open, leaves the fields, the stored
  // choice and the filter as they were.
  if (!SelectFields(offered, shown, chosen, Localize(QStringLiteral("Select columns to display"))) || !guard)
    return;
  RebuildDataSetFields(dataSet, &chosen, keyFields, chosen.isEmpty() && showRecordNumbers);
  // Only a table's choice is stored; a query's lasts no longer than its present fields.
  if (table && database)
    if (const auto cache = TryGetService<IQuenlorDbCacheSettings>())
      // Keyed as the data tab looks it up: the table's name quoted as raw names.
      cache->ColumnsCache()->SetColumns(database->GetAliasName(), table->Table().Quoted(), &chosen);
  // Comes last because the filter values are set by field name, and the rebuild above has just
  // replaced the fields.
  if (gridGuard)
    RestoreFilter(gridGuard->DataController()->Filter(), filter);
}
