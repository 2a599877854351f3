#pragma once
// The one view binding: the main window's and the tab views' factories bind through it. A factory names each end through its accessor
// (DROQ_PROPERTY(view, Selected), DROQ_METHOD(vm, Refresh)) and each event through its signal
// (&TView::OnChange), so the compiler checks that the names exist and that the value or the event's
// parameters fit; the binding itself goes through the binding engines, which keep the behaviour of a
// binding by name (notices, change events, converters, the end of a binding with its objects).
// A binder undoes what it made when the factory does not finish: the bindings go, the view goes, the
// commands get their handlers back, and so do the bindings of the factories it ran meanwhile. A tab
// is bound whole or not at all.

#include "SysUtils.h"
#include "System.Collections.h"
#include "System.Events.h"

#include <QFont>
#include <QList>
#include <QMetaMethod>
#include <QPointer>
#include <QString>
#include <functional>
#include <type_traits>
#include <vector>

class QAbstractButton;
class TFont;
class TQuenlorSettings;
class QObject;
class QWidget;
class TDroqActionList;

namespace ViewBinding {

// One published property of Object: its name, and how C++ reads (Get) and writes (Set) it.
template <class O, class Get, class Set> struct TProperty {
  O* Object;
  const char* Name;
};
template <class O, class Get, class Set> TProperty<O, Get, Set> MakeProperty(O* Object, const char* Name, Get, Set) {
  return {Object, Name};
}
// A property whose setter does not follow the house names (a widget's setFont).
template <class O, class V, class C> auto QtProperty(O* Object, const char* Name, void (C::*Setter)(V)) {
  static_assert(std::is_base_of_v<C, O>, "the setter is not the object's");
  return MakeProperty(Object, Name, nullptr, [Setter](O* o, V v) { (o->*Setter)(v); });
}

// One published method of Object (a slot or Q_INVOKABLE) and how C++ calls it.
template <class O, class Call> struct TMethod {
  O* Object;
  const char* Name;
};
template <class O, class Call> TMethod<O, Call> MakeMethod(O* Object, const char* Name, Call) { return {Object, Name}; }

// The parameters of a signal, to check a method against them.
template <class> struct TSignal;
template <class C, class... A> struct TSignal<void (C::*)(A...)> {
  using Class = C;
  template <class Call, class O> static constexpr bool Calls = std::is_invocable_v<Call, O*, A...>;
};

// A value the engines convert where C++ does not: the shell's converter gives a QFont property a
// TFont's look.
template <class V, class Set, class T> struct TConverted : std::false_type {};
template <class Set, class T>
struct TConverted<TFont*, Set, T> : std::bool_constant<std::is_invocable_v<Set, T*, QFont>> {};
// An object held as a QObject goes to a narrower object pointer when it is of that class.
template <class Set, class T>
struct TConverted<QObject*, Set, T> : std::bool_constant<std::is_invocable_v<Set, T*, std::nullptr_t>> {};

template <class Signal> QByteArray SignalName(Signal Event) { return QMetaMethod::fromSignal(Event).name(); }

} // namespace ViewBinding

// Object's published property Name: its getter Name() and its setter SetName(), the house's names.
#define DROQ_PROPERTY(Object, Name)                                                                                    \
  ::ViewBinding::MakeProperty((Object), #Name, [](auto* o) -> decltype(o->Name()) { return o->Name(); },                \
                             [](auto* o, auto&& v) -> decltype(o->Set##Name(std::forward<decltype(v)>(v))) {           \
                               return o->Set##Name(std::forward<decltype(v)>(v));                                      \
                             })
// Object's published method Name.
#define DROQ_METHOD(Object, Name)                                                                                      \
  ::ViewBinding::MakeMethod((Object), #Name,                                                                            \
                           [](auto* o, auto&&... a) -> decltype(o->Name(std::forward<decltype(a)>(a)...)) {            \
                             return o->Name(std::forward<decltype(a)>(a)...);                                          \
                           })

