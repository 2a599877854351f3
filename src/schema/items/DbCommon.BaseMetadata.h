#pragma once
// The database-neutral schema model: a tree of observable items (a model holds tables and views; a
// table its columns, indexes and triggers; an index its index columns; a view its columns).
//
// Every setter stores and notifies the published property's name only when the value changed. A
// list-valued property is never replaced: its setter copies the given list into the owned one (an
// owning list clones the items). Each parent observes the lists it owns, keeps its children's Owner
// link, and hears every change below it through them, so a change deep in the tree reaches the table
// or view at its top as a notification of the list that holds it.
//
// A column's rename or removal is carried into the other parts of its table that name it (see
// TBaseTableInfo::FieldRenamed and FieldDeleted).

#include "DB.IndexDefs.h"
#include "Data.Identifier.h"
#include "System.Cloneable.h"
#include "System.Collections.h"
#include "System.NotifyProperty.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <QFlags>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TBaseFieldInfo;
class TBaseIndexFieldInfo;
class TBaseIndexInfo;
class TBaseTriggerInfo;
class TBaseTableInfo;
class TBaseViewInfo;
class TCloneableItem;

// (Sender, OldName, NewName).
using TRenameEvent = TMethod<QObject*, const QString&, const QString&>;
// (Sender, FieldName).
using TDeleteEvent = TMethod<QObject*, const QString&>;

// The index options of the data-set framework (DB.IndexDefs.h); the schema model uses ixPrimary and
// ixUnique.

// ---- Items -------------------------------------------------------------------------------------

// The base of every schema item.
class TCloneableItem : public TNotifyPropertyChanged, public ICopyProperties {
  Q_OBJECT
  Q_INTERFACES(ICopyProperties)

public:
  // Makes sure the identifier type can be copied and compared before any item exists.
  Q_INVOKABLE explicit TCloneableItem(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {
    DataIdentifierModuleStart();
  }

  bool UseSmartReferences() const override { return false; }

  // The parent whose list holds the item; set by that parent's list observer.
  QObject* Owner() const { return FOwner.data(); }
  void SetOwner(QObject* Value);
  // What the list observer of Owner does with an item of its list: one added is owned by Owner, one
  // removed or taken out by none.
  static void FollowList(QObject* Owner, QObject* Item, TDroqCollectionNotification Action);

  // Takes Source's Owner without a notification; Source must be a TCloneableItem (EInvalidCast).
  void CopyProperties(const QObject* Source) override;

private:
  QPointer<QObject> FOwner;
};

class TCloneableItemList : public TDroqObjectList<TCloneableItem> {
  Q_OBJECT
public:
  Q_INVOKABLE TCloneableItemList() = default;
  Q_INVOKABLE explicit TCloneableItemList(bool AOwnsObjects) : TDroqObjectList<TCloneableItem>(AOwnsObjects) {}
};

// The base of tables, views, indexes, triggers and virtual tables.
class TMetadataBaseItem : public TCloneableItem {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TMetadataBaseItem(QObject* parent = nullptr);
  ~TMetadataBaseItem() override;

  bool UseSmartReferences() const override { return true; }

  // The schema items this item depends on; not owning. The setter copies the list.
  TCloneableItemList* References() const { return FReferences.get(); }
  void SetReferences(TCloneableItemList* Value);
  QString DDL() const { return FDDL; }
  virtual QString Name() const { return QString(); }
  // The kind rank: virtual table 0, table 1, view 2, index 3, trigger 4.
  virtual int SortOrder() const { return 0; }

  // Recomputes DDL through GetDDLText; notifies "DDL" when it changed.
  void RefreshDDL();
  virtual QString GetDDLText() const { return QString(); }
  virtual void Clear();

protected:
  // An owned child list begins (true) or ends (false) an update; the items that keep a script of
  // their whole tree batch its rebuild over the bracket.
  virtual void ChildListUpdate(bool Begin) { Q_UNUSED(Begin); }
  // The part of every child-list observer that keeps the owner link and reports the bracket.
  void KeepOwner(QObject* Item, TDroqCollectionNotification Action);

private:
  void ReferencesChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

