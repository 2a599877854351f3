#pragma once
// Where a Qt signal calls into the program (a slot, a connected lambda), an exception must not leave
// through Qt's signal dispatch: RunFromSignal hands a failure to the program's exception handler
// there, so the application's notify is only the last safety net.
//
//   connect(this, &QAction::triggered, this, [this] { RunFromSignal([this] { FOnExecute(this); }); });

#include "System.Services.h"

#include <utility>

template <class F> void RunFromSignal(F&& Code) noexcept {
  try {
    std::forward<F>(Code)();
  } catch (...) {
    HandleException();
  }
}
