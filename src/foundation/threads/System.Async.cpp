#include "System.Async.h"

#include "System.MainThread.h"
#include "System.SimpleTask.h"
#include "System.TaskPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> GModuleEnded{false};
// Repeating loops still running; the module's end waits for them, so none outlives the module.
int GLoops = 0; // guarded by GWaitLock

// Every wait of every scheduler sleeps on this condition; stopping a scheduler or ending the module
// wakes them all, and each looks at its own scheduler again.
std::mutex GWaitLock;
std::condition_variable GWaitCond;

void WakeWaiters() {
  { std::lock_guard lock(GWaitLock); }
  GWaitCond.notify_all();
}

// Ticket: identifies one pending request. For a single job it is also the claim that decides, once,
// whether its body is queued (by its waiting procedure) or the job is discarded (by StopAllTasks).
using TTicket = std::shared_ptr<std::atomic<bool>>;

template <class X> struct TPending {
  X Job;
  TTicket Ticket;
};

// The scheduler's state, shared with its waiting procedures, loops and queued bodies, so that none of
// them can outlive what it touches.
struct TAsyncCore {
  std::atomic<bool> FActive{true};
  std::recursive_mutex FLock;
  std::condition_variable_any FChanged; // an entry left a pending list
  std::vector<TPending<TThreadMethod>> FMethods;
  std::vector<TPending<TThreadProcedure>> FProcs;
  std::vector<TPending<TThreadBoolMethod>> FBoolMethods;
  std::vector<TPending<TThreadBoolFunction>> FBoolFuncs;

  bool CanRun() const { return FActive && !GModuleEnded; }
  size_t Count() const { return FMethods.size() + FProcs.size() + FBoolMethods.size() + FBoolFuncs.size(); }

  template <class X> void Remove(std::vector<TPending<X>>& list, const TTicket& ticket) {
    {
      std::lock_guard lock(FLock);
      std::erase_if(list, [&](const TPending<X>& p) { return p.Ticket == ticket; });
    }
    FChanged.notify_all();
  }
};

using TCore = std::shared_ptr<TAsyncCore>;

// Returns after Delay milliseconds, or as soon as the scheduler may no longer run anything.
void Wait(const TAsyncCore& core, int delay) {
  if (delay <= 0)
    return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
  std::unique_lock lock(GWaitLock);
  GWaitCond.wait_until(lock, deadline, [&] { return !core.CanRun(); });
}

template <class X>
void Schedule(const TCore& core, std::vector<TPending<X>> TAsyncCore::*list, const X& job, int delay,
              TTaskOption taskOption) {
  auto ticket = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(core->FLock);
    auto& pending = (*core).*list;
    if (!core->CanRun())
      return;
    if (taskOption == toIfNotQueued &&
        std::any_of(pending.begin(), pending.end(), [&](const TPending<X>& p) { return p.Job == job; }))
      return;
    pending.push_back({job, ticket});
  }
  auto queueBody = [core, list, job, ticket] {
    if (ticket->exchange(true))
      return; // discarded while waiting
    QueueMainThreadCall([core, list, job, ticket] {
      core->Remove((*core).*list, ticket);
      // The job runs outside the lock: it may make new requests, stop or even release its scheduler.
      if (core->CanRun()) {
        try {
          job();
        } catch (...) {
          HandleThreadException();
        }
      }
    });
  };
  // Without a delay the body is queued at once, which also keeps such calls in request order.
  if (delay <= 0) {
    queueBody();
    return;
  }
  try {
    TDroqTaskPool::Run([core, delay, queueBody] {
      Wait(*core, delay);
      queueBody();
    });
  } catch (...) {
    core->Remove((*core).*list, ticket);
    throw;
  }
}

void LoopEnded() {
  {
    std::lock_guard lock(GWaitLock);
    --GLoops;
  }
  GWaitCond.notify_all();
}

