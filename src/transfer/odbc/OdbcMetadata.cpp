/*
 * Reads tables, columns, keys and indexes of an ODBC source through the driver's catalog functions
 * and turns them into schema items for a SQLite destination. A refresh of the metadata first lists
 * the source's tables, then brings the table items in line with that list and has them read their
 * own columns and indexes. Table items reach the connection and the type mappings through their
 * metadata pointer, so metadata, database and mappings must be set before a refresh. Catalog calls
 * take raw names, while items hold quoted text, so names are converted on the way in and out.
 */
#include "OdbcMetadata.h"

#include "OdbcApi.h"
#include "Data.DataSetData.h"
#include "Data.QuoteTools.h"
#include "DbCommon.TypeMapping.h"

#include <QMap>
#include <algorithm>

bool SameOdbcName(const QString& A, const QString& B) { return A == B; }

// The result points into the list's vector, so it holds only until the next AddItem or Clear.
const TOdbcList::TOdbcItem* TOdbcList::FindItem(const QString& Schema, const QString& Name) const {
  for (const TOdbcItem& item : FItems)
    if (SameOdbcName(item.Schema, Schema) && SameOdbcName(item.Name, Name))
      return &item;
  return nullptr;
}

QString OdbcColumnSQLType(const TDLTypeMappings& Mappings, int SQLType, int Precision, int Scale) {
  const TFieldType fieldType = OdbcTypeToFieldType(SQLType, Precision, Scale, true);
  // A BCD value of precision 18 is declared TEXT, one of precision 10 goes on to the normal
  // mapping below. Mappings that do not know TEXT get their own type for wide strings instead.
  if ((fieldType == ftBCD || fieldType == ftFMTBcd) && (Precision <= 0 || Precision > 15))
    return Mappings.FindDeclaredType(QStringLiteral("TEXT")) ? QStringLiteral("TEXT")
                                                             : Mappings.DataTypeToSQLStr(ftWideString);
  // The field type is first narrowed to one the SQLite data set supports, because the mappings are
  // asked for the declared type of that stored type, not of the source's.
  const TFieldType stored =
      TDLDataSetData::DataTypeToSupportedDataType(fieldType, TDLDataSetData::DefaultSupportedTypes());
  return Mappings.DataTypeToSQLStr(stored);
}

