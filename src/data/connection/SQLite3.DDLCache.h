#pragma once
// The schema snapshot of one connection: the rows of every schema table (main, temp when it exists,
// each attached schema), and the difference between two snapshots.
//
// The connection keeps one snapshot (TDLSQLiteDatabase::SchemaSnapshot) and reads a schema's table
// again only when that schema's schema_version moved (or a transaction that read it ended), and then
// only the rows of the tables its own statements changed when those explain the move: every schema
// question of the connection, the table facts of the data sets and the schema model's items are
// answered from it. The schema model keeps the snapshot it built its items from and compares it with
// the current one (TDDLCache): the tables and views in Added, Modified and Deleted are all it reads
// again. A snapshot does not change once made (only the facts of its rows are filled in on first
// demand); snapshots share the rows that did not change, so a new one costs what changed.
//
// One row object per object the engine lists (table, view, index, trigger), with the name raw and
// quoted only where needed, virtual tables with their modules, the shadow tables of full-text and
// R-tree tables marked, and each index and trigger attached to the table or view it belongs to. Each
// schema also gets a row for its own schema table ("sqlite_master", "sqlite_temp_master"), which the
// engine does not list in itself.
//
// Main thread only.

#include "SQLite3.TableFacts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDLSQLiteDatabase;
class TDatabaseDDL;
class TDDLInternalCache;

// Progress of a long read: a text, a position and a maximum (0, 0 when the step has no count).
using TSnapshotProgress = std::function<void(const QString& Message, int Value, int Total)>;

// One row of a schema table.
class TDDLItem {
public:
  // The schema name as the connection lists it (raw).
  QString DatabaseName;
  // The object's name, quoted only when needed, and as stored.
  QString Name;
  QString RawName;
  // "table", "view", "index" or "trigger", as stored.
  QString ItemType;
  // The row's tbl_name, quoted only when needed, and as stored.
  QString TableName;
  QString RawTableName;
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
  // The row of the schema's own schema table, which the engine does not list in itself.
  bool IsSchemaTable = false;
  // Tables and views: schema.name (each part quoted only when needed); indexes, triggers: the name.
  QString FullName;
  // As FullName, without the schema for a table or view of main.
  QString ShortName;
  // Of a table: its index rows; of a table or view: its trigger rows. Not owning, in reading order.
  QList<TDDLItem*> Indexes;
  QList<TDDLItem*> Triggers;
  // Of a table or view: its facts, worked out by the connection on first demand (GetTableFacts).
  mutable std::shared_ptr<const TTableFacts> Facts;
  // The row's key in its schema and the key of the table its tbl_name names, made once when the row
  // is read: a snapshot looks rows up by them many thousand times.
  QString Key;
  QString TableKey;

  // Same SQL and schema, same shadow marks, and pairwise equal indexes and triggers.
  bool Equals(const TDDLItem* Source) const;
};

// The rows of one schema, by type and name, as read at one schema version. A row may be shared with
// the same schema of other snapshots.
class TDatabaseDDL {
public:
  explicit TDatabaseDDL(const QString& DatabaseName) : FDatabaseName(DatabaseName) {}

  const QString& DatabaseName() const { return FDatabaseName; }
  // The schema_version the rows were read at; -1 when unknown.
  qint64 SchemaVersion() const { return FSchemaVersion; }
  void SetSchemaVersion(qint64 Value) { FSchemaVersion = Value; }

  // Keyed by the item's type and raw name (A to Z without case); a key added twice raises.
  void Add(std::shared_ptr<TDDLItem> DDLItem);
  // A row as the schema table holds it (raw texts), or the row of the schema's own schema table.
  TDDLItem* AddStoredRow(const QString& Name, const QString& Type, const QString& TableName, const QString& SQL);
  TDDLItem* AddSchemaTableRow();
  // ItemName is SQL text (quoted or not).
  bool TryGetValue(const QString& ItemType, const QString& ItemName, TDDLItem*& DDLItem) const;
  // A missing key raises.
  TDDLItem* GetItem(const QString& ItemType, const QString& ItemName) const;
  // By the raw name; null when none.
  TDDLItem* Find(const QString& ItemType, const QString& RawName) const;
  // The object a raw name stands for in a statement: the table, view or index of that name, else
  // the trigger; the schema's own schema table is none of them. Null when none.
  TDDLItem* FindObject(const QString& RawName) const;
  // In reading order.
  const std::vector<std::shared_ptr<TDDLItem>>& Items() const { return FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  friend class TDDLInternalCache;
  friend class TDDLCache;

  QString FDatabaseName;
  qint64 FSchemaVersion = -1;
  std::vector<std::shared_ptr<TDDLItem>> FItems;
  QHash<QString, TDDLItem*> FDDLItemCache;
};

// One snapshot: the schemas in the connection's order, found by their names (A to Z without case).
class TDDLInternalCache {
public:
  TDDLInternalCache() = default;
  TDDLInternalCache(const TDDLInternalCache&) = delete;
  TDDLInternalCache& operator=(const TDDLInternalCache&) = delete;

  void Clear();

  int Count() const { return static_cast<int>(FSchemas.size()); }
  TDatabaseDDL* Schema(int Index) const { return FSchemas.at(Index).get(); }
  // Letter case ignored; null when the snapshot lacks it.
  TDatabaseDDL* FindSchema(const QString& DatabaseName) const;
  int TotalObjectCount() const;
  // The schemas are exactly these names (in this order) read at these versions.
  bool Matches(const QStringList& Names, const QList<qint64>& Versions) const;

  // Building a snapshot: the schemas in the connection's order, each read anew (NewSchema, then its
  // rows) or taken over from an earlier snapshot (CopySchema, sharing its rows) and brought up to
  // date; Link then attaches the indexes and triggers and marks the shadow tables, in a copy of each
  // shared row whose attachments changed.
  TDatabaseDDL* NewSchema(const QString& DatabaseName, qint64 SchemaVersion);
  // Leaves out the rows whose tbl_name is among LeftOut (A to Z without case), which the caller reads
  // again. KeepViews: the views keep their facts (their columns come from the schema's own tables,
  // which did not change); otherwise each view is a new row.
  TDatabaseDDL* CopySchema(const TDatabaseDDL& Source, qint64 SchemaVersion, bool KeepViews,
                           const QStringList& LeftOut = {});
  void Link();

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

  std::vector<std::unique_ptr<TDatabaseDDL>> FSchemas;
  QHash<QString, TDatabaseDDL*> FByName;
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

// The snapshot a reader last took from its connection, the one before it, and the difference.
class TDDLCache {
public:
  TDDLCache();
  ~TDDLCache();
  TDDLCache(const TDDLCache&) = delete;
  TDDLCache& operator=(const TDDLCache&) = delete;

  // Takes the connection's current snapshot (read again where a schema version moved) and computes
  // Added, Modified and Deleted; a null or closed connection gives an empty snapshot. When the
  // snapshot cannot be read, raises and keeps both snapshots; the three sets are then empty.
  void Refresh(TDLSQLiteDatabase* Database, const TSnapshotProgress& Progress = {});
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

  std::shared_ptr<TDDLInternalCache> FOld;
  std::shared_ptr<TDDLInternalCache> FCurrent;
  TDDLItemSet FAdded;
  TDDLItemSet FModified;
  TDDLItemSet FDeleted;
};

// A-Z folded to a-z; the engine's own comparison of names.
QString AsciiLower(const QString& Text);
