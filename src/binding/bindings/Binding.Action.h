#pragma once
// Action binding by name: a signal of one object (the source: a view, a control, a model) is connected
// to a published method (Q_INVOKABLE or slot) of another object (the target: usually a view model), so
// that "OnClick" of a button runs "Refresh" of a view model without either knowing the other. Several
// targets may listen to one source event; they run in the order in which they were bound.
//
// Each event type (a signal's parameter list, such as (QObject* Sender) for TNotifyEvent) has an
// event-source class whose slot EventHandler takes exactly those parameters and calls the targets in
// turn. Modules register the event types they define when they start. A target method must take the
// event's parameter types; parameters that a handler may change ("var" parameters) are pointers, so
// every handler sees what an earlier one wrote, and the source sees the last value.
//
// Handlers of a destroyed target or source vanish by themselves. Main thread only.

#include "Binding.Base.h"
#include "Binding.Exceptions.h"

#include <QList>
#include <QMetaMethod>
#include <QMetaType>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

// The type of an event: its name, its parameter types and its return type (void for every event).
class TEventType {
public:
  TEventType() = default;
  TEventType(const QString& AName, const QList<QMetaType>& AParameterTypes,
             QMetaType AReturnType = QMetaType::fromType<void>())
      : Name(AName), ParameterTypes(AParameterTypes), ReturnType(AReturnType) {}

  template <class... Args> static TEventType Of(const QString& AName) {
    return TEventType(AName, {QMetaType::fromType<Args>()...});
  }
  // The type of a signal; its name is the signal's parameter list.
  static TEventType OfMethod(const QMetaMethod& Method);

  // The same parameter and return types; names are not compared.
  bool SameSignature(const TEventType& Other) const {
    return ParameterTypes == Other.ParameterTypes && ReturnType == Other.ReturnType;
  }

  QString Name;
  QList<QMetaType> ParameterTypes;
  QMetaType ReturnType = QMetaType::fromType<void>();
};

// Raises EBindingException unless Class has a published method MethodName with the signature of
// EventType: "Method %M not found in %C", "Method types do not match for ", "Method return types do
// not match for ", "Number of parameters do not match for ", "Type of parameters do not match for "
// + method + " and " + event type. Parameter names are not compared. Answers the method.
QMetaMethod CheckMethodSignature(const TEventType& EventType, const QMetaObject* Class, const QString& MethodName);

// One target handler: the target object (the entry's source) and its published method.
class TActionTargetInfo : public TSourceBindInfo {
  Q_OBJECT

public:
  // Fails an assertion "Published method not found: %C.%M" when the target has no such method.
  TActionTargetInfo(QObject* ATarget, const QString& ATargetMethodName);

  QObject* Target() const { return Source(); }
  QString TargetMethodName() const { return SourcePropertyName(); }
  // Calls the method with the event's arguments (Args[0] is the return slot, then one pointer per
  // argument); nothing when the target has died.
  void Invoke(void** Args) const;

private:
  int FMethodIndex = -1;
};

// One hooked source event and its handlers, in the order of binding. Each subclass has a slot
// EventHandler with exactly the signature of one event type; the source's signal is connected to it.
class TActionSourceInfo : public TSourceBindInfo {
  Q_OBJECT

public:
  TActionSourceInfo(QObject* ASource, const QString& ASourceEventName);

  QString SourceEventName() const { return SourcePropertyName(); }
  // Connects the source's signal to EventHandler (once) and appends the handler.
  void AddHandler(QObject* ATarget, const QString& ATargetMethodName);
  // Deletes every handler with that target and method name (letter case ignored).
  void RemoveHandler(const QObject* ATarget, const QString& ATargetMethodName);
  bool Has(const QObject* ATarget, const QString& ATargetMethodName) const;
  // Deletes every handler whose target is Obj.
  void Remove(const QObject* Obj);
  bool Empty() const { return FTargetInfos.Count() == 0; }
  int HandlerCount() const { return FTargetInfos.Count(); }
  // Disconnects the source's signal.
  void Unhook();

protected:
  // The fan-out: calls the handlers present when it starts, first to last, each with Args. A handler
  // removed meanwhile is skipped. An exception ends the fan-out and never passes on through Qt's
  // dispatch: it goes back to a source that emitted through EmitRaising, else to the program's
  // exception handler.
  void CallHandlers(void** Args);
  template <class... A> void CallHandlers(A... Arguments) {
    void* args[] = {nullptr, const_cast<void*>(static_cast<const void*>(&Arguments))...};
    CallHandlers(args);
  }

private:
  QMetaMethod FindSourceSignal() const;

