/*
 * Serves the rows of one table as a data set by building a SELECT from the table's facts, the
 * chosen columns, order, filter, limit and offset, and the values of a master record. The base
 * class runs that statement and holds its rows. On opening, the facts are read first, then the
 * link fields are paired, then the SELECT is built, since each step uses the one before. The
 * master link turns events of another data set into two callbacks, which make an open table
 * refresh. Master values travel as named parameters, so each statement made from the SELECT must
 * have them bound before it is stepped.
 */
#include "SQLite3.Table.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"
#include "System.ScopeGuard.h"

#include <algorithm>
#include <climits>

namespace {

// The names SQLite itself accepts for the hidden row number, in any case. CreateTable uses this to
// leave such a definition out of the new table.
bool IsRowIDName(const QString& name) {
  for (const char* alias : {"rowid", "_rowid_", "oid"})
    if (name.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Chains of masters longer than this are taken for a cycle.
constexpr int MaxMasterDepth = 1000;

} // namespace

// ---- Master link --------------------------------------------------------------------------------

void TMasterDataLink::SetMasterSource(TDataSet* value) {
  if (value == DataSet())
    return;
  SetDataSet(value);
  // Taken over directly, so that UpdateActive later compares with the state of this master and not
  // with that of the former one.
  FActive = value && value->Active();
}

QList<TField*> TMasterDataLink::Fields() const {
  QList<TField*> result;
  if (!DataSet())
    return result;
  for (const QString& name : FieldListItems(FFieldNames))
    result << DataSet()->FieldByName(name);
  return result;
}

// Calls back only when the state flips: repeated state events of a master that stays open, such as
// browse to edit, end at the comparison.
void TMasterDataLink::UpdateActive() {
  const bool active = DataSet() && DataSet()->Active();
  if (active == FActive)
    return;
  FActive = active;
  if (active) {
    if (OnMasterChange)
      OnMasterChange();
  } else if (OnMasterDisable)
    OnMasterDisable();
}

void TMasterDataLink::DataEvent(TDataEvent event, qintptr info) {
  switch (event) {
  case deUpdateState:
    UpdateActive();
    break;
  case deDataSetChange:
  case deDataSetScroll:
  case deRecordChange:
  case deFieldChange: {
    // A master that is closed, is having a search key entered or has no link fields cannot change
    // which detail rows belong to it. FActive is tested first because the data set may be gone.
    if (!FActive || DataSet()->State() == dsSetKey || FFieldNames.isEmpty())
      break;
    // For a field change, info carries the field. Only a link field matters: with "ID" as the
    // link, editing "Name" leaves the detail alone, while "id" still matches.
    if (event == deFieldChange) {
      auto* field = reinterpret_cast<TField*>(info);
      if (!field || !FieldListItems(FFieldNames).contains(field->FieldName(), Qt::CaseInsensitive))
        break;
    }
    if (OnMasterChange)
      OnMasterChange();
    break;
  }
  default:
    break;
  }
}

// Clears FActive before the callback, so that DataEvent no longer reaches for the destroyed
// master.
void TMasterDataLink::DataSetDestroyed() {
  FActive = false;
  if (OnMasterDisable)
    OnMasterDisable();
}

// Gives a master's value in a form that can be compared with a stored column. An SQL data set
// hands over the value by its storage class; for others, integers become qint64, booleans 1 or 0,
// doubles and bytes stay, and the rest becomes text. NULL comes back as an invalid QVariant, which
// BuildMasterTerms tests for.
QVariant MasterFieldValue(TDataSet* master, TField* field) {
  if (auto* sqlMaster = dynamic_cast<TDLSQLDataSet*>(master)) {
    const QVariant value = sqlMaster->GetActualValue(field);
    return value.isValid() ? value : QVariant();
  }
  const QVariant value = field->Value();
  if (!value.isValid() || value.isNull())
    return QVariant();
  switch (value.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
    return value.toLongLong();
  case QMetaType::Double:
  case QMetaType::QByteArray:
    return value;
  case QMetaType::Bool:
    return qint64(value.toBool() ? 1 : 0);
  default:
    // Dates, times and the like as the field shows them, as a column of the detail would hold them.
    return field->AsString();
  }
}

// Counts the rows of a SELECT by wrapping it in an outer count, with bind called between preparing
// and stepping. Returns -1 when nothing was prepared or no row came; an engine error may also
// leave as an exception from CheckError.
qint64 CountBoundRows(TDLSQLiteDatabase* database, const QString& sql,
                      const std::function<void(TSQLiteSQLHandle*)>& bind) {
  // Trailing semicolons would end the statement inside the parentheses. The line break before the
  // closing one keeps it out of a "--" comment that ends the text.
  auto handle = database->CreateSQLHandle(QStringLiteral("select count(*) from (") +
                                          TDLSQLDataSet::TrimTrailingSemicolons(sql) + QStringLiteral("\n)"));
  database->Prepare(handle.get());
  if (!handle->Prepared())
    return -1;
  bind(handle.get());
  TSQLite3Driver* d = database->GetSQLite3Driver();
  if (database->CheckError(d->sqlite3_step(handle->Statement()), handle->CurrentStatement()) != SQLITE_ROW)
    return -1;
  return d->sqlite3_column_int64(handle->Statement(), 0);
}

// Follows the masters upward from the proposed one and raises when it meets the detail: if B
// already has A as its master, giving A the master B goes B, then A, and stops there. A null
// master passes at once.
void CheckMasterLink(TDataSet* detail, TDataSet* master) {
  TDataSet* current = master;
  for (int depth = 0; current && depth < MaxMasterDepth; ++depth) {
    if (current == detail)
      throw EDatabaseError(QStringLiteral("Circular reference"));
    auto* linked = dynamic_cast<IDetailDataSet*>(current);
    current = linked ? linked->MasterDataSet() : nullptr;
  }
  // Still having a master after 1000 steps means a loop that does not contain the detail itself,
  // which the comparison above would never find.
  if (current)
    throw EDatabaseError(QStringLiteral("Circular reference"));
}

// ---- Table --------------------------------------------------------------------------------------

TDLTable::TDLTable(QObject* owner) : TDLSQLDataSet(owner) {
  FMasterLink.OnMasterChange = [this] { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this] { MasterDisabled(); };
}

// The callbacks go first, so that detaching the master cannot call into a table that is being
// destroyed.
TDLTable::~TDLTable() {
  FMasterLink.OnMasterChange = nullptr;
  FMasterLink.OnMasterDisable = nullptr;
  FMasterLink.SetMasterSource(nullptr);
}

void TDLTable::SetTableName(const QString& value) {
  // Everything derived from the old name is dropped below, the index choice included, because none
  // of it need hold for another table. FIndexDefsRead makes the next BuildSelectSQL read the facts
  // again.
  CheckInactive();
  FTableName = value;
  FTable = TQualifiedName::Parse(value);
  FFacts = TTableFacts();
  FInitialized = false;
  SetSQLStr(QString());
  FIndexName.clear();
  FFieldsIndex = false;
  FDescFields.clear();
  FIndexDefsRead = false;
}

void TDLTable::SetIndex(const QString& value, bool fieldsIndex) {
  if (Active())
    CheckBrowseMode();
  // The same text with the other flag counts as a change, since the flag decides how the text is
  // read.
  if (value == FIndexName && fieldsIndex == FFieldsIndex)
    return;
  FIndexName = value;
  FFieldsIndex = fieldsIndex;
  FInitialized = false;
  if (Active()) {
    RefreshKeepingRow();
    // A new order puts other rows at the top, so the position goes to the first row; a new limit
    // or offset does not do this.
    First();
  }
}

void TDLTable::SetDescFields(const QString& value) {
  if (Active())
    CheckBrowseMode();
  if (value == FDescFields)
    return;
  FDescFields = value;
  FInitialized = false;
  if (Active()) {
    RefreshKeepingRow();
    First();
  }
}

void TDLTable::SetLimit(int value) {
  if (value == FLimit)
    return;
  FLimit = value;
  FInitialized = false;
  if (Active())
    RefreshKeepingRow();
}

void TDLTable::SetOffset(int value) {
  if (value == FOffset)
    return;
  FOffset = value;
  FInitialized = false;
  if (Active())
    RefreshKeepingRow();
}

void TDLTable::SetShowRowID(bool value) {
  if (value == FShowRowID)
    return;
  FShowRowID = value;
  // The flag is applied to the field in SetupFields, so an open table has to be opened again to
  // show it.
  if (Active()) {
    Close();
    Open();
  }
}

void TDLTable::SetMasterSource(TDataSet* value) {
  // Checked before anything changes: a circular link raises and leaves the present master in
  // place.
  CheckMasterLink(this, value);
  if (value != FMasterLink.MasterSource())
    DataEvent(dePropertyChange);
  FMasterLink.SetMasterSource(value);
}

void TDLTable::SetMasterFields(const QString& value) {
  if (value != FMasterLink.FieldNames())
    DataEvent(dePropertyChange);
  FMasterLink.SetFieldNames(value);
}

bool TDLTable::Exists() {
  if (Active())
    return true;
  return FDatabase && FDatabase->TableExists(FTable);
}

void TDLTable::RefreshKeepingRow() {
  if (State() == dsEdit || State() == dsInsert)
    CheckBrowseMode();
  Refresh();
}

// ---- Opening ------------------------------------------------------------------------------------

void TDLTable::InitializeKeyFields() {
  CheckDatabase();
  // Cleared first because ReadTableFacts sets it only when the table has a primary key; otherwise
  // the former key would stay.
  FPrimaryIndexFields.clear();
  // The default order and the detail fields of a master link need the primary key: read the facts
  // now rather than relying on an earlier read.
  if (!FTable.IsEmpty())
    ReadTableFacts();
  else
    FFacts = TTableFacts();
  ParseLinkFields();
  RebuildSQL();
  TDLSQLDataSet::InitializeKeyFields();
}

void TDLTable::ParseLinkFields() {
  FMasterFieldsList = FieldListItems(MasterFields());
  // Master and detail fields pair by position. Without index fields the primary key stands in: a
  // master field "CustomerID" then pairs with a detail key "ID".
  FDetailFieldsList = FieldListItems(IndexFieldNames().isEmpty() ? FPrimaryIndexFields : IndexFieldNames());
}

void TDLTable::RebuildSQL() {
  // The SELECT changes while the data set opens: the base's setter would close it.
  const QString sql = BuildSelectSQL(true);
  // An unchanged text keeps its open statement and the table found for writing back; both belong
  // to the old text and go when it changes.
  if (sql != FSQLStr) {
    FSQLStr = sql;
    FInternalTableName = TQualifiedName();
    FreeWindowStatement();
  }
  FCurrentSQL = FSQLStr;
}

// Builds the SELECT from the current settings. It also refills FMasterValues and sets
// FClientFilter, so both describe the statement built last, even one built only for a count.
QString TDLTable::BuildSelectSQL(bool ordering) {
  Assert(FDatabase != nullptr);
  // Asked before any open (or after CreateTable): the facts are not at hand yet.
  if (!FIndexDefsRead && !FTable.IsEmpty())
    ReadTableFacts();
  TTableSelectSettings settings;
  // Calculated and lookup fields have no column in the table, so only data fields are named.
  for (int i = 0; i < FieldCount(); ++i)
    if (Fields(i)->FieldKind() == fkData)
      settings.Columns << Fields(i)->FieldName();
  settings.MasterTerms = BuildMasterTerms();
  FClientFilter = false;
  if (Filtered() && !Filter().isEmpty()) {
    // An empty answer means the filter cannot go into the statement. FClientFilter then makes
    // GetServerFilter say no, and the loaded records have to be filtered instead.
    settings.Filter = FixFilterExpression(Filter());
    FClientFilter = settings.Filter.isEmpty();
  }
  settings.Ordering = ordering;
  settings.IndexFieldNames = IndexFieldNames();
  settings.DescFields = FDescFields;
  settings.IndexName = IndexName();
  settings.DefaultIndex = FDefaultIndex;
  settings.Limit = FLimit;
  settings.Offset = FOffset;
  // A full-text table the plain SELECT cannot read is read through MATCH. Only a virtual table can
  // be one, so no other table's SELECT is tried on the engine.
  settings.FullTextForm = FFacts.IsVirtual &&
                          !FDatabase->IsValidSQL(TableSelectBase(FTable, FFacts, settings.Columns)) &&
                          FDatabase->IsValidSQL(FullTextSelectBase(FTable));
  // Only the ordered form is remembered for OrderedSQL; the unordered one built for a count must
  // not replace it.
  if (ordering)
    FSelectSettings = settings;
  return BuildTableSelect(FTable, FFacts, settings);
}

// Builds the SELECT anew with the clause among its settings, where the base puts the clause after
// the text: this SELECT may already carry an order or a limit, which a clause cannot follow.
QString TDLTable::OrderedSQL(const QString& clause) const {
  if (clause.isEmpty())
    return FCurrentSQL;
  TTableSelectSettings settings = FSelectSettings;
  settings.OrderClause = clause;
  return BuildTableSelect(FTable, FFacts, settings);
}

// Makes one term for each master field and stores the values to bind. For two fields where the
// first is NULL and the second is 7, the terms get an empty name and ":quenlor_master_2", and
// FMasterValues holds just the 7. No terms come from a missing or closed master.
QList<TTableSelectTerm> TDLTable::BuildMasterTerms() {
  FMasterValues.clear();
  QList<TTableSelectTerm> terms;
  TDataSet* master = FMasterLink.MasterSource();
  if (!master || !master->Active() || FMasterFieldsList.isEmpty())
    return terms;
  for (int i = 0; i < FMasterFieldsList.size(); ++i) {
    TField* field = master->FieldByName(FMasterFieldsList.at(i));
    if (i >= FDetailFieldsList.size())
      DatabaseError(QStringLiteral("Index field missing"));
    const QVariant value = MasterFieldValue(master, field);
    if (value.isNull()) {
      terms.append({FDetailFieldsList.at(i), QString()});
      continue;
    }
    const QString name = QStringLiteral(":quenlor_master_%1").arg(i + 1);
    FMasterValues.append({name, value});
    terms.append({FDetailFieldsList.at(i), name});
  }
  return terms;
}

void TDLTable::BindMasterValues(TSQLiteSQLHandle* handle) {
  if (FMasterValues.isEmpty() || !handle || !handle->Prepared())
    return;
  TParams params;
  for (const auto& [name, value] : FMasterValues)
    params.CreateParam(ftUnknown, name).SetValue(value);
  FDatabase->BindParams(handle, &params);
}

// Runs for the window statement before its rows are read; without the binding, the master
// parameters would be NULL and match nothing by equality.
void TDLTable::DoStatementPrepared(TSQLiteSQLHandle* handle) {
  TDLSQLDataSet::DoStatementPrepared(handle);
  BindMasterValues(handle);
}

void TDLTable::CalcRecordCount() {
  // FEofReached says the count is already known, so the work is not repeated.
  if (FEofReached || !FDatabase)
    return;
  // A count needs no order: the engine counts the rows of a plain SELECT from the table's pages,
  // while an ordered one reads every row in its order first (four times as long on a large table).
  // The base counts the statement as text, without the master values it needs.
  QString unordered;
  try {
    unordered = BuildSelectSQL(false);
  } catch (const Exception&) {
    unordered = FCurrentSQL;
  }
  BeginLongWork();
  // Ends the long work on every way out, including the interrupt passed on below.
  auto endWork = ScopeExit([this] { EndLongWork(); });
  qint64 count = -1;
  try {
    count = CountBoundRows(FDatabase, unordered, [this](TSQLiteSQLHandle* handle) { BindMasterValues(handle); });
  } catch (const ESQLiteException& E) {
    // A stop by the user must reach the caller. Other engine errors only mean that this way of
    // counting failed.
    if (IsInterruptError(E))
      throw;
    count = -1;
  }
  // The base may try only when there are no master values, as it would count without them. With
  // them, a failed count leaves the number unknown.
  if (count < 0 && FMasterValues.isEmpty()) {
    TDLSQLDataSet::CalcRecordCount();
    return;
  }
  if (count >= 0) {
    FEofReached = true;
    // LastRecNo is an int: 3,000,000,000 rows are held as 2,147,483,647.
    FLastRecNo = int(std::min<qint64>(count, INT_MAX));
  }
}

void TDLTable::InternalOpen() {
  TDLSQLDataSet::InternalOpen();
  // Copied from the facts once open. CreateTable reads both flags, so a table created after this
  // one was open takes over its kind.
  FIsWithoutRowID = FDatabase && FFacts.WithoutRowID;
  FIsStrict = FDatabase && FFacts.Strict;
}

void TDLTable::InternalClose() {
  TDLSQLDataSet::InternalClose();
  FInitialized = false;
}

void TDLTable::InternalInitFieldDefs() {
  TDLSQLDataSet::InternalInitFieldDefs();
  if (!FieldDefs().isEmpty() && FDatabase && IsRowIDColumn(FieldDefs().first().Name))
    FieldDefs().first().Required = true;
}

void TDLTable::SetupFields() {
  TDLSQLDataSet::SetupFields();
  if (FieldCount() == 0 || FieldDefs().isEmpty() || !FDatabase)
    return;
  const TFieldDef& first = FieldDefs().first();
  if (!IsRowIDColumn(first.Name))
    return;
  TField* field = FindField(first.Name);
  // Fields set up beforehand may lack the rowid; it is created here, since the row's key is needed
  // even when the column is hidden.
  if (!field)
    field = CreateField(ftLargeint, first.Name);
  field->SetReadOnly(true);
  field->SetRequired(true);
  field->SetVisible(FShowRowID);
}

bool TDLTable::GetServerFilter() { return !FClientFilter; }

// A WITHOUT ROWID table has no hidden row number, so a column called "rowid" there is an ordinary
// one and stays editable.
bool TDLTable::IsRowIDColumn(const QString& name) const {
  return !FFacts.WithoutRowID && FFacts.RowIDs.contains(name, Qt::CaseInsensitive);
}

// ---- Indexes and the master link ------------------------------------------------------------------

void TDLTable::UpdateIndexDefs() {
  if (FDatabase)
    ReadTableFacts();
}

void TDLTable::ReadTableFacts() {
  FFacts = FDatabase->Snapshot().GetTableFacts(FTable);
  FIndexDefs = FFacts.Indexes;
  FIndexDefsRead = true;
  // Without a primary key the earlier fields are kept; a caller that must not see them clears them
  // first, as InitializeKeyFields does.
  const QString primary = PrimaryIndexFields(FIndexDefs);
  if (!primary.isEmpty())
    FPrimaryIndexFields = primary;
}

void TDLTable::GetIndexNames(QStringList& list) {
  UpdateIndexDefs();
  list.clear();
  for (const TIndexDef& def : FIndexDefs)
    list << def.Name;
}

// Fields chosen directly win over a named index. The index name is compared with its case, and an
// unknown name gives an empty list.
QString TDLTable::CurrentIndexFields() {
  if (!IndexFieldNames().isEmpty())
    return IndexFieldNames();
  for (const TIndexDef& def : FIndexDefs)
    if (def.Name == IndexName())
      return def.Fields;
  return QString();
}

int TDLTable::IndexFieldCount() { return int(FieldListItems(CurrentIndexFields()).size()); }

TField* TDLTable::GetIndexField(int index) {
  const QStringList fields = FieldListItems(CurrentIndexFields());
  if (index < 0 || index >= fields.size())
    DatabaseError(QStringLiteral("Index field missing"));
  return FieldByName(fields.at(index));
}

void TDLTable::SetIndexField(int index, TField* value) { GetIndexField(index)->SetValue(value->Value()); }

// Pairs the link fields with those of an index, sought in three passes: the index chosen by name,
// one whose field list equals the chosen fields as text, then the primary key. If none is found,
// the detail list stays empty although the master list is filled.
void TDLTable::GetDetailLinkFields(QList<TField*>& masterFields, QList<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  TDataSet* master = FMasterLink.MasterSource();
  if (!master || MasterFields().isEmpty())
    return;
  masterFields = FMasterLink.Fields();
  UpdateIndexDefs();
  const TIndexDef* index = nullptr;
  for (const TIndexDef& def : FIndexDefs)
    if (!IndexName().isEmpty() && def.Name == IndexName()) {
      index = &def;
      break;
    }
  if (!index)
    for (const TIndexDef& def : FIndexDefs)
      if (!IndexFieldNames().isEmpty() && def.Fields == IndexFieldNames()) {
        index = &def;
        break;
      }
  if (!index)
    for (const TIndexDef& def : FIndexDefs)
      if (def.Options & ixPrimary) {
        index = &def;
        break;
      }
  if (index)
    for (const QString& name : FieldListItems(index->Fields))
      detailFields << FieldByName(name);
}

void TDLTable::MasterChanged() {
  FInitialized = false;
  if (!Active())
    return;
  // An edit under way is settled before the rows of another master record replace the present
  // ones.
  CheckBrowseMode();
  Refresh();
}

void TDLTable::MasterDisabled() {
  DataEvent(dePropertyChange);
  // With the master closed or gone BuildMasterTerms gives no terms, so the SELECT built next is no
  // longer limited to one master record.
  FInitialized = false;
  if (Active())
    Refresh();
}

void TDLTable::DoOnNewRecord() {
  // Gives a new detail record the link values of its master, so that it belongs to the rows shown.
  // This comes before the base's handling, which can then see or replace them. The shorter of the
  // two field lists ends the copying.
  if (FMasterLink.Active() && !FMasterFieldsList.isEmpty()) {
    const QList<TField*> masterFields = FMasterLink.Fields();
    for (int i = 0; i < masterFields.size() && i < FDetailFieldsList.size(); ++i)
      FieldByName(FDetailFieldsList.at(i))->SetValue(masterFields.at(i)->Value());
  }
  TDLSQLDataSet::DoOnNewRecord();
}

// ---- Table operations -----------------------------------------------------------------------------

void TDLTable::CreateTable() {
  CheckInactive();
  CheckDatabase();
  // Calls the framework's version past TDLSQLDataSet's, which would need a statement on a table
  // that does not exist yet.
  if (FieldDefs().isEmpty())
    TDLDataSet::InternalInitFieldDefs();
  const QString schema = FTable.SchemaOrMain();
  TCreateTableStmt table;
  table.SetDatabaseName(QuoteRawIdentifier(schema));
  table.SetTableName(QuoteRawIdentifier(FTable.Name));
  for (const TFieldDef& def : FieldDefs()) {
    // A rowid definition normally describes the hidden column and must not become a real one; it
    // is created only when a field object of that name exists.
    if (IsRowIDName(def.Name) && !FindField(def.Name))
      continue;
    auto column = std::make_unique<TColumnDef>();
    column->SetColumnName(QuoteRawIdentifier(def.Name));
    column->TypeName().Names() << FDatabase->Schema().DataTypeToSQLStr(def.DataType);
    // Size 0 stands for no size, giving the bare type name; 20 is written after the type as its
    // size.
    if (def.Size != 0)
      column->TypeName().SetSize(QString::number(def.Size));
    column->SetNotNull(def.Required);
    table.ColumnDefs().Add(std::move(column));
  }
  auto addColumns = [](TIndexColumnList& list, const TIndexDef& def) {
    for (const QString& field : FieldListItems(def.Fields)) {
      auto column = std::make_unique<TIndexColumn>();
      column->SetColumnName(QuoteRawIdentifier(field));
      if (def.Options & ixCaseInsensitive)
        column->SetCollation(QStringLiteral("NOCASE"));
      if (def.Options & ixDescending)
        column->SetOrderDir(QStringLiteral("DESC"));
      list.Add(std::move(column));
    }
  };
  // A table has one primary key, so the first such definition is used. The others are left out of
  // the index statements below as well.
  for (const TIndexDef& def : FIndexDefs)
    if (def.Options & ixPrimary) {
      if (!def.Name.isEmpty())
        table.SetPrimaryKeyConstraintName(QuoteRawIdentifier(def.Name));
      addColumns(table.PrimaryKeyColumns(), def);
      break;
    }
  table.SetWithoutRowid(FIsWithoutRowID);
  table.SetStrict(FIsStrict);
  QString script = table.Text() + u';';
  for (const TIndexDef& def : FIndexDefs) {
    if (def.Options & ixPrimary)
      continue;
    TCreateIndexStmt index;
    index.SetDatabaseName(QuoteRawIdentifier(schema));
    index.SetTableName(QuoteRawIdentifier(FTable.Name));
    index.SetIndexName(QuoteRawIdentifier(def.Name));
    index.SetUnique(bool(def.Options & ixUnique));
    addColumns(index.Columns(), def);
    script += u'\n' + index.Text() + u';';
  }
  FDatabase->Execute(script);
  FInitialized = false;
  // The facts at hand predate the new table, so the next SELECT has to read them again.
  FIndexDefsRead = false;
}

void TDLTable::DeleteTable() {
  CheckInactive();
  CheckDatabase();
  FDatabase->Execute(QStringLiteral("DROP TABLE ") + FTable.Quoted());
}

// Closes an open table before deleting, so that no window statement is still reading it, and opens
// it again afterwards. If the delete raises, the table stays closed.
void TDLTable::EmptyTable() {
  const bool wasOpen = Active();
  if (wasOpen) {
    CheckBrowseMode();
    Close();
  }
  CheckDatabase();
  FDatabase->Execute(QStringLiteral("DELETE FROM ") + FTable.Quoted());
  if (wasOpen) {
    Open();
    DataEvent(deDataSetChange);
  }
}
