#pragma once
// Follows the change notice (OnChange) of one connection at a time. A model that shows rows of
// whichever connection its data set is on points the watch at that connection each time it opens;
// pointing it at another drops the old handler, and so does the watch's end.

#include "SQLite3.Database.h"

#include <QPointer>

class TDatabaseChangeWatch {
public:
  TDatabaseChangeWatch() = default;
  TDatabaseChangeWatch(const TDatabaseChangeWatch&) = delete;
  TDatabaseChangeWatch& operator=(const TDatabaseChangeWatch&) = delete;
  ~TDatabaseChangeWatch() { Unhook(); }

  // OnChange runs whenever Database tells of a change, until Watch is given another connection or
  // the watch ends; a connection that dies takes its list along.
  void Watch(TDLSQLiteDatabase* Database, const TNotifyEvent& OnChange) {
    if (Database == FDatabase)
      return;
    Unhook();
    FDatabase = Database;
    FEvent = OnChange;
    if (Database)
      Database->OnChange().Add(OnChange);
  }

private:
  void Unhook() {
    if (FDatabase)
      FDatabase->OnChange().Remove(FEvent);
  }

  QPointer<TDLSQLiteDatabase> FDatabase;
  TNotifyEvent FEvent;
};
