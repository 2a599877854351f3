#include "System.SmartReferences.h"

#include <QSet>

void TObserverList::Add(const TNotifyEvent& Event) {
  auto& list = FMap[Event.TargetId()];
  if (!list)
    list = std::make_unique<TMethodList<QObject*>>();
  list->Add(Event);
}

void TObserverList::Remove(const TNotifyEvent& Event) {
  const auto it = FMap.find(Event.TargetId());
  if (it == FMap.end())
    return;
  it->second->Remove(Event);
  if (it->second->IsEmpty())
    FMap.erase(it);
}

void TObserverList::Remove(const QObject* Object) { FMap.erase(Object); }

void TObserverList::Execute(QObject* Sender) const {
  // Observers may add or remove destroy observers while they run.
  TMethodList<QObject*>::TSnapshot snapshot;
  for (const auto& [target, list] : FMap)
    snapshot.Append(*list);
  snapshot.Call(Sender);
}

namespace {

struct TRegistry {
  QSet<const QObject*> Tracked;
  TObserverList Observers;
};

// Plain data, so that objects destroyed during the program's exit can still read it.
constinit bool GShutDown = false;
constinit TRegistry* GRegistry = nullptr;

struct TRegistryHolder {
  std::unique_ptr<TRegistry> Registry;
  ~TRegistryHolder() {
    GShutDown = true;
    GRegistry = nullptr;
  }
};
TRegistryHolder GHolder;

TRegistry* Registry() {
  if (!GRegistry && !GShutDown) {
    GHolder.Registry = std::make_unique<TRegistry>();
    GRegistry = GHolder.Registry.get();
  }
  return GRegistry;
}

void ObjectBeforeDestruction(QObject* Obj) {
  TRegistry* registry = GShutDown ? nullptr : GRegistry;
  if (!registry || !registry->Tracked.contains(Obj))
    return;
  registry->Observers.Execute(Obj);
  // An observer may have stopped the module meanwhile.
  if (GRegistry != registry)
    return;
  registry->Observers.Remove(Obj);
  registry->Tracked.remove(Obj);
}

} // namespace

void TrackObject(QObject* Obj) {
  TRegistry* registry = Registry();
  if (!Obj || !registry || registry->Tracked.contains(Obj))
    return;
  registry->Tracked.insert(Obj);
  // destroyed() comes from QObject's own destructor: the object's derived parts are gone, but every
  // bound method to it already reads as dead by then, so nothing can call into it.
  QObject::connect(Obj, &QObject::destroyed, [](QObject* dying) { ObjectBeforeDestruction(dying); });
}

void AddDestroyObserver(const TNotifyEvent& Event) {
  if (TRegistry* registry = Registry())
    registry->Observers.Add(Event);
}

void RemoveDestroyObserver(const TNotifyEvent& Event) {
  if (TRegistry* registry = GShutDown ? nullptr : GRegistry)
    registry->Observers.Remove(Event);
}

void SmartReferencesModuleStart() {
  GShutDown = false;
  Registry();
}

void SmartReferencesModuleStop() {
  GShutDown = true;
  GRegistry = nullptr;
  GHolder.Registry.reset();
}
