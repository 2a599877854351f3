/*
 * Keeps one shared progress sink, made on demand and replaceable, and a nesting count of
 * busy-cursor requests that runs the installed hooks only on its way from 0 to 1 and back.
 */
#include "UI.Progress.h"

namespace {

std::shared_ptr<IProgress>& Sink() {
  static std::shared_ptr<IProgress> sink;
  return sink;
}

int BusyCount = 0;
std::function<void()> ShowBusy;
std::function<void()> RestoreBusy;

} // namespace

std::shared_ptr<IProgress> GetProgress() {
  if (!Sink())
    Sink() = std::make_shared<TProgress>();
  return Sink();
}

void SetProgress(std::shared_ptr<IProgress> Value) {
  Sink() = Value ? std::move(Value) : std::make_shared<TProgress>();
}

void BeginBusyCursor() {
  if (BusyCount == 0 && ShowBusy)
    ShowBusy();
  // Raised after the hook has run, so a Show that throws leaves the count at 0.
  ++BusyCount;
}

void EndBusyCursor() {
  if (BusyCount <= 0)
    return;
  if (--BusyCount == 0 && RestoreBusy)
    RestoreBusy();
}

int BusyCursorCount() { return BusyCount; }

void SetBusyCursorHooks(std::function<void()> Show, std::function<void()> Restore) {
  ShowBusy = std::move(Show);
  RestoreBusy = std::move(Restore);
}

void ProgressModuleStop() { Sink().reset(); }
