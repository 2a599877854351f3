#include "SQLite3.QueryQueue.h"

#include "SQLite3.Statement.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"

#include <chrono>

namespace {

constexpr int cBusyPause = 100;
constexpr int cBusyRetries = 100;
// Engine steps between two looks at the stop request while a statement runs.
constexpr int cProgressSteps = 1000;

} // namespace

// ---- Queue -------------------------------------------------------------------------------------------

TQueryQueue::TQueryQueue(TSQLite3Driver* SQLite3Driver, const QString& DBFileName, const QByteArray& EncryptionKey,
                         std::shared_ptr<std::atomic<bool>> OpenFailureReported)
    : FDBFileName(DBFileName), FEncryptionKey(EncryptionKey), FSQLite3Driver(SQLite3Driver),
      FOpenFailureReported(OpenFailureReported ? std::move(OpenFailureReported)
                                               : std::make_shared<std::atomic<bool>>(false)) {}

TQueryQueue::~TQueryQueue() {
  Stop();
  // An interrupt that arrives just before a statement starts is lost (the engine clears it when its
  // first statement begins): it is repeated until the worker has ended.
  while (!wait(20))
    Interrupt();
  TerminateAndWait();
}

void TQueryQueue::Stop() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
  }
  FStopCond.notify_all();
  Terminate();
  Interrupt();
}

void TQueryQueue::Interrupt() {
  std::lock_guard lock(FLock);
  if (FDB)
    FSQLite3Driver->sqlite3_interrupt(FDB);
}

bool TQueryQueue::Pause(int Milliseconds) {
  std::unique_lock lock(FLock);
  return !FStopCond.wait_for(lock, std::chrono::milliseconds(Milliseconds), [this] { return FStopping.load(); });
}

int TQueryQueue::ProgressCallback(void* Data) { return static_cast<TQueryQueue*>(Data)->Stopping() ? 1 : 0; }

void TQueryQueue::ThreadStarted() {
  sqlite3* db = nullptr;
  const int result = FSQLite3Driver->sqlite3_open_v2(FDBFileName.toUtf8().constData(), &db,
                                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (result != SQLITE_OK) {
    // Reported once; the queue goes on answering its tasks without a value.
    const QString message = FSQLite3Driver->sqlite3drv_get_error_msg(db, result);
    if (db)
      FSQLite3Driver->sqlite3_close(db);
    if (!FOpenFailureReported->exchange(true)) {
      try {
        throw ESQLiteException(
            QStringLiteral("Background queries cannot open the database %1: %2").arg(FDBFileName, message));
      } catch (...) {
        HandleThreadException(this);
      }
    }
    return;
  }
  if (!FEncryptionKey.isEmpty()) {
    const int size = static_cast<int>(FEncryptionKey.size());
    if (FSQLite3Driver->sqlite3_key)
      FSQLite3Driver->sqlite3_key(db, FEncryptionKey.constData(), size);
    else if (FSQLite3Driver->sqlite3_key_v2)
      FSQLite3Driver->sqlite3_key_v2(db, "main", FEncryptionKey.constData(), size);
  }
  FSQLite3Driver->sqlite3_progress_handler(db, cProgressSteps, &TQueryQueue::ProgressCallback, this);
  {
    std::lock_guard lock(FLock);
    FDB = db;
  }
  // The schema is read now, as the queue starts, rather than by the first task: a file of thousands
  // of tables takes a while to read, and the first counts would wait for it. A failure (a lock, a
  // wrong key) is the first task's to meet.
  TSQLiteStatement statement(FSQLite3Driver);
  FSQLite3Driver->sqlite3_prepare_v2(db, "select name from sqlite_master limit 0", -1, statement.Receive(), nullptr);
}

void TQueryQueue::ThreadFinished() {
  sqlite3* db = nullptr;
  {
    std::lock_guard lock(FLock);
    std::swap(db, FDB);
  }
  if (db)
    FSQLite3Driver->sqlite3_close(db);
  TThreadQueue::ThreadFinished();
}

// ---- Tasks -------------------------------------------------------------------------------------------

TBaseQueryTask::TBaseQueryTask(const QString& SQL, TNotifyEvent OnTerminate)
    : TThreadTask(std::move(OnTerminate)), FSQL(SQL) {}

void TBaseQueryTask::HandBack(std::unique_ptr<TBaseQueryTask> Task) {
  if (!Task)
    return;
  std::shared_ptr<TBaseQueryTask> task(Task.release());
  QueueMainThreadCall([task] {
    if (!task->FOnTerminate)
      return;
    try {
      task->FOnTerminate(task.get());
    } catch (...) {
      HandleThreadException(task.get());
    }
  });
}

TQueryQueue* TBaseQueryTask::Queue() const { return static_cast<TQueryQueue*>(FQueue); }

sqlite3* TBaseQueryTask::GetDB() const { return Queue()->DB(); }

TSQLite3Driver* TBaseQueryTask::GetSQLite3Driver() const { return Queue()->SQLite3Driver(); }

TQueryTask::TQueryTask(const QString& SQL, TNotifyEvent OnTerminate) : TBaseQueryTask(SQL, std::move(OnTerminate)) {}

void TQueryTask::Execute() {
  sqlite3* db = GetDB();
  if (!db || Queue()->Stopping())
    return;
  TSQLite3Driver* driver = GetSQLite3Driver();
  TSQLiteStatement statement(driver);
  // A lock held by a writer shows at the first prepare too (the schema is read then), so the
  // prepare waits for it like the steps, from the same allowance.
  int retries = 0;
  const auto busy = [&retries](int result) {
    return (result == SQLITE_BUSY || result == SQLITE_LOCKED) && retries++ < cBusyRetries;
  };
  int result;
  do {
    result = driver->sqlite3_prepare16_v2(db, FSQL.utf16(), -1, statement.Receive(), nullptr);
  } while (busy(result) && Queue()->Pause(cBusyPause));
  if (result != SQLITE_OK || !statement) {
    FResultCode = result;
    return;
  }
  do {
    result = driver->sqlite3_step(statement);
  } while (busy(result) && Queue()->Pause(cBusyPause));
  if (result != SQLITE_ROW) {
    FResultCode = result == SQLITE_DONE ? SQLITE_OK : result;
    return;
  }
  switch (driver->sqlite3_column_type(statement, 0)) {
  case SQLITE_INTEGER:
    FResult = QVariant(static_cast<qint64>(driver->sqlite3_column_int64(statement, 0)));
    break;
  case SQLITE_FLOAT:
    FResult = QVariant(driver->sqlite3_column_double(statement, 0));
    break;
  case SQLITE_TEXT: {
    const void* text = driver->sqlite3_column_text16(statement, 0);
    FResult = QVariant(EngineText16(text, driver->sqlite3_column_bytes16(statement, 0)));
    break;
  }
  default:
    break;
  }
  driver->sqlite3_step(statement);
}
