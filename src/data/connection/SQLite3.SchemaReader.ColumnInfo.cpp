// Column information of a SELECT: for each result column its source table and column, its declared
// and field type and whether it can be written; for each source table how its rows are identified.
#include "SQLite3.SchemaReader.h"

#include "SQLite3.Database.h"
#include "SQLite3.RowIdentity.h"

#include "Data.QuoteTools.h"
#include "DbCommon.TypeMapping.h"
#include "SQLite3.Parser.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <QSet>

namespace {

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool ContainsName(const QStringList& names, const QString& name) {
  for (const QString& n : names)
    if (SameText(n, name))
      return true;
  return false;
}

QString ColumnText16(const void* text) { return EngineText16(text); }

} // namespace

// ---- Row identity ------------------------------------------------------------------------------------

namespace SQLiteRowIdentity {

bool ViewExists(TDLSQLiteDatabase* db, const TQualifiedName& table) { return db->Schema().ViewExists(table); }

QStringList ColumnNames(TDLSQLiteDatabase* db, const TQualifiedName& table) {
  QStringList names;
  db->Schema().GetFieldNamesFromTable(table, names);
  return names;
}

QStringList RowIDFields(TDLSQLiteDatabase* db, const TQualifiedName& table) {
  QStringList names;
  db->Schema().GetRowIDFields(table, names);
  return names;
}

QString RowIDFieldName(TDLSQLiteDatabase* db, const TQualifiedName& table) { return db->Schema().GetRowIDFieldName(table); }

bool IsRowIDField(TDLSQLiteDatabase* db, const TQualifiedName& table, const QString& fieldName) {
  // The name may come in quotes, so they are taken off before it is compared with the bare rowid
  // names.
  return db->Schema().IsRowIDField(table, UnquoteIdentifier(fieldName));
}

QStringList PrimaryKeyColumns(TDLSQLiteDatabase* db, const TQualifiedName& table) {
  QStringList names;
  // The empty index name asks for the primary key instead of a named index.
  db->Schema().GetIndexFields(table, QString(), names);
  return names;
}

QStringList DataColumnNames(TDLSQLiteDatabase* db, const TQualifiedName& table) {
  QStringList names;
  db->Schema().GetDataFieldNamesFromTable(table, names);
  return names;
}

bool CanModifyTable(TDLSQLiteDatabase* db, const TQualifiedName& table) { return db->Schema().CanModifyTable(table); }

} // namespace SQLiteRowIdentity

// ---- Column information ------------------------------------------------------------------------------

QString TSQLiteSchemaReader::GetKeyFieldNames(const QString& TableName) {
  // A rowid name wins and is returned alone. Without one, an existing table gives its primary-key
  // columns joined by semicolons, unquoted, as in a;b for a key over a and b; a table that does
  // not exist gives an empty text.
  FDatabase.CheckConnected();
  FDatabase.Snapshot().BeginSchemaAnswers();
  auto endAnswers = ScopeExit([this] { FDatabase.Snapshot().EndSchemaAnswers(); });
  const TQualifiedName table = TQualifiedName::Parse(TableName);
  const QString rowID = SQLiteRowIdentity::RowIDFieldName(&FDatabase, table);
  if (!rowID.isEmpty())
    return rowID;
  if (!TableExists(table))
    return QString();
  return SQLiteRowIdentity::PrimaryKeyColumns(&FDatabase, table).join(u';');
}

