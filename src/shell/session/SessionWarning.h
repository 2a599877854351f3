#pragma once
// A warning that does not stop the user: shown in a window of its own that stays until closed, while
// the program goes on (an auto-save that failed, for instance).

#include <QString>
#include <functional>

void ShowSessionWarning(const QString& Text);

// Tests take the warnings; an empty handler shows them again.
void SetSessionWarningHandler(std::function<void(const QString&)> Handler);
