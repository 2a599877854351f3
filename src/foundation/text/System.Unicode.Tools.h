#pragma once
// Text equality for SQL names: only the letters A to Z are folded, so the result never depends on the
// process locale or on Unicode case tables (SQLite itself folds names the same way).

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// True when both texts have the same length and are equal once A-Z are folded to a-z.
bool SameTextAscii(const QString& s1, const QString& s2);
// True when Text holds Word once A-Z are folded to a-z. A plain loop: texts asked per statement of a
// script (by the thousand) would spend more in a search that folds the Unicode way.
bool ContainsTextAscii(QStringView Text, QLatin1StringView Word);
