/*
 * Exercises an engine that binds Qt signals to invokable methods by name. The fixture registers
 * source-info classes for four event types; the tests then bind signals of TEventSource to methods
 * of TTarget, emit them, and compare the call log and the binding count. The log is one list
 * shared by all targets, so it also shows the order in which their handlers ran. It is emptied
 * before each test.
 */
#include "Binding.ActionHandlers.Data.h"
#include "Binding.ActionHandlers.Forms.h"
#include "QtPrinters.h"
#include "System.SignalGuard.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

QStringList GCalls;

// Emits the signals under test. The fixture registers no source class for the signature of
// OnResize, which one of the error cases relies on.
class TEventSource : public QObject {
  Q_OBJECT

public:
  void Click() { emit OnClick(this); }
  // As a source that must learn that its handlers failed.
  void ClickRaising() { EmitRaising(this, [this] { emit OnClick(this); }); }
  bool CloseQuery() {
    // The handlers rewrite this local through the pointer; with none bound, the answer stays true.
    bool canClose = true;
    emit OnCloseQuery(this, &canClose);
    return canClose;
  }

signals:
  void OnClick(QObject* Sender);
  void OnDblClick(QObject* Sender);
  void OnCloseQuery(QObject* Sender, bool* CanClose);
  void OnExecuteSQL(QObject* Sender, const QString& SQL);
  void OnResize(int Width);
  void OnClose(QObject* Sender, TCloseAction* Action);
};

// Holds the handlers to bind. Some fit an event and log their call, while others are unfit on
// purpose: NoSender takes too few parameters, WrongType takes an int for the sender, and Function
// returns a value.
class TTarget : public QObject {
  Q_OBJECT

public:
  explicit TTarget(const QString& Name) : FName(Name) {}

  Q_INVOKABLE void Refresh(QObject* Sender) {
    Q_UNUSED(Sender);
    GCalls.append(FName + QStringLiteral(".Refresh"));
  }
  // Other parameter names than the event's.
  Q_INVOKABLE void Reload(QObject* AnyName) {
    Q_UNUSED(AnyName);
    GCalls.append(FName + QStringLiteral(".Reload"));
  }
  // Logs the value it receives, then flips it, so a second handler in the row reveals whether it
  // saw the first one's change.
  Q_INVOKABLE void AskClose(QObject* Sender, bool* CanClose) {
    Q_UNUSED(Sender);
    GCalls.append(FName + (*CanClose ? QStringLiteral(":yes") : QStringLiteral(":no")));
    *CanClose = !*CanClose;
  }
  Q_INVOKABLE void RunSQL(QObject* Sender, const QString& SQL) {
    Q_UNUSED(Sender);
    GCalls.append(SQL);
  }
  // Frees another target while the event runs.
  Q_INVOKABLE void Kill(QObject* Sender) {
    Q_UNUSED(Sender);
    GCalls.append(FName + QStringLiteral(".Kill"));
    Victim->reset();
  }
  Q_INVOKABLE void Hide(QObject* Sender, TCloseAction* Action) {
    Q_UNUSED(Sender);
    *Action = caHide;
  }
  Q_INVOKABLE void Fail(QObject* Sender) {
    Q_UNUSED(Sender);
    throw EBindingException(QStringLiteral("handler failed"));
  }
  Q_INVOKABLE void NoSender() {}
  Q_INVOKABLE void WrongType(int Sender) { Q_UNUSED(Sender); }
  Q_INVOKABLE bool Function(QObject* Sender) { return Sender != nullptr; }

  // Points at the test's owning pointer rather than at the target, so that Kill can destroy the
  // target. Kill dereferences it, so it must be set before the event fires.
  std::unique_ptr<TTarget>* Victim = nullptr;

private:
  QString FName;
};

// Each test gets a fresh engine of its own instead of the shared instance, so bindings do not
// carry over from one test to the next.
class ActionBindingTest : public ::testing::Test {
protected:
  void SetUp() override {
    GCalls.clear();
    // Has to come before any Add: an event whose signature has no registered class cannot be
    // bound.
    Binding.RegisterEventHandler<TNotifyEventSourceInfo>(NotifyEventType());
    Binding.RegisterEventHandler<TCloseEventSourceInfo>(CloseEventType());
    Binding.RegisterEventHandler<TCloseQueryEventSourceInfo>(CloseQueryEventType());
    Binding.RegisterEventHandler<TSQLEventSourceInfo>(SQLEventType());
  }