template <class X>
void Repeat(const TCore& core, std::vector<TPending<X>> TAsyncCore::*list, const X& func, int delay) {
  auto ticket = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(core->FLock);
    if (!core->CanRun())
      return;
    ((*core).*list).push_back({func, ticket});
  }
  {
    std::lock_guard lock(GWaitLock);
    ++GLoops;
  }
  auto loop = [core, list, func, ticket, delay] {
    auto continueFlag = std::make_shared<std::atomic<bool>>(true);
    auto outstanding = std::make_shared<std::atomic<bool>>(false);
    for (;;) {
      // At least a millisecond: a pass that skips its turn must not spin.
      Wait(*core, std::max(delay, 1));
      if (!core->CanRun() || !*continueFlag)
        break;
      // A main thread slower than the period gets one run at a time, not a backlog of them: a pass
      // that finds the last run still waiting skips its turn. The run ends without waking anyone, so
      // a tick costs one wake of this loop and one call on the main thread, however many loops run.
      if (*outstanding)
        continue;
      *outstanding = true;
      QueueMainThreadCall([core, func, continueFlag, outstanding] {
        if (*continueFlag) {
          if (!core->CanRun()) {
            *continueFlag = false;
          } else {
            try {
              *continueFlag = func();
            } catch (...) {
              *continueFlag = false;
              HandleThreadException();
            }
          }
        }
        *outstanding = false;
      });
    }
    core->Remove((*core).*list, ticket);
    LoopEnded();
  };
  try {
    TDroqSimpleTask::Run(std::move(loop));
  } catch (...) {
    core->Remove((*core).*list, ticket);
    LoopEnded();
    throw;
  }
}

class TAsync : public IAsync {
public:
  TAsync() : FCore(std::make_shared<TAsyncCore>()) {}
  ~TAsync() override { StopAllTasks(); }

  void DoLater(const TThreadProcedure& proc, TTaskOption taskOption, QThread* thread) override {
    DoAfter(proc, 0, taskOption, thread);
  }
  void DoLater(const TThreadMethod& method, TTaskOption taskOption, QThread* thread) override {
    DoAfter(method, 0, taskOption, thread);
  }
  // The call always runs on the main thread, whoever asks for it; the thread is not needed for that.
  void DoAfter(const TThreadProcedure& proc, int delay, TTaskOption taskOption, QThread*) override {
    Schedule(FCore, &TAsyncCore::FProcs, proc, delay, taskOption);
  }
  void DoAfter(const TThreadMethod& method, int delay, TTaskOption taskOption, QThread*) override {
    Schedule(FCore, &TAsyncCore::FMethods, method, delay, taskOption);
  }
  void DoEvery(const TThreadBoolFunction& func, int delay, QThread*) override {
    Repeat(FCore, &TAsyncCore::FBoolFuncs, func, delay);
  }
  void DoEvery(const TThreadBoolMethod& method, int delay, QThread*) override {
    Repeat(FCore, &TAsyncCore::FBoolMethods, method, delay);
  }

  void StopAllTasks() override {
    TAsyncCore& core = *FCore;
    core.FActive = false;
    WakeWaiters();
    std::unique_lock lock(core.FLock);
    // Single jobs still waiting are discarded here, so a stop never waits for a pool worker that is
    // busy with another scheduler's long delay.
    const auto discard = [](auto& list) {
      std::erase_if(list, [](const auto& p) { return !p.Ticket->exchange(true); });
    };
    discard(core.FMethods);
    discard(core.FProcs);
    while (core.Count() > 0) {
      if (CurrentThreadIsMain()) {
        lock.unlock();
        const bool ran = CheckSynchronize();
        lock.lock();
        if (ran)
          continue;
      }
      core.FChanged.wait_for(lock, std::chrono::milliseconds(1));
    }
  }

  bool GetActive() override { return FCore->FActive; }
  void SetActive(bool value) override {
    if (value)
      FCore->FActive = true;
    else
      StopAllTasks();
  }

private:
  TCore FCore;
};

} // namespace

std::shared_ptr<IAsync> CreateAsync() { return std::make_shared<TAsync>(); }

void AsyncModuleStart() { GModuleEnded = false; }

void AsyncModuleStop() {
  GModuleEnded = true;
  WakeWaiters();
  std::unique_lock lock(GWaitLock);
  GWaitCond.wait(lock, [] { return GLoops == 0; });
}
