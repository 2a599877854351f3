#pragma once
// Hidden message windows for non-visual objects. A window is an object living on the thread that made
// it; messages posted to it from any thread, and its timers, are delivered to its window method on
// that thread through the thread's event loop. Windows are reached by handle, never by pointer, so a
// message posted to a window that is already gone is simply dropped.

#include <QtGlobal>
#include <functional>

using TWindowHandle = quintptr; // 0: no window

constexpr quint32 cTimerMessage = 275;
constexpr quint32 cUserMessage = 1024;

struct TMessage {
  quint32 Msg = 0;
  quintptr WParam = 0;
  qintptr LParam = 0;
  qintptr Result = 0;
};

using TWndMethod = std::function<void(TMessage& message)>;

// A new hidden window of the calling thread whose messages go to Method. Any thread may call it; the
// window delivers on that thread, so the thread must run an event loop.
TWindowHandle ThreadAllocateWindow(TWndMethod method);
// Destroys the window; messages still waiting for it are discarded. Call it on the window's thread.
void ThreadDeallocateWindow(TWindowHandle window);

// Queues a message for the window from any thread; false when there is no such window.
bool PostMessage(TWindowHandle window, quint32 msg, quintptr wParam = 0, qintptr lParam = 0);
// What a window does with a message it does not handle: nothing, with a result of 0.
qintptr DefWindowProc(TWindowHandle window, TMessage& message);

// Starts (or restarts, when the identifier is in use) a timer that sends cTimerMessage with the identifier
// in WParam every Interval milliseconds. Call it on the window's thread; false when that fails.
bool SetTimer(TWindowHandle window, quintptr id, quint32 interval);
bool KillTimer(TWindowHandle window, quintptr id);
