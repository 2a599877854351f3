/*
 * Counts, per connection, the marks the main thread holds for its own writes, so that a nested
 * write can be told from the outermost one, which may get a wait from the installed maker.
 */
#include "SQLite3.OwnWrite.h"

#include "SQLite3.ReadLocks.h"
#include "System.MainThread.h"

#include <QHash>

namespace {

TOwnWriteWaitMaker& WaitMaker() {
  static TOwnWriteWaitMaker maker = nullptr;
  return maker;
}

// How many own writes each connection is inside now (main thread only).
QHash<const TDLSQLiteDatabase*, int>& OwnWrites() {
  static QHash<const TDLSQLiteDatabase*, int> writes;
  return writes;
}

} // namespace

void SetOwnWriteWaitMaker(TOwnWriteWaitMaker Maker) { WaitMaker() = Maker; }

TOwnWriteMark::TOwnWriteMark(const TDLSQLiteDatabase* Database) {
  if (!Database || !CurrentThreadIsMain())
    return;
  // Set only when counted, so the destructor undoes nothing else.
  FDatabase = Database;
  ++OwnWrites()[Database];
}

TOwnWriteMark::~TOwnWriteMark() {
  if (!FDatabase)
    return;
  auto found = OwnWrites().find(FDatabase);
  // Two nested marks count 2, 1, 0; the entry goes at 0.
  if (found != OwnWrites().end() && --*found <= 0)
    OwnWrites().erase(found);
}

bool InOwnWrite(const TDLSQLiteDatabase* Database) {
  return CurrentThreadIsMain() && OwnWrites().value(Database, 0) > 0;
}

TOwnWrite::TOwnWrite(TDLSQLiteDatabase* Database) {
  if (!Database || !CurrentThreadIsMain())
    return;
  FOutermost = !InOwnWrite(Database);
  // No second wait is made while a stoppable one is active.
  if (FOutermost && WaitMaker() && !TStoppableBusyWait::Active(Database))
    FWait = WaitMaker()(Database);
}

TOwnWrite::~TOwnWrite() = default;
