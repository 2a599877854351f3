#include "SQLite3.Metadata.h"

#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Parser.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.SplitSQL.h"
#include "SysUtils.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"
#include "System.Services.h"
#include "System.StringBuilder.h"
#include "UI.Progress.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <set>

namespace {

void Progress(const QString& Message, int Value = 0, int Total = 0) {
  GetProgress()->DoProgress(Message, Value, Total);
}

// The schema part of an item's name (main when it has none), raw.
QString SchemaOf(const QString& ItemName) { return TQualifiedName::Parse(ItemName).SchemaOrMain(); }

// The key under which two names that name one object meet: the engine compares names with A-Z folded.
QString NameKey(const TQualifiedName& Name) {
  return AsciiLower(QuoteRawQualifiedNameIfNeeded(Name.SchemaOrMain(), Name.Name));
}
QString NameKey(const QString& Name) { return NameKey(TQualifiedName::Parse(Name)); }

// The order of CompareMetadataItems (kind, then the unquoted name with A-Z folded), from keys made
// once per item rather than once per comparison.
struct TSortKey {
  int Kind;
  QString Name;
};

TSortKey SortKey(QObject* Item) {
  auto* item = qobject_cast<TMetadataBaseItem*>(Item);
  Assert(item != nullptr, QStringLiteral("Schema items expected"));
  return {item->SortOrder(), AsciiLower(UnquoteIdentifier(item->Name()))};
}

std::vector<int> SortedOrder(const QList<QObject*>& Items) {
  std::vector<TSortKey> keys;
  keys.reserve(Items.size());
  for (QObject* item : Items)
    keys.push_back(SortKey(item));
  std::vector<int> order(Items.size());
  for (int i = 0; i < static_cast<int>(order.size()); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (keys[a].Kind != keys[b].Kind)
      return keys[a].Kind < keys[b].Kind;
    return keys[a].Name < keys[b].Name;
  });
  return order;
}

template <class T> void SortList(TDroqObjectList<T>& List) {
  const QList<QObject*> items = metadata_detail::ItemsOf(List);
  const std::vector<int> order = SortedOrder(items);
  bool sorted = true;
  for (int i = 0; sorted && i < static_cast<int>(order.size()); ++i)
    sorted = order[i] == i;
  if (!sorted)
    metadata_detail::ApplyOrder(List, order);
}

// Every change of References rebuilds the item's script: an unchanged list is left alone.
void SetReferencesIfChanged(TMetadataBaseItem* Item, const QList<TCloneableItem*>& References) {
  TCloneableItemList* current = Item->References();
  bool same = current->Count() == References.size();
  for (int i = 0; same && i < current->Count(); ++i)
    same = current->Items(i) == References.at(i);
  if (same)
    return;
  TCloneableItemList list(false);
  for (TCloneableItem* reference : References)
    list.Add(reference);
  if (list.Count() == 0)
    current->Clear();
  else
    Item->SetReferences(&list);
}

// A stored text as the whole-schema script writes it: its first statement, all that the engine
// reads of it (a second one behind a ";" would run on replay), ended so that the ";" the script
// appends cannot fall into a comment left open at its end, which would swallow the next objects.
QString ScriptStatement(const QString& Stored) {
  std::vector<TSQLRange> pieces;
  SplitSQLRanges(Stored, pieces);
  QString text = pieces.empty() ? Stored : Stored.mid(pieces.front().Start, pieces.front().Length);
  while (!text.isEmpty() && text.back().unicode() <= u' ')
    text.chop(1);
  if (text.endsWith(u';'))
    text.chop(1);
  QString closing;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype after = SkipQuotedOrComment(text, i);
    if (after == i) {
      ++i;
      continue;
    }
    if (after == text.size()) {
      const QStringView last = QStringView(text).mid(i);
      if (last.startsWith(u"--"))
        closing = QStringLiteral("\n");
      else if (last.startsWith(u"/*") && !(last.size() >= 4 && last.endsWith(u"*/")))
        closing = QStringLiteral("*/");
    }
    i = after;
  }
  return text + closing;
}

const QString cNameTable = QStringLiteral("table");
const QString cNameView = QStringLiteral("view");
// The schemas the containers were made for are still the schemas of the snapshot, in its order.
bool SameSchemas(const TAttachedDatabases& Containers, const TDDLInternalCache& Snapshot) {
  if (Containers.Count() != Snapshot.Count())
    return false;
  for (int i = 0; i < Snapshot.Count(); ++i)
    if (Containers.Items(i)->DatabaseName() != Snapshot.Schema(i)->DatabaseName())
      return false;
  return true;
}

} // namespace

// ---- TAttachedDatabase --------------------------------------------------------------------------

TAttachedDatabase::TAttachedDatabase(QObject* parent)
    : TCloneableItem(parent), FTables(std::make_unique<TBaseTableInfoList>(false)),
      FUserTables(std::make_unique<TBaseTableInfoList>(false)),
      FSystemTables(std::make_unique<TSystemTableInfoList>(false)), FViews(std::make_unique<TBaseViewInfoList>(false)),
      FVirtualTables(std::make_unique<TSQLiteVirtualTableInfoList>(false)),
      FShadowTables(std::make_unique<TSQLiteTableInfoList>(false)) {}

TAttachedDatabase::~TAttachedDatabase() = default;

