/*
 * Reads the schema tables of a connection into rows, links the rows to each other, and compares
 * two such snapshots. A snapshot is built in passes: all schemas are read first, then each row is
 * resolved (names, module, owner of an index or trigger), then shadow tables are marked from the
 * modules found. The cache builds a new snapshot apart, moves the current one to the old place and
 * sorts tables and views into added, modified and deleted. The sets and lookup tables hold plain
 * pointers into rows that the snapshots own.
 */
#include "SQLite3.DDLCache.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SysUtils.h"
#include "System.Collections.h"
#include "System.ScopeGuard.h"
#include "UI.Progress.h"

namespace {

const QString cTable = QStringLiteral("table");
const QString cView = QStringLiteral("view");
const QString cIndex = QStringLiteral("index");
const QString cTrigger = QStringLiteral("trigger");

// The type is part of the key, so a table and a trigger of the same name do not collide: "table"
// with "Orders" gives "table|orders".
QString ItemKey(const QString& ItemType, const QString& ItemName) {
  return AsciiLower(ItemType) + u'|' + AsciiLower(ItemName);
}

// The text must be longer than the suffix, so a table named just "_content" does not match and
// callers never look for an owner with an empty name.
bool EndsWithText(const QString& Text, const QString& Suffix) {
  return Text.size() > Suffix.size() && Text.endsWith(Suffix, Qt::CaseInsensitive);
}

bool IsFtsModule(const QString& Module) {
  return SameIdentifier(Module, QStringLiteral("fts3")) || SameIdentifier(Module, QStringLiteral("fts4")) ||
         SameIdentifier(Module, QStringLiteral("fts5"));
}

QString ColumnText(TSQLite3Driver* Driver, sqlite3_stmt* Statement, int Column) {
  const auto* text = static_cast<const char16_t*>(Driver->sqlite3_column_text16(Statement, Column));
  // A NULL column becomes a null string, as with the sql of an automatic index.
  if (!text)
    return QString();
  // The size is asked for after the text, when the value is already UTF-16. It counts bytes, so 10
  // bytes make 5 code units.
  return QString::fromUtf16(text, Driver->sqlite3_column_bytes16(Statement, Column) / 2);
}

// Steps SQL through the engine, calling OnRow for each row; a failure raises the engine's error.
template <class F> void ReadRows(TDLSQLiteDatabase* Database, const QString& SQL, F OnRow) {
  TSQLite3Driver* driver = Database->GetSQLite3Driver();
  sqlite3_stmt* statement = nullptr;
  const int prepared = driver->sqlite3_prepare16_v2(Database->Handle(), SQL.utf16(), -1, &statement, nullptr);
  // Set up before the first check, so the statement is also finalized when CheckError or OnRow
  // raises.
  auto finalize = ScopeExit([&] {
    if (statement)
      driver->sqlite3_finalize(statement);
  });
  // A schema table that cannot be read must not look like an empty schema.
  if (prepared != SQLITE_OK || !statement)
    Database->CheckError(prepared != SQLITE_OK ? prepared : SQLITE_ERROR, SQL);
  // The loop ends on any code but SQLITE_ROW. Only SQLITE_DONE means that all rows were seen; busy
  // or corrupt ends it early and must raise.
  int result;
  while ((result = driver->sqlite3_step(statement)) == SQLITE_ROW)
    OnRow(driver, statement);
  if (result != SQLITE_DONE)
    Database->CheckError(result, SQL);
}

// The schemas as the engine lists them now. The connection's own list is brought up to date only by
// some statements; the temp schema, for one, appears with the first temporary object of any kind.
QStringList ReadDatabaseNames(TDLSQLiteDatabase* Database) {
  QStringList names;
  ReadRows(Database, QStringLiteral("pragma database_list"),
           [&](TSQLite3Driver* driver, sqlite3_stmt* statement) { names.append(ColumnText(driver, statement, 1)); });
  return names;
}

} // namespace

