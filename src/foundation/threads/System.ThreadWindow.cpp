#include "System.ThreadWindow.h"

#include "System.MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

namespace {

const QEvent::Type GMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class TMessageEvent : public QEvent {
public:
  explicit TMessageEvent(const TMessage& message) : QEvent(GMessageEventType), Message(message) {}
  TMessage Message;
};

class THiddenWindow : public QObject {
public:
  THiddenWindow(TWindowHandle handle, TWndMethod method) : FHandle(handle), FMethod(std::move(method)) {}

  void Close() { FClosed = true; }
  // A window method may destroy its own window; the object then goes once the method has returned.
  bool Dispatching() const { return FDispatching > 0; }

  bool StartTimer(quintptr id, quint32 interval) {
    StopTimer(id);
    const int qtId = startTimer(static_cast<int>(qMin<quint32>(interval, INT_MAX)));
    if (qtId == 0)
      return false;
    FTimers.insert(qtId, id);
    return true;
  }

  bool StopTimer(quintptr id) {
    for (auto it = FTimers.begin(); it != FTimers.end(); ++it) {
      if (it.value() == id) {
        killTimer(it.key());
        FTimers.erase(it);
        return true;
      }
    }
    return false;
  }

protected:
  bool event(QEvent* e) override {
    if (e->type() == GMessageEventType) {
      if (MainThreadCallsHeld())
        Defer(static_cast<TMessageEvent*>(e)->Message);
      else
        Dispatch(static_cast<TMessageEvent*>(e)->Message);
      return true;
    }
    if (e->type() == QEvent::Timer) {
      const auto it = FTimers.constFind(static_cast<QTimerEvent*>(e)->timerId());
      if (it != FTimers.constEnd()) {
        TMessage message;
        message.Msg = cTimerMessage;
        message.WParam = it.value();
        if (!MainThreadCallsHeld())
          Dispatch(message);
        else if (!FTicksDeferred.contains(it.value())) {
          FTicksDeferred.insert(it.value());
          Defer(message);
        }
      }
      return true;
    }
    return QObject::event(e);
  }

  // While deferred calls are held a message waits in the main thread's queue, behind the calls queued
  // before it; a timer's ticks meanwhile make one tick, delivered only if the timer still runs.
  void Defer(const TMessage& message) {
    QueueMainThreadCall([handle = FHandle, held = message]() mutable { DispatchDeferred(handle, held); });
  }
  static void DispatchDeferred(TWindowHandle handle, TMessage& message);

private:
  void Dispatch(TMessage& message) {
    if (FClosed)
      return;
    ++FDispatching;
    // Nothing may escape into the event loop; an owner that reports its own failures catches first.
    try {
      if (FMethod)
        FMethod(message);
      else
        DefWindowProc(FHandle, message);
    } catch (...) {
      HandleThreadException();
    }
    --FDispatching;
  }

  TWindowHandle FHandle;
  int FDispatching = 0;
  TWndMethod FMethod;
  std::atomic<bool> FClosed{false};
  QHash<int, quintptr> FTimers; // Qt's timer id -> the window's timer identifier
  QSet<quintptr> FTicksDeferred;
};

// Posting holds the lock while it looks the window up and queues the event, and a window leaves the
// table under it before it is deleted, so an event is never queued for a deleted object.
struct TWindowTable {
  std::mutex Lock;
  QHash<TWindowHandle, THiddenWindow*> Windows;
  TWindowHandle LastHandle = 0;
};

// Made on first use, so that a static object that allocates a window is destroyed before the table
// it deallocates from, whichever library it lives in.
TWindowTable& Windows() {
  static TWindowTable table;
  return table;
}

THiddenWindow* FindOwnWindow(TWindowHandle window) {
  TWindowTable& table = Windows();
  std::lock_guard lock(table.Lock);
  THiddenWindow* w = table.Windows.value(window);
  return w && w->thread() == QThread::currentThread() ? w : nullptr;
}

void THiddenWindow::DispatchDeferred(TWindowHandle handle, TMessage& message) {
  THiddenWindow* w = FindOwnWindow(handle);
  if (!w)
    return;
  if (message.Msg == cTimerMessage) {
    w->FTicksDeferred.remove(message.WParam);
    const auto timers = w->FTimers;
    if (std::find(timers.cbegin(), timers.cend(), message.WParam) == timers.cend())
      return;
  }
  w->Dispatch(message);
}

} // namespace

TWindowHandle ThreadAllocateWindow(TWndMethod method) {
  TWindowTable& table = Windows();
  std::lock_guard lock(table.Lock);
  const TWindowHandle handle = ++table.LastHandle;
  table.Windows.insert(handle, new THiddenWindow(handle, std::move(method)));
  return handle;
}

void ThreadDeallocateWindow(TWindowHandle window) {
  TWindowTable& table = Windows();
  THiddenWindow* w;
  {
    std::lock_guard lock(table.Lock);
    w = table.Windows.take(window);
  }
  if (!w)
    return;
  w->Close();
  if (w->thread() == QThread::currentThread() && !w->Dispatching())
    delete w;
  else
    w->deleteLater();
}

bool PostMessage(TWindowHandle window, quint32 msg, quintptr wParam, qintptr lParam) {
  TWindowTable& table = Windows();
  std::lock_guard lock(table.Lock);
  THiddenWindow* w = table.Windows.value(window);
  if (!w)
    return false;
  TMessage message;
  message.Msg = msg;
  message.WParam = wParam;
  message.LParam = lParam;
  QCoreApplication::postEvent(w, new TMessageEvent(message));
  return true;
}

qintptr DefWindowProc(TWindowHandle, TMessage& message) {
  message.Result = 0;
  return 0;
}

bool SetTimer(TWindowHandle window, quintptr id, quint32 interval) {
  THiddenWindow* w = FindOwnWindow(window);
  return w && w->StartTimer(id, interval);
}

bool KillTimer(TWindowHandle window, quintptr id) {
  THiddenWindow* w = FindOwnWindow(window);
  return w && w->StopTimer(id);
}
