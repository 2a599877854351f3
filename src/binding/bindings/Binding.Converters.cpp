/*
 * Holds the list of property converters and the conversion rules they share.
 * PropertyConvertersModuleStart must run first; it fills the list, and FindPropertyConverter then
 * picks the newest converter that accepts a pair of properties. The general TPropertyConverter
 * accepts every pair and copies values of one type directly, objects by reference and the rest
 * through variants. Converted values pass through WritePropertyValue, ConvertForProperty and
 * ConvertValue, and a failure there ends in an EBindingException.
 */
#include "Binding.Converters.h"

#include "Binding.Converters.EnumToOrdinal.h"
#include "Binding.Converters.Interfaces.h"
#include "Binding.Converters.Objects.h"
#include "Binding.Converters.SetToInteger.h"
#include "Binding.Converters.Strings.h"
#include "System.Rtti.h"

#include <QMetaEnum>
#include <cstddef>
#include <vector>

namespace {

// Null before the start and after the stop. The list owns its converters, so a pointer from
// FindPropertyConverter is valid only until the stop.
std::vector<std::unique_ptr<TPropertyConverter>>* GConverters = nullptr;

// A value of a small type on the stack, constructed and destroyed through its meta-type.
struct TValueBuffer {
  // A larger or more strictly aligned type must not be put in here; UpdateProperty checks both
  // before it makes a buffer.
  static constexpr std::size_t Size = 64;
  explicit TValueBuffer(QMetaType AType) : Type(AType) { Type.construct(Data); }
  ~TValueBuffer() { Type.destruct(Data); }
  TValueBuffer(const TValueBuffer&) = delete;
  TValueBuffer& operator=(const TValueBuffer&) = delete;

  QMetaType Type;
  alignas(std::max_align_t) unsigned char Data[Size];
};

// The property's getter and setter called through the class's meta-call, as QMetaProperty does, but
// into and out of a value of the property's own type.
void ReadPropertyInto(const QObject* Obj, const QMetaProperty& Property, void* Value) {
  // The getter stores its result through the first slot, so Value must point to a constructed
  // object of exactly the property's type. The meta-call takes a non-const object, hence the cast.
  int status = -1;
  void* argv[] = {Value, nullptr, &status};
  QMetaObject::metacall(const_cast<QObject*>(Obj), QMetaObject::ReadProperty, Property.propertyIndex(), argv);
}

// The setter reads its argument from the first slot. Nothing here reports a refused write, so the
// caller has to make sure that the property is writable.
void WritePropertyFrom(QObject* Obj, const QMetaProperty& Property, void* Value) {
  QVariant unused;
  int status = -1;
  int flags = 0;
  void* argv[] = {Value, &unused, &status, &flags};
  QMetaObject::metacall(Obj, QMetaObject::WriteProperty, Property.propertyIndex(), argv);
}

} // namespace

void RaiseUnhandledConversion(const char* SourceTypeName, const char* TargetTypeName) {
  throw EBindingException(QStringLiteral("Unhandled conversion from %1 to %2")
                              .arg(QString::fromLatin1(SourceTypeName), QString::fromLatin1(TargetTypeName)));
}

// Accepting everything makes this class the fallback for pairs that no special converter takes.
// Derived classes narrow it.
bool TPropertyConverter::Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const {
  Q_UNUSED(SourceProperty);
  Q_UNUSED(TargetProperty);
  return true;
}

