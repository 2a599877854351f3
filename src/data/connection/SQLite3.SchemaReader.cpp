// Schema questions of the connection: which objects a schema holds, whether one exists, of which
// kind a table is, and the stored CREATE texts. Names read from the database are raw and reach SQL
// only as bound values or raw-quoted; names are compared as the engine compares them (A-Z without
// case), never through LIKE, whose wildcards would let "a_b" stand for "axb".

#include "SQLite3.SchemaReader.h"

#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "SQLite3.SchemaReader.Private.h"
#include "SQLite3.Parser.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

#include <QCollator>
#include <QHash>
#include <algorithm>

namespace SQLiteSchemaDetail {

// Looks up objects in the schema snapshot and answers whether they exist, what kind they are and
// how they were created, with a few helpers that run generated SQL. Public methods split a name
// into schema and raw name, take an empty schema as main and pass on to the raw lookups, of which
// ObjectRow and IsVirtualTableRaw serve most kind tests. The lists gather entries, sort them by
// raw name and then append the quoted texts. ColumnString must fetch the text before the byte
// count, since the text call may convert the value to UTF-16 and change its length.
QString ColumnString(const TSQLite3Driver* Driver, sqlite3_stmt* Statement, int Column) {
  const void* text = Driver->sqlite3_column_text16(Statement, Column);
  return EngineText16(text, Driver->sqlite3_column_bytes16(Statement, Column));
}

// The temporary schema keeps its objects in a table with a name of its own, which needs no schema
// in front.
QString MasterTable(const QString& Schema) {
  if (SameName(Schema, QStringLiteral("temp")))
    return QStringLiteral("sqlite_temp_master");
  return QuoteRawQualifiedName(Schema, QStringLiteral("sqlite_master"));
}

QString PragmaSQL(const QString& Kind, const QString& Schema, const QString& Name) {
  return QStringLiteral("pragma ") + QuoteRawIdentifier(SchemaOrMain(Schema)) + u'.' + Kind + u'(' +
         QuoteRawIdentifier(Name) + u')';
}

bool SameName(const QString& A, const QString& B) { return SameTextAscii(A, B); }

QString NameKey(const QString& Name) {
  QString key = Name;
  // 32 is the distance from A to a in ASCII. Other letters stay as they are, so "ÄB" becomes "Äb";
  // a full lower-casing would join names that SameName keeps apart.
  for (QChar& c : key)
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
  return key;
}

namespace {

const QCollator& NameCollator() {
  // Built on the first call and then shared, so a sort does not set up a collator for every
  // comparison.
  static const QCollator collator = [] {
    QCollator result;
    result.setCaseSensitivity(Qt::CaseInsensitive);
    return result;
  }();
  return collator;
}

// Names the locale holds equal, such as "Items" and "items", are ordered by their exact
// characters, so 0 comes back for identical names alone.
int CompareNames(const QString& A, const QString& B) {
  const int order = NameCollator().compare(A, B);
  return order != 0 ? order : QString::compare(A, B, Qt::CaseSensitive);
}

} // namespace

void SortNameEntries(std::vector<TNameEntry>& Entries) {
  // std::sort does not keep the order of equal elements, so the chain of tie-breaks is what makes
  // the list come out the same each time.
  std::sort(Entries.begin(), Entries.end(), [](const TNameEntry& a, const TNameEntry& b) {
    if (a.Mark != b.Mark)
      return !a.Mark;
    const int order = CompareNames(a.Name, b.Name);
    return order != 0 ? order < 0 : QString::compare(a.Text, b.Text, Qt::CaseSensitive) < 0;
  });
}

void SortNames(QStringList& Names) {
  std::sort(Names.begin(), Names.end(), [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
}

} // namespace SQLiteSchemaDetail

using namespace SQLiteSchemaDetail;

namespace {

// The seven characters compared are the length of "sqlite_"; a shorter name is compared whole and
// cannot match.
bool IsSystemName(const QString& Name) {
  return Name.left(7).compare(QLatin1String("sqlite_"), Qt::CaseInsensitive) == 0;
}

// Base is written on success alone: "docs_content" with "_content" gives "docs". A name that
// consists of just the suffix is refused, so Base is never empty, and IsFtsShadow counts on that.
bool HasSuffix(const QString& Name, const char* Suffix, QString& Base) {
  const QLatin1String suffix(Suffix);
  if (Name.size() <= suffix.size() || !Name.endsWith(suffix, Qt::CaseInsensitive))
    return false;
  Base = Name.left(Name.size() - suffix.size());
  return true;
}

// The shadow tests over a lookup of a virtual table's module by its raw name ("" when it is none).
template <class F> bool IsFtsShadow(const QString& Name, F&& ModuleOf) {
  // A name is a shadow table when it ends in one of these suffixes and the part before it is a
  // virtual table of the paired module. "docs_data" qualifies if docs is fts5, while
  // "docs_content" qualifies for any of the three. The name alone proves nothing: without such a
  // docs it is an ordinary table.
  static const struct {
    const char* Suffix;
    const char* Module; // null: any of fts3, fts4, fts5
  } cPairs[] = {{"_content", nullptr}, {"_segdir", "fts3"}, {"_segdir", "fts4"},  {"_segments", "fts3"},
                {"_segments", "fts4"}, {"_stat", "fts4"},   {"_docsize", "fts4"}, {"_docsize", "fts5"},
                {"_config", "fts5"},   {"_data", "fts5"},   {"_idx", "fts5"}};
  QString base;
  QString baseOf;
  QString module;
  for (const auto& pair : cPairs) {
    if (!HasSuffix(Name, pair.Suffix, base))
      continue;
    // Saves lookups: "docs_segdir" matches two pairs with the same base, and the module is fetched
    // for the first of them. baseOf starts empty and base never is, so the first match does ask.
    if (base != baseOf) {
      baseOf = base;
      module = ModuleOf(base);
    }
    const bool fts = module.compare(QLatin1String("fts3"), Qt::CaseInsensitive) == 0 ||
                     module.compare(QLatin1String("fts4"), Qt::CaseInsensitive) == 0 ||
                     module.compare(QLatin1String("fts5"), Qt::CaseInsensitive) == 0;
    if (fts && (!pair.Module || module.compare(QLatin1String(pair.Module), Qt::CaseInsensitive) == 0))
      return true;
  }
  return false;
}

template <class F> bool IsRtreeShadow(const QString& Name, F&& ModuleOf) {
  QString base;
  // No name can end in two of these suffixes, so the first match may decide the answer at once.
  for (const char* suffix : {"_node", "_rowid", "_parent"})
    if (HasSuffix(Name, suffix, base))
      return ModuleOf(base).compare(QLatin1String("rtree"), Qt::CaseInsensitive) == 0;
  return false;
}

} // namespace

// ---- Internals --------------------------------------------------------------------------------------

bool TSQLiteSchemaReader::DatabaseExists(const QString& Schema) const {
  // temp always exists, though the engine lists it only once something used it.
  if (Schema.isEmpty() || SameName(Schema, QStringLiteral("temp")))
    return true;
  QStringList names;
  FDatabase.GetDatabaseNames(names);
  return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) { return SameName(name, Schema); });
}

