#pragma once
// The items of the SQLite schema model: the database-neutral items extended with everything an SQLite
// CREATE statement can say (constraint names, conflict clauses, collations, generated columns, keys,
// partial and expression indexes, trigger timing and body, view column lists, virtual-table modules).
//
// Tables, views and virtual tables keep GeneratedSQL, their complete CREATE script, in step with
// every change anywhere below them: each notification that reaches the item rebuilds it, except
// inside BeginUpdate/EndUpdate, where the rebuild happens once at the end. See docs/schema-items.md.
//
// Names are SQL text quoted only where needed, as the schema model holds them.

#include "DbCommon.BaseMetadata.h"

#include <QStringList>

// A column of an SQLite table.
class TSQLiteFieldInfo : public TBaseFieldInfo {
  Q_OBJECT
  Q_PROPERTY(TIdentString NotNullConstraintName READ NotNullConstraintName WRITE SetNotNullConstraintName)
  Q_PROPERTY(QString NotNullConflictClause READ NotNullConflictClause WRITE SetNotNullConflictClause)
  Q_PROPERTY(bool Unique READ Unique WRITE SetUnique)
  Q_PROPERTY(TIdentString UniqueConstraintName READ UniqueConstraintName WRITE SetUniqueConstraintName)
  Q_PROPERTY(QString UniqueConflictClause READ UniqueConflictClause WRITE SetUniqueConflictClause)
  Q_PROPERTY(TIdentString CollateConstraintName READ CollateConstraintName WRITE SetCollateConstraintName)
  Q_PROPERTY(QString CollateValue READ CollateValue WRITE SetCollateValue)
  Q_PROPERTY(TIdentString DefaultConstraintName READ DefaultConstraintName WRITE SetDefaultConstraintName)
  Q_PROPERTY(QString GeneratedConstraintName READ GeneratedConstraintName WRITE SetGeneratedConstraintName)
  Q_PROPERTY(QString GeneratedExpr READ GeneratedExpr WRITE SetGeneratedExpr)
  Q_PROPERTY(QString GeneratedStorage READ GeneratedStorage WRITE SetGeneratedStorage)
  Q_PROPERTY(QString FKDisplay READ FKDisplay WRITE SetFKDisplay)

public:
  Q_INVOKABLE explicit TSQLiteFieldInfo(QObject* parent = nullptr) : TBaseFieldInfo(parent) {}

  QString NotNullConstraintName() const { return FNotNullConstraintName; }
  void SetNotNullConstraintName(const QString& Value);
  QString NotNullConflictClause() const { return FNotNullConflictClause; }
  void SetNotNullConflictClause(const QString& Value);
  bool Unique() const { return FUnique; }
  void SetUnique(bool Value);
  QString UniqueConstraintName() const { return FUniqueConstraintName; }
  void SetUniqueConstraintName(const QString& Value);
  QString UniqueConflictClause() const { return FUniqueConflictClause; }
  void SetUniqueConflictClause(const QString& Value);
  QString CollateConstraintName() const { return FCollateConstraintName; }
  void SetCollateConstraintName(const QString& Value);
  QString CollateValue() const { return FCollateValue; }
  void SetCollateValue(const QString& Value);
  QString DefaultConstraintName() const { return FDefaultConstraintName; }
  void SetDefaultConstraintName(const QString& Value);
  QString GeneratedConstraintName() const { return FGeneratedConstraintName; }
  void SetGeneratedConstraintName(const QString& Value);
  // The expression of GENERATED ALWAYS AS (...) without the parentheses; empty for a plain column.
  QString GeneratedExpr() const { return FGeneratedExpr; }
  void SetGeneratedExpr(const QString& Value);
  // STORED, VIRTUAL or empty.
  QString GeneratedStorage() const { return FGeneratedStorage; }
  void SetGeneratedStorage(const QString& Value);
  // Display only: stored without a notification.
  QString FKDisplay() const { return FFKDisplay; }
  void SetFKDisplay(const QString& Value) { FFKDisplay = Value; }

private:
  QString FNotNullConstraintName;
  QString FNotNullConflictClause;
  bool FUnique = false;
  QString FUniqueConstraintName;
  QString FUniqueConflictClause;
  QString FCollateConstraintName;
  QString FCollateValue;
  QString FDefaultConstraintName;
  QString FGeneratedConstraintName;
  QString FGeneratedExpr;
  QString FGeneratedStorage;
  QString FFKDisplay;
};

