#pragma once
// The question before the engine library is changed while that would lose data; kept apart from the
// main view model, whose settings types and the dialog's controls do not meet in one unit.

#include <QString>

// True when the user answers Yes.
bool ConfirmEngineReload(const QString& Question);