void TAttachedDatabase::SetDatabaseName(const QString& Value) {
  if (FDatabaseName == Value)
    return;
  FDatabaseName = Value;
  NotifyPropertyChanged(QStringLiteral("DatabaseName"));
}

// ---- TDLSQLiteMetadata: life and wiring ---------------------------------------------------------

TDLSQLiteMetadata::TDLSQLiteMetadata(QObject* AOwner)
    : TBaseMetadata(AOwner), FDDLCache(std::make_unique<TDDLCache>()),
      FVirtualTables(std::make_unique<TSQLiteVirtualTableInfoList>()),
      FShadowTables(std::make_unique<TSQLiteTableInfoList>(false)),
      FAttachedDatabases(std::make_unique<TAttachedDatabases>()) {
  FVirtualTables->AddObserver(TDroqCollectionNotifyEvent(this, &TDLSQLiteMetadata::VirtualTablesChanged));
}

TDLSQLiteMetadata::~TDLSQLiteMetadata() {
  SetDatabase(nullptr);
  FVirtualTables->RemoveObserver(TDroqCollectionNotifyEvent(this, &TDLSQLiteMetadata::VirtualTablesChanged));
  // The non-owning lists go before the items they point at.
  FAttachedDatabases.reset();
  FShadowTables.reset();
  FVirtualTables.reset();
  FDDLCache.reset();
}

void TDLSQLiteMetadata::VirtualTablesChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  TCloneableItem::FollowList(this, Item, Action);
}

void TDLSQLiteMetadata::SetDatabase(TDLSQLiteDatabaseExt* Value) {
  if (Value == FDatabase.data())
    return;
  for (const QMetaObject::Connection& connection : FDatabaseConnections)
    QObject::disconnect(connection);
  FDatabaseConnections.clear();
  if (FDatabase) {
    FDatabase->AfterConnect().Remove(TNotifyEvent(this, &TDLSQLiteMetadata::DatabaseAfterConnect));
    FDatabase->OnChange().Remove(TNotifyEvent(this, &TDLSQLiteMetadata::DatabaseChange));
  }
  Clear();
  FDatabase = Value;
  if (!Value)
    return;
  // A failed first read fails the open, and a failed refresh the check that started it.
  Value->AfterConnect().Add(TNotifyEvent(this, &TDLSQLiteMetadata::DatabaseAfterConnect));
  Value->OnChange().Add(TNotifyEvent(this, &TDLSQLiteMetadata::DatabaseChange));
  // Each connection ends by itself when either side is destroyed.
  FDatabaseConnections = {
      connect(Value, &TDLSQLiteDatabase::BeforeDisconnect, this,
              [this](QObject* Sender) { RunFromSignal([&] { DatabaseBeforeDisconnect(Sender); }); }),
      connect(Value, &TDLSQLiteDatabase::OnRenameAlias, this,
              [this](QObject* Sender) { RunFromSignal([&] { DatabaseRenameAlias(Sender); }); }),
      connect(Value, &QObject::destroyed, this, [this] { RunFromSignal([this] { ConnectionDestroyed(); }); }),
  };
}

void TDLSQLiteMetadata::ConnectionDestroyed() {
  Clear();
  FDatabase = nullptr;
  FDatabaseConnections.clear();
}

QString TDLSQLiteMetadata::AliasName() const { return FDatabase ? FDatabase->GetAliasName() : QString(); }

TDatabaseStatus TDLSQLiteMetadata::Status() const { return FDatabase ? FDatabase->GetStatus() : dsUnavailable; }

void TDLSQLiteMetadata::DatabaseAfterConnect(QObject*) { RefreshReporting(); }

void TDLSQLiteMetadata::RefreshReporting() {
  try {
    Refresh();
  } catch (const EUnreadableObjects&) {
    // Everything else was read: an object the model cannot read must not refuse the file or fail
    // the statement whose change notice started the refresh. Shown once: an object that does not
    // change is not read again.
    HandleException();
  }
}

void TDLSQLiteMetadata::DatabaseBeforeDisconnect(QObject*) { Clear(); }

void TDLSQLiteMetadata::DatabaseRenameAlias(QObject*) { DoRenameAlias(); }

void TDLSQLiteMetadata::CheckVersions() {
  if (FLockCount != 0 || !FDatabase)
    return;
  if (FDatabase->GetSchemaVersion() != FSchemaVersion) {
    RefreshReporting();
    DoChange();
  } else if (FDatabase->GetDataVersion() != FDataVersion)
    DoChange();
}

void TDLSQLiteMetadata::DatabaseChange(QObject*) { CheckVersions(); }

void TDLSQLiteMetadata::EndUpdate() {
  if (FLockCount <= 0)
    return;
  --FLockCount;
  CheckVersions();
}

// ---- Refresh ------------------------------------------------------------------------------------

