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

private:
  std::unordered_map<const QObject*, std::unique_ptr<TMethodList<QObject*>>> FMap;
};

// Obj's destruction will be announced to every destroy observer. Null and tracked objects are ignored.
void TrackObject(QObject* Obj);
void AddDestroyObserver(const TNotifyEvent& Event);
void RemoveDestroyObserver(const TNotifyEvent& Event);

// The registry is made on first use (or here) and lives until the module stops; after that, tracking
// and destroy observers are ignored.
void SmartReferencesModuleStart();
void SmartReferencesModuleStop();