QStringList TSQLiteSchemaReader::SchemaNames() const {
  QStringList names;
  FDatabase.GetDatabaseNames(names);
  // Adds temp at position 1, right behind the first name, when the engine did not list it: main
  // and aux become main, temp, aux. Without a connection nothing is added.
  if (FDatabase.GetConnected() && !std::any_of(names.cbegin(), names.cend(),
                                     [](const QString& name) { return SameName(name, QStringLiteral("temp")); }))
    names.insert(names.isEmpty() ? 0 : 1, QStringLiteral("temp"));
  return names;
}

// Prepares a generated statement, binds Values to its parameters in order and calls OnRow for the
// rows. The statement passed to OnRow stands on the current row, so the callback must read what it
// needs before it returns.
void TSQLiteSchemaReader::QueryRows(const QString& SQL, const QStringList& Values,
                                  const std::function<void(sqlite3_stmt*)>& OnRow) {
  FDatabase.CheckConnected();
  // Kept in a local variable because the prepare call reads this buffer and tail points into it
  // afterwards.
  const QByteArray utf8 = FDatabase.EngineSQL(SQL);
  FDatabase.DoBeforePrepare(SQL);
  TSQLiteStatement statement;
  const char* tail = nullptr;
  const int result = FDatabase.FSQLite3Driver->sqlite3_prepare_v2(FDatabase.FDB, utf8.constData(), static_cast<int>(utf8.size() + 1),
                                                        statement.Receive(FDatabase.FSQLite3Driver), &tail);
  // Called before the error check, so the hook also learns of a failed prepare.
  FDatabase.DoAfterPrepare(SQL, result);
  FDatabase.CheckError(result, SQL);
  // A generated statement is exactly one: text left behind it means a name escaped its quotes.
  if (!statement || (tail && !QByteArray(tail).trimmed().isEmpty()))
    throw FDatabase.CreateDatabaseError(QStringLiteral("Not a single statement: %1").arg(SQL), false);
  for (int i = 0; i < Values.size(); ++i) {
    const QString& value = Values.at(i);
    // Parameters count from 1, hence i + 1. The length is in bytes, two for each UTF-16 unit: a
    // value of 5 units passes 10. SQLITE_STATIC makes the engine use the text in place without a
    // copy, so Values must stay unchanged until the last row has been read.
    FDatabase.CheckError(FDatabase.FSQLite3Driver->sqlite3_bind_text16(statement, i + 1, value.utf16(), static_cast<int>(value.size() * 2),
                                                   SQLITE_STATIC),
               SQL);
  }
  FDatabase.StepRows(statement, SQL, [&] { OnRow(statement); });
}

