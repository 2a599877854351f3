#pragma once
// Whether an extension library named in the settings may be loaded: loading runs its code, so only a
// file that nobody but its owner (the user or root) could have changed is taken.

#include <QString>

// Empty when FileName (taken from the current folder when relative, links followed) is a regular file
// owned by the user or by root that neither its group nor others may write; otherwise why not.
QString ExtensionFileRefusal(const QString& FileName);
// Raises EInOutError "Extension not loaded: <file>: <why>" unless the file may be loaded.
void CheckExtensionFile(const QString& FileName);