// A column of an index, of the primary key or of a UNIQUE constraint: a named column or an
// expression, never both (setting one non-empty empties the other).
class TSQLiteIndexFieldInfo : public TBaseIndexFieldInfo {
  Q_OBJECT
  Q_PROPERTY(QString Collate READ Collate WRITE SetCollate)
  Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)

public:
  Q_INVOKABLE explicit TSQLiteIndexFieldInfo(QObject* parent = nullptr) : TBaseIndexFieldInfo(parent) {}

  void SetFieldName(const QString& Value) override;
  QString Collate() const { return FCollate; }
  void SetCollate(const QString& Value);
  QString Expression() const { return FExpression; }
  void SetExpression(const QString& Value);

private:
  QString FCollate;
  QString FExpression;
};

class TSQLiteIndexFieldInfoList : public TDroqObjectList<TSQLiteIndexFieldInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TSQLiteIndexFieldInfoList() = default;
  Q_INVOKABLE explicit TSQLiteIndexFieldInfoList(bool AOwnsObjects)
      : TDroqObjectList<TSQLiteIndexFieldInfo>(AOwnsObjects) {}
};

class TSQLitePrimaryKeyFieldInfo : public TSQLiteIndexFieldInfo {
  Q_OBJECT
  Q_PROPERTY(bool Autoincrement READ Autoincrement WRITE SetAutoincrement)

public:
  Q_INVOKABLE explicit TSQLitePrimaryKeyFieldInfo(QObject* parent = nullptr) : TSQLiteIndexFieldInfo(parent) {}

  bool Autoincrement() const { return FAutoincrement; }
  void SetAutoincrement(bool Value);

private:
  bool FAutoincrement = false;
};

class TSQLitePrimaryKeyFieldInfoList : public TDroqObjectList<TSQLitePrimaryKeyFieldInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TSQLitePrimaryKeyFieldInfoList() = default;
  Q_INVOKABLE explicit TSQLitePrimaryKeyFieldInfoList(bool AOwnsObjects)
      : TDroqObjectList<TSQLitePrimaryKeyFieldInfo>(AOwnsObjects) {}
};

// A table CHECK constraint.
class TSQLiteCheckConstraintInfo : public TBaseConstraintInfo {
  Q_OBJECT
  Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)

public:
  Q_INVOKABLE explicit TSQLiteCheckConstraintInfo(QObject* parent = nullptr) : TBaseConstraintInfo(parent) {}

  // The condition without the enclosing parentheses.
  QString Expression() const { return FExpression; }
  void SetExpression(const QString& Value);

private:
  QString FExpression;
};

class TSQLiteCheckConstraintInfoList : public TDroqObjectList<TSQLiteCheckConstraintInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TSQLiteCheckConstraintInfoList() = default;
  Q_INVOKABLE explicit TSQLiteCheckConstraintInfoList(bool AOwnsObjects)
      : TDroqObjectList<TSQLiteCheckConstraintInfo>(AOwnsObjects) {}
};

// A table UNIQUE constraint.
class TSQLiteUniqueConstraintInfo : public TBaseConstraintInfo {
  Q_OBJECT
  Q_PROPERTY(TSQLiteIndexFieldInfoList* Fields READ Fields WRITE SetFields)
  Q_PROPERTY(QString FieldsDisplay READ FieldsDisplay)
  Q_PROPERTY(QString ConflictClause READ ConflictClause WRITE SetConflictClause)

public:
  Q_INVOKABLE explicit TSQLiteUniqueConstraintInfo(QObject* parent = nullptr);
  ~TSQLiteUniqueConstraintInfo() override;

