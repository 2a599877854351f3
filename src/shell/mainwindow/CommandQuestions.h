#pragma once
// The message dialogs of the main window's commands, kept apart from the view model's header (the
// dialog headers clash with the settings types it includes).

#include <QString>

// A confirmation with Yes and No: true for Yes.
bool ConfirmCommand(const QString& Question);
// A warning with an OK button.
void ShowCommandWarning(const QString& Text);
// A completion notice with an OK button.
void ShowCommandInformation(const QString& Text);
