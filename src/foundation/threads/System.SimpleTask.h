#pragma once
// A thread of its own for one procedure, mostly the pacing loop of a repeating scheduler job; the
// thread frees itself when the procedure returns.

#include <functional>

class TDroqSimpleTask {
public:
  static void Run(std::function<void()> proc);
};
