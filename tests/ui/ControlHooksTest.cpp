// Hook chains on a control's events: order, handling, nesting, changes during dispatch, errors and the
// end of the control.

#include "ControlHooks.h"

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

// Two types from Qt's user range, so that the log holds only what a test sends and not the events
// Qt delivers to a widget by itself.
const QEvent::Type OuterEvent = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type InnerEvent = static_cast<QEvent::Type>(QEvent::User + 2);

// Whatever is not the inner event is called outer, so callers filter the type first.
QString Tag(QEvent* Event) { return Event->type() == InnerEvent ? QStringLiteral("inner") : QStringLiteral("outer"); }

// A control that logs its own handling of the test events.
class TProbe : public QWidget {
public:
  explicit TProbe(QStringList* Log) : FLog(Log) {}

protected:
  // Answers true for the test events, which ends them here; the rest needs the normal QWidget
  // handling.
  bool event(QEvent* Event) override {
    if (Event->type() == OuterEvent || Event->type() == InnerEvent) {
      FLog->append(QStringLiteral("control:") + Tag(Event));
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

  // Other events pass with false, because a hook sees whatever the control receives. The call is
  // logged before the action runs, so anything a nested event logs comes after the entry of the
  // hook that sent it.
  bool Hook(QEvent* Event) {
    if (Event->type() != OuterEvent && Event->type() != InnerEvent)
      return false;
    FLog->append(FName + QLatin1Char(':') + Tag(Event));
    if (Action)
      Action(Event);
    return Handled;
  }
  // Builds a new value on every call. Removing a hook with a second AsHook() works because hooks
  // are matched by owner and method and not by identity.
  TControlHook AsHook() { return TControlHook(this, &THookOwner::Hook); }

  bool Handled = false;
  std::function<void(QEvent*)> Action;

private:
  QString FName;
  QStringList* FLog;
};

// sendEvent delivers synchronously, so the log is complete when this returns, and a call from
// inside a hook nests a whole pass within the current one.
void Send(QObject* Target, QEvent::Type Type) {
  QEvent event(Type);
  QCoreApplication::sendEvent(Target, &event);
}

// Exceptions that leave a hook go to the exception handler, which collects their messages in
// Errors. The handler captures this fixture, so TearDown must take it out again.
class ControlHooksTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetExceptionHandler([this](std::exception_ptr e) { Errors.append(ExceptionMessage(e)); });
  }
  void TearDown() override { SetExceptionHandler(nullptr); }

  // Log comes first and is destroyed last, since the control and the hook owners keep pointers to
  // it. Hooks likewise outlives Control.
  QStringList Log;
  QStringList Errors;
  TControlHooks Hooks;
  TProbe Control{&Log};
  THookOwner A{QStringLiteral("A"), &Log};
  THookOwner B{QStringLiteral("B"), &Log};
  THookOwner C{QStringLiteral("C"), &Log};
  THookOwner D{QStringLiteral("D"), &Log};

  // Before-hooks and after-hooks are registered alternately, so the order A, B, control, C, D
  // shows that each chain keeps its own order.
  void RegisterAll() {
    ASSERT_TRUE(Hooks.RegisterHook(&Control, A.AsHook(), hoBeforeMsg));
    ASSERT_TRUE(Hooks.RegisterHook(&Control, C.AsHook(), hoAfterMsg));
    ASSERT_TRUE(Hooks.RegisterHook(&Control, B.AsHook(), hoBeforeMsg));
    ASSERT_TRUE(Hooks.RegisterHook(&Control, D.AsHook(), hoAfterMsg));
  }
};

TEST_F(ControlHooksTest, ChainsRunInRegistrationOrderAroundTheControl) {
  RegisterAll();
  Send(&Control, OuterEvent);
  EXPECT_EQ(Log, QStringList({"A:outer", "B:outer", "control:outer", "C:outer", "D:outer"}));
}

TEST_F(ControlHooksTest, BeforeHookAnsweringTrueEndsTheEvent) {
  RegisterAll();
  // True from a before-hook keeps the event from B, from the control and from both after-hooks.
  A.Handled = true;
  Send(&Control, OuterEvent);
  EXPECT_EQ(Log, QStringList({"A:outer"}));

  // An after-hook answering true stops only the after-hooks behind it.
  A.Handled = false;
  C.Handled = true;
  Log.clear();
  Send(&Control, OuterEvent);
  EXPECT_EQ(Log, QStringList({"A:outer", "B:outer", "control:outer", "C:outer"}));
}

