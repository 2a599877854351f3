#pragma once
// The connection the application opens for each database it shows: a TDLSQLiteDatabase that also
//   - records the extension libraries loaded into it (Extensions): the driver's automatic extensions
//     at connect, LoadExtension, and the load_extension calls of SELECT statements it ran;
//   - watches every database file it has open (main and attached, each with its "-wal" file), so that
//     a change made by another program runs the change check a quarter of a second later;
//   - keeps four background query queues with read-only connections of their own to the main file,
//     for single-value tasks handed in with RunAsyncTask (row counts). Connecting starts them once
//     the clients of AfterConnect are done (the schema model's first read): each reads the whole
//     schema as it starts, and on a busy machine four such reads would take turns with the opening.
// Main thread only; the workers touch nothing but their own connection and the task they run.

#include "SQLite3.Database.h"
#include "SQLite3.Extensions.h"
#include "SQLite3.QueryQueue.h"
#include "System.Async.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TDroqFileNotification;
class TThreadPool;

class TDLSQLiteDatabaseExt : public TDLSQLiteDatabase {
  Q_OBJECT
  Q_PROPERTY(TExtensionList* Extensions READ GetExtensions)

public:
  static constexpr int cQueryQueueCount = 4;

  explicit TDLSQLiteDatabaseExt(QObject* AOwner = nullptr);
  // Closes first (watches, queues, extensions, then the engine connection).
  ~TDLSQLiteDatabaseExt() override;

  // The caller must not free it.
  TExtensionList* GetExtensions() const { return FExtensions.get(); }
  const TExtensionList& Extensions() const { return *FExtensions; }

  // Loads an extension library into this connection. A relative name is taken from the current
  // folder; the absolute path is what is loaded and recorded. An empty EntryPoint means the engine's
  // default. A library already recorded with that entry point is not loaded again. A refusal raises
  // the engine's message ("Could not load library: <path>" first when there is no such file).
  void LoadExtension(const QString& FileName, const QString& EntryPoint);

  // Hands a task to the queues and returns at once; it comes back through its OnTerminate on the main
  // thread, then is freed. A task no queue can run (connection closed, ":memory:") comes back the
  // same way without a result. HighPriority puts it before the tasks waiting in its queue.
  void RunAsyncTask(std::unique_ptr<TBaseQueryTask> Task, bool HighPriority = false);
  // (Re)starts the queues with the key main has now; none while closed or without a database file.
  void InitializeQueryQueue();
  // Stops the queues promptly (running statements are interrupted) and waits for their threads.
  // Waiting tasks and finished tasks not handed back yet are freed without their OnTerminate.
  void FinalizeQueryQueue();
  int QueryQueueCount() const;

  // Connecting starts the query queues after AfterConnect, also when a client of it failed.
  void SetConnected(bool value) override;

  // Restarts the queues when the key changed while open.
  void SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key) override;

  // The files watched now, in the order of the attached-database list.
  QStringList WatchedFiles() const;

  // Device and inode of a file; none when it does not exist.
  using TFileIdentity = std::optional<std::pair<quint64, quint64>>;
  static TFileIdentity FileIdentity(const QString& FileName);

signals:
  // The main file is no longer the one the connection opened (another program replaced or removed
  // it): what the connection reads and writes is the old file. Raised once per connect.
  void FileReplaced(QObject* Sender);

public:

protected:
  void DoConnect() override;
  void DoDisconnect() override;
  void OpenHandle(bool Create) override;
  void DoAfterExecute(const QString& SQL) override;

  void StartFileWatches();
  void StopFileWatches();
  // A watched file changed: one change check 250 ms after the first notice of a burst.
  void DatabaseFileChanged();
  // Raises FileReplaced when the main file's identity moved since the connect.
  void CheckFileReplaced();
  // Records an extension (the list refuses a duplicate) and fires OnLoadExtension.
  void AddExtension(const QString& FileName, const QString& EntryPoint, bool Auto);
  void AddExtensionsFromSQL(const QString& SQL);
  void AddAutoExtensions();

private:
  void AddFileWatch(const QString& FileName);

  std::vector<std::unique_ptr<TDroqFileNotification>> FFileNotifications;
  std::unique_ptr<TThreadPool> FThreadPool;
  // The pool's queues (owned by it), to stop them all before any is joined.
  std::vector<TQueryQueue*> FQueryQueues;
  std::unique_ptr<TExtensionList> FExtensions;
  // Only for the delayed change check.
  std::shared_ptr<IAsync> FAsync;
  // The one change-check job: equal requests collapse while one waits.
  TThreadProcedure FCheckChanges;
  // The attached-database list the watches were made from.
  QStringList FWatchedDatabases;
  // Inside SetConnected(true): the handle opens without starting the queues.
  bool FConnecting = false;
  // The main file as it was when the connection opened; none for a database without a file.
  TFileIdentity FMainFileIdentity;
  bool FFileReplacedReported = false;
};
