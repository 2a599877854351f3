/*
 * Splits the script into statement ranges once, when the handle is made, and keeps the handle
 * registered with its connection until destruction; resetting and finalizing leave the statement
 * alone once the connection is gone or closed.
 */
#include "SQLite3.Database.h"

#include "SQLite3.SplitSQL.h"

TSQLiteSQLHandle::TSQLiteSQLHandle(const QString& SQL, TDLSQLiteDatabase* Database) : FDatabase(Database), FSQL(SQL) {
  SplitSQLRanges(FSQL, FItems);
  FDatabase->AddHandle(this);
}

TSQLiteSQLHandle::~TSQLiteSQLHandle() {
  Finalize();
  if (FDatabase)
    FDatabase->RemoveHandle(this);
}

void TSQLiteSQLHandle::SetCurrent(qsizetype Index) {
  FCurrent = Index;
  // An index outside the items, such as -1, leaves the text empty.
  FCurrentText = Index >= 0 && Index < Count() ? Item(Index) : QString();
}

void TSQLiteSQLHandle::Reset() {
  if (FStatement && FDatabase && FDatabase->GetConnected())
    FDatabase->FSQLite3Driver->sqlite3_reset(FStatement);
  FLastSteppedRecNo = 0;
}

void TSQLiteSQLHandle::Finalize() {
  if (!FStatement || !FDatabase || !FDatabase->GetConnected())
    return;
  FStatement.Finalize();
}
