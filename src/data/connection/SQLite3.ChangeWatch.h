#pragma once
// Follows the change notice (OnChange) of one connection at a time. A model that shows rows of
// whichever connection its data set is on points the watch at that connection each time it opens;
// pointing it at another drops the old link, and a connection that dies takes its link along.

#include "SQLite3.Database.h"

#include <QObject>
#include <QPointer>
#include <utility>

class TDatabaseChangeWatch {
public:
  TDatabaseChangeWatch() = default;
  TDatabaseChangeWatch(const TDatabaseChangeWatch&) = delete;
  TDatabaseChangeWatch& operator=(const TDatabaseChangeWatch&) = delete;
  ~TDatabaseChangeWatch() { QObject::disconnect(FConnection); }

  // OnChange runs in Context's thread whenever Database tells of a change, until Watch is given
  // another connection or Context goes.
  template <class F> void Watch(TDLSQLiteDatabase* Database, QObject* Context, F OnChange) {
    if (Database == FDatabase)
      return;
    QObject::disconnect(FConnection);
    FDatabase = Database;
    if (Database)
      FConnection = QObject::connect(Database, &TDLSQLiteDatabase::OnChange, Context, std::move(OnChange));
  }

private:
  QPointer<TDLSQLiteDatabase> FDatabase;
  QMetaObject::Connection FConnection;
};
