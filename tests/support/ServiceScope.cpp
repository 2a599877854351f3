/*
 * Runs the stored stop callbacks last to first, then rolls the factory registry back to its mark.
 */
#include "ServiceScope.h"

#include "System.Services.h"

TServiceScope::TServiceScope() : FMark(ServiceFactoryMark()) {}

TServiceScope::~TServiceScope() {
  for (auto it = FStops.rbegin(); it != FStops.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      // Caught here so the remaining stops and the rollback still run.
      HandleException();
    }
  }
  RollBackServiceFactories(FMark);
}

void TServiceScope::Start(const std::function<void()>& Start, std::function<void()> Stop) {
  Start();
  // Reached only when Start returned: a start that raised gets no stop.
  FStops.push_back(std::move(Stop));
}
