/*
 * Presents a list of SQLite metadata as a tree for a view: each object is sorted into a kind by
 * its class, and its name, text, picture and children follow from that kind and the display
 * options. No nodes are kept; answers are read from the model at the moment of the call, so
 * GetItemCount and GetItem have to agree under the same options. Notices of the list are passed on
 * to the observers, and a changed option is announced by its property name. Row counts arrive
 * through callbacks, go into a cache that the shown text reads, and lead to a text change for the
 * object concerned.
 */
#include "TreeViewAdapter.SQLiteMetadata.h"

#include "Data.QuoteTools.h"

#include <QSet>
#include <QStringBuilder>

namespace {

struct TGroup {
  // Kept as an untranslated literal, because it serves both as the stable name and as the key for
  // tr. The context in QT_TRANSLATE_NOOP has to stay the class name, or tr finds no translation.
  const char* Text;
  // UTF-16, so that GetIconName can wrap the characters in a QString without converting or copying
  // them.
  const char16_t* IconName;
};

// Group nodes are the model's lists, told apart by the list's class. A group's name is its English
// text, so that node paths do not depend on the language; the text is translated.
const TGroup cGroups[] = {
    {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "System Tables"), u"pngTables"},
    {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Shadow Tables"), u"pngTables"},
    {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Tables"), u"pngTables"},
    {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Views"), u"pngViews"},
    {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Virtual Tables"), u"pngVirtualTables"},
    {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Columns"), u"pngColumns"},
    {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Indexes"), u"pngIndexes"},
    {QT_TRANSLATE_NOOP("TTreeViewAdapterSQLiteMetadata", "Triggers"), u"pngTrigger"},
};

} // namespace

// What an item is, by its class; decided once per class.
enum class TTreeViewAdapterSQLiteMetadata::TKind {
  // Null, or a class that KindOf does not list: such an item has no text, no picture and no
  // children.
  None,
  Column,
  Table,
  // A view that is not a TSQLiteViewInfo. It shows the same text and picture as SQLiteView, but
  // has no children even when object details are shown.
  View,
  SQLiteView,
  VirtualTable,
  Index,
  Trigger,
  Database,
  Schema,
  // A list that is none of the groups below. It has children but neither text nor picture of its
  // own.
  List,
  // Groups, in the order of cGroups.
  SystemTables,
  ShadowTables,
  Tables,
  Views,
  VirtualTables,
  Columns,
  Indexes,
  Triggers,
};

// Finds the kind in three steps, cheapest first: the class asked for last, the classes seen
// before, then a walk through the inheritance table. The other methods cast statically on the
// strength of this answer, so a class entered under the wrong kind leads to an invalid cast there.
TTreeViewAdapterSQLiteMetadata::TKind TTreeViewAdapterSQLiteMetadata::KindOf(const QObject* Item) const {
  if (!Item)
    return TKind::None;
  const QMetaObject* meta = Item->metaObject();
  if (meta == FLastMeta)
    return FLastKind;
  const auto found = FKinds.constFind(meta);
  TKind kind;
  if (found != FKinds.constEnd()) {
    kind = found.value();
  } else {
    // The system-table list is a table list too, and a view of this model an ordinary view: the more
    // special classes are tested first.
    const std::pair<const QMetaObject*, TKind> classes[] = {
        {&TBaseFieldInfo::staticMetaObject, TKind::Column},
        {&TBaseTableInfo::staticMetaObject, TKind::Table},
        {&TSQLiteViewInfo::staticMetaObject, TKind::SQLiteView},
        {&TBaseViewInfo::staticMetaObject, TKind::View},
        {&TSQLiteVirtualTableInfo::staticMetaObject, TKind::VirtualTable},
        {&TBaseIndexInfo::staticMetaObject, TKind::Index},
        {&TBaseTriggerInfo::staticMetaObject, TKind::Trigger},
        {&TDLSQLiteMetadata::staticMetaObject, TKind::Database},
        {&TAttachedDatabase::staticMetaObject, TKind::Schema},
        {&TSystemTableInfoList::staticMetaObject, TKind::SystemTables},
        {&TSQLiteTableInfoList::staticMetaObject, TKind::ShadowTables},
        {&TBaseTableInfoList::staticMetaObject, TKind::Tables},
        {&TBaseViewInfoList::staticMetaObject, TKind::Views},
        {&TSQLiteVirtualTableInfoList::staticMetaObject, TKind::VirtualTables},
        {&TBaseFieldInfoList::staticMetaObject, TKind::Columns},
        {&TBaseIndexInfoList::staticMetaObject, TKind::Indexes},
        {&TBaseTriggerInfoList::staticMetaObject, TKind::Triggers},
        {&TSQLiteTriggerInfoList::staticMetaObject, TKind::Triggers},
        {&TDroqObjectListBase::staticMetaObject, TKind::List},
    };
    kind = TKind::None;
    for (const auto& [klass, k] : classes)
      if (meta->inherits(klass)) {
        kind = k;
        break;
      }
    // None is remembered too, so an unknown class goes through the table only once.
    FKinds.insert(meta, kind);
  }
  FLastMeta = meta;
  FLastKind = kind;
  return kind;
}

// Tests the lower bound alone: every value from SystemTables on counts as a group and is used as
// an index into cGroups. A kind added at the end of the enumeration therefore needs an entry
// there, and a kind that is no group belongs before SystemTables.
bool TTreeViewAdapterSQLiteMetadata::IsGroup(TKind Kind) { return Kind >= TKind::SystemTables; }

// Builds the quoted name, a colon and the full type. GetName and GetText both return this, so a
// column whose type changes also gets another name, and with it another node path.
QString TTreeViewAdapterSQLiteMetadata::ColumnText(const TBaseFieldInfo* Field) const {
  // GetName and GetText of one column follow each other: the text is made once while its parts are
  // the very same strings (a column that is another one by now has parts of its own).
  const QString name = Field->FieldName();
  const QString type = Field->SQLType();
  const QString size = Field->Size();
  const QString scale = Field->Scale();
  TColumnMemo& memo = FColumnMemo;
  // Sharing is a comparison of string data, not of characters. It is reliable because the memo
  // holds references of its own: a string changed elsewhere detaches from the memo's copy, and
  // memory still referenced here cannot be reused for another text. Equal text in a separate
  // buffer merely causes the text to be built again.
  if (memo.Field == Field && memo.Name.isSharedWith(name) && memo.Type.isSharedWith(type) &&
      memo.Size.isSharedWith(size) && memo.Scale.isSharedWith(scale) && memo.Quotes.isSharedWith(IdentifierQuoteChars))
    return memo.Text;
  // Most columns have plain names: the configured pair around them, in one piece.
  QString text;
  // With the quote characters [ and ], a column id of type INTEGER reads [id]: INTEGER. Names that
  // are not plain, and any setting that is not exactly two characters long, go through
  // QuoteIdentifier.
  if (IdentifierQuoteChars.size() == 2 && IsPlainIdentifier(name))
    text = IdentifierQuoteChars.at(0) % name % IdentifierQuoteChars.at(1) % QLatin1String(": ") % Field->FullSQLType();
  else
    text = QuoteIdentifier(name) % QLatin1String(": ") % Field->FullSQLType();
  memo = {Field, name, type, size, scale, IdentifierQuoteChars, text};
  return text;
}

TTreeViewAdapterSQLiteMetadata::TTreeViewAdapterSQLiteMetadata(QObject* parent)
    : TTreeViewAdapter(parent), FRecordCounter(std::make_unique<TRecordCounter>()) {
  // Both callbacks capture this object, so the counter must not outlive it; the destructor
  // releases the counter explicitly.
  FRecordCounter->SetOnRecordCount([this](QObject* Sender, const QString& AliasName, const QString& ObjectName,
                                          qint64 RecordCount) {
    CounterRecordCount(Sender, AliasName, ObjectName, RecordCount);
  });
  FRecordCounter->SetOnRecordCountFailed([this](QObject* Sender, const QString& AliasName, const QString& ObjectName) {
    CounterRecordCountFailed(Sender, AliasName, ObjectName);
  });
}

TTreeViewAdapterSQLiteMetadata::~TTreeViewAdapterSQLiteMetadata() {
  FCountCache.clear();
  // The counter goes before the list is let go, while the members its callbacks use still exist.
  // SetMetadataList then finds no counter and skips it.
  FRecordCounter.reset();
  SetMetadataList(nullptr);
}

// ---- Options --------------------------------------------------------------------------------------

void TTreeViewAdapterSQLiteMetadata::SetOption(bool& Field, bool Value, const char* Name) {
  if (Field == Value)
    return;
  Field = Value;
  // The notice follows the assignment, so an observer that reads the option back gets the new
  // value. The name has to be spelled like the property, as observers bind by name.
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
  // The counter is switched off before the cache is emptied, and the property is announced last,
  // when the texts no longer carry counts. Switching on clears nothing: counts appear as the
  // counter reports them.
  FRecordCounter->SetEnabled(Value);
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
  if (FMetadataList)
    FMetadataList->RemoveObserver(
        TDroqCollectionNotifyEvent(this, &TTreeViewAdapterSQLiteMetadata::MetadataListNotify));
  // Without this, the end of a list that was replaced earlier would still reach
  // MetadataListDestroyed and make the view drop the nodes of the current list.
  QObject::disconnect(FListDestroyed);
  FMetadataList = Value;
  FCountObjectsValid = false;
  // Null only when called from the destructor.
  if (FRecordCounter)
    FRecordCounter->SetMetadataList(Value);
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
  FCountObjectsValid = false;
  // A notice without an item, since no single object can be named any more. The cache and the
  // object index are dropped first, so an observer that asks during the notice meets nothing left
  // over from the old list.
  NotifyObservers(nullptr, vnListModified);
  NotifyPropertyChanged(QStringLiteral("MetadataList"));
}

void TTreeViewAdapterSQLiteMetadata::SetRoot(QObject* Value) {
  // The cast is checked before anything changes: an object of another class throws and leaves the
  // present list in place. Null is accepted and detaches the list.
  auto* list = qobject_cast<TMetadataList*>(Value);
  if (Value && !list)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  if (list == FMetadataList.data())
    return;
  SetMetadataList(list);
  NotifyPropertyChanged(QStringLiteral("Root"));
}

void TTreeViewAdapterSQLiteMetadata::MetadataListNotify(QObject* Sender, QObject* Item,
                                                        TDroqCollectionNotification Action) {
  Q_UNUSED(Sender);
  // Invalidated before the observers run, so that a count looked up during the notice builds the
  // index from the changed lists.
  FCountObjectsValid = false;
  NotifyObservers(Item, Action);
  // An added object cannot orphan a count, and at the beginning of an update the changes are still
  // to come, so neither needs the walk through all objects.
  if (Action != vnAdded && Action != vnBeginUpdate)
    PruneCountCache();
}

// ---- Answers --------------------------------------------------------------------------------------

QString TTreeViewAdapterSQLiteMetadata::GetObjectText(TMetadataBaseItem* Item) const {
  const QString name = Item->Name();
  const QString text = UnquoteIdentifier(name);
  if (FCountCache.isEmpty())
    return text;
  auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Item->Owner());
  if (!metadata)
    return text;
  const auto found = FCountCache.constFind(CountCacheKey(metadata->AliasName(), name));
  if (found == FCountCache.constEnd())
    return text;
  // Both values go into one arg call, which replaces the markers in a single pass. Chained calls
  // would replace a %2 that happens to be part of an object's name.
  return QStringLiteral("%1 (%2)").arg(text, QString::number(found.value()));
}

// A node's text (Shown: what it shows, a count and a translated group name) or its stable name.
QString TTreeViewAdapterSQLiteMetadata::ItemText(QObject* Item, bool Shown) const {
  const TKind kind = KindOf(Item);
  switch (kind) {
  case TKind::Column:
    return ColumnText(static_cast<TBaseFieldInfo*>(Item));
  case TKind::Table:
  case TKind::View:
  case TKind::SQLiteView:
  case TKind::VirtualTable:
  case TKind::Index:
  case TKind::Trigger:
    return Shown ? GetObjectText(static_cast<TMetadataBaseItem*>(Item)) : static_cast<TMetadataBaseItem*>(Item)->Name();
  case TKind::Database:
    return static_cast<TDLSQLiteMetadata*>(Item)->AliasName();
  case TKind::Schema:
    return static_cast<TAttachedDatabase*>(Item)->DatabaseName();
  default:
    if (!IsGroup(kind))
      return QString();
    // The distance from SystemTables is the row in cGroups: Views lies three further on and gives
    // cGroups[3], the entry "Views". Reordering one without the other mislabels the nodes.
    const char* group = cGroups[int(kind) - int(TKind::SystemTables)].Text;
    return Shown ? tr(group) : QString::fromLatin1(group);
  }
}

QString TTreeViewAdapterSQLiteMetadata::GetText(QObject* Item) const { return ItemText(Item, true); }

QString TTreeViewAdapterSQLiteMetadata::GetName(QObject* Item) const { return ItemText(Item, false); }

QString TTreeViewAdapterSQLiteMetadata::GetIconName(QObject* Item) const {
  const TKind kind = KindOf(Item);
  switch (kind) {
  case TKind::Column:
    return QStringLiteral("pngColumns");
  case TKind::Table:
    return QStringLiteral("pngTable");
  case TKind::View:
  case TKind::SQLiteView:
    return QStringLiteral("pngView");
  case TKind::VirtualTable:
    return QStringLiteral("pngVirtualTable");
  case TKind::Index:
    return QStringLiteral("pngIndexes");
  case TKind::Trigger:
    return QStringLiteral("pngTrigger");
  case TKind::Database:
    return static_cast<TDLSQLiteMetadata*>(Item)->Status() == dsConnected ? QStringLiteral("pngDatabaseConnected")
                                                                          : QStringLiteral("pngDatabaseAccessError");
  case TKind::Schema:
    return QStringLiteral("pngFileAttach");
  default:
    if (!IsGroup(kind))
      return QString();
    // The texts are static: the same string data every time.
    const char16_t* icon = cGroups[int(kind) - int(TKind::SystemTables)].IconName;
    return QString::fromRawData(reinterpret_cast<const QChar*>(icon), std::char_traits<char16_t>::length(icon));
  }
}

// Has to count exactly what ContentItem can return. With 4 user tables, 1 virtual table and 2
// views the answer is 7, or 3 when grouped by type; grouped, an empty list still counts as a node.
int TTreeViewAdapterSQLiteMetadata::ContentCount(const ISQLiteDB* Db) const {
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
  if (FGroupObjectsByType)
    return Index >= 0 && Index < count ? const_cast<TDroqObjectListBase*>(runs[Index]) : nullptr;
  // The index is reduced by each run it passes. With runs of 4, 1 and 2 objects, index 5 becomes
  // 1, then 0, and yields the first view. A negative index never enters the loop, and one beyond
  // the last run ends in null.
  for (int i = 0; i < count && Index >= 0; ++i) {
    if (Index < runs[i]->Count())
      return runs[i]->GetItem(Index);
    Index -= runs[i]->Count();
  }
  return nullptr;
}

int TTreeViewAdapterSQLiteMetadata::GetItemCount(QObject* Parent) const {
  const TKind kind = KindOf(Parent);
  switch (kind) {
  case TKind::Table:
    // These numbers match the length of the details arrays in GetItem. The detail lists count even
    // when they are empty.
    return FShowObjectDetails ? 3 : 0;
  case TKind::SQLiteView:
    return FShowObjectDetails ? 2 : 0;
  case TKind::Database: {
    auto* metadata = static_cast<TDLSQLiteMetadata*>(Parent);
    // Grouped by attached database, the children are the schemas, and each schema then answers
    // with its own contents. Otherwise the contents hang directly below the database.
    return FGroupObjectsByAttached ? metadata->AttachedDatabases()->Count() : ContentCount(metadata);
  }
  case TKind::Schema:
    return ContentCount(static_cast<TAttachedDatabase*>(Parent));
  default:
    // Every list answers its own count, the root included.
    return kind == TKind::List || IsGroup(kind) ? static_cast<TDroqObjectListBase*>(Parent)->Count() : 0;
  }
}

QObject* TTreeViewAdapterSQLiteMetadata::GetItem(QObject* Parent, int Index) const {
  const TKind kind = KindOf(Parent);
  switch (kind) {
  case TKind::Table: {
    if (!FShowObjectDetails)
      return nullptr;
    auto* table = static_cast<TBaseTableInfo*>(Parent);
    QObject* details[] = {table->Fields(), table->Indexes(), table->Triggers()};
    return Index >= 0 && Index < 3 ? details[Index] : nullptr;
  }
  case TKind::SQLiteView: {
    if (!FShowObjectDetails)
      return nullptr;
    auto* view = static_cast<TSQLiteViewInfo*>(Parent);
    QObject* details[] = {view->Fields(), view->Triggers()};
    return Index >= 0 && Index < 2 ? details[Index] : nullptr;
  }
  case TKind::Database: {
    auto* metadata = static_cast<TDLSQLiteMetadata*>(Parent);
    if (!FGroupObjectsByAttached)
      return ContentItem(metadata, Index);
    TAttachedDatabases* schemas = metadata->AttachedDatabases();
    return Index >= 0 && Index < schemas->Count() ? schemas->Items(Index) : nullptr;
  }
  case TKind::Schema:
    return ContentItem(static_cast<TAttachedDatabase*>(Parent), Index);
  default:
    if (kind != TKind::List && !IsGroup(kind))
      return nullptr;
    auto* list = static_cast<TDroqObjectListBase*>(Parent);
    return Index >= 0 && Index < list->Count() ? list->GetItem(Index) : nullptr;
  }
}

// ---- Row counts -----------------------------------------------------------------------------------

QString TTreeViewAdapterSQLiteMetadata::CountCacheKey(const QString& AliasName, const QString& ObjectName) {
  // The zero character keeps the two parts apart: without it, alias a with object bc and alias ab
  // with object c would share the key abc.
  return AliasName + QChar(0) + ObjectName;
}

void TTreeViewAdapterSQLiteMetadata::CounterRecordCount(QObject* Sender, const QString& AliasName,
                                                        const QString& ObjectName, qint64 RecordCount) {
  Q_UNUSED(Sender);
  // Stored before the text change is announced, because the view answers the notice by reading the
  // text again. A count whose object is not found stays cached without a notice.
  FCountCache.insert(CountCacheKey(AliasName, ObjectName), RecordCount);
  if (TMetadataBaseItem* object = CountedObject(AliasName, ObjectName))
    DoTextChange(object);
}

// Looks the object up in an index over all databases, built once and used until the next notice of
// the list. The index is exact in letter case, so a name spelled differently misses it and is left
// to FindObject.
TMetadataBaseItem* TTreeViewAdapterSQLiteMetadata::CountedObject(const QString& AliasName, const QString& ObjectName) {
  TDLSQLiteMetadata* metadata = FMetadataList ? FMetadataList->FindAlias(AliasName) : nullptr;
  if (!metadata)
    return nullptr;
  // Counts come in thousands at a time; the model's own search walks its lists once per name.
  if (!FCountObjectsValid) {
    FCountObjects.clear();
    for (int i = 0; i < FMetadataList->Count(); ++i) {
      TDLSQLiteMetadata* database = FMetadataList->Items(i);
      const QString alias = database->AliasName();
      // The casts give the three list types one common element type, which the braced list needs.
      for (const TDroqObjectListBase* list :
           {static_cast<const TDroqObjectListBase*>(database->Tables()),
            static_cast<const TDroqObjectListBase*>(database->Views()),
            static_cast<const TDroqObjectListBase*>(database->VirtualTables())})
        for (int k = 0; k < list->Count(); ++k) {
          auto* item = static_cast<TMetadataBaseItem*>(list->GetItem(k));
          FCountObjects.insert(CountCacheKey(alias, item->Name()), item);
        }
    }
    FCountObjectsValid = true;
  }
  const QPointer<TMetadataBaseItem> found = FCountObjects.value(CountCacheKey(AliasName, ObjectName));
  // An entry may have been overtaken since the index was built, so it is used only while its owner
  // and name still match.
  if (found && found->Owner() == metadata && found->Name() == ObjectName)
    return found.data();
  // A refresh that announced nothing may have made the object anew.
  TMetadataBaseItem* object = nullptr;
  return metadata->FindObject(ObjectName, object) ? object : nullptr;
}

void TTreeViewAdapterSQLiteMetadata::CounterRecordCountFailed(QObject* Sender, const QString& AliasName,
                                                              const QString& ObjectName) {
  Q_UNUSED(Sender);
  // An old count would claim a number nobody could confirm.
  if (!FCountCache.remove(CountCacheKey(AliasName, ObjectName)))
    return;
  if (TMetadataBaseItem* object = CountedObject(AliasName, ObjectName))
    DoTextChange(object);
}

// Drops the counts of objects that have left the model, so that a later object of the same name
// does not show an old number. Without a list nothing is live and the whole cache goes. No text
// change is announced, since the objects concerned are no longer in the lists.
void TTreeViewAdapterSQLiteMetadata::PruneCountCache() {
  if (!FShowRecordCounts || FCountCache.isEmpty())
    return;
  // Letter case aside, as the model finds objects.
  QSet<QString> live;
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
  // The loop header has no increment: erase already returns the following entry, and advancing
  // past it would skip one.
  for (auto it = FCountCache.begin(); it != FCountCache.end();)
    it = live.contains(it.key().toLower()) ? std::next(it) : FCountCache.erase(it);
}

void TTreeViewAdapterSQLiteMetadata::ClearCountCache() {
  // Emptied first, so that the texts read in answer to the notices below come out without counts.
  // Every table, view and virtual table is announced, whether or not it had a count.
  FCountCache.clear();
  if (!FMetadataList)
    return;
  for (int i = 0; i < FMetadataList->Count(); ++i) {
    TDLSQLiteMetadata* metadata = FMetadataList->Items(i);
    for (const TDroqObjectListBase* list :
         {static_cast<const TDroqObjectListBase*>(metadata->Tables()),
          static_cast<const TDroqObjectListBase*>(metadata->Views()),
          static_cast<const TDroqObjectListBase*>(metadata->VirtualTables())})
      for (int k = 0; k < list->Count(); ++k)
        DoTextChange(list->GetItem(k));
  }
}
