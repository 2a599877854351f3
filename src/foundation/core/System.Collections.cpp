/*
 * Keeps an ordered list of objects, deletes them if it owns them, and tells observers about
 * changes. Mutating methods pass through NotifyObservers, which also subscribes an owning list to
 * the property changes of its items and forwards them as vnModified. Between BeginUpdate and
 * EndUpdate, additions and removals are still reported one by one, while other events are only
 * counted and end in a single vnListModified. Clear and CopyFrom use this bracket, and nested
 * brackets act as one.
 */
#include "System.Collections.h"

#include "System.NotifyProperty.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"

TDroqObjectListBase::TDroqObjectListBase(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}

TDroqObjectListBase::~TDroqObjectListBase() {
  // Observers go first, so none is called while the items are being deleted.
  FObservers.Clear();
  if (FOwnsObjects)
    for (qsizetype i = FItems.size() - 1; i >= 0; --i)
      delete FItems[i];
}

void TDroqObjectListBase::CheckIndex(int Index, int Limit) const {
  if (Index < 0 || Index >= Limit)
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

QObject* TDroqObjectListBase::GetItem(int Index) const {
  CheckIndex(Index, Count());
  return FItems[Index];
}

void TDroqObjectListBase::SetItem(int Index, QObject* Item) {
  CheckIndex(Index, Count());
  QObject* old = FItems[Index];
  FItems[Index] = Item;
  // Putting an item back in its own place must not free it.
  if (FOwnsObjects && old != Item)
    delete old;
}

int TDroqObjectListBase::Add(QObject* Item) {
  FItems.append(Item);
  const int index = Count() - 1;
  NotifyObservers(Item, vnAdded);
  return index;
}

void TDroqObjectListBase::Insert(int Index, QObject* Item) {
  // One past the last index is allowed: with 3 items, index 3 appends.
  CheckIndex(Index, Count() + 1);
  FItems.insert(Index, Item);
  NotifyObservers(Item, vnAdded);
}

QObject* TDroqObjectListBase::Extract(QObject* Item) {
  // Observers are told while the item is still in the list, and even if it never was. The index is
  // looked up afterwards because they may have changed the list. Ownership passes to the caller.
  NotifyObservers(Item, vnExtracted);
  const int index = IndexOf(Item);
  if (index < 0)
    return nullptr;
  FItems.removeAt(index);
  return Item;
}

int TDroqObjectListBase::Remove(QObject* Item) {
  NotifyObservers(Item, vnRemoved);
  const int index = IndexOf(Item);
  if (index >= 0) {
    FItems.removeAt(index);
    if (FOwnsObjects)
      delete Item;
  }
  return index;
}

void TDroqObjectListBase::Delete(int Index) {
  NotifyObservers(GetItem(Index), vnRemoved);
  // An observer may have changed the list meanwhile.
  QObject* item = GetItem(Index);
  FItems.removeAt(Index);
  if (FOwnsObjects)
    delete item;
  NotifyObservers(nullptr, vnListModified);
}

void TDroqObjectListBase::Clear() {
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  // Deleting from the end moves no other items. For two items observers see vnBeginUpdate,
  // vnRemoved twice, vnListModified, vnEndUpdate.
  while (Count() > 0)
    Delete(Count() - 1);
}

void TDroqObjectListBase::ExchangeItems(int Index1, int Index2) {
  CheckIndex(Index1, Count());
  CheckIndex(Index2, Count());
  FItems.swapItemsAt(Index1, Index2);
  NotifyObservers(nullptr, vnListModified);
}

void TDroqObjectListBase::BeginUpdate() {
  if (FUpdateLock == 0) {
    FUpdateCount = 0;
    // Sent before the lock rises, as NotifyObservers would otherwise hold it back and count it as
    // a change.
    NotifyObservers(nullptr, vnBeginUpdate);
  }
  ++FUpdateLock;
}

void TDroqObjectListBase::EndUpdate() {
  if (FUpdateLock < 1)
    return;
  // The lock must fall first, or the closing events would be held back too.
  --FUpdateLock;
  if (FUpdateLock == 0 && FUpdateCount > 0) {
    NotifyObservers(nullptr, vnListModified);
    FUpdateCount = 0;
  }
  if (FUpdateLock == 0)
    NotifyObservers(nullptr, vnEndUpdate);
}

void TDroqObjectListBase::CopyFrom(const TDroqObjectListBase* Source) {
  Assert(Source != nullptr);
  // Copying a list onto itself would first clear, and so lose, what it is to copy.
  if (Source == this)
    return;
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  // The old items are cleared under the old ownership; the new one must be set before Add, which
  // subscribes to items only in an owning list.
  Clear();
  FOwnsObjects = Source->FOwnsObjects;
  // Looping over a copy keeps the walk steady if an observer changes the source.
  const QList<QObject*> items = Source->FItems;
  for (QObject* item : items) {
    if (FOwnsObjects)
      Add(CloneObject(item).release());
    else
      Add(item);
  }
}

void TDroqObjectListBase::CopyProperties(const QObject* Source) {
  const auto* list = qobject_cast<const TDroqObjectListBase*>(Source);
  // A null source fails this cast too, and so throws.
  if (!list)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  CopyFrom(list);
}

void TDroqObjectListBase::NotifyObservers(QObject* Item, TDroqCollectionNotification Action) {
  // Only an owning list passes on the property changes of its items.
  if (FOwnsObjects) {
    if (auto* observable = qobject_cast<TNotifyPropertyChanged*>(Item)) {
      // Events compare equal by routine and target, so this fresh one also removes the earlier
      // subscription.
      const TPropertyChangedEvent event(this, &TDroqObjectListBase::ItemPropertyChanged);
      if (Action == vnAdded)
        observable->AddObserver(event);
      else if (Action == vnRemoved || Action == vnExtracted)
        observable->RemoveObserver(event);
    }
  }
  if (FUpdateLock == 0 || Action == vnAdded || Action == vnRemoved || Action == vnExtracted)
    FObservers.Call(this, Item, Action);
  if (FUpdateLock > 0)
    ++FUpdateCount;
}

void TDroqObjectListBase::ItemPropertyChanged(QObject* Sender, const QString& PropertyName) {
  Q_UNUSED(PropertyName);
  NotifyObservers(Sender, vnModified);
}
