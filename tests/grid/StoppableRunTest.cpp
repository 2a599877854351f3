#include "Grid.StoppableRun.h"

#include "Button.h"
#include "GridFixtures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

using StoppableRunTest = GridTest;

// Work that must not run in the middle of a run waits for the end of the last run and then runs once,
// from the event loop; work whose owner went first never runs; with no run going it runs at once.
TEST_F(StoppableRunTest, WorkAfterARunWaitsForTheLastEndAndRunsOnce) {
  TDroqButton button;
  TStoppableRun run(&button, TStoppableRun::TLook::Show);
  EXPECT_TRUE(button.isHidden());
  QObject owner;
  int now = 0, later = 0, never = 0;
  AfterRun(&owner, [&] { ++now; });
  EXPECT_EQ(now, 1);

  ASSERT_TRUE(run.Begin(&Db));
  EXPECT_FALSE(run.Begin(&Db));
  EXPECT_TRUE(RunInProgress());
  AfterRun(&owner, [&] { ++later; });
  auto gone = std::make_unique<QObject>();
  AfterRun(gone.get(), [&] { ++never; });
  gone.reset();
  {
    // Another tab's run inside this one: its end is not the end.
    TDroqButton otherButton;
    TStoppableRun other(&otherButton, TStoppableRun::TLook::Enable);
    ASSERT_TRUE(other.Begin(&Db));
    other.End();
    QCoreApplication::processEvents();
    EXPECT_TRUE(RunInProgress());
    EXPECT_EQ(later, 0);
  }
  run.End();
  EXPECT_FALSE(RunInProgress());
  EXPECT_EQ(later, 0);
  ASSERT_TRUE(WaitFor([&] { return later == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(later, 1);
  EXPECT_EQ(never, 0);
  EXPECT_TRUE(button.isHidden());
}

} // namespace
