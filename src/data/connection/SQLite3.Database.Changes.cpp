#include "SQLite3.Database.h"
#include "SQLite3.StatementGuard.h"

#include "Data.QuoteTools.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.ReadLocks.h"
#include "System.Async.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QDateTime>

namespace {

// The current time as a date-time number, in UTC: only its distance to an earlier reading counts,
// and a zone lookup at every reading would cost more than the check it serves.
double NowDateTime() { return double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + 25569.0; }

const char* const cVersionPragmas[2] = {"schema_version", "data_version"};

} // namespace

QList<qint64> TDLSQLiteDatabase::ReadVersionNumbers(int Which) {
  QList<qint64> values;
  if (!GetConnected())
    return values;
  // Schema names come raw from the engine (an alias may hold "=" or brackets), so they are taken
  // from the name list and always quoted.
  const QStringList schemas = FDatabaseNames;
  if (schemas != FVersionSchemas) {
    for (auto& handles : FVersionHandles)
      handles.clear();
    FVersionSchemas = schemas;
  }
  // The check runs after every statement of a script: the reads stay prepared (the disconnect
  // finalizes them with every other handle) and cost one step each.
  auto& handles = FVersionHandles[Which];
  // The reads are the program's own bookkeeping, run after every statement and whenever the file
  // changes: the profile report (the SQL log) lists what the user's commands run, not these.
  ++FProfileMuted;
  auto unmute = ScopeExit([this] { --FProfileMuted; });
  if (handles.empty())
    for (const QString& schema : schemas)
      handles.push_back(CreateSQLHandle(QStringLiteral("pragma ") + QuoteRawIdentifier(schema) + u'.' +
                                        QLatin1String(cVersionPragmas[Which])));
  // The reads are bookkeeping: a transaction that holds no lock yet is not made to take one (see
  // ReadWouldBeginTransaction); it sees the schema as it was last read.
  for (qsizetype i = 0; i < qsizetype(handles.size()); ++i) {
    const auto& handle = handles[size_t(i)];
    if (ReadWouldBeginTransaction(this, schemas.at(i))) {
      values.append(SeenVersion(this, Which, schemas.at(i)));
      continue;
    }
    if (FRunningStatements > 0)
      RefuseStatementInsideStatement(this, handle->SQL());
    if (!handle->Prepared()) {
      handle->FNext = 0;
      Prepare(handle.get());
    }
    const int result = FSQLite3Driver->sqlite3_step(handle->FStatement);
    const qint64 value = result == SQLITE_ROW ? FSQLite3Driver->sqlite3_column_int64(handle->FStatement, 0) : 0;
    FSQLite3Driver->sqlite3_reset(handle->FStatement);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
      CheckError(result, handle->CurrentStatement());
    NoteSeenVersion(this, Which, schemas.at(i), value);
    values.append(value);
  }
  return values;
}

QString TDLSQLiteDatabase::ReadVersions(int Which) {
  if (!GetConnected())
    return QString();
  QStringList texts;
  for (const qint64 value : ReadVersionNumbers(Which))
    texts.append(QString::number(value));
  return texts.join(QLatin1Char(','));
}

QString TDLSQLiteDatabase::GetSchemaVersion() { return ReadVersions(0); }

QString TDLSQLiteDatabase::GetDataVersion() {
  // The engine's data version moves only for other connections' commits, and the change count never
  // goes back: a rollback of this connection's own changes would leave every view showing the values
  // it undid. Each rollback is a new data version.
  QString versions = ReadVersions(1);
  if (FRollbacks > 0 && !versions.isEmpty())
    versions += u'/' + QString::number(FRollbacks);
  return versions;
}

void TDLSQLiteDatabase::CheckDatabaseChanges() {
  if (FOpening || FChangeLockCount != 0)
    return;
  const QString schemaVersion = GetSchemaVersion();
  NoteVersions(schemaVersion, GetDataVersion());
}

void TDLSQLiteDatabase::NoteVersions(const QString& SchemaVersion, const QString& DataVersion) {
  const qint64 totalChanges = GetTotalChanges();
  if (SchemaVersion == FSchemaVersion && DataVersion == FDataVersion && totalChanges == FTotalChanges)
    return;
  FSchemaVersion = SchemaVersion;
  FDataVersion = DataVersion;
  FTotalChanges = totalChanges;
  DoChange();
}

void TDLSQLiteDatabase::CheckDatabaseChangesAfter(TSQLCommand Command) {
  if (FOpening || FChangeLockCount != 0)
    return;
  try {
    CheckChangesAfterStatement(Command);
  } catch (const Exception& E) {
    // The statement ran: a check that cannot read the versions now is no failure of it. The check
    // stays owed, and the next one tells the views.
    FTotalChanges = -1;
    FReadAfterStatementError = E.Message();
    TLogging::Log(this, QStringLiteral("Change check after a statement failed"), E.Message());
  }
}

void TDLSQLiteDatabase::CheckChangesAfterStatement(TSQLCommand Command) {
  // A script runs the check after each of its statements. A row change that moved the change count
  // is a change already, and it cannot move a schema version or the data version (which only other
  // connections move): the version reads, which cost a read transaction each outside a transaction,
  // wait for the next statement that changes no rows.
  if (Command == scInsert || Command == scUpdate || Command == scDelete) {
    const qint64 totalChanges = GetTotalChanges();
    if (totalChanges != FTotalChanges) {
      FTotalChanges = totalChanges;
      DoChange();
      return;
    }
  }
  CheckDatabaseChanges();
}

void TDLSQLiteDatabase::EnableChangeNotifications() {
  // An enable without its disable must not turn the notices off for good.
  if (FChangeLockCount == 0)
    return;
  if (--FChangeLockCount != 0)
    return;
  // The check ends the program's own work: its reads do not wait for another program's lock (the
  // window would wait out the whole timeout, unstoppably, after a write that already failed on that
  // lock). A check that cannot read now stays owed; the next one tells the views. The views that
  // hear of a change read as they always do.
  if (FOpening)
    return;
  QString schemaVersion;
  QString dataVersion;
  try {
    WithoutBusyWait(this, [&] {
      schemaVersion = GetSchemaVersion();
      dataVersion = GetDataVersion();
    });
  } catch (const ESQLiteException& E) {
    if (!IsBusyAnswer(E))
      throw;
    FTotalChanges = -1;
    TLogging::Log(this, QStringLiteral("Change check after the program's own work put off"), E.Message());
    return;
  }
  NoteVersions(schemaVersion, dataVersion);
}

void TDLSQLiteDatabase::DoChange() { FOnChange.Call(this); }

void TDLSQLiteDatabase::NoteReadLock() { SetLastLockTimeNow(); }

void TDLSQLiteDatabase::SetLastLockTimeNow() {
  FLastLockTime = NowDateTime();
  // The check runs only while a lock is pending: an idle connection does no work.
  if (FStaleLockCheck || FDestroying)
    return;
  FStaleLockCheck = true;
  FAsync->DoEvery(TThreadBoolMethod(this, &TDLSQLiteDatabase::ReleaseStaleLocks), 100);
}

bool TDLSQLiteDatabase::ReleaseStaleLocks() {
  if (FDestroying || FLastLockTime <= 0) {
    FStaleLockCheck = false;
    return false;
  }
  if (FLastLockTime > 0 && NowDateTime() > FLastLockTime + 1.0 / 86400) {
    try {
      ResetHandles();
    } catch (...) {
      // The job runs again in 100 ms; the failure is reported, not allowed to stop it.
      HandleException();
    }
  }
  return true;
}
