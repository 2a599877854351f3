#pragma once
// Hands a file, a web address or a mail address to the desktop to open.

#include <QString>
#include <functional>

// Operation "open" or empty for the desktop's default; the result is not looked at and a failure
// shows nothing.
void ShellOpen(const QString& Text, const QString& Operation = QString());

using TShellOpenHandler = std::function<void(const QString& Text, const QString& Operation)>;
// Replaces what ShellOpen does (tests); an empty handler brings back the desktop's.
void SetShellOpenHandler(TShellOpenHandler Handler);
