/*
 * Turns requests for row counts into select statements and hands the numbers to two callbacks. A
 * request merely stamps a time; the periodic check passes a database on to CountObjects once its
 * requests have gone quiet, and CountObject sorts each object into the main or the background
 * queue. A zero-interval timer drives Work, which tells the counts that arrived, hands background
 * counts out and runs one main-connection count per turn. Work waits in queues in between, so the
 * stages ask IsLive again before they touch a database.
 */
#include "RecordCounter.h"

#include "Data.QualifiedName.h"
#include "Grid.StoppableRun.h"
#include "MetadataList.h"
#include "SQLite3.Parser.h"
#include "SysUtils.h"
#include "System.Async.h"
#include "System.Logging.h"
#include "System.SignalGuard.h"
#include "System.Unicode.Tools.h"

#include <QElapsedTimer>

namespace {

// Requests for one database closer together than this make one counting pass.
constexpr qint64 cDebounceMs = 1000;
// A request is served only when more than cDebounceMs has passed, so with checks every 100 ms a
// request stamped at 0 is still waiting at 1000 and is served at 1100.
constexpr int cCheckInterval = 100;
// The main thread's share of one event-loop turn for handing out and telling counts.
constexpr qint64 cSliceNs = 4'000'000;

} // namespace

// ---- Requests ----------------------------------------------------------------------------------------

TMetadataTask::TMetadataTask(TDLSQLiteMetadata* Metadata) : FMetadata(Metadata) {}

// The clock starts at the first call, so the values mean nothing by themselves and serve only for
// differences, such as the one CheckTasks takes.
qint64 TMetadataTask::MonotonicNow() {
  static QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return clock.elapsed();
}

TMetadataTask* TMetadataTasks::Find(const TDLSQLiteMetadata* Metadata) const {
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->Metadata() == Metadata)
      return it->get();
  return nullptr;
}

// Does not look for an existing entry: RequestCount calls Find first, which keeps it to one per
// database. The list owns the entry, and the returned pointer survives growth of the vector but
// not the removal of that entry.
TMetadataTask* TMetadataTasks::Add(TDLSQLiteMetadata* Metadata) {
  FItems.push_back(std::make_unique<TMetadataTask>(Metadata));
  return FItems.back().get();
}

void TMetadataTasks::RemoveTasks(const TDLSQLiteMetadata* Metadata) {
  std::erase_if(FItems, [Metadata](const std::unique_ptr<TMetadataTask>& Task) {
    // A database freed meanwhile leaves a request that can serve nothing.
    return Task->Metadata() == Metadata || !Task->Metadata();
  });
}

// ---- Background task ---------------------------------------------------------------------------------

TRecordCountTask::TRecordCountTask(const QString& SQL, const QString& AliasName, const QString& ObjectName,
                                   TNotifyEvent OnTerminate)
    : TQueryTask(SQL, std::move(OnTerminate)), FAliasName(AliasName), FObjectName(ObjectName) {}

// A valid result means success and ends it there. Otherwise a missing connection or a stopping
// queue leaves FFailed false, and anything else is a failure with its message; BackgroundCountDone
// reads the difference.
void TRecordCountTask::Execute() {
  TQueryTask::Execute();
  if (FResult.isValid())
    return;
  // Nothing ran when the queue has no connection or is stopping: that is no failure of the count.
  sqlite3* db = GetDB();
  if (!db || Queue()->Stopping())
    return;
  FFailed = true;
  TSQLite3Driver* driver = GetSQLite3Driver();
  // The statement's own answer, not whatever the connection last did.
  FErrorMessage = driver->sqlite3drv_get_error_msg(db, ResultCode());
}

// ---- Counter -----------------------------------------------------------------------------------------

TRecordCounter::TRecordCounter(QObject* parent) : QObject(parent), FAsync(CreateAsync()) {
  // Interval 0 makes the timer fire once each time the event loop has dealt with what is waiting,
  // so input and painting get their turn between two calls of Work.
  FWorkTimer.setInterval(0);
  // Counting reads the databases; the connections' events below parse what ran. Neither lets a failure
  // into Qt's dispatch.
  connect(&FWorkTimer, &QTimer::timeout, this, [this] { RunFromSignal([this] { Work(); }); });
}

TRecordCounter::~TRecordCounter() {
  FAsync.reset();
  SetMetadataList(nullptr);
}

void TRecordCounter::SetEnabled(bool Value) {
  if (FEnabled == Value)
    return;
  FEnabled = Value;
  if (FEnabled) {
    RequestAllCounts();
  } else {
    FMainCounts.clear();
    FBackgroundCounts.clear();
    FArrivedCounts.clear();
    FWorkTimer.stop();
  }
}

