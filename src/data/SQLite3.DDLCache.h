#pragma once
// A snapshot of the schema tables of every schema of one connection, and the difference between two
// snapshots. The schema model takes a snapshot at each refresh; the tables and views in Added,
// Modified and Deleted are all it reads again.
//
// One row object per object the engine lists (table, view, index, trigger), names held as SQL text
// quoted only where needed, virtual tables with their modules, the shadow tables of full-text and
// R-tree tables marked, and each index and trigger attached to the table or view it belongs to. Each
// schema also gets a row for its own schema table ("sqlite_master", "sqlite_temp_master"), which the
// engine does not list in itself.
//
// The schema tables are read straight through the engine, so reading raises no statement events. A
// schema table that cannot be read, or whose reading stops early (busy, locked, corrupt), raises the
// engine's error; the previous snapshot then stays as it was.
//
// Main thread only.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDLSQLiteDatabase;
class TDatabaseDDL;
class TDDLInternalCache;

// One row of a schema table.
class TDDLItem {
public:
  // The schema name as the connection lists it (raw).
  QString DatabaseName;
  // The object's name, quoted only when needed.
  QString Name;
  // "table", "view", "index" or "trigger", as stored.
  QString ItemType;
  // The row's tbl_name, quoted only when needed.
  QString TableName;
  // The stored CREATE text; empty when the row has none.
  QString SQL;
  bool IsVirtual = false;
  // Of a virtual table: the module, unquoted, and its arguments one a line.
  QString ModuleName;
  QString ModuleArguments;
  bool IsFtsShadow = false;
  bool IsRtreeShadow = false;
  // tbl_name begins with "sqlite_".
  bool IsSystem = false;
  // Tables and views: schema.name (each part quoted only when needed); indexes, triggers: the name.
  QString FullName;
  // As FullName, without the schema for a table or view of main.
  QString ShortName;
  // Of a table: its index rows; of a table or view: its trigger rows. Not owning, in reading order.
  QList<TDDLItem*> Indexes;
  QList<TDDLItem*> Triggers;

  TDatabaseDDL* DatabaseDDL() const { return FDatabaseDDL; }
  // Same SQL and schema, same shadow marks, and pairwise equal indexes and triggers.
  bool Equals(const TDDLItem* Source) const;

private:
  friend class TDatabaseDDL;
  TDatabaseDDL* FDatabaseDDL = nullptr;
};

// The rows of one schema, by type and name.
class TDatabaseDDL {
public:
  TDatabaseDDL(TDDLInternalCache* Cache, const QString& DatabaseName) : FDDLCache(Cache), FDatabaseName(DatabaseName) {}

  const QString& DatabaseName() const { return FDatabaseName; }
  TDDLInternalCache* Cache() const { return FDDLCache; }
  // Keyed by the item's type and ItemName; a key added twice raises.
  void Add(const QString& ItemName, std::unique_ptr<TDDLItem> DDLItem);
  bool TryGetValue(const QString& ItemType, const QString& ItemName, TDDLItem*& DDLItem) const;
  // A missing key raises.
  TDDLItem* GetItem(const QString& ItemType, const QString& ItemName) const;
  // In reading order.
  const std::vector<std::unique_ptr<TDDLItem>>& Items() const { return FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  TDDLInternalCache* FDDLCache;
  QString FDatabaseName;
  std::vector<std::unique_ptr<TDDLItem>> FItems;
  QHash<QString, TDDLItem*> FDDLItemCache;
};

// One snapshot: the schemas in the connection's order, found by their lower-case names.
class TDDLInternalCache {
public:
  TDDLInternalCache() = default;
  TDDLInternalCache(const TDDLInternalCache&) = delete;
  TDDLInternalCache& operator=(const TDDLInternalCache&) = delete;

  // Reads every schema of the connection (nothing when Database is null or closed). Raises when a
  // schema table cannot be read completely; the snapshot is then left empty.
  void Refresh(TDLSQLiteDatabase* Database);
  void Clear();

