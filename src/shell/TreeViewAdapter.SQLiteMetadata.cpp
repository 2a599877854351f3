/*
 * Presents SQLite metadata as a tree without building node objects: each node is one of the
 * model's own objects or lists, and its class, found by qobject_cast, decides its text, icon and
 * children. GetItemCount and GetItem work out children on demand from the options, so the two must
 * agree on every count and order. SetMetadataList ties the adapter to a list, whose notices are
 * passed on to the observers. Row counts come in through CounterRecordCount, wait in FCountCache
 * and are added to the text by GetObjectText. Pruning after list changes keeps that cache in step
 * with the model.
 */
#include "TreeViewAdapter.SQLiteMetadata.h"

#include "Data.QuoteTools.h"

#include <QSet>
#include <QStringBuilder>

namespace {

// A group node is one of the model's lists, told apart by the list's class. Its name is the English
// text, so that node paths do not depend on the language; the text is translated.
struct TGroupKind {
  // Stays in English: QT_TRANSLATE_NOOP only marks the literal for the translation tools. Its
  // context must equal the class name, because GetText looks the text up later through this
  // class's tr.
  const char* Text;
  QString IconName;
};

// The system-table list is a table list too: it is tested first.
bool GroupKind(const QObject* List, TGroupKind& Kind) {
  // The first match wins, so a derived list class must stand above its base. When nothing matches,
  // Kind stays as it came, with Text unset in the callers, which therefore read it only after
  // true.
  if (qobject_cast<const TSystemTableInfoList*>(List))
    Kind = {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "System Tables"), QStringLiteral("pngTables")};
  else if (qobject_cast<const TSQLiteTableInfoList*>(List))
    Kind = {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Shadow Tables"), QStringLiteral("pngTables")};
  else if (qobject_cast<const TBaseTableInfoList*>(List))
    Kind = {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Tables"), QStringLiteral("pngTables")};
  else if (qobject_cast<const TBaseViewInfoList*>(List))
    Kind = {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Views"), QStringLiteral("pngViews")};
  else if (qobject_cast<const TSQLiteVirtualTableInfoList*>(List))
    Kind = {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Virtual Tables"), QStringLiteral("pngVirtualTables")};
  else if (qobject_cast<const TBaseFieldInfoList*>(List))
    Kind = {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Columns"), QStringLiteral("pngColumns")};
  else if (qobject_cast<const TBaseIndexInfoList*>(List))
    Kind = {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Indexes"), QStringLiteral("pngIndexes")};
  else if (qobject_cast<const TBaseTriggerInfoList*>(List) || qobject_cast<const TSQLiteTriggerInfoList*>(List))
    Kind = {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Triggers"), QStringLiteral("pngTrigger")};
  else
    return false;
  return true;
}

// Serves as both text and name of a column, so a change of the column's type changes its node name
// as well.
QString ColumnText(const TBaseFieldInfo* Field) {
  return QuoteIdentifier(Field->FieldName()) % QLatin1String(": ") % Field->FullSQLType();
}

// Gives the ISQLiteDB side of a database or of an attached schema, which is what ContentItem works
// on. For an object of another class the last cast yields null, and so does the function.
const ISQLiteDB* SchemaContainer(QObject* Item) {
  if (auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Item))
    return metadata;
  return qobject_cast<TAttachedDatabase*>(Item);
}

} // namespace

TTreeViewAdapterSQLiteMetadata::TTreeViewAdapterSQLiteMetadata(QObject* parent) : TTreeViewAdapter(parent) {}

// Detaching through SetMetadataList takes the observer off a list that may outlive this adapter
// and would otherwise go on calling it.
TTreeViewAdapterSQLiteMetadata::~TTreeViewAdapterSQLiteMetadata() {
  FCountCache.clear();
  SetMetadataList(nullptr);
}

// ---- Options --------------------------------------------------------------------------------------

void TTreeViewAdapterSQLiteMetadata::SetOption(bool& Field, bool Value, const char* Name) {
  // An unchanged value sends no notice, which spares the listeners needless work.
  if (Field == Value)
    return;
  Field = Value;
  NotifyPropertyChanged(QLatin1String(Name));
}

void TTreeViewAdapterSQLiteMetadata::SetShowObjectDetails(bool Value) {
  SetOption(FShowObjectDetails, Value, "ShowObjectDetails");
}

void TTreeViewAdapterSQLiteMetadata::SetGroupObjectsByType(bool Value) {
  SetOption(FGroupObjectsByType, Value, "GroupObjectsByType");
}

void TTreeViewAdapterSQLiteMetadata::SetGroupObjectsByAttached(bool Value) {
  SetOption(FGroupObjectsByAttached, Value, "GroupObjectsByAttached");
}

void TTreeViewAdapterSQLiteMetadata::SetShowRecordCounts(bool Value) {
  if (FShowRecordCounts == Value)
    return;
  FShowRecordCounts = Value;
  // The counts must be gone before the notice goes out, so that a listener reading texts in answer
  // finds none. SetOption notifies at once and leaves no room for this step, hence the separate
  // setter.
  if (!Value)
    ClearCountCache();
  NotifyPropertyChanged(QStringLiteral("ShowRecordCounts"));
}

void TTreeViewAdapterSQLiteMetadata::SetShowSystemTables(bool Value) {
  SetOption(FShowSystemTables, Value, "ShowSystemTables");
}

void TTreeViewAdapterSQLiteMetadata::SetShowShadowTables(bool Value) {
  SetOption(FShowShadowTables, Value, "ShowShadowTables");
}

// ---- The list -------------------------------------------------------------------------------------

void TTreeViewAdapterSQLiteMetadata::SetMetadataList(TMetadataList* Value) {
  if (FMetadataList.data() == Value)
    return;
  // The old list is released before the pointer moves on. Otherwise its notices would still arrive
  // here, and its destruction would make the view drop the items of the new list.
  if (FMetadataList)
    FMetadataList->RemoveObserver(
        TDroqCollectionNotifyEvent(this, &TTreeViewAdapterSQLiteMetadata::MetadataListNotify));
  // Harmless when there was no list yet or the connection is already broken: disconnect then just
  // returns false.
  QObject::disconnect(FListDestroyed);
  FMetadataList = Value;
  if (Value) {
    Value->AddObserver(TDroqCollectionNotifyEvent(this, &TTreeViewAdapterSQLiteMetadata::MetadataListNotify));
    // The list frees its databases without notices when it goes: the view must let go of their items.
    FListDestroyed =
        connect(Value, &QObject::destroyed, this, &TTreeViewAdapterSQLiteMetadata::MetadataListDestroyed);
  }
  NotifyPropertyChanged(QStringLiteral("MetadataList"));
}

void TTreeViewAdapterSQLiteMetadata::MetadataListDestroyed() {
  FCountCache.clear();
  // No single database can be named here, so the item is null and vnListModified stands for the
  // whole list. The cache is emptied first, so texts read in answer carry no old counts.
  NotifyObservers(nullptr, vnListModified);
  NotifyPropertyChanged(QStringLiteral("MetadataList"));
}

void TTreeViewAdapterSQLiteMetadata::SetRoot(QObject* Value) {
  auto* list = qobject_cast<TMetadataList*>(Value);
  // Null is a valid root and detaches the list. An object of another class throws before anything
  // has changed.
  if (Value && !list)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  if (list == FMetadataList.data())
    return;
  // A new root sends two notices, "MetadataList" from this call and then "Root"; calling
  // SetMetadataList directly sends only the first.
  SetMetadataList(list);
  NotifyPropertyChanged(QStringLiteral("Root"));
}

void TTreeViewAdapterSQLiteMetadata::MetadataListNotify(QObject* Sender, QObject* Item,
                                                        TDroqCollectionNotification Action) {
  Q_UNUSED(Sender);
  NotifyObservers(Item, Action);
  // An added item makes no cached count obsolete, and at vnBeginUpdate the changes are still to
  // come, so both are spared the scan. After other notices a name may have gone.
  if (Action != vnAdded && Action != vnBeginUpdate)
    PruneCountCache();
}

// ---- Answers --------------------------------------------------------------------------------------

QString TTreeViewAdapterSQLiteMetadata::GetObjectText(TMetadataBaseItem* Item) const {
  const QString name = Item->Name();
  const QString text = UnquoteIdentifier(name);
  // With no counts cached, the owner cast and the building of a key are skipped for every node.
  if (FCountCache.isEmpty())
    return text;
  // Counts are filed under the alias of the owning database, so an object with any other kind of
  // owner shows its plain text.
  auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Item->Owner());
  if (!metadata)
    return text;
  // The key takes the name as the model stores it, not the unquoted text that is shown.
  const auto found = FCountCache.constFind(CountCacheKey(metadata->AliasName(), name));
  if (found == FCountCache.constEnd())
    return text;
  return QStringLiteral("%1 (%2)").arg(text).arg(found.value());
}

QString TTreeViewAdapterSQLiteMetadata::GetText(QObject* Item) const {
  if (auto* field = qobject_cast<TBaseFieldInfo*>(Item))
    return ColumnText(field);
  if (auto* object = qobject_cast<TMetadataBaseItem*>(Item))
    return GetObjectText(object);
  if (auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Item))
    return metadata->AliasName();
  if (auto* schema = qobject_cast<TAttachedDatabase*>(Item))
    return schema->DatabaseName();
  TGroupKind kind;
  if (GroupKind(Item, kind))
    return tr(kind.Text);
  return QString();
}

// Differs from GetText in two cases: an object gives its stored name, neither unquoted nor with a
// count, and a group gives its English literal. A count that arrives or a switch of language
// therefore leaves node names alone.
QString TTreeViewAdapterSQLiteMetadata::GetName(QObject* Item) const {
  if (auto* field = qobject_cast<TBaseFieldInfo*>(Item))
    return ColumnText(field);
  if (auto* object = qobject_cast<TMetadataBaseItem*>(Item))
    return object->Name();
  if (auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Item))
    return metadata->AliasName();
  if (auto* schema = qobject_cast<TAttachedDatabase*>(Item))
    return schema->DatabaseName();
  TGroupKind kind;
  if (GroupKind(Item, kind))
    return QLatin1String(kind.Text);
  return QString();
}

QString TTreeViewAdapterSQLiteMetadata::GetIconName(QObject* Item) const {
  if (qobject_cast<TBaseFieldInfo*>(Item))
    return QStringLiteral("pngColumns");
  if (qobject_cast<TBaseTableInfo*>(Item))
    return QStringLiteral("pngTable");
  if (qobject_cast<TBaseViewInfo*>(Item))
    return QStringLiteral("pngView");
  if (qobject_cast<TSQLiteVirtualTableInfo*>(Item))
    return QStringLiteral("pngVirtualTable");
  if (qobject_cast<TBaseIndexInfo*>(Item))
    return QStringLiteral("pngIndexes");
  if (qobject_cast<TBaseTriggerInfo*>(Item))
    return QStringLiteral("pngTrigger");
  // Any status other than dsConnected shows the error icon, not just a failed connection.
  if (auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Item))
    return metadata->Status() == dsConnected ? QStringLiteral("pngDatabaseConnected")
                                             : QStringLiteral("pngDatabaseAccessError");
  if (qobject_cast<TAttachedDatabase*>(Item))
    return QStringLiteral("pngFileAttach");
  TGroupKind kind;
  if (GroupKind(Item, kind))
    return kind.IconName;
  return QString();
}

int TTreeViewAdapterSQLiteMetadata::ContentCount(const ISQLiteDB* Db) const {
  // Grouped, the count is of group nodes, and an empty group counts too: 3 with both options off,
  // 5 with both on. The number must match the runs that ContentItem sets up.
  if (FGroupObjectsByType)
    return 3 + (FShowSystemTables ? 1 : 0) + (FShowShadowTables ? 1 : 0);
  int count = Db->GetUserTables()->Count() + Db->GetVirtualTables()->Count() + Db->GetViews()->Count();
  if (FShowSystemTables)
    count += Db->GetSystemTables()->Count();
  if (FShowShadowTables)
    count += Db->GetShadowTables()->Count();
  return count;
}

QObject* TTreeViewAdapterSQLiteMetadata::ContentItem(const ISQLiteDB* Db, int Index) const {
  // The runs in their order: user tables, virtual tables, views, then the shown system and shadow
  // tables. Grouped, each run is one node.
  const TDroqObjectListBase* runs[5];
  int count = 0;
  runs[count++] = Db->GetUserTables();
  runs[count++] = Db->GetVirtualTables();
  runs[count++] = Db->GetViews();
  if (FShowSystemTables)
    runs[count++] = Db->GetSystemTables();
  if (FShowShadowTables)
    runs[count++] = Db->GetShadowTables();
  // The interface hands out const lists while tree nodes are plain QObject pointers, hence the
  // const_cast.
  if (FGroupObjectsByType)
    return Index >= 0 && Index < count ? const_cast<TDroqObjectListBase*>(runs[Index]) : nullptr;
  // Index is reduced by the length of each run passed. With 4 user tables, 1 virtual table and 2
  // views, index 5 becomes 1, then 0, and gives the first view. A negative index never enters the
  // loop, and one past the end falls through to null.
  for (int i = 0; i < count && Index >= 0; ++i) {
    if (Index < runs[i]->Count())
      return runs[i]->GetItem(Index);
    Index -= runs[i]->Count();
  }
  return nullptr;
}

int TTreeViewAdapterSQLiteMetadata::GetItemCount(QObject* Parent) const {
  // Columns are most of the nodes: answered first.
  if (qobject_cast<TBaseFieldInfo*>(Parent))
    return 0;
  if (auto* list = qobject_cast<TDroqObjectListBase*>(Parent))
    return list->Count();
  // Columns, indexes and triggers, matching cases 0 to 2 in GetItem. The three groups appear even
  // when their lists are empty.
  if (qobject_cast<TBaseTableInfo*>(Parent))
    return FShowObjectDetails ? 3 : 0;
  // Columns and triggers only; GetItem answers index 0 and 1 to match.
  if (qobject_cast<TSQLiteViewInfo*>(Parent))
    return FShowObjectDetails ? 2 : 0;
  // Grouped by attached database, the children are the schemas, and each schema then lists its own
  // content; otherwise the database lists its content directly.
  if (auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Parent))
    return FGroupObjectsByAttached ? metadata->AttachedDatabases()->Count() : ContentCount(metadata);
  if (auto* schema = qobject_cast<TAttachedDatabase*>(Parent))
    return ContentCount(schema);
  return 0;
}