  TSQLiteIndexFieldInfoList* Fields() const { return FFields.get(); }
  void SetFields(TSQLiteIndexFieldInfoList* Value);
  QString FieldsDisplay() const;
  QString ConflictClause() const { return FConflictClause; }
  void SetConflictClause(const QString& Value);

private:
  void FieldsChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

  std::unique_ptr<TSQLiteIndexFieldInfoList> FFields;
  QString FConflictClause;
};

class TSQLiteUniqueConstraintInfoList : public TDroqObjectList<TSQLiteUniqueConstraintInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TSQLiteUniqueConstraintInfoList() = default;
  Q_INVOKABLE explicit TSQLiteUniqueConstraintInfoList(bool AOwnsObjects)
      : TDroqObjectList<TSQLiteUniqueConstraintInfo>(AOwnsObjects) {}
};

// A foreign key, declared on a column or as a table constraint. ChildKey[i] refers to ParentKey[i];
// an empty ParentKey refers to the parent's primary key.
class TSQLiteForeignKeyInfo : public TBaseConstraintInfo {
  Q_OBJECT
  Q_PROPERTY(TIdentString ParentTableName READ ParentTableName WRITE SetParentTableName)
  Q_PROPERTY(QStringList ChildKey READ ChildKey WRITE SetChildKey)
  Q_PROPERTY(QStringList ParentKey READ ParentKey WRITE SetParentKey)
  Q_PROPERTY(QString ChildKeyDisplay READ ChildKeyDisplay)
  Q_PROPERTY(QString ParentKeyDisplay READ ParentKeyDisplay)
  Q_PROPERTY(QString OnDeleteAction READ OnDeleteAction WRITE SetOnDeleteAction)
  Q_PROPERTY(QString OnUpdateAction READ OnUpdateAction WRITE SetOnUpdateAction)
  Q_PROPERTY(QString MatchIdentifier READ MatchIdentifier WRITE SetMatchIdentifier)
  Q_PROPERTY(QString Deferrable READ Deferrable WRITE SetDeferrable)
  Q_PROPERTY(QString Initially READ Initially WRITE SetInitially)

public:
  Q_INVOKABLE explicit TSQLiteForeignKeyInfo(QObject* parent = nullptr) : TBaseConstraintInfo(parent) {}

  QString ParentTableName() const { return FParentTableName; }
  // Another parent table empties ParentKey: its columns belonged to the old parent.
  void SetParentTableName(const QString& Value);
  QStringList ChildKey() const { return FChildKey; }
  void SetChildKey(const QStringList& Value);
  QStringList ParentKey() const { return FParentKey; }
  void SetParentKey(const QStringList& Value);
  QString ChildKeyDisplay() const;
  QString ParentKeyDisplay() const;
  QString OnDeleteAction() const { return FOnDeleteAction; }
  void SetOnDeleteAction(const QString& Value);
  QString OnUpdateAction() const { return FOnUpdateAction; }
  void SetOnUpdateAction(const QString& Value);
  QString MatchIdentifier() const { return FMatchIdentifier; }
  void SetMatchIdentifier(const QString& Value);
  QString Deferrable() const { return FDeferrable; }
  void SetDeferrable(const QString& Value);
  QString Initially() const { return FInitially; }
  void SetInitially(const QString& Value);

private:
  QString FParentTableName;
  QStringList FChildKey;
  QStringList FParentKey;
  QString FOnDeleteAction;
  QString FOnUpdateAction;
  QString FMatchIdentifier;
  QString FDeferrable;
  QString FInitially;
};

class TSQLiteForeignKeyInfoList : public TDroqObjectList<TSQLiteForeignKeyInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TSQLiteForeignKeyInfoList() = default;
  Q_INVOKABLE explicit TSQLiteForeignKeyInfoList(bool AOwnsObjects)
      : TDroqObjectList<TSQLiteForeignKeyInfo>(AOwnsObjects) {}
};

