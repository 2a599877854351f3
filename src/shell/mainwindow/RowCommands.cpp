/*
 * Carries out the commands on the rows, cells and columns of the current grid or data set. Each
 * command asks the context for its grid, data set or field when it runs and returns quietly if
 * there is none; editors, dialogs and the grid itself do most of the work. Where a dialog could
 * outlast the object it was opened for, a guarded pointer is checked before the object is used
 * again. The longest path is SelectColumns, which gathers names from the schema, lets the user
 * choose, rebuilds the fields and puts the filter row back.
 */
#include "RowCommands.h"
#include "CommandIds.h"

#include "BaseSettings.Intf.h"
#include "BlobView.h"
#include "CommandContext.h"
#include "DB.DataSource.h"
#include "DBGrid.h"
#include "DataSetHelper.h"
#include "Dialogs.h"
#include "DbCacheSettings.Intf.h"
#include "GenerateRandomData.h"
#include "Graphics.h"
#include "GridTools.h"
#include "ImageView.h"
#include "KeyValueSettings.Intf.h"
#include "Localization.h"
#include "MapFields.Intf.h"
#include "MemoView.h"
#include "SelectFields.h"
#include "RecordEditor.h"
#include "SQLLiteral.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Parser.h"
#include "SQLite3.Query.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLite3.Table.h"
#include "System.ScopeGuard.h"
#include "UI.Dialogs.Intf.h"
#include "UI.Settings.Intf.h"

#include <QPointer>
#include <memory>

namespace {

// The two names are keys in the stored settings, so changing one makes the program forget the
// value remembered under it.
const QString cLastSetCellValue = QStringLiteral("LastSetCellValue");
const QString cRandomRecordCount = QStringLiteral("RandomRecordCount");
// Used when no count is stored or the stored text is not a whole number.
constexpr int cDefaultRandomRecordCount = 100;

TDroqDBGrid* AsGrid(QObject* Object) { return qobject_cast<TDroqDBGrid*>(Object); }

// Passes null through at each step, so a caller can hand over the result of AsGrid unchecked and
// test only the data set.
TDataSet* GridDataSet(TDroqDBGrid* Grid) {
  TDataSource* source = Grid ? Grid->DataSource() : nullptr;
  return source ? source->DataSet() : nullptr;
}

// The filter row's values of a grid, kept across a rebuild of its data set's fields.
struct TFilterSnapshot {
  // Field name and filter value, in the order of the names given; fields with an empty value are
  // not listed.
  QList<std::pair<QString, QString>> Values;
  bool Active = true;
  // Serves only to tell whether the rebuild changed the filter. The restoring itself goes by
  // Values and Active.
  QString Text;
};

// The criteria are asked name by name, so a value under a name missing from FieldNames would be
// lost. A name given twice is stored twice, which only sets the same value again on restoring.
TFilterSnapshot SaveFilter(TDroqFilterCriteria* Criteria, const QStringList& FieldNames) {
  TFilterSnapshot snapshot;
  snapshot.Active = Criteria->Active();
  snapshot.Text = Criteria->FilterText();
  for (const QString& name : FieldNames)
    if (const QString value = Criteria->Value(name); !value.isEmpty())
      snapshot.Values.append({name, value});
  return snapshot;
}

void RestoreFilter(TDroqFilterCriteria* Criteria, const TFilterSnapshot& Snapshot) {
  // Untouched criteria are left alone: setting them again would open the data set once more.
  if (Criteria->FilterText() == Snapshot.Text && Criteria->Active() == Snapshot.Active)
    return;
  try {
    Criteria->BeginUpdate();
    // Ends the update on success and on failure alike. On an exception it runs while the try block
    // is left, so before the handler below clears the criteria.
    auto end = ScopeExit([Criteria] { Criteria->EndUpdate(); });
    // Drops whatever the rebuild left behind, so that the result holds the saved values and no
    // others.
    Criteria->Clear();
    for (const auto& [name, value] : Snapshot.Values)
      Criteria->SetValue(name, value);
    Criteria->SetActive(Snapshot.Active);
  } catch (...) {
    // A saved value may no longer fit the rebuilt fields. The filter is then emptied rather than
    // left half set, and the exception ends here, so that choosing columns still succeeds.
    Criteria->Clear();
  }
}

} // namespace

