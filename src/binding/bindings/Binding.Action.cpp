/*
 * Connects Qt signals to methods chosen by name at run time, using the meta-object system.
 * TActionBinding::Add finds the signal, checks the target method against its parameters, and finds
 * or makes the record for that source and event; the record connects the signal to its
 * EventHandler slot and keeps the list of targets. CallHandlers then invokes the targets by stored
 * method index with raw argument pointers, so no types are checked at that point. Records go when
 * their last handler is removed or when the destroy observer reports their source. The module must
 * be started, and event types registered, before anything is bound.
 */
#include "Binding.Action.h"

#include "System.SignalGuard.h"
#include "System.SmartReferences.h"

namespace {

// The one engine: null before ActionBindingModuleStart and again after ActionBindingModuleStop.
std::unique_ptr<TActionBinding> GActionBinding;

QString ClassNameOf(const QMetaObject* Class) { return QString::fromLatin1(Class->className()); }

// Letter case is ignored, so "onclick" finds OnClick, and two methods that differ in case alone
// count as the same name.
bool SameName(const QByteArray& A, const QString& B) {
  return QString::fromLatin1(A).compare(B, Qt::CaseInsensitive) == 0;
}

// Signals pass this test as well as slots and invokable methods, and so do protected ones. Plain
// member functions are not in the meta-object and are not seen at all.
bool IsPublishedMethod(const QMetaMethod& Method) {
  return Method.methodType() != QMetaMethod::Constructor && Method.access() != QMetaMethod::Private;
}

// The counts are compared first, which keeps the index below within both lists. Types must be
// identical: an int parameter does not accept a double event, as no conversion takes place later.
bool MatchesParameters(const QMetaMethod& Method, const TEventType& EventType) {
  if (Method.parameterCount() != EventType.ParameterTypes.size())
    return false;
  for (int i = 0; i < Method.parameterCount(); ++i)
    if (Method.parameterMetaType(i) != EventType.ParameterTypes[i])
      return false;
  return true;
}

// The published method of that name; among overloads the one that takes the event's parameters.
QMetaMethod FindPublishedMethod(const QMetaObject* Class, const QString& MethodName, const TEventType* EventType) {
  // Kept as a fallback, so that the caller can report what differs instead of "not found". For an
  // event (int), Refresh(QString) followed by Refresh(int) gives the second; Refresh(QString)
  // alone is returned although it does not fit. Inherited methods have lower indexes and are met
  // before the class's own.
  QMetaMethod first;
  // QObject's own methods (deleteLater, destroyed...) are not the class's published methods.
  for (int i = QObject::staticMetaObject.methodCount(); i < Class->methodCount(); ++i) {
    const QMetaMethod method = Class->method(i);
    if (!IsPublishedMethod(method) || !SameName(method.name(), MethodName))
      continue;
    if (!EventType || MatchesParameters(method, *EventType))
      return method;
    if (!first.isValid())
      first = method;
  }
  return first;
}

} // namespace

// The name made here, such as "procedure(QObject*,int)", serves error messages; comparisons use
// the type lists.
TEventType TEventType::OfMethod(const QMetaMethod& Method) {
  TEventType result;
  QStringList names;
  for (int i = 0; i < Method.parameterCount(); ++i) {
    result.ParameterTypes.append(Method.parameterMetaType(i));
    names.append(QString::fromLatin1(Method.parameterTypeName(i)));
  }
  result.ReturnType = Method.returnMetaType();
  result.Name = QStringLiteral("procedure(%1)").arg(names.join(QLatin1Char(',')));
  return result;
}

