// Hook chains on a control's events: order, handling, nesting, changes during dispatch, errors and the
// end of the control.

#include "WndProcHook.h"

#include "SysUtils.h"
#include "System.Services.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Types above QEvent::User are left to the program, so Qt's own traffic doesn't use them. Two
// types let the log tell an event sent by a hook from the one being handled at the time.
const QEvent::Type OuterEvent = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type InnerEvent = static_cast<QEvent::Type>(QEvent::User + 2);

// Calls anything but the inner event outer, so callers let only the two test events through.
QString Tag(QEvent* Event) { return Event->type() == InnerEvent ? QStringLiteral("inner") : QStringLiteral("outer"); }

// A control that logs its own handling of the test events.
class TProbe : public QWidget {
public:
  // The log is borrowed and must outlive the control.
  explicit TProbe(QStringList* Log) : FLog(Log) {}

protected:
  bool event(QEvent* Event) override {
    if (Event->type() == OuterEvent || Event->type() == InnerEvent) {
      FLog->append(QStringLiteral("control:") + Tag(Event));
      // The test events end here; the rest go to QWidget, which needs them for its normal work.
      return true;
    }
    return QWidget::event(Event);
  }

private:
  QStringList* FLog;
};

// One hook owner: logs its calls, runs an optional action, answers Handled.
class THookOwner : public QObject {
public:
  THookOwner(QString Name, QStringList* Log) : FName(std::move(Name)), FLog(Log) {}

  bool Hook(QEvent* Event) {
    // Events other than the test ones are passed on even when Handled is true, so a hook can't
    // block Qt's own events or fill the log with them.
    if (Event->type() != OuterEvent && Event->type() != InnerEvent)
      return false;
    // Logged before the action runs, so an event the action sends appears after this entry.
    FLog->append(FName + QLatin1Char(':') + Tag(Event));
    if (Action)
      Action(Event);
    // Read after the action, which may therefore still change the answer.
    return Handled;
  }
  // Builds a new value on each call. Unregistering with a fresh one works because hooks are
  // matched by object and method, not by identity.
  TControlHook AsHook() { return TControlHook(this, &THookOwner::Hook); }

  bool Handled = false;
  std::function<void(QEvent*)> Action;

private:
  QString FName;
  QStringList* FLog;
};

// sendEvent returns only after the event is fully handled, so the event can live on the stack and
// the log can be checked at once.
void Send(QObject* Target, QEvent::Type Type) {
  QEvent event(Type);
  QCoreApplication::sendEvent(Target, &event);
}

class WndProcHookTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetExceptionHandler([this](std::exception_ptr e) { Errors.append(ExceptionMessage(e)); });
  }
  // The handler captures the fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { SetExceptionHandler(nullptr); }

  // The order of these members matters. Log comes first because the control and the owners are
  // given its address. Members are destroyed in reverse, so owners and control go while Hooks
  // still exists.
  QStringList Log;
  QStringList Errors;
  TWndProcHook Hooks;
  TProbe Control{&Log};
  THookOwner A{QStringLiteral("A"), &Log};
  THookOwner B{QStringLiteral("B"), &Log};
  THookOwner C{QStringLiteral("C"), &Log};
  THookOwner D{QStringLiteral("D"), &Log};

  // Mixes the two chains on purpose, in the order A, C, B, D, so the log shows that each chain
  // keeps its own order. A failed ASSERT here leaves only this helper, not the test that called
  // it.
  void RegisterAll() {
    ASSERT_TRUE(Hooks.RegisterWndProc(&Control, A.AsHook(), hoBeforeMsg));
    ASSERT_TRUE(Hooks.RegisterWndProc(&Control, C.AsHook(), hoAfterMsg));
    ASSERT_TRUE(Hooks.RegisterWndProc(&Control, B.AsHook(), hoBeforeMsg));
    ASSERT_TRUE(Hooks.RegisterWndProc(&Control, D.AsHook(), hoAfterMsg));
  }
};

TEST_F(WndProcHookTest, ChainsRunInRegistrationOrderAroundTheControl) {
  RegisterAll();
  Send(&Control, OuterEvent);
  EXPECT_EQ(Log, QStringList({"A:outer", "B:outer", "control:outer", "C:outer", "D:outer"}));
}

TEST_F(WndProcHookTest, BeforeHookAnsweringTrueEndsTheEvent) {
  RegisterAll();
  A.Handled = true;
  Send(&Control, OuterEvent);
  EXPECT_EQ(Log, QStringList({"A:outer"}));

  // An after-hook answering true stops only the after-hooks behind it.
  A.Handled = false;
  C.Handled = true;
  Log.clear();
  Send(&Control, OuterEvent);
  // The control has already handled the event when C answers, so only D drops out.
  EXPECT_EQ(Log, QStringList({"A:outer", "B:outer", "control:outer", "C:outer"}));
}

