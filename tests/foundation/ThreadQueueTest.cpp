// The object deque and the background task queues, with real worker threads.

#include "SysUtils.h"
#include "System.Deque.h"
#include "System.MainThread.h"
#include "System.ThreadQueue.h"
#include "TestSupport.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <semaphore>
#include <vector>

namespace {

// Counts its own destruction through Freed, so a test can tell a freed value from one handed back.
// With a null Freed nothing is counted.
struct TTracked {
  explicit TTracked(int value, int* freed = nullptr) : Value(value), Freed(freed) {}
  ~TTracked() {
    if (Freed)
      ++*Freed;
  }
  int Value;
  int* Freed;
};

// Shared record of what the tasks of a test did.
struct TTaskLog {
  // Guards Executed and Queues, which workers write. Completed is appended without it, relying on
  // completions running on the main thread.
  std::mutex Lock;
  QStringList Executed;  // on the workers
  QStringList Completed; // on the main thread
  // Entry i is the queue that ran Executed[i]; both are pushed under one lock, so the indexes
  // match.
  std::vector<const void*> Queues;
  std::atomic<int> Freed{0};
  bool CompletedOffMain = false;
};

// Task that records its run, its completion and its destruction in a shared log. The log must
// outlive the task, because the destructor still writes to it.
class TLogTask : public TThreadTask {
public:
  // The completion callback copies the name, since it runs long after the constructor's reference
  // argument is gone.
  TLogTask(TTaskLog& log, const QString& name, std::binary_semaphore* gate = nullptr,
           std::atomic<bool>* started = nullptr)
      : TThreadTask([&log, name](TThreadTask*) {
          log.Completed << name;
          log.CompletedOffMain = log.CompletedOffMain || !CurrentThreadIsMain();
        }),
        FLog(log), FName(name), FGate(gate), FStarted(started) {}
  ~TLogTask() override { ++FLog.Freed; }

  void Execute() override {
    // Set before waiting on the gate, so a test that sees it knows the worker is held inside this
    // task.
    if (FStarted)
      *FStarted = true;
    // Waits before taking the log's lock; a held task therefore doesn't block a test that calls
    // Executed().
    if (FGate)
      FGate->acquire();
    std::lock_guard lock(FLog.Lock);
    FLog.Executed << FName;
    FLog.Queues.push_back(FQueue);
  }

private:
  TTaskLog& FLog;
  QString FName;
  std::binary_semaphore* FGate;
  std::atomic<bool>* FStarted;
};

// Returns a copy taken under the lock, so callers can compare it while workers go on logging.
QStringList Executed(TTaskLog& log) {
  std::lock_guard lock(log.Lock);
  return log.Executed;
}

std::unique_ptr<TThreadQueue> StartedQueue() {
  auto queue = std::make_unique<TThreadQueue>();
  queue->start();
  return queue;
}

} // namespace

TEST(DequeTest, PushesAtBothEndsAndNotifiesEachAction) {
  TDeque<TTracked> deque(false);
  std::vector<std::pair<int, TCollectionNotification>> notes;
  deque.SetOnValueNotify([&](auto*, TTracked* v, TCollectionNotification a) { notes.emplace_back(v->Value, a); });
  TTracked one(1), two(2), three(3);
  deque.PushBack(&two);
  deque.PushFront(&one);
  deque.PushBack(&three);
  EXPECT_EQ(deque.Count(), 3);
  EXPECT_EQ(deque.ExtractBack(), &three);
  EXPECT_EQ(deque.RemoveFront(), &one); // a deque that does not own its values hands them back
  EXPECT_EQ(deque.ExtractFront(), &two);
  EXPECT_EQ(deque.ExtractFront(), nullptr);
  EXPECT_EQ(deque.RemoveBack(), nullptr);
  EXPECT_EQ(deque.Count(), 0);
  using enum TCollectionNotification;
  // Three additions and three removals give six entries; the calls on the empty deque returned
  // null and notified nothing.
  const std::vector<std::pair<int, TCollectionNotification>> expected = {
      {2, cnAdded}, {1, cnAdded}, {3, cnAdded}, {3, cnExtracted}, {1, cnRemoved}, {2, cnExtracted}};
  EXPECT_EQ(notes, expected);
}