QStringList TSQLiteSchemaReader::QueryColumn(const QString& SQL, const QStringList& Values) {
  QStringList result;
  // Takes the first column of each row; a null value is kept as a null string, so the list has one
  // entry per row.
  QueryRows(SQL, Values, [&](sqlite3_stmt* statement) { result.append(ColumnString(FDatabase.FSQLite3Driver, statement, 0)); });
  return result;
}

void TSQLiteSchemaReader::ExecuteOne(const QString& SQL) {
  FDatabase.CheckConnected();
  // The count is checked before anything runs, so text with two statements is refused whole
  // instead of having its first one executed.
  if (FDatabase.CreateSQLHandle(SQL)->Count() != 1)
    throw FDatabase.CreateDatabaseError(QStringLiteral("Not a single statement: %1").arg(SQL), false);
  FDatabase.Execute(SQL);
}

TSQLiteSchemaReader::TObjectRow TSQLiteSchemaReader::ObjectRow(const QString& Schema, const QString& Name) {
  // Gives the kind and the CREATE text of a named object; both stay empty when the schema or the
  // name is unknown.
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  TObjectRow row;
  const TDatabaseDDL* schema = snapshot->FindSchema(SchemaOrMain(Schema));
  // Triggers have names of their own: a trigger may share its name with a table, whose row wins.
  if (const TDDLItem* object = schema ? schema->FindObject(Name) : nullptr) {
    // A trigger found here leaves Kind empty but still fills DDL. Existence tests therefore do not
    // take it for a table or view, while ObjectDDL can return its text.
    row.Kind = object->ItemType == QLatin1String("trigger") ? QString() : object->ItemType;
    row.DDL = object->SQL;
  }
  return row;
}

QString TSQLiteSchemaReader::ObjectDDL(const QString& Schema, const QString& Name) {
  FDatabase.CheckConnected();
  return ObjectRow(Schema, Name).DDL;
}

bool TSQLiteSchemaReader::IsVirtualTableRaw(const QString& Schema, const QString& Name, QString* ModuleName) {
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  const TDatabaseDDL* schema = snapshot->FindSchema(SchemaOrMain(Schema));
  const TDDLItem* row = schema ? schema->Find(QStringLiteral("table"), Name) : nullptr;
  // ModuleName is written in every case, as an empty string when the table is not virtual, so
  // callers may ignore the result and read the module. The shadow tests do that.
  const QString module = row && row->IsVirtual ? row->ModuleName : QString();
  if (ModuleName)
    *ModuleName = module;
  return !module.isEmpty();
}

