#pragma once
// The message boxes of the value editors, kept apart from the settings interface (whose alignment
// names clash with the message dialog's header).

#include <QString>

// An error box with OK.
void ShowValueError(const QString& Text);
// A question with Yes and No; true on Yes.
bool ConfirmValueAction(const QString& Text);