namespace {

// The binary types belong here too: for them, as for text, the catalog's column size is a length
// and becomes the field's size, not a precision.
bool IsCharacterType(int SQLType) {
  switch (SQLType) {
  case SQL_CHAR:
  case SQL_VARCHAR:
  case SQL_LONGVARCHAR:
  case SQL_WCHAR:
  case SQL_WVARCHAR:
  case SQL_WLONGVARCHAR:
  case SQL_BINARY:
  case SQL_VARBINARY:
  case SQL_LONGVARBINARY:
    return true;
  default:
    return false;
  }
}

// A catalog function's pattern argument that matches exactly the name: the driver's escape before
// every wildcard and before the escape itself.
QString LiteralPattern(const QString& Name, const QString& Escape) {
  // Without an escape nothing can be made literal, so wildcards stay active; RefreshFields
  // therefore compares the names in every row it gets.
  if (Escape.isEmpty())
    return Name;
  QString result;
  for (const QChar c : Name) {
    // With a backslash as the escape, my_tab becomes my\_tab and a\b becomes a\\b.
    if (c == u'_' || c == u'%' || Escape.contains(c))
      result += Escape;
    result += c;
  }
  return result;
}

// An empty text is passed as null (no restriction): the schema of a source without schemas.
struct TArg {
  std::vector<SQLWCHAR> Text;
  bool Null;
  // ToWide ends the text with a terminator, which Length leaves out: "abc" is held as 4 units and
  // passed with length 3. The driver gets a pointer into Text, so the TArg must outlive the call
  // it is passed to.
  explicit TArg(const QString& Value) : Text(odbc::ToWide(Value)), Null(Value.isEmpty()) {}
  SQLWCHAR* Data() { return Null ? nullptr : Text.data(); }
  SQLSMALLINT Length() const { return Null ? 0 : SQLSMALLINT(Text.size() - 1); }
};

// Drivers list some catalog tables as plain tables: those of the standard and the PostgreSQL catalog
// schemas, and the engine's own sqlite_ tables (whose names a SQLite destination refuses anyway).
bool IsSystemTableName(const QString& Schema, const QString& Name) {
  return Schema.compare(QLatin1String("information_schema"), Qt::CaseInsensitive) == 0 ||
         Schema.compare(QLatin1String("pg_catalog"), Qt::CaseInsensitive) == 0 ||
         Name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

TOdbcDatabase* CheckedDatabase(TOdbcMetadata* Metadata) {
  Assert(Metadata && Metadata->Database(), QStringLiteral("No database"));
  return Metadata->Database();
}

// From the driver's raw name to the item's text; UnquoteIdentifier is the way back, used before a
// name is compared with a raw one or given to a catalog function.
QString ItemName(const QString& Raw) { return QuoteRawIdentifierIfNeeded(Raw); }

} // namespace

// ---- Tables ------------------------------------------------------------------------------------

TQualifiedName TOdbcTableInfo::SourceName() const { return {FTableSchema, UnquoteIdentifier(TableName())}; }

std::unique_ptr<TBaseIndexInfo> TOdbcTableInfo::CreateIndexInfo() const { return std::make_unique<TOdbcIndexInfo>(); }

void TOdbcTableInfo::RefreshSchema() {
  RefreshFields();
  RefreshIndexes();
}

void TOdbcTableInfo::RefreshFields() {
  TOdbcDatabase* database = CheckedDatabase(FMetadata);
  Assert(FMetadata->TypeMappings() != nullptr, QStringLiteral("No type mappings"));
  const TDLTypeMappings& mappings = *FMetadata->TypeMappings();
  Fields()->Clear();
  const TQualifiedName source = SourceName();
  std::unique_ptr<odbc::THandle> statement = database->Connection()->NewStatement();
  SQLHSTMT stmt = statement->Get();
  // SQLColumnsW reads schema and table as search patterns, so an unescaped my_tab would also match
  // myXtab. The escape character differs between drivers and has to be asked for.
  const QString escape = odbc::InfoText(database->Connection()->Handle(), SQL_SEARCH_PATTERN_ESCAPE);
  TArg schema(LiteralPattern(source.Schema, escape));
  TArg table(LiteralPattern(source.Name, escape));
  odbc::Check(SQLColumnsW(stmt, nullptr, 0, schema.Data(), schema.Length(), table.Data(), table.Length(), nullptr, 0),
              SQL_HANDLE_STMT, stmt);
  struct TOrdered {
    qint64 Ordinal;
    std::unique_ptr<TBaseFieldInfo> Field;
  };
  std::vector<TOrdered> ordered;
  // The row number counts skipped rows too; it serves only as a sort key where the driver gives no
  // ordinal.
  for (int row = 0;; ++row) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA)
      break;
    odbc::Check(rc, SQL_HANDLE_STMT, stmt);
    // Read in column order: drivers need not answer SQLGetData out of it.
    const QString rowSchema = odbc::GetText(stmt, 2);
    const QString rowTable = odbc::GetText(stmt, 3);
    // A pattern argument the driver did not take literally may bring other tables' columns.
    if (rowTable != source.Name || (!source.Schema.isEmpty() && rowSchema != source.Schema))
      continue;
    const QString name = odbc::GetText(stmt, 4);
    const int dataType = int(odbc::GetInteger(stmt, 5));
    bool sizeNull = false, scaleNull = false, ordinalNull = false;
    const qint64 columnSize = odbc::GetInteger(stmt, 7, 0, &sizeNull);
    const qint64 digits = odbc::GetInteger(stmt, 9, 0, &scaleNull);
    // A missing value counts as unknown, and only a definite SQL_NO_NULLS makes the column NOT
    // NULL below. A wrong NOT NULL would make the destination refuse rows.
    const qint64 nullable = odbc::GetInteger(stmt, 11, SQL_NULLABLE_UNKNOWN);
    const qint64 ordinal = odbc::GetInteger(stmt, 17, 0, &ordinalNull);