// Only A-Z change, by adding 32 ('A' 65 becomes 'a' 97). "ÄB" becomes "Äb": a full Unicode folding
// would merge names that the engine keeps apart.
QString AsciiLower(const QString& Text) {
  QString result = Text;
  for (QChar& c : result)
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
  return result;
}

// ---- TDDLItem -----------------------------------------------------------------------------------

bool TDDLItem::Equals(const TDDLItem* Source) const {
  // Name and type are not compared, as the cache pairs rows by a key made of both. Indexes and
  // triggers are compared by position, so the same ones in another reading order count as a
  // change.
  if (Source == this)
    return true;
  if (!Source || SQL != Source->SQL || DatabaseName != Source->DatabaseName ||
      Indexes.size() != Source->Indexes.size() || Triggers.size() != Source->Triggers.size() ||
      IsFtsShadow != Source->IsFtsShadow || IsRtreeShadow != Source->IsRtreeShadow)
    return false;
  for (qsizetype i = 0; i < Indexes.size(); ++i)
    if (!Indexes.at(i)->Equals(Source->Indexes.at(i)))
      return false;
  for (qsizetype i = 0; i < Triggers.size(); ++i)
    if (!Triggers.at(i)->Equals(Source->Triggers.at(i)))
      return false;
  return true;
}

// ---- TDatabaseDDL -------------------------------------------------------------------------------

void TDatabaseDDL::Add(const QString& ItemName, std::unique_ptr<TDDLItem> DDLItem) {
  // The key and the plain pointer are taken before the item is moved into FItems. Growth of the
  // vector moves only the owning pointers, so the addresses held in the hash stay valid.
  const QString key = ItemKey(DDLItem->ItemType, ItemName);
  if (FDDLItemCache.contains(key))
    throw EListError(QStringLiteral("Duplicates not allowed"));
  DDLItem->FDatabaseDDL = this;
  FDDLItemCache.insert(key, DDLItem.get());
  FItems.push_back(std::move(DDLItem));
}

bool TDatabaseDDL::TryGetValue(const QString& ItemType, const QString& ItemName, TDDLItem*& DDLItem) const {
  // A missing key sets DDLItem to null, whatever it held before. Resolve relies on this when it
  // tries one place after another.
  DDLItem = FDDLItemCache.value(ItemKey(ItemType, ItemName));
  return DDLItem != nullptr;
}

TDDLItem* TDatabaseDDL::GetItem(const QString& ItemType, const QString& ItemName) const {
  TDDLItem* item = nullptr;
  if (!TryGetValue(ItemType, ItemName, item))
    throw EListError(QStringLiteral("Item not found"));
  return item;
}

// ---- TDDLInternalCache --------------------------------------------------------------------------

void TDDLInternalCache::Clear() {
  FByName.clear();
  FSchemas.clear();
  FTotalObjectCount = 0;
}

void TDDLInternalCache::Add(std::unique_ptr<TDatabaseDDL> Schema) {
  // The hash entry must come first: after the move Schema is null.
  FByName.insert(AsciiLower(Schema->DatabaseName()), Schema.get());
  FSchemas.push_back(std::move(Schema));
}

TDatabaseDDL* TDDLInternalCache::FindSchema(const QString& DatabaseName) const {
  return FByName.value(AsciiLower(DatabaseName));
}