  std::unique_ptr<TCloneableItemList> FReferences;
  QString FDDL;
  bool FNotifyingReferences = false;
};

// One column of a table or view.
class TBaseFieldInfo : public TCloneableItem {
  Q_OBJECT
  Q_PROPERTY(TIdentString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QString SQLType READ SQLType WRITE SetSQLType)
  Q_PROPERTY(QString Size READ Size WRITE SetSize)
  Q_PROPERTY(QString Precision READ Precision WRITE SetPrecision)
  Q_PROPERTY(QString Scale READ Scale WRITE SetScale)
  Q_PROPERTY(bool PKDisplay READ PKDisplay WRITE SetPKDisplay)
  Q_PROPERTY(QString DefaultValue READ DefaultValue WRITE SetDefaultValue)
  Q_PROPERTY(bool NotNull READ NotNull WRITE SetNotNull)

public:
  Q_INVOKABLE explicit TBaseFieldInfo(QObject* parent = nullptr) : TCloneableItem(parent) {}

  QString FieldName() const { return FFieldName; }
  // A different name is stored, then DoRename runs, then "FieldName" is notified.
  void SetFieldName(const QString& Value);
  QString SQLType() const { return FSQLType; }
  void SetSQLType(const QString& Value);
  QString Size() const { return FSize; }
  void SetSize(const QString& Value);
  QString Precision() const { return FPrecision; }
  void SetPrecision(const QString& Value);
  QString Scale() const { return FScale; }
  void SetScale(const QString& Value);
  bool PKDisplay() const { return FPKDisplay; }
  // Display only: stored without a notification.
  void SetPKDisplay(bool Value) { FPKDisplay = Value; }
  QString DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const QString& Value);
  bool NotNull() const { return FNotNull; }
  void SetNotNull(bool Value);
  // SQLType, then "(" Size [", " Scale] ")" when Size is not empty.
  QString FullSQLType() const;

  TRenameEvent OnRename;

protected:
  virtual void DoRename(const QString& OldName, const QString& NewName);

private:
  QString FFieldName;
  QString FSQLType;
  QString FSize;
  QString FPrecision;
  QString FScale;
  bool FPKDisplay = false;
  QString FDefaultValue;
  bool FNotNull = false;
};

class TBaseFieldInfoList : public TDroqObjectList<TBaseFieldInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TBaseFieldInfoList() = default;
  Q_INVOKABLE explicit TBaseFieldInfoList(bool AOwnsObjects) : TDroqObjectList<TBaseFieldInfo>(AOwnsObjects) {}
};

// One column of an index or of a key.
class TBaseIndexFieldInfo : public TCloneableItem {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QString SortOrder READ SortOrder WRITE SetSortOrder)

public:
  Q_INVOKABLE explicit TBaseIndexFieldInfo(QObject* parent = nullptr) : TCloneableItem(parent) {}

  QString FieldName() const { return FFieldName; }
  virtual void SetFieldName(const QString& Value);
  // "ASC", "DESC" or empty.
  QString SortOrder() const { return FSortOrder; }
  void SetSortOrder(const QString& Value);

private:
  QString FFieldName;
  QString FSortOrder;
};

class TBaseIndexFieldInfoList : public TDroqObjectList<TBaseIndexFieldInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TBaseIndexFieldInfoList() = default;
  Q_INVOKABLE explicit TBaseIndexFieldInfoList(bool AOwnsObjects)
      : TDroqObjectList<TBaseIndexFieldInfo>(AOwnsObjects) {}
};

