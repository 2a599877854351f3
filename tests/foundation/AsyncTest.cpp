// The main-thread scheduler and the task pool, with the real pool threads and the real event loop.

#include "SysUtils.h"
#include "System.Async.h"
#include "System.MainThread.h"
#include "System.TaskPool.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Collects what reaches the thread exception handler for the life of the object.
class TReportedErrors {
public:
  TReportedErrors() {
    SetThreadExceptionHandler([this](const std::exception_ptr& e, void*) { Messages << ExceptionMessage(e); });
  }
  ~TReportedErrors() { SetThreadExceptionHandler({}); }
  QStringList Messages;
};

class AsyncTest : public ::testing::Test {
protected:
  void SetUp() override {
    TaskPoolModuleStart();
    AsyncModuleStart();
  }
  void TearDown() override {
    AsyncModuleStop();
    TaskPoolModuleStop();
    AsyncModuleStart();
  }

  // Runs the event loop until every call the scheduler queued before this one has run.
  void Drain(IAsync& async) {
    bool done = false;
    async.DoLater(TThreadProcedure([&] { done = true; }));
    ASSERT_TRUE(WaitFor([&] { return done; }));
  }
};

class TCounter {
public:
  void Inc() { ++Count; }
  void Other() { ++OtherCount; }
  bool Answer() {
    ++Count;
    return Count < 4;
  }
  int Count = 0;
  int OtherCount = 0;
};

void IdleFor(int ms) {
  WaitFor([] { return false; }, ms);
}

} // namespace

TEST_F(AsyncTest, DoLaterDeduplicatesOnlyEqualPendingCalls) {
  auto async = CreateAsync();
  TCounter counter;
  const TThreadMethod inc(&counter, &TCounter::Inc);
  async->DoLater(inc, toIfNotQueued);
  async->DoLater(TThreadMethod(&counter, &TCounter::Inc), toIfNotQueued);
  async->DoLater(TThreadMethod(&counter, &TCounter::Other), toIfNotQueued); // another routine
  TCounter second;
  async->DoLater(TThreadMethod(&second, &TCounter::Inc), toIfNotQueued); // another object
  Drain(*async);
  EXPECT_EQ(counter.Count, 1);
  EXPECT_EQ(counter.OtherCount, 1);
  EXPECT_EQ(second.Count, 1);

  // Once the call has run it is no longer pending and may be queued again.
  async->DoLater(inc, toIfNotQueued);
  Drain(*async);
  EXPECT_EQ(counter.Count, 2);
}

TEST_F(AsyncTest, ToAlwaysRunsEveryRequestInOrder) {
  auto async = CreateAsync();
  QStringList calls;
  const TThreadProcedure a([&] { calls << "a"; });
  async->DoLater(a, toAlways);
  async->DoLater(TThreadProcedure([&] { calls << "b"; }), toAlways);
  async->DoLater(a, toAlways);
  Drain(*async);
  EXPECT_EQ(calls, QStringList({"a", "b", "a"}));
}

TEST_F(AsyncTest, ClosuresAreEqualOnlyAsTheSameReference) {
  auto async = CreateAsync();
  int count = 0;
  const auto body = [&] { ++count; };
  const TThreadProcedure first(body);
  const TThreadProcedure second(body); // same code, another reference
  async->DoLater(first, toIfNotQueued);
  async->DoLater(second, toIfNotQueued);
  async->DoLater(first, toIfNotQueued);
  Drain(*async);
  EXPECT_EQ(count, 2);
}

TEST_F(AsyncTest, JobsRunOnTheMainThreadWhoeverAsks) {
  auto async = CreateAsync();
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> ran{false};
  QThread* worker = QThread::create([&] {
    async->DoAfter(TThreadProcedure([&] {
                     ranOnMain = CurrentThreadIsMain();
                     ran = true;
                   }),
                   20);
  });
  worker->start();
  worker->wait();
  delete worker;
  ASSERT_TRUE(WaitFor([&] { return ran.load(); }));
  EXPECT_TRUE(ranOnMain);
}

TEST_F(AsyncTest, ReleasingDropsAWaitingJobAtOnce) {
  auto async = CreateAsync();
  bool ran = false;
  async->DoAfter(TThreadProcedure([&] { ran = true; }), 500);
  IdleFor(100);
  QElapsedTimer clock;
  clock.start();
  async.reset();
  EXPECT_LT(clock.elapsed(), 250); // the remaining 400 ms are not waited for
  IdleFor(600);
  EXPECT_FALSE(ran);
}

TEST_F(AsyncTest, InactiveSchedulerDropsRequestsUntilActiveAgain) {
  auto async = CreateAsync();
  int count = 0;
  const TThreadProcedure inc([&] { ++count; });
  async->DoAfter(inc, 50);
  async->SetActive(false);
  EXPECT_FALSE(async->GetActive());
  async->DoLater(inc);
  IdleFor(150);
  EXPECT_EQ(count, 0);

  async->SetActive(true);
  Drain(*async); // the drain request itself needs an active scheduler
  async->DoLater(inc);
  Drain(*async);
  EXPECT_EQ(count, 1);
}