TEST_F(WndProcHookTest, EventSentFromAHookPassesTheChainsAgainThenTheOuterPassGoesOn) {
  RegisterAll();
  A.Action = [this](QEvent* Event) {
    // Without this check A would answer its own inner event with another one, and so on without
    // end.
    if (Event->type() == OuterEvent)
      Send(&Control, InnerEvent);
  };
  Send(&Control, OuterEvent);
  // The inner event passes both chains and the control completely before the outer pass resumes at
  // B, the hook after A.
  EXPECT_EQ(Log, QStringList({"A:outer", "A:inner", "B:inner", "control:inner", "C:inner", "D:inner", "B:outer",
                              "control:outer", "C:outer", "D:outer"}));
  // Each pass gives its level back, so 0 shows that none was left behind.
  EXPECT_EQ(Hooks.FindHookInfos(&Control)->NestingLevel(), 0);
}

TEST_F(WndProcHookTest, HooksAddedOrRemovedDuringDispatchKeepThePassConsistent) {
  RegisterAll();
  THookOwner E(QStringLiteral("E"), &Log);
  // A removes B (not yet run) and adds E to the before chain; C removes itself and adds an after-hook.
  A.Action = [&](QEvent*) {
    Hooks.UnRegisterWndProc(&Control, B.AsHook(), hoBeforeMsg);
    Hooks.RegisterWndProc(&Control, E.AsHook(), hoBeforeMsg);
  };
  C.Action = [&](QEvent*) {
    // C is first in its chain. When it removes itself D moves into its place, so a pass that
    // simply went on to the next index would skip D.
    Hooks.UnRegisterWndProc(&Control, C.AsHook(), hoAfterMsg);
    Hooks.RegisterWndProc(&Control, B.AsHook(), hoAfterMsg);
  };
  Send(&Control, OuterEvent);
  // The before chain changes from A, B to A, E and the after chain from C, D to D, B. Both changes
  // count within the running pass: B is silent before the control and speaks after it.
  EXPECT_EQ(Log, QStringList({"A:outer", "E:outer", "control:outer", "C:outer", "D:outer", "B:outer"}));
}

TEST_F(WndProcHookTest, RegistrationRefusesEmptyHooksAndUnknownControls) {
  EXPECT_FALSE(Hooks.RegisterWndProc(&Control, TControlHook(), hoBeforeMsg));
  // The cast gives the null pointer a type, since RegisterWndProc takes windows as well as
  // widgets.
  EXPECT_FALSE(Hooks.RegisterWndProc(static_cast<QWidget*>(nullptr), A.AsHook(), hoBeforeMsg));
  EXPECT_FALSE(Hooks.UnRegisterWndProc(&Control, A.AsHook(), hoBeforeMsg));
  // The refused calls have left no record for the control.
  EXPECT_EQ(Hooks.FindHookInfos(&Control), nullptr);
  ASSERT_TRUE(Hooks.RegisterWndProc(&Control, A.AsHook(), hoBeforeMsg));
  // Known control, hook not in that chain: still true, nothing removed.
  EXPECT_TRUE(Hooks.UnRegisterWndProc(&Control, A.AsHook(), hoAfterMsg));
  EXPECT_TRUE(Hooks.UnRegisterWndProc(&Control, B.AsHook(), hoBeforeMsg));
  Send(&Control, OuterEvent);
  // A still runs, so the two calls above that answered true took nothing away.
  EXPECT_EQ(Log, QStringList({"A:outer", "control:outer"}));
}

// Counts the test events that reach it as an ordinary filter.
class TCountingFilter : public QObject {
public:
  int Count = 0;

protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == OuterEvent)
      ++Count;
    // Lets the event go on to the control, so the filter only watches.
    return false;
  }
};

TEST_F(WndProcHookTest, RemovingTheLastHookRestoresPlainHandling) {
  TCountingFilter older;
  // In place before the first hook, to show that hooking and unhooking leave a foreign filter
  // alone.
  Control.installEventFilter(&older);
  RegisterAll();
  Hooks.UnRegisterWndProc(&Control, A.AsHook(), hoBeforeMsg);
  Hooks.UnRegisterWndProc(&Control, B.AsHook(), hoBeforeMsg);
  Hooks.UnRegisterWndProc(&Control, C.AsHook(), hoAfterMsg);
  // D alone is enough to keep the control hooked.
  EXPECT_TRUE(Hooks.FindHookInfos(&Control)->Hooked());
  Hooks.UnRegisterWndProc(&Control, D.AsHook(), hoAfterMsg);
  // The record stays when both chains are empty; only Hooked() turns false.
  EXPECT_FALSE(Hooks.FindHookInfos(&Control)->Hooked());
  Send(&Control, OuterEvent);
  EXPECT_EQ(Log, QStringList({"control:outer"}));
  EXPECT_EQ(older.Count, 1);
}

