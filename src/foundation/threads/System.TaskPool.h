#pragma once
// A fixed pool of worker threads for short background procedures, mostly the waits of the main-thread
// scheduler. Procedures are spread round-robin; each worker runs its own in arrival order.

#include <functional>

class TDroqTaskPool {
public:
  // Hands Proc to the next worker. Raises EInvalidOperation while the pool is not running.
  static void Run(std::function<void()> proc);
  // The number of workers while the pool runs, else 0.
  static int ThreadCount();
};

// Twice the processors, and 8 when that is under 7.
int TaskPoolThreadCount(int processorCount);

// Start the workers / tell every worker to stop and wait for each in turn; procedures not yet begun
// are dropped. Stop the scheduler's module (AsyncModuleStop) first, so that its waits end at once.
void TaskPoolModuleStart();
void TaskPoolModuleStop();