void TDLSQLiteMetadata::Refresh() {
  BeginBusyCursor();
  auto endBusy = ScopeExit([] { EndBusyCursor(); });
  Progress(QStringLiteral("Refreshing metadata..."));
  DoBeforeRefresh();
  auto afterRefresh = ScopeExit([this] { DoAfterRefresh(); });
  Progress(QStringLiteral("Reading metadata..."));
  TDLSQLiteDatabaseExt* database = FDatabase.data();
  const bool connected = database && database->GetConnected();
  // The refresh reads the schema tables and asks the engine about every view and virtual table:
  // with the read locks held throughout, those reads see one state of the files, and each skips the
  // lock and the file check of its own. A lock another connection holds now leaves each read to
  // wait for it as it comes.
  TReadLocks readLocks;
  if (connected)
    TakeReadLocks(database, readLocks);
  auto releaseLocks = ScopeExit([&] { ReleaseReadLocks(readLocks); });
  const QString schemaVersion = connected ? database->GetSchemaVersion() : QString();
  const QString dataVersion = connected ? database->GetDataVersion() : QString();
  const std::shared_ptr<IProgress> progress = GetProgress();
  FDDLCache->Refresh(database, [&progress](const QString& Message, int Value, int Total) {
    progress->DoProgress(Message, Value, Total);
  });
  // Remembered only once the snapshot was read: a failed read must let the next change notice try
  // again.
  FSchemaVersion = schemaVersion;
  FDataVersion = dataVersion;
  FModified = FDDLCache->Deleted().Count() + FDDLCache->Added().Count() + FDDLCache->Modified().Count() > 0;
  if (!FModified)
    return;
  FInPlace = FNameIndexValid && FDDLCache->Added().Count() == 0 && FDDLCache->Deleted().Count() == 0 &&
             SameSchemas(*FAttachedDatabases, FDDLCache->Current());
  auto inPlace = ScopeExit([this] { FInPlace = false; });
  Progress(QStringLiteral("Refreshing schema..."));
  // Objects that could not be read are in the lists as far as they were read: the references and
  // the script are still made for everything, and the error follows.
  std::exception_ptr unreadable;
  try {
    InternalRefresh();
  } catch (const EUnreadableObjects&) {
    unreadable = std::current_exception();
  }
  Progress(QStringLiteral("Refreshing references..."));
  RefreshReferences();
  // Built by the references of a refresh that ran to its end: the next one may change items in place.
  FNameIndexValid = true;
  // The script of thousands of objects waits for its first reader.
  FDDLStale = true;
  if (unreadable)
    std::rethrow_exception(unreadable);
}

QString TDLSQLiteMetadata::DDL() const {
  if (FDDLStale) {
    FDDLStale = false;
    Progress(QStringLiteral("Refreshing DDL..."));
    FDDL = const_cast<TDLSQLiteMetadata*>(this)->BuildDDL();
  }
  return FDDL;
}

void TDLSQLiteMetadata::Clear() {
  Progress(QStringLiteral("Deleting metadata objects"));
  FAttachedDatabases->Clear();
  FShadowTables->Clear();
  FTableIndex.clear();
  FViewIndex.clear();
  FNameIndexValid = false;
  FQueryTableNames.clear();
  TBaseMetadata::Clear();
  FVirtualTables->Clear();
  FDDLCache->Clear();
}

void TDLSQLiteMetadata::RefreshObjects(QStringList& Errors) {
  auto freeSpent = ScopeExit([this] { FSpentStatements.Flush(); });
  if (FInPlace) {
    // Nothing came or went: the lists, the schema containers and the name lookups stay as they are,
    // and only the changed items are read again.
    RefreshTables(Errors);
    RefreshViews(Errors);
    RefreshVirtualTables(Errors);
    return;
  }
  // The containers point at items the walks may free; they are rebuilt at the end.
  FAttachedDatabases->Clear();
  FTableIndex.clear();
  FViewIndex.clear();
  FNameIndexValid = false;
  ParseAhead();
  auto dropParsed = ScopeExit([this] { FParsed.Stop(); });
  ReleaseReferencesToDeleted();
  TBaseMetadata::RefreshObjects(Errors);
  RefreshVirtualTables(Errors);
  RefreshAttachedDatabases();
}

void TDLSQLiteMetadata::SplitTables() {
  UserTables()->Clear();
  SystemTables()->Clear();
  FShadowTables->Clear();
  for (int i = 0; i < Tables()->Count(); ++i) {
    TBaseTableInfo* table = Tables()->Items(i);
    auto* sqliteTable = qobject_cast<TSQLiteTableInfo*>(table);
    if (table->IsSystemTable())
      SystemTables()->Add(table);
    else if (sqliteTable && sqliteTable->IsShadow())
      FShadowTables->Add(sqliteTable);
    else
      UserTables()->Add(table);
  }
}

