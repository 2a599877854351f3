#pragma once
// Where a Qt signal calls into the program (a slot, a connected lambda), an exception must not leave
// through Qt's signal dispatch: RunFromSignal hands a failure to the program's exception handler
// there, so the application's notify is only the last safety net.
//
//   connect(this, &QAction::triggered, this, [this] { RunFromSignal([this] { FOnExecute(this); }); });
//
// Code that emits a signal and must learn that a handler failed (the object editor keeps the user's
// edits when applying them failed or was cancelled) emits through EmitRaising: a slot guarded for that
// sender hands its failure back instead of showing it, and EmitRaising raises it after Qt's dispatch
// has returned. A failure of anything else that runs meanwhile (a dialog's own buttons) is still shown.
//
//   EmitRaising(this, [&] { emit OnApplyChanges(this, Source, Target); });

#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QObject>
#include <exception>
#include <utility>

namespace SignalGuardDetail {

// The EmitRaising under way on this thread (the innermost), its sender and the failure handed back.
struct TRaisingEmit {
  const QObject* Sender;
  std::exception_ptr Failure;
  TRaisingEmit* Outer;
};

inline thread_local TRaisingEmit* GInnermost = nullptr;

} // namespace SignalGuardDetail

// Sender: the object whose signal Qt is dispatching, when the slot knows it; a failure goes back to
// that object's EmitRaising, if one is under way, and otherwise to the exception handler.
template <class F> void RunFromSignal(F&& Code, const QObject* Sender = nullptr) noexcept {
  try {
    std::forward<F>(Code)();
  } catch (...) {
    SignalGuardDetail::TRaisingEmit* raising = SignalGuardDetail::GInnermost;
    if (Sender && raising && raising->Sender == Sender && !raising->Failure)
      raising->Failure = std::current_exception();
    else
      HandleException();
  }
}

template <class F> void EmitRaising(const QObject* Sender, F&& Emit) {
  SignalGuardDetail::TRaisingEmit raising{Sender, nullptr, SignalGuardDetail::GInnermost};
  SignalGuardDetail::GInnermost = &raising;
  {
    auto pop = ScopeExit([&raising] { SignalGuardDetail::GInnermost = raising.Outer; });
    std::forward<F>(Emit)();
  }
  if (raising.Failure)
    std::rethrow_exception(raising.Failure);
}
