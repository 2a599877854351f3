#pragma once
// A message pump for one window, for long operations that run inside a command's handler and want
// their dialog to stay responsive: the window and its children get their input, any other window's
// input waits until the operation ends (a click elsewhere must not start a second operation inside
// the first). Everything else that is pending (paints, timers, deferred calls) runs as usual, and a
// quit request ends the application's event loops as it would from the main loop.
//
// What other windows receive meanwhile:
// - typing (key presses and releases, input-method text) is kept, in its order, and delivered once
//   when the operation ends;
// - a window's close box is kept once and delivered then too;
// - a key that is a shortcut of a command is dropped, also when the command is disabled meanwhile
//   (unless the focused widget takes the key itself, as an editor takes Delete): the command does not
//   run, then or later;
// - clicks, wheel turns, pointer moves, touches and context-menu requests are dropped: what was under
//   the pointer may not be there when the operation ends, and a second click on a command's button
//   must not run the command again.
// At most MaxHeldInput events are kept; what comes after that is dropped, so memory stays flat for
// any amount of input.

#include <cstddef>

class QWidget;

// Processes the pending events once. Input for Window and the widgets below it (popups and boxes
// opened from them included) is delivered; input for anything else is kept or dropped as above. A
// call made while one is running returns at once. Main thread only.
void ProcessPendingMessages(QWidget* Window);

// The span whose pumps share one store of kept input: the kept input is delivered (posted, in its
// order) when the outermost hold ends. A pump outside any hold is its own span. Main thread only;
// holds nest.
class TInputHold {
public:
  TInputHold();
  ~TInputHold();
  TInputHold(const TInputHold&) = delete;
  TInputHold& operator=(const TInputHold&) = delete;
};

inline constexpr std::size_t MaxHeldInput = 1000;

// How many events are kept now, and how many were dropped since the program started.
std::size_t HeldInputCount();
std::size_t DroppedInputCount();
