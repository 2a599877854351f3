#pragma once
// Background single-value queries. A TQueryQueue is a worker thread with its own read-only engine
// connection to one database file; a TQueryTask carries one statement to it and comes back on the
// main thread, through its OnTerminate, with the first column of the first row in Result (null when
// no value came back). The task is freed after its handler. The extended connection keeps four
// queues per database file and hands tasks to them with RunAsyncTask.
//
// Only the task object crosses threads: the main thread touches it until it is handed in and again
// in OnTerminate; in between only the worker does.

#include "SQLite3.Driver.h"
#include "System.ThreadQueue.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class TQueryQueue : public TThreadQueue {
public:
  // Made stopped; start() it. When OpenFailureReported is given, the queues sharing it report a
  // connection that cannot open once between them, else each queue reports its own.
  TQueryQueue(TSQLite3Driver* SQLite3Driver, const QString& DBFileName, const QByteArray& EncryptionKey,
              std::shared_ptr<std::atomic<bool>> OpenFailureReported = {});
  // Stops promptly (see Stop) and waits for the worker.
  ~TQueryQueue() override;

  // Asks the worker to end: no further task starts, a busy wait ends, and the statement running now
  // is interrupted (the engine allows that from another thread). Any thread; returns at once.
  void Stop();
  bool Stopping() const { return FStopping; }
  // Interrupts the statement the worker runs now, if any.
  void Interrupt();
  // Waits up to Milliseconds unless the queue stops meanwhile; false when it stops.
  bool Pause(int Milliseconds);

  // The worker's connection (nil when it could not open) and the driver; for tasks on the worker.
  sqlite3* DB() const { return FDB; }
  TSQLite3Driver* SQLite3Driver() const { return FSQLite3Driver; }
  QString DBFileName() const { return FDBFileName; }

protected:
  void ThreadStarted() override;
  void ThreadFinished() override;

private:
  static int ProgressCallback(void* Data);

  QString FDBFileName;
  QByteArray FEncryptionKey;
  sqlite3* FDB = nullptr;
  TSQLite3Driver* FSQLite3Driver;
  std::shared_ptr<std::atomic<bool>> FOpenFailureReported;
  std::atomic<bool> FStopping{false};
  // Guards FDB against its closing while another thread interrupts it, and serves the pauses.
  std::mutex FLock;
  std::condition_variable FStopCond;
};

class TBaseQueryTask : public TThreadTask {
public:
  TBaseQueryTask(const QString& SQL, TNotifyEvent OnTerminate);

  QString SQL() const { return FSQL; }

  // For a task that no queue will run: OnTerminate runs on the main thread as for a finished task
  // (its failure reported, not raised), then the task is freed. Any thread.
  static void HandBack(std::unique_ptr<TBaseQueryTask> Task);

protected:
  // The queue running the task; only inside Execute, on the worker.
  TQueryQueue* Queue() const;
  sqlite3* GetDB() const;
  TSQLite3Driver* GetSQLite3Driver() const;

  QString FSQL;
};

class TQueryTask : public TBaseQueryTask {
public:
  TQueryTask(const QString& SQL, TNotifyEvent OnTerminate);

  // Runs the statement: the first column of its first row becomes Result (an integer as qint64, a
  // real as double, text as QString; a blob or NULL leaves it null). A busy or locked database is
  // tried again every 100 ms, 100 times at most.
  void Execute() override;
  const QVariant& Result() const { return FResult; }
  // The engine's answer that stopped the statement (its prepare or its step); SQLITE_OK when it ran.
  int ResultCode() const { return FResultCode; }

protected:
  QVariant FResult;
  int FResultCode = SQLITE_OK;
};