// A foreign key as the column editor shows it: one parent column.
class TSQLiteColumnForeignKeyInfo : public TBaseConstraintInfo {
  Q_OBJECT
  Q_PROPERTY(TIdentString ParentTableName READ ParentTableName WRITE SetParentTableName)
  Q_PROPERTY(TIdentString ParentColumn READ ParentColumn WRITE SetParentColumn)
  Q_PROPERTY(QString OnDeleteAction READ OnDeleteAction WRITE SetOnDeleteAction)
  Q_PROPERTY(QString OnUpdateAction READ OnUpdateAction WRITE SetOnUpdateAction)
  Q_PROPERTY(QString MatchIdentifier READ MatchIdentifier WRITE SetMatchIdentifier)
  Q_PROPERTY(QString Deferrable READ Deferrable WRITE SetDeferrable)
  Q_PROPERTY(QString Initially READ Initially WRITE SetInitially)

public:
  Q_INVOKABLE explicit TSQLiteColumnForeignKeyInfo(QObject* parent = nullptr) : TBaseConstraintInfo(parent) {}

  QString ParentTableName() const { return FParentTableName; }
  void SetParentTableName(const QString& Value);
  QString ParentColumn() const { return FParentColumn; }
  void SetParentColumn(const QString& Value);
  QString OnDeleteAction() const { return FOnDeleteAction; }
  void SetOnDeleteAction(const QString& Value);
  QString OnUpdateAction() const { return FOnUpdateAction; }
  void SetOnUpdateAction(const QString& Value);
  QString MatchIdentifier() const { return FMatchIdentifier; }
  void SetMatchIdentifier(const QString& Value);
  QString Deferrable() const { return FDeferrable; }
  void SetDeferrable(const QString& Value);
  QString Initially() const { return FInitially; }
  void SetInitially(const QString& Value);

private:
  QString FParentTableName;
  QString FParentColumn;
  QString FOnDeleteAction;
  QString FOnUpdateAction;
  QString FMatchIdentifier;
  QString FDeferrable;
  QString FInitially;
};

class TSQLiteIndexInfo : public TBaseIndexInfo {
  Q_OBJECT
  Q_PROPERTY(bool Unique READ Unique WRITE SetUnique)
  Q_PROPERTY(QString Where READ Where WRITE SetWhere)

public:
  Q_INVOKABLE explicit TSQLiteIndexInfo(QObject* parent = nullptr);

  // ixUnique of Options; the setter changes Options (which notifies "Options").
  bool Unique() const { return Options().testFlag(ixUnique); }
  void SetUnique(bool Value);
  // The condition of a partial index; empty when none.
  QString Where() const { return FWhere; }
  void SetWhere(const QString& Value);
  // Named columns quoted only where needed, expression columns as written.
  QString IndexFieldsDisplay() const override;
  std::unique_ptr<TBaseIndexFieldInfo> CreateIndexFieldInfo() const override;

private:
  QString FWhere;
};

class TSQLiteTriggerInfo : public TBaseTriggerInfo {
  Q_OBJECT
  Q_PROPERTY(QStringList Columns READ Columns WRITE SetColumns)
  Q_PROPERTY(QString ColumnsDisplay READ ColumnsDisplay)
  Q_PROPERTY(QString TriggerBody READ TriggerBody WRITE SetTriggerBody)
  Q_PROPERTY(QString WhenClause READ WhenClause WRITE SetWhenClause)
  Q_PROPERTY(QString DatabaseEvent READ DatabaseEvent WRITE SetDatabaseEvent)
  Q_PROPERTY(QString TriggerAction READ TriggerAction WRITE SetTriggerAction)
  Q_PROPERTY(QString WhenExpression READ WhenExpression WRITE SetWhenExpression)

public:
  Q_INVOKABLE explicit TSQLiteTriggerInfo(QObject* parent = nullptr) : TBaseTriggerInfo(parent) {}

