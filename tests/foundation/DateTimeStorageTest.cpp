/*
 * Checks how date-time values, held as days since 1899-12-30 with the time as a fraction, are
 * turned into the stored numbers and texts and back. The helpers build expected values from
 * calendar parts, and most results are compared as text to the millisecond, so tiny floating-point
 * differences do not matter. Conversions that write throw when a value is out of range, while
 * reading a text answers false or zero. Tests that read texts run in a fixed local zone, because a
 * zone offset in a text is converted to local time.
 */
#include "DateTimeZoneFixture.h"
#include "SQLite3.DataTypes.Storage.h"

#include <cmath>
#include <limits>

namespace {

double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  // Starts at a value other than zero, so a failed encoding is less likely to pass for day 0. The
  // check in the next line reports the failure but does not stop the test.
  double result = -1;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, ms, result));
  return result;
}

// The time as a fraction of a day, summed in whole milliseconds before the one division: 12:30 is
// 45000000 / 86400000, about 0.5208.
double Time(int h, int mi, int s = 0, int ms = 0) { return double(((h * 60 + mi) * 60 + s) * 1000 + ms) / 86400000; }

QString Text(double value) { return DateTimeToText(value); }

// Has a name of its own because GoogleTest does not let TEST and TEST_F share one suite name.
class DateTimeStorageTest : public LocalZoneTest {};

} // namespace

TEST(DateTimeStorage, DefaultsAtStart) {
  EXPECT_EQ(DefaultTimeType, ttText);
  EXPECT_EQ(DefaultNumTimeType, ntJulianDay);
  EXPECT_EQ(DefaultGuidType, gtBlob);
}

TEST(DateTimeStorage, NumberForms) {
  const double stamp = At(2023, 11, 14, 22, 13, 20); // Unix time 1700000000
  // Julian days begin at noon, so midnight has the fraction .5. Day 0 is 2415018.5, and 2459000.5
  // - 2415018.5 = 43982 is 2020-05-31.
  EXPECT_EQ(DateTimeToJulianDay(0), 2415018.5);
  EXPECT_EQ(JulianDayToDateTime(2459000.5), At(2020, 5, 31));
  EXPECT_EQ(Text(NumberToDateTime(1700000000.0, ntUnixTimeSec)), Text(stamp));
  EXPECT_EQ(Text(NumberToDateTime(1700000000.5, ntUnixTimeSec)), Text(stamp)); // halves to even
  // A half goes to the even second: ...001.5 becomes ...002 and shows 22 seconds, while ...000.5
  // above falls back to 20.
  EXPECT_EQ(Text(NumberToDateTime(1700000001.5, ntUnixTimeSec)), "2023-11-14 22:13:22.000");
  // Milliseconds and microseconds keep their fraction of a second, as floats and as integers.
  EXPECT_EQ(Text(NumberToDateTime(1700000000500.0, ntUnixTimeMilliSec)), "2023-11-14 22:13:20.500");
  EXPECT_EQ(Text(Int64ToDateTime(1700000000500, ntUnixTimeMilliSec)), "2023-11-14 22:13:20.500");
  EXPECT_EQ(Text(NumberToDateTime(1700000000250000.0, ntUnixTimeMicroSec)), "2023-11-14 22:13:20.250");
  EXPECT_EQ(Text(Int64ToDateTime(1700000000007000, ntUnixTimeMicroSec)), "2023-11-14 22:13:20.007");
  // Negative numbers count back from 1970: 1.5 seconds before midnight is 23:59:58.500 on the day
  // before.
  EXPECT_EQ(Text(Int64ToDateTime(-1500, ntUnixTimeMilliSec)), "1969-12-31 23:59:58.500");
  EXPECT_EQ(Int64ToDateTime(1700000000, ntUnixTimeSec), NumberToDateTime(1700000000, ntUnixTimeSec));
  // A whole Julian day is noon: the result is 43981.5, midday on 2020-05-30.
  EXPECT_EQ(Int64ToDateTime(2459000, ntJulianDay), 2459000 - 2415018.5);
  EXPECT_EQ(NumberToDateTime(45000.25, ntBorland), 45000.25);
  EXPECT_EQ(Int64ToDateTime(45000, ntBorland), 45000.0);
  // An unknown number type gives the zero date-time and no error.
  EXPECT_EQ(NumberToDateTime(1, TNumTimeType(17)), 0.0);
  EXPECT_EQ(Int64ToDateTime(1, TNumTimeType(17)), 0.0);
}