void TDDLInternalCache::ReadSchema(TDLSQLiteDatabase* Database, TDatabaseDDL* Target) {
  const QString schema = Target->DatabaseName();
  const bool temp = SameIdentifier(schema, QStringLiteral("temp"));
  const QString master = temp ? QStringLiteral("sqlite_temp_master") : QStringLiteral("sqlite_master");

  // The schema table's own row counts too, so a schema with 3 listed objects adds 4 to the total.
  ++FTotalObjectCount;
  // This row goes through Resolve like the others; its "sqlite_" table name marks it as a system
  // table there.
  auto self = std::make_unique<TDDLItem>();
  self->Name = master;
  self->TableName = master;
  self->ItemType = cTable;
  self->SQL = QStringLiteral("CREATE TABLE ") + master +
              QStringLiteral("(\r\n    type TEXT,\r\n    name TEXT,\r\n    tbl_name TEXT,\r\n"
                             "    rootpage INTEGER,\r\n    sql TEXT)");
  self->DatabaseName = schema;
  Target->Add(master, std::move(self));

  // The schema name comes from the database file list: it reaches SQL only raw-quoted.
  const QString sql = QStringLiteral("select name, type, tbl_name, sql from ") +
                      (temp ? master : QuoteRawIdentifier(schema) + QStringLiteral(".sqlite_master"));
  const std::shared_ptr<IProgress> progress = GetProgress();
  ReadRows(Database, sql, [&](TSQLite3Driver* driver, sqlite3_stmt* statement) {
    ++FTotalObjectCount;
    progress->DoProgress(QStringLiteral("Reading metadata objects"), FTotalObjectCount, 0);
    auto row = std::make_unique<TDDLItem>();
    // Names are stored in the form QuoteRawIdentifierIfNeeded gives, and that form goes into the
    // key. Each lookup by a raw name must pass through the same function or it misses.
    row->Name = QuoteRawIdentifierIfNeeded(ColumnText(driver, statement, 0));
    row->ItemType = ColumnText(driver, statement, 1);
    row->TableName = QuoteRawIdentifierIfNeeded(ColumnText(driver, statement, 2));
    row->SQL = ColumnText(driver, statement, 3);
    row->DatabaseName = schema;
    // Copied first because the order in which the arguments of Add are set up is not fixed, and
    // row may already be empty when its name is read.
    const QString name = row->Name;
    Target->Add(name, std::move(row));
  });
}

// Fills in what follows from the stored columns. It needs all schemas read, and runs once per row:
// it appends indexes and triggers to their owners without looking for earlier entries.
void TDDLInternalCache::Resolve(TDDLItem* Row) {
  Row->IsVirtual = Row->IsFtsShadow = Row->IsRtreeShadow = Row->IsSystem = false;
  Row->ModuleName.clear();
  Row->ModuleArguments.clear();
  const bool isTable = Row->ItemType == cTable;
  if (!isTable && Row->ItemType != cView) {
    Row->FullName = Row->ShortName = Row->Name;
  } else {
    // A table Orders in main gets "main.Orders" and the short name "Orders"; in an attached schema
    // aux both are "aux.Orders".
    Row->FullName = QuoteRawIdentifierIfNeeded(Row->DatabaseName) + u'.' + Row->Name;
    Row->ShortName = SameIdentifier(Row->DatabaseName, QStringLiteral("main")) ? Row->Name : Row->FullName;
  }
  TDatabaseDDL* schema = Row->DatabaseDDL();
  if (isTable) {
    Row->IsSystem = UnquoteIdentifier(Row->TableName).startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive);
    // A cheap filter that spares most tables the parser. Both words may also occur in a plain
    // table's column names, so the parsed statement type decides.
    if (Row->SQL.contains(QLatin1String("USING"), Qt::CaseInsensitive) &&
        Row->SQL.contains(QLatin1String("VIRTUAL"), Qt::CaseInsensitive)) {
      // A text that does not parse is no CREATE VIRTUAL TABLE the model could use: it stays a table.
      std::unique_ptr<TSQLStmt> statement = TryParseStatement(Row->SQL);
      if (auto* virtualTable = dynamic_cast<TCreateVirtualTableStmt*>(statement.get())) {
        Row->IsVirtual = true;
        Row->ModuleName = UnquoteIdentifier(virtualTable->ModuleName());
        Row->ModuleArguments = virtualTable->Arguments().join(u'\n').trimmed();
      }
    }
  } else if (Row->ItemType == cIndex) {
    // GetItem raises when the table is missing, which ends the whole refresh. The index may be
    // listed before its table, since all rows were added earlier.
    schema->GetItem(cTable, Row->TableName)->Indexes.append(Row);
  } else if (Row->ItemType == cTrigger) {
    TDDLItem* owner = nullptr;
    if (!schema->TryGetValue(cTable, Row->TableName, owner))
      schema->TryGetValue(cView, Row->TableName, owner);
    // A temp trigger may belong to a table or view of another schema, so the search widens to all
    // of them. This is why no row is resolved until every schema is read.
    if (!owner && SameIdentifier(Row->DatabaseName, QStringLiteral("temp")))
      for (const auto& other : FSchemas)
        if (other->TryGetValue(cTable, Row->TableName, owner) || other->TryGetValue(cView, Row->TableName, owner))
          break;
    Assert(owner != nullptr, QStringLiteral("Error parsing schema for ") + Row->TableName);
    owner->Triggers.append(Row);
  }
}

