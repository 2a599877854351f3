#include "Data.Iso8601.h"

#include "SQLite3.DataTypes.Storage.h"

#include <QDateTime>
#include <QStringView>
#include <vector>

namespace {

constexpr qint64 cMSecsPerHour = 3600000;
constexpr qint64 cMSecsPerMinute = 60000;
// Days from 0001-01-01 to 1970-01-01 in the reckoning of DaysBeforeYear.
constexpr qint64 cUnixEpochDays = 719163;

bool IsLeapYear(qint64 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(qint64 year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

qint64 DaysBeforeYear(qint64 year) {
  const qint64 y = year - 1;
  return y * 365 + y / 4 + y / 400 - y / 100;
}

// ISO weekday (1 Monday .. 7 Sunday) of January 1 of the year.
int WeekdayOfJanuaryFirst(qint64 year) { return int(DaysBeforeYear(year) % 7) + 1; }

// What one text says, before any zone is applied.
struct TIsoReading {
  bool HasDate = false;
  bool ZoneGiven = false;
  qint64 WallMs = 0;       // the written date and clock time as milliseconds since 1970-01-01 00:00
  qint64 ZoneOffsetMs = 0; // to add to the written time to get UTC
};

// One left-to-right pass over the characters. The format mode is set by the first separator (extended)
// or the first component written directly after another (basic); afterwards the other kind fails.
class TIsoReader {
public:
  explicit TIsoReader(QStringView text) : FText(text) {}

  bool Read(TIsoReading& reading) {
    if (Peek() == u'T' || Peek() == u't') {
      ++FPos;
      if (!ReadTime())
        return false;
    } else if (IsDigit(0) && IsDigit(1) && Peek(2) == u':') {
      if (!ReadTime())
        return false;
    } else {
      FHasDate = true;
      if (!ReadDate())
        return false;
      if (!AtEnd()) {
        const QChar c = Peek();
        if (c != u'T' && c != u't' && c != u' ')
          return false;
        ++FPos;
        if (!ReadTime())
          return false;
      }
    }
    if (!AtEnd())
      return false;
    return Finish(reading);
  }

private:
  enum TMode { fmUndecided, fmBasic, fmExtended };

  bool AtEnd() const { return FPos >= FText.size(); }
  QChar Peek(qsizetype ahead = 0) const { return FPos + ahead < FText.size() ? FText[FPos + ahead] : QChar(); }
  bool IsDigit(qsizetype ahead) const {
    const QChar c = Peek(ahead);
    return c >= u'0' && c <= u'9';
  }
  qsizetype DigitRun() const {
    qsizetype n = 0;
    while (IsDigit(n))
      ++n;
    return n;
  }
  bool Digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (!IsDigit(0))
        return false;
      value = value * 10 + (FText[FPos].unicode() - u'0');
      ++FPos;
    }
    return true;
  }
  // A separator was written (extended) or left out (basic) between two components.
  bool Separator(bool written) {
    const TMode wanted = written ? fmExtended : fmBasic;
    if (FMode == fmUndecided)
      FMode = wanted;
    return FMode == wanted;
  }
  // Reads ":" or nothing before a component that follows another.
  bool TimeSeparator() {
    if (Peek() == u':') {
      ++FPos;
      return Separator(true);
    }
    return Separator(false);
  }

  bool ReadDate() {
    if (!Digits(4, FYear))
      return false;
    if (AtEnd() || Peek() == u'T' || Peek() == u't' || Peek() == u' ') {
      FDay = 1; // the year alone is January 1
      return true;
    }
    const QChar c = Peek();
    if (c == u'W' || c == u'w') {
      ++FPos;
      if (!Digits(2, FWeek))
        return false;
      const bool extended = Peek() == u'-';
      if (extended)
        ++FPos;
      return Separator(extended) && ReadWeekday(extended);
    }
    const bool extended = c == u'-';
    if (extended)
      ++FPos;
    if (!Separator(extended))
      return false;
    if (extended && (Peek() == u'W' || Peek() == u'w')) {
      ++FPos;
      if (!Digits(2, FWeek) || Peek() != u'-')
        return false;
      ++FPos;
      return ReadWeekday(true);
    }
    switch (DigitRun()) {
    case 2: // year and month
      FDay = 1;
      if (!Digits(2, FMonth))
        return false;
      FHasMonth = true;
      if (extended && Peek() == u'-') {
        ++FPos;
        return Digits(2, FDay);
      }
      return true;
    case 3: // ordinal date
      FHasOrdinal = true;
      return Digits(3, FOrdinal);
    case 4: // basic calendar date
      FHasMonth = true;
      return !extended && Digits(2, FMonth) && Digits(2, FDay);
    default:
      return false;
    }
  }

  // Only the basic form limits the weekday to 1-7; the extended form takes any digit, 0, 8 and 9
  // counting on from the week's Monday into the neighbouring weeks.
  bool ReadWeekday(bool extended) {
    FHasWeek = true;
    FWeekdayAnyDigit = extended;
    return Digits(1, FWeekday);
  }

  bool ReadTime() {
    if (Peek() == u'-') { // hour left out
      ++FPos;
      if (Peek() == u'-') { // minutes left out as well
        ++FPos;
        return Digits(2, FSecond) && ReadFraction() && ReadZone();
      }
      if (!Digits(2, FMinute))
        return false;
      return ReadSecondsAndRest();
    }
    if (!Digits(2, FHour))
      return false;
    if (Peek() == u',' || Peek() == u'.')
      return ReadFraction() && ReadZone();
    if (Peek() == u':' || IsDigit(0)) {
      if (!TimeSeparator() || !Digits(2, FMinute))
        return false;
      return ReadSecondsAndRest();
    }
    return ReadZone();
  }

  bool ReadSecondsAndRest() {
    if (Peek() == u':' || IsDigit(0)) {
      if (!TimeSeparator() || !Digits(2, FSecond))
        return false;
    }
    return ReadFraction() && ReadZone();
  }

  // Any number of digits as a fraction of a second, in milliseconds: each digit beyond the third is
  // removed by dividing by ten, rounding halves to even, one digit at a time.
  bool ReadFraction() {
    if (Peek() != u',' && Peek() != u'.')
      return true;
    ++FPos;
    const qsizetype count = DigitRun();
    if (count == 0)
      return false;
    std::vector<int> digits; // most significant first; may gain a leading digit from a carry
    digits.reserve(size_t(count) + 1);
    for (qsizetype i = 0; i < count; ++i)
      digits.push_back(FText[FPos + i].unicode() - u'0');
    FPos += count;
    for (qsizetype left = count; left > 3; --left) {
      const int last = digits.back();
      digits.pop_back();
      const bool odd = !digits.empty() && digits.back() % 2 == 1;
      if (last > 5 || (last == 5 && odd)) {
        size_t i = digits.size();
        for (;;) {
          if (i == 0) {
            digits.insert(digits.begin(), 1);
            break;
          }
          --i;
          if (++digits[i] < 10)
            break;
          digits[i] = 0;
        }
      }
    }
    qint64 value = 0;
    for (const int d : digits)
      value = value * 10 + d;
    for (qsizetype n = count; n < 3; ++n)
      value *= 10;
    FMSec = value;
    return true;
  }

  bool ReadZone() {
    if (AtEnd())
      return true;
    if (!FHasDate)
      return false;
    const QChar c = Peek();
    if (c == u'Z' || c == u'z') {
      ++FPos;
      FZoneGiven = true;
      return AtEnd();
    }
    if (c != u'+' && c != u'-')
      return false;
    ++FPos;
    int hours = 0;
    int minutes = 0;
    if (!Digits(2, hours))
      return false;
    if (!AtEnd() && (!TimeSeparator() || !Digits(2, minutes)))
      return false;
    // The zone's digits are taken as written (+24:00 is a day ahead): only the time itself is checked.
    FZoneGiven = true;
    // "+02:00" is two hours ahead of UTC: UTC is the written time less two hours.
    const qint64 offset = hours * cMSecsPerHour + minutes * cMSecsPerMinute;
    FZoneOffsetMs = c == u'+' ? -offset : offset;
    return AtEnd();
  }

  bool Finish(TIsoReading& reading) const {
    if (FHour > 23 || FMinute > 59 || FSecond > 59 || FMSec > 999)
      return false;
    qint64 days = 0;
    if (FHasDate) {
      qint64 ordinal = FOrdinal;
      int day = FDay;
      if (FHasWeek) {
        if (FWeek < 1 || FWeek > 53 || (!FWeekdayAnyDigit && (FWeekday < 1 || FWeekday > 7)))
          return false;
        const int jan1 = WeekdayOfJanuaryFirst(FYear);
        ordinal = FWeekday + 7 * FWeek - jan1 + 1;
        if (jan1 <= 4)
          ordinal -= 7;
      } else if (FHasOrdinal) {
        if (FOrdinal < 1)
          return false;
      } else if (FHasMonth) {
        if (FMonth < 1 || FMonth > 12 || day < 1 || day > DaysInMonth(FYear, FMonth))
          return false;
        for (int m = 1; m < FMonth; ++m)
          ordinal += DaysInMonth(FYear, m);
      }
      days = DaysBeforeYear(FYear) + day + ordinal - cUnixEpochDays;
    }
    reading.HasDate = FHasDate;
    reading.ZoneGiven = FZoneGiven;
    reading.ZoneOffsetMs = FZoneOffsetMs;
    reading.WallMs =
        days * cMSecsPerDay + FHour * cMSecsPerHour + FMinute * cMSecsPerMinute + FSecond * qint64(1000) + FMSec;
    return true;
  }

  QStringView FText;
  qsizetype FPos = 0;
  TMode FMode = fmUndecided;
  bool FHasDate = false;
  bool FHasMonth = false;
  bool FHasOrdinal = false;
  bool FHasWeek = false;
  bool FZoneGiven = false;
  int FYear = 0;
  int FMonth = 0;
  int FDay = 0;
  int FOrdinal = 0;
  int FWeek = 0;
  int FWeekday = 0;
  bool FWeekdayAnyDigit = false;
  int FHour = 0;
  int FMinute = 0;
  int FSecond = 0;
  qint64 FMSec = 0;
  qint64 FZoneOffsetMs = 0;
};

bool ReadIso8601(const QString& text, TIsoReading& reading) { return TIsoReader(text).Read(reading); }

QDateTime WallClock(qint64 wallMs) { return QDateTime::fromMSecsSinceEpoch(wallMs, Qt::UTC); }

// The date-time number of a date and clock time given as milliseconds since 1970-01-01 00:00.
double WallMsToDateTime(qint64 wallMs) {
  const QDateTime clock = WallClock(wallMs);
  return EncodeDateTime(clock.date(), clock.time());
}

} // namespace

