/*
 * Binds views to view models through the property and action engines and can take the bindings
 * back. A TViewBinder method checks its objects, queues an undo step where one is needed, then
 * calls the free function of the same name in ViewBinding, which makes the binding and records it
 * in the log if one exists. Binders nest through GCurrentBinder: a new one remembers the one
 * before it, and Done passes its undo steps outwards. A binder destroyed without Done deletes its
 * view and runs its steps backwards.
 */
#include "ViewBinding.h"

#include "Binding.Action.h"
#include "Binding.Exceptions.h"
#include "Binding.Properties.h"
#include "Settings.h"
#include "System.Services.h"
#include "System.SignalGuard.h"
#include "UI.Actions.h"
#include "UI.Application.h"
#include "MenuActions.h"
#include "UI.Settings.Intf.h"

#include <QAbstractButton>
#include <QAction>
#include <QMainWindow>

namespace {

ViewBinding::TBindingLog* GLog = nullptr;
// The binder of the factory running now, which takes over the undo of the factories it runs.
TViewBinder* GCurrentBinder = nullptr;

QString ClassOf(const QObject* Object) {
  return Object ? QString::fromLatin1(Object->metaObject()->className()) : QString();
}

// Does nothing without a log. The class names are stored as text because the entry's object
// pointers turn null when the objects die.
void Record(ViewBinding::TLogEntry::TKind Kind, const QObject* Source, const QString& SourceName, const QObject* Target,
            const QString& TargetName, const char* ChangeEvent = nullptr) {
  if (GLog)
    GLog->Entries.append({Kind, Source, ClassOf(Source), SourceName, Target, ClassOf(Target), TargetName,
                          ChangeEvent ? QLatin1String(ChangeEvent) : QString()});
}

// A missing object is a factory's fault as much as a missing name: it is raised the same way.
void RequireObjects(const QObject* Source, const char* SourceName, const QObject* Target, const char* TargetName) {
  if (!Source)
    throw EBindingException(QStringLiteral("No object to bind %1 from (to %2.%3)")
                                .arg(QLatin1String(SourceName), ClassOf(Target), QLatin1String(TargetName)));
  if (!Target)
    throw EBindingException(QStringLiteral("No object to bind %1.%2 to (as %3)")
                                .arg(ClassOf(Source), QLatin1String(SourceName), QLatin1String(TargetName)));
}

} // namespace

// Binders form a stack, so they must be destroyed in the reverse order of their making; otherwise
// GCurrentBinder would be set back to the wrong one.
TViewBinder::TViewBinder() : FOuter(GCurrentBinder) { GCurrentBinder = this; }

TViewBinder::~TViewBinder() {
  GCurrentBinder = FOuter;
  if (FDone)
    return;
  // The view's own bindings end with it; the steps undo the rest. Undo runs while an exception
  // unwinds: a step that fails must not end the program.
  delete FView.data();
  // Last step first, so that a command whose handler was replaced twice ends with the handler it
  // had before the first replacement.
  for (auto step = FUndo.rbegin(); step != FUndo.rend(); ++step)
    try {
      (*step)();
    } catch (...) {
    }
}

// Without an outer binder the undo steps are dropped and the bindings stay. With one they move to
// it, and are run if that binder is destroyed before its own Done.
void TViewBinder::Done() {
  FDone = true;
  if (FOuter) {
    // Queued ahead of this binder's steps, so the outer binder, which runs its list backwards,
    // deletes this view after undoing them. The QPointer makes it harmless if the view has gone by
    // then.
    if (FView)
      FOuter->FUndo.emplace_back([view = FView] { delete view.data(); });
    for (auto& step : FUndo)
      FOuter->FUndo.push_back(std::move(step));
  }
  FUndo.clear();
}

void TViewBinder::Step() {
  // Steps counts while FailAt is not negative. With FailAt 2 the first two steps see 0 and 1 and
  // pass, the third sees 2 and raises; Steps is then 3, so later steps pass again.
  if (GLog && GLog->FailAt >= 0 && GLog->Steps++ == GLog->FailAt)
    throw EBindingException(QStringLiteral("Binding %1 failed as the binding log asked").arg(GLog->FailAt));
}

void TViewBinder::Property(QObject* Source, const char* SourceProperty, QObject* Target, const char* TargetProperty,
                          const char* ChangeEvent) {
  Step();
  // Checked before the undo is queued, so a missing object leaves no step behind.
  RequireObjects(Source, SourceProperty, Target, TargetProperty);
  // The undo comes first: the engine may keep a binding whose first copy fails.
  FUndo.emplace_back([source = QPointer<QObject>(Source), sourceName = QString::fromLatin1(SourceProperty),
                      target = QPointer<QObject>(Target), targetName = QString::fromLatin1(TargetProperty),
                      changeEvent = ChangeEvent ? QString::fromLatin1(ChangeEvent) : QString()] {
    // Either object may have died since, for instance with the view deleted just before the steps
    // run; then there is nothing left to name to the engine.
    if (source && target)
      TPropertyBinding::Instance()->Remove(source, sourceName, target, targetName, changeEvent);
  });
  ViewBinding::Property(Source, SourceProperty, Target, TargetProperty, ChangeEvent);
}

