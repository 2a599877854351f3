#include "MetadataList.h"

#include "BaseSettings.Intf.h"
#include "Data.QuoteTools.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.Driver.h"
#include "SQLite3.ReadLocks.h"
#include "System.FileTools.h"
#include "System.JSON.Serialization.h"
#include "System.ScopeGuard.h"
#include "System.ServicesMark.h"
#include "System.SignalGuard.h"
#include "System.SmartReferences.h"

#include <QFileInfo>
#include <algorithm>

namespace {

TMetadataList* GMetadataList = nullptr;

// Owner chains of schema items are a few levels deep; a longer one is a cycle.
constexpr int cMaxOwnerDepth = 64;

bool IsSchemaObject(const QObject* Item) {
  return qobject_cast<const TSQLiteTableInfo*>(Item) || qobject_cast<const TSQLiteViewInfo*>(Item) ||
         qobject_cast<const TSQLiteVirtualTableInfo*>(Item);
}

// The model, when List is one of the six lists of Db.
bool IsSchemaList(const ISQLiteDB* Db, const QObject* List) {
  return List == Db->GetTables() || List == Db->GetUserTables() || List == Db->GetViews() ||
         List == Db->GetVirtualTables() || List == Db->GetSystemTables() || List == Db->GetShadowTables();
}

// Walks Item's owners, at most cMaxOwnerDepth of them, to the first that Accept takes (Found true);
// else (Found false) answers the list that holds the last of them, or null when the walk ends at no
// list.
template <class F> QObject* WalkOwners(QObject* Item, F Accept, bool& Found) {
  Found = false;
  QObject* item = Item;
  for (int depth = 0; item && depth < cMaxOwnerDepth; ++depth) {
    if (Accept(item)) {
      Found = true;
      return item;
    }
    auto* cloneable = qobject_cast<TCloneableItem*>(item);
    if (!cloneable)
      break;
    item = cloneable->Owner();
  }
  if (!item || qobject_cast<TCloneableItem*>(item))
    return nullptr;
  return item;
}

std::shared_ptr<IQuenlorBaseSettings> BaseSettings() { return TryGetService<IQuenlorBaseSettings>(); }

} // namespace

TMetadataList::TMetadataList()
    : TDroqObjectList<TDLSQLiteMetadata>(true), FDatabases(std::make_unique<TDLSQLiteDatabaseList>(true)),
      FNotifier(std::make_unique<TNotifyPropertyChanged>()) {
  GMetadataList = this;
  AddDestroyObserver(TNotifyEvent(this, &TMetadataList::ObjectDestroying));
}

TMetadataList::~TMetadataList() {
  RemoveDestroyObserver(TNotifyEvent(this, &TMetadataList::ObjectDestroying));
  if (GMetadataList == this)
    GMetadataList = nullptr;
  if (auto* settings = qobject_cast<TNotifyPropertyChanged*>(FSettings.data()))
    settings->RemoveObserver(TPropertyChangedEvent(this, &TMetadataList::SettingsChanged));
  FLayouts.clear();
  FDestroying = true;
  for (int i = 0; i < Count(); ++i)
    Items(i)->SetDatabase(nullptr);
  FDatabases.reset();
  FNotifier.reset();
  // The base destructor frees the models without notifications.
}

TMetadataList* TMetadataList::Instance() { return GMetadataList; }

// ---- Opening and closing ---------------------------------------------------------------------------