namespace {

// The connection the grid's rows are written through: the data set's own, else the current one.
TDLSQLiteDatabase* ConnectionOf(TDataSet* DataSet, TDLSQLiteMetadata* Current) {
  // A data set of another class, or one without a database, falls through to the current metadata.
  // With neither the result is null.
  if (auto* sql = dynamic_cast<TDLSQLDataSet*>(DataSet); sql && sql->Database())
    return sql->Database();
  return Current ? Current->Database() : nullptr;
}

} // namespace

// The context is kept by reference, so it must outlive this object.
TQuenlorRowCommands::TQuenlorRowCommands(IQuenlorCommandContext& Context, QObject* Parent)
    : QObject(Parent), FContext(Context) {}

// ---- Editors and rows -------------------------------------------------------------------------------

void TQuenlorRowCommands::acRecordEditorExecute(QObject* /*Sender*/) {
  auto* dataSet = dynamic_cast<TDataSet*>(FContext.CurrentDataSet());
  if (!dataSet || !dataSet->Active())
    return;
  // The form belongs to this call and is destroyed when it returns, so nothing may keep a pointer
  // to it.
  auto form = std::make_unique<TfrmRecordEditor>();
  form->SetDataSet(dataSet);
  form->Execute();
}

void TQuenlorRowCommands::acTextEditorExecute(QObject* /*Sender*/) {
  if (TField* field = FContext.CurrentField())
    TfrmMemoView::EditText(field);
}

void TQuenlorRowCommands::acImageEditorExecute(QObject* /*Sender*/) {
  if (TField* field = FContext.CurrentField())
    TfrmImageView::EditImage(field);
}

void TQuenlorRowCommands::acHexEditorExecute(QObject* /*Sender*/) {
  if (TField* field = FContext.CurrentField())
    TfrmBlobView::EditBlob(field);
}

void TQuenlorRowCommands::acDeleteSelectedRowsExecute(QObject* /*Sender*/) {
  TDroqDBGrid* grid = AsGrid(FContext.CurrentGrid());
  TDataSet* dataSet = GridDataSet(grid);
  // A data set was found only if there is a grid, so grid needs no test of its own here.
  if (dataSet && dataSet->Active())
    grid->PromptDeleteSelectedRows();
}

void TQuenlorRowCommands::acCopyRecordsExecute(QObject* /*Sender*/) {
  if (TDroqDBGrid* grid = AsGrid(FContext.CurrentGrid()))
    grid->CopySelection();
}

void TQuenlorRowCommands::acPasteRecordsExecute(QObject* /*Sender*/) {
  TDroqDBGrid* grid = AsGrid(FContext.CurrentGrid());
  if (!grid)
    return;
  // Set before every paste, since the grid calls it when source and target columns have to be
  // matched. The function captures nothing, so it may stay on the grid after this command has
  // returned.
  grid->SetOnMapFields([](QObject*, TDataSet* Source, TDataSet* Dest, QStringList& SourceFields,
                          QStringList& DestFields, const QString& Prompt) {
    GetMapFieldsService()->DataMapFields(Source, Dest, SourceFields, DestFields, Prompt);
  });
  grid->PasteData();
}