class TBaseConstraintInfo : public TCloneableItem {
  Q_OBJECT
  Q_PROPERTY(TIdentString ConstraintName READ ConstraintName WRITE SetConstraintName)

public:
  Q_INVOKABLE explicit TBaseConstraintInfo(QObject* parent = nullptr) : TCloneableItem(parent) {}

  // The name after CONSTRAINT; empty for an unnamed constraint.
  QString ConstraintName() const { return FConstraintName; }
  void SetConstraintName(const QString& Value);

private:
  QString FConstraintName;
};

class TBaseIndexInfo : public TMetadataBaseItem {
  Q_OBJECT
  Q_PROPERTY(TIdentString IndexName READ IndexName WRITE SetIndexName)
  Q_PROPERTY(TBaseIndexFieldInfoList* IndexFields READ IndexFields WRITE SetIndexFields)
  Q_PROPERTY(QString IndexFieldsDisplay READ IndexFieldsDisplay)

public:
  Q_INVOKABLE explicit TBaseIndexInfo(QObject* parent = nullptr);
  ~TBaseIndexInfo() override;

  QString IndexName() const { return FIndexName; }
  void SetIndexName(const QString& Value);
  TBaseIndexFieldInfoList* IndexFields() const { return FIndexFields.get(); }
  void SetIndexFields(TBaseIndexFieldInfoList* Value);
  // The index columns' names, each quoted only where needed, joined by ", ".
  virtual QString IndexFieldsDisplay() const;
  QString SQL() const { return FSQL; }
  void SetSQL(const QString& Value);
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions Value);
  // "PRIMARY KEY", "UNIQUE" or empty.
  QString OptionsStr() const;
  // A clone keeps the options too: they are no published property, and without them a unique or
  // primary index would be copied as a plain one.
  void CopyProperties(const QObject* Source) override;

  QString Name() const override { return IndexName(); }
  int SortOrder() const override { return 3; }
  void Clear() override;
  // A new, unattached index column of the class this index holds.
  virtual std::unique_ptr<TBaseIndexFieldInfo> CreateIndexFieldInfo() const;

private:
  void IndexFieldsChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

  QString FIndexName;
  std::unique_ptr<TBaseIndexFieldInfoList> FIndexFields;
  QString FSQL;
  TIndexOptions FOptions;
};

class TBaseIndexInfoList : public TDroqObjectList<TBaseIndexInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TBaseIndexInfoList() = default;
  Q_INVOKABLE explicit TBaseIndexInfoList(bool AOwnsObjects) : TDroqObjectList<TBaseIndexInfo>(AOwnsObjects) {}
};

class TBaseTriggerInfo : public TMetadataBaseItem {
  Q_OBJECT
  Q_PROPERTY(TIdentString TriggerName READ TriggerName WRITE SetTriggerName)
  Q_PROPERTY(bool IsTemporary READ IsTemporary WRITE SetIsTemporary)

public:
  Q_INVOKABLE explicit TBaseTriggerInfo(QObject* parent = nullptr) : TMetadataBaseItem(parent) {}

  QString TriggerName() const { return FTriggerName; }
  void SetTriggerName(const QString& Value);
  bool IsTemporary() const { return FIsTemporary; }
  void SetIsTemporary(bool Value);
  QString SQL() const { return FSQL; }
  void SetSQL(const QString& Value);

  QString Name() const override { return TriggerName(); }
  int SortOrder() const override { return 4; }
  void Clear() override;

private:
  QString FTriggerName;
  bool FIsTemporary = false;
  QString FSQL;
};

class TBaseTriggerInfoList : public TDroqObjectList<TBaseTriggerInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TBaseTriggerInfoList() = default;
  Q_INVOKABLE explicit TBaseTriggerInfoList(bool AOwnsObjects) : TDroqObjectList<TBaseTriggerInfo>(AOwnsObjects) {}
};