bool TSQLiteSchemaReader::IsFtsShadowTableRaw(const QString& Schema, const QString& Name) {
  return IsFtsShadow(Name, [&](const QString& base) {
    QString module;
    IsVirtualTableRaw(Schema, base, &module);
    return module;
  });
}

bool TSQLiteSchemaReader::IsRtreeShadowTableRaw(const QString& Schema, const QString& Name) {
  return IsRtreeShadow(Name, [&](const QString& base) {
    QString module;
    IsVirtualTableRaw(Schema, base, &module);
    return module;
  });
}

bool TSQLiteSchemaReader::TableExistsRaw(const QString& Schema, const QString& Name) {
  // Without a connection the answer is false, not an error, and the snapshot is not touched.
  if (!FDatabase.GetConnected() || Name.isEmpty())
    return false;
  return ObjectRow(Schema, Name).Kind == QLatin1String("table");
}

// Appends the names of one kind to Names, sorted. An unknown schema or a closed connection adds
// nothing and raises no error.
void TSQLiteSchemaReader::GetObjectNames(const QString& DatabaseName, const QString& Type, bool SystemObjects,
                                       bool Qualify, QStringList& Names) {
  const QString schema = SchemaOrMain(DatabaseName);
  if (!FDatabase.GetConnected() || !DatabaseExists(schema))
    return;
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  const TDatabaseDDL* rows = snapshot->FindSchema(schema);
  if (!rows)
    return;
  // Names in main are never qualified, even when the caller asks for it.
  const bool qualify = Qualify && !SameName(schema, QStringLiteral("main"));
  std::vector<TNameEntry> entries;
  for (const auto& row : rows->Items()) {
    if (row->ItemType != Type || row->IsSchemaTable || (!SystemObjects && IsSystemName(row->RawName)))
      continue;
    // The text handed out may be quoted, but sorting uses the raw name, so quotes do not move an
    // entry.
    entries.push_back(
        {qualify ? QuoteRawQualifiedNameIfNeeded(schema, row->RawName) : QuoteRawIdentifierIfNeeded(row->RawName),
         row->RawName, false});
  }
  SortNameEntries(entries);
  for (const TNameEntry& entry : entries)
    Names.append(entry.Text);
}

// ---- Lists -----------------------------------------------------------------------------------------

void TSQLiteSchemaReader::GetTableNames(const QString& DatabaseName, QStringList& TableNames, bool SystemTables,
                                      bool ShadowTables, bool QualifyTableNames, QList<bool>* Marks) {
  const QString schema = SchemaOrMain(DatabaseName);
  if (!FDatabase.GetConnected() || !DatabaseExists(schema))
    return;
  const bool isTemp = SameName(schema, QStringLiteral("temp"));
  const bool qualify = QualifyTableNames && !SameName(schema, QStringLiteral("main"));
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  const TDatabaseDDL* rows = snapshot->FindSchema(schema);
  // The snapshot answers every kind test of the list: the shadow tests need the modules of the
  // virtual tables, found by name.
  const auto moduleOf = [&](const QString& base) {
    // rows is used without a null test here. That holds because the lambda is first called after
    // the return for missing rows below.
    const TDDLItem* row = rows->Find(QStringLiteral("table"), base);
    return row && row->IsVirtual ? row->ModuleName : QString();
  };
  // The schema tables go in ahead of the sorted names and are added even when the snapshot has no
  // rows for the schema.
  if (SystemTables && !isTemp) {
    TableNames.append(QStringLiteral("sqlite_master"));
    TableNames.append(QStringLiteral("sqlite_temp_master"));
    if (Marks)
      Marks->append({false, false});
  }
  if (!rows)
    return;
  // Shadow tables belong to virtual ones, so in a schema without any virtual table the shadow
  // tests can be skipped for all names.
  const bool anyVirtual = std::any_of(rows->Items().cbegin(), rows->Items().cend(),
                                      [](const std::shared_ptr<TDDLItem>& row) { return row->IsVirtual; });
  std::vector<TNameEntry> entries;
  for (const auto& row : rows->Items()) {
    if (row->ItemType != QLatin1String("table") || row->IsSchemaTable || (!SystemTables && IsSystemName(row->RawName)))
      continue;
    // Only names with a suffix can be shadow tables; most tables skip the tests.
    const bool mayBeShadow = anyVirtual && row->RawName.contains(QLatin1Char('_'));
    const bool shadow = mayBeShadow && (IsFtsShadow(row->RawName, moduleOf) || IsRtreeShadow(row->RawName, moduleOf));
    if (shadow && !ShadowTables)
      continue;
    // Virtual tables and shadow tables are marked, which sorts them behind the ordinary tables.
    entries.push_back(
        {qualify ? QuoteRawQualifiedNameIfNeeded(schema, row->RawName) : QuoteRawIdentifierIfNeeded(row->RawName),
         row->RawName, row->IsVirtual || shadow});
  }
  SortNameEntries(entries);
  // Names and marks are appended in step, so a caller that starts with two empty lists can match
  // them by position.
  for (const TNameEntry& entry : entries) {
    TableNames.append(entry.Text);
    if (Marks)
      Marks->append(entry.Mark);
  }
}