class TViewBinder {
public:
  TViewBinder();
  TViewBinder(const TViewBinder&) = delete;
  TViewBinder& operator=(const TViewBinder&) = delete;
  // Without Done, undoes every step, the last first.
  ~TViewBinder();

  // The view the factory made: freed when the binding does not finish.
  template <class V> V* Own(V* View) {
    FView = View;
    return View;
  }
  // From's value goes to To, now and whenever From's object tells of a change of it (an observable
  // object's notice, or the signal ChangeEvent of an object that is not observable).
  template <class S, class SG, class SS, class T, class TG, class TS>
  void Property(const ViewBinding::TProperty<S, SG, SS>& From, const ViewBinding::TProperty<T, TG, TS>& To) {
    CheckProperty<S, SG, T, TS>();
    Property(From.Object, From.Name, To.Object, To.Name);
  }
  template <class S, class SG, class SS, class T, class TG, class TS, class Signal>
  void Property(const ViewBinding::TProperty<S, SG, SS>& From, const ViewBinding::TProperty<T, TG, TS>& To,
                Signal ChangeEvent) {
    CheckProperty<S, SG, T, TS>();
    static_assert(std::is_base_of_v<typename ViewBinding::TSignal<Signal>::Class, S>,
                  "the change event is not the source's");
    Property(From.Object, From.Name, To.Object, To.Name, ViewBinding::SignalName(ChangeEvent).constData());
  }
  // Source's event runs To's method.
  template <class S, class Signal, class T, class Call>
  void Event(S* Source, Signal SourceEvent, const ViewBinding::TMethod<T, Call>& To) {
    static_assert(std::is_base_of_v<typename ViewBinding::TSignal<Signal>::Class, S>, "the event is not the source's");
    static_assert(ViewBinding::TSignal<Signal>::template Calls<Call, T>,
                  "the target has no method of that name that takes the event's parameters");
    Event(Source, ViewBinding::SignalName(SourceEvent).constData(), To.Object, To.Name);
  }
  // A typed connection that is no binding by name (the main form's activation); it goes with the binder.
  template <class S, class Signal, class Receiver, class Slot>
  void Connect(S* Source, Signal SourceEvent, Receiver* Context, Slot Call) {
    const QMetaObject::Connection connection = QObject::connect(Source, SourceEvent, Context, std::move(Call));
    FUndo.emplace_back([connection] { QObject::disconnect(connection); });
  }

  // By name, for names that come from data; the factories bind through the typed forms above.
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
  // Everything is bound: the binder keeps it. Inside another binder (a factory that runs the
  // factories of its parts), the outer one takes the undo over, until it is done itself.
  void Done();

private:
  template <class S, class SG, class T, class TS> static void CheckProperty() {
    static_assert(std::is_invocable_v<SG, S*>, "the source has no getter of that name");
    if constexpr (std::is_invocable_v<SG, S*>)
      static_assert(std::is_invocable_v<TS, T*, std::invoke_result_t<SG, S*>> ||
                        ViewBinding::TConverted<std::invoke_result_t<SG, S*>, TS, T>::value,
                    "the target has no setter of that name that takes the source's value");
  }
  // Raises when a test asked the binding log to fail here.
  void Step();

  bool FDone = false;
  TViewBinder* FOuter = nullptr;
  QPointer<QObject> FView;
  std::vector<std::function<void()>> FUndo;
};

namespace ViewBinding {

// One binding through the engines, raising as they do (and for a missing object); no undo. Factories
// that make a view bind through a TViewBinder, which adds the undo.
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
// The same, as its class.
TQuenlorSettings* Settings();

// One binding as a binder made it.
struct TLogEntry {
  enum TKind { lkProperty, lkEvent, lkButton, lkHandler };
  TKind Kind;
  // Null once the object is gone (a view freed when its binding failed).
  QPointer<const QObject> Source;
  QString SourceClass;
  QString SourceName;
  QPointer<const QObject> Target;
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
  // When not negative, the binding of that index (from 0, counting every binder's steps) raises
  // instead of binding: a test's way to fail a factory midway.
  int FailAt = -1;
  int Steps = 0;
};

} // namespace ViewBinding