    std::unique_ptr<TBaseFieldInfo> field = CreateFieldInfo();
    field->SetFieldName(ItemName(name));
    field->SetSQLType(OdbcColumnSQLType(mappings, dataType, int(columnSize), int(digits)));
    if (IsCharacterType(dataType)) {
      // A length of 50 is kept as size 50; one over 8000, or none, leaves the field without a
      // size.
      const qint64 size = columnSize > 8000 ? 0 : columnSize;
      if (size > 0)
        field->SetSize(QString::number(size));
    } else if ((dataType == SQL_DECIMAL || dataType == SQL_NUMERIC) && field->SQLType() != QLatin1String("TEXT")) {
      if (columnSize != 0)
        field->SetPrecision(QString::number(columnSize));
      if (digits != 0)
        field->SetScale(QString::number(digits));
    }
    field->SetNotNull(nullable == SQL_NO_NULLS);
    // Ordinals count from 1 and rows from 0, so one is taken off to put both on the same scale:
    // ordinals 3, 1, 2 sort as 2, 0, 1.
    ordered.push_back({ordinalNull ? qint64(row) : ordinal - 1, std::move(field)});
  }
  // A stable sort leaves columns with equal keys in the order the driver sent them.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TOrdered& a, const TOrdered& b) { return a.Ordinal < b.Ordinal; });
  Fields()->BeginUpdate();
  // Ends the update on an exception as well, so that the list is not left in its updating state.
  auto endUpdate = ScopeExit([this] { Fields()->EndUpdate(); });
  for (TOrdered& item : ordered)
    Fields()->Add(item.Field.release());
}