void TSQLiteSchemaReader::GetTableNames(QStringList& List, bool SystemTables) {
  // Shadow tables are left out, and names outside main carry their schema, so equal table names in
  // two schemas can be told apart in the joined list.
  for (const QString& schema : SchemaNames())
    GetTableNames(schema, List, SystemTables, false, true);
}

void TSQLiteSchemaReader::GetViewNames(const QString& DatabaseName, QStringList& ViewNames, bool QualifyViewNames) {
  // Passing true keeps views whose names begin with "sqlite_", as the trigger list does too; the
  // table and index lists let the caller choose.
  GetObjectNames(DatabaseName, QStringLiteral("view"), true, QualifyViewNames, ViewNames);
}

void TSQLiteSchemaReader::GetViewNames(QStringList& List) {
  for (const QString& schema : SchemaNames())
    GetViewNames(schema, List, true);
}

void TSQLiteSchemaReader::GetIndexNames(const QString& DatabaseName, QStringList& IndexNames, bool SystemIndexes,
                                      bool QualifyIndexNames) {
  GetObjectNames(DatabaseName, QStringLiteral("index"), SystemIndexes, QualifyIndexNames, IndexNames);
}

void TSQLiteSchemaReader::GetIndexNames(QStringList& List, bool SystemIndexes) {
  for (const QString& schema : SchemaNames())
    GetIndexNames(schema, List, SystemIndexes, true);
}

void TSQLiteSchemaReader::GetIndexNames(const QString& TableName, QStringList& IndexNames) {
  FDatabase.CheckConnected();
  QString schema;
  QString name;
  SplitQualifiedName(TableName, schema, name);
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  // Appends raw names, neither quoted nor sorted, and includes the indexes the engine made itself.
  if (const TDDLItem* table = TSQLiteSchemaSnapshot::TableRow(*snapshot, schema, name))
    for (const TDDLItem* index : table->Indexes)
      IndexNames.append(index->RawName);
}

void TSQLiteSchemaReader::GetTriggerNames(const QString& DatabaseName, QStringList& TriggerNames,
                                        bool QualifyTriggerNames) {
  GetObjectNames(DatabaseName, QStringLiteral("trigger"), true, QualifyTriggerNames, TriggerNames);
}

void TSQLiteSchemaReader::GetTriggerNames(QStringList& List) {
  for (const QString& schema : SchemaNames())
    GetTriggerNames(schema, List, true);
}

