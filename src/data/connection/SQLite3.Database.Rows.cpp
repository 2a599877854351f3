// Steps a window of a prepared statement's rows and hands each row to a row sink, which turns the
// values into records. The stepping, the events, the progress reports and the engine's lock stay
// here, with the statement they belong to.
#include "SQLite3.Database.h"
#include "SQLite3.StatementGuard.h"

#include "System.ScopeGuard.h"

#include <QDateTime>
#include <exception>

void TDLSQLiteDatabase::LoadRows(TSQLiteSQLHandle* SQLHandle, qint64 Offset, qint64 Limit, ISQLiteRowSink& Sink) {
  FHandlerFailure = nullptr;
  {
    const QString sql = SQLHandle->CurrentStatement();
    const int unwinding = std::uncaught_exceptions();
    auto afterExecute = ScopeExit([this, &sql, unwinding] {
      DoAfterExecute(sql);
      SetLastLockTimeNow();
      // The window's own failure is the one to report.
      if (std::uncaught_exceptions() > unwinding)
        FHandlerFailure = nullptr;
    });
    LoadRowsWindow(SQLHandle, Offset, Limit, Sink);
  }
  RaiseHandlerFailure();
}

void TDLSQLiteDatabase::LoadRowsWindow(TSQLiteSQLHandle* SQLHandle, qint64 Offset, qint64 Limit,
                                       ISQLiteRowSink& Sink) {
  const QString sql = SQLHandle->CurrentStatement();
  if (!SQLHandle->Prepared())
    return;
  if (FRunningStatements > 0)
    RefuseStatementInsideStatement(this, sql);
  sqlite3_stmt* statement = SQLHandle->Statement();
  DoBeforeExecute(sql);
  Sink.Begin(statement);
  // The engine takes the connection's lock for every value read; held for a whole row here, each of
  // those is a re-entry by the holder (the lock is recursive). Null where the engine has no locks.
  sqlite3_mutex* rowLock =
      FSQLite3Driver->sqlite3_db_mutex && FSQLite3Driver->sqlite3_mutex_enter && FSQLite3Driver->sqlite3_mutex_leave
          ? FSQLite3Driver->sqlite3_db_mutex(FDB)
          : nullptr;
  const qint64 end = Offset + Limit;
  while (SQLHandle->LastSteppedRecNo() < end) {
    const int result = FSQLite3Driver->sqlite3_step(statement);
    if (result == SQLITE_DONE) {
      Sink.EndReached();
      break;
    }
    if (++FStepCounter >= 100) {
      FStepCounter = 0;
      bool proceed = true;
      {
        // The statement is between two steps: a handler may not close the connection under it.
        ++FRunningStatements;
        auto running = ScopeExit([this] { --FRunningStatements; });
        DoOnProgress(proceed);
      }
      if (!proceed) {
        Sink.Stopped();
        break;
      }
    }
    if (result == SQLITE_INTERRUPT) {
      Sink.Stopped();
      break;
    }
    if (result != SQLITE_ROW) {
      // Misuse included: a window cut short is never passed off as the whole result.
      auto finalize = ScopeExit([SQLHandle] { SQLHandle->Finalize(); });
      CheckError(result, sql);
    }
    const qint64 rowNo = SQLHandle->LastSteppedRecNo();
    if (rowNo >= Offset) {
      if (rowLock)
        FSQLite3Driver->sqlite3_mutex_enter(rowLock);
      auto unlock = ScopeExit([this, rowLock] {
        if (rowLock)
          FSQLite3Driver->sqlite3_mutex_leave(rowLock);
      });
      Sink.TakeRow(statement);
    }
    SQLHandle->SetLastSteppedRecNo(rowNo + 1);
    Sink.RowsStepped(rowNo + 1);
  }
}