void TViewBinder::Event(QObject* Source, const char* SourceEvent, QObject* Target, const char* Method) {
  Step();
  RequireObjects(Source, SourceEvent, Target, Method);
  const QString eventName = QLatin1String(SourceEvent);
  const QString methodName = QLatin1String(Method);
  // A binding made before (the engine refuses it twice) is not this binder's to undo.
  if (!TActionBinding::Instance()->Has(Source, eventName, Target, methodName))
    FUndo.emplace_back([source = QPointer<QObject>(Source), eventName, target = QPointer<QObject>(Target), methodName] {
      if (source && target)
        TActionBinding::Instance()->Remove(source, eventName, target, methodName);
    });
  ViewBinding::Event(Source, SourceEvent, Target, Method);
}

void TViewBinder::LinkButton(QAbstractButton* Button, QWidget* Commands, const char* Action) {
  Step();
  // Both connections end with the button, which goes with the view on failure.
  ViewBinding::LinkButton(Button, Commands, Action);
}

void TViewBinder::Handler(TDroqActionList* Commands, QWidget* Window, const char* Action, QObject* Target,
                         const char* Method, const TNotifyEvent& Handler) {
  Step();
  const QString name = QLatin1String(Action);
  TDroqAction* command = Commands ? Commands->GetItemByName(name) : nullptr;
  TMenuAction* windowAction = Window ? GetActionList(Window)->FindAction(name) : nullptr;
  // Both are looked up before either is changed, so a failure leaves the handlers as they were.
  // The message names the window if the command was found, else the view model, also when both are
  // missing.
  if (!command || !windowAction)
    throw EBindingException(QStringLiteral("Action %1 does not exist in the main %2")
                                .arg(name, command ? QStringLiteral("window") : QStringLiteral("view model")));
  // One saved handler serves both undo assignments: the window's action gets back the command's
  // former handler, not one read from itself.
  const TNotifyEvent before = command->OnExecute();
  command->SetOnExecute(Handler);
  // The window's action copied the command's handler when the main view made it.
  windowAction->SetOnExecute(Handler);
  FUndo.emplace_back(
      [command = QPointer<TDroqAction>(command), windowAction = QPointer<TMenuAction>(windowAction), before] {
        if (command)
          command->SetOnExecute(before);
        if (windowAction)
          windowAction->SetOnExecute(before);
      });
  Record(ViewBinding::TLogEntry::lkHandler, command, name, Target, QLatin1String(Method));
}

namespace ViewBinding {

void Property(QObject* Source, const char* SourceProperty, QObject* Target, const char* TargetProperty,
              const char* ChangeEvent) {
  RequireObjects(Source, SourceProperty, Target, TargetProperty);
  TPropertyBinding::Instance()->Add(Source, QLatin1String(SourceProperty), Target, QLatin1String(TargetProperty),
                                    ChangeEvent ? QLatin1String(ChangeEvent) : QString());
  // Recorded after Add, so a binding the engine refused by raising does not appear in the log.
  Record(TLogEntry::lkProperty, Source, QLatin1String(SourceProperty), Target, QLatin1String(TargetProperty),
         ChangeEvent);
}

void Event(QObject* Source, const char* SourceEvent, QObject* Target, const char* Method) {
  RequireObjects(Source, SourceEvent, Target, Method);
  TActionBinding::Instance()->Add(Source, QLatin1String(SourceEvent), Target, QLatin1String(Method));
  Record(TLogEntry::lkEvent, Source, QLatin1String(SourceEvent), Target, QLatin1String(Method));
}

void LinkButton(QAbstractButton* Button, QWidget* Commands, const char* Action) {
  const QString name = QLatin1String(Action);
  // Null Commands leaves action null too, and so ends in the same error as an unknown name.
  QAction* action = Commands ? GetActionList(Commands)->FindAction(name) : nullptr;
  if (!Button || !action)
    throw EBindingException(Button ? QStringLiteral("Action %1 does not exist in the main window").arg(name)
                                   : QStringLiteral("No button for action %1").arg(name));
  const auto follow = [Button, action] {
    Button->setEnabled(action->isEnabled());
    Button->setToolTip(action->toolTip());
  };
  // Run once by hand, because the changed signal reports later changes and would leave the button
  // with its old state until then.
  follow();
  // Button is the context object, so the connection ends when either the button or the action dies
  // and follow never runs with a dangling pointer.
  QObject::connect(action, &QAction::changed, Button, follow);
  // The click triggers the action rather than its handler, so a handler replaced later through
  // TViewBinder::Handler is the one that runs.
  QObject::connect(Button, &QAbstractButton::clicked, action,
                   [action] { RunFromSignal([action] { action->trigger(); }); });
  Record(TLogEntry::lkButton, Button, QString(), action, name);
}

// Null when the service is missing or its object is not a QObject. The cast is dynamic_cast
// because it goes sideways from the interface to another base of the same object.
QObject* SettingsObject() { return dynamic_cast<QObject*>(TryGetService<IUISettings>().get()); }

TQuenlorSettings* Settings() { return dynamic_cast<TQuenlorSettings*>(TryGetService<IUISettings>().get()); }

TBindingLog::TBindingLog() {
  // The log's address is held in one global, so a second log would take over the entries of the
  // first, and its destructor would switch logging off for both.
  Assert(GLog == nullptr, QStringLiteral("One binding log at a time"));
  GLog = this;
}

TBindingLog::~TBindingLog() { GLog = nullptr; }

} // namespace ViewBinding