// Handles is virtual, so each converter tests its own rule here, even when it was called without a
// search by FindPropertyConverter.
void TPropertyConverter::CheckTypes(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const {
  if (!Handles(SourceProperty, TargetProperty))
    RaiseUnhandledConversion(SourceProperty.typeName(), TargetProperty.typeName());
}

void TPropertyConverter::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                                        const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  // Values of one type compare as they are, enumerations and sets too: no conversion, and for the
  // usual small types no variant either.
  const QMetaType type = TargetProperty.metaType();
  if (SourceProperty.metaType() == type && !IsObjectProperty(TargetProperty)) {
    // Types that do not fit the buffer or cannot be compared take the variant route below. So does
    // a read-only target, where the failed write raises if the values differ.
    if (type.sizeOf() <= qsizetype(TValueBuffer::Size) && type.alignOf() <= qsizetype(alignof(std::max_align_t)) &&
        type.isEqualityComparable() && type != QMetaType::fromType<QVariant>() && TargetProperty.isWritable()) {
      TValueBuffer value(type), current(type);
      ReadPropertyInto(Source, SourceProperty, value.Data);
      ReadPropertyInto(Target, TargetProperty, current.Data);
      if (!type.equals(value.Data, current.Data))
        WritePropertyFrom(Target, TargetProperty, value.Data);
      return;
    }
    const QVariant value = SourceProperty.read(Source);
    if (value != TargetProperty.read(Target) && !TargetProperty.write(Target, value))
      RaiseUnhandledConversion(SourceProperty.typeName(), TargetProperty.typeName());
    return;
  }
  // Two object properties normally find the object converter first, so the source here is of
  // another kind, such as a QVariant. It is converted before the comparison so that both sides are
  // object pointers.
  if (IsObjectProperty(TargetProperty)) {
    QVariant value;
    if (!ConvertForProperty(SourceProperty.read(Source), TargetProperty, value))
      RaiseUnhandledConversion(SourceProperty.typeName(), TargetProperty.typeName());
    QObject* sourceObject = qvariant_cast<QObject*>(value);
    QObject* targetObject = qvariant_cast<QObject*>(TargetProperty.read(Target));
    if (!SameObjectProperties(sourceObject, targetObject))
      WritePropertyValue(Target, TargetProperty, value, SourceProperty.typeName());
    return;
  }
  // Enumerations are read by name on both sides, so a string target receives the key and not the
  // number, and two different enumeration types match by key.
  const QVariant value = ReadPropertyValue(Source, SourceProperty, true);
  if (!SameValue(value, ReadPropertyValue(Target, TargetProperty, true)))
    WritePropertyValue(Target, TargetProperty, value, SourceProperty.typeName());
}

// Takes ownership. A converter registered later is preferred to the earlier ones that accept the
// same pair.
void RegisterPropertyConverter(std::unique_ptr<TPropertyConverter> Converter) {
  Assert(GConverters != nullptr);
  GConverters->push_back(std::move(Converter));
}

const TPropertyConverter* FindPropertyConverter(const QMetaProperty& SourceProperty,
                                                const QMetaProperty& TargetProperty) {
  if (!GConverters)
    return nullptr;
  // Searches from the newest to the oldest, so the general converter, registered first, is reached
  // only when no other accepts the pair.
  for (auto it = GConverters->rbegin(); it != GConverters->rend(); ++it)
    if ((*it)->Handles(SourceProperty, TargetProperty))
      return it->get();
  return nullptr;
}

// A second call does nothing, which keeps converters from being registered twice. The list must
// exist before the first registration, and the general converter must go in first because it would
// hide any converter registered before it.
void PropertyConvertersModuleStart() {
  if (GConverters)
    return;
  GConverters = new std::vector<std::unique_ptr<TPropertyConverter>>();
  RegisterPropertyConverter<TPropertyConverter>();
  RegisterEnumToOrdinalConverters();
  RegisterSetToIntegerConverters();
  RegisterObjectConverters();
  RegisterStringsConverters();
  RegisterInterfaceConverters();
}

// Frees all converters. Resetting the pointer makes later searches return null and lets the module
// start again.
void PropertyConvertersModuleStop() {
  delete GConverters;
  GConverters = nullptr;
}

// Qt reports flag types as enumerations too, so they are excluded here. Booleans count as
// enumerations with the ordinals 0 and 1.
bool IsEnumerationProperty(const QMetaProperty& Property) {
  return (Property.isEnumType() && !Property.isFlagType()) || Property.metaType() == QMetaType::fromType<bool>();
}

bool IsSetProperty(const QMetaProperty& Property) { return Property.isFlagType(); }

// Enumerations are turned away first and belong to the other tests. 64-bit integers are not
// listed, so pairs with them go to the general converter.
bool IsIntegerProperty(const QMetaProperty& Property) {
  if (Property.isEnumType())
    return false;
  switch (Property.metaType().id()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
    return true;
  default:
    return false;
  }
}