void TMetadataList::OpenDatabase(const QString& FileName, const QString& Alias, bool OpenReadOnly,
                                 const QByteArray& EncryptionKey) {
  TDLSQLiteMetadata* metadata = GetMetadata(FileName);
  if (!metadata) {
    auto database = std::make_unique<TDLSQLiteDatabaseExt>();
    database->SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    database->SetFileName(FileName);
    database->SetAliasName(Alias);
    database->SetEncryptionKeys(QStringLiteral("main"), EncryptionKey);
    const std::shared_ptr<IQuenlorBaseSettings> settings = BaseSettings();
    if (settings) {
      database->SetAutoInstallGenericCollations(settings->AutoInstallGenericCollations());
      if (TDLTypeMappingsExt* mappings = settings->TypeMappings())
        mappings->AssignTo(database->GetTypeMappings());
      // Later changes of the mappings reach every open connection.
      auto* observable = dynamic_cast<TNotifyPropertyChanged*>(settings.get());
      if (observable && FSettings != observable) {
        if (auto* previous = qobject_cast<TNotifyPropertyChanged*>(FSettings.data()))
          previous->RemoveObserver(TPropertyChangedEvent(this, &TMetadataList::SettingsChanged));
        observable->AddObserver(TPropertyChangedEvent(this, &TMetadataList::SettingsChanged));
        FSettings = observable;
      }
    }
    auto model = std::make_unique<TDLSQLiteMetadata>();
    // Ended by the model's destruction.
    connect(model.get(), &TDLSQLiteMetadata::AfterRefresh, this,
            [this](QObject* Sender) { RunFromSignal([&] { MetadataAfterRefresh(Sender); }); });
    connect(model.get(), &TDLSQLiteMetadata::BeforeRefresh, this,
            [this](QObject* Sender) { RunFromSignal([&] { MetadataBeforeRefresh(Sender); }); });
    connect(model.get(), &TDLSQLiteMetadata::OnRenameAlias, this,
            [this](QObject* Sender) { RunFromSignal([&] { MetadataRenameAlias(Sender); }); });
    model->SetDatabase(database.get());

    metadata = model.get();
    TDLSQLiteDatabaseExt* connection = database.get();
    Add(model.release());
    FDatabases->Add(database.release());
    // Whatever fails from here on, the half-opened database leaves the list again: a retry (with the
    // right key, say) must open the file, not select a database that never connected.
    bool opened = false;
    auto discard = ScopeExit([&] {
      if (!opened)
        Discard(metadata, connection);
    });
    connection->SetOpenReadOnly(OpenReadOnly);
    connection->Open();
    // Connecting refreshes the model; a connection that is not open now failed somewhere quietly.
    if (!connection->GetConnected())
      throw connection->CreateDatabaseError(QStringLiteral("Database not connected."), true);
    AlphaSort();
    NotifyObservers(nullptr, vnListModified);
    opened = true;
  }
  SetCurrentMetadata(metadata);
}

void TMetadataList::Discard(TDLSQLiteMetadata* Metadata, TDLSQLiteDatabaseExt* Database) {
  if (IndexOf(Metadata) >= 0)
    Remove(Metadata);
  if (FDatabases->IndexOf(Database) >= 0)
    FDatabases->Remove(Database);
}

void TMetadataList::CloseCurrentDatabase() {
  const int index = IndexOf(FCurrentMetadata);
  if (index < 0)
    return;
  TDLSQLiteDatabase* database = FCurrentMetadata->Database();
  // Freeing the connection would swallow its refusal and leave the engine with freed statements.
  if (database)
    database->CheckMayClose();
  // Whatever shows an object of this database lets go of it before it is freed, as with Close All:
  // a view that only learns of the new current item afterwards would keep a live grid on a closed file.
  SetCurrentItem(nullptr);
  Delete(index);
  if (database)
    FDatabases->Remove(database);
  if (Count() == 0)
    SetCurrentItem(nullptr);
  else
    SetCurrentItem(Items(std::min(std::max(index - 1, 0), Count() - 1)));
}

void TMetadataList::CloseAllDatabases() {
  for (int i = 0; i < FDatabases->Count(); ++i)
    FDatabases->Items(i)->CheckMayClose();
  SetCurrentItem(nullptr);
  Clear();
  FDatabases->Clear();
}

bool TMetadataList::StatementRunning() const {
  for (int i = 0; i < FDatabases->Count(); ++i)
    if (FDatabases->Items(i)->StatementRunning())
      return true;
  return false;
}

// ---- Lookups ----------------------------------------------------------------------------------------

TDLSQLiteMetadata* TMetadataList::GetMetadata(const QString& FileName) const { return FindAliasByFileName(FileName); }

TDLSQLiteMetadata* TMetadataList::FindAlias(const QString& Alias) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->AliasName().compare(Alias, Qt::CaseInsensitive) == 0)
      return Items(i);
  return nullptr;
}

TDLSQLiteMetadata* TMetadataList::FindAliasByFileName(const QString& FileName) const {
  // Every in-memory database is a database of its own.
  if (FileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0)
    return nullptr;
  const QString wanted = CanonicalFileName(FileName);
  for (int i = 0; i < Count(); ++i) {
    TDLSQLiteMetadata* metadata = Items(i);
    if (metadata->Database() && CanonicalFileName(metadata->Database()->GetFileName()) == wanted)
      return metadata;
  }
  return nullptr;
}

