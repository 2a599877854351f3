// Table structure: columns, keys, indexes, row-id aliases and the default SELECT of a table. The
// answers come from the table's facts in the connection's schema snapshot (GetTableFacts); the
// declared types, defaults and NOT NULL of GetFields from the table_info pragma, which cannot take a
// bound name: the schema and the name go in raw-quoted, and the pragma must prepare as exactly one
// statement.

#include "SQLite3.SchemaReader.h"

#include "SQLite3.Database.h"

#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "DbCommon.TypeMapping.h"
#include "SQLite3.SchemaReader.Private.h"
#include "SQLite3.Parser.h"
#include "System.ScopeGuard.h"

#include <QCollator>
#include <algorithm>

using namespace SQLiteSchemaDetail;

namespace {

// Answers questions about one table's columns, indexes and row ids, and builds a SELECT for it.
// The overloads that take a plain string split it into schema and raw name; most then ask the
// snapshot for the table's facts, and a table without facts adds nothing to the result. Some
// methods clear or replace their output while others append to it, so a caller that reuses a list
// must know which kind it calls. GetSelectSQL builds on the row-id lookup and lets the engine
// judge the finished text.
int CompareWithoutCase(const QString& A, const QString& B) {
  static const QCollator collator = [] {
    QCollator result;
    result.setCaseSensitivity(Qt::CaseInsensitive);
    return result;
  }();
  const int order = collator.compare(A, B);
  return order != 0 ? order : QString::compare(A, B, Qt::CaseSensitive);
}

} // namespace

// ---- Column names ----------------------------------------------------------------------------------

void TSQLiteSchemaReader::GetFieldNamesFromSQL(const QString& SQL, QStringList& List) {
  List.clear();
  FDatabase.CheckConnected();
  TSQLiteStatement statement;
  // The statement is prepared but never stepped: the column names are known without running the
  // query.
  FDatabase.PrepareStatementChecked(SQL, statement);
  // Text that holds no statement, such as a lone comment, prepares without error to a null
  // statement, and the list stays empty.
  if (!statement)
    return;
  const int count = FDatabase.FSQLite3Driver->sqlite3_column_count(statement);
  for (int column = 0; column < count; ++column) {
    const void* name = FDatabase.FSQLite3Driver->sqlite3_column_name16(statement, column);
    List.append(EngineText16(name));
  }
}

void TSQLiteSchemaReader::GetFieldNamesFromTable(const QString& TableName, QStringList& List) {
  GetFieldNamesFromTable(TQualifiedName::Parse(TableName), List);
}

void TSQLiteSchemaReader::GetFieldNamesFromTable(const TQualifiedName& Table, QStringList& List) {
  QString schema = Table.Schema;
  const QString& name = Table.Name;
  // These are the columns of "select * from" the name: without a schema the engine looks in temp
  // first, then main, then the attached schemas.
  if (schema.isEmpty()) {
    const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
    // Builds the search order with each schema once. If the snapshot holds main, temp and aux, the
    // order becomes temp, main, aux: the first two are already there and are skipped without
    // regard to case.
    QStringList order{QStringLiteral("temp"), QStringLiteral("main")};
    for (int i = 0; i < snapshot->Count(); ++i)
      if (!order.contains(snapshot->Schema(i)->DatabaseName(), Qt::CaseInsensitive))
        order.append(snapshot->Schema(i)->DatabaseName());
    // The first schema that has a row for the name wins. With no hit the schema stays empty and
    // the lookup below runs with the name alone.
    for (const QString& candidate : order)
      if (TSQLiteSchemaSnapshot::TableRow(*snapshot, candidate, name)) {
        schema = candidate;
        break;
      }
  }
  if (const std::shared_ptr<const TTableFacts> facts = FDatabase.Snapshot().FactsOf(schema, name)) {
    // Replaces what the list held, as the fallback through GetFieldNamesFromSQL does too.
    List = facts->SelectColumns;
    return;
  }
  // No such table or view: the engine's error says so.
  GetFieldNamesFromSQL(QStringLiteral("select * from %1").arg(QuoteRawQualifiedName(schema, name)), List);
}

void TSQLiteSchemaReader::GetDataFieldNamesFromTable(const QString& DatabaseName, const QString& TableName,
                                                   QStringList& List) {
  // Appends the facts' Columns, where GetFieldNamesFromTable takes SelectColumns, and passes the
  // schema on as given instead of searching temp first.
  if (const std::shared_ptr<const TTableFacts> facts = FDatabase.Snapshot().FactsOf(DatabaseName, TableName))
    List.append(facts->Columns);
}

void TSQLiteSchemaReader::GetDataFieldNamesFromTable(const QString& TableName, QStringList& List) {
  GetDataFieldNamesFromTable(TQualifiedName::Parse(TableName), List);
}

