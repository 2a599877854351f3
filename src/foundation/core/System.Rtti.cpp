/*
 * Works on objects through their Qt meta-objects, so that callers need not know the concrete
 * class. Cloning creates an instance from the class's constructor table and then copies the
 * properties into it. Copying shares the objects that properties point to, while comparing
 * descends into them and into list items. Both sort property types with KindOf and wrap a failure
 * in an exception naming the class and property. Two registries live for the whole program:
 * classes by stored name and comparers by property type.
 */
#include "System.Rtti.h"

#include "System.Cloneable.h"
#include "System.ObjectList.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <exception>
#include <typeinfo>
#include <vector>

namespace {

enum class TPropertyKind { Value, Object, Unsupported };

// Numbers, characters, strings, date-times, enumerations and sets are read and written as values;
// QObject pointers are copied as references. A custom type that converts to and from text counts as
// a string kind (the identifier type of the schema model). Everything else is unsupported.
TPropertyKind KindOf(const QMetaProperty& Prop) {
  // Tested first because enumerations and flags have type ids of their own, which the switch below
  // does not list.
  if (Prop.isEnumType() || Prop.isFlagType())
    return TPropertyKind::Value;
  const QMetaType type = Prop.metaType();
  if (type.flags() & QMetaType::PointerToQObject)
    return TPropertyKind::Object;
  switch (type.id()) {
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Char16:
  case QMetaType::Char32:
  case QMetaType::QChar:
  case QMetaType::Float:
  case QMetaType::Double:
  case QMetaType::QString:
  case QMetaType::QByteArray:
  case QMetaType::QStringList:
  case QMetaType::QDate:
  case QMetaType::QTime:
  case QMetaType::QDateTime:
  case QMetaType::QVariant:
    return TPropertyKind::Value;
  default:
    break;
  }
  const QMetaType text = QMetaType::fromType<QString>();
  // Both directions are required: a type that only converts to text falls through to Unsupported,
  // and copying or comparing such a property then throws.
  if (type.id() >= QMetaType::User && QMetaType::canConvert(type, text) && QMetaType::canConvert(text, type))
    return TPropertyKind::Value;
  return TPropertyKind::Unsupported;
}

QString ClassName(const QObject* Obj) { return QString::fromLatin1(Obj->metaObject()->className()); }

QString PropertyPlace(const QObject* Obj, const QMetaProperty& Prop) {
  return ClassName(Obj) + QLatin1Char('.') + QString::fromLatin1(Prop.name());
}

// Same C++ class, not only the same meta-object: a class without Q_OBJECT shares its parent's.
bool SameClass(const QObject* A, const QObject* B) { return typeid(*A) == typeid(*B); }

// Runs the comparer of one property; a failure becomes "Can not compare property Class.Name" with the
// first failure nested inside.
bool SamePublishedProperty(const QObject* A, const QObject* B, const QMetaProperty& Prop) {
  try {
    return TPropertyComparer::GetComparer(Prop.metaType()).SameProperty(A, B, QString::fromLatin1(Prop.name()));
  } catch (...) {
    // Object properties recurse through here, so a failure two levels down arrives as a chain with
    // one such message per level, the outermost property first.
    std::throw_with_nested(Exception(QStringLiteral("Can not compare property ") + PropertyPlace(A, Prop)));
  }
}

// A static inside a function is built on first use, so a registration made while other globals are
// still being initialised finds the map ready.
QHash<QString, const QMetaObject*>& ClassRegistry() {
  static QHash<QString, const QMetaObject*> registry;
  return registry;
}

// Holding pointers keeps each comparer at a fixed address when the vector grows, so references
// handed out by GetComparer stay valid.
std::vector<std::unique_ptr<TPropertyComparer>>& ComparerRegistry() {
  static std::vector<std::unique_ptr<TPropertyComparer>> registry;
  return registry;
}

} // namespace

QString StoredClassName(const QMetaObject* AClass) {
  const int index = AClass->indexOfClassInfo("StoredClassName");
  // The lookup also finds entries of ancestors, whose indexes lie below the class's own offset. If
  // an ancestor declares the only entry, a descendant has offset 1 and finds index 0, so it falls
  // back to its C++ name. A missing entry gives -1 and fails the same test.
  if (index >= AClass->classInfoOffset())
    return QString::fromLatin1(AClass->classInfo(index).value());
  return QString::fromLatin1(AClass->className());
}

