#pragma once
// Binding by name for the tab view factories. Every binding goes through the binding engines, so a
// name that an object does not publish raises the engine's error, which names the class and the name.
// A binder undoes what it made when the factory does not finish: the bindings go, the view goes, the
// commands get their handlers back. A tab is bound whole or not at all.

#include "SysUtils.h"
#include "System.Collections.h"
#include "System.Events.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QObject;
class QWidget;
class TDroqActionList;

class TTabBinder {
public:
  TTabBinder() = default;
  TTabBinder(const TTabBinder&) = delete;
  TTabBinder& operator=(const TTabBinder&) = delete;
  // Without Done, undoes every step, the last first.
  ~TTabBinder();

  // The view the factory made: freed when the binding does not finish.
  template <class V> V* Own(V* View) {
    FView = View;
    return View;
  }
  // Source's property to Target's; with ChangeEvent the binding follows that signal of Source.
  void Property(QObject* Source, const char* SourceProperty, QObject* Target, const char* TargetProperty,
                const char* ChangeEvent = nullptr);
  // Source's event (a signal) runs Target's published method.
  void Event(QObject* Source, const char* SourceEvent, QObject* Target, const char* Method);
  // The button runs the window's action Action and follows its state, as a control given an action
  // does. Raises when the window has no such action.
  void LinkButton(QAbstractButton* Button, QWidget* Commands, const char* Action);
  // The command Action of Commands (the main view model's list) and the window's action of that name
  // both run Handler (the method Method of Target) from now on. Raises when either is missing.
  void Handler(TDroqActionList* Commands, QWidget* Window, const char* Action, QObject* Target, const char* Method,
               const TNotifyEvent& Handler);
  // Everything is bound: the binder keeps it.
  void Done() {
    FDone = true;
    FUndo.clear();
  }

private:
  bool FDone = false;
  QPointer<QObject> FView;
  std::vector<std::function<void()>> FUndo;
};

namespace TabBinding {

// One binding through the engines, raising as they do (and for a missing object); no undo. Factories
// that make a view bind through a TTabBinder, which adds the undo.
// Source's property to Target's; with ChangeEvent the binding follows that signal of Source.
void Property(QObject* Source, const char* SourceProperty, QObject* Target, const char* TargetProperty,
              const char* ChangeEvent = nullptr);
// Source's event (a signal) runs Target's published method.
void Event(QObject* Source, const char* SourceEvent, QObject* Target, const char* Method);
// The button runs the window's action Action and follows its state and hint, as a control given an
// action does; both links end with the button. Raises when the window has no such action.
void LinkButton(QAbstractButton* Button, QWidget* Commands, const char* Action);

// The object, or the invalid-cast error.
template <class T> T* Cast(QObject* Object) {
  auto* result = qobject_cast<T*>(Object);
  if (!result)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return result;
}

// The settings object the tabs bind to (its IUISettings service).
QObject* SettingsObject();
// The window whose actions the tab views use: the main view's frame, where it built its menus, or
// the main form.
QWidget* CommandsWindow();

// One binding as a binder made it.
struct TLogEntry {
  enum TKind { lkProperty, lkEvent, lkButton, lkHandler };
  TKind Kind;
  const QObject* Source;
  QString SourceClass;
  QString SourceName;
  const QObject* Target;
  QString TargetClass;
  QString TargetName;
  QString ChangeEvent;
};

// While one exists, every binding a binder makes is appended to Entries, in order. Tests list the
// bindings of a factory with it.
class TBindingLog {
public:
  TBindingLog();
  ~TBindingLog();
  TBindingLog(const TBindingLog&) = delete;
  TBindingLog& operator=(const TBindingLog&) = delete;

  QList<TLogEntry> Entries;
};

} // namespace TabBinding
