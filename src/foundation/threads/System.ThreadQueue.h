#pragma once
// Background task queues: a task's Execute runs on a worker thread, then its completion event runs on
// the thread that made the queue (the main thread), after which the task is freed. A pool spreads
// tasks round-robin over its queues.

#include "System.Deque.h"
#include "System.ThreadWindow.h"

#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TThreadQueue;

class TThreadTask {
public:
  using TNotifyEvent = std::function<void(TThreadTask* sender)>;

  explicit TThreadTask(TNotifyEvent onTerminate = {}) : FOnTerminate(std::move(onTerminate)) {}
  virtual ~TThreadTask() = default;
  TThreadTask(const TThreadTask&) = delete;
  TThreadTask& operator=(const TThreadTask&) = delete;

  // Runs on the worker; must not touch objects of the main thread.
  virtual void Execute() {}

protected:
  TNotifyEvent FOnTerminate;
  TThreadQueue* FQueue = nullptr; // the queue that took the task

private:
  friend class TThreadQueue;
};

// Tasks in arrival order; every operation takes the list's lock. The list does not own the tasks.
class TTaskList {
public:
  void Add(TThreadTask* task, bool highPriority);
  // The front task, or nullptr.
  TThreadTask* Get();
  int GetCount() const;
  bool IsEmpty() const;

private:
  TDeque<TThreadTask> FList{false};
  mutable std::mutex FCriticalSection;
};

// A worker thread with its queue of new tasks and its list of finished ones. Made stopped; the owner
// starts it (start()). Tasks left in either list when the queue is destroyed are freed unrun.
// A descendant that overrides ThreadStarted or ThreadFinished calls TerminateAndWait first thing in its
// own destructor, so that the worker never runs a hook of a half-destroyed object.
class TThreadQueue : public QThread {
public:
  static constexpr quint32 cTaskFinishedMessage = cUserMessage + 20;

  TThreadQueue();
  ~TThreadQueue() override;

  // The queue takes the task; a high-priority task goes before every waiting one. Any thread may call.
  virtual void AddTask(std::unique_ptr<TThreadTask> task, bool highPriority = false);
  // Asks the worker to end after the task it is running; a waiting worker ends at once.
  void Terminate();
  void TerminateAndWait();
  // New plus finished tasks.
  int GetActiveTasks() const;

protected:
  void run() override;
  virtual void ThreadStarted() {}
  virtual void ThreadFinished() {}
  bool Terminated() const;

private:
  void NotifyProc(TMessage& message);
  void WaitForWakeUp();

  TTaskList FNewTasks;
  TTaskList FFinishedTasks;
  // Manual-reset wake event.
  mutable std::mutex FWakeLock;
  std::condition_variable FWakeCond;
  bool FWakeUp = false;
  bool FTerminated = false;
  TWindowHandle FNotify = 0;
  // Cleared by the destructor: a completion event may free the queue that is delivering it.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// An owning list of queues; tasks go to them in turn.
class TThreadPool {
public:
  TThreadPool() = default;
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  void AddQueue(std::unique_ptr<TThreadQueue> queue);
  // A pool without queues frees the task unrun.
  void AddTask(std::unique_ptr<TThreadTask> task, bool highPriority = false);
  int GetActiveTasks() const;
  int GetThreadCount() const { return static_cast<int>(FThreads.size()); }

private:
  std::vector<std::unique_ptr<TThreadQueue>> FThreads;
  size_t FCurrent = 0;
};