  // The columns of UPDATE OF.
  QStringList Columns() const { return FColumns; }
  void SetColumns(const QStringList& Value);
  QString ColumnsDisplay() const;
  // The statements between BEGIN and END.
  QString TriggerBody() const { return FTriggerBody; }
  void SetTriggerBody(const QString& Value);
  // BEFORE, AFTER, INSTEAD OF or empty.
  QString WhenClause() const { return FWhenClause; }
  void SetWhenClause(const QString& Value);
  // DELETE, INSERT, UPDATE or UPDATE OF; any but UPDATE OF empties Columns.
  QString DatabaseEvent() const { return FDatabaseEvent; }
  void SetDatabaseEvent(const QString& Value);
  // FOR EACH ROW or empty.
  QString TriggerAction() const { return FTriggerAction; }
  void SetTriggerAction(const QString& Value);
  QString WhenExpression() const { return FWhenExpression; }
  void SetWhenExpression(const QString& Value);

private:
  QStringList FColumns;
  QString FTriggerBody;
  QString FWhenClause;
  QString FDatabaseEvent;
  QString FTriggerAction;
  QString FWhenExpression;
};

class TSQLiteTriggerInfoList : public TDroqObjectList<TSQLiteTriggerInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TSQLiteTriggerInfoList() = default;
  Q_INVOKABLE explicit TSQLiteTriggerInfoList(bool AOwnsObjects) : TDroqObjectList<TSQLiteTriggerInfo>(AOwnsObjects) {}
};

// The update lock and change count behind GeneratedSQL.
struct TGeneratedSQLLock {
  int Lock = 0;
  int Changes = 0;
  // DeferGeneratedSQL: the next read builds the script; changes until then do not.
  bool Deferred = false;
};

class TSQLiteViewInfo : public TBaseViewInfo {
  Q_OBJECT
  Q_PROPERTY(TBaseFieldInfoList* Fields READ Fields WRITE SetFields)
  Q_PROPERTY(QStringList Columns READ Columns WRITE SetColumns)
  Q_PROPERTY(QString ColumnsDisplay READ ColumnsDisplay)
  Q_PROPERTY(QString AsClause READ AsClause WRITE SetAsClause)
  Q_PROPERTY(TSQLiteTriggerInfoList* Triggers READ Triggers WRITE SetTriggers)
  Q_PROPERTY(QString GeneratedSQL READ GeneratedSQL)
  Q_PROPERTY(QString ChangeScript READ ChangeScript WRITE SetChangeScript)
  Q_PROPERTY(bool Incomplete READ Incomplete WRITE SetIncomplete)

public:
  Q_INVOKABLE explicit TSQLiteViewInfo(QObject* parent = nullptr);
  ~TSQLiteViewInfo() override;

  using TBaseViewInfo::NotifyPropertyChanged;
  // Passes the notification on, then rebuilds GeneratedSQL (or counts the change inside an update).
  void NotifyPropertyChanged(const QString& PropertyName) override;
  void BeginUpdate();
  void EndUpdate();

  // The column names written after the view name; empty when none.
  QStringList Columns() const { return FColumns; }
  void SetColumns(const QStringList& Value);
  QString ColumnsDisplay() const;
  // The SELECT after AS.
  QString AsClause() const { return FAsClause; }
  void SetAsClause(const QString& Value);
  TSQLiteTriggerInfoList* Triggers() const { return FTriggers.get(); }
  void SetTriggers(TSQLiteTriggerInfoList* Value);
  QString GeneratedSQL() const;
  // Until GeneratedSQL is next read, changes leave the script to that read instead of rebuilding it
  // and notify no "GeneratedSQL": for items the schema model loads by the thousand, whose scripts
  // only the one a designer opens is ever read. Read once, the script follows every change again.
  void DeferGeneratedSQL() { FUpdate.Deferred = true; }
  QString ChangeScript() const { return FChangeScript; }
  void SetChangeScript(const QString& Value);
  // The stored text or a trigger could not be read: AsClause and Columns may be empty, and a view
  // rebuilt from the item would lose what was not read.
  bool Incomplete() const { return FIncomplete; }
  void SetIncomplete(bool Value);
  // Raises for an incomplete view; whatever rebuilds a view from its item calls it first.
  void CheckComplete() const;

