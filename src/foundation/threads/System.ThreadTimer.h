#pragma once
// A lightweight timer on a hidden window of its own: its ticks arrive as window messages on the
// thread that made it (the main thread in this system), and a failing tick handler is reported
// through the thread exception handler instead of escaping into the event loop.

#include "SysUtils.h"
#include "System.ThreadWindow.h"

#include <functional>

// The window system could not give a timer.
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};

class TThreadTimer {
public:
  using TNotifyEvent = std::function<void(TThreadTimer* sender)>;

  TThreadTimer();
  virtual ~TThreadTimer();
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // Milliseconds; 0 stops the ticks.
  quint32 Interval() const { return FInterval; }
  void SetInterval(quint32 value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  // Always restarts the timer: the next tick comes a full interval later.
  void SetOnTimer(TNotifyEvent value);

protected:
  virtual void Timer();

private:
  void UpdateTimer();
  void HandleMessage(TMessage& message);

  quint32 FInterval = 1000;
  TWindowHandle FWindowHandle = 0;
  TNotifyEvent FOnTimer;
  bool FEnabled = false;
};
