#pragma once
// Automatic removal of observers that die. A tracked object announces its destruction to every
// destroy observer; each observable then drops the property observers that belong to the dying object.
// The announcement rides on QObject's destruction; in addition every bound method holds a weak
// reference, so a dead observer is never called even where nobody removed it.

#include "System.Events.h"

#include <QObject>
#include <memory>
#include <unordered_map>

// Destroy observers keyed by their target object, each key's list in registration order.
class TObserverList {
public:
  TObserverList() = default;
  TObserverList(const TObserverList&) = delete;
  TObserverList& operator=(const TObserverList&) = delete;

  void Add(const TNotifyEvent& Event);
  void Remove(const TNotifyEvent& Event);
  // Drops Object's whole entry.
  void Remove(const QObject* Object);
  // Calls every destroy observer of every key with Sender.
  void Execute(QObject* Sender) const;
  bool IsEmpty() const { return FMap.empty(); }

private:
  std::unordered_map<const QObject*, std::unique_ptr<TMethodList<QObject*>>> FMap;
};

// Obj's destruction will be announced to every destroy observer. Null and tracked objects are ignored.
void TrackObject(QObject* Obj);
// Event hears of the destruction of every tracked object.
void AddDestroyObserver(const TNotifyEvent& Event);
void RemoveDestroyObserver(const TNotifyEvent& Event);
// Event hears of Target's destruction only (Target becomes tracked). Observables watch their own
// observers this way: freeing many watched objects then costs in proportion to their number, where a
// destroy observer of every object would be called for each of them. Null targets are ignored.
void AddTargetDestroyObserver(QObject* Target, const TNotifyEvent& Event);
void RemoveTargetDestroyObserver(const QObject* Target, const TNotifyEvent& Event);

// The registry is made on first use (or here) and lives until the module stops; after that, tracking
// and destroy observers are ignored.
void SmartReferencesModuleStart();
void SmartReferencesModuleStop();
