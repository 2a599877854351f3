#pragma once
// A message pump for one window, for long operations that run inside a command's handler and want
// their dialog to stay responsive: the window and its children get their input, any other window's
// input waits until the pump returns (a click elsewhere must not start a second operation inside the
// first). Everything else that is pending (paints, timers, deferred calls) runs as usual, and a quit
// request ends the application's event loops as it would from the main loop.

class QWidget;

// Processes the pending events once. User input (mouse, keys, wheel, touch, context menus) and window
// closes from the window system reach Window and the widgets below it, popups included; the same
// input for other windows is held back and posted again, in its order, when the pump returns. A call
// made while one is running returns at once. Main thread only.
void ProcessPendingMessages(QWidget* Window);
