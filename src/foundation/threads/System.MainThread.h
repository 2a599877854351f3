#pragma once
// The main thread's queue of pending calls and the place where failures of background work are
// reported. Worker threads hand calls to the main thread through the queue; the main thread drains it
// from its event loop, or on demand with CheckSynchronize (a scheduler that stops does so to let its
// queued calls discard themselves without running the rest of the event loop).

#include <QString>
#include <exception>
#include <functional>

// True on the thread that made the application object.
bool CurrentThreadIsMain();

// Appends Call to the main thread's queue; any thread may call it. The calls run on the main thread in
// the order they were queued, once the event loop or CheckSynchronize gets to them.
void QueueMainThreadCall(std::function<void()> call);

// Runs the calls waiting in the queue, one at a time from the front, including calls that they queue
// themselves. Answers whether anything ran. Does nothing off the main thread.
bool CheckSynchronize();

// Holds the program's own deferred work on the main thread: while at least one hold lives, the queued
// calls wait (CheckSynchronize runs none) and so do the hidden windows' messages and timer ticks (a
// timer that falls due meanwhile ticks once, later). When the last hold ends they run from the event
// loop in their order, none lost. A statement that runs on the main thread and lets its Stop button
// take input holds them, so no timer or deferred job of the program runs in the middle of it. Main
// thread only; holds nest.
class TMainThreadCallHold {
public:
  TMainThreadCallHold();
  ~TMainThreadCallHold();
  TMainThreadCallHold(const TMainThreadCallHold&) = delete;
  TMainThreadCallHold& operator=(const TMainThreadCallHold&) = delete;
};
bool MainThreadCallsHeld();

// Receives failures of timer handlers, deferred jobs and background tasks, always on the main thread.
// Sender is the object whose handler failed (a timer, a task, a scheduler), or null.
using TThreadExceptionHandler = std::function<void(const std::exception_ptr& error, void* sender)>;

// Replaces the receiver; an empty handler restores the default, which writes the message to the
// diagnostic output. The application connects its exception handler here at start-up.
void SetThreadExceptionHandler(TThreadExceptionHandler handler);

// Reports the exception being handled (call it inside a catch block). On the main thread the receiver
// runs at once; on any other thread the report is queued to the main thread.
void HandleThreadException(void* sender = nullptr);