TEST(DequeTest, OwningDequeFreesRemovedValuesButNotExtractedOnes) {
  int freed = 0;
  auto* kept = new TTracked(0, &freed);
  {
    TDeque<TTracked> deque(true);
    deque.PushBack(kept);
    // With kept extracted, values 1 to 4 remain: RemoveFront frees 1, Clear frees 2, 3 and 4, and
    // the destructor frees 5. The count stays at 5 until kept is deleted by hand.
    for (int i = 1; i <= 4; ++i)
      deque.PushBack(new TTracked(i, &freed));
    EXPECT_EQ(deque.ExtractFront(), kept);
    EXPECT_EQ(deque.RemoveFront(), nullptr); // freed, so not handed out
    EXPECT_EQ(freed, 1);
    deque.Clear();
    EXPECT_EQ(freed, 4);
    deque.PushFront(new TTracked(5, &freed));
  }
  EXPECT_EQ(freed, 5); // destruction clears
  delete kept;
}

TEST(ThreadQueueTest, HighPriorityTaskRunsNext) {
  TTaskLog log;
  std::binary_semaphore gate(0);
  std::atomic<bool> started{false};
  auto queue = StartedQueue();
  queue->AddTask(std::make_unique<TLogTask>(log, "busy", &gate, &started));
  // Without this wait "high" could be queued before the worker has taken "busy", and would then
  // run first.
  while (!started)
    QThread::msleep(1);
  for (const char* name : {"n1", "n2", "n3"})
    queue->AddTask(std::make_unique<TLogTask>(log, name));
  // The flag puts the task ahead of n1 to n3, which are already waiting, but doesn't interrupt the
  // running one.
  queue->AddTask(std::make_unique<TLogTask>(log, "high"), true);
  gate.release();
  ASSERT_TRUE(WaitFor([&] { return log.Completed.size() == 5; }));
  EXPECT_EQ(Executed(log), QStringList({"busy", "high", "n1", "n2", "n3"}));
  EXPECT_EQ(log.Completed, Executed(log));
  EXPECT_FALSE(log.CompletedOffMain);
  EXPECT_EQ(log.Freed, 5);
  EXPECT_EQ(queue->GetActiveTasks(), 0);
}

TEST(ThreadQueueTest, TasksFinishedWhileTheMainThreadIsBusyCompleteInOrderOnce) {
  TTaskLog log;
  auto queue = StartedQueue();
  QStringList names;
  for (int i = 1; i <= 10; ++i) {
    names << QString::number(i);
    queue->AddTask(std::make_unique<TLogTask>(log, names.last()));
  }
  // Busy: no event is handled until every task has run, so the completion messages pile up.
  while (Executed(log).size() < 10)
    QThread::msleep(1);
  // A task counts as active until its completion has been handled, so all ten still count although
  // they have run.
  EXPECT_EQ(queue->GetActiveTasks(), 10);
  ASSERT_TRUE(WaitFor([&] { return log.Completed.size() >= 10; }));
  // The condition is never true, so this just lets 50 ms pass in which a repeated completion would
  // show up in the list.
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(log.Completed, names);
  EXPECT_EQ(log.Freed, 10);
}

TEST(ThreadQueueTest, StoppingWithTasksWaitingEndsPromptlyWithoutRunningThem) {
  TTaskLog log;
  std::binary_semaphore gate(0);
  auto queue = StartedQueue();
  std::atomic<bool> started{false};
  queue->AddTask(std::make_unique<TLogTask>(log, "busy", &gate, &started));
  for (int i = 0; i < 5; ++i)
    queue->AddTask(std::make_unique<TLogTask>(log, "waiting"));
  while (!started)
    QThread::msleep(1);
  // Must come before the gate is released; otherwise the worker could finish "busy" and start on a
  // waiting task.
  queue->Terminate();
  gate.release();
  queue.reset(); // waits for the busy task, then ends
  EXPECT_EQ(Executed(log), QStringList({"busy"}));
  // "busy" did run, but with its queue gone its completion must not arrive even when there is time
  // for it.
  WaitFor([] { return false; }, 30);
  EXPECT_TRUE(log.Completed.isEmpty());
  EXPECT_EQ(log.Freed, 6); // the queue owned them all
}

TEST(ThreadQueueTest, FailingTaskIsReportedAndStillCompletes) {
  std::vector<QString> reports;
  // The handler refers to the local reports vector, so it has to be cleared before this test
  // returns.
  SetThreadExceptionHandler([&](const std::exception_ptr& e, void*) { reports.push_back(ExceptionMessage(e)); });
  class TFailing : public TThreadTask {
  public:
    using TThreadTask::TThreadTask;
    void Execute() override { throw EInvalidOperation("task failed"); }
  };
  TTaskLog log;
  int completed = 0;
  {
    auto queue = StartedQueue();
    queue->AddTask(std::make_unique<TFailing>([&](TThreadTask*) { ++completed; }));
    queue->AddTask(std::make_unique<TThreadTask>([](TThreadTask*) { throw EInvalidOperation("completion failed"); }));
    // Completes only if the queue survives both an exception from Execute and one from a
    // completion callback.
    queue->AddTask(std::make_unique<TLogTask>(log, "after"));
    EXPECT_TRUE(WaitFor([&] { return log.Completed.size() == 1 && reports.size() == 2; }));
  }
  SetThreadExceptionHandler({});
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(reports, std::vector<QString>({"task failed", "completion failed"}));
}

