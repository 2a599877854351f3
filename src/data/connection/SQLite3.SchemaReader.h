#pragma once
// The schema questions of one connection: which tables, views, indexes and triggers a schema holds,
// whether an object exists and of which kind it is, its stored CREATE text, the columns, keys and
// indexes of a table, the field definitions of a prepared statement, and where each result column of
// a SELECT comes from. Owned by the connection and reached through TDLSQLiteDatabase::Schema(); the
// answers come from the connection's schema snapshot (TSQLiteSchemaSnapshot) and from statements it
// runs on that connection.
//
//   SQLite3.SchemaReader.cpp            lists, existence, kinds, stored DDL
//   SQLite3.SchemaReader.Tables.cpp     columns, keys, indexes, row ids, the default SELECT
//   SQLite3.SchemaReader.FieldDefs.cpp  field records and definitions, declared types
//   SQLite3.SchemaReader.ColumnInfo.cpp which table and column each result column comes from, keys

#include "DB.IndexDefs.h"
#include "Data.QualifiedName.h"
#include "SQLite3.FieldRecords.h"
#include "SQLite3.InfoRecs.h"
#include "SQLite3.Types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDLSQLiteDatabase;
class TSQLiteSQLHandle;

class TSQLiteSchemaReader {
public:
  explicit TSQLiteSchemaReader(TDLSQLiteDatabase& Database) : FDatabase(Database) {}
  TSQLiteSchemaReader(const TSQLiteSchemaReader&) = delete;
  TSQLiteSchemaReader& operator=(const TSQLiteSchemaReader&) = delete;

  // ---- Schema objects -------------------------------------------------------------------------------
  // Names passed in are SQL text ("s"."t", [t], t; no schema means main), or a TQualifiedName parsed
  // from such a text once by the caller; names handed out are raw names quoted only where needed,
  // qualified where asked. A name is compared exactly (ASCII letters without case, as the engine
  // does) and only ever reaches SQL as a bound value or raw-quoted.
  // Lists are appended to, sorted by the locale without case, ties by the exact text.

  // Plain tables, then virtual (and, when asked, shadow) tables. Marks, when given, receives per
  // appended entry whether it is virtual or a shadow table.
  void GetTableNames(const QString& DatabaseName, QStringList& TableNames, bool SystemTables, bool ShadowTables,
                     bool QualifyTableNames, QList<bool>* Marks = nullptr);
  // Every attached schema, qualified, no shadow tables.
  void GetTableNames(QStringList& List, bool SystemTables);
  void GetViewNames(const QString& DatabaseName, QStringList& ViewNames, bool QualifyViewNames);
  void GetViewNames(QStringList& List);
  void GetIndexNames(const QString& DatabaseName, QStringList& IndexNames, bool SystemIndexes,
                     bool QualifyIndexNames);
  void GetIndexNames(QStringList& List, bool SystemIndexes);
  // The indexes of one table, raw names, in the engine's order.
  void GetIndexNames(const QString& TableName, QStringList& IndexNames);
  void GetTriggerNames(const QString& DatabaseName, QStringList& TriggerNames, bool QualifyTriggerNames);
  void GetTriggerNames(QStringList& List);
  // The triggers of one table stored in its own schema, raw names.
  void GetTriggerNames(const QString& TableName, QStringList& TriggerNames);
  // The temporary triggers acting on the table.
  void GetTemporaryTriggerNames(const QString& TableName, QStringList& TriggerNames);

  bool TableExists(const QString& TableName);
  bool TableExists(const TQualifiedName& Table);
  bool ViewExists(const QString& ViewName);
  bool ViewExists(const TQualifiedName& View);
  // True only when an object's stored name equals the argument exactly (a qualified one never does).
  bool ObjectExists(const QString& ObjectName);
  bool IsTemporaryTable(const QString& TableName) const;
  bool IsTemporaryView(const QString& ViewName) const;
  bool IsTempTrigger(const QString& TriggerName);
  bool IsSystemTable(const QString& TableName) const;
  bool IsVirtualTable(const QString& TableName);
  bool IsVirtualTable(const QString& TableName, QString& ModuleName);
  bool IsWithoutRowID(const QString& TableName);
  bool IsWithoutRowID(const TQualifiedName& Table);
  bool IsStrict(const QString& TableName);
  bool IsStrict(const TQualifiedName& Table);
  bool IsFtsVirtualTable(const QString& TableName);
  bool IsFtsShadowTable(const QString& TableName);
  bool IsRtreeShadowTable(const QString& TableName);
  bool CanModifyTable(const QString& TableName);
  bool CanModifyTable(const TQualifiedName& Table);

  // The stored CREATE text; empty when there is none. OwnerName's schema, when given, wins. From the
  // schema snapshot.
  QString GetObjectDDL(const QString& OwnerName, const QString& ObjectName);
  QString GetObjectDDL(const TQualifiedName& Object);
  QString GetTriggerDDL(const QString& OwnerName, const QString& ObjectName, bool IsTemporary);
  // Prefix + 1, 2, ...: the first that names no table of the schema (unqualified).
  QString GetUniqueTableName(const QString& DatabaseName, const QString& Prefix);
  void DropTable(const QString& TableName);
  void DropView(const QString& ViewName);

  // ---- Table structure (SQLite3.SchemaReader.Tables.cpp) ----------------------------------------------
  // Column and index names handed out are raw; pass them back raw (IndexName, Fields).