void TOdbcTableInfo::RefreshIndexes() {
  TOdbcDatabase* database = CheckedDatabase(FMetadata);
  Indexes()->Clear();
  const TQualifiedName source = SourceName();
  // The primary key's name and columns in key order, to mark its index (or to make one where the
  // driver lists none, or lists it under another name).
  QString primaryKey;
  QStringList keyColumns;
  {
    // The block frees this statement before the one for the indexes is opened. SQLPrimaryKeysW and
    // SQLStatisticsW take plain names, not patterns, so nothing is escaped here.
    std::unique_ptr<odbc::THandle> statement = database->Connection()->NewStatement();
    SQLHSTMT stmt = statement->Get();
    TArg schema(source.Schema);
    TArg table(source.Name);
    const SQLRETURN rc =
        SQLPrimaryKeysW(stmt, nullptr, 0, schema.Data(), schema.Length(), table.Data(), table.Length());
    // A driver without primary keys answers with an error; the indexes are still read.
    QMap<qint64, QString> ordered;
    if (odbc::Succeeded(rc))
      while (odbc::Succeeded(SQLFetch(stmt))) {
        const QString rowTable = odbc::GetText(stmt, 3);
        const QString column = odbc::GetText(stmt, 4);
        // Without a sequence number the column goes after those already read: with two in the map
        // it gets 3. The map then yields the columns in key order, whatever order the rows came
        // in.
        const qint64 sequence = odbc::GetInteger(stmt, 5, ordered.size() + 1);
        const QString name = odbc::GetText(stmt, 6);
        if (rowTable != source.Name || column.isEmpty())
          continue;
        ordered.insert(sequence, column);
        if (primaryKey.isEmpty())
          primaryKey = name;
      }
    keyColumns = ordered.values();
  }
  std::unique_ptr<odbc::THandle> statement = database->Connection()->NewStatement();
  SQLHSTMT stmt = statement->Get();
  TArg schema(source.Schema);
  TArg table(source.Name);
  odbc::Check(SQLStatisticsW(stmt, nullptr, 0, schema.Data(), schema.Length(), table.Data(), table.Length(),
                             SQL_INDEX_ALL, SQL_QUICK),
              SQL_HANDLE_STMT, stmt);
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA)
      break;
    odbc::Check(rc, SQL_HANDLE_STMT, stmt);
    bool nonUniqueNull = false;
    // An unknown uniqueness counts as not unique; a false ixUnique would make the destination
    // reject rows that the source accepts.
    const qint64 nonUnique = odbc::GetInteger(stmt, 4, 1, &nonUniqueNull);
    const QString indexName = odbc::GetText(stmt, 6);
    const qint64 type = odbc::GetInteger(stmt, 7, SQL_TABLE_STAT);
    const QString columnName = odbc::GetText(stmt, 9);
    const QString direction = odbc::GetText(stmt, 10);
    // Statistics rows describe the table itself and name no index; a row without a type is taken
    // for one of them.
    if (type == SQL_TABLE_STAT || indexName.trimmed().isEmpty() || columnName.isEmpty())
      continue;
    const QString name = ItemName(indexName);
    // The driver sends one row per index column, so an index over two columns arrives as two rows.
    // The first makes the item, the second finds it by name and only adds its column.
    TBaseIndexInfo* index = nullptr;
    for (int i = 0; i < Indexes()->Count() && !index; ++i)
      if (SameQualifiedName(Indexes()->Items(i)->IndexName(), name, false))
        index = Indexes()->Items(i);
    if (!index) {
      std::unique_ptr<TBaseIndexInfo> made = CreateIndexInfo();
      made->SetIndexName(name);
      TIndexOptions options;
      // Both names are still raw here; the item's name may already carry quotes.
      if (!primaryKey.isEmpty() && indexName == primaryKey)
        options |= ixPrimary;
      if (!nonUniqueNull && nonUnique == 0)
        options |= ixUnique;
      made->SetOptions(options);
      // The plain pointer stays usable after release because the list then holds the object.
      index = made.get();
      Indexes()->Add(made.release());
    }
    std::unique_ptr<TBaseIndexFieldInfo> column = index->CreateIndexFieldInfo();
    column->SetFieldName(ItemName(columnName));
    column->SetSortOrder(direction.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? QStringLiteral("DESC")
                                                                                          : QStringLiteral("ASC"));
    index->IndexFields()->Add(column.release());
  }
  if (keyColumns.isEmpty())
    return;
  // The key's own index, else a unique index over exactly its columns, else an index made for it.
  auto columnsOf = [](const TBaseIndexInfo* Index) {
    QStringList names;
    for (int j = 0; j < Index->IndexFields()->Count(); ++j)
      names.append(UnquoteIdentifier(Index->IndexFields()->Items(j)->FieldName()));
    return names;
  };
  TBaseIndexInfo* key = nullptr;
  for (int i = 0; i < Indexes()->Count() && !key; ++i)
    if (Indexes()->Items(i)->Options().testFlag(ixPrimary))
      key = Indexes()->Items(i);
  // The column lists are compared in order: a key on (a, b) is matched by a unique index on (a,
  // b), not by one on (b, a).
  for (int i = 0; i < Indexes()->Count() && !key; ++i)
    if (Indexes()->Items(i)->Options().testFlag(ixUnique) && columnsOf(Indexes()->Items(i)) == keyColumns)
      key = Indexes()->Items(i);
  if (!key) {
    std::unique_ptr<TBaseIndexInfo> made = CreateIndexInfo();
    // An unnamed key of table Orders becomes Orders_pkey.
    made->SetIndexName(ItemName(primaryKey.isEmpty() ? source.Name + QStringLiteral("_pkey") : primaryKey));
    for (const QString& name : keyColumns) {
      std::unique_ptr<TBaseIndexFieldInfo> column = made->CreateIndexFieldInfo();
      column->SetFieldName(ItemName(name));
      column->SetSortOrder(QStringLiteral("ASC"));
      made->IndexFields()->Add(column.release());
    }
    key = made.get();
    Indexes()->Add(made.release());
  }
  // Both flags are added to whatever the index has, so a key found by its name is unique even if
  // the driver did not say so, and one found by its columns becomes primary.
  key->SetOptions(key->Options() | ixPrimary | ixUnique);
}

