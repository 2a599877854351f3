#include "System.HiresTimer.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(HiresTimerTest, PausedTimeNeverCounts) {
  THiresTimer timer;
  EXPECT_EQ(timer.Total(), 0);
  timer.Start();
  QThread::msleep(30);
  EXPECT_GE(timer.Elapsed(), 30);
  timer.Pause();
  const qint64 paused = timer.Total();
  EXPECT_GE(paused, 30);
  EXPECT_EQ(timer.Elapsed(), 0);
  QThread::msleep(40);
  // However often it is asked or paused again, the pause adds nothing.
  EXPECT_EQ(timer.Total(), paused);
  timer.Pause();
  EXPECT_EQ(timer.Total(), paused);

  timer.Resume();
  QThread::msleep(20);
  const qint64 resumed = timer.Total();
  EXPECT_GE(resumed, paused + 20);
  // Resuming a running timer keeps its stretch.
  timer.Resume();
  EXPECT_GE(timer.Total(), resumed);
  EXPECT_TRUE(timer.Running());
}

TEST(HiresTimerTest, StartBeginsAfresh) {
  THiresTimer timer;
  timer.Start();
  QThread::msleep(200);
  timer.Pause();
  ASSERT_GE(timer.Total(), 200);
  // Afresh: no more than the time since just before Start, however long the machine takes.
  QElapsedTimer since;
  since.start();
  timer.Start();
  const qint64 total = timer.Total();
  EXPECT_LE(total, since.elapsed());
  EXPECT_TRUE(timer.Running());
}

} // namespace
