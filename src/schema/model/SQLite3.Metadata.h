#pragma once
// The schema model of one open SQLite database: the tables, views, virtual tables, indexes, triggers,
// columns and constraints of every schema of one connection (main, temp, each attached database),
// as the observable item tree of DbCommon.BaseMetadata with the SQLite items.
//
// Bound to one connection, it refreshes itself when the connection connects and whenever the
// connection reports a schema change. A refresh is incremental: it takes the connection's schema
// snapshot (SQLite3.DDLCache.h; a schema table is read again only when its schema version moved),
// compares it with the snapshot its items were built from, and reads again from their stored CREATE
// text only the tables and views added, changed or dropped. A refresh that cannot read the schema
// tables raises and changes nothing. See docs/schema-model.md.
//
// Main thread only.

#include "Data.QualifiedName.h"
#include "SQLite3.DDLCache.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.ParseAhead.h"
#include "SQLite3.StatementBin.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

// One schema of the connection and the model's items that live in it.
class TAttachedDatabase : public TCloneableItem, public ISQLiteDB {
  Q_OBJECT
  Q_INTERFACES(ISQLiteDB)
  Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
  Q_PROPERTY(TBaseTableInfoList* Tables READ GetTables)
  Q_PROPERTY(TBaseTableInfoList* UserTables READ GetUserTables)
  Q_PROPERTY(TSystemTableInfoList* SystemTables READ GetSystemTables)
  Q_PROPERTY(TBaseViewInfoList* Views READ GetViews)
  Q_PROPERTY(TSQLiteVirtualTableInfoList* VirtualTables READ GetVirtualTables)
  Q_PROPERTY(TSQLiteTableInfoList* ShadowTables READ GetShadowTables)

public:
  Q_INVOKABLE explicit TAttachedDatabase(QObject* parent = nullptr);
  ~TAttachedDatabase() override;

  // The schema name as the connection lists it ("main", "temp", an attached alias), raw.
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& Value);

  TBaseTableInfoList* GetTables() const override { return FTables.get(); }
  TBaseTableInfoList* GetUserTables() const override { return FUserTables.get(); }
  TSystemTableInfoList* GetSystemTables() const override { return FSystemTables.get(); }
  TBaseViewInfoList* GetViews() const override { return FViews.get(); }
  TSQLiteVirtualTableInfoList* GetVirtualTables() const override { return FVirtualTables.get(); }
  TSQLiteTableInfoList* GetShadowTables() const override { return FShadowTables.get(); }

private:
  QString FDatabaseName;
  std::unique_ptr<TBaseTableInfoList> FTables;
  std::unique_ptr<TBaseTableInfoList> FUserTables;
  std::unique_ptr<TSystemTableInfoList> FSystemTables;
  std::unique_ptr<TBaseViewInfoList> FViews;
  std::unique_ptr<TSQLiteVirtualTableInfoList> FVirtualTables;
  std::unique_ptr<TSQLiteTableInfoList> FShadowTables;
};

class TAttachedDatabases : public TDroqObjectList<TAttachedDatabase> {
  Q_OBJECT
public:
  Q_INVOKABLE TAttachedDatabases() = default;
  Q_INVOKABLE explicit TAttachedDatabases(bool AOwnsObjects) : TDroqObjectList<TAttachedDatabase>(AOwnsObjects) {}
};

class TDLSQLiteMetadata : public TBaseMetadata, public ISQLiteDB {
  Q_OBJECT
  Q_INTERFACES(ISQLiteDB)
  Q_PROPERTY(TDLSQLiteDatabaseExt* Database READ Database WRITE SetDatabase)
  Q_PROPERTY(QString AliasName READ AliasName)
  Q_PROPERTY(TSQLiteVirtualTableInfoList* VirtualTables READ VirtualTables)
  Q_PROPERTY(TSQLiteTableInfoList* ShadowTables READ ShadowTables)
  Q_PROPERTY(QString DDL READ DDL)
  Q_PROPERTY(bool Modified READ Modified)
  Q_PROPERTY(TAttachedDatabases* AttachedDatabases READ AttachedDatabases)

public:
  Q_INVOKABLE explicit TDLSQLiteMetadata(QObject* AOwner = nullptr);
  ~TDLSQLiteMetadata() override;

  TDLSQLiteDatabaseExt* Database() const { return FDatabase.data(); }
  // Disconnects from the previous connection and clears; connects to the new one's AfterConnect,
  // BeforeDisconnect, OnChange and OnRenameAlias. Setting it does not refresh: connecting does.
  void SetDatabase(TDLSQLiteDatabaseExt* Value);
  QString AliasName() const;
  // dsUnavailable without a connection.
  TDatabaseStatus Status() const;
  TSQLiteVirtualTableInfoList* VirtualTables() const { return FVirtualTables.get(); }
  TSQLiteTableInfoList* ShadowTables() const { return FShadowTables.get(); }
  // The whole schema as one script (shadow and system tables left out), built by the first read
  // after a refresh that found changes.
  QString DDL() const;
  // The last refresh found an added, changed or dropped object.
  bool Modified() const { return FModified; }
  TAttachedDatabases* AttachedDatabases() const { return FAttachedDatabases.get(); }
  const TDDLCache& DDLCache() const { return *FDDLCache; }

