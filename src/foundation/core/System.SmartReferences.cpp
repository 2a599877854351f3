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
  // Per watched object, the observers of its own destruction.
  std::unordered_map<const QObject*, std::unique_ptr<TObserverList>> ByTarget;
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
  // The object's own watchers leave the registry before they run: what they do cannot reach them.
  std::unique_ptr<TObserverList> watchers;
  const auto watched = registry->ByTarget.find(Obj);
  if (watched != registry->ByTarget.end()) {
    watchers = std::move(watched->second);
    registry->ByTarget.erase(watched);
  }
  registry->Observers.Execute(Obj);
  if (watchers)
    watchers->Execute(Obj);
  // An observer may have stopped the module meanwhile.
  if (GRegistry != registry)
    return;
  registry->Observers.Remove(Obj);
  registry->ByTarget.erase(Obj);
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

void AddTargetDestroyObserver(QObject* Target, const TNotifyEvent& Event) {
  TRegistry* registry = Registry();
  if (!Target || !registry)
    return;
  TrackObject(Target);
  auto& list = registry->ByTarget[Target];
  if (!list)
    list = std::make_unique<TObserverList>();
  list->Add(Event);
}

void RemoveTargetDestroyObserver(const QObject* Target, const TNotifyEvent& Event) {
  TRegistry* registry = GShutDown ? nullptr : GRegistry;
  if (!registry)
    return;
  const auto watched = registry->ByTarget.find(Target);
  if (watched == registry->ByTarget.end())
    return;
  watched->second->Remove(Event);
  if (watched->second->IsEmpty())
    registry->ByTarget.erase(watched);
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
