#pragma once
// Row counts of the tables, views and virtual tables of the open databases, for the schema tree.
//
// Counting works on request: for every open database when counting is switched on or the list is set,
// and for one database after its schema was refreshed, its data changed, or a statement that may change
// row counts ran on it. Requests for one database are merged and served one second after the latest
// (a 100-ms check on the scheduler), so a burst of statements costs one counting pass.
//
// Where an object is counted (see docs/schema-tree.md):
//   - main-schema objects, and unqualified names outside a transaction: on the database's background
//     query queues, which see committed rows only;
//   - temp objects, attached schemas, and unqualified names inside a transaction: on the main
//     connection, which sees its own uncommitted rows. These run one object per event-loop turn.
// Handing counts to the background and telling the ones that came back also run in slices of a few
// milliseconds per turn, so that a database of thousands of objects never holds the window.
//   - a database without background queues (no file): on the main connection too.
// The count statement is made from the object's raw schema and name, always quoted, one statement.
//
// A count is tied to the database object it was asked for: one that comes back after that database
// closed, or while counting is off, is dropped. A failed count is reported through OnRecordCountFailed
// (its message goes to the log only).
//
// Main thread only; background counts come back on the main thread.

#include "SQLite3.QueryQueue.h"
#include "System.Collections.Common.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class IAsync;
class TDLSQLiteMetadata;
class TMetadataList;

using TRecordCountEvent =
    std::function<void(QObject* Sender, const QString& AliasName, const QString& ObjectName, qint64 RecordCount)>;
using TRecordCountFailedEvent =
    std::function<void(QObject* Sender, const QString& AliasName, const QString& ObjectName)>;

// One pending request: the database and the time of its latest request.
class TMetadataTask {
public:
  explicit TMetadataTask(TDLSQLiteMetadata* Metadata);
  TDLSQLiteMetadata* Metadata() const { return FMetadata.data(); }
  QPointer<TDLSQLiteMetadata> FMetadata;
  // Milliseconds on the monotonic clock (MonotonicNow), so a change of the wall clock moves nothing.
  qint64 FLastModified = 0;

  static qint64 MonotonicNow();
};

// The pending requests, one per database at most.
class TMetadataTasks {
public:
  // The request for Metadata, searched from the last; null when none.
  TMetadataTask* Find(const TDLSQLiteMetadata* Metadata) const;
  TMetadataTask* Add(TDLSQLiteMetadata* Metadata);
  // Drops every request for Metadata.
  void RemoveTasks(const TDLSQLiteMetadata* Metadata);
  void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TMetadataTask* Items(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }

private:
  std::vector<std::unique_ptr<TMetadataTask>> FItems;
};

// One background count. A failure (the statement did not prepare or step) is told apart from a task
// that never ran (its connection closed), which comes back with neither a result nor an error.
class TRecordCountTask : public TQueryTask {
public:
  TRecordCountTask(const QString& SQL, const QString& AliasName, const QString& ObjectName, TNotifyEvent OnTerminate);
  void Execute() override;

  QString AliasName() const { return FAliasName; }
  QString ObjectName() const { return FObjectName; }
  bool Failed() const { return FFailed; }
  QString ErrorMessage() const { return FErrorMessage; }

private:
  QString FAliasName;
  QString FObjectName;
  bool FFailed = false;
  QString FErrorMessage;
};

class TRecordCounter : public QObject {
  Q_OBJECT

public:
  explicit TRecordCounter(QObject* parent = nullptr);
  // Ends the periodic check first, then lets go of the list.
  ~TRecordCounter() override;

  // Starts off. Turning it on requests every open database; turning it off leaves the pending requests,
  // which are then dropped uncounted, and drops what is still waiting for the main connection.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // The open-database list (not owned).
  TMetadataList* MetadataList() const { return FMetadataList.data(); }
  void SetMetadataList(TMetadataList* Value);

  const TRecordCountEvent& OnRecordCount() const { return FOnRecordCount; }
  void SetOnRecordCount(TRecordCountEvent Value) { FOnRecordCount = std::move(Value); }
  const TRecordCountFailedEvent& OnRecordCountFailed() const { return FOnRecordCountFailed; }
  void SetOnRecordCountFailed(TRecordCountFailedEvent Value) { FOnRecordCountFailed = std::move(Value); }
  void DoRecordCount(const QString& AliasName, const QString& ObjectName, qint64 RecordCount);
  void DoRecordCountFailed(const QString& AliasName, const QString& ObjectName, const QString& Message);

  // A request for Metadata: it is counted one second after its latest request.
  void RequestCount(TDLSQLiteMetadata* Metadata);
  void RequestAllCounts();
  // Counts every table, view and virtual table of Metadata now (background or queued for the main
  // connection, as above).
  void CountObjects(TDLSQLiteMetadata* Metadata);
  void CountObject(TDLSQLiteMetadata* Metadata, const QString& ObjectName);

  // "select count(*) from " and the name, quoted whole from its raw parts.
  static QString CountSQL(const QString& ObjectName);
  // The statement may change row counts (and is worth a new count).
  static bool ChangesRowCounts(const QString& SQL);

  const TMetadataTasks& MetadataTasks() const { return FMetadataTasks; }
  // Objects waiting for the main connection.
  int PendingMainCounts() const { return static_cast<int>(FMainCounts.size()); }
  // Objects waiting to be handed to the background queues.
  int PendingBackgroundCounts() const { return static_cast<int>(FBackgroundCounts.size()); }

  // The list's events.
  void MetadataAfterRefresh(QObject* Sender);
  void MetadataChange(QObject* Sender);
  void MetadataAfterExecute(QObject* Sender, const QString& SQL);
  void MetadataListNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

private:
  struct TMainCount {
    QPointer<TDLSQLiteMetadata> Metadata;
    QString ObjectName;
  };
  // A background count that came back, waiting to be told.
  struct TArrivedCount {
    QPointer<TDLSQLiteMetadata> Metadata;
    QString ObjectName;
    bool Failed;
    qint64 Count;
    QString Message;
  };
  // The periodic check; always true (it runs until the scheduler goes).
  bool CheckTasks();
  // The database is still open in the list and connected.
  bool IsLive(const TDLSQLiteMetadata* Metadata) const;
  // One turn of the work queue: counts that came back and counts to hand to the background, for a few
  // milliseconds each, then one count on the main connection.
  void Work();
  void StartWork();
  void CountOnMain(const TMainCount& Count);
  void BackgroundCountDone(TThreadTask* Sender, const QPointer<TDLSQLiteMetadata>& Metadata);

  TRecordCountEvent FOnRecordCount;
  TRecordCountFailedEvent FOnRecordCountFailed;
  QPointer<TMetadataList> FMetadataList;
  QList<QMetaObject::Connection> FListConnections;
  bool FEnabled = false;
  // The periodic check of the requests is running.
  bool FChecking = false;
  std::shared_ptr<IAsync> FAsync;
  TMetadataTasks FMetadataTasks;
  std::deque<TMainCount> FMainCounts;
  std::deque<TMainCount> FBackgroundCounts;
  std::deque<TArrivedCount> FArrivedCounts;
  QTimer FWorkTimer;
  // The work found a run going and waits for its end.
  bool FWaitingForRun = false;
};