  // Declared before Button, so Button is destroyed first and the engine is still alive when its
  // source goes away. Targets local to a test die earlier still.
  TActionBinding Binding;
  TEventSource Button;
};

TEST_F(ActionBindingTest, HandlersRunInBindingOrder) {
  TTarget first(QStringLiteral("first")), second(QStringLiteral("second"));
  // The target named second is bound first, so the expected log can only come from binding order.
  Binding.Add(&Button, QStringLiteral("OnClick"), &second, QStringLiteral("Refresh"));
  // Names match without regard to case: this lands on the event hooked above.
  Binding.Add(&Button, QStringLiteral("onclick"), &first, QStringLiteral("reload"));
  Button.Click();
  EXPECT_EQ(GCalls, (QStringList{QStringLiteral("second.Refresh"), QStringLiteral("first.Reload")}));
  // Count tells hooked events, not handlers: two handlers on one event give 1.
  EXPECT_EQ(Binding.Count(), 1);

  // Removing the first keeps the second hooked; removing the last unhooks the event.
  GCalls.clear();
  Binding.Remove(&Button, QStringLiteral("OnClick"), &second, QStringLiteral("Refresh"));
  Button.Click();
  EXPECT_EQ(GCalls, QStringList{QStringLiteral("first.Reload")});
  Binding.Remove(&Button, QStringLiteral("OnClick"), &first, QStringLiteral("Reload"));
  EXPECT_EQ(Binding.Count(), 0);
  GCalls.clear();
  Button.Click();
  EXPECT_TRUE(GCalls.isEmpty());
  // Removing from an event that is not hooked does nothing.
  Binding.Remove(&Button, QStringLiteral("OnClick"), &first, QStringLiteral("Reload"));
}

TEST_F(ActionBindingTest, BindingTheSameMethodTwiceFailsAndHasAnswers) {
  TTarget target(QStringLiteral("t"));
  EXPECT_FALSE(Binding.Has(&Button, QStringLiteral("OnClick"), &target, QStringLiteral("Refresh")));
  Binding.Add(&Button, QStringLiteral("OnClick"), &target, QStringLiteral("Refresh"));
  EXPECT_TRUE(Binding.Has(&Button, QStringLiteral("ONCLICK"), &target, QStringLiteral("refresh")));
  // The derived type is caught first, because a duplicate must raise the base Exception itself.
  // The method name differs from the bound one only in case, which still makes it a duplicate.
  try {
    Binding.Add(&Button, QStringLiteral("OnClick"), &target, QStringLiteral("REFRESH"));
    FAIL() << "no error";
  } catch (const EBindingException&) {
    FAIL() << "a plain Exception is expected";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Action binding already exists"));
  }
  // The refused Add left one binding in place, so one click logs one call.
  Button.Click();
  EXPECT_EQ(GCalls, QStringList{QStringLiteral("t.Refresh")});
  Binding.Remove(&Button, QStringLiteral("OnClick"), &target, QStringLiteral("Refresh"));
  EXPECT_FALSE(Binding.Has(&Button, QStringLiteral("OnClick"), &target, QStringLiteral("Refresh")));
}