namespace {

// One walk of the difference over one list of the model.
template <class TItem> struct TDifferenceWalk {
  TDroqObjectList<TItem>* List;
  std::function<bool(const TDDLItem*)> OfKind;
  QString UpdatingText;
  QString AddingText;
  std::function<QString(TItem*)> NameOf;
  std::function<std::unique_ptr<TItem>()> Create;
  std::function<void(TItem*, const QString&)> SetName;
  std::function<void(TItem*, const TDDLItem*)> Read;
  // Before an item is freed: the lists that point at it let go.
  std::function<void(TItem*)> Forget;
  // The item of a modified row, found at once: without it, or when items go, every item is looked at.
  std::function<TItem*(const TDDLItem*)> Find;
};

template <class TItem>
void ApplyDifference(const TDDLCache& Cache, const TDifferenceWalk<TItem>& Walk, QStringList& Errors,
                     const std::function<void(QStringList&)>& AddError) {
  bool added = false;
  try {
    if (Walk.Find && Cache.Deleted().Count() == 0) {
      int number = 0;
      for (const TDDLItem* row : Cache.Modified().Items()) {
        if (!Walk.OfKind(row))
          continue;
        Progress(Walk.UpdatingText, ++number, Cache.Modified().Count());
        try {
          if (TItem* item = Walk.Find(row))
            Walk.Read(item, row);
        } catch (...) {
          AddError(Errors);
        }
      }
    } else if (Cache.Deleted().Count() + Cache.Modified().Count() > 0) {
      for (int i = Walk.List->Count() - 1; i >= 0; --i) {
        const int count = Walk.List->Count();
        Progress(Walk.UpdatingText, count - i, count);
        TItem* item = Walk.List->Items(i);
        const QString key = AsciiLower(Walk.NameOf(item));
        try {
          const TDDLItem* deleted = Cache.Deleted().Value(key);
          const TDDLItem* modified = Cache.Modified().Value(key);
          if (deleted && Walk.OfKind(deleted)) {
            if (Walk.Forget)
              Walk.Forget(item);
            Walk.List->Delete(i);
          } else if (modified && Walk.OfKind(modified))
            Walk.Read(item, modified);
        } catch (...) {
          AddError(Errors);
        }
      }
    }
    int number = 0;
    for (const TDDLItem* row : Cache.Added().Items()) {
      if (!Walk.OfKind(row))
        continue;
      Progress(Walk.AddingText, ++number, Cache.Added().Count());
      added = true;
      try {
        std::unique_ptr<TItem> item = Walk.Create();
        Walk.SetName(item.get(), row->ShortName);
        // Read before it joins the list: its many small changes then reach no observer, and the
        // list's observers meet it whole. One that fails to read joins as far as it was read.
        try {
          Walk.Read(item.get(), row);
        } catch (...) {
          Walk.List->Add(item.release());
          throw;
        }
        Walk.List->Add(item.release());
      } catch (...) {
        AddError(Errors);
      }
    }
  } catch (...) {
    AddError(Errors);
  }
  // Items that went or changed in place leave the order as it was.
  if (added)
    SortList(*Walk.List);
}

bool IsPlainTableRow(const TDDLItem* Row) { return Row->ItemType == cNameTable && !Row->IsVirtual; }
bool IsViewRow(const TDDLItem* Row) { return Row->ItemType == cNameView; }
bool IsVirtualTableRow(const TDDLItem* Row) { return Row->ItemType == cNameTable && Row->IsVirtual; }

} // namespace

void TDLSQLiteMetadata::RefreshTables(QStringList& Errors) {
  TDifferenceWalk<TBaseTableInfo> walk;
  walk.List = Tables();
  walk.OfKind = IsPlainTableRow;
  walk.UpdatingText = QStringLiteral("Updating modified tables");
  walk.AddingText = QStringLiteral("Adding new tables");
  walk.NameOf = [](TBaseTableInfo* item) { return item->TableName(); };
  // A new item's script waits for its first reader: a refresh adds thousands, a designer reads one.
  walk.Create = [this] {
    std::unique_ptr<TBaseTableInfo> item = CreateTableInfo();
    if (auto* table = qobject_cast<TSQLiteTableInfo*>(item.get()))
      table->DeferGeneratedSQL();
    return item;
  };
  walk.SetName = [](TBaseTableInfo* item, const QString& name) { item->SetTableName(name); };
  walk.Read = [this](TBaseTableInfo* item, const TDDLItem* row) {
    RefreshTable(qobject_cast<TSQLiteTableInfo*>(item), row);
  };
  if (FInPlace)
    walk.Find = [this](const TDDLItem* row) { return IndexedTable(row->ShortName); };
  walk.Forget = [this](TBaseTableInfo* item) {
    UserTables()->Extract(item);
    SystemTables()->Extract(item);
    if (auto* table = qobject_cast<TSQLiteTableInfo*>(item))
      FShadowTables->Extract(table);
  };
  ApplyDifference<TBaseTableInfo>(*FDDLCache, walk, Errors, [this](QStringList& e) { AddRefreshError(e); });
  if (FInPlace)
    CompleteForeignKeyParentKeys(ModifiedItems<TSQLiteTableInfo>());
  else
    CompleteForeignKeyParentKeys();
}

void TDLSQLiteMetadata::RefreshViews(QStringList& Errors) {
  TDifferenceWalk<TBaseViewInfo> walk;
  walk.List = Views();
  walk.OfKind = IsViewRow;
  walk.UpdatingText = QStringLiteral("Updating modified views");
  walk.AddingText = QStringLiteral("Adding new views");
  walk.NameOf = [](TBaseViewInfo* item) { return item->ViewName(); };
  walk.Create = [this] {
    std::unique_ptr<TBaseViewInfo> item = CreateViewInfo();
    if (auto* view = qobject_cast<TSQLiteViewInfo*>(item.get()))
      view->DeferGeneratedSQL();
    return item;
  };
  walk.SetName = [](TBaseViewInfo* item, const QString& name) { item->SetViewName(name); };
  walk.Read = [this](TBaseViewInfo* item, const TDDLItem* row) {
    RefreshView(qobject_cast<TSQLiteViewInfo*>(item), row);
  };
  if (FInPlace)
    walk.Find = [this](const TDDLItem* row) { return IndexedView(row->ShortName); };
  ApplyDifference<TBaseViewInfo>(*FDDLCache, walk, Errors, [this](QStringList& e) { AddRefreshError(e); });
}

