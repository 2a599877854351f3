#include "SQLite3.ReadLocks.h"

#include "Data.QuoteTools.h"
#include "SQLite3.BusyAnswer.h"
#include "System.Abort.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <algorithm>

namespace {

// How long one slice of a stoppable wait sleeps before the window gets its turn.
constexpr qint64 cWaitSliceMs = 10;

// The stoppable wait of each connection that has one now (main thread only).
QHash<const TDLSQLiteDatabase*, TStoppableBusyWait*>& StoppableWaits() {
  static QHash<const TDLSQLiteDatabase*, TStoppableBusyWait*> waits;
  return waits;
}

// What the bookkeeping keeps of each connection's transaction and version reads, until the
// connection is destroyed. Connections of worker threads keep theirs here too.
struct TConnectionReads {
  bool Touched = false;
  quint64 Starts = 0;
  QHash<QString, qint64> Seen[2];
};

QMutex& ConnectionReadsLock() {
  static QMutex lock;
  return lock;
}

QHash<const TDLSQLiteDatabase*, TConnectionReads>& AllConnectionReads() {
  static QHash<const TDLSQLiteDatabase*, TConnectionReads> reads;
  return reads;
}

// With the lock held.
TConnectionReads& ConnectionReads(const TDLSQLiteDatabase* Database) {
  auto& all = AllConnectionReads();
  auto found = all.find(Database);
  if (found != all.end())
    return *found;
  QObject::connect(Database, &QObject::destroyed, [Database] {
    const QMutexLocker locked(&ConnectionReadsLock());
    AllConnectionReads().remove(Database);
  });
  return *all.insert(Database, TConnectionReads());
}

} // namespace

