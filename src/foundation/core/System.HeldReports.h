#pragma once
// While a hold lives, HandleException (System.Services.h) on the thread that made it keeps what it is
// given instead of reporting it; Release, or the end of the hold, reports the kept ones through the
// exception handler in the order they came. The main window holds the failures of its first show
// until it has been painted: a message box shown while the window is still being built, under the
// splash, stays unreadable.
//
//   auto hold = std::make_unique<THeldExceptionReports>();
//   ...                       // HandleException keeps
//   hold->Release();          // shows them now

#include <exception>
#include <utility>
#include <vector>

class THeldExceptionReports {
public:
  THeldExceptionReports();
  ~THeldExceptionReports();
  THeldExceptionReports(const THeldExceptionReports&) = delete;
  THeldExceptionReports& operator=(const THeldExceptionReports&) = delete;

  bool Empty() const { return FHeld.empty(); }
  // Ends the hold and reports what it kept; later failures are reported at once.
  void Release();

  // What HandleException calls while this is the innermost hold of the thread.
  void Keep(std::exception_ptr Error) { FHeld.push_back(std::move(Error)); }

private:
  std::vector<std::exception_ptr> FHeld;
  THeldExceptionReports* FOuter = nullptr;
  bool FHolding = true;
};
