#include "UpdateInfo.h"

#include <QLocale>

QDateTime LastVersionCheck;

QString LastVersionCheckToText(const QDateTime& Value) {
  if (!Value.isValid())
    return QString();
  return Value.toOffsetFromUtc(Value.offsetFromUtc()).toString(Qt::ISODate);
}

QDateTime LastVersionCheckFromText(const QString& Text) {
  const QString text = Text.trimmed();
  if (text.isEmpty())
    return QDateTime();
  QDateTime result = QDateTime::fromString(text, Qt::ISODate);
  if (result.isValid())
    return result.toLocalTime();
  // Earlier versions stored the time in the user's locale form.
  const QLocale locale = QLocale::system();
  for (QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
    result = locale.toDateTime(text, format);
    if (result.isValid())
      return result;
  }
  return QDateTime();
}