void TDLSQLiteMetadata::RefreshVirtualTables(QStringList& Errors) {
  TDifferenceWalk<TSQLiteVirtualTableInfo> walk;
  walk.List = FVirtualTables.get();
  walk.OfKind = IsVirtualTableRow;
  walk.UpdatingText = QStringLiteral("Updating modified virtual tables");
  walk.AddingText = QStringLiteral("Adding new virtual tables");
  walk.NameOf = [](TSQLiteVirtualTableInfo* item) { return item->TableName(); };
  walk.Create = [] {
    auto item = std::make_unique<TSQLiteVirtualTableInfo>();
    item->DeferGeneratedSQL();
    return item;
  };
  walk.SetName = [](TSQLiteVirtualTableInfo* item, const QString& name) { item->SetTableName(name); };
  walk.Read = [this](TSQLiteVirtualTableInfo* item, const TDDLItem* row) { RefreshVirtualTable(item, row); };
  ApplyDifference<TSQLiteVirtualTableInfo>(*FDDLCache, walk, Errors, [this](QStringList& e) { AddRefreshError(e); });
}

void TDLSQLiteMetadata::RefreshAttachedDatabases() {
  FAttachedDatabases->Clear();
  // The schemas of the snapshot just read: the engine's list at that moment, in its order.
  QStringList names;
  for (int i = 0; i < FDDLCache->Current().Count(); ++i)
    names.append(FDDLCache->Current().Schema(i)->DatabaseName());
  QHash<QString, TAttachedDatabase*> bySchema;
  for (const QString& name : names) {
    auto database = std::make_unique<TAttachedDatabase>();
    database->SetDatabaseName(name);
    database->SetOwner(this);
    bySchema.insert(AsciiLower(name), database.get());
    FAttachedDatabases->Add(database.release());
  }
  // Each item goes to the container of its schema: one pass over each list, not one per schema.
  const auto fill = [&](auto* Source, auto Target, auto NameOf) {
    for (int i = 0; i < Source->Count(); ++i) {
      auto* item = Source->Items(i);
      if (TAttachedDatabase* database = bySchema.value(AsciiLower(SchemaOf(NameOf(item)))))
        (database->*Target)()->Add(item);
    }
  };
  const auto tableName = [](TBaseTableInfo* item) { return item->TableName(); };
  fill(Tables(), &TAttachedDatabase::GetTables, tableName);
  fill(UserTables(), &TAttachedDatabase::GetUserTables, tableName);
  fill(SystemTables(), &TAttachedDatabase::GetSystemTables, tableName);
  fill(Views(), &TAttachedDatabase::GetViews, [](TBaseViewInfo* item) { return item->ViewName(); });
  fill(FVirtualTables.get(), &TAttachedDatabase::GetVirtualTables,
       [](TSQLiteVirtualTableInfo* item) { return item->TableName(); });
  fill(FShadowTables.get(), &TAttachedDatabase::GetShadowTables,
       [](TSQLiteTableInfo* item) { return item->TableName(); });
}

// ---- Lookups and references ---------------------------------------------------------------------

void TDLSQLiteMetadata::BuildNameIndex() {
  FTableIndex.clear();
  FViewIndex.clear();
  for (int i = 0; i < Tables()->Count(); ++i)
    FTableIndex.insert(NameKey(Tables()->Items(i)->TableName()), Tables()->Items(i));
  for (int i = 0; i < Views()->Count(); ++i)
    FViewIndex.insert(NameKey(Views()->Items(i)->ViewName()), Views()->Items(i));
}

template <class T> QList<T*> TDLSQLiteMetadata::ModifiedItems() const {
  QList<T*> items;
  for (const TDDLItem* row : FDDLCache->Modified().Items()) {
    QObject* item = row->ItemType == cNameView ? static_cast<QObject*>(IndexedView(row->ShortName))
                                               : static_cast<QObject*>(IndexedTable(row->ShortName));
    if (T* typed = qobject_cast<T*>(item))
      items.append(typed);
  }
  return items;
}

TBaseTableInfo* TDLSQLiteMetadata::IndexedTable(const QString& Name) const { return FTableIndex.value(NameKey(Name)); }

TBaseTableInfo* TDLSQLiteMetadata::IndexedTable(const TQualifiedName& Name) const {
  return FTableIndex.value(NameKey(Name));
}

TBaseViewInfo* TDLSQLiteMetadata::IndexedView(const QString& Name) const { return FViewIndex.value(NameKey(Name)); }

bool TDLSQLiteMetadata::FindObject(const QString& ObjectName, TMetadataBaseItem*& Obj) {
  if (TBaseMetadata::FindObject(ObjectName, Obj))
    return true;
  const QString wanted = QualifiedNameWithMain(ObjectName);
  for (int i = 0; i < FVirtualTables->Count(); ++i)
    if (SameQualifiedName(QualifiedNameWithMain(FVirtualTables->Items(i)->TableName()), wanted, false)) {
      Obj = FVirtualTables->Items(i);
      return true;
    }
  return false;
}