TEST_F(WndProcHookTest, FailingHookEndsTheEventPopsItsLevelAndIsReported) {
  RegisterAll();
  B.Action = [this](QEvent* Event) {
    if (Event->type() == InnerEvent)
      throw EInvalidOperation(QStringLiteral("hook failed"));
  };
  A.Action = [this](QEvent* Event) {
    if (Event->type() == OuterEvent)
      Send(&Control, InnerEvent);
  };
  Send(&Control, OuterEvent);
  // The error is caught within the inner send, so A's action returns normally and B can still run
  // for the outer event. B logs before it throws, which is why B:inner appears without
  // control:inner.
  EXPECT_EQ(Errors, QStringList({"hook failed"}));
  // The inner event ended at B; the outer pass went on undisturbed.
  EXPECT_EQ(Log, QStringList({"A:outer", "A:inner", "B:inner", "B:outer", "control:outer", "C:outer", "D:outer"}));
  EXPECT_EQ(Hooks.FindHookInfos(&Control)->NestingLevel(), 0);
}

TEST_F(WndProcHookTest, RunawayNestingStopsAtTheLimit) {
  ASSERT_TRUE(Hooks.RegisterWndProc(&Control, A.AsHook(), hoBeforeMsg));
  // Answers inner events as well, so each pass starts another until the limit stops it.
  A.Action = [this](QEvent*) { Send(&Control, InnerEvent); };
  Send(&Control, OuterEvent);
  EXPECT_EQ(Errors, QStringList({"Hook nesting too deep"}));
  // The outer pass takes one level itself. With a limit of 3, two inner passes would log A and the
  // third inner event would be refused and reported.
  EXPECT_EQ(Log.count(QStringLiteral("A:inner")), THookInfos::MaxNesting - 1);
  // The refused event doesn't reach the control, while the open passes still do as they unwind.
  EXPECT_EQ(Log.count(QStringLiteral("control:inner")), THookInfos::MaxNesting - 1);
  EXPECT_EQ(Hooks.FindHookInfos(&Control)->NestingLevel(), 0);
}

TEST_F(WndProcHookTest, DestroyedControlsRecordIsFreedLaterNotInsideTheEvent) {
  auto* doomed = new TProbe(&Log);
  ASSERT_TRUE(Hooks.RegisterWndProc(doomed, A.AsHook(), hoBeforeMsg));
  ASSERT_TRUE(Hooks.RegisterWndProc(doomed, C.AsHook(), hoAfterMsg));
  QPointer<THookInfos> infos = Hooks.FindHookInfos(doomed);
  bool aliveInEvent = false;
  A.Action = [&](QEvent*) {
    delete doomed;
    // Checked inside the hook, because the dispatch that called it still needs the record when the
    // hook returns.
    aliveInEvent = !infos.isNull();
  };
  Send(doomed, OuterEvent);
  EXPECT_TRUE(aliveInEvent);
  // Neither the control's own handling nor the after-hooks run for a control that is gone.
  EXPECT_EQ(Log, QStringList({"A:outer"}));
  EXPECT_FALSE(infos.isNull());
  // The record still exists here but can no longer be found under the control.
  EXPECT_EQ(Hooks.FindHookInfos(doomed), nullptr);
  // Deferred deletions wait for an event loop, and none runs here, so they are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(infos.isNull());
}

TEST_F(WndProcHookTest, BareWindowsAreHookedToo) {
  auto window = std::make_unique<QWindow>();
  ASSERT_TRUE(Hooks.RegisterWndProc(window.get(), A.AsHook(), hoBeforeMsg));
  A.Handled = true;
  Send(window.get(), OuterEvent);
  EXPECT_EQ(Log, QStringList({"A:outer"}));
  // Taken before the window goes, since its record can't be looked up afterwards.
  QPointer<THookInfos> infos = Hooks.FindHookInfos(window.get());
  window.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(infos.isNull());
}

TEST(WndProcHookShared, ControlHooksUseTheSharedInstance) {
  QStringList log;
  TProbe control(&log);
  THookOwner owner(QStringLiteral("A"), &log);
  ASSERT_TRUE(RegisterControlHook(&control, owner.AsHook(), hoBeforeMsg));
  EXPECT_NE(WndProcHook().FindHookInfos(&control), nullptr);
  Send(&control, OuterEvent);
  // The shared instance outlives this test, so the hook is taken out before its owner and control
  // are destroyed.
  EXPECT_TRUE(UnRegisterControlHook(&control, owner.AsHook(), hoBeforeMsg));
  Send(&control, OuterEvent);
  // The first event gives two entries; the second comes after the hook has gone and gives only the
  // control's.
  EXPECT_EQ(log, QStringList({"A:outer", "control:outer", "control:outer"}));
}

} // namespace