// Unhooks the old list completely before the new one is stored, and empties the work queues
// because they name databases of the old list. Pending requests stay; CountObjects drops those
// whose database the new list does not hold.
void TRecordCounter::SetMetadataList(TMetadataList* Value) {
  if (FMetadataList.data() == Value)
    return;
  for (const QMetaObject::Connection& connection : std::as_const(FListConnections))
    disconnect(connection);
  FListConnections.clear();
  if (FMetadataList)
    FMetadataList->RemoveObserver(TDroqCollectionNotifyEvent(this, &TRecordCounter::MetadataListNotify));
  FMainCounts.clear();
  FBackgroundCounts.clear();
  FArrivedCounts.clear();
  FWorkTimer.stop();
  FMetadataList = Value;
  if (!Value)
    return;
  FListConnections = {
      connect(Value, &TMetadataList::AfterRefresh, this,
              [this](QObject* Sender) { RunFromSignal([&] { MetadataAfterRefresh(Sender); }); }),
      connect(Value, &TMetadataList::AfterExecute, this,
              [this](QObject* Sender, const QString& SQL) { RunFromSignal([&] { MetadataAfterExecute(Sender, SQL); }); }),
      connect(Value, &TMetadataList::OnChange, this,
              [this](QObject* Sender) { RunFromSignal([&] { MetadataChange(Sender); }); }),
  };
  Value->AddObserver(TDroqCollectionNotifyEvent(this, &TRecordCounter::MetadataListNotify));
  RequestAllCounts();
}

void TRecordCounter::DoRecordCount(const QString& AliasName, const QString& ObjectName, qint64 RecordCount) {
  if (FOnRecordCount)
    FOnRecordCount(this, AliasName, ObjectName, RecordCount);
}

void TRecordCounter::DoRecordCountFailed(const QString& AliasName, const QString& ObjectName, const QString& Message) {
  TLogging::Log(QStringLiteral("TRecordCounter.CountObject failed: %1 %2: %3").arg(AliasName, ObjectName, Message));
  if (FOnRecordCountFailed)
    FOnRecordCountFailed(this, AliasName, ObjectName);
}

bool TRecordCounter::IsLive(const TDLSQLiteMetadata* Metadata) const {
  if (!Metadata || !FMetadataList || FMetadataList->IndexOf(Metadata) < 0)
    return false;
  const TDLSQLiteDatabaseExt* database = Metadata->Database();
  return database && database->GetConnected();
}

// ---- Requests and the periodic check -----------------------------------------------------------------

void TRecordCounter::RequestCount(TDLSQLiteMetadata* Metadata) {
  if (!FEnabled || !Metadata || !Metadata->Database())
    return;
  TMetadataTask* task = FMetadataTasks.Find(Metadata);
  if (!task)
    task = FMetadataTasks.Add(Metadata);
  // Each request moves the time forward: requests at 0, 400 and 900 ms lead to one pass after 1900
  // ms, not to three.
  task->FLastModified = TMetadataTask::MonotonicNow();
  // The periodic check runs only while a request waits: an idle tree does no work.
  if (!FChecking) {
    FChecking = true;
    FAsync->DoEvery(TThreadBoolMethod(this, &TRecordCounter::CheckTasks), cCheckInterval);
  }
}

void TRecordCounter::RequestAllCounts() {
  if (!FMetadataList)
    return;
  for (int i = 0; i < FMetadataList->Count(); ++i)
    RequestCount(FMetadataList->Items(i));
}

// Returning false ends the repetition, so FChecking is cleared with it and the next request starts
// a new one. The call that serves the last request still returns true; the one after it finds the
// list empty and stops.
bool TRecordCounter::CheckTasks() {
  if (FMetadataTasks.Count() == 0) {
    FChecking = false;
    return false;
  }
  const qint64 now = TMetadataTask::MonotonicNow();
  // From the last to the first, because Delete shifts the entries behind it. The bounds test on
  // each pass covers a list that became shorter while a database was being counted.
  for (int i = FMetadataTasks.Count() - 1; i >= 0; --i) {
    if (i >= FMetadataTasks.Count())
      continue;
    TMetadataTask* task = FMetadataTasks.Items(i);
    if (now - task->FLastModified <= cDebounceMs)
      continue;
    const QPointer<TDLSQLiteMetadata> metadata = task->FMetadata;
    // Dropped first: a database whose count fails is not tried again before its next request.
    FMetadataTasks.Delete(i);
    try {
      CountObjects(metadata.data());
    } catch (const std::exception& e) {
      TLogging::Log(QStringLiteral("TRecordCounter.CheckTasks: ") + QString::fromUtf8(e.what()));
      break;
    }
  }
  return true;
}