  // ISQLiteDB
  TBaseTableInfoList* GetTables() const override { return Tables(); }
  TBaseTableInfoList* GetUserTables() const override { return UserTables(); }
  TSystemTableInfoList* GetSystemTables() const override { return SystemTables(); }
  TBaseViewInfoList* GetViews() const override { return Views(); }
  TSQLiteVirtualTableInfoList* GetVirtualTables() const override { return FVirtualTables.get(); }
  TSQLiteTableInfoList* GetShadowTables() const override { return FShadowTables.get(); }

  // ---- TBaseMetadata ----
  void SplitTables() override;
  void RefreshTables(QStringList& Errors) override;
  void RefreshViews(QStringList& Errors) override;
  // Not offered by this model: fails a consistency check.
  void GetTableNames(QStringList& List, bool SystemTables) override;
  void GetViewNames(QStringList& List) override;
  std::unique_ptr<TBaseTableInfo> CreateTableInfo() override;
  std::unique_ptr<TBaseViewInfo> CreateViewInfo() override;
  // The stored text of the table (view) of that name in the current snapshot; empty when none.
  QString GetTableDDL(const QString& FullName) override;
  QString GetViewDDL(const QString& FullName) override;
  QString GetObjectDDL(const QString& OwnerName, const QString& ObjectName) override;
  QString GetTriggerDDL(const QString& OwnerName, const QString& ObjectName, bool IsTemporary) override;
  void GetTriggerNames(const QString& TableName, QStringList& TriggerNames) override;
  void GetTemporaryTriggerNames(const QString& TableName, QStringList& TriggerNames) override;
  bool IsSystemTable(const QString& TableName) override;
  bool IsTemporaryTable(const QString& TableName) override;
  bool IsTemporaryView(const QString& ViewName) override;
  std::unique_ptr<TBaseFieldInfo> CreateFieldInfo() override;
  // Tables, split, views, then virtual tables and the schema containers.
  void RefreshObjects(QStringList& Errors) override;
  void Clear() override;
  // Reads the schema tables and applies the difference. Raises when the schema tables cannot be read
  // (nothing changes then) and the combined EUnreadableObjects when objects could not be read (the
  // rest are read, references and DDL made). AfterRefresh fires either way.
  void Refresh() override;
  // A table, a view, else a virtual table; a name without a schema means main.
  bool FindObject(const QString& ObjectName, TMetadataBaseItem*& Obj) override;

  virtual void RefreshVirtualTables(QStringList& Errors);

  // Designers bracket their own DDL: one refresh (when the schema changed) and one OnChange at the
  // outermost EndUpdate. An EndUpdate without a BeginUpdate does nothing.
  void BeginUpdate() { ++FLockCount; }
  void EndUpdate();
  int LockCount() const { return FLockCount; }

  // The foreign keys of other tables that point at the table (and, when FieldName is not empty, at
  // that column): their tables' names in List, the key as the entry's object (Keys, when given).
  void GetReferences(const QString& TableName, const QString& FieldName, QStringList& List,
                     QList<TSQLiteForeignKeyInfo*>* Keys = nullptr);
  void GetReferences(TBaseTableInfo* TableInfo, const QString& FieldName, QStringList& List,
                     QList<TSQLiteForeignKeyInfo*>* Keys = nullptr);
  int GetReferenceCount(const QString& TableName, const QString& FieldName);

  // Names of one schema from the current snapshot, with its rows (Rows, when given).
  void GetTableNames(const QString& DatabaseName, QStringList& TableNames, bool IncludeSystemTables,
                     QList<TDDLItem*>* Rows = nullptr);
  void GetViewNames(const QString& DatabaseName, QStringList& ViewNames, QList<TDDLItem*>* Rows = nullptr);
  void GetVirtualTableNames(const QString& DatabaseName, QStringList& ViewNames, QList<TDDLItem*>* Rows = nullptr);

