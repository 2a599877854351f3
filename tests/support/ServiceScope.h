#pragma once
// The services a test (or a suite) set up, taken back when it ends: the modules it started through
// Start are stopped in the reverse order, then every service factory registered since the scope began
// is removed, so the next test finds the registry as this one found it. A module started inside the
// scope registers its factories again at its next start (RegisterServiceFactoryOnce).

#include "System.ServicesMark.h"

#include <functional>
#include <vector>

class TServiceScope {
public:
  TServiceScope();
  ~TServiceScope();
  TServiceScope(const TServiceScope&) = delete;
  TServiceScope& operator=(const TServiceScope&) = delete;

  // Runs Start now and Stop when the scope ends.
  void Start(const std::function<void()>& Start, std::function<void()> Stop);

private:
  TServiceFactoryMark FMark;
  std::vector<std::function<void()>> FStops;
};
