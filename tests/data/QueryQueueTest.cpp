/*
 * Runs SQL tasks through a worker queue against a small temporary database and checks what comes
 * back, on which thread, and when the task is freed. A recording task writes its hand-back and its
 * destruction into a log that outlives it, so a test can wait on the log's counters after the
 * tasks are gone. The fixture counts exceptions reported from threads beside that log. Handlers
 * arrive on the main thread, so a test has to keep waiting there for results to appear.
 */
#include "SQLite3.QueryQueue.h"

#include "System.MainThread.h"
#include "System.ScopeGuard.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The recursion has no limit and count(*) gives its row after the last input row, so this
// statement ends by interruption alone.
const QString cEndless =
    QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c");

// A query task that records its hand-back and its end.
class TRecordedTask : public TQueryTask {
public:
  struct TLog {
    int Handled = 0;
    int Freed = 0;
    bool OffMainThread = false;
    // Stays set once one task has been destroyed ahead of its handler; tasks dropped by a stopping
    // queue set it too.
    bool FreedBeforeHandler = false;
    std::vector<QVariant> Results;
  };

  TRecordedTask(const QString& SQL, TLog& Log)
      : TQueryTask(SQL,
                   [&Log](TThreadTask* Sender) {
                     Log.OffMainThread = Log.OffMainThread || !CurrentThreadIsMain();
                     // The result is copied out here because the task is destroyed after its
                     // handler.
                     Log.Results.push_back(static_cast<TQueryTask*>(Sender)->Result());
                     ++Log.Handled;
                   }),
        FLog(Log) {}
  // Equal counts mean that each handler run so far already belongs to a freed task, so this one
  // had none: Handled 1 and Freed 0 is in order, 0 and 0 sets the flag.
  ~TRecordedTask() override {
    FLog.FreedBeforeHandler = FLog.FreedBeforeHandler || FLog.Handled == FLog.Freed;
    ++FLog.Freed;
  }

private:
  TLog& FLog;
};

class QueryQueueTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDatabase.Exec(QStringLiteral("create table t(a); insert into t values (1), (2), (3);"));
    SetThreadExceptionHandler([this](const std::exception_ptr&, void*) { ++FReports; });
  }
  // The handler captures the fixture, so it is taken away before the fixture is destroyed.
  void TearDown() override { SetThreadExceptionHandler({}); }

  // Queues given the same flag share one report of a failed open.
  std::unique_ptr<TQueryQueue> Started(const QString& fileName,
                                       std::shared_ptr<std::atomic<bool>> reported = {}) const {
    auto queue = std::make_unique<TQueryQueue>(Engine(), fileName, QByteArray(), std::move(reported));
    queue->start();
    return queue;
  }

  TTempDatabase FDatabase;
  int FReports = 0;
};

TEST_F(QueryQueueTest, FirstValueComesBackTypedOnTheMainThreadAndTheTaskIsFreedAfterItsHandler) {
  struct TCase {
    QString SQL;
    QVariant Expected;
  };
  // An empty text is a valid string, while NULL, a blob, no row and a failing statement give an
  // invalid value. 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through
  // floating point would show.
  const std::vector<TCase> cases = {
      {QStringLiteral("select count(*) from t"), QVariant(qint64(3))},
      {QStringLiteral("select 'abc', 1"), QVariant(QStringLiteral("abc"))},
      {QStringLiteral("select ''"), QVariant(QString())},
      {QStringLiteral("select 1.5"), QVariant(1.5)},
      {QStringLiteral("select 9007199254740993"), QVariant(qint64(9007199254740993LL))},
      {QStringLiteral("select x'00'"), QVariant()},
      {QStringLiteral("select null"), QVariant()},
      {QStringLiteral("select 1 where 0"), QVariant()},
      {QString(), QVariant()},
      {QStringLiteral("select from"), QVariant()},
      // The worker's connection is read-only and has no attached databases.
      {QStringLiteral("insert into t values (4) returning a"), QVariant()},
      {QStringLiteral("select count(*) from other.t"), QVariant()},
  };
  auto queue = Started(FDatabase.FileName());
  TRecordedTask::TLog log;
  for (const TCase& c : cases)
    queue->AddTask(std::make_unique<TRecordedTask>(c.SQL, log));
  // Freed is the later of the two counters, so waiting on it also covers the handlers.
  ASSERT_TRUE(WaitFor([&] { return log.Freed == static_cast<int>(cases.size()); }));
  EXPECT_EQ(log.Handled, static_cast<int>(cases.size()));
  EXPECT_FALSE(log.OffMainThread);
  EXPECT_FALSE(log.FreedBeforeHandler);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].SQL.toStdString());
    // QVariant compares numbers across types, so 3 and 3.0 would pass as equal without this check.
    EXPECT_EQ(log.Results[i].typeId(), cases[i].Expected.typeId());
    EXPECT_EQ(log.Results[i], cases[i].Expected);
  }
  EXPECT_EQ(FDatabase.Column(QStringLiteral("select count(*) from t")), QStringList{QStringLiteral("3")});
  EXPECT_EQ(FReports, 0);
}