QMetaMethod CheckMethodSignature(const TEventType& EventType, const QMetaObject* Class, const QString& MethodName) {
  // The overload is picked by parameters alone, so a method with fitting parameters but another
  // return type is chosen and then refused below.
  const QMetaMethod method = FindPublishedMethod(Class, MethodName, &EventType);
  if (!method.isValid())
    throw EBindingException(QStringLiteral("Method %1 not found in %2").arg(MethodName, ClassNameOf(Class)));
  const QString pair = MethodName + QStringLiteral(" and ") + EventType.Name;
  const QMetaType voidType = QMetaType::fromType<void>();
  // True when exactly one of the two is void, which gets its own message before two differing
  // non-void types are compared.
  if ((method.returnMetaType() == voidType) != (EventType.ReturnType == voidType))
    throw EBindingException(QStringLiteral("Method types do not match for ") + pair);
  if (method.returnMetaType() != EventType.ReturnType)
    throw EBindingException(QStringLiteral("Method return types do not match for ") + pair);
  // This and the next test can fail only if no overload fitted. For an event (int), a method
  // (int,int) fails here and a method (QString) fails at the types.
  if (method.parameterCount() != EventType.ParameterTypes.size())
    throw EBindingException(QStringLiteral("Number of parameters do not match for ") + pair);
  if (!MatchesParameters(method, EventType))
    throw EBindingException(QStringLiteral("Type of parameters do not match for ") + pair);
  return method;
}

QMetaMethod FindSignal(const QObject* Obj, const QString& Name) {
  const QMetaObject* meta = Obj->metaObject();
  // Starts at 0, unlike the search for target methods, so QObject's own signals such as destroyed
  // can be found. Parameters are not looked at: of overloaded signals, the one with the lowest
  // index is taken.
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() == QMetaMethod::Signal && SameName(method.name(), Name))
      return method;
  }
  return QMetaMethod();
}

// ---------------------------------------------------------------------------------------------------------------------

TActionTargetInfo::TActionTargetInfo(QObject* ATarget, const QString& ATargetMethodName)
    : TSourceBindInfo(ATarget, ATargetMethodName) {
  const QMetaMethod method = FindPublishedMethod(ATarget->metaObject(), ATargetMethodName, nullptr);
  Assert(
      method.isValid(),
      QStringLiteral("Published method not found: %1.%2").arg(ClassNameOf(ATarget->metaObject()), ATargetMethodName));
  // An index counted from the root class, as the metacall in Invoke expects, not one relative to
  // the declaring class.
  FMethodIndex = method.methodIndex();
}

// The call is direct and runs in the caller's thread. Nothing is copied, so what Args points to
// must live until the method returns.
void TActionTargetInfo::Invoke(void** Args) const {
  if (QObject* target = FSource.data())
    QMetaObject::metacall(target, QMetaObject::InvokeMetaMethod, FMethodIndex, Args);
}

// ---------------------------------------------------------------------------------------------------------------------

TActionSourceInfo::TActionSourceInfo(QObject* ASource, const QString& ASourceEventName)
    : TSourceBindInfo(ASource, ASourceEventName), FTargetInfos(true) {}

// A source that has died gives an invalid method, which AddHandler reports as a missing event.
QMetaMethod TActionSourceInfo::FindSourceSignal() const {
  QObject* source = Source();
  return source ? FindSignal(source, FSourcePropertyName) : QMetaMethod();
}

void TActionSourceInfo::AddHandler(QObject* ATarget, const QString& ATargetMethodName) {
  const QMetaObject* meta = metaObject();
  QMetaMethod handler;
  // The search starts at the record class's own methods, so EventHandler must be declared in the
  // concrete class itself; an inherited one is not found.
  for (int i = meta->methodOffset(); i < meta->methodCount() && !handler.isValid(); ++i)
    if (meta->method(i).name() == "EventHandler")
      handler = meta->method(i);
  if (!handler.isValid())
    throw EBindingException(QStringLiteral("Event handler not found for ") + ClassNameOf(meta));
  const QMetaMethod signal = FindSourceSignal();
  if (!signal.isValid())
    throw EBindingException(QStringLiteral("Change event not found"));
  // One connection serves all the targets. A second would run the whole list twice per emission.
  if (!FConnection)
    FConnection = QObject::connect(Source(), signal, this, handler);
  if (Has(ATarget, ATargetMethodName))
    throw Exception(QStringLiteral("Action binding already exists"));
  FTargetInfos.Add(new TActionTargetInfo(ATarget, ATargetMethodName));
}

