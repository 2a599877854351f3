#include "SQLite3.DataTypes.Storage.h"

#include "Data.Iso8601.h"

#include <charconv>
#include <cmath>

TTimeType DefaultTimeType = ttText;
TNumTimeType DefaultNumTimeType = ntJulianDay;
TGuidType DefaultGuidType = gtBlob;

namespace {

const qint64 cZeroDateJulianDay = QDate(1899, 12, 30).toJulianDay();

// Rounds to the nearest integer, halves to even, and raises EIntOverflow outside the 64-bit range.
qint64 RoundToInt64(double value) {
  const double rounded = std::nearbyint(value);
  // 2^63 is exact as a double; every double below it converts without overflow.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
    throw EIntOverflow();
  return static_cast<qint64>(rounded);
}

qint64 CheckedAdd(qint64 a, qint64 b) {
  qint64 result;
  if (__builtin_add_overflow(a, b, &result))
    throw EIntOverflow();
  return result;
}

// A count of units since 1970-01-01 00:00, whole seconds and the rest kept apart so that no precision
// is lost before the division.
double UnixUnitsToDateTime(qint64 units, qint64 unitsPerSecond) {
  const qint64 seconds = units / unitsPerSecond; // toward zero
  const qint64 rest = units % unitsPerSecond;
  return cUnixDateDelta + double(seconds) / cSecsPerDay + double(rest) / double(cSecsPerDay * unitsPerSecond);
}

qint64 UnitsPerSecond(TNumTimeType form) {
  switch (form) {
  case ntUnixTimeSec:
    return 1;
  case ntUnixTimeMilliSec:
    return 1000;
  case ntUnixTimeMicroSec:
    return 1000000;
  default:
    return 0;
  }
}

// The texts are written in place: one is made for every date-time value written to a table. Dates
// come from DecodeDateTime, so the year has four digits.
char16_t* PutDigits(char16_t* out, int value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10)
    out[i] = char16_t(u'0' + value % 10);
  return out + width;
}

// "yyyy-mm-dd"
char16_t* PutDate(char16_t* out, const QDate& date) {
  int year = 0;
  int month = 0;
  int day = 0;
  date.getDate(&year, &month, &day);
  out = PutDigits(out, year, 4);
  *out++ = u'-';
  out = PutDigits(out, month, 2);
  *out++ = u'-';
  return PutDigits(out, day, 2);
}

// "hh:nn:ss.zzz"
char16_t* PutTime(char16_t* out, const QTime& time) {
  const int ms = time.msecsSinceStartOfDay();
  out = PutDigits(out, ms / 3600000, 2);
  *out++ = u':';
  out = PutDigits(out, ms / 60000 % 60, 2);
  *out++ = u':';
  out = PutDigits(out, ms / 1000 % 60, 2);
  *out++ = u'.';
  return PutDigits(out, ms % 1000, 3);
}

constexpr int cDateLength = 10;
constexpr int cTimeLength = 12;

QString DateTextOf(const QDate& date) {
  QString text(cDateLength, Qt::Uninitialized);
  PutDate(reinterpret_cast<char16_t*>(text.data()), date);
  return text;
}

QString TimeTextOf(const QTime& time) {
  QString text(cTimeLength, Qt::Uninitialized);
  PutTime(reinterpret_cast<char16_t*>(text.data()), time);
  return text;
}

QString DateTimeTextOf(const QDate& date, const QTime& time, char16_t separator) {
  QString text(cDateLength + 1 + cTimeLength, Qt::Uninitialized);
  char16_t* out = PutDate(reinterpret_cast<char16_t*>(text.data()), date);
  *out++ = separator;
  PutTime(out, time);
  return text;
}

