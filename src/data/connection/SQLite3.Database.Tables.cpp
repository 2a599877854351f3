// Table structure: columns, keys, indexes, row-id aliases and the default SELECT of a table, read
// from the table_info, index_list and index_info pragmas. A pragma cannot take a bound name, so the
// schema and the names go in raw-quoted, and each pragma must prepare as exactly one statement.

#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "DbCommon.TypeMapping.h"
#include "SQLite3.Database.Schema.Private.h"
#include "SQLite3.Parser.h"
#include "System.ScopeGuard.h"

#include <QCollator>
#include <algorithm>

using namespace SQLiteSchemaDetail;

namespace {

// Columns of the pragmas' rows.
enum { tiName = 1, tiType = 2, tiNotNull = 3, tiDefault = 4, tiPk = 5 };
enum { ilName = 1, ilUnique = 2 };
enum { iiName = 2 };

// "pragma "schema".kind("name")": an empty schema means main.
QString PragmaSQL(const QString& Kind, const QString& Schema, const QString& Name) {
  return QStringLiteral("pragma ") + QuoteRawIdentifier(SchemaOrMain(Schema)) + u'.' + Kind + u'(' +
         QuoteRawIdentifier(Name) + u')';
}

// For a table named orders this is true of sqlite_autoindex_orders_1 alone; a second automatic
// index ending in _2 does not match.
bool IsAutoIndexOf(const QString& IndexName, const QString& TableName) {
  return SameName(IndexName, QStringLiteral("sqlite_autoindex_") + TableName + QStringLiteral("_1"));
}

// The collator ranks Idx and idx as equal, so the case-sensitive comparison breaks the tie and
// puts Idx first. Zero therefore comes back only for identical strings, which keeps the order of a
// sorted list fixed.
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

void TDLSQLiteDatabase::GetFieldNamesFromSQL(const QString& SQL, QStringList& List) {
  List.clear();
  CheckConnected();
  sqlite3_stmt* statement = nullptr;
  // Set up before the prepare, so the statement is finalized on every way out, a throw while the
  // names are read included.
  auto finalize = ScopeExit([&] {
    if (statement)
      FSQLite3Driver->sqlite3_finalize(statement);
  });
  PrepareStatementChecked(SQL, statement);
  if (!statement)
    return;
  // The column names are known once the statement is prepared. It is never stepped, so no row is
  // read however large the table is.
  const int count = FSQLite3Driver->sqlite3_column_count(statement);
  for (int column = 0; column < count; ++column) {
    const void* name = FSQLite3Driver->sqlite3_column_name16(statement, column);
    List.append(EngineText16(name));
  }
}

void TDLSQLiteDatabase::GetFieldNamesFromTable(const QString& TableName, QStringList& List) {
  GetFieldNamesFromTable(TQualifiedName::Parse(TableName), List);
}

void TDLSQLiteDatabase::GetFieldNamesFromTable(const TQualifiedName& Table, QStringList& List) {
  // These are the columns a select returns, which can differ from those of StoredColumns: a
  // generated column shows up here, while table_info leaves it out.
  List = Answered(Table.Schema, Table.Name, &TSchemaAnswer::ResultColumns, [&] {
    QStringList names;
    GetFieldNamesFromSQL(QStringLiteral("select * from %1").arg(Table.Quoted()), names);
    return names;
  });
}

TDLSQLiteDatabase::TStoredColumns TDLSQLiteDatabase::StoredColumns(const QString& Schema, const QString& Name) {
  return Answered(SchemaOrMain(Schema), Name, &TSchemaAnswer::Stored, [&] {
    TStoredColumns columns;
    // Key number and index in Names; a key has a handful of columns at most.
    std::vector<std::pair<int, qsizetype>> keyColumns;
    QueryRows(PragmaSQL(QStringLiteral("table_info"), Schema, Name), {}, [&](sqlite3_stmt* statement) {
      columns.Any = true;
      columns.Names.append(ColumnString(FSQLite3Driver, statement, tiName));
      const int pk = FSQLite3Driver->sqlite3_column_int(statement, tiPk);
      if (pk != 0)
        keyColumns.emplace_back(pk, columns.Names.size() - 1);
    });
    // The pk value is the column's place in the key, counted from 1, and rows arrive in table
    // order. For t(a, b) with primary key (b, a), keyColumns holds (2, 0) and (1, 1): number 1
    // finds b, number 2 finds a, and 3 finds nothing and ends the loop. Without a key the loop
    // ends at 1.
    for (int number = 1;; ++number) {
      const auto at = std::find_if(keyColumns.cbegin(), keyColumns.cend(),
                                   [number](const std::pair<int, qsizetype>& key) { return key.first == number; });
      if (at == keyColumns.cend())
        break;
      columns.Key.append(columns.Names.at(at->second));
    }
    return columns;
  });
}

void TDLSQLiteDatabase::GetDataFieldNamesFromTable(const QString& DatabaseName, const QString& TableName,
                                                   QStringList& List) {
  // Adds to what List already holds, unlike GetFieldNamesFromTable, which replaces it.
  List.append(StoredColumns(DatabaseName, TableName).Names);
}

void TDLSQLiteDatabase::GetDataFieldNamesFromTable(const QString& TableName, QStringList& List) {
  GetDataFieldNamesFromTable(TQualifiedName::Parse(TableName), List);
}

void TDLSQLiteDatabase::GetDataFieldNamesFromTable(const TQualifiedName& Table, QStringList& List) {
  GetDataFieldNamesFromTable(Table.Schema, Table.Name, List);
}

// ---- Columns, keys and indexes ------------------------------------------------------------------------

void TDLSQLiteDatabase::GetFields(const QString& TableName, TFieldRecordArray& FieldRecs) {
  FieldRecs.clear();
  const TQualifiedName table = TQualifiedName::Parse(TableName);
  QueryRows(PragmaSQL(QStringLiteral("table_info"), table.Schema, table.Name), {}, [&](sqlite3_stmt* statement) {
    TFieldRecord record;
    record.FieldName = ColumnString(FSQLite3Driver, statement, tiName);
    record.FullSQLType = ColumnString(FSQLite3Driver, statement, tiType);
    // The connection's own mappings fill the data type, size and scale. The second call below only
    // supplies SQLType, and its size and scale go into throwaway strings so that these values
    // stay.
    FTypeMappings->SQLStrToDataType(record.FullSQLType, record.DataType, record.Size, record.Scale);
    QString size;
    QString scale;
    TDLTypeMappings::SQLStrToDataType(record.FullSQLType, record.SQLType, size, scale);
    record.Required = ColumnString(FSQLite3Driver, statement, tiNotNull) != QLatin1String("0");
    record.DefaultValue = ColumnString(FSQLite3Driver, statement, tiDefault);
    FieldRecs.append(record);
  });
}

void TDLSQLiteDatabase::GetIndexFields(const QString& TableName, const QString& IndexName, QStringList& Fields) {
  GetIndexFields(TQualifiedName::Parse(TableName), IndexName, Fields);
}

// An empty IndexName asks for the primary key. Fields is appended to, not cleared, and gets one
// entry for each index_info row, so an entry's position matches the column's place in the index.
void TDLSQLiteDatabase::GetIndexFields(const TQualifiedName& table, const QString& IndexName, QStringList& Fields) {
  if (IndexName.isEmpty()) {
    const TStoredColumns columns = StoredColumns(table.Schema, table.Name);
    Fields.append(columns.Key);
    // A table that has columns but no primary key is fully answered here, with nothing added.
    if (columns.Any)
      return;
  }
  QueryRows(PragmaSQL(QStringLiteral("index_info"), table.Schema, IndexName), {},
            [&](sqlite3_stmt* statement) { Fields.append(ColumnString(FSQLite3Driver, statement, iiName)); });
}

void TDLSQLiteDatabase::GetIndexes(const QString& TableName, QStringList& Indexes) {
  const TQualifiedName table = TQualifiedName::Parse(TableName);
  const QString schema = SchemaOrMain(table.Schema);
  // The schema's name becomes part of the FROM clause, so an unknown schema would make the query
  // itself fail. A closed connection raises an error here, while an unknown schema on an open one
  // leaves Indexes as it was.
  if (!DatabaseExists(schema)) {
    CheckConnected();
    return;
  }
  // Automatic indexes have no SQL in the master table, so this list holds only those made by a
  // CREATE INDEX statement.
  Indexes.append(QueryColumn(QStringLiteral("select name from %1 where tbl_name = ?1 collate nocase and "
                                            "type = 'index' and sql is not null")
                                 .arg(MasterTable(schema)),
                             {table.Name}));
}

namespace {

// The primary key as table_info shows it.
struct TPrimaryKey {
  bool Exists = false;
  // A single column declared exactly INTEGER: the row id itself.
  bool IntegerKey = false;
  // Filled by UpdateIndexDefs only, and used there only for an IntegerKey. With a key of several
  // columns it ends up holding the last one read.
  QString Column;
};

} // namespace

void TDLSQLiteDatabase::GetIndexes(const QString& TableName, TIndexRecordArray& IndexRecs) {
  IndexRecs.clear();
  const TQualifiedName table = TQualifiedName::Parse(TableName);
  TPrimaryKey key;
  int keyColumns = 0;
  QueryRows(PragmaSQL(QStringLiteral("table_info"), table.Schema, table.Name), {}, [&](sqlite3_stmt* statement) {
    if (FSQLite3Driver->sqlite3_column_int(statement, tiPk) == 0 || keyColumns > 1)
      return;
    key.Exists = true;
    // A key of two or more columns is never the row id, whatever their types. Once the second is
    // seen, the check above skips the remaining rows.
    if (++keyColumns == 2) {
      key.IntegerKey = false;
      return;
    }
    // The declared type must match as a whole: integer in any case passes, INT and BIGINT do not.
    key.IntegerKey = ColumnString(FSQLite3Driver, statement, tiType).toUpper() == QLatin1String("INTEGER");
  });
  // Goes in before any other record, which is what lets the index_list pass below reach it as
  // IndexRecs[0].
  if (key.Exists)
    IndexRecs.append({QString(), TIndexOptions(ixPrimary | ixUnique)});
  bool primaryNamed = false;
  QueryRows(PragmaSQL(QStringLiteral("index_list"), table.Schema, table.Name), {}, [&](sqlite3_stmt* statement) {
    const QString name = ColumnString(FSQLite3Driver, statement, ilName);
    // The automatic index gives its name to the primary record instead of becoming a second one.
    // With an IntegerKey this is skipped: in t(id integer primary key, code unique),
    // sqlite_autoindex_t_1 belongs to code and gets its own record.
    if (key.Exists && !key.IntegerKey && !primaryNamed && IsAutoIndexOf(name, table.Name)) {
      IndexRecs[0].IndexName = name;
      primaryNamed = true;
      return;
    }
    const bool unique = ColumnString(FSQLite3Driver, statement, ilUnique) == QLatin1String("1");
    IndexRecs.append({name, unique ? TIndexOptions(ixUnique) : TIndexOptions()});
  });
  // The leading 0 or 1 keeps the primary key first even when its name is empty or would sort
  // later.
  const auto sortKey = [](const TIndexRecord& record) {
    return (record.Options.testFlag(ixPrimary) ? QStringLiteral("0") : QStringLiteral("1")) + record.IndexName;
  };
  std::stable_sort(IndexRecs.begin(), IndexRecs.end(), [&](const TIndexRecord& a, const TIndexRecord& b) {
    return CompareWithoutCase(sortKey(a), sortKey(b)) < 0;
  });
}

void TDLSQLiteDatabase::UpdateIndexDefs(const QString& TableName, TIndexDefs& IndexDefs) {
  UpdateIndexDefs(TQualifiedName::Parse(TableName), IndexDefs);
}

void TDLSQLiteDatabase::UpdateIndexDefs(const TQualifiedName& table, TIndexDefs& IndexDefs) {
  IndexDefs.clear();
  TPrimaryKey key;
  int keyColumns = 0;
  QueryRows(PragmaSQL(QStringLiteral("table_info"), table.Schema, table.Name), {}, [&](sqlite3_stmt* statement) {
    if (FSQLite3Driver->sqlite3_column_int(statement, tiPk) == 0)
      return;
    key.Exists = true;
    ++keyColumns;
    key.Column = ColumnString(FSQLite3Driver, statement, tiName);
    // Worked out again for each key column, so a second one turns it back to false.
    key.IntegerKey =
        keyColumns == 1 && ColumnString(FSQLite3Driver, statement, tiType).toUpper() == QLatin1String("INTEGER");
  });
  // A row-id key has no index for index_list to report, so its entry is made here. Other keys come
  // in through their automatic index below.
  if (key.IntegerKey)
    IndexDefs.append({QString(), TIndexOptions(ixPrimary | ixUnique), key.Column});
  QStringList names;
  QList<bool> unique;
  // The list is read to its end first, so the index_info queries in the loop below run after this
  // statement is done.
  QueryRows(PragmaSQL(QStringLiteral("index_list"), table.Schema, table.Name), {}, [&](sqlite3_stmt* statement) {
    names.append(ColumnString(FSQLite3Driver, statement, ilName));
    unique.append(ColumnString(FSQLite3Driver, statement, ilUnique) == QLatin1String("1"));
  });
  for (int i = 0; i < names.size(); ++i) {
    TIndexDef def{names.at(i), unique.at(i) ? TIndexOptions(ixUnique) : TIndexOptions(), QString()};
    if (key.Exists && !key.IntegerKey && IsAutoIndexOf(def.Name, table.Name))
      def.Options |= ixPrimary;
    QStringList fields;
    GetIndexFields(table, def.Name, fields);
    def.Fields = fields.join(QLatin1Char(';'));
    IndexDefs.append(def);
  }
}

// ---- Row ids and browsing ---------------------------------------------------------------------------

void TDLSQLiteDatabase::GetRowIDFields(const QString& TableName, QStringList& List) {
  GetRowIDFields(TQualifiedName::Parse(TableName), List);
}

// Appends the row-id names that can be used in SQL for this table. Nothing is added when there is
// no DDL, when it is not a CREATE TABLE, or when the table is WITHOUT ROWID.
void TDLSQLiteDatabase::GetRowIDFields(const TQualifiedName& table, QStringList& List) {
  List.append(Answered(table.Schema, table.Name, &TSchemaAnswer::RowIDs, [&] {
    QStringList rowIDs;
    const QString ddl = GetObjectDDL(table);
    if (ddl.isEmpty())
      return rowIDs;
    const TSQLiteParserRef parser = TSQLiteParser::GetParser(ddl);
    if (parser->GetSQLCommand() != scCreateTable || parser->IsWithoutRowID())
      return rowIDs;
    QStringList columns;
    GetFieldNamesFromTable(table, columns);
    // A real column of the same name hides the alias. A table with a column RowID, for instance,
    // is left with _rowid_ and oid. The order matters, since GetRowIDFieldName takes the first.
    for (const char* alias : {"rowid", "_rowid_", "oid"})
      if (!columns.contains(QLatin1String(alias), Qt::CaseInsensitive))
        rowIDs.append(QLatin1String(alias));
    return rowIDs;
  }));
}

QString TDLSQLiteDatabase::GetRowIDFieldName(const QString& TableName) {
  return GetRowIDFieldName(TQualifiedName::Parse(TableName));
}

QString TDLSQLiteDatabase::GetRowIDFieldName(const TQualifiedName& Table) {
  QStringList names;
  GetRowIDFields(Table, names);
  return names.isEmpty() ? QString() : names.first();
}

bool TDLSQLiteDatabase::IsRowIDField(const QString& TableName, const QString& FieldName) {
  return IsRowIDField(TQualifiedName::Parse(TableName), FieldName);
}

bool TDLSQLiteDatabase::IsRowIDField(const TQualifiedName& Table, const QString& FieldName) {
  if (IsWithoutRowID(Table))
    return false;
  QStringList names;
  GetRowIDFields(Table, names);
  // A real column called rowid gives false here, because GetRowIDFields leaves out hidden aliases.
  return names.contains(FieldName, Qt::CaseInsensitive);
}

QString TDLSQLiteDatabase::GetSelectSQL(const QString& TableName, const QStringList* Fields) {
  const TQualifiedName table = TQualifiedName::Parse(TableName);
  const QString from = table.Quoted();
  QString columns = Fields && !Fields->isEmpty() ? JoinRawIdentifierList(*Fields, true) : QStringLiteral("*");
  if (TableExists(table)) {
    const QString rowID = GetRowIDFieldName(table);
    // The alias fixes the result column's name: selected bare, the row id of a table with an
    // INTEGER PRIMARY KEY can be reported under that column's name.
    if (!rowID.isEmpty())
      columns = QStringLiteral("%1 as %1, ").arg(rowID) + columns;
  }
  // Both values go in through one arg call, so a %1 or %2 inside a column or table name is not
  // taken for a placeholder.
  const QString sql = QStringLiteral("select %1 from %2").arg(columns, from);
  if (IsValidSQL(sql))
    return sql;
  // Tried when the plain select does not prepare: a full-text query by docid. If that does not
  // prepare either, the plain select is returned, so a non-empty result is no proof that the SQL
  // is valid.
  const QString match =
      QStringLiteral("select docid from %1 where %2 match '%'").arg(from, QuoteRawIdentifier(table.Name));
  return IsValidSQL(match) ? match : sql;
}
