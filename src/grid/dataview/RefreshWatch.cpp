#include "RefreshWatch.h"

#include "SQLite3.Database.h"
#include "System.Async.h"
#include "System.Logging.h"

#include <exception>

TRefreshWatch::TRefreshWatch(QObject* Owner, std::function<bool()> MayCheck, std::function<void()> Check)
    : FOwner(Owner), FMayCheck(std::move(MayCheck)), FCheck(std::move(Check)), FAsync(CreateAsync()) {}

TRefreshWatch::~TRefreshWatch() {
  FAsync.reset();
  Watch(nullptr);
}

void TRefreshWatch::Watch(TDLSQLiteDatabase* Database) {
  if (Database == FDatabase)
    return;
  const TNotifyEvent handler(this, &TRefreshWatch::DatabaseChange);
  // A connection that died took its list along.
  if (FDatabase)
    FDatabase->OnChange().Remove(handler);
  FDatabase = Database;
  if (Database)
    Database->OnChange().Add(handler);
}

bool TRefreshWatch::ReadVersions(TDLSQLiteDatabase* Database, TVersions& Versions) {
  if (!Database || !Database->GetConnected())
    return false;
  // What the connection's change check recorded (after its statements, and when another program
  // changed the file) and the engine's own count: a look every 100 ms runs no statement, which the SQL
  // log would list as if the user had run it.
  Versions = {Database->SchemaVersion(), Database->DataVersion(), Database->GetTotalChanges()};
  return true;
}

bool TRefreshWatch::Changed(TDLSQLiteDatabase* Database) const {
  TVersions now;
  return ReadVersions(Database, now) && now != FLast;
}

bool TRefreshWatch::Owed() const { return FMayCheck() && Changed(FDatabase); }

void TRefreshWatch::Start() {
  if (FChecking || !FAsync || !Owed())
    return;
  FChecking = true;
  FAsync->DoEvery(TThreadBoolMethod(this, &TRefreshWatch::Job), CheckIntervalMs);
}

bool TRefreshWatch::Job() {
  if (!Owed()) {
    FChecking = false;
    return false;
  }
  try {
    FCheck();
    FLastError.clear();
  } catch (const std::exception& e) {
    // The check runs again at the next tick; a failure that repeats is logged once.
    const QString message = QString::fromUtf8(e.what());
    if (message != FLastError)
      TLogging::Log(FOwner, QStringLiteral("Refresh check failed"), message);
    FLastError = message;
  }
  return true;
}