void TMetadataList::AlphaSort() {
  const std::shared_ptr<IQuenlorBaseSettings> settings = BaseSettings();
  if (!settings || !settings->SortDatabases())
    return;
  QList<TDLSQLiteMetadata*> sorted;
  for (int i = 0; i < Count(); ++i)
    sorted.append(Items(i));
  std::stable_sort(sorted.begin(), sorted.end(), [](const TDLSQLiteMetadata* A, const TDLSQLiteMetadata* B) {
    return A->AliasName().compare(B->AliasName(), Qt::CaseInsensitive) < 0;
  });
  // Put back in place without freeing what is replaced and without a notice per move: observers
  // hear of the new order once.
  SetOwnsObjects(false);
  auto owning = ScopeExit([this] { SetOwnsObjects(true); });
  for (int i = 0; i < sorted.size(); ++i)
    SetItems(i, sorted[i]);
  NotifyObservers(nullptr, vnListModified);
}

void TMetadataList::GetCurrentItemName(QString& AliasName, QString& ItemName) const {
  AliasName.clear();
  ItemName.clear();
  auto* item = qobject_cast<TMetadataBaseItem*>(FCurrentObject);
  if (FCurrentMetadata && item) {
    AliasName = FCurrentMetadata->AliasName();
    ItemName = item->Name();
  }
}

void TMetadataList::SelectItem(const QString& AliasName, const QString& ItemName) {
  TDLSQLiteMetadata* metadata = FindAlias(AliasName);
  TMetadataBaseItem* object = nullptr;
  if (metadata && metadata->FindObject(ItemName, object) && object)
    SetCurrentItem(object);
}

// ---- Layouts ----------------------------------------------------------------------------------------

QString TMetadataList::GetLayout(const QString& Alias) { return FLayouts.value(Alias); }

void TMetadataList::SetLayout(const QString& Alias, const QString& Value) { FLayouts.insert(Alias, Value); }

// ---- Notifications ----------------------------------------------------------------------------------

void TMetadataList::NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) {
  if (!FDestroying && FNotifier)
    FNotifier->NotifyPropertyChanged(Sender, PropertyName);
}

void TMetadataList::AddObserver(const TPropertyChangedEvent& Event) { FNotifier->AddObserver(Event); }

void TMetadataList::RemoveObserver(const TPropertyChangedEvent& Event) {
  if (FNotifier)
    FNotifier->RemoveObserver(Event);
}

void TMetadataList::NotifyObservers(QObject* Item, TDroqCollectionNotification Action) {
  auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Item);
  if (metadata && (Action == vnRemoved || Action == vnExtracted)) {
    // The layout belongs to the database, not to the alias: a database that later takes the alias
    // starts without one.
    FLayouts.remove(metadata->AliasName());
    FLayouts.remove(FAliases.take(metadata));
  }
  TDroqObjectList<TDLSQLiteMetadata>::NotifyObservers(Item, Action);
  if (!metadata)
    return;
  if (Action == vnAdded) {
    FAliases.insert(metadata, metadata->AliasName());
    if (TDLSQLiteDatabaseExt* database = metadata->Database()) {
      database->AfterExecute().Add(TSQLEvent(this, &TMetadataList::DatabaseAfterExecute));
      connect(database, &TDLSQLiteDatabaseExt::FileReplaced, this, &TMetadataList::OnFileReplaced, Qt::UniqueConnection);
    }
    connect(metadata, &TDLSQLiteMetadata::OnChange, this, &TMetadataList::DatabaseChange, Qt::UniqueConnection);
  } else if (Action == vnRemoved || Action == vnExtracted) {
    if (TDLSQLiteDatabaseExt* database = metadata->Database()) {
      database->AfterExecute().Remove(TSQLEvent(this, &TMetadataList::DatabaseAfterExecute));
      disconnect(database, &TDLSQLiteDatabaseExt::FileReplaced, this, &TMetadataList::OnFileReplaced);
    }
    disconnect(metadata, &TDLSQLiteMetadata::OnChange, this, &TMetadataList::DatabaseChange);
  }
}

void TMetadataList::SettingsChanged(QObject* Sender, const QString& PropertyName) {
  Q_UNUSED(Sender);
  if (PropertyName != QLatin1String("TypeMappings"))
    return;
  const std::shared_ptr<IQuenlorBaseSettings> settings = BaseSettings();
  TDLTypeMappingsExt* mappings = settings ? settings->TypeMappings() : nullptr;
  if (!mappings)
    return;
  for (int i = 0; i < FDatabases->Count(); ++i)
    mappings->AssignTo(FDatabases->Items(i)->GetTypeMappings());
}

// ---- Current item, object and database -------------------------------------------------------------

void TMetadataList::SetCurrentItem(QObject* Value) {
  if (Value == FCurrentItem)
    return;
  // Announces its destruction, so that a current item that dies is let go.
  TrackObject(Value);
  FCurrentItem = Value;
  SetCurrentObject(GetSchemaObject(Value));
  NotifyPropertyChanged(this, QStringLiteral("CurrentItem"));
}