// The whole text is a decimal number with "." as decimal point (an optional sign and exponent).
bool ReadNumber(const QString& text, double& value) {
  QByteArray latin = text.toLatin1();
  const char* begin = latin.constData();
  const char* end = begin + latin.size();
  if (begin != end && *begin == '+')
    ++begin;
  // from_chars would also take "inf" and "nan": a number starts with a digit or a point.
  const char* first = begin != end && *begin == '-' ? begin + 1 : begin;
  if (first == end || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.'))
    return false;
  const auto parsed = std::from_chars(begin, end, value, std::chars_format::general);
  return parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(value);
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool MatchesCompactDate(const QString& s) {
  if (s.size() < 8)
    return false;
  for (int i = 0; i < 8; ++i)
    if (!IsAsciiDigit(s[i]))
      return false;
  return (s[0] == u'1' || s[0] == u'2') && (s[4] == u'0' || s[4] == u'1') && s[6] <= u'3';
}

// The leading part of Text, at most Width characters, read as a number of digits only.
bool TakeNumber(QStringView text, qsizetype width, int& value) {
  const QStringView part = text.left(width);
  if (part.isEmpty())
    return false;
  value = 0;
  for (const QChar c : part) {
    if (!IsAsciiDigit(c))
      return false;
    value = value * 10 + (c.unicode() - u'0');
  }
  return true;
}

// Two digits, then Separator unless it is absent from the rest; what follows is trimmed.
bool TakeTwoDigits(QString& s, QChar separator, int& value) {
  const qsizetype at = s.indexOf(separator);
  if ((at != -1 && at != 2) || !TakeNumber(s, 2, value))
    return false;
  s.remove(0, at == -1 ? 2 : 3);
  s = s.trimmed();
  return true;
}

// "yyyy-mm-dd", a time "hh:nn[:ss[.zzz]]", or both separated by one character.
bool ReadDateAndTime(QString s, double& result) {
  bool hasDate = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  if (s.contains(u'-')) {
    hasDate = true;
    if (s.indexOf(u'-') != 4 || !TakeNumber(s, 4, year))
      return false;
    s.remove(0, 5);
    if (s.indexOf(u'-') != 2 || !TakeNumber(s, 2, month))
      return false;
    s.remove(0, 3);
    if (!TakeNumber(s, 2, day))
      return false;
    s.remove(0, 3);
  }
  s = s.trimmed();
  if (!s.isEmpty()) {
    if (s.indexOf(u':') != 2 || !TakeNumber(s, 2, hour))
      return false;
    s.remove(0, 3);
    if (!TakeTwoDigits(s, u':', minute))
      return false;
    if (!s.isEmpty()) {
      if (!TakeTwoDigits(s, u'.', second))
        return false;
      if (!s.isEmpty()) {
        // The fraction of the second: up to three digits, filled with zeros on the right.
        const qsizetype digits = qMin<qsizetype>(s.size(), 3);
        if (!TakeNumber(s, digits, msec))
          return false;
        for (qsizetype n = digits; n < 3; ++n)
          msec *= 10;
      }
    }
  }
  if (hasDate)
    return TryEncodeDateTime(year, month, day, hour, minute, second, msec, result);
  if (hour > 23 || minute > 59 || second > 59 || msec > 999)
    return false;
  result = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / cMSecsPerDay;
  return true;
}

} // namespace

double DateTimeToJulianDay(double dateTime) { return dateTime + cJulianDayOffset; }

double JulianDayToDateTime(double julianDay) { return julianDay - cJulianDayOffset; }

qint64 DateTimeToTicks(double dateTime) {
  return CheckedAdd(RoundToInt64(dateTime * double(cTicksPerDay)), cTicksOrigin);
}

double TicksToDateTime(qint64 ticks) {
  qint64 difference;
  if (__builtin_sub_overflow(ticks, cTicksOrigin, &difference))
    throw EIntOverflow();
  // Whole days apart from the rest, so that the division loses no precision on large counts.
  return double(difference / cTicksPerDay) + double(difference % cTicksPerDay) / double(cTicksPerDay);
}

double NumberToDateTime(double value, TNumTimeType form) {
  switch (form) {
  case ntJulianDay:
    return JulianDayToDateTime(value);
  case ntUnixTimeSec:
    return UnixUnitsToDateTime(RoundToInt64(value), 1);
  case ntUnixTimeMilliSec:
  case ntUnixTimeMicroSec: {
    // Whole seconds and the rest apart: the fraction of a second is kept.
    const double perSecond = double(UnitsPerSecond(form));
    const double seconds = std::trunc(value / perSecond);
    const double rest = value - seconds * perSecond;
    return cUnixDateDelta + seconds / cSecsPerDay + rest / (perSecond * cSecsPerDay);
  }
  case ntBorland:
    return value;
  case ntMicrosoftTicks:
    return TicksToDateTime(RoundToInt64(value));
  }
  return 0;
}

double Int64ToDateTime(qint64 value, TNumTimeType form) {
  switch (form) {
  case ntJulianDay:
    return JulianDayToDateTime(double(value));
  case ntUnixTimeSec:
  case ntUnixTimeMilliSec:
  case ntUnixTimeMicroSec:
    return UnixUnitsToDateTime(value, UnitsPerSecond(form));
  case ntBorland:
    return double(value);
  case ntMicrosoftTicks:
    return TicksToDateTime(value);
  }
  return 0;
}

qint64 DateTimeToUnixTime(double dateTime, TNumTimeType form) {
  const qint64 perSecond = UnitsPerSecond(form);
  if (perSecond == 0)
    throw EArgumentException(QStringLiteral("Not a Unix time form"));
  // Whole days and the time of day apart, so that microseconds survive on dates far from 1970.
  const double days = std::trunc(dateTime - cUnixDateDelta);
  const double rest = (dateTime - cUnixDateDelta) - days;
  const qint64 perDay = cSecsPerDay * perSecond;
  qint64 whole;
  if (__builtin_mul_overflow(RoundToInt64(days), perDay, &whole))
    throw EIntOverflow();
  return CheckedAdd(whole, RoundToInt64(rest * double(perDay)));
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, double& result) {
  if (year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    return false;
  const QDate date(year, month, day);
  if (!date.isValid())
    return false;
  result = EncodeDateTime(date, QTime(hour, minute, second, msec));
  return true;
}

double EncodeDateTime(const QDate& date, const QTime& time) {
  const double days = date.isValid() ? double(date.toJulianDay() - cZeroDateJulianDay) : 0.0;
  const double fraction = time.isValid() ? double(time.msecsSinceStartOfDay()) / cMSecsPerDay : 0.0;
  // Before the zero date the time of day counts away from zero, so that the whole part stays the day.
  return days >= 0 ? days + fraction : days - fraction;
}

bool IsValidDateTime(double dateTime) {
  if (!(dateTime > cMinDateTime - 1 && dateTime < cMaxDateTime + 1))
    return false;
  const qint64 total = qint64(std::nearbyint(dateTime * cMSecsPerDay));
  const int year = QDate::fromJulianDay(cZeroDateJulianDay + total / cMSecsPerDay).year();
  return year >= 1 && year <= 9999;
}

void DecodeDateTime(double dateTime, QDate& date, QTime& time) {
  if (!IsValidDateTime(dateTime))
    throw EConvertError(QStringLiteral("Invalid date-time value"));
  const qint64 total = qint64(std::nearbyint(dateTime * cMSecsPerDay));
  date = QDate::fromJulianDay(cZeroDateJulianDay + total / cMSecsPerDay); // the day toward zero
  time = QTime::fromMSecsSinceStartOfDay(int(std::llabs(total) % cMSecsPerDay));
}

QDateTime DateTimeNumberToQDateTime(double dateTime) {
  if (!IsValidDateTime(dateTime))
    return QDateTime();
  QDate date;
  QTime time;
  DecodeDateTime(dateTime, date, time);
  return QDateTime(date, time);
}

double QDateTimeToDateTimeNumber(const QDateTime& value) { return EncodeDateTime(value.date(), value.time()); }

QString DateTimeToText(double dateTime) {
  QDate date;
  QTime time;
  DecodeDateTime(dateTime, date, time);
  return DateTimeTextOf(date, time, u' ');
}

QString DateTimeToIsoText(double dateTime) {
  QDate date;
  QTime time;
  DecodeDateTime(dateTime, date, time);
  return DateTimeTextOf(date, time, u'T');
}

QString DateToText(double dateTime) {
  QDate date;
  QTime time;
  DecodeDateTime(dateTime, date, time);
  return DateTextOf(date);
}

QString TimeToText(double dateTime) {
  QDate date;
  QTime time;
  DecodeDateTime(dateTime, date, time);
  return TimeTextOf(time);
}

bool TryTextToDateTime(const QString& text, TNumTimeType form, double& result) {
  result = 0;
  try {
    QString s = text.trimmed();
    if (s.isEmpty())
      return false;
    double number;
    if (ReadNumber(s, number)) {
      result = NumberToDateTime(number, form);
      return true;
    }
    if (s.endsWith(u'Z') || s.endsWith(u'z'))
      s.chop(1); // the clock time as written, not converted from UTC
    if (s.trimmed().isEmpty())
      return false; // a zone designator alone names no time
    const QString unwidened = s;
    if (MatchesCompactDate(s)) {
      s.insert(6, u'-');
      s.insert(4, u'-');
    }
    const qsizetype colon = s.lastIndexOf(u':');
    if (colon != -1 && s.size() - colon - 1 >= 3 && IsAsciiDigit(s[colon + 3]))
      s.insert(colon + 3, u'.'); // hh:mm:ssfff
    if (s.contains(u'T')) {
      // A basic-format ISO text (20240131T123045) is read as written when the widened text, now mixed,
      // is refused.
      if (TryIso8601ToDateTime(s, result) || TryIso8601ToDateTime(unwidened, result))
        return true;
      result = 0;
      return false;
    }
    if (ReadDateAndTime(s, result))
      return true;
  } catch (const Exception&) {
  }
  result = 0;
  return false;
}

double TextToDateTime(const QString& text, TNumTimeType form) {
  double result;
  TryTextToDateTime(text, form, result);
  return result;
}
