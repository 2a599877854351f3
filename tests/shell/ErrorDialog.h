#pragma once
// The program's error message dialog, for tests that show a failure as the program's event loop does
// (its header does not mix with the label controls').

#include <QString>

void ShowErrorDialog(const QString& Message);