void TActionSourceInfo::RemoveHandler(const QObject* ATarget, const QString& ATargetMethodName) {
  // Runs backwards so that a deletion does not shift entries still to be looked at. The record
  // stays connected even if this empties it; the caller tests Empty and unhooks.
  for (int i = FTargetInfos.Count() - 1; i >= 0; --i) {
    TActionTargetInfo* info = FTargetInfos.Items(i);
    if (info->SourceId() == ATarget && info->TargetMethodName().compare(ATargetMethodName, Qt::CaseInsensitive) == 0)
      FTargetInfos.Delete(i);
  }
}

bool TActionSourceInfo::Has(const QObject* ATarget, const QString& ATargetMethodName) const {
  for (int i = 0; i < FTargetInfos.Count(); ++i) {
    const TActionTargetInfo* info = FTargetInfos.Items(i);
    // The first test keeps a null ATarget from matching an entry whose target has died.
    if (info->Target() && info->Target() == ATarget &&
        info->TargetMethodName().compare(ATargetMethodName, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

// Leaves the connection alone as RemoveHandler does, so RemoveReference checks for an empty list
// afterwards.
void TActionSourceInfo::Remove(const QObject* Obj) {
  for (int i = FTargetInfos.Count() - 1; i >= 0; --i)
    if (FTargetInfos.Items(i)->References(Obj))
      FTargetInfos.Delete(i);
}

void TActionSourceInfo::Unhook() {
  if (FConnection)
    QObject::disconnect(FConnection);
  // The empty connection tests false, so a later AddHandler would connect again and a second
  // Unhook does nothing.
  FConnection = QMetaObject::Connection();
}

void TActionSourceInfo::CallHandlers(void** Args) {
  // A handler may remove handlers, or destroy this record, while the fan-out runs.
  QList<QPointer<TActionTargetInfo>> handlers;
  // The list is a copy, so a handler bound during the fan-out first runs at the next emission.
  handlers.reserve(FTargetInfos.Count());
  for (int i = 0; i < FTargetInfos.Count(); ++i)
    handlers.append(FTargetInfos.Items(i));
  // Qt's dispatch of the source's signal called in here: a failure stops at this frame.
  RunFromSignal(
      [&handlers, Args] {
        // Works on the local list and Args, never on this, so the loop can finish after a handler
        // has destroyed the record. If the first of three handlers unbinds the second, that
        // pointer turns null and the third runs next.
        for (const auto& handler : handlers)
          if (handler)
            handler->Invoke(Args);
      },
      SourceId());
}

// ---------------------------------------------------------------------------------------------------------------------

void TActionSourceInfoList::RemoveReference(const QObject* Obj) {
  // All buckets are searched, because records are hashed by source and Obj may be a target in any
  // of them.
  for (int b = 0; b < BucketCount; ++b) {
    auto& bucket = Bucket(b);
    for (int i = bucket.Count() - 1; i >= 0; --i) {
      // The count is read again on each pass, so an index left past the end by a bucket that has
      // shrunk meanwhile is skipped.
      if (i >= bucket.Count())
        continue;
      auto* record = static_cast<TActionSourceInfo*>(bucket.Items(i));
      // Must come before the Empty test. If a button's event serves two view models, the death of
      // the first leaves the record with one handler; the death of the second empties it, and the
      // record goes.
      record->Remove(Obj);
      if (record->References(Obj) || record->Empty()) {
        // Disconnected first, so that no signal reaches a record on its way out.
        record->Unhook();
        bucket.Delete(i);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------------

TActionBinding::TActionBinding() { AddDestroyObserver(TNotifyEvent(this, &TActionBinding::ObjectDestroyed)); }

// Names the same object and method as the constructor did, so that no notice of a destroyed object
// reaches an engine that is gone.
TActionBinding::~TActionBinding() { RemoveDestroyObserver(TNotifyEvent(this, &TActionBinding::ObjectDestroyed)); }

TActionBinding* TActionBinding::Instance() {
  Assert(GActionBinding != nullptr, QStringLiteral("Action binding is not started"));
  return GActionBinding.get();
}

void TActionBinding::RegisterEventHandler(const TEventType& TypeInfo, const QMetaObject* ActionSourceInfoClass,
                                          TEventHandler::TFactory Factory) {
  // Throws before the row is added, so a class whose EventHandler does not fit leaves the registry
  // unchanged.
  CheckMethodSignature(TypeInfo, ActionSourceInfoClass, QStringLiteral("EventHandler"));
  // Rows are held by pointer, so one obtained from FindEventHandler stays valid while the vector
  // grows. A second row for the same signature is accepted, but the older one keeps being found.
  FEventHandlers.push_back(std::make_unique<TEventHandler>(TypeInfo, ActionSourceInfoClass, std::move(Factory)));
}

const TEventHandler* TActionBinding::FindEventHandler(const TEventType& TypeInfo) const {
  for (const auto& row : FEventHandlers)
    if (row->TypeInfo.SameSignature(TypeInfo))
      return row.get();
  return nullptr;
}

void TActionBinding::Add(QObject* ASource, const QString& ASourceEventName, QObject* ATarget,
                         const QString& ATargetMethodName) {
  Assert(ASource != nullptr && ATarget != nullptr);
  if (ASourceEventName.compare(QLatin1String("OnDestroy"), Qt::CaseInsensitive) == 0)
    throw Exception(QStringLiteral("OnDestroy cannot be bound"));
  const QMetaMethod signal = FindSignal(ASource, ASourceEventName);
  if (!signal.isValid())
    throw EBindingException(
        QStringLiteral("Method not found %1.%2").arg(ClassNameOf(ASource->metaObject()), ASourceEventName));
  // Every handler is checked, not only the first: a method called with arguments of other types would
  // read garbage.
  TEventType eventType = TEventType::OfMethod(signal);
  // A missing row is not an error yet: the target is checked first, and the row is needed only to
  // make a new record. If there is one, its registered name replaces the generated one in
  // messages.
  const TEventHandler* row = FindEventHandler(eventType);
  if (row)
    eventType.Name = row->TypeInfo.Name;
  CheckMethodSignature(eventType, ATarget->metaObject(), ATargetMethodName);
  auto* record = static_cast<TActionSourceInfo*>(FActionSourceInfos.FindFirst(ASource, ASourceEventName));
  if (!record) {
    if (!row)
      throw EBindingException(QStringLiteral("Event handler not found for ") + eventType.Name);
    // Ownership passes from the factory's unique_ptr to the list. Binding Refresh and then Save to
    // one button's OnClick makes a record the first time and finds it the second, adding just a
    // handler.
    record = row->Factory(ASource, ASourceEventName).release();
    FActionSourceInfos.Add(record);
  }
  // Source and target are both tracked, as the death of either must end the binding through
  // ObjectDestroyed.
  TrackObject(ASource);
  TrackObject(ATarget);
  record->AddHandler(ATarget, ATargetMethodName);
}

void TActionBinding::Remove(QObject* ASource, const QString& ASourceEventName, QObject* ATarget,
                            const QString& ATargetMethodName) {
  auto* record = static_cast<TActionSourceInfo*>(FActionSourceInfos.FindFirst(ASource, ASourceEventName));
  if (!record)
    return;
  record->RemoveHandler(ATarget, ATargetMethodName);
  // The last handler takes the record with it, so the next Add for this event makes and connects a
  // new one. An unknown target changes nothing.
  if (record->Empty()) {
    record->Unhook();
    FActionSourceInfos.Remove(record);
  }
}

bool TActionBinding::Has(QObject* ASource, const QString& ASourceEventName, QObject* ATarget,
                         const QString& ATargetMethodName) const {
  const auto* record = static_cast<TActionSourceInfo*>(FActionSourceInfos.FindFirst(ASource, ASourceEventName));
  return record && record->Has(ATarget, ATargetMethodName);
}

void TActionBinding::RemoveBindingsForObject(const QObject* Obj) { FActionSourceInfos.RemoveReference(Obj); }

void TActionBinding::ObjectDestroyed(QObject* Sender) { RemoveBindingsForObject(Sender); }

// A repeated start keeps the existing engine with its registered types and bindings.
void ActionBindingModuleStart() {
  if (!GActionBinding)
    GActionBinding = std::make_unique<TActionBinding>();
}

// Destroys the registered event types along with the bindings, so after a new start the modules
// must register theirs again.
void ActionBindingModuleStop() { GActionBinding.reset(); }