TEST(DateTimeStorage, Ticks) {
  // Ticks are 100 nanoseconds long and start at 0001-01-01. Day 0 lies 693593 days later, and
  // 693593 * 864000000000 is the number expected here.
  EXPECT_EQ(DateTimeToTicks(0), 599264352000000000);
  EXPECT_EQ(DateTimeToTicks(At(1, 1, 1)), 0);
  EXPECT_EQ(TicksToDateTime(599264352000000000), 0.0);
  EXPECT_EQ(TicksToDateTime(0), At(1, 1, 1));
  const double stamp = At(2023, 11, 14, 22, 13, 20, 123);
  EXPECT_EQ(Text(TicksToDateTime(DateTimeToTicks(stamp))), Text(stamp));
  EXPECT_EQ(Text(Int64ToDateTime(DateTimeToTicks(stamp), ntMicrosoftTicks)), Text(stamp));
  // A double near 6.4e17 can hold only every 128th tick. That is 12.8 microseconds, too little to
  // change the millisecond text.
  EXPECT_EQ(Text(NumberToDateTime(double(DateTimeToTicks(stamp)), ntMicrosoftTicks)), Text(stamp));
  EXPECT_THROW(TicksToDateTime(std::numeric_limits<qint64>::min()), EIntOverflow);
  // 1e10 days would be 8.64e21 ticks, while a signed 64-bit number ends near 9.2e18. NaN has no
  // integer form at all and fails in the same way.
  EXPECT_THROW(DateTimeToTicks(1e10), EIntOverflow);
  EXPECT_THROW(DateTimeToTicks(std::nan("")), EIntOverflow);
  EXPECT_THROW(NumberToDateTime(1e300, ntMicrosoftTicks), EIntOverflow);
}

TEST(DateTimeStorage, UnixTimeForWriting) {
  const double stamp = At(2023, 11, 14, 22, 13, 20, 500);
  EXPECT_EQ(DateTimeToUnixTime(stamp, ntUnixTimeSec), 1700000000); // 20.5 s, halves to even
  EXPECT_EQ(DateTimeToUnixTime(stamp, ntUnixTimeMilliSec), 1700000000500);
  EXPECT_EQ(DateTimeToUnixTime(stamp, ntUnixTimeMicroSec), 1700000000500000);
  EXPECT_EQ(DateTimeToUnixTime(At(1969, 12, 31, 23, 59, 59, 250), ntUnixTimeMilliSec), -750);
  // The earliest date: 719162 days before 1970, times 86400 seconds, times a million.
  EXPECT_EQ(DateTimeToUnixTime(At(1, 1, 1), ntUnixTimeMicroSec), -62135596800000000);
  // Milliseconds must survive the way through a double exactly, on both sides of 1970 and up to
  // the last millisecond of the year 9999.
  for (const qint64 ms : {qint64(0), qint64(1), qint64(-1), qint64(1700000000999), qint64(253402300799999)})
    EXPECT_EQ(DateTimeToUnixTime(Int64ToDateTime(ms, ntUnixTimeMilliSec), ntUnixTimeMilliSec), ms) << ms;
  EXPECT_THROW(DateTimeToUnixTime(1e15, ntUnixTimeMicroSec), EIntOverflow);
  // A type that is not a Unix time is refused as an argument error, unlike in reading, where an
  // unknown type gives zero.
  EXPECT_THROW(DateTimeToUnixTime(stamp, ntJulianDay), EArgumentException);
}

TEST(DateTimeStorage, FixedTexts) {
  const double value = At(2024, 1, 31, 8, 5, 3, 7);
  EXPECT_EQ(DateTimeToText(value), "2024-01-31 08:05:03.007");
  EXPECT_EQ(DateTimeToIsoText(value), "2024-01-31T08:05:03.007");
  EXPECT_EQ(DateToText(value), "2024-01-31");
  EXPECT_EQ(TimeToText(value), "08:05:03.007");
  EXPECT_EQ(TimeToText(Time(8, 5, 3, 7)), "08:05:03.007");
  EXPECT_EQ(DateTimeToText(0), "1899-12-30 00:00:00.000");
  // Before day 0 the whole part counts days backwards, but the fraction still runs forwards from
  // midnight: -1 is 1899-12-29 and .25 is 06:00.
  EXPECT_EQ(DateTimeToText(-1.25), "1899-12-29 06:00:00.000");
  EXPECT_EQ(At(1899, 12, 29, 6), -1.25);
  EXPECT_EQ(DateTimeToText(At(2024, 2, 29, 23, 59, 59, 999)), "2024-02-29 23:59:59.999");
  // The value is less than a microsecond short of midnight. Rounding to milliseconds must carry
  // into the day, and here into the month as well.
  EXPECT_EQ(DateTimeToText(At(2024, 2, 29) + 0.99999999999), "2024-03-01 00:00:00.000"); // to the millisecond
  EXPECT_EQ(DateTimeToText(At(1, 1, 1)), "0001-01-01 00:00:00.000");
  EXPECT_EQ(DateTimeToText(At(9999, 12, 31, 23, 59, 59, 999)), "9999-12-31 23:59:59.999");
  // One day past either end of the years 1 to 9999, then NaN, infinity and a huge number.
  for (const double bad : {At(9999, 12, 31) + 1, At(1, 1, 1) - 1, std::nan(""), HUGE_VAL, 1e300})
    EXPECT_THROW(DateTimeToText(bad), EConvertError) << bad;
  EXPECT_FALSE(IsValidDateTime(std::nan("")));
  double unused;
  EXPECT_FALSE(TryEncodeDateTime(2024, 2, 30, 0, 0, 0, 0, unused));
  EXPECT_FALSE(TryEncodeDateTime(10000, 1, 1, 0, 0, 0, 0, unused));
  EXPECT_FALSE(TryEncodeDateTime(2024, 1, 1, 0, 0, 0, 1000, unused));
}