void TMetadataList::SetCurrentObject(QObject* Value) {
  const bool changed = Value != FCurrentObject;
  TrackObject(Value);
  FCurrentObject = Value;
  TDLSQLiteMetadata* metadata = GetItemMetadata(Value);
  if (!metadata)
    metadata = GetItemMetadata(FCurrentItem);
  SetCurrentMetadata(metadata);
  if (changed)
    NotifyPropertyChanged(this, QStringLiteral("CurrentObject"));
}

void TMetadataList::SetCurrentMetadata(TDLSQLiteMetadata* Value) {
  if (Value == FCurrentMetadata)
    return;
  FCurrentMetadata = Value;
  if (GetItemMetadata(FCurrentItem) != Value)
    SetCurrentItem(Value);
  NotifyPropertyChanged(this, QStringLiteral("CurrentMetadata"));
}

QObject* TMetadataList::GetSchemaObject(QObject* Item) const {
  bool found = false;
  QObject* item = WalkOwners(Item, IsSchemaObject, found);
  if (found || !item)
    return item;
  // A list: the model or the table or view that holds it; the last match wins.
  QObject* result = nullptr;
  for (int i = 0; i < Count(); ++i) {
    TDLSQLiteMetadata* metadata = Items(i);
    if (IsSchemaList(metadata, item))
      result = metadata;
    TBaseTableInfoList* tables = metadata->Tables();
    for (int t = 0; t < tables->Count(); ++t) {
      auto* table = qobject_cast<TSQLiteTableInfo*>(tables->Items(t));
      if (table && (item == table->Fields() || item == table->Indexes() || item == table->Triggers() ||
                    item == table->ForeignKeys()))
        result = table;
    }
    TBaseViewInfoList* views = metadata->Views();
    for (int v = 0; v < views->Count(); ++v) {
      auto* view = qobject_cast<TSQLiteViewInfo*>(views->Items(v));
      if (view && (item == view->Fields() || item == view->Triggers()))
        result = view;
    }
    TAttachedDatabases* schemas = metadata->AttachedDatabases();
    for (int s = 0; s < schemas->Count(); ++s)
      if (IsSchemaList(schemas->Items(s), item))
        result = metadata;
  }
  return result;
}

TDLSQLiteMetadata* TMetadataList::GetItemMetadata(QObject* Item) const {
  bool found = false;
  const auto isModel = [](QObject* Object) { return qobject_cast<TDLSQLiteMetadata*>(Object) != nullptr; };
  QObject* item = WalkOwners(Item, isModel, found);
  if (found)
    return static_cast<TDLSQLiteMetadata*>(item);
  if (!item)
    return nullptr;
  QObject* object = GetSchemaObject(item);
  // A list of a model answers the model; a list of a table or view answers its owner's model.
  if (auto* metadata = qobject_cast<TDLSQLiteMetadata*>(object))
    return metadata;
  return object ? GetItemMetadata(object) : nullptr;
}

void TMetadataList::ObjectDestroying(QObject* Sender) {
  if (Sender == FCurrentItem) {
    // The database stays open: the refresh that freed its item selects the database when nothing
    // takes the item's place. (The dying item can no longer be asked for its model: only QObject is
    // left of it.)
    FItemDiedIn = Sender != FCurrentMetadata ? FCurrentMetadata : nullptr;
    SetCurrentItem(nullptr);
  }
  // Only reachable when the dying object was not the current item itself.
  if (Sender == FCurrentObject)
    FCurrentObject = nullptr;
  if (Sender == FCurrentMetadata)
    FCurrentMetadata = nullptr;
}

// ---- Refresh bracket --------------------------------------------------------------------------------

QString TMetadataList::ItemJSON() const {
  if (!FCurrentItem)
    return QStringLiteral("");
  // The text holds the connection's versions: while another program holds the file they are not
  // waited for (a refresh would stall twice for the busy timeout and report the program's read),
  // and a text that cannot be read now is none.
  TDLSQLiteMetadata* metadata = GetItemMetadata(FCurrentItem);
  TDLSQLiteDatabase* database = metadata ? metadata->Database() : nullptr;
  if (!database || !database->GetConnected())
    return TSerializer::ObjectToJSONText(FCurrentItem);
  try {
    const TBusyWaitOff noWait(database);
    return TSerializer::ObjectToJSONText(FCurrentItem);
  } catch (...) {
    if (!IsBusyAnswer(std::current_exception()))
      throw;
    return QString();
  }
}

