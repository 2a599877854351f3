#pragma once
// Running a designer's change script on a connection: statement by statement, each check's query at
// its point, the virtual table's row copy at its mark. On any failure the savepoint is rolled back
// to and released (only when it was begun and the engine still holds it) and the error raised again.

#include "SQLite3.Database.h"
#include "SQLite3.Editor.Base.h"

#include <functional>


struct TDesignRunOptions {
  // Refuses the rows a foreign-key check step answers; off, the step still runs, and only the engine's
  // error (a key that names no parent key) stops the script.
  bool CheckForeignKeys = true;
  // Runs at the CopyRows mark; answers false when the user cancelled (the script is rolled back and
  // RunChangeScript answers false).
  std::function<bool()> CopyRows;
  // TempOnly for a design of the temporary schema: another program's lock on the files does not
  // hold it up.
  TGuardLock Lock = TGuardLock::Write;
};

// True when the script ran whole; false when the copy was cancelled and everything rolled back.
// Another program's lock is waited for stoppably (TStoppableWrite).
bool RunChangeScript(TDLSQLiteDatabase* Db, const std::vector<TChangeStep>& Steps, const TDesignRunOptions& Options);

// The pragma's value on the connection, read before a script changes it and written back after.
class TPragmaKeeper {
public:
  TPragmaKeeper(TDLSQLiteDatabase* Db, const QString& Schema, const QString& Name);
  ~TPragmaKeeper();
  TPragmaKeeper(const TPragmaKeeper&) = delete;
  TPragmaKeeper& operator=(const TPragmaKeeper&) = delete;
  const QString& Value() const { return FValue; }

private:
  TDLSQLiteDatabase* FDb;
  QString FSchema;
  QString FName;
  QString FValue;
};
