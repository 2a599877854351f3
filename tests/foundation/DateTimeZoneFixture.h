#pragma once
// Runs a test in a fixed local time zone with daylight saving (UTC+1 in winter, UTC+2 in summer), so
// that conversions to and from local time have known answers whatever zone the machine is in.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <ctime>
#include <gtest/gtest.h>

class LocalZoneTest : public ::testing::Test {
protected:
  void SetUp() override {
    FHadZone = qEnvironmentVariableIsSet("TZ");
    FOldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
  }
  void TearDown() override {
    if (FHadZone)
      qputenv("TZ", FOldZone);
    else
      qunsetenv("TZ");
    tzset();
  }

  static qint64 UtcMs(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
  }

private:
  bool FHadZone = false;
  QByteArray FOldZone;
};