TEST_F(ControlHooksTest, EventSentFromAHookPassesTheChainsAgainThenTheOuterPassGoesOn) {
  RegisterAll();
  A.Action = [this](QEvent* Event) {
    // A is called for the inner event as well; without this test it would send another one each
    // time.
    if (Event->type() == OuterEvent)
      Send(&Control, InnerEvent);
  };
  Send(&Control, OuterEvent);
  EXPECT_EQ(Log, QStringList({"A:outer", "A:inner", "B:inner", "control:inner", "C:inner", "D:inner", "B:outer",
                              "control:outer", "C:outer", "D:outer"}));
  // Level 0 means that both passes, the nested and the outer one, have taken back their level.
  EXPECT_EQ(Hooks.FindHookInfos(&Control)->NestingLevel(), 0);
}

TEST_F(ControlHooksTest, HooksAddedOrRemovedDuringDispatchKeepThePassConsistent) {
  RegisterAll();
  THookOwner E(QStringLiteral("E"), &Log);
  // A removes B (not yet run) and adds E to the before chain; C removes itself and adds an after-hook.
  A.Action = [&](QEvent*) {
    Hooks.UnRegisterHook(&Control, B.AsHook(), hoBeforeMsg);
    Hooks.RegisterHook(&Control, E.AsHook(), hoBeforeMsg);
  };
  C.Action = [&](QEvent*) {
    Hooks.UnRegisterHook(&Control, C.AsHook(), hoAfterMsg);
    Hooks.RegisterHook(&Control, B.AsHook(), hoAfterMsg);
  };
  Send(&Control, OuterEvent);
  // B is gone before its turn, while E, appended during the pass, still runs in it. C removing
  // itself does not make the pass skip D, and B, now at the end of the after chain, runs last.
  EXPECT_EQ(Log, QStringList({"A:outer", "E:outer", "control:outer", "C:outer", "D:outer", "B:outer"}));
}

TEST_F(ControlHooksTest, RegistrationRefusesEmptyHooksAndUnknownControls) {
  EXPECT_FALSE(Hooks.RegisterHook(&Control, TControlHook(), hoBeforeMsg));
  EXPECT_FALSE(Hooks.RegisterHook(static_cast<QWidget*>(nullptr), A.AsHook(), hoBeforeMsg));
  // There is no record for the control yet, so removal answers false. The refused registrations
  // above have not created one either.
  EXPECT_FALSE(Hooks.UnRegisterHook(&Control, A.AsHook(), hoBeforeMsg));
  EXPECT_EQ(Hooks.FindHookInfos(&Control), nullptr);
  ASSERT_TRUE(Hooks.RegisterHook(&Control, A.AsHook(), hoBeforeMsg));
  // Known control, hook not in that chain: still true, nothing removed.
  EXPECT_TRUE(Hooks.UnRegisterHook(&Control, A.AsHook(), hoAfterMsg));
  EXPECT_TRUE(Hooks.UnRegisterHook(&Control, B.AsHook(), hoBeforeMsg));
  Send(&Control, OuterEvent);
  EXPECT_EQ(Log, QStringList({"A:outer", "control:outer"}));
}

// Counts the test events that reach it as an ordinary filter.
class TCountingFilter : public QObject {
public:
  int Count = 0;

protected:
  // Returning false lets the event go on to the control, so counting does not change the outcome.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == OuterEvent)
      ++Count;
    return false;
  }
};

TEST_F(ControlHooksTest, RemovingTheLastHookRestoresPlainHandling) {
  TCountingFilter older;
  // Installed before the hooks, to show that taking the last hook away removes only the hooks' own
  // filter and leaves this one working.
  Control.installEventFilter(&older);
  RegisterAll();
  Hooks.UnRegisterHook(&Control, A.AsHook(), hoBeforeMsg);
  Hooks.UnRegisterHook(&Control, B.AsHook(), hoBeforeMsg);
  Hooks.UnRegisterHook(&Control, C.AsHook(), hoAfterMsg);
  EXPECT_TRUE(Hooks.FindHookInfos(&Control)->Hooked());
  Hooks.UnRegisterHook(&Control, D.AsHook(), hoAfterMsg);
  // The record itself stays and can still be found; it just no longer filters events.
  EXPECT_FALSE(Hooks.FindHookInfos(&Control)->Hooked());
  Send(&Control, OuterEvent);
  EXPECT_EQ(Log, QStringList({"control:outer"}));
  EXPECT_EQ(older.Count, 1);
}