// Tells a shadow table by its name and by the module of the table it would belong to. The owner's
// IsVirtual and ModuleName come from Resolve, so the whole schema must be resolved first.
void TDDLInternalCache::DetectShadow(TDatabaseDDL* Schema, TDDLItem* Row) const {
  if (Row->ItemType != cTable)
    return;
  struct TSuffix {
    const char16_t* Suffix;
    std::initializer_list<const char16_t*> Modules;
  };
  // Each suffix counts only for the modules listed with it: docs_segdir is a shadow when docs is
  // an fts4 table, but not when it is fts5.
  static const TSuffix suffixes[] = {
      {u"_content", {u"fts3", u"fts4", u"fts5"}},
      {u"_segdir", {u"fts3", u"fts4"}},
      {u"_segments", {u"fts3", u"fts4"}},
      {u"_stat", {u"fts4"}},
      {u"_docsize", {u"fts4", u"fts5"}},
      {u"_config", {u"fts5"}},
      {u"_data", {u"fts5"}},
      {u"_idx", {u"fts5"}},
  };
  const QString name = UnquoteIdentifier(Row->Name);
  for (const TSuffix& entry : suffixes) {
    const QString suffix = QString::fromUtf16(entry.Suffix);
    if (!EndsWithText(name, suffix))
      continue;
    TDDLItem* owner = nullptr;
    // The suffix is cut off and the rest looked up as a table: "docs_content" has 12 characters,
    // less 8 leaves "docs". The rest must name a full-text virtual table, so an ordinary
    // docs_content stays unmarked.
    if (!Schema->TryGetValue(cTable, QuoteRawIdentifierIfNeeded(name.left(name.size() - suffix.size())), owner) ||
        !owner->IsVirtual || !IsFtsModule(owner->ModuleName))
      continue;
    for (const char16_t* module : entry.Modules)
      if (SameIdentifier(owner->ModuleName, QString::fromUtf16(module))) {
        Row->IsFtsShadow = true;
        break;
      }
    if (Row->IsFtsShadow)
      break;
  }
  const QString tableName = UnquoteIdentifier(Row->TableName);
  // The same test for R-trees: geo_node is marked only when geo is a virtual table of the module
  // rtree.
  for (const char16_t* suffix : {u"_node", u"_rowid", u"_parent"}) {
    const QString text = QString::fromUtf16(suffix);
    if (!EndsWithText(tableName, text))
      continue;
    TDDLItem* owner = nullptr;
    if (Schema->TryGetValue(cTable, QuoteRawIdentifierIfNeeded(tableName.left(tableName.size() - text.size())),
                            owner) &&
        owner->IsVirtual && SameIdentifier(owner->ModuleName, QStringLiteral("rtree")))
      Row->IsRtreeShadow = true;
  }
}

void TDDLInternalCache::Refresh(TDLSQLiteDatabase* Database) {
  Clear();
  if (!Database || !Database->GetConnected())
    return;
  // Empties the snapshot when an exception leaves this method, so that no partly read or partly
  // linked rows remain.
  auto clearOnFailure = ScopeExit([&] {
    if (std::uncaught_exceptions() > 0)
      Clear();
  });
  for (const QString& name : ReadDatabaseNames(Database)) {
    auto schema = std::make_unique<TDatabaseDDL>(this, name);
    ReadSchema(Database, schema.get());
    Add(std::move(schema));
  }
  // Two loops per schema, because a shadow table may come before its virtual table in reading
  // order and needs that table's module already resolved.
  for (const auto& schema : FSchemas) {
    for (const auto& row : schema->Items())
      Resolve(row.get());
    for (const auto& row : schema->Items())
      DetectShadow(schema.get(), row.get());
  }
}

