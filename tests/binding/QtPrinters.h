#pragma once
// Readable failure messages for Qt strings in the assertions of these tests.

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }

inline void PrintTo(const QStringList& value, std::ostream* os) {
  *os << "{";
  for (const QString& item : value) {
    *os << "\n  ";
    PrintTo(item, os);
  }
  *os << "\n}";
}