void RegisterClass(const QMetaObject* AClass) {
  Assert(AClass != nullptr);
  const QString name = StoredClassName(AClass);
  // The subscript inserts a null entry for a new name, which the assignment below fills. The
  // exception is thrown only for an entry that was already set, so a refused class leaves the map
  // as it was.
  const QMetaObject*& entry = ClassRegistry()[name];
  if (entry && entry != AClass)
    throw Exception(QStringLiteral("A class named %1 already exists").arg(name));
  entry = AClass;
}

const QMetaObject* GetClass(const QString& ClassName) { return ClassRegistry().value(ClassName); }

QList<QMetaProperty> GetPublishedProperties(const QMetaObject* AClass, bool ReadWrite) {
  QList<QMetaProperty> result;
  // Property indexes count ancestors first, so starting at QObject's count skips exactly the
  // properties QObject itself declares.
  for (int i = QObject::staticMetaObject.propertyCount(); i < AClass->propertyCount(); ++i) {
    const QMetaProperty prop = AClass->property(i);
    if (!ReadWrite || (prop.isReadable() && prop.isWritable()))
      result.append(prop);
  }
  return result;
}

std::unique_ptr<QObject> CreateObjectByRtti(const QMetaObject* AClass) {
  Assert(AClass != nullptr);
  for (int i = 0; i < AClass->constructorCount(); ++i) {
    const QMetaMethod constructor = AClass->constructor(i);
    const int count = constructor.parameterCount();
    const bool takesOwner = count == 1 && (constructor.parameterMetaType(0).flags() & QMetaType::PointerToQObject);
    if (count != 0 && !takesOwner)
      continue;
    QObject* instance = nullptr;
    QObject* owner = nullptr;
    // The call convention of the meta-object: slot 0 receives the created object and slot 1 points
    // to the first argument. A constructor without parameters leaves slot 1 unread, so one array
    // serves both forms.
    void* args[] = {&instance, &owner};
    AClass->static_metacall(QMetaObject::CreateInstance, i, args);
    return std::unique_ptr<QObject>(instance);
  }
  throw Exception(QStringLiteral("Constructor not found for class ") + QString::fromLatin1(AClass->className()));
}

std::unique_ptr<QObject> CloneObject(const QObject* Obj) {
  Assert(Obj != nullptr);
  std::unique_ptr<QObject> clone = CreateObjectByRtti(Obj->metaObject());
  // A class without Q_OBJECT reports its parent's meta-object, so the parent would be created
  // instead. A plain TDroqObjectList<T>, for example, yields a TDroqObjectListBase here; the
  // typeid check catches this, and the wrong instance is freed as the exception leaves.
  if (!clone || !SameClass(clone.get(), Obj))
    throw Exception(QStringLiteral("Error creating class: expected %1 actual %2")
                        .arg(ClassName(Obj), clone ? ClassName(clone.get()) : QStringLiteral("nil")));
  CopyPublishedProperties(Obj, clone.get());
  return clone;
}

void CopyPublishedProperties(const QObject* Source, QObject* Target) {
  Assert(Source != nullptr && Target != nullptr);
  const QMetaObject* sourceClass = Source->metaObject();
  if (!Target->metaObject()->inherits(sourceClass))
    throw Exception(QStringLiteral("Cannot copy %1 to %2").arg(ClassName(Source), ClassName(Target)));
  for (const QMetaProperty& prop : GetPublishedProperties(sourceClass, true)) {
    // The first failure ends the copy; properties written before it keep their new values in
    // Target.
    try {
      // Object properties travel as the pointer itself: Target then refers to Source's object.
      if (KindOf(prop) == TPropertyKind::Unsupported)
        throw Exception(QStringLiteral("Unsupported property type: ") + QString::fromLatin1(prop.name()));
      prop.write(Target, prop.read(Source));
    } catch (...) {
      std::throw_with_nested(Exception(QStringLiteral("Can not copy property ") + PropertyPlace(Source, prop)));
    }
  }
  // Runs after the property loop and carries state that is not a property, such as the items of a
  // list, which TDroqObjectListBase copies in CopyProperties.
  if (auto* copy = dynamic_cast<ICopyProperties*>(Target))
    copy->CopyProperties(Source);
}