namespace {

// Appends the wanted rows in reading order and clears neither list, so List and Rows match by
// position only if they start with equal lengths. An unknown schema adds nothing.
template <class F>
void CollectNames(const TDatabaseDDL* Schema, QStringList& List, QList<TDDLItem*>* Rows, bool Short, F Wanted) {
  if (!Schema)
    return;
  for (const auto& row : Schema->Items())
    if (Wanted(row.get())) {
      List.append(Short ? row->ShortName : row->Name);
      if (Rows)
        Rows->append(row.get());
    }
}

} // namespace

void TDDLInternalCache::GetTableNames(const QString& DatabaseName, QStringList& List, bool IncludeSystemTables,
                                      QList<TDDLItem*>* Rows) const {
  // Virtual tables are left out here; the overload over all schemas keeps them and drops R-tree
  // shadow tables instead.
  CollectNames(FindSchema(DatabaseName), List, Rows, false, [&](const TDDLItem* row) {
    return row->ItemType == cTable && !row->IsVirtual && (IncludeSystemTables || !row->IsSystem);
  });
}

void TDDLInternalCache::GetViewNames(const QString& DatabaseName, QStringList& List, QList<TDDLItem*>* Rows) const {
  CollectNames(FindSchema(DatabaseName), List, Rows, false, [](const TDDLItem* row) { return row->ItemType == cView; });
}

void TDDLInternalCache::GetVirtualTableNames(const QString& DatabaseName, QStringList& List,
                                             QList<TDDLItem*>* Rows) const {
  // No type test is needed, as Resolve sets IsVirtual on table rows only.
  CollectNames(FindSchema(DatabaseName), List, Rows, false, [](const TDDLItem* row) { return row->IsVirtual; });
}

void TDDLInternalCache::GetTableNames(QStringList& List, bool IncludeSystemTables, QList<TDDLItem*>* Rows) const {
  for (const auto& schema : FSchemas)
    CollectNames(schema.get(), List, Rows, true, [&](const TDDLItem* row) {
      return row->ItemType == cTable && (IncludeSystemTables || !row->IsSystem) && !row->IsRtreeShadow;
    });
}

void TDDLInternalCache::GetViewNames(QStringList& List, QList<TDDLItem*>* Rows) const {
  for (const auto& schema : FSchemas)
    CollectNames(schema.get(), List, Rows, true, [](const TDDLItem* row) { return row->ItemType == cView; });
}

void TDDLInternalCache::GetVirtualTableNames(QStringList& List, QList<TDDLItem*>* Rows) const {
  for (const auto& schema : FSchemas)
    CollectNames(schema.get(), List, Rows, true, [](const TDDLItem* row) { return row->IsVirtual; });
}

// ---- TDDLItemSet --------------------------------------------------------------------------------

void TDDLItemSet::Insert(const QString& Key, TDDLItem* Item) {
  auto it = FIndex.find(Key);
  if (it != FIndex.end()) {
    // A repeated key replaces the row in its old position. The old pointer finds that position, so
    // the list must be updated before the hash value.
    FItems[FItems.indexOf(it.value())] = Item;
    it.value() = Item;
    return;
  }
  FIndex.insert(Key, Item);
  FItems.append(Item);
}

void TDDLItemSet::Clear() {
  FIndex.clear();
  FItems.clear();
}

// ---- TDDLCache ----------------------------------------------------------------------------------

TDDLCache::TDDLCache() : FOld(std::make_unique<TDDLInternalCache>()), FCurrent(std::make_unique<TDDLInternalCache>()) {}

TDDLCache::~TDDLCache() = default;

void TDDLCache::Clear() {
  // The sets go first, since they point into rows that the two snapshots own.
  FAdded.Clear();
  FModified.Clear();
  FDeleted.Clear();
  FOld->Clear();
  FCurrent->Clear();
}