// ---- Model -------------------------------------------------------------------------------------

void TOdbcMetadata::SetDatabase(TOdbcDatabase* Value) {
  if (Value == FDatabase)
    return;
  // Must come before the assignment: Disconnect closes the database FDatabase still points to and
  // drops the items read from it.
  Disconnect();
  FDatabase = Value;
}

void TOdbcMetadata::Disconnect() {
  Tables()->Clear();
  Views()->Clear();
  SplitTables();
  if (FDatabase)
    FDatabase->SetConnected(false);
}

std::unique_ptr<TBaseTableInfo> TOdbcMetadata::CreateTableInfo() { return std::make_unique<TOdbcTableInfo>(); }

void TOdbcMetadata::ListOdbcTables() {
  TOdbcDatabase* database = CheckedDatabase(this);
  std::unique_ptr<odbc::THandle> statement = database->Connection()->NewStatement();
  SQLHSTMT stmt = statement->Get();
  // Null for every argument means no restriction; types and system tables are sorted out row by
  // row below.
  odbc::Check(SQLTablesW(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_HANDLE_STMT, stmt);
  // Emptied only once the catalog call has been checked.
  FList.Clear();
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA)
      break;
    odbc::Check(rc, SQL_HANDLE_STMT, stmt);
    const QString schema = odbc::GetText(stmt, 2);
    const QString name = odbc::GetText(stmt, 3);
    const QString type = odbc::GetText(stmt, 4);
    const bool system = type == QLatin1String("SYSTEM TABLE") || IsSystemTableName(schema, name);
    if ((type == QLatin1String("TABLE") || type == QLatin1String("SYSTEM TABLE")) && (!system || IncludeSystemTables()))
      FList.AddItem(schema, name, system);
  }
}

void TOdbcMetadata::RefreshTables(QStringList& Errors) {
  ListOdbcTables();
  TBaseTableInfoList* tables = Tables();
  // Runs backwards because removing an item moves the later ones down, and a forward loop would
  // skip the next one.
  for (int i = tables->Count() - 1; i >= 0; --i) {
    auto* table = qobject_cast<TOdbcTableInfo*>(tables->Items(i));
    if (!table || !FList.FindItem(table->TableSchema(), UnquoteIdentifier(table->TableName())))
      RemoveTable(tables->Items(i));
  }
  for (int i = 0; i < FList.Count(); ++i) {
    const TOdbcList::TOdbcItem& item = FList.Items(i);
    TOdbcTableInfo* found = nullptr;
    for (int t = 0; t < tables->Count() && !found; ++t) {
      auto* table = qobject_cast<TOdbcTableInfo*>(tables->Items(t));
      if (table && SameOdbcName(table->TableSchema(), item.Schema) &&
          SameOdbcName(UnquoteIdentifier(table->TableName()), item.Name))
        found = table;
    }
    try {
      if (found) {
        // An item that is still listed is refreshed in place, so pointers to it, such as those
        // held by transfer options, stay valid.
        found->RefreshSchema();
        continue;
      }
      std::unique_ptr<TBaseTableInfo> made = CreateTableInfo();
      auto* table = static_cast<TOdbcTableInfo*>(made.get());
      table->SetTableName(ItemName(item.Name));
      table->SetTableSchema(item.Schema);
      // Needed before RefreshSchema, which finds the connection and the mappings through it.
      table->SetMetadata(this);
      table->SetIsSystemTable(item.System);
      // Added before its schema is read: if that fails, the table stays in the list, the error is
      // recorded and the loop goes on with the next table.
      tables->Add(made.release());
      table->RefreshSchema();
    } catch (const Exception&) {
      AddRefreshError(Errors);
    }
  }
}