// ---- Counting ----------------------------------------------------------------------------------------

QString TRecordCounter::CountSQL(const QString& ObjectName) {
  return QStringLiteral("select count(*) from ") + TQualifiedName::Parse(ObjectName).Quoted();
}

bool TRecordCounter::ChangesRowCounts(const QString& SQL) {
  // Stays unknown when the parser raises, and unknown counts as a change: one count too many costs
  // less than a stale number.
  TSQLCommand command = scUnknown;
  try {
    command = TSQLiteParser::GetParser(SQL)->GetMainSQLCommand();
  } catch (const Exception&) {
    // What the parser cannot read may well change rows.
  }
  switch (command) {
  // Statements that end a transaction or savepoint belong here as well: a commit makes rows
  // visible to the background connections, and a rollback takes rows away.
  case scUnknown:
  case scAnalyze:
  case scCommit:
  case scDelete:
  case scEnd:
  case scExplain:
  case scInsert:
  case scRelease:
  case scRollback:
  case scUpdate:
  case scWith:
    return true;
  default:
    return false;
  }
}

void TRecordCounter::CountObjects(TDLSQLiteMetadata* Metadata) {
  if (!FEnabled || !IsLive(Metadata))
    return;
  for (const TDroqObjectListBase* list :
       {static_cast<const TDroqObjectListBase*>(Metadata->Tables()),
        static_cast<const TDroqObjectListBase*>(Metadata->Views()),
        static_cast<const TDroqObjectListBase*>(Metadata->VirtualTables())})
    for (int i = 0; i < list->Count(); ++i)
      CountObject(Metadata, static_cast<TMetadataBaseItem*>(list->GetItem(i))->Name());
}

// Chooses the connection by name and state. With background queues, main.t goes to the background
// even inside a transaction, t goes there only outside one, and temp.t goes to the main
// connection; without queues everything goes to the main connection.
void TRecordCounter::CountObject(TDLSQLiteMetadata* Metadata, const QString& ObjectName) {
  if (!IsLive(Metadata))
    return;
  TDLSQLiteDatabaseExt* database = Metadata->Database();
  const TQualifiedName name = TQualifiedName::Parse(ObjectName);
  // The background connections see the main file's committed rows only: the connection's own
  // uncommitted rows, temp objects and attached files are counted where they live.
  const bool background =
      database->QueryQueueCount() > 0 &&
      (SameTextAscii(name.Schema, QStringLiteral("main")) || (name.Schema.isEmpty() && !database->GetInTransaction()));
  if (background) {
    FBackgroundCounts.push_back({Metadata, ObjectName});
  } else {
    for (const TMainCount& waiting : FMainCounts)
      if (waiting.Metadata == Metadata && waiting.ObjectName == ObjectName)
        return;
    FMainCounts.push_back({Metadata, ObjectName});
  }
  StartWork();
}

void TRecordCounter::StartWork() {
  if (!FWorkTimer.isActive() && !FWaitingForRun)
    FWorkTimer.start();
}

void TRecordCounter::Work() {
  // A count on the main connection, or the tree's update from one, waits for a run on the main thread:
  // its connection is in the middle of a statement.
  if (RunInProgress()) {
    // A timer with interval 0 would otherwise call back without pause for the whole run. The flag
    // keeps it to one AfterRun callback however often work is added meanwhile.
    FWorkTimer.stop();
    if (!FWaitingForRun) {
      FWaitingForRun = true;
      AfterRun(this, [this] {
        FWaitingForRun = false;
        StartWork();
      });
    }
    return;
  }
  if (!FEnabled) {
    FMainCounts.clear();
    FBackgroundCounts.clear();
    FArrivedCounts.clear();
  }
  QElapsedTimer slice;
  slice.start();
  // A count belongs to the database object it was asked for, not to whatever now holds its alias.
  while (!FArrivedCounts.empty() && slice.nsecsElapsed() < cSliceNs) {
    // Taken off the queue before the callback runs, because a listener may switch counting off and
    // so clear the queue.
    const TArrivedCount arrived = FArrivedCounts.front();
    FArrivedCounts.pop_front();
    TDLSQLiteMetadata* metadata = arrived.Metadata.data();
    if (!IsLive(metadata))
      continue;
    if (arrived.Failed)
      DoRecordCountFailed(metadata->AliasName(), arrived.ObjectName, arrived.Message);
    else
      DoRecordCount(metadata->AliasName(), arrived.ObjectName, arrived.Count);
  }
  // The second loop gets a time share of its own, so a flood of arrived counts does not keep new
  // ones from being handed out. The time is looked at between items, so one slow item can overrun
  // it.
  slice.start();
  const QPointer<TRecordCounter> self(this);
  while (!FBackgroundCounts.empty() && slice.nsecsElapsed() < cSliceNs) {
    const TMainCount next = FBackgroundCounts.front();
    FBackgroundCounts.pop_front();
    TDLSQLiteMetadata* metadata = next.Metadata.data();
    if (!IsLive(metadata))
      continue;
    const QPointer<TDLSQLiteMetadata> owner(metadata);
    metadata->Database()->RunAsyncTask(std::make_unique<TRecordCountTask>(
        CountSQL(next.ObjectName), metadata->AliasName(), next.ObjectName, [self, owner](TThreadTask* Sender) {
          if (self)
            self->BackgroundCountDone(Sender, owner);
        }));
  }
  if (!FMainCounts.empty()) {
    const TMainCount next = FMainCounts.front();
    FMainCounts.pop_front();
    CountOnMain(next);
  }
  if (FMainCounts.empty() && FBackgroundCounts.empty() && FArrivedCounts.empty())
    FWorkTimer.stop();
}

