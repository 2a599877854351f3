#pragma once
// Text equality for SQL names: only the letters A to Z are folded, so the result never depends on the
// process locale or on Unicode case tables (SQLite itself folds names the same way).

#include <QString>

// True when both texts have the same length and are equal once A-Z are folded to a-z.
bool SameTextAscii(const QString& s1, const QString& s2);