TEST(ThreadQueueTest, CompletionMayFreeItsOwnQueue) {
  TTaskLog log;
  auto queue = StartedQueue();
  std::atomic<bool> started{false};
  std::binary_semaphore gate(0);
  queue->AddTask(std::make_unique<TLogTask>(log, "gate", &gate, &started));
  // Leaves no entry in the log, so the loop below waits for two names, not three. As tasks run in
  // order, an entry for "after" means this one has run too.
  queue->AddTask(std::make_unique<TThreadTask>([&](TThreadTask*) { queue.reset(); }));
  queue->AddTask(std::make_unique<TLogTask>(log, "after"));
  gate.release();
  // All three finish before any completion message is handled.
  while (Executed(log).size() < 2)
    QThread::msleep(1);
  ASSERT_TRUE(WaitFor([&] { return !queue; }));
  WaitFor([] { return false; }, 30);
  // "after" has run, yet its completion is dropped with the queue; its task object is still freed,
  // which makes two logged tasks.
  EXPECT_EQ(log.Completed, QStringList({"gate"}));
  EXPECT_EQ(log.Freed, 2);
}

TEST(ThreadQueueTest, HooksRunOnTheWorkerAroundItsLoop) {
  class THookedQueue : public TThreadQueue {
  public:
    // Stops the thread while this class is still whole. By the time the base destructor runs,
    // Calls is destroyed and the overridden hooks are no longer reached.
    ~THookedQueue() override { TerminateAndWait(); }
    QStringList Calls;
    bool OnWorker = true;

  protected:
    void ThreadStarted() override { Record("started"); }
    void ThreadFinished() override { Record("finished"); }

  private:
    void Record(const QString& call) {
      Calls << call;
      // The queue is itself the QThread, so on the worker the current thread equals this. One call
      // from elsewhere leaves the flag false for good.
      OnWorker = OnWorker && QThread::currentThread() == this;
    }
  };
  TTaskLog log;
  auto queue = std::make_unique<THookedQueue>();
  queue->start();
  queue->AddTask(std::make_unique<TLogTask>(log, "task"));
  ASSERT_TRUE(WaitFor([&] { return log.Completed.size() == 1; }));
  // Calls has no lock, and "finished" is recorded as the worker ends, so the thread must be over
  // before the list is read.
  queue->TerminateAndWait();
  EXPECT_EQ(queue->Calls, QStringList({"started", "finished"}));
  EXPECT_TRUE(queue->OnWorker);
}

TEST(ThreadPoolTest, SpreadsTasksRoundRobin) {
  TTaskLog log;
  std::vector<const void*> queues;
  {
    TThreadPool pool;
    for (int i = 0; i < 4; ++i) {
      auto queue = StartedQueue();
      // Kept as an identity to compare with later; the pool has been destroyed by then, so these
      // pointers must not be dereferenced.
      queues.push_back(queue.get());
      pool.AddQueue(std::move(queue));
    }
    EXPECT_EQ(pool.GetThreadCount(), 4);
    for (int i = 1; i <= 5; ++i)
      pool.AddTask(std::make_unique<TLogTask>(log, QString::number(i)));
    ASSERT_TRUE(WaitFor([&] { return log.Completed.size() == 5; }));
    EXPECT_EQ(pool.GetActiveTasks(), 0);
  }
  std::lock_guard lock(log.Lock);
  // Four workers may log in any order, so the task number comes from the name, not the position.
  // Task 5 gives (5 - 1) % 4 = 0, the first queue again.
  for (int i = 0; i < 5; ++i) {
    const int task = log.Executed[i].toInt();
    EXPECT_EQ(log.Queues[i], queues[(task - 1) % 4]) << "task " << task;
  }
}

TEST(ThreadPoolTest, PoolWithoutQueuesFreesTheTaskUnrun) {
  TTaskLog log;
  TThreadPool pool;
  pool.AddTask(std::make_unique<TLogTask>(log, "lost"));
  // Already 1 when AddTask returns: with no queue to take it, the task is destroyed during the
  // call.
  EXPECT_EQ(log.Freed, 1);
  EXPECT_TRUE(Executed(log).isEmpty());
  EXPECT_EQ(pool.GetActiveTasks(), 0);
}