bool ParseIso8601(const QString& text, qint64& milliseconds) {
  TIsoReading reading;
  if (!ReadIso8601(text, reading))
    return false;
  if (reading.ZoneGiven) {
    milliseconds = reading.WallMs + reading.ZoneOffsetMs;
  } else {
    // Local time with the rules of its own date (daylight saving in summer, whatever today is).
    const QDateTime clock = WallClock(reading.WallMs);
    milliseconds = QDateTime(clock.date(), clock.time(), Qt::LocalTime).toMSecsSinceEpoch();
  }
  return true;
}

bool TryIso8601ToDateTime(const QString& text, double& result) {
  result = 0;
  TIsoReading reading;
  if (!ReadIso8601(text, reading))
    return false;
  if (reading.ZoneGiven)
    result = UtcMillisecondsToLocalDateTime(reading.WallMs + reading.ZoneOffsetMs);
  else
    result = WallMsToDateTime(reading.WallMs);
  return true;
}

double Iso8601ToDateTime(const QString& text) {
  double result = 0;
  TryIso8601ToDateTime(text, result);
  return result;
}

int CurrentTimeZoneBias() { return -QDateTime::currentDateTime().offsetFromUtc() / 60; }

double UtcMillisecondsToLocalDateTime(qint64 milliseconds) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).toLocalTime();
  return EncodeDateTime(local.date(), local.time());
}