  TDroqObjectList<TActionTargetInfo> FTargetInfos;
  QMetaObject::Connection FConnection;
};

// One row of the event-type registry: the event type and the source class that serves it.
class TEventHandler {
public:
  using TFactory = std::function<std::unique_ptr<TActionSourceInfo>(QObject*, const QString&)>;

  TEventHandler(const TEventType& ATypeInfo, const QMetaObject* AActionSourceInfoClass, TFactory AFactory)
      : TypeInfo(ATypeInfo), ActionSourceInfoClass(AActionSourceInfoClass), Factory(std::move(AFactory)) {}

  TEventType TypeInfo;
  const QMetaObject* ActionSourceInfoClass;
  TFactory Factory;
};

// The hooked source events, hashed by source like the property bindings.
class TActionSourceInfoList : public TBindInfoList {
public:
  // Deletes Obj's handlers from every record, then every record whose source is Obj or that has no
  // handler left, unhooking its source's event.
  void RemoveReference(const QObject* Obj) override;
};

class TActionBinding : public QObject {
  Q_OBJECT

public:
  TActionBinding();
  ~TActionBinding() override;

  // The engine that every caller uses; made by ActionBindingModuleStart.
  static TActionBinding* Instance();

  // Checks that TClass's EventHandler has the signature of TypeInfo, then appends the row. Called from
  // module start-up.
  void RegisterEventHandler(const TEventType& TypeInfo, const QMetaObject* ActionSourceInfoClass,
                            TEventHandler::TFactory Factory);
  template <class TClass> void RegisterEventHandler(const TEventType& TypeInfo) {
    RegisterEventHandler(TypeInfo, &TClass::staticMetaObject, [](QObject* Source, const QString& EventName) {
      return std::unique_ptr<TActionSourceInfo>(std::make_unique<TClass>(Source, EventName));
    });
  }
  // The first row (oldest first) for the event type, or null.
  const TEventHandler* FindEventHandler(const TEventType& TypeInfo) const;

  // Binds: ATarget's method runs every time ASource emits the signal named ASourceEventName.
  void Add(QObject* ASource, const QString& ASourceEventName, QObject* ATarget, const QString& ATargetMethodName);
  // Unbinds one handler; nothing when the event is not hooked.
  void Remove(QObject* ASource, const QString& ASourceEventName, QObject* ATarget, const QString& ATargetMethodName);
  bool Has(QObject* ASource, const QString& ASourceEventName, QObject* ATarget, const QString& ATargetMethodName) const;
  // Drops every handler whose target is Obj and every hooked event whose source is Obj.
  void RemoveBindingsForObject(const QObject* Obj);

  int Count() const { return FActionSourceInfos.Count(); }

private:
  void ObjectDestroyed(QObject* Sender);

  TActionSourceInfoList FActionSourceInfos;
  std::vector<std::unique_ptr<TEventHandler>> FEventHandlers;
};

// A signal of Obj named Name (letter case ignored), or an invalid method.
QMetaMethod FindSignal(const QObject* Obj, const QString& Name);

// Registers an event-source class with the engine that every caller uses.
template <class TClass> void RegisterEventHandler(const TEventType& TypeInfo) {
  TActionBinding::Instance()->RegisterEventHandler<TClass>(TypeInfo);
}

void ActionBindingModuleStart();
void ActionBindingModuleStop();