void TQuenlorRowCommands::acCloneRecordExecute(QObject* /*Sender*/) {
  // A missing grid, a grid without data and a data set of another class all end up as null here
  // and are caught by one test.
  auto* dataSet = dynamic_cast<TDLSQLDataSet*>(GridDataSet(AsGrid(FContext.CurrentGrid())));
  if (!dataSet || !dataSet->Active())
    return;
  // May be null. Then no column can be recognised as the rowid and every writable data field is
  // copied.
  TDLSQLiteDatabase* database = dataSet->Database();
  // The table the rows are written back to; a statement that has none leaves every value to copy.
  TQualifiedName table = dataSet->InternalTableName();
  if (auto* tableDataSet = qobject_cast<TDLTable*>(dataSet); tableDataSet && table.IsEmpty())
    table = tableDataSet->Table();
  // The rowid under its own names and under a column's.
  QString alias;
  // In a table t(id INTEGER PRIMARY KEY, a) the column id is the rowid under another name. Cloning
  // the row 5, 'x' must therefore copy 'x' but leave id out, or the new row would clash with the
  // old one.
  if (database && !table.IsEmpty())
    alias = database->Snapshot().GetTableFacts(table).RowIDAlias;
  // Read before Insert, because afterwards the fields belong to the new, still empty row.
  QList<QVariant> values;
  values.reserve(dataSet->FieldCount());
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    values.append(dataSet->Fields(i)->Value());
  // Nothing here posts the new row, so the user can still change or cancel it.
  dataSet->Insert();
  // Bounded by both counts, so that a field list that changed with the insert cannot read past the
  // saved values.
  for (int i = 0; i < dataSet->FieldCount() && i < values.size(); ++i) {
    TField* field = dataSet->Fields(i);
    // Calculated and other fields without a column of their own cannot be written, nor can
    // read-only ones.
    if (field->FieldKind() != fkData || field->ReadOnly())
      continue;
    const QString origin = dataSet->FieldOrigin(field);
    // The column behind the field decides, not the name it is shown under: for SELECT id AS n the
    // field is called n, but id must be recognised as the rowid. Without a known origin the field
    // name has to do.
    const QString column = origin.isEmpty() ? field->FieldName() : origin;
    // The engine gives the new row its own rowid.
    if (database && !table.IsEmpty() &&
        (database->Schema().IsRowIDField(table, column) || column.compare(alias, Qt::CaseInsensitive) == 0))
      continue;
    field->SetValue(values[i]);
  }
}

void TQuenlorRowCommands::acShowCustomFormatDialogExecute(QObject* /*Sender*/) {
  if (TDroqDBGrid* grid = AsGrid(FContext.CurrentGrid()))
    grid->ShowCustomFormatDialog();
}

void TQuenlorRowCommands::GridDblClick(QObject* Sender) {
  if (!FContext.DblClickOpensRecordEditor())
    return;
  // A double click in the filter row belongs to the filter. A sender without this property reads
  // as false and goes on to the editor.
  if (Sender && Sender->property("IsFilterRowFocused").toBool())
    return;
  acRecordEditorExecute(Sender);
}

QString TQuenlorRowCommands::TableNameOfSQL(const QString& SQL) {
  // Only the first table of the statement counts, and a database prefix is dropped: main.t gives
  // t.
  const QString first = TSQLiteParser::GetParser(SQL)->GetFirstTableName();
  return TQualifiedName::Parse(first).Name;
}

QString TQuenlorRowCommands::TableNameOfDataSet(QObject* DataSet) {
  if (auto* table = qobject_cast<TDLTable*>(DataSet))
    return table->Table().Name;
  // A query is given a name only if it reads exactly one table; a join, like any other kind of
  // data set, gives an empty string.
  if (auto* query = qobject_cast<TDLQuery*>(DataSet))
    if (TSQLiteParser::GetParser(query->SQL())->GetTableCount() == 1)
      return TableNameOfSQL(query->SQL());
  return QString();
}

// ---- Cells -----------------------------------------------------------------------------------------

void TQuenlorRowCommands::acSetCellsToNullExecute(QObject* /*Sender*/) {
  auto* grid = qobject_cast<TDroqDBGrid*>(FContext.CurrentGrid());
  if (!grid)
    return;
  // An invalid QVariant stands for NULL.
  SetSelectedCellsValue(grid, ConnectionOf(GridDataSet(grid), FContext.CurrentMetadata()), QVariant());
}

void TQuenlorRowCommands::acSetCellsToValueExecute(QObject* /*Sender*/) {
  auto* grid = qobject_cast<TDroqDBGrid*>(FContext.CurrentGrid());
  if (!grid)
    return;
  const std::shared_ptr<IKeyValueSettings> keyValues = TryGetService<IKeyValueSettings>();
  QString text = keyValues ? keyValues->GetValues(cLastSetCellValue) : QString();
  // The grid can be destroyed while the dialog runs its event loop, so it is checked again before
  // any cell is written.
  QPointer<TDroqDBGrid> guard = grid;
  // The same variable supplies the text to start with and receives what the user entered.
  if (!InputQuery(Localize(QStringLiteral("Set cells to the same value")),
                  Localize(QStringLiteral("Enter the value to set the cells to")) + QLatin1Char(':'), text, text,
                  true, false, false))
    return;
  const QVariant value = ParseSQLLiteral(text);
  if (!guard)
    return;
  // The connection is worked out after the dialog, from the data set the grid has by then. The
  // text is remembered only after this call, so input whose writing throws does not replace the
  // last good one.
  SetSelectedCellsValue(grid, ConnectionOf(GridDataSet(grid), FContext.CurrentMetadata()), value);
  if (keyValues)
    keyValues->SetValues(cLastSetCellValue, text);
}

