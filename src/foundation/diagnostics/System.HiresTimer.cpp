/*
 * Closed stretches are summed in nanoseconds and the open one is kept as its start point, so each
 * figure is worked out on request.
 */
#include "System.HiresTimer.h"

#include <chrono>

qint64 THiresTimer::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void THiresTimer::Start() {
  FTotal = 0;
  FStart = Now();
  FRunning = true;
}

void THiresTimer::Pause() {
  if (!FRunning)
    return;
  FTotal += Now() - FStart;
  FRunning = false;
}

void THiresTimer::Resume() {
  if (FRunning)
    return;
  FStart = Now();
  FRunning = true;
}

qint64 THiresTimer::Elapsed() const { return FRunning ? (Now() - FStart) / 1000000 : 0; }

// 1.6 ms banked plus 0.6 ms running gives 2; dividing each part separately would give 1.
qint64 THiresTimer::Total() const { return (FTotal + (FRunning ? Now() - FStart : 0)) / 1000000; }