bool ReadWouldBeginTransaction(const TDLSQLiteDatabase* Database, const QString& Schema) {
  if (!Database->GetInTransaction() || Schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
    return false;
  const QMutexLocker locked(&ConnectionReadsLock());
  return !ConnectionReads(Database).Touched;
}

void NoteTransactionLocks(const TDLSQLiteDatabase* Database, TSQLCommand Command, const QString& SQL) {
  const bool inTransaction = Database->GetInTransaction();
  const QMutexLocker locked(&ConnectionReadsLock());
  TConnectionReads& reads = ConnectionReads(Database);
  if (!inTransaction) {
    reads.Touched = false;
    return;
  }
  if (reads.Touched)
    return;
  switch (Command) {
  case scBegin:
    // A deferred BEGIN takes no lock; IMMEDIATE and EXCLUSIVE take the write lock at once.
    reads.Touched = SQL.contains(QLatin1String("immediate"), Qt::CaseInsensitive) ||
                    SQL.contains(QLatin1String("exclusive"), Qt::CaseInsensitive);
    break;
  case scSavepoint:
  case scRelease:
  case scRollback:
  case scCommit:
  case scEnd:
  case scUnknown:
    break;
  default:
    reads.Touched = true;
    break;
  }
}

qint64 SeenVersion(const TDLSQLiteDatabase* Database, int Which, const QString& Schema) {
  const QMutexLocker locked(&ConnectionReadsLock());
  return ConnectionReads(Database).Seen[Which & 1].value(Schema, -1);
}

void NoteSeenVersion(const TDLSQLiteDatabase* Database, int Which, const QString& Schema, qint64 Value) {
  const QMutexLocker locked(&ConnectionReadsLock());
  ConnectionReads(Database).Seen[Which & 1].insert(Schema, Value);
}

void NoteStatementStart(const TDLSQLiteDatabase* Database) {
  const QMutexLocker locked(&ConnectionReadsLock());
  ++ConnectionReads(Database).Starts;
}

quint64 StatementStarts(const TDLSQLiteDatabase* Database) {
  const QMutexLocker locked(&ConnectionReadsLock());
  return ConnectionReads(Database).Starts;
}

int BusyTimeout(TDLSQLiteDatabase* Database) {
  const TSQLite3Driver* driver = Database->GetSQLite3Driver();
  TSQLiteStatement statement(driver);
  if (driver->sqlite3_prepare_v2(Database->Handle(), "pragma busy_timeout", -1, statement.Receive(), nullptr) !=
          SQLITE_OK ||
      !statement)
    return -1;
  return driver->sqlite3_step(statement) == SQLITE_ROW ? driver->sqlite3_column_int(statement, 0) : -1;
}

TBusyWaitOff::TBusyWaitOff(TDLSQLiteDatabase* Database)
    : FDatabase(Database), FTimeout(BusyTimeout(Database)), FStoppable(TStoppableBusyWait::Of(Database)) {
  if (FTimeout > 0)
    Database->GetSQLite3Driver()->sqlite3_busy_timeout(Database->Handle(), 0);
  if (FStoppable)
    ++FStoppable->FSuspended;
}

TBusyWaitOff::~TBusyWaitOff() {
  // The stoppable wait outlives this scope: it is still the connection's.
  if (FStoppable)
    --FStoppable->FSuspended;
  if (FTimeout > 0 && FDatabase->GetConnected())
    FDatabase->GetSQLite3Driver()->sqlite3_busy_timeout(FDatabase->Handle(), FTimeout);
}

TStoppableBusyWait::TStoppableBusyWait(TDLSQLiteDatabase* Database) : FDatabase(Database), FKey(Database) {
  if (!Database || !Database->GetConnected())
    return;
  FTimeout = BusyTimeout(Database);
  if (FTimeout <= 0)
    return;
  FOuter = Of(Database);
  StoppableWaits().insert(Database, this);
  Database->GetSQLite3Driver()->sqlite3_busy_handler(Database->Handle(), &TStoppableBusyWait::Callback, this);
}

TStoppableBusyWait::~TStoppableBusyWait() {
  if (FTimeout <= 0)
    return;
  if (FOuter)
    StoppableWaits().insert(FKey, FOuter);
  else
    StoppableWaits().remove(FKey);
  if (!FDatabase || !FDatabase->GetConnected())
    return;
  const TSQLite3Driver* driver = FDatabase->GetSQLite3Driver();
  // A timeout read now was set by a statement of the work ("pragma busy_timeout = 100"): it stays.
  if (BusyTimeout(FDatabase) > 0)
    return;
  if (FOuter)
    driver->sqlite3_busy_handler(FDatabase->Handle(), &TStoppableBusyWait::Callback, FOuter);
  else
    driver->sqlite3_busy_timeout(FDatabase->Handle(), FTimeout);
}

void TStoppableBusyWait::BeginStatement() {
  FOwnerStatements = true;
  FStarted = 0;
}

TStoppableBusyWait* TStoppableBusyWait::Of(const TDLSQLiteDatabase* Database) {
  return CurrentThreadIsMain() ? StoppableWaits().value(Database, nullptr) : nullptr;
}

bool TStoppableBusyWait::Waiting(const TDLSQLiteDatabase* Database) {
  const TStoppableBusyWait* wait = Of(Database);
  return wait && wait->FWaiting;
}

bool TStoppableBusyWait::Active(const TDLSQLiteDatabase* Database) { return Of(Database) != nullptr; }

int TStoppableBusyWait::Callback(void* Data, int Count) {
  Q_UNUSED(Count);
  auto* self = static_cast<TStoppableBusyWait*>(Data);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (self->FSuspended > 0 || !self->FDatabase)
    return 0;
  // A wait from inside this one (a statement begun while the window had its turn) is not waited out
  // on top of it.
  if (self->FWaiting)
    return 0;
  // The engine starts its count again for every lock the statement asks for, and whenever another
  // statement ran meanwhile: the timeout runs from the statement's first wait, whatever the count.
  const quint64 statement = StatementStarts(self->FDatabase);
  if (self->FStarted == 0 || (!self->FOwnerStatements && statement != self->FStatement)) {
    self->FStarted = now;
    self->FStatement = statement;
    self->FStopped = false;
  }
  // Stopped once, the statement waits no more: the reads it makes after the answer give up too.
  if (self->FStopped)
    return 0;
  const qint64 left = self->FTimeout - (now - self->FStarted);
  if (left <= 0)
    return 0;
  QThread::msleep(static_cast<unsigned long>(std::min(left, cWaitSliceMs)));
  if (!CurrentThreadIsMain())
    return 1;
  bool proceed = true;
  self->FWaiting = true;
  auto waited = ScopeExit([self] { self->FWaiting = false; });
  // Nothing may unwind through the engine: a failing handler ends the wait and is reported.
  try {
    self->FDatabase->ReportProgress(proceed);
  } catch (...) {
    HandleException();
    return 0;
  }
  // What ran while the window had its turn is not the waiting statement.
  if (self->FDatabase)
    self->FStatement = StatementStarts(self->FDatabase);
  self->FStopped = !proceed;
  return proceed ? 1 : 0;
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

QString CouldNotMessage(const QString& Action, const Exception& Failure) {
  const QString head = QStringLiteral("Could not ") + Action + u':';
  const QString message = Failure.Message();
  if (message.startsWith(head))
    return message;
  const auto* engine = dynamic_cast<const ESQLiteException*>(&Failure);
  if (!engine || !IsBusyAnswer(*engine))
    return head + u'\n' + MessageWithoutStatement(Failure);
  // A step of the action may have named itself already (the transfer inside a paste); the box names
  // what the user asked for, once, with the engine's answer below.
  const QString locked = QStringLiteral(" the database is locked by another program\n");
  const qsizetype named = message.indexOf(u':' + locked);
  const bool stepNamed =
      message.startsWith(QStringLiteral("Could not ")) && named > 0 && message.lastIndexOf(u'\n', named) < 0;
  return head + locked + (stepNamed ? message.mid(named + 1 + locked.size()) : MessageWithoutStatement(Failure));
}

void RaiseCouldNot(const QString& Action, bool OnlyWhenLocked) {
  try {
    throw;
  } catch (const EAbort&) {
    // A quiet stop stays quiet.
    throw;
  } catch (Exception& E) {
    const auto* engine = dynamic_cast<const ESQLiteException*>(&E);
    if (!OnlyWhenLocked || (engine && IsBusyAnswer(*engine)))
      E.SetMessage(CouldNotMessage(Action, E));
    throw;
  }
}