namespace {

// The trigger rows of a schema whose table is Name, in reading order.
QList<const TDDLItem*> TriggersOn(const TDatabaseDDL* Schema, const QString& Name) {
  // The pointers belong to the schema's rows. The caller must hold the snapshot for as long as it
  // uses the list.
  QList<const TDDLItem*> triggers;
  if (Schema)
    for (const auto& row : Schema->Items())
      if (row->ItemType == QLatin1String("trigger") && SameName(row->RawTableName, Name))
        triggers.append(row.get());
  return triggers;
}

// ObjectName's schema and name; a named owner's schema wins.
void SplitOwnedName(const QString& OwnerName, const QString& ObjectName, QString& Schema, QString& Name) {
  SplitQualifiedName(ObjectName, Schema, Name);
  // The name comes from ObjectName and the schema from the owner: "aux.t" and "trg" give schema
  // aux and name trg. The owner's own name is dropped.
  if (!OwnerName.isEmpty()) {
    QString ownerObject;
    SplitQualifiedName(OwnerName, Schema, ownerObject);
  }
}

} // namespace

void TSQLiteSchemaReader::GetTriggerNames(const QString& TableName, QStringList& TriggerNames) {
  FDatabase.CheckConnected();
  QString schema;
  QString name;
  SplitQualifiedName(TableName, schema, name);
  schema = SchemaOrMain(schema);
  // Triggers on temporary tables are left to GetTemporaryTriggerNames, which would otherwise list
  // them a second time for a caller that uses both.
  if (SameName(schema, QStringLiteral("temp")))
    return;
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  for (const TDDLItem* trigger : TriggersOn(snapshot->FindSchema(schema), name))
    TriggerNames.append(trigger->RawName);
}

// Lists the triggers stored in temp that act on the table. Such a trigger can belong to a table of
// another schema, and its row gives just the table's name, so "t" in main and "t" in aux are told
// apart by parsing the trigger's statement.
void TSQLiteSchemaReader::GetTemporaryTriggerNames(const QString& TableName, QStringList& TriggerNames) {
  FDatabase.CheckConnected();
  QString schema;
  QString name;
  SplitQualifiedName(TableName, schema, name);
  schema = SchemaOrMain(schema);
  const bool isTemp = SameName(schema, QStringLiteral("temp"));
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  for (const TDDLItem* trigger : TriggersOn(snapshot->FindSchema(QStringLiteral("temp")), name)) {
    // For a temporary table the name match is enough and the parsing is skipped.
    if (isTemp) {
      TriggerNames.append(trigger->RawName);
      continue;
    }
    // A temporary trigger acts on the table of the schema its statement names.
    const std::unique_ptr<TSQLStmt> parsed = ParseStatement(trigger->SQL);
    const auto* create = dynamic_cast<const TCreateTriggerStmt*>(parsed.get());
    // create is null when the stored text does not parse as a CREATE TRIGGER, and the trigger is
    // then passed over.
    if (create && SameIdentifier(create->DatabaseName(), schema))
      TriggerNames.append(trigger->RawName);
  }
}

// ---- Existence and kind ----------------------------------------------------------------------------

bool TSQLiteSchemaReader::TableExists(const QString& TableName) {
  if (!FDatabase.GetConnected())
    return false;
  // The schema tables do not list themselves.
  if (SameIdentifier(TableName, QStringLiteral("sqlite_master")) ||
      SameIdentifier(TableName, QStringLiteral("sqlite_temp_master")))
    return true;
  // A name without a schema is looked up in main here, so a temporary table is found when the name
  // says temp; GetFieldNamesFromTable searches temp by itself.
  const TQualifiedName table = TQualifiedName::Parse(TableName);
  return TableExistsRaw(table.SchemaOrMain(), table.Name);
}

bool TSQLiteSchemaReader::TableExists(const TQualifiedName& Table) {
  if (!FDatabase.GetConnected())
    return false;
  // The schema tables do not list themselves.
  if (Table.Schema.isEmpty() && (SameName(Table.Name, QStringLiteral("sqlite_master")) ||
                                 SameName(Table.Name, QStringLiteral("sqlite_temp_master"))))
    return true;
  return TableExistsRaw(Table.SchemaOrMain(), Table.Name);
}

bool TSQLiteSchemaReader::ViewExists(const QString& ViewName) { return ViewExists(TQualifiedName::Parse(ViewName)); }