  int Count() const { return static_cast<int>(FSchemas.size()); }
  TDatabaseDDL* Schema(int Index) const { return FSchemas.at(Index).get(); }
  // Letter case ignored; null when the snapshot lacks it.
  TDatabaseDDL* FindSchema(const QString& DatabaseName) const;
  int TotalObjectCount() const { return FTotalObjectCount; }

  // Names added to List with the row as its object (a QStringList cannot carry one, so Rows, when
  // given, receives the rows in the same order).
  void GetTableNames(const QString& DatabaseName, QStringList& List, bool IncludeSystemTables,
                     QList<TDDLItem*>* Rows = nullptr) const;
  void GetViewNames(const QString& DatabaseName, QStringList& List, QList<TDDLItem*>* Rows = nullptr) const;
  void GetVirtualTableNames(const QString& DatabaseName, QStringList& List, QList<TDDLItem*>* Rows = nullptr) const;
  // Over every schema, with ShortName; R-tree shadow tables left out.
  void GetTableNames(QStringList& List, bool IncludeSystemTables, QList<TDDLItem*>* Rows = nullptr) const;
  void GetViewNames(QStringList& List, QList<TDDLItem*>* Rows = nullptr) const;
  void GetVirtualTableNames(QStringList& List, QList<TDDLItem*>* Rows = nullptr) const;

private:
  friend class TDDLCache;
  void Add(std::unique_ptr<TDatabaseDDL> Schema);
  void ReadSchema(TDLSQLiteDatabase* Database, TDatabaseDDL* Target);
  void Resolve(TDDLItem* Row);
  void DetectShadow(TDatabaseDDL* Schema, TDDLItem* Row) const;

  std::vector<std::unique_ptr<TDatabaseDDL>> FSchemas;
  QHash<QString, TDatabaseDDL*> FByName;
  int FTotalObjectCount = 0;
};

// A set of rows by lower-case ShortName, kept in the order of insertion.
class TDDLItemSet {
public:
  void Insert(const QString& Key, TDDLItem* Item);
  bool Contains(const QString& Key) const { return FIndex.contains(Key); }
  TDDLItem* Value(const QString& Key) const { return FIndex.value(Key); }
  int Count() const { return static_cast<int>(FIndex.size()); }
  const QList<TDDLItem*>& Items() const { return FItems; }
  void Clear();

private:
  QHash<QString, TDDLItem*> FIndex;
  QList<TDDLItem*> FItems;
};

// Two snapshots and the difference between them.
class TDDLCache {
public:
  TDDLCache();
  ~TDDLCache();
  TDDLCache(const TDDLCache&) = delete;
  TDDLCache& operator=(const TDDLCache&) = delete;

  // Takes a new snapshot and computes Added, Modified and Deleted. When the new snapshot cannot be
  // read, raises and keeps both snapshots; the three sets are then empty.
  void Refresh(TDLSQLiteDatabase* Database);
  void Clear();

  // Rows of the current snapshot that are new, or whose text, indexes or triggers changed.
  const TDDLItemSet& Added() const { return FAdded; }
  const TDDLItemSet& Modified() const { return FModified; }
  // Rows of the previous snapshot whose object is gone (valid until the next refresh).
  const TDDLItemSet& Deleted() const { return FDeleted; }
  const TDDLInternalCache& Current() const { return *FCurrent; }

  // The row of that type and name in that schema ("main" when empty); null when none. Both names
  // are SQL text.
  TDDLItem* GetTableDDL(const QString& DatabaseName, const QString& TableName) const;
  TDDLItem* GetViewDDL(const QString& DatabaseName, const QString& ViewName) const;
  // By a name that may carry a schema.
  TDDLItem* GetTableDDL(const QString& FullName) const;
  TDDLItem* GetViewDDL(const QString& FullName) const;

private:
  TDDLItem* GetDDL(const QString& ItemType, const QString& DatabaseName, const QString& Name) const;

  std::unique_ptr<TDDLInternalCache> FOld;
  std::unique_ptr<TDDLInternalCache> FCurrent;
  TDDLItemSet FAdded;
  TDDLItemSet FModified;
  TDDLItemSet FDeleted;
};

// A-Z folded to a-z; the engine's own comparison of names.
QString AsciiLower(const QString& Text);
