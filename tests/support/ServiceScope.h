#pragma once
// The services a test (or a suite) set up, taken back when it ends: the modules it started through
// Start are stopped in the reverse order, then every service factory registered since the scope began
// is removed, so the next test finds the registry as this one found it. A module that starts once per
// process is started before the scope begins (in SetUpTestSuite), or its factories go with the scope.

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
