#pragma once
// The number format that a text is read with, always passed explicitly: reading numbers never depends
// on the process locale.

#include <QChar>
#include <QLocale>

struct TFormatSettings {
  QChar DecimalSeparator = u'.';
  QChar ThousandSeparator = u',';

  // The separators of a locale (for the user's settings: TFormatSettings::Create(QLocale::system())).
  static TFormatSettings Create(const QLocale& locale) {
    TFormatSettings result;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    result.DecimalSeparator = decimal.isEmpty() ? QChar(u'.') : decimal.at(0);
    result.ThousandSeparator = group.isEmpty() ? QChar() : group.at(0);
    return result;
  }
};
