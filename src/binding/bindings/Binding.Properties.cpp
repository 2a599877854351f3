/*
 * Carries changes of published properties to bound targets and to stored key=value lines. A notice
 * or signal from a source reaches the engine, which filters its list of bindings by that source
 * and lets each one update its target. A property binding fixes both properties and the converter
 * when it is constructed, whereas a persisted one looks its property up at each update. Objects
 * that take part are tracked, so that their destruction ends the bindings through the destroy
 * observer. The module start has to run before the engine is asked for.
 */
#include "Binding.Properties.h"

#include "Binding.PersistedProperties.Intf.h"
#include "System.Logging.h"
#include "System.NotifyProperty.h"
#include "System.ScopeGuard.h"
#include "System.SmartReferences.h"

#include <QMetaObject>
#include <memory>

namespace {

std::unique_ptr<TPropertyBinding> GPropertyBinding;

QString ClassNameOf(const QObject* Obj) { return QString::fromLatin1(Obj->metaObject()->className()); }

// The index of the line "Key=..." (key letter case ignored), or -1.
qsizetype IndexOfName(const QStringList& Lines, const QString& Key) {
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    const QString& line = Lines[i];
    // The size test comes first so that at() stays inside the line. For Key "Width", "width=10"
    // matches because position 5 holds '=', while "WidthMax=10" has 'M' there and is passed over.
    if (line.size() > Key.size() && line.at(Key.size()) == QLatin1Char('=') &&
        QStringView(line).left(Key.size()).compare(Key, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

// The value as the settings keep it; empty when it has none.
QString ValueToText(const QVariant& Value) {
  // An empty text makes SetPersistedValue drop the key, so a later restore leaves the property as
  // it is.
  if (!Value.isValid())
    return QString();
  // QVariant's own text for a bool is lower case, so the capitalised words are spelled out.
  if (Value.metaType() == QMetaType::fromType<bool>())
    return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  return Value.toString();
}

} // namespace

QMetaProperty FindPublishedProperty(const QObject* Obj, const QString& PropertyName) {
  const QMetaObject* meta = Obj->metaObject();
  // QObject's own objectName is not a published property.
  const int first = QObject::staticMetaObject.propertyCount();
  // indexOfProperty is case-sensitive and answers -1 for an unknown name. Both -1 and the indexes
  // of QObject's own properties lie below first and lead on to the search that ignores case.
  const int exact = meta->indexOfProperty(PropertyName.toLatin1().constData());
  if (exact >= first)
    return meta->property(exact);
  // Indexes run from base class to derived class, so among names that differ only in letter case
  // the one nearest the base wins.
  for (int i = first; i < meta->propertyCount(); ++i)
    if (QString::fromLatin1(meta->property(i).name()).compare(PropertyName, Qt::CaseInsensitive) == 0)
      return meta->property(i);
  throw EBindingException(QStringLiteral("Property %1 does not exist in class %2").arg(PropertyName, ClassNameOf(Obj)));
}

// ---------------------------------------------------------------------------------------------------------------------

TPropertyBindInfo::TPropertyBindInfo(QObject* ASource, const QString& ASourcePropertyName, QObject* ATarget,
                                     const QString& ATargetPropertyName)
    : TBindInfo(ASource, ASourcePropertyName), FTargetId(ATarget), FTarget(ATarget),
      FTargetPropertyName(ATargetPropertyName), FSourceProperty(FindPublishedProperty(ASource, ASourcePropertyName)),
      FTargetProperty(FindPublishedProperty(ATarget, ATargetPropertyName)),
      FConverter(FindPropertyConverter(FSourceProperty, FTargetProperty)),
      FSourceIsObject(IsObjectProperty(FSourceProperty)) {
  // UpdateTarget calls the converter without a null test, so a pair that no converter handles must
  // not get past construction.
  if (!FConverter)
    RaiseUnhandledConversion(FSourceProperty.typeName(), FTargetProperty.typeName());
}

TPropertyBindInfo::~TPropertyBindInfo() {
  if (FDestroyed)
    *FDestroyed = true;
}

// Obj is compared with the raw address because a QPointer turns null during its object's
// destruction and could no longer be matched.
void TPropertyBindInfo::ClearObjectReferences(QObject* Obj) {
  if (!Obj || Obj != FLastValueId)
    return;
  // Cleared before the write, so that a second notice for the same object arriving during it finds
  // nothing left to do.
  FLastValue = nullptr;
  FLastValueId = nullptr;
  // A dying target is not written to.
  if (QObject* target = FTarget.data(); target && target != Obj)
    FTargetProperty.write(target, QVariant(FTargetProperty.metaType()));
}

void TPropertyBindInfo::UpdateTarget() {
  QObject* source = FSource.data();
  QObject* target = FTarget.data();
  // With bindings A to B and B to A, a change of A runs the first, and the notice from B runs the
  // second. Should that write A again, the new notice meets the first binding still updating and
  // ends here.
  if (!source || !target || FUpdating)
    return;
  // The update may end this binding (a setter that destroys one of the ends): members are touched
  // afterwards only while it lives.
  bool destroyed = false;
  // The flag is a local because it has to outlast this object when the destructor sets it.
  FDestroyed = &destroyed;
  FUpdating = true;
  // The guard also covers a converter that throws: FUpdating left set would silence this binding
  // for good.
  auto done = ScopeExit([&] {
    if (!destroyed) {
      FUpdating = false;
      FDestroyed = nullptr;
    }
  });
  FConverter->UpdateProperty(source, FSourceProperty, target, FTargetProperty);
  if (!FSourceIsObject || destroyed || !FSource)
    return;
  // The object the source holds now is remembered and tracked, so that its destruction reaches
  // ClearObjectReferences and the target can be emptied. It replaces the one remembered before,
  // whose later end no longer concerns this binding.
  QObject* value = qvariant_cast<QObject*>(FSourceProperty.read(FSource.data()));
  FLastValue = value;
  FLastValueId = value;
  TrackObject(value);
}

// ---------------------------------------------------------------------------------------------------------------------

TPersistBindInfo::TPersistBindInfo(QObject* ASource, const QString& ASourcePropertyName, const QString& AKey,
                                   TPropertyBinding* AEngine)
    : TBindInfo(ASource, ASourcePropertyName), FKey(AKey), FEngine(AEngine) {}

void TPersistBindInfo::UpdateTarget() {
  QObject* source = FSource.data();
  if (!source)
    return;
  const QMetaProperty property = FindPublishedProperty(source, FSourcePropertyName);
  // Enumerations and sets are stored by name, a set as "A|B", so the stored text does not depend
  // on their ordinals.
  FEngine->SetPersistedValue(FKey, ValueToText(ReadPropertyValue(source, property, true)));
}

// ---------------------------------------------------------------------------------------------------------------------

TPropertyBinding::TPropertyBinding() { AddDestroyObserver(TNotifyEvent(this, &TPropertyBinding::ObjectDestroyed)); }

// Takes back the registration made in the constructor; the event is built again from the same
// object and method, which identify it.
TPropertyBinding::~TPropertyBinding() { RemoveDestroyObserver(TNotifyEvent(this, &TPropertyBinding::ObjectDestroyed)); }

TPropertyBinding* TPropertyBinding::Instance() {
  // The engine exists only between the module's start and stop, so the pointer must not be kept
  // beyond the stop.
  Assert(GPropertyBinding != nullptr, QStringLiteral("Property binding is not started"));
  return GPropertyBinding.get();
}

// A source without the interface is passed over silently; its later changes are seen only through
// a change event or a call of ComponentChange.
void TPropertyBinding::ObserveSource(QObject* Source) {
  if (auto* observable = qobject_cast<INotifyPropertyChanged*>(Source))
    observable->AddObserver(TPropertyChangedEvent(this, &TPropertyBinding::PropertyChanged));
}

// Only the name is compared, not the parameters, so the first of several overloaded signals is
// taken. An ordinary method or a property of that name merely selects the error text: "is not
// TNotifyEvent" instead of "is not published".
QMetaMethod TPropertyBinding::FindChangeEvent(const QObject* Source, const QString& ChangeEvent) const {
  const QMetaObject* meta = Source->metaObject();
  bool published = false;
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (QString::fromLatin1(method.name()).compare(ChangeEvent, Qt::CaseInsensitive) != 0)
      continue;
    if (method.methodType() == QMetaMethod::Signal)
      return method;
    published = true;
  }
  for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount() && !published; ++i)
    published = QString::fromLatin1(meta->property(i).name()).compare(ChangeEvent, Qt::CaseInsensitive) == 0;
  throw EBindingException(ClassNameOf(Source) + QLatin1Char('.') + ChangeEvent +
                          (published ? QStringLiteral(" is not TNotifyEvent") : QStringLiteral(" is not published")));
}

void TPropertyBinding::TakeOverChangeEvent(QObject* Source, const QString& ChangeEvent) {
  if (ChangeEvent.isEmpty())
    return;
  const QMetaMethod signal = FindChangeEvent(Source, ChangeEvent);
  const auto key = qMakePair(static_cast<const QObject*>(Source), signal.methodIndex());
  // One connection serves all bindings of the source that name this signal. Connecting again would
  // run the slot twice for each emission.
  if (FChangeEvents.contains(key))
    return;
  // The slot takes no arguments, so Qt can connect it to a signal with any parameters.
  static const QMetaMethod slot =
      staticMetaObject.method(staticMetaObject.indexOfSlot(QMetaObject::normalizedSignature("ChangeEventFired()")));
  QObject::connect(Source, signal, this, slot);
  FChangeEvents.insert(key);
}

void TPropertyBinding::Add(QObject* ASource, const QString& ASourcePropertyName, QObject* ATarget,
                           const QString& ATargetPropertyName, const QString& ChangeEvent) {
  Assert(ASource != nullptr && ATarget != nullptr);
  // Both names are checked first, so a misspelt one raises before an observer or a connection is
  // made.
  FindPublishedProperty(ASource, ASourcePropertyName);
  FindPublishedProperty(ATarget, ATargetPropertyName);
  ObserveSource(ASource);
  TakeOverChangeEvent(ASource, ChangeEvent);
  auto* info = new TPropertyBindInfo(ASource, ASourcePropertyName, ATarget, ATargetPropertyName);
  FBindInfos.Add(info);
  // Watched before the first copy, so that a binding whose first copy fails still ends with its objects.
  TrackObject(ASource);
  TrackObject(ATarget);
  info->UpdateTarget();
}

void TPropertyBinding::Remove(QObject* ASource, const QString& ASourcePropertyName, QObject* ATarget,
                              const QString& ATargetPropertyName, const QString& ChangeEvent) {
  if (!ASource)
    return;
  if (!ChangeEvent.isEmpty()) {
    const QMetaMethod signal = FindChangeEvent(ASource, ChangeEvent);
    const auto key = qMakePair(static_cast<const QObject*>(ASource), signal.methodIndex());
    // Raised before any binding is dropped, so the list is unchanged when this fails.
    if (!FChangeEvents.contains(key))
      throw EBindingException(QStringLiteral("Change event handler unassigned"));
    static const QMetaMethod slot =
        staticMetaObject.method(staticMetaObject.indexOfSlot(QMetaObject::normalizedSignature("ChangeEventFired()")));
    QObject::disconnect(ASource, signal, this, slot);
    FChangeEvents.remove(key);
  }
  for (TSourceBindInfo* entry : FBindInfos.Filter(ASource, ASourcePropertyName)) {
    // Persisted bindings of the same property turn up here too; the cast yields null for them and
    // they stay. The loop does not stop at a match, so identical bindings go together.
    auto* info = qobject_cast<TPropertyBindInfo*>(entry);
    if (info && info->TargetId() == ATarget &&
        info->TargetPropertyName().compare(ATargetPropertyName, Qt::CaseInsensitive) == 0)
      FBindInfos.Remove(info);
  }
  // The notice handler serves every binding of the source: it goes with the last of them.
  if (FBindInfos.Filter(ASource).isEmpty())
    if (auto* observable = qobject_cast<INotifyPropertyChanged*>(ASource))
      observable->RemoveObserver(TPropertyChangedEvent(this, &TPropertyBinding::PropertyChanged));
}

void TPropertyBinding::LoadPersistedProperties() {
  // The flag is set only once the service was found, so a call made too early is tried again by
  // the next Persist. After loading, the working copy is the list that gets edited and written
  // back whole.
  if (FPersistedPropertiesLoaded)
    return;
  if (const auto service = GetPersistedProperties()) {
    FPersistedProperties = service->StoredProperties();
    FPersistedPropertiesLoaded = true;
  }
}

void TPropertyBinding::Persist(QObject* ASource, const QString& ASourcePropertyName, const QString& AKey,
                               const QString& ChangeEvent) {
  Assert(ASource != nullptr);
  LoadPersistedProperties();
  FindPublishedProperty(ASource, ASourcePropertyName);
  ObserveSource(ASource);
  TakeOverChangeEvent(ASource, ChangeEvent);
  FBindInfos.Add(new TPersistBindInfo(ASource, ASourcePropertyName, AKey, this));
  // The binding must not outlive its source: nothing may read a freed object on a later change.
  TrackObject(ASource);
  // The binding is already registered, so the restoring write may come back as an update. If the
  // text is the same, SetPersistedValue finds an equal line and stores nothing.
  RestoreProperty(ASource, ASourcePropertyName, AKey);
}

void TPropertyBinding::RestoreProperty(QObject* Source, const QString& PropertyName, const QString& Key) {
  const qsizetype index = IndexOfName(FPersistedProperties, Key);
  if (index < 0)
    return;
  // Skips the key and its '=': for "Width=10" the text starts at position 6. Any further '='
  // belongs to the value.
  const QString text = FPersistedProperties[index].mid(Key.size() + 1);
  const QMetaProperty property = FindPublishedProperty(Source, PropertyName);
  QVariant value;
  // A stored value of the wrong type (an older version's, or edited by hand) must not stop a view from
  // opening: the property keeps its default.
  if (!ConvertForProperty(text, property, value) || !property.write(Source, value))
    TLogging::Log(QStringLiteral("Persisted value skipped: %1.%2 cannot take \"%3\" (key %4)")
                      .arg(ClassNameOf(Source), PropertyName, text, Key));
}

void TPropertyBinding::SetPersistedValue(const QString& Key, const QString& Text) {
  const qsizetype index = IndexOfName(FPersistedProperties, Key);
  const QString line = Key + QLatin1Char('=') + Text;
  if (Text.isEmpty()) {
    if (index < 0)
      return;
    FPersistedProperties.removeAt(index);
  } else if (index >= 0) {
    // The whole line is compared, including the key's letter case: "width=10" stored again under
    // "Width" becomes "Width=10".
    if (FPersistedProperties[index] == line)
      return;
    FPersistedProperties[index] = line;
  } else {
    FPersistedProperties.append(line);
  }
  // Reached only when the list has changed. Without a service the change stays in the working
  // copy.
  if (const auto service = GetPersistedProperties())
    service->SetStoredProperties(FPersistedProperties);
}

void TPropertyBinding::RemoveBindingsForObject(const QObject* Obj) {
  FBindInfos.RemoveReference(Obj);
  // Addresses are compared and not dereferenced, so Obj may be in the middle of its destruction. A
  // leftover entry would keep TakeOverChangeEvent from connecting a new object placed at the same
  // address.
  for (auto it = FChangeEvents.begin(); it != FChangeEvents.end();)
    it = it->first == Obj ? FChangeEvents.erase(it) : std::next(it);
}

// The cast relies on Add and Persist putting nothing but TBindInfo descendants into the list.
void TPropertyBinding::UpdateBindings(const QObject* Source, const TBindInfoList::TFiltered& Infos) {
  // An update may end other bindings of the list: each after the first must still be registered.
  for (qsizetype i = 0; i < Infos.size(); ++i)
    if (i == 0 || FBindInfos.Contains(Source, Infos[i]))
      static_cast<TBindInfo*>(Infos[i])->UpdateTarget();
}

void TPropertyBinding::ComponentChange(QObject* Sender) {
  TBindInfoList::TFiltered infos;
  // The empty name selects bindings of all properties; those whose values are equal already are
  // not written again by the converters.
  FBindInfos.Filter(Sender, QString(), infos);
  UpdateBindings(Sender, infos);
}

// sender() is set only while a signal runs this slot, so a direct call would pass null.
void TPropertyBinding::ChangeEventFired() { ComponentChange(sender()); }

void TPropertyBinding::PropertyChanged(QObject* Sender, const QString& PropertyName) {
  TBindInfoList::TFiltered infos;
  FBindInfos.Filter(Sender, PropertyName, infos);
  UpdateBindings(Sender, infos);
}

// An object can be a copied value as well as an end of a binding. Bindings that merely held it as
// a value have their target emptied and stay registered; those with it as source or target go.
void TPropertyBinding::ObjectDestroyed(QObject* Sender) {
  FBindInfos.ClearObjectReferences(Sender);
  RemoveBindingsForObject(Sender);
}

// A repeated start keeps the running engine and its bindings.
void PropertyBindingModuleStart() {
  if (!GPropertyBinding)
    GPropertyBinding = std::make_unique<TPropertyBinding>();
}

void PropertyBindingModuleStop() { GPropertyBinding.reset(); }