QObject* TTreeViewAdapterSQLiteMetadata::GetItem(QObject* Parent, int Index) const {
  if (auto* list = qobject_cast<TDroqObjectListBase*>(Parent))
    return Index >= 0 && Index < list->Count() ? list->GetItem(Index) : nullptr;
  if (auto* table = qobject_cast<TBaseTableInfo*>(Parent)) {
    if (!FShowObjectDetails)
      return nullptr;
    switch (Index) {
    case 0:
      return table->Fields();
    case 1:
      return table->Indexes();
    case 2:
      return table->Triggers();
    default:
      return nullptr;
    }
  }
  if (auto* view = qobject_cast<TSQLiteViewInfo*>(Parent)) {
    if (!FShowObjectDetails)
      return nullptr;
    // The cast gives both branches of the conditional one common type, as the two lists are of
    // different classes. Any index but 0 and 1 gives null.
    return Index == 0 ? static_cast<QObject*>(view->Fields()) : Index == 1 ? view->Triggers() : nullptr;
  }
  if (auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Parent)) {
    if (!FGroupObjectsByAttached)
      return ContentItem(metadata, Index);
    TAttachedDatabases* schemas = metadata->AttachedDatabases();
    return Index >= 0 && Index < schemas->Count() ? schemas->Items(Index) : nullptr;
  }
  // Databases have returned above, so only an attached schema still gets a container here.
  if (const ISQLiteDB* db = SchemaContainer(Parent))
    return ContentItem(db, Index);
  return nullptr;
}

