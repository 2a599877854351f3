#pragma once
// The tree of the open databases: for each database (optionally) its schemas, (optionally) groups by
// kind, its tables, virtual tables and views, and (optionally) the columns, indexes and triggers of
// tables and views. Every answer is computed from the live schema model when asked; the items are the
// model's own objects, so the tree's focused item can be handed straight to the open-database list.
//
// Row counts decorate the texts of tables, views and virtual tables: they are kept in a cache keyed by
// alias and stored object name, filled through CounterRecordCount (the record counter it owns delivers them),
// pruned when databases or objects go and emptied when counts are switched off.
//
// Main thread only. See docs/schema-tree.md.

#include "MetadataList.h"
#include "RecordCounter.h"
#include "UI.TreeViewAdapter.h"

#include <QHash>
#include <QPointer>
#include <memory>

class TTreeViewAdapterSQLiteMetadata : public TTreeViewAdapter {
  Q_OBJECT
  Q_PROPERTY(bool ShowObjectDetails READ ShowObjectDetails WRITE SetShowObjectDetails)
  Q_PROPERTY(bool GroupObjectsByType READ GroupObjectsByType WRITE SetGroupObjectsByType)
  Q_PROPERTY(bool GroupObjectsByAttached READ GroupObjectsByAttached WRITE SetGroupObjectsByAttached)
  Q_PROPERTY(bool ShowRecordCounts READ ShowRecordCounts WRITE SetShowRecordCounts)
  Q_PROPERTY(bool ShowSystemTables READ ShowSystemTables WRITE SetShowSystemTables)
  Q_PROPERTY(bool ShowShadowTables READ ShowShadowTables WRITE SetShowShadowTables)
  Q_PROPERTY(TMetadataList* MetadataList READ MetadataList WRITE SetMetadataList)

public:
  Q_INVOKABLE explicit TTreeViewAdapterSQLiteMetadata(QObject* parent = nullptr);
  // Stops observing the list.
  ~TTreeViewAdapterSQLiteMetadata() override;

  // The open-database list, which is also the root; not owned. While set, its notices are passed on to
  // this adapter's observers unchanged. A list that is destroyed while set makes the adapter empty and
  // announces a rebuild.
  TMetadataList* MetadataList() const { return FMetadataList.data(); }
  void SetMetadataList(TMetadataList* Value);

  bool ShowObjectDetails() const { return FShowObjectDetails; }
  void SetShowObjectDetails(bool Value);
  bool GroupObjectsByType() const { return FGroupObjectsByType; }
  void SetGroupObjectsByType(bool Value);
  bool GroupObjectsByAttached() const { return FGroupObjectsByAttached; }
  void SetGroupObjectsByAttached(bool Value);
  // Turning counts off empties the cache and tells the view that the texts changed.
  bool ShowRecordCounts() const { return FShowRecordCounts; }
  void SetShowRecordCounts(bool Value);
  bool ShowSystemTables() const { return FShowSystemTables; }
  void SetShowSystemTables(bool Value);
  bool ShowShadowTables() const { return FShowShadowTables; }
  void SetShowShadowTables(bool Value);

  // ITreeViewAdapter
  QObject* GetRoot() const override { return FMetadataList.data(); }
  // The same as MetadataList (Value must be an open-database list, else EInvalidCast); also announces
  // "Root".
  void SetRoot(QObject* Value) override;
  QString GetText(QObject* Item) const override;
  QString GetName(QObject* Item) const override;
  QString GetIconName(QObject* Item) const override;
  QObject* GetItem(QObject* Parent, int Index) const override;
  int GetItemCount(QObject* Parent) const override;

  // Alias, U+0000, the object's name as the model holds it (quotes and letter case kept).
  static QString CountCacheKey(const QString& AliasName, const QString& ObjectName);
  const QHash<QString, qint64>& CountCache() const { return FCountCache; }

  // A row count arrived: cached, and the object's text announced when the database is still open and
  // holds the object.
  void CounterRecordCount(QObject* Sender, const QString& AliasName, const QString& ObjectName, qint64 RecordCount);
  // A count failed: the cached count, if any, goes, and the object's text is announced.
  void CounterRecordCountFailed(QObject* Sender, const QString& AliasName, const QString& ObjectName);
  // Owned; follows MetadataList and ShowRecordCounts.
  TRecordCounter* RecordCounter() const { return FRecordCounter.get(); }
  // The observer of the open-database list.
  void MetadataListNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  // While counts are shown: drops the cached counts of databases and objects that are gone.
  void PruneCountCache();
  // Empties the cache and announces the text of every table, view and virtual table.
  void ClearCountCache();

private:
  enum class TKind;
  // The last column text made, with the strings it was made of.
  struct TColumnMemo {
    const QObject* Field = nullptr;
    QString Name, Type, Size, Scale, Quotes, Text;
  };

  TKind KindOf(const QObject* Item) const;
  static bool IsGroup(TKind Kind);
  QString ColumnText(const TBaseFieldInfo* Field) const;
  void MetadataListDestroyed();
  // Table, view, virtual table, index, trigger: the unquoted stored name, with the cached count.
  QString GetObjectText(TMetadataBaseItem* Item) const;
  QString ItemText(QObject* Item, bool Shown) const;
  // The children of a database without schema grouping, or of a schema.
  int ContentCount(const ISQLiteDB* Db) const;
  QObject* ContentItem(const ISQLiteDB* Db, int Index) const;
  void SetOption(bool& Field, bool Value, const char* Name);
  // The table, view or virtual table a count names; null when the database or object is gone.
  TMetadataBaseItem* CountedObject(const QString& AliasName, const QString& ObjectName);

  QPointer<TMetadataList> FMetadataList;
  QMetaObject::Connection FListDestroyed;
  std::unique_ptr<TRecordCounter> FRecordCounter;
  // The counted objects by CountCacheKey; made when a count arrives after a notice of the list.
  QHash<QString, QPointer<TMetadataBaseItem>> FCountObjects;
  bool FCountObjectsValid = false;
  bool FShowObjectDetails = false;
  bool FGroupObjectsByType = false;
  bool FGroupObjectsByAttached = false;
  QHash<QString, qint64> FCountCache;
  bool FShowRecordCounts = false;
  bool FShowSystemTables = false;
  bool FShowShadowTables = false;
  mutable QHash<const QMetaObject*, TKind> FKinds;
  mutable const QMetaObject* FLastMeta = nullptr;
  mutable TKind FLastKind{};
  mutable TColumnMemo FColumnMemo;
};
