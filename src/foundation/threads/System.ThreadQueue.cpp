#include "System.ThreadQueue.h"

#include "System.MainThread.h"

void TTaskList::Add(TThreadTask* task, bool highPriority) {
  std::lock_guard lock(FCriticalSection);
  if (highPriority)
    FList.PushFront(task);
  else
    FList.PushBack(task);
}

TThreadTask* TTaskList::Get() {
  std::lock_guard lock(FCriticalSection);
  return FList.RemoveFront();
}

int TTaskList::GetCount() const {
  std::lock_guard lock(FCriticalSection);
  return FList.Count();
}

bool TTaskList::IsEmpty() const { return GetCount() == 0; }

TThreadQueue::TThreadQueue() {
  // The destructor destroys the window before `this` goes; later messages to it are dropped.
  FNotify = ThreadAllocateWindow([this](TMessage& message) { NotifyProc(message); });
}

TThreadQueue::~TThreadQueue() {
  *FAlive = false;
  TerminateAndWait();
  ThreadDeallocateWindow(FNotify);
  while (TThreadTask* task = FNewTasks.Get())
    delete task;
  while (TThreadTask* task = FFinishedTasks.Get())
    delete task;
}

void TThreadQueue::AddTask(std::unique_ptr<TThreadTask> task, bool highPriority) {
  task->FQueue = this;
  FNewTasks.Add(task.release(), highPriority);
  {
    std::lock_guard lock(FWakeLock);
    FWakeUp = true;
  }
  FWakeCond.notify_one();
}

void TThreadQueue::Terminate() {
  {
    std::lock_guard lock(FWakeLock);
    FTerminated = true;
    FWakeUp = true;
  }
  FWakeCond.notify_one();
}

void TThreadQueue::TerminateAndWait() {
  Terminate();
  wait();
}

bool TThreadQueue::Terminated() const {
  std::lock_guard lock(FWakeLock);
  return FTerminated;
}

int TThreadQueue::GetActiveTasks() const { return FNewTasks.GetCount() + FFinishedTasks.GetCount(); }

void TThreadQueue::WaitForWakeUp() {
  std::unique_lock lock(FWakeLock);
  FWakeCond.wait(lock, [this] { return FWakeUp; });
  // Reset before draining: a task added meanwhile is either taken in this pass or wakes us again.
  FWakeUp = false;
}

void TThreadQueue::run() {
  ThreadStarted();
  while (!Terminated()) {
    WaitForWakeUp();
    while (!Terminated()) {
      TThreadTask* task = FNewTasks.Get();
      if (!task)
        break;
      // A failing task is reported and still completes; the worker goes on with the next one.
      try {
        task->Execute();
      } catch (...) {
        HandleThreadException();
      }
      FFinishedTasks.Add(task, false);
      PostMessage(FNotify, cTaskFinishedMessage);
    }
  }
  ThreadFinished();
}

void TThreadQueue::NotifyProc(TMessage& message) {
  if (message.Msg != cTaskFinishedMessage) {
    DefWindowProc(FNotify, message);
    return;
  }
  // Each message drains the whole list, so coalesced messages lose nothing and a later message may
  // find the list empty.
  const std::shared_ptr<bool> alive = FAlive;
  while (*alive) {
    std::unique_ptr<TThreadTask> task(FFinishedTasks.Get());
    if (!task)
      break;
    if (task->FOnTerminate) {
      try {
        task->FOnTerminate(task.get());
      } catch (...) {
        HandleThreadException(task.get());
      }
    }
  }
}

TThreadPool::~TThreadPool() {
  for (auto& queue : FThreads)
    queue->Terminate();
  for (auto& queue : FThreads)
    queue.reset();
}

void TThreadPool::AddQueue(std::unique_ptr<TThreadQueue> queue) { FThreads.push_back(std::move(queue)); }

void TThreadPool::AddTask(std::unique_ptr<TThreadTask> task, bool highPriority) {
  if (FThreads.empty())
    return;
  FThreads[FCurrent]->AddTask(std::move(task), highPriority);
  FCurrent = (FCurrent + 1) % FThreads.size();
}

int TThreadPool::GetActiveTasks() const {
  int count = 0;
  for (const auto& queue : FThreads)
    count += queue->GetActiveTasks();
  return count;
}