TEST_F(ActionBindingTest, ErrorsNameTheMethodAndTheEvent) {
  TTarget target(QStringLiteral("t"));
  // Each row must fail with exactly its message. WrongType would fit OnResize(int), so that row
  // fails only for want of a registered source class. OnNothing and OnDestroy are both undeclared
  // in TEventSource, yet OnDestroy is refused with a message of its own.
  const struct {
    const char *Event, *Method, *Message;
  } cases[] = {
      {"OnClick", "NoSender", "Number of parameters do not match for NoSender and TNotifyEvent"},
      {"OnClick", "WrongType", "Type of parameters do not match for WrongType and TNotifyEvent"},
      {"OnClick", "Function", "Method types do not match for Function and TNotifyEvent"},
      {"OnClick", "Nothing", "Method Nothing not found in TTarget"},
      {"OnCloseQuery", "Refresh", "Number of parameters do not match for Refresh and TCloseQueryEvent"},
      {"OnNothing", "Refresh", "Method not found TEventSource.OnNothing"},
      {"OnResize", "WrongType", "Event handler not found for procedure(int)"},
      {"OnDestroy", "Refresh", "OnDestroy cannot be bound"},
  };
  for (const auto& c : cases) {
    try {
      Binding.Add(&Button, QLatin1String(c.Event), &target, QLatin1String(c.Method));
      // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the test.
      ADD_FAILURE() << c.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QLatin1String(c.Message));
    }
  }
  // A handler added to an event that is hooked already is checked all the same.
  Binding.Add(&Button, QStringLiteral("OnClick"), &target, QStringLiteral("Refresh"));
  EXPECT_THROW(Binding.Add(&Button, QStringLiteral("OnClick"), &target, QStringLiteral("NoSender")), EBindingException);
  // The rejected handler must leave the good one hooked and add nothing to the log.
  Button.Click();
  EXPECT_EQ(GCalls.size(), 1);
}

TEST_F(ActionBindingTest, AChangedArgumentReachesTheNextHandlerAndTheSource) {
  TTarget first(QStringLiteral("first")), second(QStringLiteral("second"));
  Binding.Add(&Button, QStringLiteral("OnCloseQuery"), &first, QStringLiteral("AskClose"));
  Binding.Add(&Button, QStringLiteral("OnCloseQuery"), &second, QStringLiteral("AskClose"));
  EXPECT_TRUE(Button.CloseQuery()); // true -> false -> true
  EXPECT_EQ(GCalls, (QStringList{QStringLiteral("first:yes"), QStringLiteral("second:no")}));

  Binding.Add(&Button, QStringLiteral("OnExecuteSQL"), &first, QStringLiteral("RunSQL"));
  emit Button.OnExecuteSQL(&Button, QStringLiteral("select 1"));
  EXPECT_EQ(GCalls.last(), QStringLiteral("select 1"));

  Binding.Add(&Button, QStringLiteral("OnClose"), &first, QStringLiteral("Hide"));
  TCloseAction action = caFree;
  // The handler writes through the pointer, so its choice is read back from this local.
  emit Button.OnClose(&Button, &action);
  EXPECT_EQ(action, caHide);
}

// The failure never leaves through Qt's dispatch: it is reported there, or handed back to a source
// that emits through EmitRaising; a failure of another source meanwhile is not taken for its own.
TEST_F(ActionBindingTest, AFailingHandlerEndsTheFanOutAndIsReportedOrReachesARaisingSource) {
  TTarget failing(QStringLiteral("failing")), later(QStringLiteral("later"));
  Binding.Add(&Button, QStringLiteral("OnClick"), &failing, QStringLiteral("Fail"));
  Binding.Add(&Button, QStringLiteral("OnClick"), &later, QStringLiteral("Refresh"));
  QStringList reported;
  SetExceptionHandler([&reported](std::exception_ptr Error) { reported.append(ExceptionMessage(Error)); });
  // The handler above refers to the local list, so it must be taken down before the list dies.
  // Declared after the list, this guard is destroyed first, also when a test step throws.
  auto restore = ScopeExit([] { SetExceptionHandler(nullptr); });

  EXPECT_NO_THROW(Button.Click());
  EXPECT_EQ(reported, QStringList{QStringLiteral("handler failed")});
  // The target named later is bound after the failing one; its missing entry shows that the
  // fan-out stopped.
  EXPECT_TRUE(GCalls.isEmpty());

  reported.clear();
  EXPECT_THROW(Button.ClickRaising(), EBindingException);
  // A failure handed back to the source must not be reported as well.
  EXPECT_TRUE(reported.isEmpty());
  EXPECT_TRUE(GCalls.isEmpty());

  // A handler of the raising source clicks another source, whose handler fails: that one is shown,
  // and the raising source's own handlers went well.
  Binding.Remove(&Button, QStringLiteral("OnClick"), &failing, QStringLiteral("Fail"));
  TEventSource other;
  Binding.Add(&other, QStringLiteral("OnClick"), &failing, QStringLiteral("Fail"));
  // A plain Qt connection makes the other source emit while Button is still inside EmitRaising,
  // which nests the two events.
  QObject::connect(&Button, &TEventSource::OnClick, &other, &TEventSource::Click);
  EXPECT_NO_THROW(Button.ClickRaising());
  EXPECT_EQ(reported, QStringList{QStringLiteral("handler failed")});
  EXPECT_EQ(GCalls, QStringList{QStringLiteral("later.Refresh")});
}

