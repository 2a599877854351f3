/*
 * Keeps one window timer in step with the enabled flag, interval and handler. The setters store
 * their value and go through UpdateTimer, while ticks come back through HandleMessage to the
 * virtual Timer, which calls the handler.
 */
#include "System.ThreadTimer.h"

#include "System.MainThread.h"

namespace {
constexpr quintptr TimerId = 1;
}

TThreadTimer::TThreadTimer() {
  // The destructor destroys the window before `this` goes; later messages to it are dropped.
  FWindowHandle = ThreadAllocateWindow([this](TMessage& message) { HandleMessage(message); });
}

TThreadTimer::~TThreadTimer() {
  FEnabled = false;
  KillTimer(FWindowHandle, TimerId);
  ThreadDeallocateWindow(FWindowHandle);
}

void TThreadTimer::SetEnabled(bool value) {
  if (value == FEnabled)
    return;
  FEnabled = value;
  UpdateTimer();
}

void TThreadTimer::SetInterval(quint32 value) {
  if (value == FInterval)
    return;
  FInterval = value;
  UpdateTimer();
}

void TThreadTimer::SetOnTimer(TNotifyEvent value) {
  FOnTimer = std::move(value);
  UpdateTimer();
}

void TThreadTimer::Timer() {
  if (FOnTimer)
    FOnTimer(this);
}

void TThreadTimer::UpdateTimer() {
  // The old timer goes first, so a new interval or handler starts a full wait again; with interval
  // 0 or while disabled, no timer replaces it.
  KillTimer(FWindowHandle, TimerId);
  if (FInterval != 0 && FEnabled && !SetTimer(FWindowHandle, TimerId, FInterval))
    throw EOutOfResources(QStringLiteral("Not enough timers available"));
}

void TThreadTimer::HandleMessage(TMessage& message) {
  if (message.Msg != cTimerMessage) {
    DefWindowProc(FWindowHandle, message);
    return;
  }
  try {
    Timer();
  } catch (...) {
    HandleThreadException(this);
  }
}
