// Hidden message windows and the thread timer, on the real event loop.

#include "SysUtils.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"
#include "System.ThreadTimer.h"
#include "System.ThreadWindow.h"
#include "TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The condition never holds, so the wait lasts the whole ms while events are handled; its result
// is ignored because running out of time is the intended end.
void IdleFor(int ms) {
  WaitFor([] { return false; }, ms);
}

} // namespace

TEST(ThreadWindowTest, PostedMessagesArriveInOrderOnTheWindowsThread) {
  std::vector<quint32> received;
  bool onMain = true;
  const TWindowHandle window = ThreadAllocateWindow([&](TMessage& m) {
    // One sum per message checks arrival and order together: the fourth post, i = 3, must be
    // received[3] = cUserMessage + 3 + 1000.
    received.push_back(m.Msg + m.WParam + m.LParam);
    // A single call off the main thread leaves this false for good, so one check at the end covers
    // the whole run.
    onMain = onMain && CurrentThreadIsMain();
  });
  ASSERT_NE(window, TWindowHandle(0));
  QThread* poster = QThread::create([window] {
    for (quint32 i = 0; i < 10; ++i)
      PostMessage(window, cUserMessage, i, 1000);
  });
  poster->start();
  // Blocks the main thread until the ten posts are made, so none is handled before WaitFor runs
  // the loop; the thread must also have ended before it is deleted.
  poster->wait();
  delete poster;
  ASSERT_TRUE(WaitFor([&] { return received.size() == 10; }));
  for (quint32 i = 0; i < 10; ++i)
    EXPECT_EQ(received[i], cUserMessage + i + 1000);
  EXPECT_TRUE(onMain);
  ThreadDeallocateWindow(window);
}

TEST(ThreadWindowTest, MessagesToADestroyedWindowAreDropped) {
  int received = 0;
  const TWindowHandle window = ThreadAllocateWindow([&](TMessage&) { ++received; });
  EXPECT_TRUE(PostMessage(window, cUserMessage));
  ThreadDeallocateWindow(window); // the message still waiting is discarded with the window
  EXPECT_FALSE(PostMessage(window, cUserMessage));
  EXPECT_FALSE(SetTimer(window, 1, 10));
  // Fifty milliseconds is five periods of the refused timer, time enough for a stray message to
  // show.
  IdleFor(50);
  EXPECT_EQ(received, 0);
}

TEST(ThreadTimerTest, TicksWhileEnabledWithAnInterval) {
  TThreadTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  int ticks = 0;
  TThreadTimer* sender = nullptr;
  timer.SetOnTimer([&](TThreadTimer* s) {
    ++ticks;
    sender = s;
  });
  timer.SetInterval(10);
  IdleFor(60);
  EXPECT_EQ(ticks, 0); // never enabled

  timer.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return ticks >= 2; }));
  EXPECT_EQ(sender, &timer);

  // A zero interval stops the ticks but leaves Enabled true, so a nonzero interval later starts
  // them again without another SetEnabled.
  timer.SetInterval(0);
  IdleFor(30); // a tick already due may still arrive
  const int stopped = ticks;
  IdleFor(80);
  EXPECT_EQ(ticks, stopped);
  EXPECT_TRUE(timer.Enabled());

  timer.SetInterval(10);
  EXPECT_TRUE(WaitFor([&] { return ticks >= stopped + 2; }));
}

TEST(ThreadTimerTest, WithoutHandlerItStillRuns) {
  TThreadTimer timer;
  timer.SetInterval(5);
  timer.SetEnabled(true);
  IdleFor(30);
  int ticks = 0;
  // The timer has been running for about six intervals without a handler; one set now gets the
  // ticks that follow.
  timer.SetOnTimer([&](TThreadTimer*) { ++ticks; });
  EXPECT_TRUE(WaitFor([&] { return ticks >= 1; }));
}

TEST(ThreadTimerTest, HandlerMayFreeItsTimer) {
  auto timer = std::make_unique<TThreadTimer>();
  timer->SetInterval(5);
  // The handler destroys the timer whose tick is calling it, so the firing code must not touch the
  // timer after the handler returns.
  timer->SetOnTimer([&](TThreadTimer*) { timer.reset(); });
  timer->SetEnabled(true);
  EXPECT_TRUE(WaitFor([&] { return !timer; }));
  WaitFor([] { return false; }, 30);
}

TEST(ThreadTimerTest, FailingHandlerIsReportedEveryTickAndKeepsTicking) {
  std::vector<std::pair<QString, void*>> reports;
  SetThreadExceptionHandler(
      [&](const std::exception_ptr& e, void* sender) { reports.emplace_back(ExceptionMessage(e), sender); });
  {
    TThreadTimer timer;
    timer.SetInterval(5);
    timer.SetOnTimer([](TThreadTimer*) { throw EInvalidOperation("tick failed"); });
    timer.SetEnabled(true);
    EXPECT_TRUE(WaitFor([&] { return reports.size() >= 3; }));
    for (const auto& [message, sender] : reports) {
      EXPECT_EQ(message, "tick failed");
      EXPECT_EQ(sender, &timer);
    }
  }
  // The handler writes to reports, a local, so it has to be removed before the test returns.
  SetThreadExceptionHandler({});
}

// Work held while a statement pumps events runs after the hold, in order, none lost; a timer that
// fell due meanwhile ticks after it.
TEST(MainThreadCallHoldTest, HeldWorkRunsAfterTheHoldInOrder) {
  std::vector<QString> ran;
  const TWindowHandle window =
      ThreadAllocateWindow([&](TMessage& m) { ran.push_back(QStringLiteral("message %1").arg(m.WParam)); });
  // Frees the window even when the ASSERT below returns early, and before ran, which its handler
  // fills, is destroyed.
  auto release = ScopeExit([window] { ThreadDeallocateWindow(window); });
  TThreadTimer timer;
  int ticks = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TThreadTimer*) { ++ticks; });
  {
    TMainThreadCallHold hold;
    QueueMainThreadCall([&] { ran.push_back(QStringLiteral("call 1")); });
    PostMessage(window, cUserMessage, 2, 0);
    QueueMainThreadCall([&] { ran.push_back(QStringLiteral("call 3")); });
    timer.SetEnabled(true);
    { TMainThreadCallHold nested; }
    // The nested hold has ended by now but the outer one still counts, so twelve 5 ms intervals
    // pass with no call, message or tick.
    IdleFor(60);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(CheckSynchronize());
  }
  ASSERT_TRUE(WaitFor([&] { return ran.size() == 3 && ticks > 0; }));
  // As without a hold: the queue drains as one batch, the message comes after it.
  EXPECT_EQ(ran,
            (std::vector<QString>{QStringLiteral("call 1"), QStringLiteral("call 3"), QStringLiteral("message 2")}));
}
