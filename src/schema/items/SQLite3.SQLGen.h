#pragma once
// The DDL statement builder: schema items and names turned into single statements. Every routine
// fills statement objects of the SQL layer and answers their text, so keyword case, identifier
// quoting and layout follow the one writer; only INSERT ... SELECT is written with the writer's
// appends directly. No routine runs SQL.
//
// Names in the items are SQL text quoted only where needed. A name that is not one well-formed name
// token (a raw name handed in by code, say a"b or "x" = 0; --") is written as the raw name in quotes,
// so that it names exactly that object and can never become SQL.

#include "SQLite3.Metadata.Items.h"

#include <QString>

// One source-to-destination column pair for copying rows between two tables.
class TColumnMapping : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString SourceField MEMBER SourceField)
  Q_PROPERTY(QString DestField MEMBER DestField)
  Q_PROPERTY(bool IsRowID MEMBER IsRowID)

public:
  Q_INVOKABLE explicit TColumnMapping(QObject* parent = nullptr) : QObject(parent) {}

  QString SourceField;
  QString DestField;
  // The pair maps the rowids of the two tables.
  bool IsRowID = false;
};

class TColumnMappingList : public TDroqObjectList<TColumnMapping> {
  Q_OBJECT
public:
  Q_INVOKABLE TColumnMappingList() = default;
  Q_INVOKABLE explicit TColumnMappingList(bool AOwnsObjects) : TDroqObjectList<TColumnMapping>(AOwnsObjects) {}
};

// CREATE TABLE of a database-neutral table: names, types, (unless ColumnsOnly) NOT NULL, and the
// primary key of the index marked ixPrimary as a table constraint, under NewTableName when it is not
// empty.
QString GetBaseCreateTableSQL(const TBaseTableInfo* TableInfo, bool ColumnsOnly, const QString& NewTableName);
// CREATE TABLE of an SQLite table; ColumnsOnly leaves out every constraint. A key is never dropped:
// a single primary-key column or a foreign key that names no column is written as a table
// constraint (the engine then names the problem); AUTOINCREMENT that cannot be written raises.
QString GetCreateTableSQL(const TSQLiteTableInfo* TableInfo, bool ColumnsOnly);
QString GetBaseCreateIndexSQL(const TBaseTableInfo* TableInfo, const TBaseIndexInfo* IndexInfo,
                              const QString& NewTableName);
QString GetCreateIndexSQL(const TSQLiteTableInfo* TableInfo, const TSQLiteIndexInfo* IndexInfo);
// Empty for a trigger whose body is blank.
QString GetCreateTriggerSQL(const QString& OwnerName, const TSQLiteTriggerInfo* TriggerInfo);
QString GetTableTriggerSQL(const TBaseTableInfo* TableInfo, const TSQLiteTriggerInfo* TriggerInfo);
QString GetViewTriggerSQL(const TBaseViewInfo* ViewInfo, const TSQLiteTriggerInfo* TriggerInfo);
// CREATE TABLE, each index and each trigger, every statement ended by ";", blank lines between.
QString GetTableGeneratedSQL(const TSQLiteTableInfo* TableInfo);
QString GetCreateViewSQL(const TSQLiteViewInfo* ViewInfo);
QString GetViewGeneratedSQL(const TSQLiteViewInfo* ViewInfo);
QString GetCreateVirtualTableSQL(const TSQLiteVirtualTableInfo* TableInfo);

QString GetDeleteSQL(const QString& Schema, const QString& TableName);
QString GetDeleteTableSQL(const TBaseTableInfo* TableInfo);
QString GetDeleteVirtualTableSQL(const TSQLiteVirtualTableInfo* TableInfo);
QString GetDropTableSQL(const QString& Schema, const QString& TableName);
QString GetDropTableItemSQL(const TBaseTableInfo* TableInfo);
QString GetDropVirtualTableSQL(const TSQLiteVirtualTableInfo* TableInfo);
QString GetDropIndexSQL(const TBaseTableInfo* TableInfo, const TBaseIndexInfo* IndexInfo);
QString GetDropTriggerSQL(const QString& Schema, const TBaseTriggerInfo* TriggerInfo);
QString GetDropTableTriggerSQL(const TBaseTableInfo* TableInfo, const TBaseTriggerInfo* TriggerInfo);
QString GetDropViewSQL(const TBaseViewInfo* ViewInfo);
QString GetDropViewSQL(const QString& Schema, const QString& ViewName);
// ALTER TABLE old RENAME TO new; a schema on NewName is dropped.
QString GetRenameTableSQL(const QString& OldFullName, const QString& NewName);
QString GetRenameTableItemSQL(const TBaseTableInfo* TableInfo, const QString& NewName);
// ALTER TABLE t RENAME COLUMN: the table's name as GetRenameTableSQL takes it, the columns as items hold them.
QString GetRenameColumnSQL(const QString& TableFullName, const QString& OldName, const QString& NewName);
// ALTER TABLE t DROP COLUMN, named as GetRenameColumnSQL names them.
QString GetDropColumnSQL(const QString& TableFullName, const QString& ColumnName);
QString GetRenameVirtualTableSQL(const TSQLiteVirtualTableInfo* TableInfo, const QString& NewName);

QString GetBeginSQL();
QString GetCommitSQL();
QString GetSavepointSQL(const QString& Name);
QString GetRollbackToSQL(const QString& Name);
QString GetReleaseSQL(const QString& Name);

// INSERT INTO dest(DestFields) SELECT SourceFields FROM source; IsRowID is not read.
QString GetInsertSelectSQL(const QString& SourceTable, const QString& DestTable, const TColumnMappingList& Mappings);
// PRAGMA [schema.]name [= value]: a whole number bare, any other value as a string literal.
QString GetPragmaSQL(const QString& Schema, const QString& PragmaName, const QString& Value);
QString GetIntPragmaSQL(const QString& Schema, const QString& PragmaName, int Value);
