#include "SQLite3.ReadLocks.h"

#include "Data.QuoteTools.h"

int BusyTimeout(TDLSQLiteDatabase* Database) {
  const TSQLite3Driver* driver = Database->GetSQLite3Driver();
  TSQLiteStatement statement(driver);
  if (driver->sqlite3_prepare_v2(Database->Handle(), "pragma busy_timeout", -1, statement.Receive(), nullptr) !=
          SQLITE_OK ||
      !statement)
    return -1;
  return driver->sqlite3_step(statement) == SQLITE_ROW ? driver->sqlite3_column_int(statement, 0) : -1;
}

bool TakeReadLocks(TDLSQLiteDatabase* Database, TReadLocks& Held) {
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
      TSQLiteStatement statement(driver);
      const int prepared = driver->sqlite3_prepare_v2(Database->Handle(), sql.constData(), -1, statement.Receive(), nullptr);
      sqlite3_stmt* held = statement;
      if (held)
        Held.push_back(std::move(statement));
      if (prepared != SQLITE_OK || !held || driver->sqlite3_step(held) != SQLITE_ROW) {
        taken = false;
        return;
      }
    }
  });
  if (!taken)
    ReleaseReadLocks(Held);
  return taken;
}

void ReleaseReadLocks(TReadLocks& Held) { Held.clear(); }

bool IsPassingCode(int Code) {
  const int primary = Code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}