  // ---- Reading stored DDL into items (SQLite3.Metadata.Read.cpp) ----
  // Fill one item from its snapshot row. A table or view whose own text, an index or a trigger cannot
  // be read, or a virtual table whose columns cannot, keeps all that could be read, is marked
  // Incomplete, and raises one error naming every failure.
  virtual void RefreshTable(TSQLiteTableInfo* TableInfo, const TDDLItem* Row);
  virtual void RefreshView(TSQLiteViewInfo* ViewInfo, const TDDLItem* Row);
  virtual void RefreshVirtualTable(TSQLiteVirtualTableInfo* VirtualTableInfo, const TDDLItem* Row);
  // Empties Fields and fills it from the connection's column list.
  void ReadFieldsFromConnection(const QString& Name, TBaseFieldInfoList* Fields);
  // A foreign key without parent columns refers to its parent's primary key: spelled out here.
  void CompleteForeignKeyParentKeys();
  // The same for these tables only, by the name lookups as they stand.
  void CompleteForeignKeyParentKeys(const QList<TSQLiteTableInfo*>& Tables);

  // The References of every table (its parents) and view (what its query reads).
  void RefreshReferences();
  // Takes the tables and views the snapshot deleted out of every References list, before their lists
  // free them.
  void ReleaseReferencesToDeleted();
  // The whole-schema script of the current items, in dependency order.
  QString BuildDDL();

  // The handlers of the connection's events (typed connections made by SetDatabase).
  Q_INVOKABLE void DatabaseAfterConnect(QObject* Sender);
  Q_INVOKABLE void DatabaseBeforeDisconnect(QObject* Sender);
  Q_INVOKABLE void DatabaseRenameAlias(QObject* Sender);
  Q_INVOKABLE void DatabaseChange(QObject* Sender);

signals:
  void AfterRefresh(QObject* Sender);
  void BeforeRefresh(QObject* Sender);
  void OnRenameAlias(QObject* Sender);
  void OnChange(QObject* Sender);

protected:
  virtual void DoAfterRefresh() { emit AfterRefresh(this); }
  virtual void DoBeforeRefresh() { emit BeforeRefresh(this); }
  virtual void DoRenameAlias() { emit OnRenameAlias(this); }
  void DoChange() { emit OnChange(this); }
  void RefreshAttachedDatabases();

private:
  void VirtualTablesChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void ConnectionDestroyed();
  void CheckVersions();
  // Refresh for the refreshes the model starts itself: objects it could not read are reported
  // (HandleException) rather than raised; a schema table it cannot read still raises.
  void RefreshReporting();
  // Lookups by name over the current items, hashed (the model's FindTable walks the list).
  void BuildNameIndex();
  // The items of the rows the last snapshot difference found modified, by the name lookups.
  template <class T> QList<T*> ModifiedItems() const;
  void RefreshTableReferences(TSQLiteTableInfo* Table);
  // Names: the tables of each view query already parsed, which the call takes over and extends.
  void RefreshViewReferences(TSQLiteViewInfo* View, QHash<QString, QStringList>& Names);
  TBaseTableInfo* IndexedTable(const QString& Name) const;
  TBaseTableInfo* IndexedTable(const TQualifiedName& Name) const;
  TBaseViewInfo* IndexedView(const QString& Name) const;
  // The reading helpers.
  // Starts reading the CREATE texts of the added and changed objects on worker threads, in the order
  // the walks take them (FParsed); a text that does not parse is left to the walk, which reports it.
  void ParseAhead();
  void ParseTable(TSQLiteTableInfo* TableInfo, const TDDLItem* Row);
  void RefreshTableIndexes(TSQLiteTableInfo* TableInfo, const TDDLItem* Row, QStringList& Failures);
  void RefreshTriggers(TDroqObjectListBase* Triggers, const TDDLItem* Row, QStringList& Failures);

  QPointer<TDLSQLiteDatabaseExt> FDatabase;
  std::vector<QMetaObject::Connection> FDatabaseConnections;
  std::unique_ptr<TDDLCache> FDDLCache;
  std::unique_ptr<TSQLiteVirtualTableInfoList> FVirtualTables;
  std::unique_ptr<TSQLiteTableInfoList> FShadowTables;
  std::unique_ptr<TAttachedDatabases> FAttachedDatabases;
  int FLockCount = 0;
  QString FSchemaVersion;
  QString FDataVersion;
  mutable QString FDDL;
  // A refresh changed the items since FDDL was built.
  mutable bool FDDLStale = false;
  bool FModified = false;
  // The refresh under way changes items in place only: nothing is added or dropped and the schemas
  // are the same, so the lists, containers and name lookups stay and only the changed items are read.
  bool FInPlace = false;
  // FTableIndex and FViewIndex hold the current items.
  bool FNameIndexValid = false;
  QHash<QString, TBaseTableInfo*> FTableIndex;
  QHash<QString, TBaseViewInfo*> FViewIndex;
  // The tables a view's query names, by the query's text: parsed once, not at every refresh.
  QHash<QString, QStringList> FQueryTableNames;
  // The statements ParseAhead reads, until a walk takes them or the refresh ends.
  TParseAhead FParsed;
  // The statements the walks are done with, freed off the main thread.
  TStatementBin FSpentStatements;
};

// Registers the model's classes by name.
void SQLiteMetadataModuleStart();
