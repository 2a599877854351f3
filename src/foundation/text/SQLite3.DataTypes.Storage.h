#pragma once
// Date-times and GUIDs in SQLite columns. SQLite has no date-time type: a column holds a date-time as
// text or as a number in whatever form its writer chose. The process-wide defaults say which form this
// program writes; every form is read back.
//
// The unit of every conversion here is the date-time number: a double counting whole days since
// 1899-12-30 00:00, the time of day as the fraction. Before that day the time is counted away from
// zero (-1.25 is 1899-12-29 06:00). QDate and QTime appear only at the edges (EncodeDateTime,
// DecodeDateTime).

#include "DateTimeTypes.h"
#include "SysUtils.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The current choice; the main view model reads and writes them, the record data and the connection
// read them at every write and read. Main thread only.
extern TTimeType DefaultTimeType;       // ttText
extern TNumTimeType DefaultNumTimeType; // ntJulianDay
extern TGuidType DefaultGuidType;       // gtBlob

// An integer result or intermediate value left the 64-bit range.
class EIntOverflow : public ERangeError {
public:
  EIntOverflow() : ERangeError(QStringLiteral("Integer overflow")) {}
};

inline constexpr double cJulianDayOffset = 2415018.5;      // Julian day of 1899-12-30 00:00
inline constexpr double cUnixDateDelta = 25569;            // date-time number of 1970-01-01 00:00
inline constexpr qint64 cTicksPerDay = 864000000000;       // 100-ns ticks in one day
inline constexpr qint64 cTicksOrigin = 599264352000000000; // ticks from 0001-01-01 to 1899-12-30
inline constexpr qint64 cSecsPerDay = 86400;
inline constexpr qint64 cMSecsPerDay = 86400000;
inline constexpr qint64 cUSecsPerDay = 86400000000;
inline constexpr double cMinDateTime = -693593.0;        // 0001-01-01 00:00
inline constexpr double cMaxDateTime = 2958465.99999999; // 9999-12-31 23:59:59.999

double DateTimeToJulianDay(double dateTime);
double JulianDayToDateTime(double julianDay);
// Both raise EIntOverflow when the result or the difference leaves the 64-bit range.
qint64 DateTimeToTicks(double dateTime);
double TicksToDateTime(qint64 ticks);

// The date-time of a stored number in the given form. Unix seconds and ticks are rounded to whole
// units (halves to even); milliseconds and microseconds keep their fraction of a second. An unknown
// form gives 0; a number that cannot be a count of ticks raises EIntOverflow.
double NumberToDateTime(double value, TNumTimeType form);
// The same for an integer: the remainder of milliseconds and microseconds is kept exactly.
double Int64ToDateTime(qint64 value, TNumTimeType form);
// The count of seconds, milliseconds or microseconds since 1970-01-01 00:00 (no time-zone shift),
// rounded to the nearest unit, for the three Unix forms; raises EIntOverflow outside the 64-bit range
// and EArgumentException for any other form.
qint64 DateTimeToUnixTime(double dateTime, TNumTimeType form);

// The fixed text forms: "yyyy-mm-dd hh:nn:ss.zzz", "yyyy-mm-ddThh:nn:ss.zzz", "yyyy-mm-dd" and
// "hh:nn:ss.zzz" (the date part ignored). A value outside 0001-01-01 .. 9999-12-31 23:59:59.999 (after
// rounding to the millisecond) raises EConvertError.
QString DateTimeToText(double dateTime);
QString DateTimeToIsoText(double dateTime);
QString DateToText(double dateTime);
QString TimeToText(double dateTime);

// Reads a date-time from text: a number (with "." as decimal point) in the given form; "yyyy-mm-dd",
// optionally followed by a time; "hh:nn[:ss[.zzz]]" alone (on the zero date); compact forms such as
// "yyyymmdd hh:nn:ssfff"; texts with "T" through the ISO 8601 reader. A trailing Z is dropped and the
// clock time kept. False when the text holds no date-time; never raises.
bool TryTextToDateTime(const QString& text, TNumTimeType form, double& result);
// As TryTextToDateTime, with 0 (the zero date-time) when the text holds none.
double TextToDateTime(const QString& text, TNumTimeType form);

// Date and time parts as a date-time number; false when a part is outside its range (year 1 to 9999,
// the day within its month, hour up to 23, minute and second up to 59, millisecond up to 999).
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, double& result);
// The date-time number of a QDate and a QTime (an invalid date is the zero date, an invalid time
// midnight).
double EncodeDateTime(const QDate& date, const QTime& time);
// The date and time of day of a date-time number, rounded to the millisecond. Raises EConvertError
// for a value outside 0001-01-01 .. 9999-12-31 23:59:59.999.
void DecodeDateTime(double dateTime, QDate& date, QTime& time);
// Whether DecodeDateTime accepts the value.
bool IsValidDateTime(double dateTime);
// DecodeDateTime and EncodeDateTime with a QDateTime; a value DecodeDateTime refuses gives an invalid
// QDateTime instead of an error.
QDateTime DateTimeNumberToQDateTime(double dateTime);
double QDateTimeToDateTimeNumber(const QDateTime& value);
