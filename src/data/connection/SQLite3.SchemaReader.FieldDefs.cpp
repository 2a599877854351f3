// Field definitions from a prepared statement's result columns, and the translation between declared
// types and field types through the connection's own type mappings.

#include "SQLite3.SchemaReader.h"

#include "SQLite3.Database.h"

#include "DbCommon.TypeMapping.h"
#include "SQLite3.SchemaReader.Private.h"

#include <algorithm>

namespace {

// Reads the names and declared types of a prepared statement's result columns into records, then
// turns the records into field definitions. GetFieldRecs does the reading without stepping the
// statement and, when given a table name, compares the records with that table's own columns.
// InitializeFieldDefs builds on those records and settles size, memo types and read-only state.
// The SQLStrToDataType overloads reset their outputs before they ask the type mappings, so no
// value of an earlier call survives.
QString Utf16Text(const void* Text) { return EngineText16(Text); }

// A type outside this list gets size 0 in InitializeFieldDefs whatever its declaration says,
// ftGuid apart.
bool TakesSize(TFieldType DataType) {
  switch (DataType) {
  case ftString:
  case ftWideString:
  case ftBCD:
  case ftBytes:
  case ftVarBytes:
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFmtMemo:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftADT:
  case ftArray:
  case ftFMTBcd:
  case ftWideMemo:
    return true;
  default:
    return false;
  }
}

// The comparison ignores case, so "ID" and "id" count as the same field name.
bool HasFieldName(const TFieldRecordArray& Fields, const QString& Name) {
  for (const TFieldRecord& record : Fields)
    if (record.FieldName.compare(Name, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

} // namespace

void TSQLiteSchemaReader::GetFieldRecs(TSQLiteSQLHandle* SQLHandle, TFieldRecordArray& Fields, const QString& TableName) {
  Fields.clear();
  // A null handle and a handle without a statement end alike: Fields stays empty and no error is
  // raised.
  sqlite3_stmt* statement = SQLHandle ? SQLHandle->Statement() : nullptr;
  if (!statement)
    return;
  const int count = FDatabase.FSQLite3Driver->sqlite3_column_count(statement);
  for (int column = 0; column < count; ++column) {
    TFieldRecord record;
    // This type stands for columns with an empty declared type; for the others the last loop
    // replaces it.
    record.DataType = ftWideString;
    record.FullSQLType = Utf16Text(FDatabase.FSQLite3Driver->sqlite3_column_decltype16(statement, column));
    record.OriginalFieldName = Utf16Text(FDatabase.FSQLite3Driver->sqlite3_column_name16(statement, column));
    record.FieldName = record.OriginalFieldName;
    // Makes the field name unique among the records so far. For "select a, a, a" the names become
    // a, a_1 and a_2: the third column finds a and a_1 taken and stops at k = 2.
    for (int k = 1; HasFieldName(Fields, record.FieldName); ++k)
      record.FieldName = QStringLiteral("%1_%2").arg(record.OriginalFieldName).arg(k);
    Fields.append(record);
  }
  if (!TableName.isEmpty()) {
    TFieldRecordArray columns;
    GetFields(TableName, columns);
    for (TFieldRecord& record : Fields) {
      // The match is exact and uses the name after numbering. A second "id", by now "id_1", is
      // therefore not found unless the table has such a column, and is marked Generated, which
      // later makes the field read-only.
      const auto column = std::find_if(columns.cbegin(), columns.cend(),
                                       [&](const TFieldRecord& c) { return c.FieldName == record.FieldName; });
      if (column != columns.cend())
        record.Required = column->Required;
      else
        record.Generated = true;
    }
  }
  for (TFieldRecord& record : Fields) {
    record.Scale = -1;
    if (!record.FullSQLType.isEmpty()) {
      // Replaces the ftWideString set above, since the overload starts from ftUnknown.
      SQLStrToDataType(record.FullSQLType, record.DataType, record.Size, record.Scale);
      QString size;
      QString scale;
      // The second pass is for the type's name; its size and scale come as text and are dropped.
      SQLStrToDataType(record.FullSQLType, record.SQLType, size, scale);
    }
    record.Precision = record.Size;
  }
}

void TSQLiteSchemaReader::GetFieldsFromSQL(const QString& SQL, TFieldRecordArray& Fields) {
  FDatabase.CheckConnected();
  // The handle lives until the end of the method, because GetFieldRecs reads the column data from
  // its statement. Preparing is enough for that; no row is fetched.
  const std::unique_ptr<TSQLiteSQLHandle> handle = FDatabase.CreateSQLHandle(SQL);
  FDatabase.Prepare(handle.get());
  GetFieldRecs(handle.get(), Fields);
}

void TSQLiteSchemaReader::InitializeFieldDefs(TSQLiteSQLHandle* SQLHandle, TSQLiteFieldDefs& FieldDefs,
                                            const QString& TableName) {
  FieldDefs.clear();
  TFieldRecordArray records;
  GetFieldRecs(SQLHandle, records, TableName);
  for (const TFieldRecord& record : records) {
    TSQLiteFieldDef def;
    def.Name = record.FieldName;
    def.DataType = record.DataType;
    // Size must be settled before the memo test below, which takes a 0 as "no declared length".
    def.Size = record.DataType == ftGuid ? 38 : TakesSize(record.DataType) ? record.Size : 0;
    // A text column without a declared length is a memo.
    if (def.Size == 0 && def.DataType == ftString)
      def.DataType = ftMemo;
    else if (def.Size == 0 && def.DataType == ftWideString)
      def.DataType = ftWideMemo;
    def.Required = record.Required;
    def.Precision = record.Precision;
    def.Scale = record.Scale;
    def.OriginalFieldName = record.OriginalFieldName;
    def.FullSQLType = record.FullSQLType;
    def.SQLType = record.SQLType;
    def.DefaultValue = record.DefaultValue;
    def.ReadOnly = record.Generated;
    FieldDefs.append(def);
  }
}

void TSQLiteSchemaReader::GetDeclaredTypes(TSQLiteSQLHandle* SQLHandle, QHash<QString, QString>& DeclaredTypes) {
  DeclaredTypes.clear();
  sqlite3_stmt* statement = SQLHandle ? SQLHandle->Statement() : nullptr;
  if (!statement)
    return;
  const int count = FDatabase.FSQLite3Driver->sqlite3_column_count(statement);
  // Keys are the engine's names without numbering, so of two columns with the same name the later
  // one's type replaces the earlier one's.
  for (int column = 0; column < count; ++column)
    DeclaredTypes.insert(Utf16Text(FDatabase.FSQLite3Driver->sqlite3_column_name16(statement, column)),
                         Utf16Text(FDatabase.FSQLite3Driver->sqlite3_column_decltype16(statement, column)));
}

void TSQLiteSchemaReader::SQLStrToDataType(const QString& DeclaredType, QString& TypeName, QString& Size,
                                         QString& Scale) const {
  TypeName.clear();
  Size.clear();
  Scale.clear();
  TDLTypeMappings::SQLStrToDataType(DeclaredType, TypeName, Size, Scale);
}

void TSQLiteSchemaReader::SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, QString& Size,
                                         QString& Scale) const {
  DataType = ftUnknown;
  Size.clear();
  Scale.clear();
  FDatabase.FTypeMappings->SQLStrToDataType(DeclaredType, DataType, Size, Scale);
}

void TSQLiteSchemaReader::SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, int& Size,
                                         int& Scale) const {
  DataType = ftUnknown;
  Size = 0;
  // -1 marks a scale that was not declared, which keeps it apart from a declared scale of 0.
  Scale = -1;
  FDatabase.FTypeMappings->SQLStrToDataType(DeclaredType, DataType, Size, Scale);
}

QString TSQLiteSchemaReader::DataTypeToSQLStr(TFieldType DataType) const {
  return FDatabase.FTypeMappings->DataTypeToSQLStr(DataType);
}

QString TSQLiteSchemaReader::DataTypeToSQLStr(TFieldType DataType, int Size, int Scale) const {
  return FDatabase.FTypeMappings->DataTypeToSQLStr(DataType, Size, Scale);
}