TEST_F(ActionBindingTest, DestroyedTargetsAndSourcesVanish) {
  auto target = std::make_unique<TTarget>(QStringLiteral("t"));
  TTarget other(QStringLiteral("other"));
  Binding.Add(&Button, QStringLiteral("OnClick"), target.get(), QStringLiteral("Refresh"));
  Binding.Add(&Button, QStringLiteral("OnDblClick"), target.get(), QStringLiteral("Refresh"));
  Binding.Add(&Button, QStringLiteral("OnDblClick"), &other, QStringLiteral("Refresh"));
  target.reset();
  // OnClick lost its only handler with the target and is gone; OnDblClick still has the other one,
  // which leaves 1.
  EXPECT_EQ(Binding.Count(), 1);
  Button.Click();
  emit Button.OnDblClick(&Button);
  EXPECT_EQ(GCalls, QStringList{QStringLiteral("other.Refresh")});

  auto source = std::make_unique<TEventSource>();
  Binding.Add(source.get(), QStringLiteral("OnClick"), &other, QStringLiteral("Refresh"));
  EXPECT_EQ(Binding.Count(), 2);
  source.reset();
  // The entry of the dead source is gone; the one left is OnDblClick of Button.
  EXPECT_EQ(Binding.Count(), 1);
}

TEST_F(ActionBindingTest, AHandlerMayEndBindingsWhileTheEventRuns) {
  TTarget killer(QStringLiteral("killer"));
  auto doomed = std::make_unique<TTarget>(QStringLiteral("doomed"));
  killer.Victim = &doomed;
  Binding.Add(&Button, QStringLiteral("OnClick"), &killer, QStringLiteral("Kill"));
  Binding.Add(&Button, QStringLiteral("OnClick"), doomed.get(), QStringLiteral("Refresh"));
  Button.Click();
  // The doomed target was next in line. Its handler is skipped once the target is dead, and the
  // event stays hooked for the killer.
  EXPECT_EQ(GCalls, QStringList{QStringLiteral("killer.Kill")});
  EXPECT_EQ(Binding.Count(), 1);
  EXPECT_TRUE(Binding.Has(&Button, QStringLiteral("OnClick"), &killer, QStringLiteral("Kill")));
}

// Its EventHandler takes an extra int that the notify event does not have, so registration must
// refuse the class.
class TBadSourceInfo : public TActionSourceInfo {
  Q_OBJECT

public:
  using TActionSourceInfo::TActionSourceInfo;

public slots:
  void EventHandler(QObject* Sender, int Extra) { CallHandlers(Sender, Extra); }
};

TEST_F(ActionBindingTest, RegisteringASourceClassChecksItsHandler) {
  try {
    // The signature is checked at registration, so a class that does not fit fails here and not at
    // the first event.
    Binding.RegisterEventHandler<TBadSourceInfo>(NotifyEventType());
    FAIL() << "no error";
  } catch (const EBindingException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Number of parameters do not match for EventHandler and TNotifyEvent"));
  }
  // The engine that every caller uses serves the event types of this library once its modules start.
  const TEventHandler* row = TActionBinding::Instance()->FindEventHandler(SQLEventType());
  ASSERT_NE(row, nullptr);
  // Compares addresses: a class has a single static meta object, so equal pointers mean the same
  // class.
  EXPECT_EQ(row->ActionSourceInfoClass, &TSQLEventSourceInfo::staticMetaObject);
}

} // namespace

#include "ActionBindingTest.moc"