// A renamed or dropped table is freed by the walk that deletes it, while the items that referred to
// it still hold it until the references are made again from the names: they let go of it first.
void TDLSQLiteMetadata::ReleaseReferencesToDeleted() {
  const TDDLItemSet& deleted = FDDLCache->Deleted();
  if (deleted.Count() == 0)
    return;
  QSet<const QObject*> going;
  for (int i = 0; i < Tables()->Count(); ++i)
    if (const TDDLItem* row = deleted.Value(AsciiLower(Tables()->Items(i)->TableName())); row && IsPlainTableRow(row))
      going.insert(Tables()->Items(i));
  for (int i = 0; i < Views()->Count(); ++i)
    if (const TDDLItem* row = deleted.Value(AsciiLower(Views()->Items(i)->ViewName())); row && IsViewRow(row))
      going.insert(Views()->Items(i));
  if (going.isEmpty())
    return;
  const auto release = [&going](TMetadataBaseItem* Item) {
    TCloneableItemList* references = Item->References();
    for (int i = references->Count() - 1; i >= 0; --i)
      if (going.contains(references->Items(i)))
        references->Delete(i);
  };
  for (int i = 0; i < Tables()->Count(); ++i)
    release(Tables()->Items(i));
  for (int i = 0; i < Views()->Count(); ++i)
    release(Views()->Items(i));
}

void TDLSQLiteMetadata::RefreshReferences() {
  if (FInPlace && FNameIndexValid) {
    // Names stay: only the changed items can point elsewhere now.
    for (TSQLiteTableInfo* table : ModifiedItems<TSQLiteTableInfo>())
      RefreshTableReferences(table);
    for (TSQLiteViewInfo* view : ModifiedItems<TSQLiteViewInfo>())
      RefreshViewReferences(view, FQueryTableNames);
    return;
  }
  BuildNameIndex();
  for (int i = 0; i < Tables()->Count(); ++i)
    if (auto* table = qobject_cast<TSQLiteTableInfo*>(Tables()->Items(i)))
      RefreshTableReferences(table);
  // Only the queries of the current views stay cached.
  QHash<QString, QStringList> queryTableNames;
  auto keepCache = ScopeExit([&] { FQueryTableNames.swap(queryTableNames); });
  for (int i = 0; i < Views()->Count(); ++i)
    if (auto* view = qobject_cast<TSQLiteViewInfo*>(Views()->Items(i))) {
      const QString query = view->AsClause();
      if (const auto cached = FQueryTableNames.constFind(query); cached != FQueryTableNames.constEnd())
        queryTableNames.insert(query, cached.value());
      RefreshViewReferences(view, queryTableNames);
    }
}

void TDLSQLiteMetadata::RefreshTableReferences(TSQLiteTableInfo* Table) {
  // A foreign key names its parent without a schema: the parent lives in the child's schema.
  const QString schema = SchemaOf(Table->TableName());
  std::set<QString> seen;
  QList<TCloneableItem*> parents;
  QStringList names;
  for (int k = 0; k < Table->ForeignKeys()->Count(); ++k)
    names.append(Table->ForeignKeys()->Items(k)->ParentTableName());
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  for (const QString& name : names) {
    TBaseTableInfo* parent = IndexedTable(TQualifiedName(schema, UnquoteIdentifier(name)));
    if (parent && seen.insert(AsciiLower(name)).second)
      parents.append(parent);
  }
  SetReferencesIfChanged(Table, parents);
}

void TDLSQLiteMetadata::RefreshViewReferences(TSQLiteViewInfo* View, QHash<QString, QStringList>& Names) {
  QStringList names;
  const QString query = View->AsClause();
  if (!query.isEmpty()) {
    auto cached = Names.constFind(query);
    if (cached == Names.constEnd()) {
      TSQLiteParser::GetParser(query)->GetTableNames(names);
      Names.insert(query, names);
    } else
      names = cached.value();
  }
  names.sort(Qt::CaseInsensitive);
  names.removeDuplicates();
  QList<TCloneableItem*> references;
  for (const QString& name : names) {
    TBaseTableInfo* table = IndexedTable(name);
    if (table && !references.contains(table))
      references.append(table);
    TBaseViewInfo* other = IndexedView(name);
    if (other && other != View && !references.contains(other))
      references.append(other);
  }
  SetReferencesIfChanged(View, references);
}

void TDLSQLiteMetadata::GetReferences(TBaseTableInfo* TableInfo, const QString& FieldName, QStringList& List,
                                      QList<TSQLiteForeignKeyInfo*>* Keys) {
  if (!TableInfo)
    return;
  const QString target = NameKey(TableInfo->TableName());
  for (int i = 0; i < Tables()->Count(); ++i) {
    auto* child = qobject_cast<TSQLiteTableInfo*>(Tables()->Items(i));
    if (!child || child == TableInfo)
      continue;
    const QString schema = SchemaOf(child->TableName());
    for (int k = 0; k < child->ForeignKeys()->Count(); ++k) {
      TSQLiteForeignKeyInfo* key = child->ForeignKeys()->Items(k);
      if (NameKey(TQualifiedName(schema, UnquoteIdentifier(key->ParentTableName()))) != target)
        continue;
      if (!FieldName.isEmpty() && !ContainsIdentifier(key->ParentKey(), FieldName))
        continue;
      List.append(child->TableName());
      if (Keys)
        Keys->append(key);
    }
  }
}

