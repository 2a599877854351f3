/*
 * Runs one procedure on a detached thread that owns its wrapper object; a failure goes to the
 * thread exception handler, since an exception leaving a std::thread ends the program.
 */
#include "System.SimpleTask.h"

#include "System.MainThread.h"

#include <memory>
#include <thread>

namespace {

class TDroqSimpleThread {
public:
  explicit TDroqSimpleThread(std::function<void()> func) : FFunc(std::move(func)) {}

  void Execute() {
    try {
      FFunc();
    } catch (...) {
      HandleThreadException();
    }
  }

private:
  std::function<void()> FFunc;
};

} // namespace

void TDroqSimpleTask::Run(std::function<void()> proc) {
  auto thread = std::make_unique<TDroqSimpleThread>(std::move(proc));
  std::thread([t = std::move(thread)] { t->Execute(); }).detach();
}