  QString GetDDLText() const override;
  void Clear() override;

protected:
  void ChildListUpdate(bool Begin) override;

private:
  void TriggersChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void SetGeneratedSQL(const QString& Value);

  QStringList FColumns;
  QString FAsClause;
  std::unique_ptr<TSQLiteTriggerInfoList> FTriggers;
  mutable QString FGeneratedSQL;
  QString FChangeScript;
  bool FIncomplete = false;
  mutable TGeneratedSQLLock FUpdate;
};

class TSQLiteTableInfo : public TBaseTableInfo {
  Q_OBJECT
  Q_PROPERTY(TSQLiteForeignKeyInfoList* ForeignKeys READ ForeignKeys WRITE SetForeignKeys)
  Q_PROPERTY(TSQLiteUniqueConstraintInfoList* UniqueConstraints READ UniqueConstraints WRITE SetUniqueConstraints)
  Q_PROPERTY(TSQLiteCheckConstraintInfoList* CheckConstraints READ CheckConstraints WRITE SetCheckConstraints)
  Q_PROPERTY(TIdentString PrimaryKeyConstraintName READ PrimaryKeyConstraintName WRITE SetPrimaryKeyConstraintName)
  Q_PROPERTY(QString PrimaryKeyConflictClause READ PrimaryKeyConflictClause WRITE SetPrimaryKeyConflictClause)
  Q_PROPERTY(TSQLitePrimaryKeyFieldInfoList* PrimaryKeyColumns READ PrimaryKeyColumns WRITE SetPrimaryKeyColumns)
  Q_PROPERTY(QString GeneratedSQL READ GeneratedSQL)
  Q_PROPERTY(QString ChangeScript READ ChangeScript WRITE SetChangeScript)
  Q_PROPERTY(bool WithoutRowID READ WithoutRowID WRITE SetWithoutRowID)
  Q_PROPERTY(bool Strict READ Strict WRITE SetStrict)
  Q_PROPERTY(bool Incomplete READ Incomplete WRITE SetIncomplete)

public:
  Q_INVOKABLE explicit TSQLiteTableInfo(QObject* parent = nullptr);
  ~TSQLiteTableInfo() override;

  using TBaseTableInfo::NotifyPropertyChanged;
  // Passes the notification on, then rebuilds GeneratedSQL (or counts the change inside an update).
  void NotifyPropertyChanged(const QString& PropertyName) override;
  void BeginUpdate();
  void EndUpdate();

  TSQLiteForeignKeyInfoList* ForeignKeys() const { return FForeignKeys.get(); }
  void SetForeignKeys(TSQLiteForeignKeyInfoList* Value);
  TSQLiteUniqueConstraintInfoList* UniqueConstraints() const { return FUniqueConstraints.get(); }
  void SetUniqueConstraints(TSQLiteUniqueConstraintInfoList* Value);
  TSQLiteCheckConstraintInfoList* CheckConstraints() const { return FCheckConstraints.get(); }
  void SetCheckConstraints(TSQLiteCheckConstraintInfoList* Value);
  QString PrimaryKeyConstraintName() const { return FPrimaryKeyConstraintName; }
  void SetPrimaryKeyConstraintName(const QString& Value);
  QString PrimaryKeyConflictClause() const { return FPrimaryKeyConflictClause; }
  void SetPrimaryKeyConflictClause(const QString& Value);
  TSQLitePrimaryKeyFieldInfoList* PrimaryKeyColumns() const { return FPrimaryKeyColumns.get(); }
  void SetPrimaryKeyColumns(TSQLitePrimaryKeyFieldInfoList* Value);
  QString GeneratedSQL() const;
  // Until GeneratedSQL is next read, changes leave the script to that read instead of rebuilding it
  // and notify no "GeneratedSQL": for items the schema model loads by the thousand, whose scripts
  // only the one a designer opens is ever read. Read once, the script follows every change again.
  void DeferGeneratedSQL() { FUpdate.Deferred = true; }
  QString ChangeScript() const { return FChangeScript; }
  void SetChangeScript(const QString& Value);
  bool WithoutRowID() const { return FWithoutRowID; }
  void SetWithoutRowID(bool Value);
  bool Strict() const { return FStrict; }
  void SetStrict(bool Value);
  // A shadow table of a virtual table.
  bool IsShadow() const { return FIsShadow; }
  void SetIsShadow(bool Value);
  // Part of the stored definition (an index, a trigger, a constraint) could not be read: the item
  // shows what was read, but a script rebuilt from it would lose the rest.
  bool Incomplete() const { return FIncomplete; }
  void SetIncomplete(bool Value);
  // Raises for an incomplete table; whatever rebuilds a table from its item calls it first.
  void CheckComplete() const;

