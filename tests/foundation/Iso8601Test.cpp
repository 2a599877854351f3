/*
 * Checks the reading of ISO 8601 texts into milliseconds since 1970 UTC and into local date-time
 * values. Parsed feeds the tests that compare instants, and Local builds the wall-clock values for
 * the others. Tables pair each accepted text with its date or its offset from midnight, while
 * refused texts go through all three reading functions. The fixture's local zone matters wherever
 * a text names no zone or an instant is shown as local time.
 */
#include "Data.Iso8601.h"
#include "DateTimeZoneFixture.h"
#include "SQLite3.DataTypes.Storage.h"

namespace {

// The result is a plain wall-clock value without a zone. The tests compare it for exact equality,
// so it has to come from the same encoding and not from arithmetic on doubles.
double Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Uses EXPECT because ASSERT cannot leave a function that returns a value. A refused text is
// reported by name and the test goes on; -1 is no error mark, as it is also a real instant just
// before 1970.
qint64 Parsed(const char* text) {
  qint64 ms = -1;
  EXPECT_TRUE(ParseIso8601(QString::fromLatin1(text), ms)) << text;
  return ms;
}

// The fixed expectations need a zone one hour ahead of UTC in January and two in July.
class Iso8601Test : public LocalZoneTest {};

} // namespace

TEST_F(Iso8601Test, ZoneDesignators) {
  const qint64 utc = UtcMs(2024, 1, 31, 12, 30, 45);
  EXPECT_EQ(Parsed("2024-01-31T12:30:45Z"), utc);
  EXPECT_EQ(Parsed("20240131T123045Z"), utc);
  EXPECT_EQ(Parsed("2024-01-31t12:30:45z"), utc);
  // A zone ahead of UTC is subtracted: 12:30:45+02:00 is 10:30:45 UTC.
  EXPECT_EQ(Parsed("2024-01-31T12:30:45+02:00"), utc - 2 * 3600000);
  EXPECT_EQ(Parsed("20240131T123045+0200"), utc - 2 * 3600000);
  EXPECT_EQ(Parsed("2024-01-31T12:30:45+02"), utc - 2 * 3600000);
  EXPECT_EQ(Parsed("2024-01-31T12:30:45+05:30"), utc - 5 * 3600000 - 30 * 60000);
  EXPECT_EQ(Parsed("20240131T123045+0530"), utc - 5 * 3600000 - 30 * 60000);
  EXPECT_EQ(Parsed("2024-01-31T12:30:45-03:00"), utc + 3 * 3600000);
  // The zone's digits are taken as written.
  EXPECT_EQ(Parsed("2024-01-31T12:30:45+24:00"), utc - 24 * 3600000);
  // Adding 24 hours 30 minutes moves the instant to 13:00:45 UTC on 1 February.
  EXPECT_EQ(Parsed("20240131T123045-2430"), utc + 24 * 3600000 + 30 * 60000);
}

