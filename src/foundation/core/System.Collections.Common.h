#pragma once
// What an observable object list tells its observers.

#include "System.Events.h"

enum TDroqCollectionNotification : int {
  vnAdded,        // the added item
  vnRemoved,      // the item, still in the list
  vnExtracted,    // the item, still in the list
  vnModified,     // the item whose property changed
  vnListModified, // no item
  vnBeginUpdate,  // no item
  vnEndUpdate     // no item
};

// (Sender, Item, Action). Two events are the same when both the routine and the target are the same.
using TDroqCollectionNotifyEvent = TMethod<QObject*, QObject*, TDroqCollectionNotification>;