void TDLSQLiteMetadata::GetReferences(const QString& TableName, const QString& FieldName, QStringList& List,
                                      QList<TSQLiteForeignKeyInfo*>* Keys) {
  TBaseTableInfo* table = nullptr;
  if (FindTable(TableName, table))
    GetReferences(table, FieldName, List, Keys);
}

int TDLSQLiteMetadata::GetReferenceCount(const QString& TableName, const QString& FieldName) {
  QStringList list;
  GetReferences(TableName, FieldName, list);
  return static_cast<int>(list.size());
}

// ---- The whole-schema script --------------------------------------------------------------------

QString TDLSQLiteMetadata::BuildDDL() {
  TCloneableItemList objects(false);
  QHash<TCloneableItem*, QString> schemaOf;
  const int tableCount = Tables()->Count();
  for (int i = 0; i < tableCount; ++i) {
    Progress(QStringLiteral("Refreshing table DDL"), i + 1, tableCount);
    auto* table = qobject_cast<TSQLiteTableInfo*>(Tables()->Items(i));
    // A shadow table is made by its virtual table; writing it as well would fail the replay.
    if (!table || table->IsSystemTable() || table->IsShadow())
      continue;
    const QString schema = SchemaOf(table->TableName());
    objects.Add(table);
    schemaOf.insert(table, schema);
    for (int k = 0; k < table->Indexes()->Count(); ++k)
      objects.Add(table->Indexes()->Items(k));
    for (int k = 0; k < table->Triggers()->Count(); ++k) {
      objects.Add(table->Triggers()->Items(k));
      if (table->Triggers()->Items(k)->IsTemporary())
        schemaOf.insert(table->Triggers()->Items(k), QStringLiteral("temp"));
    }
  }
  for (int i = 0; i < Views()->Count(); ++i) {
    Progress(QStringLiteral("Refreshing view DDL"), i + 1, Views()->Count());
    auto* view = qobject_cast<TSQLiteViewInfo*>(Views()->Items(i));
    if (!view)
      continue;
    objects.Add(view);
    schemaOf.insert(view, SchemaOf(view->ViewName()));
    for (int k = 0; k < view->Triggers()->Count(); ++k) {
      objects.Add(view->Triggers()->Items(k));
      if (view->Triggers()->Items(k)->IsTemporary())
        schemaOf.insert(view->Triggers()->Items(k), QStringLiteral("temp"));
    }
  }
  // Sorted by kind and name, then everything an object depends on first.
  const QList<QObject*> items = metadata_detail::ItemsOf(objects);
  std::vector<int> order;
  OrderMetadataByDependency(items, order);

  TStringBuilder builder;
  const auto append = [&builder](const QString& stored, bool temporary) {
    QString sql = ScriptStatement(stored);
    // The engine stores a temporary object's text without TEMP; replayed bare it would land in main.
    if (temporary && sql.startsWith(QStringLiteral("CREATE "), Qt::CaseInsensitive))
      sql.insert(7, QStringLiteral("TEMP "));
    builder.Append(sql);
    builder.Append(QStringLiteral(";\n\n"));
  };
  const auto write = [&](QObject* item) {
    auto* object = qobject_cast<TCloneableItem*>(item);
    QString sql;
    if (auto* table = qobject_cast<TBaseTableInfo*>(object))
      sql = table->SQL();
    else if (auto* view = qobject_cast<TBaseViewInfo*>(object))
      sql = view->SQL();
    else if (auto* index = qobject_cast<TBaseIndexInfo*>(object))
      sql = index->SQL();
    else if (auto* trigger = qobject_cast<TBaseTriggerInfo*>(object))
      sql = trigger->SQL();
    else if (auto* virtualTable = qobject_cast<TSQLiteVirtualTableInfo*>(object))
      sql = virtualTable->SQL();
    if (!sql.isEmpty())
      append(sql, SameIdentifier(schemaOf.value(object), QStringLiteral("temp")) &&
                      !qobject_cast<TBaseIndexInfo*>(object));
  };
  for (int index : order)
    write(items.at(index));
  // An incomplete table or view has no items for the indexes and triggers it could not read: their
  // stored texts close the script, when every table and view exists.
  const auto appendUnread = [&](const TDDLItem* row, const TBaseIndexInfoList* indexes,
                                const TDroqObjectListBase* triggers) {
    if (!row)
      return;
    QSet<QString> readIndexes, readTriggers;
    for (int i = 0; indexes && i < indexes->Count(); ++i)
      readIndexes.insert(AsciiLower(indexes->Items(i)->IndexName()));
    for (int i = 0; i < triggers->Count(); ++i)
      readTriggers.insert(AsciiLower(qobject_cast<TBaseTriggerInfo*>(triggers->GetItem(i))->TriggerName()));
    for (const TDDLItem* index : row->Indexes)
      if (!index->SQL.isEmpty() && !readIndexes.contains(AsciiLower(index->Name)))
        append(index->SQL, false);
    for (const TDDLItem* trigger : row->Triggers)
      if (!trigger->SQL.isEmpty() && !readTriggers.contains(AsciiLower(trigger->ShortName)))
        append(trigger->SQL, SameIdentifier(trigger->DatabaseName, QStringLiteral("temp")));
  };
  for (int i = 0; i < tableCount; ++i) {
    auto* table = qobject_cast<TSQLiteTableInfo*>(Tables()->Items(i));
    if (table && table->Incomplete() && !table->IsSystemTable() && !table->IsShadow())
      appendUnread(FDDLCache->GetTableDDL(table->TableName()), table->Indexes(), table->Triggers());
  }
  for (int i = 0; i < Views()->Count(); ++i) {
    auto* view = qobject_cast<TSQLiteViewInfo*>(Views()->Items(i));
    if (view && view->Incomplete())
      appendUnread(FDDLCache->GetViewDDL(view->ViewName()), nullptr, view->Triggers());
  }
  // The virtual tables close the script: a replay stops at its first error, and a module the
  // replaying engine lacks must cost only its own table. Nothing before needs them to exist (a view
  // or a trigger body looks its tables up only when it runs).
  TCloneableItemList virtualTables(false);
  for (int i = 0; i < FVirtualTables->Count(); ++i) {
    Progress(QStringLiteral("Refreshing virtual table DDL"), i + 1, FVirtualTables->Count());
    virtualTables.Add(FVirtualTables->Items(i));
  }
  const QList<QObject*> virtualItems = metadata_detail::ItemsOf(virtualTables);
  std::vector<int> virtualOrder;
  OrderMetadataByDependency(virtualItems, virtualOrder);
  for (int index : virtualOrder)
    write(virtualItems.at(index));
  Progress(QStringLiteral("Finished refreshing DDL"));
  return builder.ToString();
}

