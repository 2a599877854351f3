/*
 * Spreads background procedures over workers that each have their own queue, lock and thread. Run
 * picks a worker under the pool lock and appends to its queue; the worker's loop takes the
 * procedure out and runs it. The pool must be started before the first Run and can be started
 * again after a stop.
 */
#include "System.TaskPool.h"

#include "SysUtils.h"
#include "System.MainThread.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class TDroqPoolThread {
public:
  TDroqPoolThread() : FThread([this] { Execute(); }) {}
  ~TDroqPoolThread() { Stop(); }

  void Add(std::function<void()> proc) {
    {
      std::lock_guard lock(FMonitor);
      FFuncs.push_back(std::move(proc));
    }
    FWake.notify_one();
  }

  void Stop() {
    {
      std::lock_guard lock(FMonitor);
      FTerminated = true;
    }
    FWake.notify_one();
    if (FThread.joinable())
      FThread.join();
  }

private:
  void Execute() {
    for (;;) {
      std::function<void()> proc;
      {
        std::unique_lock lock(FMonitor);
        // The condition is tested under the lock before sleeping, so a notification sent before
        // the wait begins is not lost.
        FWake.wait(lock, [this] { return FTerminated || !FFuncs.empty(); });
        if (FTerminated)
          return;
        proc = std::move(FFuncs.front());
        FFuncs.pop_front();
      }
      // A failing procedure is reported; the worker carries on with the ones behind it.
      try {
        proc();
      } catch (...) {
        HandleThreadException();
      }
    }
  }

  std::mutex FMonitor;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FFuncs;
  bool FTerminated = false;
  // Declared last because members are built in this order: the new thread enters Execute at once
  // and needs the lock, queue and flag ready.
  std::thread FThread;
};

std::mutex GPoolLock; // guards start and stop against Run
std::vector<std::unique_ptr<TDroqPoolThread>> GThreads;
std::atomic<unsigned> GIndex{0};

} // namespace

// Three processors give 6, which becomes 8; four give 8 and five give 10.
int TaskPoolThreadCount(int processorCount) {
  const int count = processorCount * 2;
  return count < 7 ? 8 : count;
}

void TDroqTaskPool::Run(std::function<void()> proc) {
  std::lock_guard lock(GPoolLock);
  if (GThreads.empty())
    throw EInvalidOperation(QStringLiteral("The task pool is not running"));
  const unsigned index = GIndex.fetch_add(1) % GThreads.size();
  GThreads[index]->Add(std::move(proc));
}

int TDroqTaskPool::ThreadCount() {
  std::lock_guard lock(GPoolLock);
  return static_cast<int>(GThreads.size());
}

void TaskPoolModuleStart() {
  std::lock_guard lock(GPoolLock);
  if (!GThreads.empty())
    return;
  const int count = TaskPoolThreadCount(QThread::idealThreadCount());
  for (int i = 0; i < count; ++i)
    GThreads.push_back(std::make_unique<TDroqPoolThread>());
  GIndex = 0;
}

void TaskPoolModuleStop() {
  // The workers leave the list under the lock but are joined outside it, so a procedure that calls
  // Run meanwhile gets the exception instead of a deadlock.
  std::vector<std::unique_ptr<TDroqPoolThread>> threads;
  {
    std::lock_guard lock(GPoolLock);
    threads.swap(GThreads);
  }
  for (auto& thread : threads)
    thread->Stop();
}