// A missing month or day counts as 1. Day numbers run on past the year's end, so day 366 of 2023
// is 1 January 2024, and day 060 of 2024 is 31 + 29, the leap day.
TEST_F(Iso8601Test, DateForms) {
  struct Case {
    const char* Text;
    QDate Date;
  } cases[] = {
      {"2024", {2024, 1, 1}},
      {"2024-05", {2024, 5, 1}},
      {"202405", {2024, 5, 1}},
      {"2024-05-17", {2024, 5, 17}},
      {"20240517", {2024, 5, 17}},
      {"2024-W01-1", {2024, 1, 1}},
      {"2021-W01-1", {2021, 1, 4}},
      {"2020-W53-7", {2021, 1, 3}},
      {"2020W537", {2021, 1, 3}},
      {"2020w53-7", {2021, 1, 3}},
      {"2024-060", {2024, 2, 29}},
      {"2024060", {2024, 2, 29}},
      {"2023-366", {2024, 1, 1}},
      {"2024-02-29", {2024, 2, 29}},
      {"0001-01-01", {1, 1, 1}},
      {"2024-W01-1T00:00Z", {2024, 1, 1}},
      // The extended week form takes any weekday digit and counts on from the week's Monday.
      {"2024-W01-0", {2023, 12, 31}},
      {"2024-W01-9", {2024, 1, 9}},
      {"2024W01-0", {2023, 12, 31}},
  };
  for (const Case& c : cases) {
    const QDateTime utc(c.Date, QTime(0, 0), Qt::UTC);
    // Decides whose midnight is expected. For 2024-01-01 without a zone that is local midnight,
    // 23:00 UTC of the day before.
    const bool zoned = QByteArray(c.Text).endsWith('Z');
    qint64 ms = 0;
    ASSERT_TRUE(ParseIso8601(QString::fromLatin1(c.Text), ms)) << c.Text;
    if (zoned)
      EXPECT_EQ(ms, utc.toMSecsSinceEpoch()) << c.Text;
    else
      EXPECT_EQ(ms, QDateTime(c.Date, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch()) << c.Text;
  }
}

TEST_F(Iso8601Test, TimeFormsAndFractions) {
  const qint64 day = UtcMs(2024, 1, 31, 0, 0);
  struct Case {
    const char* Text;
    qint64 Ms; // after midnight UTC
  } cases[] = {
      {"2024-01-31T12Z", 12 * 3600000},
      {"2024-01-31T12:30Z", 12 * 3600000 + 30 * 60000},
      {"20240131T1230Z", 12 * 3600000 + 30 * 60000},
      {"2024-01-31T12:30:45.5Z", 45 * 1000 + 500 + 12 * 3600000 + 30 * 60000},
      {"2024-01-31T12:30:45,25Z", 45 * 1000 + 250 + 12 * 3600000 + 30 * 60000},
      {"2024-01-31T12:30:45.123456Z", 45 * 1000 + 124 + 12 * 3600000 + 30 * 60000}, // rounded twice
      {"2024-01-31T12:30:45.12345Z", 45 * 1000 + 123 + 12 * 3600000 + 30 * 60000},  // 1234.5 -> 1234 (even)
      {"2024-01-31T12:30:45.1235Z", 45 * 1000 + 124 + 12 * 3600000 + 30 * 60000},   // 123.5 -> 124 (even)
      {"2024-01-31T12:30:45.9994Z", 45 * 1000 + 999 + 12 * 3600000 + 30 * 60000},
      {"2024-01-31T12.5Z", 12 * 3600000 + 500}, // the fraction is always of a second
      {"2024-01-31T12:30,5Z", 12 * 3600000 + 30 * 60000 + 500},
      {"2024-01-31 12:00Z", 12 * 3600000},
      {"2024-01-31T-30:15Z", 30 * 60000 + 15000},
      {"2024-01-31T--15Z", 15000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parsed(c.Text) - day, c.Ms) << c.Text;
}

TEST_F(Iso8601Test, RefusedTexts) {
  // A fraction that rounds up to 1000 ms is not carried into the next second; the whole text is
  // refused.
  const char* refused[] = {
      "",
      "abc",
      "2024-01-31T1230", // extended date, basic time
      "20240131T12:30",  // basic date, extended time
      "2024-01-31T12:30:45+0200",
      "2024-000",
      "2024-13",
      "2024-00-10",
      "2024-02-30T00:00",
      "2023-02-29",
      "2024-01-31T24:00",
      "2024-01-31T12:60",
      "2024-01-31T12:30:60",
      "2024-W54-1",
      "2024-W00-1",
      "2024W018",
      "2024W010", // the basic week form takes weekdays 1 to 7 only
      "T12:30Z",  // a zone needs a date
      "12:30+01:00",
      "2024-01-31T12:30:45.9996Z",    // rounds to 1000 ms
      "2024-01-31T12:30:45.9994999Z", // so does this, one digit at a time
      "2024-01-31T12:30:45.",
      "2024-01-31T12:30:45Zx",
      "2024-01-31T12:30:45+02:00x",
      "2024-01-31T12:30:45+2",
      "2024-01-31X12:30",
      "2024-01-3",
      "24-01-31",
      "2024-0131",
  };
  for (const char* text : refused) {
    qint64 ms = 0;
    EXPECT_FALSE(ParseIso8601(QString::fromLatin1(text), ms)) << text;
    // Starts at 1 so that the 0.0 expected below proves the function overwrote it on refusal.
    // Iso8601ToDateTime has no success flag and answers a refused text with the same 0.0.
    double dt = 1;
    EXPECT_FALSE(TryIso8601ToDateTime(QString::fromLatin1(text), dt)) << text;
    EXPECT_EQ(dt, 0.0) << text;
    EXPECT_EQ(Iso8601ToDateTime(QString::fromLatin1(text)), 0.0) << text;
  }
}

// A text without a zone is the wall-clock time it says, at its own date; a zoned instant is shown with
// the rules of its own date, whichever season the test runs in.
TEST_F(Iso8601Test, LocalTimeFollowsTheRulesOfTheDateRead) {
  EXPECT_EQ(Iso8601ToDateTime(QStringLiteral("2024-07-01T12:00")), Local(2024, 7, 1, 12));
  EXPECT_EQ(Iso8601ToDateTime(QStringLiteral("2024-01-01T12:00")), Local(2024, 1, 1, 12));
  EXPECT_EQ(Parsed("2024-07-01T12:00"), UtcMs(2024, 7, 1, 10, 0));
  EXPECT_EQ(Parsed("2024-01-01T12:00"), UtcMs(2024, 1, 1, 11, 0));
  EXPECT_EQ(Iso8601ToDateTime(QStringLiteral("2024-07-01T12:00Z")), Local(2024, 7, 1, 14));
  EXPECT_EQ(Iso8601ToDateTime(QStringLiteral("2024-01-01T12:00Z")), Local(2024, 1, 1, 13));
  // Crosses two zones: 10:00+02:00 is 08:00 UTC, which is 09:00 local time in January.
  EXPECT_EQ(Iso8601ToDateTime(QStringLiteral("2024-01-31T10:00:00+02:00")), Local(2024, 1, 31, 9));
  // A time alone is that clock time on 1970-01-01.
  EXPECT_EQ(Iso8601ToDateTime(QStringLiteral("T12:30")), Local(1970, 1, 1, 12, 30));
  EXPECT_EQ(Iso8601ToDateTime(QStringLiteral("12:30:15")), Local(1970, 1, 1, 12, 30, 15));
  EXPECT_EQ(UtcMillisecondsToLocalDateTime(0), Local(1970, 1, 1, 1));
  // The two summer hours carry the time past midnight, so the date has to move as well.
  EXPECT_EQ(UtcMillisecondsToLocalDateTime(UtcMs(2024, 7, 1, 22, 30)), Local(2024, 7, 2, 0, 30));
  // The bias is UTC minus local time in minutes, hence negative here. It belongs to the moment of
  // the run, so both the winter and the summer value must pass.
  const int bias = CurrentTimeZoneBias();
  EXPECT_TRUE(bias == -60 || bias == -120) << bias;
}