class TBaseViewInfo : public TMetadataBaseItem {
  Q_OBJECT
  Q_PROPERTY(TIdentString ViewName READ ViewName WRITE SetViewName)
  Q_PROPERTY(bool IsTemporary READ IsTemporary WRITE SetIsTemporary)

public:
  Q_INVOKABLE explicit TBaseViewInfo(QObject* parent = nullptr);
  ~TBaseViewInfo() override;

  QString ViewName() const { return FViewName; }
  void SetViewName(const QString& Value);
  bool IsTemporary() const { return FIsTemporary; }
  void SetIsTemporary(bool Value);
  QString SQL() const { return FSQL; }
  void SetSQL(const QString& Value);
  // The view's result columns.
  TBaseFieldInfoList* Fields() const { return FFields.get(); }
  void SetFields(TBaseFieldInfoList* Value);
  virtual QString FullViewName() const { return ViewName(); }
  virtual QString NativeFullViewName() const { return ViewName(); }
  void GetFieldNames(QStringList& List) const;

  QString Name() const override { return ViewName(); }
  int SortOrder() const override { return 2; }
  void Clear() override;
  virtual std::unique_ptr<TBaseFieldInfo> CreateFieldInfo() const;

private:
  void FieldsChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

  QString FViewName;
  bool FIsTemporary = false;
  QString FSQL;
  std::unique_ptr<TBaseFieldInfoList> FFields;
};

class TBaseViewInfoList : public TDroqObjectList<TBaseViewInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TBaseViewInfoList() = default;
  Q_INVOKABLE explicit TBaseViewInfoList(bool AOwnsObjects) : TDroqObjectList<TBaseViewInfo>(AOwnsObjects) {}
};

class TBaseTableInfo : public TMetadataBaseItem {
  Q_OBJECT
  Q_PROPERTY(TBaseFieldInfoList* Fields READ Fields WRITE SetFields)
  Q_PROPERTY(TBaseIndexInfoList* Indexes READ Indexes WRITE SetIndexes)
  Q_PROPERTY(TIdentString TableName READ TableName WRITE SetTableName)
  Q_PROPERTY(TBaseTriggerInfoList* Triggers READ Triggers WRITE SetTriggers)
  Q_PROPERTY(bool IsTemporary READ IsTemporary WRITE SetIsTemporary)

public:
  Q_INVOKABLE explicit TBaseTableInfo(QObject* parent = nullptr);
  ~TBaseTableInfo() override;

  TBaseFieldInfoList* Fields() const { return FFields.get(); }
  void SetFields(TBaseFieldInfoList* Value);
  TBaseIndexInfoList* Indexes() const { return FIndexes.get(); }
  void SetIndexes(TBaseIndexInfoList* Value);
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& Value);
  TBaseTriggerInfoList* Triggers() const { return FTriggers.get(); }
  void SetTriggers(TBaseTriggerInfoList* Value);
  bool IsTemporary() const { return FIsTemporary; }
  void SetIsTemporary(bool Value);
  virtual QString FullTableName() const { return TableName(); }
  virtual QString NativeFullTableName() const { return TableName(); }
  QString SQL() const { return FSQL; }
  void SetSQL(const QString& Value);
  bool IsSystemTable() const { return FIsSystemTable; }
  void SetIsSystemTable(bool Value);

  // The first column whose name equals FieldName as an identifier (SameIdentifier); null when none.
  TBaseFieldInfo* FieldByName(const QString& FieldName) const;
  void GetFieldNames(QStringList& List) const;

  QString Name() const override { return TableName(); }
  int SortOrder() const override { return 1; }
  void Clear() override;

  // Told after a column's name changed, and after a column left the table.
  TRenameEvent OnFieldRename;
  TDeleteEvent OnFieldDelete;

  virtual std::unique_ptr<TBaseIndexInfo> CreateIndexInfo() const;
  virtual std::unique_ptr<TBaseFieldInfo> CreateFieldInfo() const;
  virtual std::unique_ptr<TBaseTriggerInfo> CreateTriggerInfo() const;

