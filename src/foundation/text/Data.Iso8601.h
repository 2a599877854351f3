#pragma once
// The reader of ISO 8601 date-time texts: calendar (YYYY-MM-DD), ordinal (YYYY-DDD) and week
// (YYYY-Www-D) dates, times with an optional fraction of a second, and a zone designator, in the basic
// (no separators) or the extended format, the same for the date and the time of one text. Date and
// time are separated by "T", "t" or a blank; a text may be a time alone when it begins with "T" or
// with "hh:".
//
// A text without a zone is local wall-clock time at its own date; a zone is applied as written (its
// digits are not range-checked: +24:00 is a day ahead), and the instant is shown in local time with
// the time-zone rules of that date. The week date's weekday is 1 to 7 in the basic form; the
// extended form takes any digit (2024-W01-0 is 2023-12-31).

#include <QString>
#include <QtGlobal>

// The milliseconds since 1970-01-01 00:00 UTC that the text names; false when it is not accepted.
bool ParseIso8601(const QString& text, qint64& milliseconds);
// The local date-time number that the text names; false and 0 when it is not accepted.
bool TryIso8601ToDateTime(const QString& text, double& result);
// The local date-time number, or 0 when the text is not accepted.
double Iso8601ToDateTime(const QString& text);
// The current bias in minutes: UTC minus local time, daylight saving included when it is in force.
int CurrentTimeZoneBias();
// The local date-time number of an instant given in milliseconds since 1970-01-01 00:00 UTC, with the
// time-zone rules in force at that instant.
double UtcMillisecondsToLocalDateTime(qint64 milliseconds);