bool IsObjectProperty(const QMetaProperty& Property) {
  return Property.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

bool IsStringsProperty(const QMetaProperty& Property) {
  return Property.metaType() == QMetaType::fromType<QStringList>();
}

// Byte arrays count as strings, so the string list converters accept them as well.
bool IsStringProperty(const QMetaProperty& Property) {
  return Property.metaType() == QMetaType::fromType<QString>() ||
         Property.metaType() == QMetaType::fromType<QByteArray>();
}

bool IsInterfaceProperty(const QMetaProperty& Property) { return IsInterfaceType(Property.metaType()); }

// With EnumsByName a set becomes its keys joined by "|", for example "A|C" for 5 when A is 1 and C
// is 4. An ordinal without a key is returned as the number it was read as.
QVariant ReadPropertyValue(const QObject* Obj, const QMetaProperty& Property, bool EnumsByName) {
  QVariant value = Property.read(Obj);
  if (!EnumsByName || !Property.isEnumType())
    return value;
  const QMetaEnum enumerator = Property.enumerator();
  const int ordinal = value.toInt();
  if (Property.isFlagType())
    return QString::fromLatin1(enumerator.valueToKeys(ordinal));
  if (const char* key = enumerator.valueToKey(ordinal))
    return QString::fromLatin1(key);
  return value;
}

// Turns Value into something the property's setter accepts. When it returns false, Result may hold
// a half-converted value and must not be used.
bool ConvertForProperty(const QVariant& Value, const QMetaProperty& Property, QVariant& Result) {
  const QMetaType type = Property.metaType();
  Result = Value;
  if (Value.metaType() == type || type == QMetaType::fromType<QVariant>())
    return true;
  if (Property.isEnumType() && Value.metaType() == QMetaType::fromType<QString>()) {
    const QMetaEnum enumerator = Property.enumerator();
    const QByteArray key = Value.toString().toLatin1();
    bool ok = false;
    int ordinal = Property.isFlagType() ? enumerator.keysToValue(key.constData(), &ok)
                                        : enumerator.keyToValue(key.constData(), &ok);
    // A text that is no key may still be a number: "2" fails as a key and is then taken as ordinal
    // 2.
    if (!ok)
      ordinal = Value.toString().toInt(&ok);
    if (!ok)
      return false;
    Result = QVariant(ordinal);
  }
  // An enumeration holds only its own values: an ordinal it does not name (a stored "7" of a
  // three-value type) is no value of it, and a variable of the type must never hold one.
  if (Property.isEnumType() && !Property.isFlagType()) {
    bool ok = false;
    const int ordinal = Result.toInt(&ok);
    if (ok && !Property.enumerator().valueToKey(ordinal))
      return false;
  }
  // Only the two words are accepted, in any case. QVariant's own conversion would turn a text such
  // as "no" into true.
  if (type == QMetaType::fromType<bool>() && Value.metaType() == QMetaType::fromType<QString>()) {
    const QString text = Value.toString();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
      Result = true;
    else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
      Result = false;
    else
      return false;
    return true;
  }
  // Result is both input and output here, which works because ConvertValue reads Value before it
  // assigns Result.
  return ConvertValue(Result, type, Result);
}

// The object is first repacked as a plain QObject*, because the interface converters are
// registered for that type and not for derived pointers.
bool ConvertValue(const QVariant& Value, QMetaType Type, QVariant& Result) {
  // An object goes into an interface property through the object's own interface.
  if (IsInterfaceType(Type) && Value.metaType().flags().testFlag(QMetaType::PointerToQObject))
    Result = QVariant::fromValue(qvariant_cast<QObject*>(Value));
  else
    Result = Value;
  return Result.metaType() == Type || Result.convert(Type);
}

// Values of different types are compared after converting A to B's type, so the text "5" equals
// the integer 5. A failed conversion counts as different, and an invalid value equals only another
// invalid one.
bool SameValue(const QVariant& A, const QVariant& B) {
  if (A.metaType() == B.metaType())
    return A == B;
  if (!A.isValid() || !B.isValid())
    return false;
  QVariant converted;
  return ConvertValue(A, B.metaType(), converted) && converted == B;
}

// Both a failed conversion and a refused write raise; SourceTypeName serves only the message.
void WritePropertyValue(QObject* Obj, const QMetaProperty& Property, const QVariant& Value,
                        const char* SourceTypeName) {
  QVariant value;
  if (!ConvertForProperty(Value, Property, value) || !Property.write(Obj, value))
    RaiseUnhandledConversion(SourceTypeName, Property.typeName());
}