bool SameObjectProperties(const QObject* A, const QObject* B) {
  // Two nulls count as the same; a null against an object does not.
  if (A == B)
    return true;
  if (!A || !B || !SameClass(A, B))
    return false;
  for (const QMetaProperty& prop : GetPublishedProperties(A->metaObject(), true))
    if (!SamePublishedProperty(A, B, prop))
      return false;
  // Items are compared by position, so the same items in another order make the lists differ. The
  // equal counts checked first keep index i valid in both lists.
  if (const auto* listA = dynamic_cast<const IObjectList*>(A)) {
    const auto* listB = dynamic_cast<const IObjectList*>(B);
    if (listA->Count() != listB->Count())
      return false;
    for (int i = 0; i < listA->Count(); ++i)
      if (!SameObjectProperties(listA->GetItem(i), listB->GetItem(i)))
        return false;
  }
  return true;
}

void GetChangedProperties(const QObject* A, const QObject* B, QStringList& List) {
  // A null on either side adds nothing here, although SameObjectProperties calls that pair
  // different. List items are not examined either, so an empty List does not prove the objects
  // equal.
  if (A == B || !A || !B)
    return;
  if (!SameClass(A, B)) {
    List.append(QStringLiteral("ClassType"));
    return;
  }
  for (const QMetaProperty& prop : GetPublishedProperties(A->metaObject(), true))
    if (!SamePublishedProperty(A, B, prop))
      List.append(QString::fromLatin1(prop.name()));
}

QMetaType GetPropertyTypeInfo(const QObject* Obj, const QString& PropName) {
  const QMetaObject* meta = Obj->metaObject();
  const int index = meta->indexOfProperty(PropName.toLatin1().constData());
  // Covers both an unknown name, which gives -1, and QObject's own properties, which come first.
  if (index < QObject::staticMetaObject.propertyCount())
    return QMetaType();
  return meta->property(index).metaType();
}

bool TPropertyComparer::SameProperty(const QObject* Source, const QObject* Target, const QString& PropertyName) const {
  const QMetaObject* meta = Source->metaObject();
  const int index = meta->indexOfProperty(PropertyName.toLatin1().constData());
  // A name that Source lacks, or a property without both accesses, counts as no difference.
  if (index < 0)
    return true;
  const QMetaProperty prop = meta->property(index);
  if (!prop.isReadable() || !prop.isWritable())
    return true;
  switch (KindOf(prop)) {
  case TPropertyKind::Object:
    // Objects are compared by content, not by address, so two separate objects with equal
    // properties match. Target is read through Source's property description, so both must be of
    // the same class, which the callers above check beforehand.
    return SameObjectProperties(prop.read(Source).value<QObject*>(), prop.read(Target).value<QObject*>());
  case TPropertyKind::Value:
    return prop.read(Source) == prop.read(Target);
  case TPropertyKind::Unsupported:
    break;
  }
  throw Exception(QStringLiteral("Unsupported property type"));
}

const TPropertyComparer& TPropertyComparer::GetComparer(QMetaType TypeInfo) {
  for (const auto& comparer : ComparerRegistry())
    if (comparer->GetTypeInfo() == TypeInfo)
      return *comparer;
  static const TPropertyComparer base;
  return base;
}

void TPropertyComparer::RegisterComparer(std::unique_ptr<TPropertyComparer> Comparer) {
  Assert(Comparer != nullptr);
  const TPropertyComparer& current = GetComparer(Comparer->GetTypeInfo());
  // GetComparer falls back to the base instance, which is never in the registry. Finding its
  // answer here therefore means that the type is already taken.
  for (const auto& registered : ComparerRegistry())
    if (registered.get() == &current)
      throw Exception(QStringLiteral("Property comparer already registered"));
  ComparerRegistry().push_back(std::move(Comparer));
}