TEST_F(DateTimeStorageTest, TextToDateTime) {
  // A text that is a number is read by the given number type, and the others as calendar texts.
  // Extra fraction digits are cut, so .1239 is 123 ms, and 45123 after the last colon is 45 s and
  // 123 ms. "Z" leaves the clock time as it is, but +02:00 is converted: 10:00 is 08:00 UTC, or
  // 09:00 in the zone of the test. Week 53 day 7 of 2020 is 2021-01-03, and day 060 is 29
  // February.
  struct Case {
    const char* Text;
    double Expected;
  } cases[] = {
      {"2459000.5", At(2020, 5, 31)},
      {" 2459000.5 ", At(2020, 5, 31)},
      {"+2459000.5", At(2020, 5, 31)},
      {"2.4590005e6", At(2020, 5, 31)},
      {"20240131 12:30", At(2024, 1, 31, 12, 30)},
      {"2024-01-31", At(2024, 1, 31)},
      {"  2024-01-31  ", At(2024, 1, 31)},
      {"2024-01-31 12:30", At(2024, 1, 31, 12, 30)},
      {"2024-01-31 12:30:45", At(2024, 1, 31, 12, 30, 45)},
      {"2024-01-31 12:30:45.5", At(2024, 1, 31, 12, 30, 45, 500)},
      {"2024-01-31 12:30:45.1239", At(2024, 1, 31, 12, 30, 45, 123)},
      {"2024-01-31 12:30:45123", At(2024, 1, 31, 12, 30, 45, 123)},
      {"20240131 12:30:45123", At(2024, 1, 31, 12, 30, 45, 123)},
      {"2024-01-31 10:00:00Z", At(2024, 1, 31, 10)}, // the clock time kept
      {"2024-01-31T10:00:00Z", At(2024, 1, 31, 10)},
      {"2024-07-31T10:00:00.250", At(2024, 7, 31, 10, 0, 0, 250)},
      {"2024-01-31T10:00:00+02:00", At(2024, 1, 31, 9)}, // converted to local time (UTC+1)
      {"20240131T123045Z", At(2024, 1, 31, 12, 30, 45)},
      {"2020-W53-7T08:00", At(2021, 1, 3, 8)},
      {"2020-060T08:00", At(2020, 2, 29, 8)},
      {"12:30", Time(12, 30)},
      {"12:30:05.07", Time(12, 30, 5, 70)},
      {"0001-01-01", At(1, 1, 1)},
  };
  for (const Case& c : cases) {
    double result = -1;
    EXPECT_TRUE(TryTextToDateTime(QString::fromLatin1(c.Text), ntJulianDay, result)) << c.Text;
    EXPECT_EQ(Text(result), Text(c.Expected)) << c.Text;
    EXPECT_EQ(Text(TextToDateTime(QString::fromLatin1(c.Text), ntJulianDay)), Text(c.Expected)) << c.Text;
  }
  // Eight digits alone are a number.
  EXPECT_EQ(TextToDateTime(QStringLiteral("20240131"), ntJulianDay), JulianDayToDateTime(20240131));
  EXPECT_EQ(Text(TextToDateTime(QStringLiteral("1700000000500"), ntUnixTimeMilliSec)), "2023-11-14 22:13:20.500");
  EXPECT_EQ(Text(TextToDateTime(QStringLiteral("1700000000"), ntUnixTimeSec)), "2023-11-14 22:13:20.000");
}

TEST_F(DateTimeStorageTest, TextsThatHoldNoDateTime) {
  // Refused are, among others, a decimal comma, named non-numbers, dates that do not exist, parts
  // without leading zeros, hour 24, year 0 and an hour without minutes.
  const char* refused[] = {
      "",
      "   ",
      "abc",
      "inf",
      "nan",
      "2,5",
      "2024-02-30",
      "31-01-2024",
      "2024-1-5",
      "2024-01-31 24:00",
      "2024-01-31 12",
      "12:3a",
      "1e999",
      "2024-01-31T1230",
      "0000-01-01",
      "2024-01-31 12:30:45.x",
      "Z",
      " z ",
  };
  for (const char* text : refused) {
    double result = -1;
    EXPECT_FALSE(TryTextToDateTime(QString::fromLatin1(text), ntJulianDay, result)) << text;
    // A failure overwrites the -1 with zero. Zero is also a real date, 1899-12-30, so the returned
    // flag is what tells the two apart.
    EXPECT_EQ(result, 0.0) << text;
    EXPECT_EQ(TextToDateTime(QString::fromLatin1(text), ntJulianDay), 0.0) << text;
  }
  // An error inside (a number beyond the range of ticks) gives the zero date-time as well.
  EXPECT_EQ(TextToDateTime(QStringLiteral("1e300"), ntMicrosoftTicks), 0.0);
}