bool TSQLiteSchemaReader::ViewExists(const TQualifiedName& View) {
  if (!FDatabase.GetConnected() || View.Name.isEmpty())
    return false;
  return ObjectRow(View.SchemaOrMain(), View.Name).Kind == QLatin1String("view");
}

bool TSQLiteSchemaReader::ObjectExists(const QString& ObjectName) {
  FDatabase.CheckConnected();
  QString schema;
  QString name;
  SplitQualifiedName(ObjectName, schema, name);
  schema = SchemaOrMain(schema);
  if (!DatabaseExists(schema))
    return false;
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  const TDatabaseDDL* rows = snapshot->FindSchema(schema);
  if (!rows)
    return false;
  // The kinds are looked up one by one because a trigger may share its name with a table.
  for (const char* type : {"table", "view", "index", "trigger"}) {
    const TDDLItem* row = rows->Find(QLatin1String(type), name);
    if (row && !row->IsSchemaTable && row->RawName == ObjectName)
      return true;
  }
  return false;
}

bool TSQLiteSchemaReader::IsTemporaryTable(const QString& TableName) const {
  QString schema;
  QString name;
  SplitQualifiedName(TableName, schema, name);
  // Judges by the schema in the name and does not check that the table exists. IsTemporaryView
  // relies on the same test.
  return SameName(schema, QStringLiteral("temp"));
}

bool TSQLiteSchemaReader::IsTemporaryView(const QString& ViewName) const { return IsTemporaryTable(ViewName); }

bool TSQLiteSchemaReader::IsTempTrigger(const QString& TriggerName) {
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  const TDatabaseDDL* temp = snapshot->FindSchema(QStringLiteral("temp"));
  // The name is unquoted but not split, so it must come without a schema.
  return temp && temp->Find(QStringLiteral("trigger"), UnquoteIdentifier(TriggerName));
}

bool TSQLiteSchemaReader::IsSystemTable(const QString& TableName) const {
  QString schema;
  QString name;
  SplitQualifiedName(TableName, schema, name);
  // Looks at the name alone, whichever schema it is in: "sqlite_stat1" and "aux.sqlite_stat1" both
  // count.
  return IsSystemName(name);
}

bool TSQLiteSchemaReader::IsVirtualTable(const QString& TableName) {
  QString module;
  return IsVirtualTable(TableName, module);
}

bool TSQLiteSchemaReader::IsVirtualTable(const QString& TableName, QString& ModuleName) {
  QString schema;
  QString name;
  SplitQualifiedName(TableName, schema, name);
  return IsVirtualTableRaw(SchemaOrMain(schema), name, &ModuleName);
}

bool TSQLiteSchemaReader::IsWithoutRowID(const QString& TableName) {
  return IsWithoutRowID(TQualifiedName::Parse(TableName));
}

bool TSQLiteSchemaReader::IsWithoutRowID(const TQualifiedName& Table) {
  // Whether a table has row ids is read from its stored CREATE text, which is parsed on each call.
  // An unknown table has no text and gives false, the same answer as an ordinary table.
  const QString ddl = GetObjectDDL(Table);
  return !ddl.isEmpty() && TSQLiteParser::GetParser(ddl)->IsWithoutRowID();
}

bool TSQLiteSchemaReader::IsStrict(const QString& TableName) { return IsStrict(TQualifiedName::Parse(TableName)); }

bool TSQLiteSchemaReader::IsStrict(const TQualifiedName& Table) {
  // Works like IsWithoutRowID: false also covers a table that does not exist.
  const QString ddl = GetObjectDDL(Table);
  return !ddl.isEmpty() && TSQLiteParser::GetParser(ddl)->IsStrict();
}