TEST_F(AsyncTest, FailingJobIsReportedAndLaterJobsStillRun) {
  TReportedErrors errors;
  auto async = CreateAsync();
  bool later = false;
  async->DoLater(TThreadProcedure([] { throw EInvalidOperation("job failed"); }));
  async->DoAfter(TThreadProcedure([] { throw EInvalidOperation("delayed job failed"); }), 10);
  ASSERT_TRUE(WaitFor([&] { return errors.Messages.size() >= 2; }));
  // Jobs queued after both failures still run: no timing assumption under a loaded machine.
  async->DoLater(TThreadProcedure([&] { later = true; }));
  ASSERT_TRUE(WaitFor([&] { return later; }));
  EXPECT_EQ(errors.Messages, QStringList({"job failed", "delayed job failed"}));
}

TEST_F(AsyncTest, JobMayRequestStopOrReleaseItsOwnScheduler) {
  auto async = CreateAsync();
  int inner = 0;
  bool afterRelease = false;
  async->DoLater(TThreadProcedure([&] {
    async->DoLater(TThreadProcedure([&] { ++inner; })); // no self-deadlock
  }));
  Drain(*async);
  Drain(*async);
  EXPECT_EQ(inner, 1);

  // The owner goes away inside one of its own jobs; the job queued behind it is dropped.
  async->DoLater(TThreadProcedure([&] { async.reset(); }));
  async->DoLater(TThreadProcedure([&] { afterRelease = true; }));
  ASSERT_TRUE(WaitFor([&] { return !async; }));
  IdleFor(50);
  EXPECT_FALSE(afterRelease);
}

TEST_F(AsyncTest, DoEveryRunsUntilTheJobAnswersFalse) {
  auto async = CreateAsync();
  TCounter counter;
  async->DoEvery(TThreadBoolMethod(&counter, &TCounter::Answer), 10);
  ASSERT_TRUE(WaitFor([&] { return counter.Count >= 4; }));
  IdleFor(150);
  EXPECT_EQ(counter.Count, 4);
}

TEST_F(AsyncTest, DoEveryStopsWithTheSchedulerAndWithFailures) {
  TReportedErrors errors;
  auto async = CreateAsync();
  std::atomic<int> ticks{0};
  async->DoEvery(TThreadBoolFunction([&] { return ++ticks > 0; }), 10);
  std::atomic<int> failures{0};
  async->DoEvery(TThreadBoolFunction([&]() -> bool {
                   ++failures;
                   throw EInvalidOperation("tick failed");
                 }),
                 10);
  // Under load the failing task's first tick may come after the third tick of the other.
  ASSERT_TRUE(WaitFor([&] { return ticks >= 3 && failures >= 1; }));
  QElapsedTimer clock;
  clock.start();
  async.reset();
  EXPECT_LT(clock.elapsed(), 250);
  const int seen = ticks;
  IdleFor(100);
  EXPECT_EQ(ticks, seen);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(errors.Messages, QStringList({"tick failed"}));
}

TEST_F(AsyncTest, ModuleEndEndsEveryWait) {
  auto async = CreateAsync();
  bool ran = false;
  async->DoAfter(TThreadProcedure([&] { ran = true; }), 5000);
  async->DoEvery(TThreadBoolFunction([] { return true; }), 5000);
  AsyncModuleStop();
  QElapsedTimer clock;
  clock.start();
  async.reset();
  EXPECT_LT(clock.elapsed(), 250);
  EXPECT_FALSE(ran);
}

TEST(TaskPoolTest, ThreadCountIsTwiceTheProcessorsButAtLeastEight) {
  const std::pair<int, int> cases[] = {{1, 8}, {3, 8}, {4, 8}, {5, 10}, {16, 32}};
  for (const auto& [processors, threads] : cases)
    EXPECT_EQ(TaskPoolThreadCount(processors), threads) << processors;
}

TEST(TaskPoolTest, FailingProcedureLeavesItsWorkerRunning) {
  TReportedErrors errors;
  TaskPoolModuleStart();
  const int workers = TDroqTaskPool::ThreadCount();
  ASSERT_EQ(workers, TaskPoolThreadCount(QThread::idealThreadCount()));
  std::atomic<int> done{0};
  // Round robin: the first procedure and the one after a full turn share a worker.
  TDroqTaskPool::Run([] { throw EInvalidOperation("procedure failed"); });
  for (int i = 1; i <= workers; ++i)
    TDroqTaskPool::Run([&] { ++done; });
  EXPECT_TRUE(WaitFor([&] { return done == workers && errors.Messages.size() == 1; }));
  TaskPoolModuleStop();
  EXPECT_EQ(errors.Messages, QStringList({"procedure failed"}));
  EXPECT_THROW(TDroqTaskPool::Run([] {}), EInvalidOperation);
}
