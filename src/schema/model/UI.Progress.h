#pragma once
// The process-wide progress sink of long schema work, and the nested busy cursor.
//
// GetProgress answers the one sink; the default ignores every call, so progress texts cost nothing
// until a visible sink is installed. The busy cursor shows while any BeginBusyCursor is unmatched;
// this library has no windows, so the user-interface layer supplies what showing and restoring the
// cursor means (SetBusyCursorHooks, an application override cursor). Main thread only.

#include <QString>
#include <functional>
#include <memory>

class IProgress {
public:
  virtual ~IProgress() = default;
  // A status text with a position and a maximum (0, 0 when the step has no count).
  virtual void DoProgress(const QString& Message, int Value, int Total) = 0;
};

// The silent default.
class TProgress : public IProgress {
public:
  void DoProgress(const QString&, int, int) override {}
};

// The same sink on every call; made on first use.
std::shared_ptr<IProgress> GetProgress();
// Installs a visible sink (the main window's); null restores the silent default.
void SetProgress(std::shared_ptr<IProgress> Sink);

// The first Begin shows the wait cursor, the End that balances it restores the cursor before it. An
// End without a Begin does nothing. Pair them with ScopeExit.
void BeginBusyCursor();
void EndBusyCursor();
int BusyCursorCount();
// Show runs when the count leaves 0, Restore when it returns to 0. Either may be empty.
void SetBusyCursorHooks(std::function<void()> Show, std::function<void()> Restore);

void ProgressModuleStop();