  // The result column names of SQL, prepared and never stepped.
  void GetFieldNamesFromSQL(const QString& SQL, QStringList& List);
  void GetFieldNamesFromTable(const QString& TableName, QStringList& List);
  void GetFieldNamesFromTable(const TQualifiedName& Table, QStringList& List);
  // The stored columns (hidden ones left out), appended.
  void GetDataFieldNamesFromTable(const QString& DatabaseName, const QString& TableName, QStringList& List);
  void GetDataFieldNamesFromTable(const QString& TableName, QStringList& List);
  void GetDataFieldNamesFromTable(const TQualifiedName& Table, QStringList& List);
  void GetFields(const QString& TableName, TFieldRecordArray& FieldRecs);
  // An empty IndexName gives the primary key's columns in key order.
  void GetIndexFields(const QString& TableName, const QString& IndexName, QStringList& Fields);
  void GetIndexFields(const TQualifiedName& Table, const QString& IndexName, QStringList& Fields);
  // The indexes made by CREATE INDEX.
  void GetIndexes(const QString& TableName, QStringList& Indexes);
  // The primary key first, then the indexes by name.
  void GetIndexes(const QString& TableName, TIndexRecordArray& IndexRecs);
  void UpdateIndexDefs(const QString& TableName, TIndexDefs& IndexDefs);
  void UpdateIndexDefs(const TQualifiedName& Table, TIndexDefs& IndexDefs);
  // "rowid", "_rowid_", "oid" minus the table's column names; none for a WITHOUT ROWID table or a view.
  void GetRowIDFields(const QString& TableName, QStringList& List);
  void GetRowIDFields(const TQualifiedName& Table, QStringList& List);
  QString GetRowIDFieldName(const QString& TableName);
  QString GetRowIDFieldName(const TQualifiedName& Table);
  bool IsRowIDField(const QString& TableName, const QString& FieldName);
  bool IsRowIDField(const TQualifiedName& Table, const QString& FieldName);
  // select [rowid as rowid, ] fields or * from the table. Fields may be null.
  QString GetSelectSQL(const QString& TableName, const QStringList* Fields);

  // ---- Field definitions (SQLite3.SchemaReader.FieldDefs.cpp) -----------------------------------------

  // One record per result column of the handle's prepared statement. TableName is the table a table
  // data set reads (empty for any other): its columns' NOT NULL carry over and a result column that
  // is none of them is Generated.
  void GetFieldRecs(TSQLiteSQLHandle* SQLHandle, TFieldRecordArray& Fields, const QString& TableName = QString());
  void GetFieldsFromSQL(const QString& SQL, TFieldRecordArray& Fields);
  // Rebuilds FieldDefs from the prepared statement.
  void InitializeFieldDefs(TSQLiteSQLHandle* SQLHandle, TSQLiteFieldDefs& FieldDefs,
                           const QString& TableName = QString());
  // Result column name to declared type ("" when none); the later of two equal names wins.
  void GetDeclaredTypes(TSQLiteSQLHandle* SQLHandle, QHash<QString, QString>& DeclaredTypes);
  void SQLStrToDataType(const QString& DeclaredType, QString& TypeName, QString& Size, QString& Scale) const;
  void SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, QString& Size, QString& Scale) const;
  void SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, int& Size, int& Scale) const;
  QString DataTypeToSQLStr(TFieldType DataType) const;
  QString DataTypeToSQLStr(TFieldType DataType, int Size, int Scale) const;

  // ---- Column information of the SQL data sets (SQLite3.SchemaReader.ColumnInfo.cpp) --------------

  // One record per result column of SQL (in result order) and one per source table. KeepColumn, when
  // given, answers whether the data set that will show the rows has a field of a column's final name;
  // the records of columns it answers false for are dropped. Prepared, when given, holds SQL prepared
  // already: its columns are read instead of preparing the text again.
  void GetFieldInfoFromSQL(const QString& SQL, TFieldInfoRecs& FieldInfoRecs, TTableInfoRecs& TableInfoRecs,
                           const std::function<bool(const QString& FinalName)>& KeepColumn,
                           const TSQLiteSQLHandle* Prepared = nullptr);
  // The rowid name of the table, else its primary-key columns joined by ";"; empty when it has neither.
  QString GetKeyFieldNames(const QString& TableName);

private:
  // The snapshot's reading of the facts runs its statements through the reader.
  friend class TSQLiteSchemaSnapshot;

  // Schema and name below are raw.
  bool DatabaseExists(const QString& Schema) const;
  QStringList SchemaNames() const;
  // Runs SQL as exactly one statement with its texts bound to ?1, ?2, ...
  void QueryRows(const QString& SQL, const QStringList& Values, const std::function<void(sqlite3_stmt*)>& OnRow);
  QStringList QueryColumn(const QString& SQL, const QStringList& Values = QStringList());
  // Execute of a generated statement that must be exactly one.
  void ExecuteOne(const QString& SQL);
  void GetObjectNames(const QString& DatabaseName, const QString& Type, bool SystemObjects, bool Qualify,
                      QStringList& Names);
  QString ObjectDDL(const QString& Schema, const QString& Name);
  bool IsVirtualTableRaw(const QString& Schema, const QString& Name, QString* ModuleName);
  bool IsFtsShadowTableRaw(const QString& Schema, const QString& Name);
  bool IsRtreeShadowTableRaw(const QString& Schema, const QString& Name);
  bool TableExistsRaw(const QString& Schema, const QString& Name);

  // The object a raw name stands for in the snapshot's schema (main when empty): its type ("table",
  // "view", "index"; empty when nothing but a trigger has the name) and its stored SQL (the
  // trigger's when only a trigger has the name).
  struct TObjectRow {
    QString Kind;
    QString DDL;
  };
  TObjectRow ObjectRow(const QString& Schema, const QString& Name);

  TDLSQLiteDatabase& FDatabase;
};
