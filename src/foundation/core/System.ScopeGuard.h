#pragma once
// The one mechanism for paired calls (BeginUpdate/EndUpdate, a flag set and reset, a lock taken and
// released): the closing call runs when the scope ends, whether it ends normally or by an exception.
//
//   list.BeginUpdate();
//   auto endUpdate = ScopeExit([&] { list.EndUpdate(); });

#include "System.Services.h"

#include <exception>
#include <type_traits>
#include <utility>

template <class F>
class TScopeExit
{
public:
  explicit TScopeExit(F f) noexcept(std::is_nothrow_move_constructible_v<F>) : FFunc(std::move(f)) {}
  TScopeExit(TScopeExit &&other) noexcept(std::is_nothrow_move_constructible_v<F>)
    : FFunc(std::move(other.FFunc)), FActive(std::exchange(other.FActive, false))
  {
  }
  TScopeExit(const TScopeExit &) = delete;
  TScopeExit &operator=(const TScopeExit &) = delete;
  TScopeExit &operator=(TScopeExit &&) = delete;

  // The closing call may throw only when no other exception is on its way out; otherwise its own
  // error is reported (it would end the program) and the first one goes on.
  ~TScopeExit() noexcept(false)
  {
    if (!FActive)
      return;
    if (std::uncaught_exceptions() > FUncaught)
    {
      try
      {
        FFunc();
      }
      catch (...)
      {
        HandleException();
      }
    }
    else
      FFunc();
  }

  // Gives up the closing call (the pair was closed some other way).
  void Dismiss() noexcept { FActive = false; }

private:
  F FFunc;
  bool FActive = true;
  int FUncaught = std::uncaught_exceptions();
};

template <class F>
[[nodiscard]] TScopeExit<std::decay_t<F>> ScopeExit(F &&f)
{
  return TScopeExit<std::decay_t<F>>(std::forward<F>(f));
}
