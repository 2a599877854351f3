/*
 * Calls from other threads or the main one collect in a single locked queue and run in order on
 * the application's thread. Queuing into an empty queue posts an event there, and its
 * CheckSynchronize drains the queue; main-thread code may also drain it directly. While a hold
 * exists, drains are refused. Exceptions leaving a call go to the installed handler, through the
 * same queue when raised on another thread.
 */
#include "System.MainThread.h"

#include "SysUtils.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtDebug>
#include <deque>
#include <mutex>

namespace {

std::mutex GQueueLock;
std::deque<std::function<void()>> GQueue;

// Holds are made and ended on the main thread only.
int GHoldCount = 0;
// A drain came while held: the end of the last hold wakes the queue again.
bool GWakeOnRelease = false;

void WakeQueue() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}

std::mutex GHandlerLock;
TThreadExceptionHandler GHandler;

void DefaultHandler(const std::exception_ptr& error, void*) {
  qWarning().noquote() << "Unhandled error:" << ExceptionMessage(error);
}

void CallHandler(const std::exception_ptr& error, void* sender) {
  TThreadExceptionHandler handler;
  {
    std::lock_guard lock(GHandlerLock);
    // Copied so that the handler runs without the lock and may install another one itself.
    handler = GHandler;
  }
  try {
    if (handler)
      handler(error, sender);
    else
      DefaultHandler(error, sender);
  } catch (...) {
    // The receiver itself failed: the original error must still be seen.
    DefaultHandler(error, sender);
  }
}

} // namespace

bool CurrentThreadIsMain() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && app->thread() == QThread::currentThread();
}

void QueueMainThreadCall(std::function<void()> call) {
  bool wake;
  {
    std::lock_guard lock(GQueueLock);
    // Read under the same lock as the push, so that of two threads queuing at once just one sees
    // an empty queue.
    wake = GQueue.empty();
    GQueue.push_back(std::move(call));
  }
  // One wake-up per batch: the drain takes everything queued until it finds the queue empty.
  if (wake)
    WakeQueue();
}

TMainThreadCallHold::TMainThreadCallHold() {
  Assert(CurrentThreadIsMain(), QStringLiteral("Deferred calls are held on the main thread only."));
  ++GHoldCount;
}

TMainThreadCallHold::~TMainThreadCallHold() {
  if (--GHoldCount == 0 && GWakeOnRelease) {
    GWakeOnRelease = false;
    WakeQueue();
  }
}

bool MainThreadCallsHeld() { return GHoldCount > 0 && CurrentThreadIsMain(); }

bool CheckSynchronize() {
  if (!CurrentThreadIsMain())
    return false;
  if (GHoldCount > 0) {
    // The refused entries keep the queue non-empty, so later calls post no wake-up; without this
    // flag nothing would restart the drain.
    GWakeOnRelease = true;
    return false;
  }
  bool ran = false;
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(GQueueLock);
      if (GQueue.empty())
        break;
      // Removed before it runs, unlocked: the call may queue more or drain the rest itself.
      call = std::move(GQueue.front());
      GQueue.pop_front();
    }
    ran = true;
    try {
      call();
    } catch (...) {
      HandleThreadException();
    }
  }
  return ran;
}

void SetThreadExceptionHandler(TThreadExceptionHandler handler) {
  std::lock_guard lock(GHandlerLock);
  GHandler = std::move(handler);
}

void HandleThreadException(void* sender) {
  // Null outside a catch block; otherwise it keeps the exception alive until a queued report runs.
  std::exception_ptr error = std::current_exception();
  if (!error)
    return;
  if (CurrentThreadIsMain())
    CallHandler(error, sender);
  else
    QueueMainThreadCall([error, sender] { CallHandler(error, sender); });
}