protected:
  virtual void DoFieldRename(const QString& OldName, const QString& NewName);
  virtual void DoFieldDelete(const QString& FieldName);
  // A column of this table was renamed: what names it takes the new name. References follow the
  // column, not the name: while a rename leaves two columns of one name (the first step of swapping
  // two names), the other column's references wait under a placeholder until its name is its own
  // again.
  virtual void FieldRenamed(QObject* Sender, const QString& OldName, const QString& NewName);
  // Every index column naming OldName (as an identifier, quoted or not) takes NewName.
  virtual void RenameFieldReferences(const QString& OldName, const QString& NewName);
  // A column left the table: the index columns naming it go, and so does an index left without
  // columns (it could only be written as invalid DDL).
  virtual void FieldDeleted(const QString& FieldName);

private:
  void FieldsChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void IndexesChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void TriggersChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void ReclaimWaitingReferences(const TBaseFieldInfo* Leaving = nullptr);

  // The columns whose references wait under a placeholder, and the placeholder.
  QList<QPair<QPointer<TBaseFieldInfo>, QString>> FWaitingReferences;
  int FLastPlaceholder = 0;
  std::unique_ptr<TBaseFieldInfoList> FFields;
  std::unique_ptr<TBaseIndexInfoList> FIndexes;
  QString FTableName;
  std::unique_ptr<TBaseTriggerInfoList> FTriggers;
  bool FIsTemporary = false;
  QString FSQL;
  bool FIsSystemTable = false;
};

class TBaseTableInfoList : public TDroqObjectList<TBaseTableInfo> {
  Q_OBJECT
public:
  Q_INVOKABLE TBaseTableInfoList() = default;
  Q_INVOKABLE explicit TBaseTableInfoList(bool AOwnsObjects) : TDroqObjectList<TBaseTableInfo>(AOwnsObjects) {}
};

// The class of a model's SystemTables; the schema tree tells that list from the others by its class.
class TSystemTableInfoList : public TBaseTableInfoList {
  Q_OBJECT
public:
  Q_INVOKABLE TSystemTableInfoList() = default;
  Q_INVOKABLE explicit TSystemTableInfoList(bool AOwnsObjects) : TBaseTableInfoList(AOwnsObjects) {}
};

// ---- The model ---------------------------------------------------------------------------------

// The combined error of a refresh that could not read some objects: everything else was read, and
// the objects that failed are in the model as far as they were read.
class EUnreadableObjects : public Exception {
public:
  using Exception::Exception;
};

// The schema of one database. The readers of the derived models fill Tables and Views.
class TBaseMetadata : public QObject {
  Q_OBJECT
  Q_PROPERTY(TBaseTableInfoList* Tables READ Tables)
  Q_PROPERTY(TBaseTableInfoList* UserTables READ UserTables)
  Q_PROPERTY(TSystemTableInfoList* SystemTables READ SystemTables)
  Q_PROPERTY(TBaseViewInfoList* Views READ Views)
  Q_PROPERTY(bool IncludeSystemTables READ IncludeSystemTables WRITE SetIncludeSystemTables)
  Q_PROPERTY(bool IgnoreRefreshErrors READ IgnoreRefreshErrors WRITE SetIgnoreRefreshErrors)

public:
  Q_INVOKABLE explicit TBaseMetadata(QObject* AOwner = nullptr);
  ~TBaseMetadata() override;

  TBaseTableInfoList* Tables() const { return FTables.get(); }
  TBaseTableInfoList* UserTables() const { return FUserTables.get(); }
  TSystemTableInfoList* SystemTables() const { return FSystemTables.get(); }
  TBaseViewInfoList* Views() const { return FViews.get(); }
  bool IncludeSystemTables() const { return FIncludeSystemTables; }
  void SetIncludeSystemTables(bool Value) { FIncludeSystemTables = Value; }
  // When false, each failure of a refresh is also shown at once (HandleException).
  bool IgnoreRefreshErrors() const { return FIgnoreRefreshErrors; }
  void SetIgnoreRefreshErrors(bool Value) { FIgnoreRefreshErrors = Value; }
  int IndexCount() const;
  int TriggerCount() const;

