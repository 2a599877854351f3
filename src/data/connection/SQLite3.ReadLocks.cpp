#include "SQLite3.ReadLocks.h"

#include "Data.QuoteTools.h"

int BusyTimeout(TDLSQLiteDatabase* Database) {
  const TSQLite3Driver* driver = Database->GetSQLite3Driver();
  sqlite3_stmt* statement = nullptr;
  if (driver->sqlite3_prepare_v2(Database->Handle(), "pragma busy_timeout", -1, &statement, nullptr) != SQLITE_OK ||
      !statement)
    return -1;
  const int timeout = driver->sqlite3_step(statement) == SQLITE_ROW ? driver->sqlite3_column_int(statement, 0) : -1;
  driver->sqlite3_finalize(statement);
  return timeout;
}

bool TakeReadLocks(TDLSQLiteDatabase* Database, std::vector<sqlite3_stmt*>& Held) {
  const TSQLite3Driver* driver = Database->GetSQLite3Driver();
  QStringList schemas;
  Database->GetDatabaseNames(schemas);
  if (schemas.isEmpty())
    schemas.append(QStringLiteral("main"));
  bool taken = true;
  WithoutBusyWait(Database, [&] {
    for (const QString& schema : schemas) {
      const QByteArray sql =
          (QStringLiteral("pragma ") + QuoteRawIdentifier(schema) + QStringLiteral(".schema_version")).toUtf8();
      sqlite3_stmt* statement = nullptr;
      const int prepared = driver->sqlite3_prepare_v2(Database->Handle(), sql.constData(), -1, &statement, nullptr);
      if (statement)
        Held.push_back(statement);
      if (prepared != SQLITE_OK || !statement || driver->sqlite3_step(statement) != SQLITE_ROW) {
        taken = false;
        return;
      }
    }
  });
  if (!taken)
    ReleaseReadLocks(Database, Held);
  return taken;
}

void ReleaseReadLocks(TDLSQLiteDatabase* Database, std::vector<sqlite3_stmt*>& Held) {
  if (Database && Database->GetConnected())
    for (sqlite3_stmt* statement : Held)
      Database->GetSQLite3Driver()->sqlite3_finalize(statement);
  Held.clear();
}

bool IsPassingCode(int Code) {
  const int primary = Code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}
