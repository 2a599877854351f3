#pragma once
// Reading a database that another program writes without holding the main thread: a read that meets
// another connection's lock gives up at once instead of waiting out the busy timeout (seconds at
// every check), and a piece of work that must not meet a lock halfway holds the read locks of every
// schema for its whole length, taken up front or not at all.

#include "SQLite3.Database.h"

#include <vector>

// The connection's busy timeout, read without an event; -1 when it cannot be read.
int BusyTimeout(TDLSQLiteDatabase* Database);

// Runs Read with the connection's busy timeout off, and puts it back afterwards.
template <class F> void WithoutBusyWait(TDLSQLiteDatabase* Database, F&& Read) {
  const int timeout = BusyTimeout(Database);
  if (timeout > 0)
    Database->GetSQLite3Driver()->sqlite3_busy_timeout(Database->Handle(), 0);
  struct TRestore {
    TDLSQLiteDatabase* Database;
    int Timeout;
    ~TRestore() {
      if (Timeout > 0 && Database->GetConnected())
        Database->GetSQLite3Driver()->sqlite3_busy_timeout(Database->Handle(), Timeout);
    }
  } restore{Database, timeout};
  Read();
}

// Steps a read of every schema of the connection and keeps the statements open: while they live the
// connection holds its read locks, so the statements run meanwhile cannot meet another connection's
// lock. False, holding nothing, when another connection holds a lock now.
using TReadLocks = std::vector<TSQLiteStatement>;
bool TakeReadLocks(TDLSQLiteDatabase* Database, TReadLocks& Held);
void ReleaseReadLocks(TReadLocks& Held);

// Busy or locked: another connection holds the database for a moment.
bool IsPassingCode(int Code);