  virtual void SplitTables();
  virtual void RefreshTables(QStringList& Errors) { Q_UNUSED(Errors); }
  virtual void RefreshViews(QStringList& Errors) { Q_UNUSED(Errors); }
  virtual void GetTableNames(QStringList& List, bool SystemTables) {
    Q_UNUSED(List);
    Q_UNUSED(SystemTables);
  }
  virtual void GetViewNames(QStringList& List) { Q_UNUSED(List); }
  virtual std::unique_ptr<TBaseTableInfo> CreateTableInfo() { return nullptr; }
  virtual std::unique_ptr<TBaseViewInfo> CreateViewInfo() { return nullptr; }
  virtual QString GetTableDDL(const QString& FullName) {
    Q_UNUSED(FullName);
    return QString();
  }
  virtual QString GetViewDDL(const QString& FullName) {
    Q_UNUSED(FullName);
    return QString();
  }
  virtual QString GetObjectDDL(const QString& OwnerName, const QString& ObjectName) {
    Q_UNUSED(OwnerName);
    Q_UNUSED(ObjectName);
    return QString();
  }
  virtual QString GetTriggerDDL(const QString& OwnerName, const QString& ObjectName, bool IsTemporary) {
    Q_UNUSED(OwnerName);
    Q_UNUSED(ObjectName);
    Q_UNUSED(IsTemporary);
    return QString();
  }
  virtual void GetTriggerNames(const QString& TableName, QStringList& TriggerNames) {
    Q_UNUSED(TableName);
    TriggerNames.clear();
  }
  virtual void GetTemporaryTriggerNames(const QString& TableName, QStringList& TriggerNames) {
    Q_UNUSED(TableName);
    TriggerNames.clear();
  }
  virtual bool IsSystemTable(const QString& TableName) {
    Q_UNUSED(TableName);
    return false;
  }
  virtual bool IsTemporaryTable(const QString& TableName) {
    Q_UNUSED(TableName);
    return false;
  }
  virtual bool IsTemporaryView(const QString& ViewName) {
    Q_UNUSED(ViewName);
    return false;
  }
  virtual std::unique_ptr<TBaseFieldInfo> CreateFieldInfo();
  // RefreshTables, SplitTables, RefreshViews.
  virtual void RefreshObjects(QStringList& Errors);
  // Empties the four lists; IgnoreRefreshErrors becomes true and IncludeSystemTables false.
  virtual void Clear();
  virtual void Refresh() { InternalRefresh(); }
  // FindTable, else FindView; Obj is set only on success.
  virtual bool FindObject(const QString& Name, TMetadataBaseItem*& Obj);

  // RefreshObjects with a fresh error list; raises one EUnreadableObjects naming every failure.
  void InternalRefresh();
  // Lookups by name: the names compared with main for an empty schema, letter case aside.
  bool FindTable(const QString& TableName, TBaseTableInfo*& TableInfo) const;
  bool FindView(const QString& ViewName, TBaseViewInfo*& ViewInfo) const;
  // Removes the table from Tables, which frees it.
  void RemoveTable(TBaseTableInfo* TableInfo);

protected:
  // For the readers, inside the catch block of an object that could not be read: adds the failure's
  // message to Errors and, unless IgnoreRefreshErrors, shows it at once.
  void AddRefreshError(QStringList& Errors);

private:
  void ItemsChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

  std::unique_ptr<TBaseTableInfoList> FTables;
  std::unique_ptr<TBaseTableInfoList> FUserTables;
  std::unique_ptr<TSystemTableInfoList> FSystemTables;
  std::unique_ptr<TBaseViewInfoList> FViews;
  bool FIncludeSystemTables = false;
  bool FIgnoreRefreshErrors = true;
};

