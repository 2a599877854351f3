#pragma once
// The online backup of a connection's main database into a file, with progress and a way to stop.
// Owned by the connection and reached through TDLSQLiteDatabase::OnlineBackup().

#include "SQLite3.Driver.h"

#include <QString>
#include <functional>

class TDLSQLiteDatabase;

// Online backup progress; setting Continue to true stops the copy.
using TProgressProc = std::function<void(int Remaining, int PageCount, bool& Continue)>;

class TSQLiteOnlineBackup {
public:
  explicit TSQLiteOnlineBackup(TDLSQLiteDatabase& Database) : FDatabase(Database) {}
  TSQLiteOnlineBackup(const TSQLiteOnlineBackup&) = delete;
  TSQLiteOnlineBackup& operator=(const TSQLiteOnlineBackup&) = delete;

  // Copies the main database into FileName, calling Progress after every step (set its Continue to
  // true to stop). Answers SQLITE_OK when the copy is complete, cBackupCancelled when Progress stopped
  // it, or the result code of a destination that cannot be opened. An engine error while copying is
  // raised. A copy that does not complete leaves no new file behind (a file that existed before is
  // rolled back to what it held).
  static constexpr int cBackupCancelled = SQLITE_ABORT;
  int Backup(const QString& FileName, const TProgressProc& Progress);

private:
  TDLSQLiteDatabase& FDatabase;
};