// The first refresh reports every table and view as added. A null or closed database gives an
// empty snapshot, so everything known before is reported as deleted.
void TDDLCache::Refresh(TDLSQLiteDatabase* Database) {
  const std::shared_ptr<IProgress> progress = GetProgress();
  progress->DoProgress(QStringLiteral("Reading metadata objects"), 0, 0);
  // FDeleted points into FOld, which is freed when the snapshots move on below.
  FAdded.Clear();
  FModified.Clear();
  FDeleted.Clear();
  // Read into a fresh snapshot first: a failed read keeps the previous snapshot whole.
  auto next = std::make_unique<TDDLInternalCache>();
  next->Refresh(Database);
  FOld = std::move(FCurrent);
  FCurrent = std::move(next);

  for (const auto& schema : FCurrent->FSchemas) {
    TDatabaseDDL* oldSchema = FOld->FindSchema(schema->DatabaseName());
    for (const auto& row : schema->Items()) {
      // Indexes and triggers are not reported themselves; a change in one shows up as a modified
      // owner through Equals.
      if (row->ItemType != cTable && row->ItemType != cView)
        continue;
      TDDLItem* old = nullptr;
      if (!oldSchema || !oldSchema->TryGetValue(row->ItemType, row->Name, old))
        FAdded.Insert(AsciiLower(row->ShortName), row.get());
      else if (!row->Equals(old)) {
        // A table that turned from ordinary to virtual, or back, is reported as deleted and added.
        // The loop over the old rows would not report it, because its type and name still match.
        if (row->IsVirtual != old->IsVirtual) {
          FDeleted.Insert(AsciiLower(old->ShortName), old);
          FAdded.Insert(AsciiLower(row->ShortName), row.get());
        } else
          FModified.Insert(AsciiLower(row->ShortName), row.get());
      }
    }
  }
  // Finds old rows without a match in the new snapshot. A table x replaced by a view x is deleted
  // here and added above, as the type is part of the key.
  for (const auto& schema : FOld->FSchemas) {
    TDatabaseDDL* newSchema = FCurrent->FindSchema(schema->DatabaseName());
    for (const auto& row : schema->Items()) {
      if (row->ItemType != cTable && row->ItemType != cView)
        continue;
      TDDLItem* current = nullptr;
      if (!newSchema || !newSchema->TryGetValue(row->ItemType, row->Name, current))
        FDeleted.Insert(AsciiLower(row->ShortName), row.get());
    }
  }
  progress->DoProgress(QStringLiteral("Ready!"), 0, 0);
}

// Expects raw names and quotes Name again to match the stored form. Only the one schema is
// searched, so a temp table is found only when "temp" is given.
TDDLItem* TDDLCache::GetDDL(const QString& ItemType, const QString& DatabaseName, const QString& Name) const {
  TDatabaseDDL* schema = FCurrent->FindSchema(DatabaseName.isEmpty() ? QStringLiteral("main") : DatabaseName);
  TDDLItem* row = nullptr;
  if (schema)
    schema->TryGetValue(ItemType, QuoteRawIdentifierIfNeeded(Name), row);
  return row;
}

TDDLItem* TDDLCache::GetTableDDL(const QString& DatabaseName, const QString& TableName) const {
  // Both parts are unquoted first: schemas are keyed by raw name, and GetDDL restores the quotes a
  // table name needs.
  return GetDDL(cTable, UnquoteIdentifier(DatabaseName), UnquoteIdentifier(TableName));
}

TDDLItem* TDDLCache::GetViewDDL(const QString& DatabaseName, const QString& ViewName) const {
  return GetDDL(cView, UnquoteIdentifier(DatabaseName), UnquoteIdentifier(ViewName));
}

TDDLItem* TDDLCache::GetTableDDL(const QString& FullName) const {
  QString schema, name;
  // An empty schema part makes GetDDL look in main.
  SplitQualifiedName(FullName, schema, name);
  return GetDDL(cTable, schema, name);
}

TDDLItem* TDDLCache::GetViewDDL(const QString& FullName) const {
  QString schema, name;
  SplitQualifiedName(FullName, schema, name);
  return GetDDL(cView, schema, name);
}