// ---- Questions forwarded to the connection and the snapshot --------------------------------------

void TDLSQLiteMetadata::GetTableNames(QStringList&, bool) { Assert(false, QStringLiteral("Assertion failure")); }

void TDLSQLiteMetadata::GetViewNames(QStringList& List) {
  if (FDatabase && FDatabase->GetConnected() && FDatabase->Exists())
    FDatabase->Schema().GetViewNames(List);
}

std::unique_ptr<TBaseTableInfo> TDLSQLiteMetadata::CreateTableInfo() { return std::make_unique<TSQLiteTableInfo>(); }

std::unique_ptr<TBaseViewInfo> TDLSQLiteMetadata::CreateViewInfo() { return std::make_unique<TSQLiteViewInfo>(); }

std::unique_ptr<TBaseFieldInfo> TDLSQLiteMetadata::CreateFieldInfo() { return std::make_unique<TSQLiteFieldInfo>(); }

QString TDLSQLiteMetadata::GetTableDDL(const QString& FullName) {
  const TDDLItem* row = FDDLCache->GetTableDDL(FullName);
  return row ? row->SQL : QString();
}

QString TDLSQLiteMetadata::GetViewDDL(const QString& FullName) {
  const TDDLItem* row = FDDLCache->GetViewDDL(FullName);
  return row ? row->SQL : QString();
}

QString TDLSQLiteMetadata::GetObjectDDL(const QString& OwnerName, const QString& ObjectName) {
  return FDatabase ? FDatabase->Schema().GetObjectDDL(OwnerName, ObjectName) : QString();
}

QString TDLSQLiteMetadata::GetTriggerDDL(const QString& OwnerName, const QString& ObjectName, bool IsTemporary) {
  return FDatabase ? FDatabase->Schema().GetTriggerDDL(OwnerName, ObjectName, IsTemporary) : QString();
}

void TDLSQLiteMetadata::GetTriggerNames(const QString& TableName, QStringList& TriggerNames) {
  TriggerNames.clear();
  if (FDatabase)
    FDatabase->Schema().GetTriggerNames(TableName, TriggerNames);
}

void TDLSQLiteMetadata::GetTemporaryTriggerNames(const QString& TableName, QStringList& TriggerNames) {
  TriggerNames.clear();
  if (FDatabase)
    FDatabase->Schema().GetTemporaryTriggerNames(TableName, TriggerNames);
}

bool TDLSQLiteMetadata::IsSystemTable(const QString& TableName) {
  return FDatabase && FDatabase->Schema().IsSystemTable(TableName);
}

bool TDLSQLiteMetadata::IsTemporaryTable(const QString& TableName) {
  return FDatabase && FDatabase->Schema().IsTemporaryTable(TableName);
}

bool TDLSQLiteMetadata::IsTemporaryView(const QString& ViewName) {
  return FDatabase && FDatabase->Schema().IsTemporaryView(ViewName);
}

void TDLSQLiteMetadata::GetTableNames(const QString& DatabaseName, QStringList& TableNames, bool IncludeSystemTables,
                                      QList<TDDLItem*>* Rows) {
  FDDLCache->Current().GetTableNames(DatabaseName, TableNames, IncludeSystemTables, Rows);
}

void TDLSQLiteMetadata::GetViewNames(const QString& DatabaseName, QStringList& ViewNames, QList<TDDLItem*>* Rows) {
  FDDLCache->Current().GetViewNames(DatabaseName, ViewNames, Rows);
}

void TDLSQLiteMetadata::GetVirtualTableNames(const QString& DatabaseName, QStringList& ViewNames,
                                             QList<TDDLItem*>* Rows) {
  FDDLCache->Current().GetVirtualTableNames(DatabaseName, ViewNames, Rows);
}

void SQLiteMetadataModuleStart() {
  SQLiteMetadataItemsModuleStart();
  RegisterClass<TAttachedDatabase>();
  RegisterClass<TAttachedDatabases>();
  RegisterClass<TDLSQLiteMetadata>();
}