// ---- Row counts -----------------------------------------------------------------------------------

QString TTreeViewAdapterSQLiteMetadata::CountCacheKey(const QString& AliasName, const QString& ObjectName) {
  // The null character marks where the alias ends: without it, alias "ab" with object "c" and
  // alias "a" with object "bc" would share one key.
  return AliasName + QChar(0) + ObjectName;
}

void TTreeViewAdapterSQLiteMetadata::CounterRecordCount(QObject* Sender, const QString& AliasName,
                                                        const QString& ObjectName, qint64 RecordCount) {
  Q_UNUSED(Sender);
  // A newer count replaces the older one. It is stored before DoTextChange, so a view that reads
  // the text again at once already finds it.
  FCountCache.insert(CountCacheKey(AliasName, ObjectName), RecordCount);
  TDLSQLiteMetadata* metadata = FMetadataList ? FMetadataList->FindAlias(AliasName) : nullptr;
  if (!metadata)
    return;
  TMetadataBaseItem* object = nullptr;
  // Only the node of this one object is refreshed; when the alias or the object is not found, the
  // count just stays in the cache until pruned.
  if (metadata->FindObject(ObjectName, object) && object)
    DoTextChange(object);
}

void TTreeViewAdapterSQLiteMetadata::PruneCountCache() {
  if (!FShowRecordCounts || FCountCache.isEmpty())
    return;
  // Letter case aside, as the model finds objects.
  QSet<QString> live;
  // Without a list the set stays empty, and the loop at the end then drops every count.
  if (FMetadataList)
    for (int i = 0; i < FMetadataList->Count(); ++i) {
      TDLSQLiteMetadata* metadata = FMetadataList->Items(i);
      const QString alias = metadata->AliasName();
      const auto collect = [&](const TDroqObjectListBase* List) {
        for (int k = 0; k < List->Count(); ++k)
          live.insert(CountCacheKey(alias, static_cast<TMetadataBaseItem*>(List->GetItem(k))->Name()).toLower());
      };
      collect(metadata->Tables());
      collect(metadata->Views());
      collect(metadata->VirtualTables());
    }
  // Erasing invalidates the current iterator, so the loop goes on from the one erase returns and
  // has no step of its own.
  for (auto it = FCountCache.begin(); it != FCountCache.end();)
    it = live.contains(it.key().toLower()) ? std::next(it) : FCountCache.erase(it);
}

void TTreeViewAdapterSQLiteMetadata::ClearCountCache() {
  // Emptied before the notices below, so that each refreshed node falls back to its plain text.
  FCountCache.clear();
  if (!FMetadataList)
    return;
  for (int i = 0; i < FMetadataList->Count(); ++i) {
    TDLSQLiteMetadata* metadata = FMetadataList->Items(i);
    // A braced list needs a single element type, so the three list classes are cast to their
    // common base.
    for (const TDroqObjectListBase* list :
         {static_cast<const TDroqObjectListBase*>(metadata->Tables()),
          static_cast<const TDroqObjectListBase*>(metadata->Views()),
          static_cast<const TDroqObjectListBase*>(metadata->VirtualTables())})
      for (int k = 0; k < list->Count(); ++k)
        DoTextChange(list->GetItem(k));
  }
}