void TQuenlorRowCommands::acGenerateRandomDataExecute(QObject* /*Sender*/) {
  auto* dataSet = dynamic_cast<TDLSQLDataSet*>(FContext.CurrentDataSet());
  if (!dataSet)
    return;
  const std::shared_ptr<IKeyValueSettings> keyValues = TryGetService<IKeyValueSettings>();
  bool isNumber = false;
  // A stored " 250 " gives 250, while an empty or unreadable text leaves isNumber false and the
  // default of 100 applies.
  int count = keyValues ? keyValues->GetValues(cRandomRecordCount).trimmed().toInt(&isNumber) : 0;
  if (!isNumber)
    count = cDefaultRandomRecordCount;
  // Stays empty for a query over none or several tables, as there is no single table to suggest.
  TQualifiedName table;
  if (auto* tableDataSet = qobject_cast<TDLTable*>(dataSet))
    table = tableDataSet->Table();
  else if (auto* query = qobject_cast<TDLQuery*>(dataSet)) {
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
  // The data set is read again only if the dialog wrote something, and only if it still exists and
  // is open after the modal loop.
  if (form->DataModified() && guard && guard->Active())
    guard->Refresh();
  // The count is remembered whether or not any rows were generated.
  if (keyValues)
    keyValues->SetValues(cRandomRecordCount, QString::number(form->RandomRecordCount()));
}

// ---- Columns ---------------------------------------------------------------------------------------

void TQuenlorRowCommands::acSelectColumnsExecute(QObject* /*Sender*/) { SelectColumns(); }

void TQuenlorRowCommands::SelectColumns() {
  auto* dataSet = dynamic_cast<TDLSQLDataSet*>(FContext.CurrentDataSet());
  if (!dataSet || !dataSet->Active())
    return;
  TDLSQLiteDatabase* database = dataSet->Database();
  auto* grid = qobject_cast<TDroqDBGrid*>(FContext.CurrentGrid());
  // A grid that shows another data set is left out of it, so that its filter is neither saved nor
  // overwritten below.
  if (grid && GridDataSet(grid) != dataSet)
    grid = nullptr;
  const auto base = TryGetService<IQuenlorBaseSettings>();
  const bool showRecordNumbers = base && base->ShowRecordNumbers();
  auto* table = qobject_cast<TDLTable*>(dataSet);

  // Holds the names that can be chosen. They come from the schema or the statement rather than
  // from the present fields, so columns hidden earlier can be brought back.
  QStringList offered;
  QString keyFields;
  if (database && !dataSet->FieldDefs().isEmpty()) {
    if (table) {
      database->Schema().GetFieldNamesFromTable(table->Table(), offered);
      if (base && base->ShowRowid())
        if (const QString rowid = database->Schema().GetRowIDFieldName(table->Table()); !rowid.isEmpty())
          offered.prepend(rowid);
      // Key fields are known only for a table; for a query the string stays empty.
      keyFields = database->Schema().GetKeyFieldNames(table->Table().Quoted());
    } else if (auto* query = qobject_cast<TDLQuery*>(dataSet)) {
      database->Schema().GetFieldNamesFromSQL(query->SQL(), offered);
    }
  }
  // The captions run parallel to the offered names, so whatever is put in front of one list must
  // be put in front of the other. With columns a and b and record numbers on, shown becomes RecNo,
  // a, b.
  QStringList shown = offered;
  if (showRecordNumbers) {
    offered.prepend(RecordNumberFieldName);
    shown.prepend(QStringLiteral("RecNo"));
  }
  // Starts as the columns visible now, which the dialog shows as chosen, and holds the user's
  // choice afterwards.
  QStringList chosen;
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    if (dataSet->Fields(i)->Visible())
      chosen.append(dataSet->Fields(i)->FieldName());
  TFilterSnapshot filter;
  if (grid) {
    // The present fields are added because one of them may carry a filter value without being
    // among the offered names.
    QStringList names = offered;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
      names.append(dataSet->Fields(i)->FieldName());
    filter = SaveFilter(grid->DataController()->Filter(), names);
  }

  // Both pointers are taken before the dialog opens, since its event loop may destroy the data set
  // or the grid.
  QPointer<TDLSQLDataSet> guard = dataSet;
  QPointer<TDroqDBGrid> gridGuard = grid;
  if (!SelectFields(offered, shown, chosen, Localize(QStringLiteral("Select columns to display"))) || !guard)
    return;
  // The last argument is true only when the user chose no column at all while record numbers are
  // switched on.
  RebuildDataSetFields(dataSet, &chosen, keyFields, chosen.isEmpty() && showRecordNumbers);
  // The choice is stored under database alias and table name, so that of a query is not kept.
  if (table && database)
    if (const auto cache = TryGetService<IQuenlorDbCacheSettings>())
      // Keyed as the data tab looks it up: the table's name quoted as raw names.
      cache->ColumnsCache()->SetColumns(database->GetAliasName(), table->Table().Quoted(), &chosen);
  // Comes after the rebuild, because the filter values refer to the rebuilt fields. Without a
  // grid, or with one destroyed meanwhile, there is no filter to restore.
  if (gridGuard)
    RestoreFilter(gridGuard->DataController()->Filter(), filter);
}

void TQuenlorRowCommands::UpdateCommandStates(const TCommandTerms& Terms) {
  TDroqActionList* actions = FContext.Actions();
  const bool nm = !Terms.M;
  // Terms.F not only disables most of the commands here but also hides those listed in the loop
  // below.
  const bool F = Terms.F;
  EnableCommands(actions, {Cmd::acRecordEditor, Cmd::acTextEditor, Cmd::acHexEditor}, Terms.DE && nm && !F);
  // Has the conditions of the other editors and needs Terms.BF as well.
  EnableCommands(actions, {Cmd::acImageEditor}, Terms.DE && nm && !F && Terms.BF);
  EnableCommands(actions, {Cmd::acSetCellsToValue, Cmd::acSetCellsToNull, Cmd::acDeleteSelectedRows, Cmd::acCloneRecord},
                 Terms.DRM && nm && !F);
  EnableCommands(actions, {Cmd::acGenerateRandomData}, Terms.DM && nm);
  EnableCommands(actions, {Cmd::acSelectColumns}, Terms.DA && nm);
  EnableCommands(actions, {Cmd::acShowCustomFormatDialog}, Terms.DA && nm && !F);
  // The record commands stand back for a text editor as the object commands do: Ctrl+C in the SQL
  // editor must never copy grid rows.
  EnableCommands(actions, {Cmd::acCopyRecords}, Terms.DR && nm && !F && !Terms.G && !Terms.T);
  EnableCommands(actions, {Cmd::acPasteRecords}, Terms.DM && nm && !F && !Terms.G && !Terms.T);
  // Column selection and the custom format dialog are not in this list, so they stay visible
  // whatever Terms.F says.
  for (const char* name : {Cmd::acRecordEditor, Cmd::acTextEditor, Cmd::acImageEditor, Cmd::acHexEditor, Cmd::acSetCellsToValue,
                           Cmd::acSetCellsToNull, Cmd::acDeleteSelectedRows, Cmd::acGenerateRandomData, Cmd::acPasteRecords,
                           Cmd::acCopyRecords, Cmd::acCloneRecord})
    if (TDroqAction* action = actions->GetItemByName(QLatin1String(name)))
      action->SetVisible(!F);
  // These are the same three keys the object commands register under koObjects, so both must go by
  // the same Terms.KeyOwner.
  SetCommandKeys(actions, koRecords, Terms.KeyOwner,
                 {{Cmd::acCopyRecords, scCopyKey}, {Cmd::acPasteRecords, scPasteKey}, {Cmd::acDeleteSelectedRows, scDeleteKey}});
}
