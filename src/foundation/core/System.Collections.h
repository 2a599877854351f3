#pragma once
// The observable lists of model objects. A list owns its items unless made otherwise, tells its
// observers about every addition and removal, passes on the property changes of the items it owns,
// and lets a caller group many changes into one update (BeginUpdate / EndUpdate) so that views
// refresh once: inside an update, additions, removals and extractions still go out at once, while
// item changes and list changes are held back to one vnListModified at the end.

#include "SysUtils.h"
#include "System.Cloneable.h"
#include "System.Collections.Common.h"
#include "System.ObjectList.h"

#include <QList>
#include <QObject>
#include <type_traits>

// An index outside the list.
class EListError : public Exception {
public:
  using Exception::Exception;
};

// An object of the wrong class where a particular class is required.
class EInvalidCast : public Exception {
public:
  using Exception::Exception;
};

class TDroqObjectListBase : public QObject, public IObjectList, public ICopyProperties {
  Q_OBJECT
  Q_INTERFACES(IObjectList ICopyProperties)

public:
  Q_INVOKABLE TDroqObjectListBase() : TDroqObjectListBase(true) {}
  Q_INVOKABLE explicit TDroqObjectListBase(bool AOwnsObjects);
  // Frees the items of an owning list, from the last to the first, without notifications.
  ~TDroqObjectListBase() override;

  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
  virtual const QMetaObject* GetItemClass() const { return FItemClass; }
  virtual void SetItemClass(const QMetaObject* Value) { FItemClass = Value; }

  // The list does not watch its observers; an observer removes itself (a dead one is not called).
  void AddObserver(const TDroqCollectionNotifyEvent& Event) { FObservers.Add(Event); }
  void RemoveObserver(const TDroqCollectionNotifyEvent& Event) { FObservers.Remove(Event); }

  int Count() const override { return static_cast<int>(FItems.size()); }
  QObject* GetItem(int Index) const override;
  // Replaces the item without a notification; an owning list frees the replaced item.
  void SetItem(int Index, QObject* Item) override;
  int IndexOf(const QObject* Item) const { return static_cast<int>(FItems.indexOf(Item)); }

  int Add(QObject* Item) override;
  void Insert(int Index, QObject* Item);
  // Takes the first occurrence out without freeing it; null when Item is not in the list.
  QObject* Extract(QObject* Item);
  // Deletes the first occurrence (an owning list frees it); answers its former index, or -1.
  int Remove(QObject* Item);
  void Delete(int Index) override;
  void Clear() override;

  void BeginUpdate();
  void EndUpdate();

  // Clears the list, takes Source's ownership flag, then adds clones of Source's items (owning) or
  // the items themselves (not owning).
  void CopyFrom(const TDroqObjectListBase* Source);
  // CopyFrom; a source that is not a list of this family fails with EInvalidCast.
  void CopyProperties(const QObject* Source) override;

  virtual void NotifyObservers(QObject* Item, TDroqCollectionNotification Action);

protected:
  virtual void ItemPropertyChanged(QObject* Sender, const QString& PropertyName);
  void ExchangeItems(int Index1, int Index2);

private:
  void CheckIndex(int Index, int Limit) const;

  const QMetaObject* FItemClass = &QObject::staticMetaObject;
  TMethodList<QObject*, QObject*, TDroqCollectionNotification> FObservers;
  int FUpdateLock = 0;
  int FUpdateCount = 0;
  QList<QObject*> FItems;
  bool FOwnsObjects = true;
};

// The typed list. Its item class is T or a descendant of T; any other class is ignored. A typed list
// has no meta-object of its own: derive a Q_OBJECT class from it when a list class must be created
// by reflection or found by name.
template <class T> class TDroqObjectList : public TDroqObjectListBase {
  static_assert(std::is_base_of_v<QObject, T>, "items are QObjects");

public:
  TDroqObjectList() : TDroqObjectList(true) {}
  explicit TDroqObjectList(bool AOwnsObjects) : TDroqObjectListBase(AOwnsObjects) {
    TDroqObjectListBase::SetItemClass(&T::staticMetaObject);
  }

  void SetItemClass(const QMetaObject* Value) override {
    if (Value && Value->inherits(&T::staticMetaObject))
      TDroqObjectListBase::SetItemClass(Value);
  }

  T* Items(int Index) const { return static_cast<T*>(GetItem(Index)); }
  void SetItems(int Index, T* Item) { SetItem(Index, Item); }
  int IndexOf(const T* Item) const { return TDroqObjectListBase::IndexOf(Item); }
  int Add(T* Item) { return TDroqObjectListBase::Add(Item); }
  void Insert(int Index, T* Item) { TDroqObjectListBase::Insert(Index, Item); }
  T* Extract(T* Item) { return static_cast<T*>(TDroqObjectListBase::Extract(Item)); }
  int Remove(T* Item) { return TDroqObjectListBase::Remove(Item); }
  // Swaps two items, then sends vnListModified.
  void Exchange(int Index1, int Index2) { ExchangeItems(Index1, Index2); }
};