bool TSQLiteSchemaReader::IsFtsVirtualTable(const QString& TableName) {
  QString module;
  // An ordinary table stops here; a virtual one still has to name one of the three full-text
  // modules, so an rtree table gives false.
  if (!IsVirtualTable(TableName, module))
    return false;
  for (const char* fts : {"fts3", "fts4", "fts5"})
    if (module.compare(QLatin1String(fts), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool TSQLiteSchemaReader::IsFtsShadowTable(const QString& TableName) {
  QString schema;
  QString name;
  SplitQualifiedName(TableName, schema, name);
  return IsFtsShadowTableRaw(SchemaOrMain(schema), name);
}

bool TSQLiteSchemaReader::IsRtreeShadowTable(const QString& TableName) {
  QString schema;
  QString name;
  SplitQualifiedName(TableName, schema, name);
  return IsRtreeShadowTableRaw(SchemaOrMain(schema), name);
}

bool TSQLiteSchemaReader::CanModifyTable(const QString& TableName) {
  return CanModifyTable(TQualifiedName::Parse(TableName));
}

bool TSQLiteSchemaReader::CanModifyTable(const TQualifiedName& Table) {
  const QString schema = Table.SchemaOrMain();
  // Refuses the engine's own tables and the shadow tables, whose content their virtual table
  // manages. The virtual table itself passes, and so does a name that does not exist.
  return !IsSystemName(Table.Name) && !IsFtsShadowTableRaw(schema, Table.Name) &&
         !IsRtreeShadowTableRaw(schema, Table.Name);
}

// ---- DDL and names -----------------------------------------------------------------------------------

QString TSQLiteSchemaReader::GetObjectDDL(const QString& OwnerName, const QString& ObjectName) {
  FDatabase.CheckConnected();
  QString schema;
  QString name;
  // With an owner given, the object is sought in the owner's schema, because an index or trigger
  // name often comes without one.
  SplitOwnedName(OwnerName, ObjectName, schema, name);
  return ObjectDDL(SchemaOrMain(schema), name);
}

QString TSQLiteSchemaReader::GetObjectDDL(const TQualifiedName& Object) {
  FDatabase.CheckConnected();
  return ObjectDDL(Object.SchemaOrMain(), Object.Name);
}

QString TSQLiteSchemaReader::GetTriggerDDL(const QString& OwnerName, const QString& ObjectName, bool IsTemporary) {
  FDatabase.CheckConnected();
  QString schema;
  QString name;
  SplitOwnedName(OwnerName, ObjectName, schema, name);
  schema = SchemaOrMain(schema);
  // Overrides the owner's schema: a temporary trigger on main.t is itself stored in temp.
  if (IsTemporary)
    schema = QStringLiteral("temp");
  if (!DatabaseExists(schema))
    return QString();
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  const TDatabaseDDL* rows = snapshot->FindSchema(schema);
  // Searches among triggers alone. GetObjectDDL would return the table's text where a table and a
  // trigger share the name.
  const TDDLItem* trigger = rows ? rows->Find(QStringLiteral("trigger"), name) : nullptr;
  return trigger ? trigger->SQL : QString();
}

QString TSQLiteSchemaReader::GetUniqueTableName(const QString& DatabaseName, const QString& Prefix) {
  const QString schema = SchemaOrMain(DatabaseName);
  // Counts up from 1 to the first free number: with Table1 and Table2 present, the prefix "Table"
  // gives Table3. The name is not reserved, so a second call before the table is created returns
  // the same one.
  for (int i = 1;; ++i) {
    const QString candidate = QStringLiteral("%1%2").arg(Prefix).arg(i);
    if (!TableExistsRaw(schema, candidate))
      return candidate;
  }
}

void TSQLiteSchemaReader::DropTable(const QString& TableName) {
  // The name is split first and quoted again from its raw parts, so quotes in the caller's text
  // are not doubled.
  QString schema;
  QString name;
  SplitQualifiedName(TableName, schema, name);
  // Qualified always: an unqualified name would reach a temporary table of that name first.
  ExecuteOne(QStringLiteral("drop table %1").arg(QuoteRawQualifiedName(SchemaOrMain(schema), name)));
}

void TSQLiteSchemaReader::DropView(const QString& ViewName) {
  QString schema;
  QString name;
  SplitQualifiedName(ViewName, schema, name);
  // Qualified for the same reason as in DropTable, and a bare name therefore means the view in
  // main.
  ExecuteOne(QStringLiteral("drop view %1").arg(QuoteRawQualifiedName(SchemaOrMain(schema), name)));
}