// ---- Ordering ----------------------------------------------------------------------------------

// Two TMetadataBaseItem objects: of exactly one class, by unquoted name with A-Z folded; otherwise by
// kind rank (SortOrder).
int CompareMetadataItems(QObject* Item1, QObject* Item2);
// Item1's References holds Item2 itself.
bool ItemReferences(QObject* Item1, QObject* Item2);

using TObjectCompare = std::function<int(QObject*, QObject*)>;
// Whether the first object depends on the second (which must then come first).
using TObjectDepends = std::function<bool(QObject*, QObject*)>;
// The objects the given one depends on.
using TObjectReferences = std::function<QList<QObject*>(QObject*)>;

// The new order of Items: a stable sort by Compare, then a topological order in which everything an
// item depends on comes before it, items otherwise keeping their sorted order. Dependencies on items
// outside the list, and of an item on itself, are ignored. Answers the order as indexes into Items and
// whether it is free of cycles; with a cycle every item is still in the order.
bool OrderByDependency(const QList<QObject*>& Items, const TObjectCompare& Compare, const TObjectReferences& References,
                       std::vector<int>& Order);
// The same with a pairwise dependency test (called for every ordered pair).
bool OrderByDependency(const QList<QObject*>& Items, const TObjectCompare& Compare, const TObjectDepends& Depends,
                       std::vector<int>& Order);

// OrderByDependency with CompareMetadataItems and each item's References.
bool OrderMetadataByDependency(const QList<QObject*>& Items, std::vector<int>& Order);

namespace metadata_detail {
// Puts the list's items into Order (indexes into the current list) inside one list update.
template <class T> void ApplyOrder(TDroqObjectList<T>& List, const std::vector<int>& Order);
QList<QObject*> ItemsOf(const TDroqObjectListBase& List);
QList<QObject*> ReferencesOf(QObject* Item);
} // namespace metadata_detail

// Sorts List and moves depended-on items before the items that depend on them. Answers false when
// the dependencies form a cycle (all items stay in the list); true otherwise, also for an empty list.
template <class T>
bool SortObjectsByDependency(TDroqObjectList<T>& List, const TObjectCompare& Compare, const TObjectDepends& Depends) {
  std::vector<int> order;
  const bool result = OrderByDependency(metadata_detail::ItemsOf(List), Compare, Depends, order);
  metadata_detail::ApplyOrder(List, order);
  return result;
}

// SortObjectsByDependency with CompareMetadataItems and ItemReferences, reading each item's
// References directly: linear in items plus references.
template <class T> bool SortMetadataObjects(TDroqObjectList<T>& List) {
  std::vector<int> order;
  const bool result = OrderMetadataByDependency(metadata_detail::ItemsOf(List), order);
  metadata_detail::ApplyOrder(List, order);
  return result;
}

template <class T> void metadata_detail::ApplyOrder(TDroqObjectList<T>& List, const std::vector<int>& Order) {
  // Swaps bring each item to its place; inside one update they end in a single vnListModified.
  const int count = List.Count();
  std::vector<int> itemAt(count), placeOf(count);
  for (int i = 0; i < count; ++i)
    itemAt[i] = placeOf[i] = i;
  List.BeginUpdate();
  auto endUpdate = ScopeExit([&] { List.EndUpdate(); });
  for (int place = 0; place < count; ++place) {
    const int wanted = Order[place];
    const int from = placeOf[wanted];
    if (from == place)
      continue;
    List.Exchange(place, from);
    const int displaced = itemAt[place];
    itemAt[from] = displaced;
    placeOf[displaced] = from;
    itemAt[place] = wanted;
    placeOf[wanted] = place;
  }
}

// Registers the identifier type and the classes of this module by name.
void BaseMetadataModuleStart();