void TSQLiteSchemaReader::GetFieldInfoFromSQL(const QString& SQL, TFieldInfoRecs& FieldInfoRecs,
                                            TTableInfoRecs& TableInfoRecs,
                                            const std::function<bool(const QString& FinalName)>& KeepColumn,
                                            const TSQLiteSQLHandle* Prepared) {
  FDatabase.CheckConnected();
  // The questions below ask about the same tables again and again.
  FDatabase.Snapshot().BeginSchemaAnswers();
  // Begin and End must pair on every way out, the early returns and a raised exception included,
  // hence the guard.
  auto endAnswers = ScopeExit([this] { FDatabase.Snapshot().EndSchemaAnswers(); });
  const TSQLiteParserRef parser = TSQLiteParser::GetParser(SQL);
  TFieldInfoRecs parsed;
  parser->GetFieldInfo(parsed, TableInfoRecs);

  std::vector<QStringList> tableColumns;
  for (const TTableInfoRec& table : TableInfoRecs)
    tableColumns.push_back(SQLiteRowIdentity::ColumnNames(&FDatabase, table.Table));

  // A column without a name is computed: it has no table whatever the statement reads.
  for (TFieldInfoRec& rec : parsed) {
    if (rec.FieldName.isEmpty()) {
      rec.TableIndex = -1;
      continue;
    }
    // A table found by the parser stays, and a star waits for its expansion below.
    if (rec.TableIndex >= 0 || rec.FieldName == QStringLiteral("*"))
      continue;
    // The first table that has the column wins: with t(a, b) and u(b, c), b goes to t (0) and c to
    // u (1). A name that no table has keeps its negative index.
    for (int t = 0; t < int(tableColumns.size()); ++t)
      if (ContainsName(tableColumns.at(t), rec.FieldName)) {
        rec.TableIndex = t;
        break;
      }
  }

  FieldInfoRecs.clear();
  for (const TFieldInfoRec& rec : parsed) {
    if (rec.FieldName != QStringLiteral("*")) {
      TFieldInfoRec& copy = FieldInfoRecs[AddFieldInfoRec(FieldInfoRecs)];
      copy.TableIndex = rec.TableIndex;
      copy.FieldName = rec.FieldName;
      copy.FieldAlias = rec.FieldAlias;
      continue;
    }
    // A star with a table index takes that table's columns only, one without takes those of every
    // table in statement order: over t(a, b) and u(c), a bare star becomes a, b, c. This keeps the
    // records in the order of the engine's result columns, which the count check below relies on.
    for (int t = 0; t < int(tableColumns.size()); ++t) {
      if (rec.TableIndex >= 0 && rec.TableIndex != t)
        continue;
      for (const QString& name : tableColumns.at(t)) {
        TFieldInfoRec& expanded = FieldInfoRecs[AddFieldInfoRec(FieldInfoRecs)];
        expanded.TableIndex = t;
        expanded.FieldName = name;
      }
    }
  }

  TSQLiteStatement own;
  // A statement the caller has prepared is only borrowed. Otherwise one is prepared into own,
  // which finalizes it on the way out; it is asked for its column descriptions and never stepped
  // here.
  sqlite3_stmt* statement = Prepared ? Prepared->Statement() : nullptr;
  if (!statement) {
    FDatabase.PrepareStatementChecked(SQL, own);
    statement = own;
  }
  const int columnCount = statement ? FDatabase.FSQLite3Driver->sqlite3_column_count(statement) : 0;
  // Names and result columns must line up one to one; when the analysis missed a column none of its
  // names can be trusted, and every column is read-only without origin.
  if (int(FieldInfoRecs.size()) != columnCount) {
    FieldInfoRecs.assign(std::size_t(columnCount), TFieldInfoRec());
    for (TFieldInfoRec& rec : FieldInfoRecs)
      rec.TableIndex = -1;
  }
  for (int i = 0; i < columnCount; ++i) {
    TFieldInfoRec& rec = FieldInfoRecs[std::size_t(i)];
    rec.OriginalFieldName = ColumnText16(FDatabase.FSQLite3Driver->sqlite3_column_name16(statement, i));
    rec.DeclaredType = ColumnText16(FDatabase.FSQLite3Driver->sqlite3_column_decltype16(statement, i));
    // A column without a declared type, such as an expression, stays a wide string. The size and
    // scale from the mapping are not kept.
    TFieldType type = ftWideString;
    int size = 0, scale = -1;
    if (!rec.DeclaredType.isEmpty())
      FDatabase.FTypeMappings->SQLStrToDataType(rec.DeclaredType, type, size, scale);
    rec.DataType = type;
  }
  // Makes the final names unique in any letter case by comparing each with those before it: a, A,
  // a become a, A_1, a_2, since for the third both a and a_1 are taken. The suffix always goes on
  // the engine's name, not on the last attempt.
  for (std::size_t i = 0; i < FieldInfoRecs.size(); ++i) {
    TFieldInfoRec& rec = FieldInfoRecs[i];
    rec.FinalName = rec.OriginalFieldName;
    for (int k = 1;; ++k) {
      bool taken = false;
      for (std::size_t j = 0; j < i && !taken; ++j)
        taken = SameText(FieldInfoRecs[j].FinalName, rec.FinalName);
      if (!taken)
        break;
      rec.FinalName = QStringLiteral("%1_%2").arg(rec.OriginalFieldName).arg(k);
    }
  }
  // Dropping columns has to wait until here: the records were matched to the engine's columns by
  // position, and the names were numbered over the full result, so a kept A_1 is still called A_1
  // when the a before it goes. From here on, positions count the kept columns only.
  if (KeepColumn)
    std::erase_if(FieldInfoRecs, [&KeepColumn](const TFieldInfoRec& rec) { return !KeepColumn(rec.FinalName); });

  // Generated columns: of a table, but neither an ordinary column nor a rowid alias.
  QHash<int, QStringList> dataColumns;
  for (TFieldInfoRec& rec : FieldInfoRecs) {
    if (rec.TableIndex < 0 || rec.TableIndex >= int(TableInfoRecs.size()))
      continue;
    const TQualifiedName& table = TableInfoRecs[std::size_t(rec.TableIndex)].Table;
    // The ordinary columns are asked for once per table, however many result columns come from it.
    if (!dataColumns.contains(rec.TableIndex))
      dataColumns.insert(rec.TableIndex, SQLiteRowIdentity::DataColumnNames(&FDatabase, table));
    rec.Generated = !ContainsName(dataColumns.value(rec.TableIndex), rec.FieldName) &&
                    !SQLiteRowIdentity::IsRowIDField(&FDatabase, table, rec.FieldName);
  }

  for (int t = 0; t < int(TableInfoRecs.size()); ++t) {
    TTableInfoRec& table = TableInfoRecs[std::size_t(t)];
    // RowIDIndex stays -1 when no kept column carries the rowid; RowIDField then still names the
    // first usable rowid name. With oid selected as the first column, the index becomes 0 and the
    // field oid. Views and tables without a rowid keep -1 and an empty name.
    table.RowIDIndex = -1;
    table.RowIDField.clear();
    if (SQLiteRowIdentity::ViewExists(&FDatabase, table.Table))
      continue;
    const QStringList rowIDs = SQLiteRowIdentity::RowIDFields(&FDatabase, table.Table);
    if (rowIDs.isEmpty())
      continue;
    table.RowIDField = rowIDs.first();
    for (int i = 0; i < int(FieldInfoRecs.size()); ++i)
      if (FieldInfoRecs[std::size_t(i)].TableIndex == t &&
          ContainsName(rowIDs, FieldInfoRecs[std::size_t(i)].FieldName)) {
        table.RowIDIndex = i;
        table.RowIDField = FieldInfoRecs[std::size_t(i)].FieldName;
        break;
      }
  }

  // Cleared up front, so that each return below leaves the key names empty: they are either
  // complete or absent.
  for (TTableInfoRec& table : TableInfoRecs) {
    table.OriginKeyFieldNames.clear();
    table.KeyFieldNames.clear();
  }
  if (TableInfoRecs.size() != 1 || !parser->IsSimpleSelect())
    return;
  TTableInfoRec& table = TableInfoRecs.front();
  const TQualifiedName& tableName = table.Table;
  // A column renamed by an alias ends the search for a key, though an alias differing only in
  // letter case does not. So does a result name that occurs twice, unless it is a rowid name.
  for (std::size_t i = 0; i < FieldInfoRecs.size(); ++i) {
    const TFieldInfoRec& rec = FieldInfoRecs[i];
    if (!rec.FieldAlias.isEmpty() && !SameText(rec.FieldAlias, rec.FieldName))
      return;
    for (std::size_t j = 0; j < i; ++j)
      if (SameText(FieldInfoRecs[j].OriginalFieldName, rec.OriginalFieldName) &&
          !SQLiteRowIdentity::IsRowIDField(&FDatabase, tableName, rec.OriginalFieldName))
        return;
  }
  const QStringList keys = SQLiteRowIdentity::PrimaryKeyColumns(&FDatabase, tableName);
  if (keys.isEmpty())
    return;
  // Collected aside and stored only after the loop, because part of a key does not identify a row:
  // with a key over a and b, a result holding only a gets no key names.
  QStringList keyFields, originKeys;
  for (const QString& key : keys) {
    const TFieldInfoRec* found = nullptr;
    for (const TFieldInfoRec& rec : FieldInfoRecs)
      if (rec.TableIndex == 0 && SameText(rec.OriginalFieldName, key) && SameText(rec.FieldName, key)) {
        found = &rec;
        break;
      }
    if (!found)
      return;
    // The two lists run in parallel in key order: the table's own column name, and the name that
    // column has in the result. They can differ: when a is selected twice and only the second is
    // kept, the key column a is found in the result as a_1.
    originKeys << QuoteRawIdentifier(key);
    keyFields << QuoteRawIdentifier(found->FinalName);
  }
  table.OriginKeyFieldNames = originKeys.join(u';');
  table.KeyFieldNames = keyFields.join(u';');
}