  QString GetDDLText() const override;
  void Clear() override;
  std::unique_ptr<TBaseIndexInfo> CreateIndexInfo() const override;
  std::unique_ptr<TBaseFieldInfo> CreateFieldInfo() const override;
  std::unique_ptr<TBaseTriggerInfo> CreateTriggerInfo() const override;

protected:
  void ChildListUpdate(bool Begin) override;
  // Also the UNIQUE constraints, foreign-key child columns, primary key and UPDATE OF lists.
  void FieldRenamed(QObject* Sender, const QString& OldName, const QString& NewName) override;
  void RenameFieldReferences(const QString& OldName, const QString& NewName) override;
  // Also those lists; a UNIQUE constraint or foreign key left without columns goes.
  void FieldDeleted(const QString& FieldName) override;

private:
  void ConstraintListChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void SetGeneratedSQL(const QString& Value);

  std::unique_ptr<TSQLiteForeignKeyInfoList> FForeignKeys;
  std::unique_ptr<TSQLiteUniqueConstraintInfoList> FUniqueConstraints;
  std::unique_ptr<TSQLiteCheckConstraintInfoList> FCheckConstraints;
  QString FPrimaryKeyConstraintName;
  QString FPrimaryKeyConflictClause;
  std::unique_ptr<TSQLitePrimaryKeyFieldInfoList> FPrimaryKeyColumns;
  mutable QString FGeneratedSQL;
  QString FChangeScript;
  bool FWithoutRowID = false;
  bool FStrict = false;
  bool FIsShadow = false;
  bool FIncomplete = false;
  mutable TGeneratedSQLLock FUpdate;
};

class TSQLiteTableInfoList : public TDroqObjectList<TSQLiteTableInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TSQLiteTableInfoList() = default;
  Q_INVOKABLE explicit TSQLiteTableInfoList(bool AOwnsObjects) : TDroqObjectList<TSQLiteTableInfo>(AOwnsObjects) {}
};

class TSQLiteVirtualTableInfo : public TMetadataBaseItem {
  Q_OBJECT
  Q_PROPERTY(TIdentString TableName READ TableName WRITE SetTableName)
  Q_PROPERTY(TIdentString ModuleName READ ModuleName WRITE SetModuleName)
  Q_PROPERTY(QString ModuleArguments READ ModuleArguments WRITE SetModuleArguments)
  Q_PROPERTY(QString GeneratedSQL READ GeneratedSQL)
  Q_PROPERTY(QString ChangeScript READ ChangeScript WRITE SetChangeScript)
  Q_PROPERTY(QString ChangeScript1 READ ChangeScript1 WRITE SetChangeScript1)
  Q_PROPERTY(QString ChangeScript2 READ ChangeScript2 WRITE SetChangeScript2)
  Q_PROPERTY(QString OldTableName READ OldTableName WRITE SetOldTableName)
  Q_PROPERTY(bool Incomplete READ Incomplete WRITE SetIncomplete)

public:
  Q_INVOKABLE explicit TSQLiteVirtualTableInfo(QObject* parent = nullptr);
  ~TSQLiteVirtualTableInfo() override;