void TRecordCounter::BackgroundCountDone(TThreadTask* Sender, const QPointer<TDLSQLiteMetadata>& Metadata) {
  if (!FEnabled || !IsLive(Metadata.data()))
    return;
  // The cast holds because Work sets this callback on TRecordCountTask objects only. A task with
  // neither result nor failure never ran, and nothing is reported for it.
  auto* task = static_cast<TRecordCountTask*>(Sender);
  // The queues hand back everything finished at once: it is told in slices.
  if (task->Result().isValid())
    FArrivedCounts.push_back({Metadata, task->ObjectName(), false, task->Result().toLongLong(), QString()});
  else if (task->Failed())
    FArrivedCounts.push_back({Metadata, task->ObjectName(), true, 0, task->ErrorMessage()});
  else
    return;
  StartWork();
}

void TRecordCounter::CountOnMain(const TMainCount& Count) {
  TDLSQLiteMetadata* metadata = Count.Metadata.data();
  if (!IsLive(metadata))
    return;
  const QString alias = metadata->AliasName();
  try {
    bool ok = false;
    // Empty or non-numeric text leaves ok false and is told as a failure rather than as a count of
    // 0.
    const qint64 count = metadata->Database()->GetStringValue(CountSQL(Count.ObjectName)).toLongLong(&ok);
    if (ok)
      DoRecordCount(alias, Count.ObjectName, count);
    else
      DoRecordCountFailed(alias, Count.ObjectName, QStringLiteral("no count came back"));
  } catch (const Exception& e) {
    DoRecordCountFailed(alias, Count.ObjectName, e.Message());
  }
}

// ---- The list's events -------------------------------------------------------------------------------

void TRecordCounter::MetadataAfterRefresh(QObject* Sender) { RequestCount(qobject_cast<TDLSQLiteMetadata*>(Sender)); }

void TRecordCounter::MetadataChange(QObject* Sender) { RequestCount(qobject_cast<TDLSQLiteMetadata*>(Sender)); }

// Here the sender is the database, not its metadata, so the list is searched for the entry that
// owns it. The parser runs only when counting is on.
void TRecordCounter::MetadataAfterExecute(QObject* Sender, const QString& SQL) {
  if (!FEnabled || !FMetadataList || !ChangesRowCounts(SQL))
    return;
  for (int i = 0; i < FMetadataList->Count(); ++i) {
    TDLSQLiteMetadata* metadata = FMetadataList->Items(i);
    if (metadata->Database() == Sender) {
      RequestCount(metadata);
      return;
    }
  }
}

// Only departures matter here. The database is taken out of the requests and all three queues at
// once, so nothing waits for an object that has left the list.
void TRecordCounter::MetadataListNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action) {
  Q_UNUSED(Sender);
  if (Action != vnRemoved && Action != vnExtracted)
    return;
  auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Item);
  if (!metadata)
    return;
  FMetadataTasks.RemoveTasks(metadata);
  std::erase_if(FMainCounts, [metadata](const TMainCount& Count) { return Count.Metadata == metadata; });
  std::erase_if(FBackgroundCounts, [metadata](const TMainCount& Count) { return Count.Metadata == metadata; });
  std::erase_if(FArrivedCounts, [metadata](const TArrivedCount& Count) { return Count.Metadata == metadata; });
}