void TSQLiteSchemaReader::GetDataFieldNamesFromTable(const TQualifiedName& Table, QStringList& List) {
  const QString& schema = Table.Schema;
  const QString& name = Table.Name;
  GetDataFieldNamesFromTable(schema, name, List);
}

// ---- Columns, keys and indexes ------------------------------------------------------------------------

void TSQLiteSchemaReader::GetFields(const QString& TableName, TFieldRecordArray& FieldRecs) {
  FieldRecs.clear();
  QString schema, name;
  SplitQualifiedName(TableName, schema, name);
  QueryRows(PragmaSQL(QStringLiteral("table_info"), schema, name), {}, [&](sqlite3_stmt* statement) {
    TFieldRecord record;
    record.FieldName = ColumnString(FDatabase.FSQLite3Driver, statement, tiName);
    record.FullSQLType = ColumnString(FDatabase.FSQLite3Driver, statement, tiType);
    FDatabase.FTypeMappings->SQLStrToDataType(record.FullSQLType, record.DataType, record.Size, record.Scale);
    QString size;
    QString scale;
    // The connection's mappings gave the field type and the numbers; this call adds the bare type
    // name, and its text size and scale are dropped.
    TDLTypeMappings::SQLStrToDataType(record.FullSQLType, record.SQLType, size, scale);
    record.Required = ColumnString(FDatabase.FSQLite3Driver, statement, tiNotNull) != QLatin1String("0");
    // The default is the SQL text of the expression, so a string default still has its quotes. A
    // column without a default gives a null string.
    record.DefaultValue = ColumnString(FDatabase.FSQLite3Driver, statement, tiDefault);
    FieldRecs.append(record);
  });
}

void TSQLiteSchemaReader::GetIndexFields(const QString& TableName, const QString& IndexName, QStringList& Fields) {
  GetIndexFields(TQualifiedName::Parse(TableName), IndexName, Fields);
}

void TSQLiteSchemaReader::GetIndexFields(const TQualifiedName& Table, const QString& IndexName, QStringList& Fields) {
  const QString& schema = Table.Schema;
  const QString& name = Table.Name;
  // An empty index name asks for the primary key, which matches the nameless primary record that
  // GetIndexes can return.
  if (IndexName.isEmpty()) {
    if (const std::shared_ptr<const TTableFacts> facts = FDatabase.Snapshot().FactsOf(schema, name))
      Fields.append(facts->PrimaryKey);
    return;
  }
  // The index of that name in the table's schema, whatever table it belongs to.
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  // The rows and the index are plain pointers into the snapshot, so the shared pointer above must
  // stay alive while they are used.
  const TDatabaseDDL* rows = snapshot->FindSchema(SchemaOrMain(schema));
  const TDDLItem* index = rows ? rows->Find(QStringLiteral("index"), IndexName) : nullptr;
  if (!index)
    return;
  // The facts are fetched for the table named in the index's own row, not for the table the caller
  // passed.
  if (const std::shared_ptr<const TTableFacts> facts = FDatabase.Snapshot().FactsOf(index->DatabaseName, index->RawTableName))
    for (qsizetype i = 0; i < facts->Indexes.size(); ++i)
      if (SameName(facts->Indexes.at(i).Name, index->RawName)) {
        // Indexes and IndexColumns run in parallel: entry i of both describes the same index.
        Fields.append(facts->IndexColumns.at(i));
        return;
      }
}

void TSQLiteSchemaReader::GetIndexes(const QString& TableName, QStringList& Indexes) {
  FDatabase.CheckConnected();
  QString schema, name;
  SplitQualifiedName(TableName, schema, name);
  const std::shared_ptr<TDDLInternalCache> snapshot = FDatabase.Snapshot().SchemaSnapshot();
  // Lists the indexes with a stored CREATE text. The engine keeps none for the indexes it makes
  // itself for UNIQUE and PRIMARY KEY, so those are left out; GetIndexNames for a table includes
  // them.
  if (const TDDLItem* table = TSQLiteSchemaSnapshot::TableRow(*snapshot, schema, name))
    for (const TDDLItem* index : table->Indexes)
      if (!index->SQL.isEmpty())
        Indexes.append(index->RawName);
}