TEST_F(ControlHooksTest, FailingHookEndsTheEventPopsItsLevelAndIsReported) {
  RegisterAll();
  // Fails for the inner event only, so the same hook can show in the outer pass that the chain
  // still works. The exception is caught within the inner pass and does not travel through Send
  // into A.
  B.Action = [this](QEvent* Event) {
    if (Event->type() == InnerEvent)
      throw EInvalidOperation(QStringLiteral("hook failed"));
  };
  A.Action = [this](QEvent* Event) {
    if (Event->type() == OuterEvent)
      Send(&Control, InnerEvent);
  };
  Send(&Control, OuterEvent);
  EXPECT_EQ(Errors, QStringList({"hook failed"}));
  // The inner event ended at B; the outer pass went on undisturbed.
  EXPECT_EQ(Log, QStringList({"A:outer", "A:inner", "B:inner", "B:outer", "control:outer", "C:outer", "D:outer"}));
  EXPECT_EQ(Hooks.FindHookInfos(&Control)->NestingLevel(), 0);
}

TEST_F(ControlHooksTest, RunawayNestingStopsAtTheLimit) {
  ASSERT_TRUE(Hooks.RegisterHook(&Control, A.AsHook(), hoBeforeMsg));
  // Answers every event with another one, so only the limit ends the recursion.
  A.Action = [this](QEvent*) { Send(&Control, InnerEvent); };
  Send(&Control, OuterEvent);
  EXPECT_EQ(Errors, QStringList({"Hook nesting too deep"}));
  // The outer event takes one level, which leaves MaxNesting - 1 for inner ones. The next is
  // refused with a single report, and then each level goes on to the control, so both counts are
  // equal.
  EXPECT_EQ(Log.count(QStringLiteral("A:inner")), THookInfos::MaxNesting - 1);
  EXPECT_EQ(Log.count(QStringLiteral("control:inner")), THookInfos::MaxNesting - 1);
  EXPECT_EQ(Hooks.FindHookInfos(&Control)->NestingLevel(), 0);
}

TEST_F(ControlHooksTest, DestroyedControlsRecordIsFreedLaterNotInsideTheEvent) {
  auto* doomed = new TProbe(&Log);
  ASSERT_TRUE(Hooks.RegisterHook(doomed, A.AsHook(), hoBeforeMsg));
  ASSERT_TRUE(Hooks.RegisterHook(doomed, C.AsHook(), hoAfterMsg));
  // The QPointer turns null when the record is destroyed, which makes the moment of its release
  // visible.
  QPointer<THookInfos> infos = Hooks.FindHookInfos(doomed);
  bool aliveInEvent = false;
  A.Action = [&](QEvent*) {
    // The control dies while its record is still dispatching the event further up the stack.
    // Freeing the record right here would leave that dispatch working on deleted memory.
    delete doomed;
    aliveInEvent = !infos.isNull();
  };
  Send(doomed, OuterEvent);
  EXPECT_TRUE(aliveInEvent);
  // Neither the control's own handling nor the after-hooks run for a control that is gone.
  EXPECT_EQ(Log, QStringList({"A:outer"}));
  EXPECT_FALSE(infos.isNull());
  // The record can no longer be found for the control, although it exists until the deferred
  // delete is handled.
  EXPECT_EQ(Hooks.FindHookInfos(doomed), nullptr);
  // Handles the pending deleteLater now, as no event loop runs in the test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(infos.isNull());
}

// A QWindow is no QWidget, yet registration, dispatch and the deferred release of the record work
// the same way.
TEST_F(ControlHooksTest, BareWindowsAreHookedToo) {
  auto window = std::make_unique<QWindow>();
  ASSERT_TRUE(Hooks.RegisterHook(window.get(), A.AsHook(), hoBeforeMsg));
  A.Handled = true;
  Send(window.get(), OuterEvent);
  EXPECT_EQ(Log, QStringList({"A:outer"}));
  QPointer<THookInfos> infos = Hooks.FindHookInfos(window.get());
  window.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(infos.isNull());
}

TEST(ControlHooksShared, ControlHooksUseTheSharedInstance) {
  QStringList log;
  TProbe control(&log);
  THookOwner owner(QStringLiteral("A"), &log);
  ASSERT_TRUE(RegisterControlHook(&control, owner.AsHook(), hoBeforeMsg));
  EXPECT_NE(ControlHooks().FindHookInfos(&control), nullptr);
  Send(&control, OuterEvent);
  EXPECT_TRUE(UnRegisterControlHook(&control, owner.AsHook(), hoBeforeMsg));
  Send(&control, OuterEvent);
  // The first event passes the hook and the control. After the removal the second reaches the
  // control alone.
  EXPECT_EQ(log, QStringList({"A:outer", "control:outer", "control:outer"}));
}

} // namespace