  using TMetadataBaseItem::NotifyPropertyChanged;
  void NotifyPropertyChanged(const QString& PropertyName) override;
  void BeginUpdate();
  void EndUpdate();

  QString TableName() const { return FTableName; }
  void SetTableName(const QString& Value);
  QString ModuleName() const { return FModuleName; }
  void SetModuleName(const QString& Value);
  // One argument a line, each as written.
  QString ModuleArguments() const { return FModuleArguments; }
  void SetModuleArguments(const QString& Value);
  QString GeneratedSQL() const;
  // Until GeneratedSQL is next read, changes leave the script to that read instead of rebuilding it
  // and notify no "GeneratedSQL": for items the schema model loads by the thousand, whose scripts
  // only the one a designer opens is ever read. Read once, the script follows every change again.
  void DeferGeneratedSQL() { FUpdate.Deferred = true; }
  QString ChangeScript() const { return FChangeScript; }
  void SetChangeScript(const QString& Value);
  QString ChangeScript1() const { return FChangeScript1; }
  void SetChangeScript1(const QString& Value);
  QString ChangeScript2() const { return FChangeScript2; }
  void SetChangeScript2(const QString& Value);
  QString OldTableName() const { return FOldTableName; }
  void SetOldTableName(const QString& Value);
  QString SQL() const { return FSQL; }
  void SetSQL(const QString& Value);
  // The columns the module declares.
  TBaseFieldInfoList* Fields() const { return FFields.get(); }
  void SetFields(TBaseFieldInfoList* Value);
  QString FullTableName() const { return TableName(); }
  QString NativeFullTableName() const { return TableName(); }
  // The columns could not be read (the module is not loaded, say): Fields may be empty.
  bool Incomplete() const { return FIncomplete; }
  void SetIncomplete(bool Value);
  // Raises for an incomplete virtual table; whatever rebuilds one from its item calls it first.
  void CheckComplete() const;

  QString Name() const override { return TableName(); }
  QString GetDDLText() const override;
  void Clear() override;

protected:
  void ChildListUpdate(bool Begin) override;

private:
  void FieldsChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void SetGeneratedSQL(const QString& Value);

  QString FTableName;
  QString FModuleName;
  QString FModuleArguments;
  mutable QString FGeneratedSQL;
  QString FChangeScript;
  QString FChangeScript1;
  QString FChangeScript2;
  QString FOldTableName;
  QString FSQL;
  std::unique_ptr<TBaseFieldInfoList> FFields;
  bool FIncomplete = false;
  mutable TGeneratedSQLLock FUpdate;
};

class TSQLiteVirtualTableInfoList : public TDroqObjectList<TSQLiteVirtualTableInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TSQLiteVirtualTableInfoList() = default;
  Q_INVOKABLE explicit TSQLiteVirtualTableInfoList(bool AOwnsObjects)
      : TDroqObjectList<TSQLiteVirtualTableInfo>(AOwnsObjects) {}
};

// The six item lists of a schema container: a schema model for all its schemas, an attached schema
// for its own. The interface carries no ownership: the lists stay owned by the object behind it.
class ISQLiteDB {
public:
  virtual TBaseTableInfoList* GetTables() const = 0;
  virtual TBaseTableInfoList* GetUserTables() const = 0;
  virtual TSystemTableInfoList* GetSystemTables() const = 0;
  virtual TBaseViewInfoList* GetViews() const = 0;
  virtual TSQLiteVirtualTableInfoList* GetVirtualTables() const = 0;
  virtual TSQLiteTableInfoList* GetShadowTables() const = 0;

protected:
  ~ISQLiteDB() = default;
};
Q_DECLARE_INTERFACE(ISQLiteDB, "{3E26B6F8-8408-40EC-8F46-56E442EA2230}")

// Registers the base model's module and the item classes by name.
void SQLiteMetadataItemsModuleStart();
