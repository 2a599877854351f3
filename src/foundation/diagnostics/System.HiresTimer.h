#pragma once
// A stopwatch for the time a piece of work takes, in whole milliseconds, on the monotonic clock (a
// change of the wall clock never shows in it). It can be paused, so that time spent waiting for the
// user (a prompt in the middle of a run) is left out of the figure.

#include <QtGlobal>

class THiresTimer {
public:
  // Clears the accumulated time and starts running.
  void Start();
  // Adds the running stretch to the total and stops; nothing when already paused.
  void Pause();
  // Starts a new running stretch; nothing when already running.
  void Resume();
  // The current running stretch so far (0 while paused).
  qint64 Elapsed() const;
  // Every running stretch since Start, the current one included. Paused time never counts, however
  // often it is asked for.
  qint64 Total() const;
  bool Running() const { return FRunning; }

private:
  static qint64 Now();

  // Nanoseconds: rounding to milliseconds happens once, when a figure is given out, so that many
  // short stretches do not lose a fraction each.
  qint64 FTotal = 0;
  qint64 FStart = 0;
  bool FRunning = false;
};