void TMetadataList::MetadataBeforeRefresh(QObject* Sender) {
  Q_UNUSED(Sender);
  if (FSavedItemName.isEmpty())
    if (auto* item = qobject_cast<TMetadataBaseItem*>(FCurrentObject))
      FSavedItemName = item->Name();
  FCurrentItemJson = ItemJSON();
}

void TMetadataList::MetadataAfterRefresh(QObject* Sender) {
  auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Sender);
  if (!metadata)
    return;
  auto clearSaved = ScopeExit([this] {
    FSavedItemName.clear();
    FItemDiedIn = nullptr;
  });
  const bool empty =
      metadata->Tables()->Count() == 0 && metadata->VirtualTables()->Count() == 0 && metadata->Views()->Count() == 0;
  if (metadata->Modified() || empty) {
    NotifyObservers(metadata, vnModified);
    QObject* selected = metadata;
    TMetadataBaseItem* found = nullptr;
    if (!FSavedItemName.isEmpty() && metadata->FindObject(FSavedItemName, found) && found)
      selected = found;
    if (selected != FCurrentItem) {
      // The object to re-select was made anew by the refresh (a designer's apply that created it),
      // or the item selected before was freed with its old version.
      if (selected != metadata && GetSchemaObject(FCurrentItem) != selected &&
          (!FCurrentItem || GetItemMetadata(FCurrentItem) == metadata))
        SetCurrentItem(selected);
      // The selected item is gone (a dropped table): its database stays the current one.
      else if (selected == metadata && !FCurrentItem && FItemDiedIn == metadata)
        SetCurrentItem(metadata);
    } else if (const QString json = ItemJSON(); json.isNull() || FCurrentItemJson.isNull() || json != FCurrentItemJson) {
      SetCurrentItem(nullptr);
      SetCurrentItem(selected);
    }
  }
  emit AfterRefresh(metadata);
}

void TMetadataList::MetadataRenameAlias(QObject* Sender) {
  if (auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Sender)) {
    const QString previous = FAliases.value(metadata);
    const QString current = metadata->AliasName();
    if (previous != current) {
      if (FLayouts.contains(previous))
        FLayouts.insert(current, FLayouts.take(previous));
      FAliases.insert(metadata, current);
    }
  }
  AlphaSort();
  NotifyObservers(nullptr, vnListModified);
}

void TMetadataList::DatabaseAfterExecute(QObject* Sender, const QString& SQL) { emit AfterExecute(Sender, SQL); }

void TMetadataList::DatabaseChange(QObject* Sender) {
  RunFromSignal([&] { emit OnChange(Sender); });
}

// ---- Designer apply bracket ---------------------------------------------------------------------------

void TMetadataList::EditorBeforeApplyChanges(QObject* Sender, QObject* Source, QObject* Target) {
  Q_UNUSED(Sender);
  Q_UNUSED(Source);
  Q_UNUSED(Target);
  if (FCurrentMetadata)
    FCurrentMetadata->BeginUpdate();
}

void TMetadataList::EditorAfterApplyChanges(QObject* Sender, QObject* Source, QObject* Target) {
  Q_UNUSED(Sender);
  Q_UNUSED(Source);
  if (auto* item = qobject_cast<TMetadataBaseItem*>(Target)) {
    QString schema;
    QString name;
    SplitQualifiedName(item->Name(), schema, name);
    const auto* table = qobject_cast<TBaseTableInfo*>(Target);
    const auto* view = qobject_cast<TBaseViewInfo*>(Target);
    if ((table && table->IsTemporary()) || (view && view->IsTemporary()))
      schema = QStringLiteral("temp");
    FSavedItemName = QuoteQualifiedNameIfNeeded(schema, name);
  } else
    FSavedItemName.clear();
  if (!FCurrentMetadata)
    return;
  TDLSQLiteDatabase* database = FCurrentMetadata->Database();
  if (!database) {
    FCurrentMetadata->EndUpdate();
    return;
  }
  // Also after an apply that failed on another program's lock: the check does not wait for that
  // lock again (unstoppably, the whole timeout), and one that cannot read now is left to the next
  // change check (the apply's own box is the one the user gets).
  try {
    WithoutBusyWait(database, [this] { FCurrentMetadata->EndUpdate(); });
  } catch (const ESQLiteException& E) {
    if (!IsBusyAnswer(E))
      throw;
  }
}

// ---- Layout-cache service ---------------------------------------------------------------------------

std::shared_ptr<TMetadataList> TLayoutCacheServiceFactory::CreateService() const {
  return Singleton(TMetadataList::Instance());
}

void MetadataListModuleStart() { RegisterServiceFactoryOnce<TLayoutCacheServiceFactory>(); }