void TSQLiteSchemaReader::GetIndexes(const QString& TableName, TIndexRecordArray& IndexRecs) {
  IndexRecs.clear();
  QString schema, name;
  SplitQualifiedName(TableName, schema, name);
  const std::shared_ptr<const TTableFacts> facts = FDatabase.Snapshot().FactsOf(schema, name);
  if (!facts)
    return;
  // The primary key first: named after its automatic index, nameless for a row-id alias column.
  if (!facts->PrimaryKey.isEmpty())
    IndexRecs.append({QString(), TIndexOptions(ixPrimary | ixUnique)});
  // A primary definition does not add a record but names the one already at position 0. This
  // relies on the facts having a non-empty PrimaryKey whenever a definition carries ixPrimary.
  // Other definitions keep just their unique flag.
  for (const TIndexDef& def : facts->Indexes) {
    if (def.Name.isEmpty())
      continue;
    if (def.Options.testFlag(ixPrimary))
      IndexRecs[0].IndexName = def.Name;
    else
      IndexRecs.append({def.Name, def.Options & ixUnique});
  }
  // The leading digit puts the primary key first whatever its name: "0sqlite_autoindex_t_1" sorts
  // before "1a_idx", though "a_idx" alone would come first.
  const auto sortKey = [](const TIndexRecord& record) {
    return (record.Options.testFlag(ixPrimary) ? QStringLiteral("0") : QStringLiteral("1")) + record.IndexName;
  };
  std::stable_sort(IndexRecs.begin(), IndexRecs.end(), [&](const TIndexRecord& a, const TIndexRecord& b) {
    return CompareWithoutCase(sortKey(a), sortKey(b)) < 0;
  });
}

void TSQLiteSchemaReader::UpdateIndexDefs(const QString& TableName, TIndexDefs& IndexDefs) {
  UpdateIndexDefs(TQualifiedName::Parse(TableName), IndexDefs);
}

void TSQLiteSchemaReader::UpdateIndexDefs(const TQualifiedName& Table, TIndexDefs& IndexDefs) {
  // Cleared before the lookup, so an unknown table gives an empty list instead of the previous
  // table's indexes.
  IndexDefs.clear();
  const QString& schema = Table.Schema;
  const QString& name = Table.Name;
  if (const std::shared_ptr<const TTableFacts> facts = FDatabase.Snapshot().FactsOf(schema, name))
    IndexDefs = facts->Indexes;
}

// ---- Row ids and browsing ---------------------------------------------------------------------------

void TSQLiteSchemaReader::GetRowIDFields(const QString& TableName, QStringList& List) {
  GetRowIDFields(TQualifiedName::Parse(TableName), List);
}

void TSQLiteSchemaReader::GetRowIDFields(const TQualifiedName& Table, QStringList& List) {
  const QString& schema = Table.Schema;
  const QString& name = Table.Name;
  FDatabase.CheckConnected();
  // Appends the row-id names without clearing List; a table without facts adds none.
  if (const std::shared_ptr<const TTableFacts> facts = FDatabase.Snapshot().FactsOf(schema, name))
    List.append(facts->RowIDs);
}

QString TSQLiteSchemaReader::GetRowIDFieldName(const QString& TableName) {
  return GetRowIDFieldName(TQualifiedName::Parse(TableName));
}

QString TSQLiteSchemaReader::GetRowIDFieldName(const TQualifiedName& Table) {
  QStringList names;
  GetRowIDFields(Table, names);
  // The first name is the one used; an empty result means the table has no usable row id, and
  // GetSelectSQL tests for that.
  return names.isEmpty() ? QString() : names.first();
}

bool TSQLiteSchemaReader::IsRowIDField(const QString& TableName, const QString& FieldName) {
  return IsRowIDField(TQualifiedName::Parse(TableName), FieldName);
}

bool TSQLiteSchemaReader::IsRowIDField(const TQualifiedName& Table, const QString& FieldName) {
  // Tested before the names, so in a WITHOUT ROWID table no field counts as the row id, whatever
  // it is called.
  if (IsWithoutRowID(Table))
    return false;
  QStringList names;
  GetRowIDFields(Table, names);
  return names.contains(FieldName, Qt::CaseInsensitive);
}

QString TSQLiteSchemaReader::GetSelectSQL(const QString& TableName, const QStringList* Fields) {
  QString schema, name;
  SplitQualifiedName(TableName, schema, name);
  const QString from = QuoteRawQualifiedName(schema, name);
  // A null or an empty field list both mean all columns.
  QString columns = Fields && !Fields->isEmpty() ? JoinRawIdentifierList(*Fields, true) : QStringLiteral("*");
  if (TableExists(TableName)) {
    // Puts the row id in front under its own name, because "*" does not return a hidden row id.
    // With the name rowid and no field list, the columns become "rowid as rowid, *".
    const QString rowID = GetRowIDFieldName(TableName);
    if (!rowID.isEmpty())
      columns = QStringLiteral("%1 as %1, ").arg(rowID) + columns;
  }
  // Both values go in with one arg call, so a "%2" inside a column name is not taken for a place
  // marker.
  const QString sql = QStringLiteral("select %1 from %2").arg(columns, from);
  if (FDatabase.IsValidSQL(sql))
    return sql;
  // Second try for a full-text table, through its docid and the hidden column named like the
  // table. If this fails to validate as well, the plain SELECT is returned, and running it shows
  // the engine's error for the original form.
  const QString match = QStringLiteral("select docid from %1 where %2 match '%'").arg(from, QuoteRawIdentifier(name));
  return FDatabase.IsValidSQL(match) ? match : sql;
}