TEST_F(QueryQueueTest, StoppingInterruptsTheRunningStatementAndDropsTheWaitingTasks) {
  auto queue = Started(FDatabase.FileName());
  TRecordedTask::TLog log;
  queue->AddTask(std::make_unique<TRecordedTask>(cEndless, log));
  for (int i = 0; i < 5; ++i)
    queue->AddTask(std::make_unique<TRecordedTask>(QStringLiteral("select 1"), log));
  // Let the endless statement start, then stop.
  ASSERT_TRUE(WaitFor([&] { return queue->GetActiveTasks() == 5; }));
  QElapsedTimer timer;
  timer.start();
  queue.reset();
  // The endless statement would hold the queue forever: any end at all is the interruption.
  EXPECT_LT(timer.elapsed(), cEventTimeoutMs);
  // Checked with no wait in between: the running task and the five waiting ones are freed by the
  // time the queue's destructor returns.
  EXPECT_EQ(log.Freed, 6);
  // The condition is never true, so this just gives a stray hand-back 100 ms to arrive.
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(log.Handled, 0);
}

TEST_F(QueryQueueTest, BusyDatabaseIsTriedAgainUntilTheLockGoes) {
  // Another connection writes and holds its lock for a while.
  FDatabase.Exec(QStringLiteral("pragma journal_mode = delete"));
  sqlite3* writer = nullptr;
  ASSERT_EQ(
      Engine()->sqlite3_open_v2(FDatabase.FileName().toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
      SQLITE_OK);
  auto closeWriter = ScopeExit([writer] { Engine()->sqlite3_close(writer); });
  // With a rollback journal an exclusive transaction keeps readers out; in WAL mode the count
  // would come back at once.
  ASSERT_EQ(Engine()->sqlite3_exec(writer, "begin exclusive; insert into t values (4);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto queue = Started(FDatabase.FileName());
  TRecordedTask::TLog log;
  queue->AddTask(std::make_unique<TRecordedTask>(QStringLiteral("select count(*) from t"), log));
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(log.Handled, 0);
  ASSERT_EQ(Engine()->sqlite3_exec(writer, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(WaitFor([&] { return log.Handled == 1; }));
  // Three rows from SetUp and the writer's one: the count ran after the commit.
  EXPECT_EQ(log.Results[0], QVariant(qint64(4)));

  // A queue stopped while it waits for a lock ends at once.
  ASSERT_EQ(Engine()->sqlite3_exec(writer, "begin exclusive; insert into t values (5);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  queue->AddTask(std::make_unique<TRecordedTask>(QStringLiteral("select count(*) from t"), log));
  WaitFor([] { return false; }, 200);
  QElapsedTimer timer;
  timer.start();
  queue.reset();
  // The lock is held until the rollback below: any end at all is the queue giving up its wait.
  EXPECT_LT(timer.elapsed(), cEventTimeoutMs);
  Engine()->sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
}

TEST_F(QueryQueueTest, AConnectionThatCannotOpenIsReportedOnceAndItsTasksComeBackEmpty) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("missing.db"));
  const auto reported = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::unique_ptr<TQueryQueue>> queues;
  for (int i = 0; i < 4; ++i)
    queues.push_back(Started(missing, reported));
  TRecordedTask::TLog log;
  for (int i = 0; i < 8; ++i)
    queues[i % 4]->AddTask(std::make_unique<TRecordedTask>(QStringLiteral("select 1"), log));
  // The report and the hand-backs may arrive in either order, so both are awaited.
  ASSERT_TRUE(WaitFor([&] { return log.Handled == 8 && FReports > 0; }));
  for (const QVariant& result : log.Results)
    EXPECT_FALSE(result.isValid());
  // Leaves time for a second report from the other three queues, which would make the count below
  // 2.
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(FReports, 1);
}

TEST_F(QueryQueueTest, ATaskNoQueueRunsIsHandedBackEmptyOnTheMainThread) {
  TRecordedTask::TLog log;
  TBaseQueryTask::HandBack(std::make_unique<TRecordedTask>(QStringLiteral("select 1"), log));
  // HandBack returns before the handler has run; the hand-back comes while the main thread waits
  // below.
  EXPECT_EQ(log.Handled, 0);
  ASSERT_TRUE(WaitFor([&] { return log.Freed == 1; }));
  EXPECT_EQ(log.Handled, 1);
  EXPECT_FALSE(log.Results[0].isValid());
  EXPECT_FALSE(log.FreedBeforeHandler);
}

} // namespace
