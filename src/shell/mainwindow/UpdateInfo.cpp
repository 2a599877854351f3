#include "UpdateInfo.h"

#include "UpdateServer.h"

#include <QLocale>

const QString cHomePage = QStringLiteral("https://" DROQ_UPDATE_HOST "/");
const QString cUpdateServer = QStringLiteral("https://" DROQ_UPDATE_HOST);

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
  // Earlier versions stored the time in the user's locale form: its short date with its long time,
  // or one of its whole date-time forms.
  const QLocale locale = QLocale::system();
  const QString formats[] = {locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                 locale.timeFormat(QLocale::LongFormat),
                             locale.dateTimeFormat(QLocale::ShortFormat), locale.dateTimeFormat(QLocale::LongFormat)};
  for (const QString& format : formats) {
    result = locale.toDateTime(text, format);
    if (result.isValid())
      return result;
  }
  return QDateTime();
}
