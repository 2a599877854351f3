/*
 * Turns QObjects into JSON and back by walking their Qt properties. WriteObject and WriteProperty
 * call each other down the object tree, and JSONToText makes one line of ASCII text of the result.
 * ReadObject and ReadProperty take the same path backwards and fill existing objects in place,
 * while list items are created from their stored class name. KindOf picks the JSON form in both
 * directions, so a change to one side needs its match on the other. Failures of single properties
 * and items gather in one TReadFailures and are raised after the rest was read.
 */
#include "System.JSON.Serialization.h"

#include "System.Collections.h"
#include "System.ObjectList.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

#include <QCborArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaEnum>
#include <QMetaProperty>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace {

// An object travels as {"Type": class name, "Value": {...}}, and a list keeps its elements under
// "Items" inside "Value", next to its properties. Stored files depend on these spellings.
const QString cType = QStringLiteral("Type");
const QString cValue = QStringLiteral("Value");
const QString cItems = QStringLiteral("Items");
const QString cStringListClass = QStringLiteral("TStringList");

QString InvalidCastText() { return QStringLiteral("Invalid class typecast"); }

// Writing and the type checks of reading both take the name from here, so a stored name matches
// the class that wrote it.
QString ClassName(const QMetaObject* Class) { return StoredClassName(Class); }

// ---- Property kinds --------------------------------------------------------------------------

enum class TKind {
  Integer,
  Float,
  DateTime,
  Date,
  Time,
  Boolean,
  Text,
  Char,
  Enumeration,
  Set,
  Strings,
  Object,
  Other
};

// The enumeration behind a property: declared with Q_ENUM/Q_FLAG in the property's class, or in the
// scope (class or namespace) of the property's type.
QMetaEnum EnumOf(const QMetaProperty& Prop) {
  // Qt resolves the enumeration itself where it can; the rest of the function looks it up by name
  // in the scope that the property's type reports, and answers an invalid QMetaEnum when there is
  // none.
  if (Prop.isEnumType() || Prop.isFlagType())
    return Prop.enumerator();
  const QMetaType type = Prop.metaType();
  if (!(type.flags() & QMetaType::IsEnumeration) || !type.metaObject())
    return QMetaEnum();
  // indexOfEnumerator wants the bare name, so the scope is cut off:
  // "UISettingsTypes::TShowResults" becomes "TShowResults".
  QByteArray name = type.name();
  const qsizetype colon = name.lastIndexOf("::");
  if (colon >= 0)
    name = name.mid(colon + 2);
  const QMetaObject* scope = type.metaObject();
  const int index = scope->indexOfEnumerator(name.constData());
  return index >= 0 ? scope->enumerator(index) : QMetaEnum();
}

TKind KindOf(const QMetaProperty& Prop) {
  // Enumerations are tested first, so one that Qt can describe goes by its own key names even when
  // text converters are registered for its type as well.
  const QMetaEnum meta = EnumOf(Prop);
  if (meta.isValid())
    return meta.isFlag() ? TKind::Set : TKind::Enumeration;
  const QMetaType type = Prop.metaType();
  if (type.flags() & QMetaType::PointerToQObject)
    return TKind::Object;
  switch (type.id()) {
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
    return TKind::Integer;
  case QMetaType::Float:
  case QMetaType::Double:
    return TKind::Float;
  case QMetaType::QDateTime:
    return TKind::DateTime;
  case QMetaType::QDate:
    return TKind::Date;
  case QMetaType::QTime:
    return TKind::Time;
  case QMetaType::Bool:
    return TKind::Boolean;
  case QMetaType::QString:
  case QMetaType::QByteArray:
    return TKind::Text;
  case QMetaType::QChar:
  case QMetaType::Char16:
    return TKind::Char;
  case QMetaType::QStringList:
    return TKind::Strings;
  default:
    break;
  }
  // Custom text types and plain enumerations with registered names travel as their text.
  const QMetaType text = QMetaType::fromType<QString>();
  // Both directions are required, since a type that could be written but not read back would lose
  // its value at the next load. RegisterEnumNames supplies such a pair for an enumeration.
  if (type.id() >= QMetaType::User && QMetaType::canConvert(type, text) && QMetaType::canConvert(text, type))
    return TKind::Text;
  return TKind::Other;
}

// The runtime's name of a kind that has no JSON form.
QString UnsupportedKindName(const QMetaProperty& Prop) {
  const QMetaType type = Prop.metaType();
  switch (type.id()) {
  case QMetaType::QVariant:
    return QStringLiteral("tkVariant");
  case QMetaType::QVariantList:
  case QMetaType::QByteArrayList:
    return QStringLiteral("tkDynArray");
  default:
    break;
  }
  // Pointers to gadgets carry the pointer flag too, so this test must come before the one for
  // plain pointers.
  if (type.flags() & (QMetaType::IsGadget | QMetaType::PointerToGadget))
    return QStringLiteral("tkRecord");
  if (type.flags() & QMetaType::IsPointer)
    return QStringLiteral("tkPointer");
  if (QByteArray(type.name()).startsWith("QList<"))
    return QStringLiteral("tkDynArray");
  return QStringLiteral("tkUnknown");
}

// The message names class, property and kind, for example "TSerializer: Unsupported property type:
// TSample.Data :tkPointer".
[[noreturn]] void RaiseUnsupported(const QObject* Obj, const QMetaProperty& Prop) {
  throw Exception(QStringLiteral("TSerializer: Unsupported property type: ") + ClassName(Obj->metaObject()) +
                  QLatin1Char('.') + QString::fromLatin1(Prop.name()) + QStringLiteral(" :") +
                  UnsupportedKindName(Prop));
}

// ---- Date-times as days since 1899-12-30 -----------------------------------------------------

const QDateTime& ZeroDateTime() {
  static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  return zero;
}

constexpr double cMSecsPerDay = 86400000.0;

// An invalid (null) date-time is the zero date-time, as it is in the settings files of other runs.
double DateTimeToDays(const QDateTime& Value) {
  // Without this test msecsTo would be asked about an invalid date-time. For a valid one, a
  // distance of 216000000 ms gives 216000000 / 86400000 = 2.5 days.
  if (!Value.isValid())
    return 0;
  return static_cast<double>(ZeroDateTime().msecsTo(Value)) / cMSecsPerDay;
}

QDateTime DaysToDateTime(double Days) {
  // Counterpart of the 0 written for an invalid value: 0 reads back as no date-time, so the zero
  // moment itself cannot be told from an unset one.
  if (Days == 0)
    return QDateTime();
  // Rounds to the nearest millisecond, because a fraction of a day is seldom exact in a double and
  // cutting it could lose one.
  return ZeroDateTime().addMSecs(static_cast<qint64>(std::llround(Days * cMSecsPerDay)));
}

// ---- Set texts ---------------------------------------------------------------------------------

// Finds a name of the enumeration in any letter case; -1 when it lacks the name.
bool FindEnumName(const QMetaEnum& Meta, QString Name, int& Value) {
  // Value is set only on a match and otherwise keeps what the caller put there, so callers must
  // test the result.
  for (int i = 0; i < Meta.keyCount(); ++i)
    if (SameTextAscii(QString::fromLatin1(Meta.key(i)), Name)) {
      Value = Meta.value(i);
      return true;
    }
  return false;
}

[[noreturn]] void RaiseInvalidElement(const QString& Name) {
  throw EPropertyConvertError(QStringLiteral("Invalid property element: %1").arg(Name));
}

// The members in ordinal order, joined by "," without blanks; "" for the empty set.
QString SetToText(const QMetaEnum& Meta, int Value) {
  QStringList names;
  // Goes bit by bit rather than key by key, so a key that stands for several bits is written as
  // its single members. With keys A = 1, B = 2 and C = 4, the value 5 gives "A,C".
  for (int bit = 0; bit < 32; ++bit) {
    const int mask = static_cast<int>(1u << bit);
    if (!(Value & mask))
      continue;
    for (int i = 0; i < Meta.keyCount(); ++i)
      if (Meta.value(i) == mask) {
        names.append(QString::fromLatin1(Meta.key(i)));
        break;
      }
  }
  return names.join(QLatin1Char(','));
}

// Brackets and blanks around the names are accepted.
int TextToSet(const QMetaEnum& Meta, QString Text) {
  Text = Text.trimmed();
  // Brackets are removed only as a pair; a single one stays part of a name, which is then refused.
  if (Text.startsWith(QLatin1Char('[')) && Text.endsWith(QLatin1Char(']')))
    Text = Text.mid(1, Text.size() - 2);
  int result = 0;
  for (const QString& part : Text.split(QLatin1Char(','))) {
    const QString name = part.trimmed();
    // Skipping empty parts makes "" and "[]" the empty set and lets a trailing comma pass.
    if (name.isEmpty())
      continue;
    int value = 0;
    // One unknown name refuses the whole text, so the caller never assigns a set that was read in
    // part.
    if (!FindEnumName(Meta, name, value))
      RaiseInvalidElement(name);
    result |= value;
  }
  return result;
}

// ---- Writing -----------------------------------------------------------------------------------

TJSONObject WriteObject(const QObject* Obj);

// Builds the form that ReadStrings expects: the lines a and b become
// {"Type":"TStringList","Value":{"Items":["a","b"]}}.
TJSONObject StringsForm(const QStringList& Lines) {
  TJSONArray items;
  for (const QString& line : Lines)
    items.append(line);
  TJSONObject value;
  value.insert(cItems, items);
  TJSONObject form;
  form.insert(cType, cStringListClass);
  form.insert(cValue, value);
  return form;
}

TJSONValue WriteProperty(const QObject* Obj, const QMetaProperty& Prop) {
  const QVariant value = Prop.read(Obj);
  switch (KindOf(Prop)) {
  case TKind::Integer:
    if (Prop.metaType().id() == QMetaType::ULongLong)
      return TJSONValue(static_cast<qint64>(value.toULongLong()));
    return TJSONValue(value.toLongLong());
  case TKind::Float:
    return TJSONValue(value.toDouble());
  case TKind::DateTime:
    return TJSONValue(DateTimeToDays(value.toDateTime()));
  case TKind::Date:
    // An invalid date becomes 0, which ReadProperty turns back into an invalid date.
    return TJSONValue(value.toDate().isValid() ? DateTimeToDays(value.toDate().startOfDay()) : 0.0);
  case TKind::Time:
    // The time is a fraction of a day: 18:00 is 64800000 / 86400000 = 0.75. An invalid time is
    // written as 0 and so comes back as midnight.
    return TJSONValue(value.toTime().isValid() ? value.toTime().msecsSinceStartOfDay() / cMSecsPerDay : 0.0);
  case TKind::Boolean:
    return TJSONValue(value.toBool());
  case TKind::Text:
    if (value.metaType().id() == QMetaType::QByteArray)
      return TJSONValue(QString::fromUtf8(value.toByteArray()));
    return TJSONValue(value.toString());
  case TKind::Char:
    return TJSONValue(QString(value.toChar()));
  case TKind::Enumeration: {
    const QMetaEnum meta = EnumOf(Prop);
    const int ordinal = value.toInt();
    const char* key = meta.valueToKey(ordinal);
    return TJSONValue(key ? QString::fromLatin1(key) : QString::number(ordinal));
  }
  case TKind::Set:
    return TJSONValue(SetToText(EnumOf(Prop), value.toInt()));
  case TKind::Strings:
    return StringsForm(value.toStringList());
  case TKind::Object:
    // A property that refers to no object gives {}, since WriteObject answers an empty form for
    // null.
    return WriteObject(value.value<QObject*>());
  case TKind::Other:
    break;
  }
  RaiseUnsupported(Obj, Prop);
}

TJSONObject WriteObject(const QObject* Obj) {
  TJSONObject result;
  if (!Obj)
    return result;
  result.insert(cType, ClassName(Obj->metaObject()));
  // Such a class supplies the content of "Value" itself and its properties are not walked. "Type"
  // is still added here, because ReadObject checks it before it calls FromJSON.
  if (const auto* own = dynamic_cast<const IJSONObjectSerializer*>(Obj)) {
    result.insert(cValue, own->ToJSON());
    return result;
  }
  TJSONObject value;
  if (const auto* list = dynamic_cast<const IObjectList*>(Obj)) {
    TJSONArray items;
    for (int i = 0; i < list->Count(); ++i)
      items.append(WriteObject(list->GetItem(i)));
    value.insert(cItems, items);
  }
  // ReadObject asks for the properties with the same arguments; the two calls must stay alike, or
  // keys would be written that are not read back.
  for (const QMetaProperty& prop : GetPublishedProperties(Obj->metaObject(), false))
    value.insert(QString::fromLatin1(prop.name()), WriteProperty(Obj, prop));
  result.insert(cValue, value);
  return result;
}

// ---- The text writer ---------------------------------------------------------------------------

void AppendEscape(QString& Out, char16_t Code) {
  static const char cHex[] = "0123456789abcdef";
  Out += QLatin1String("\\u");
  for (int shift = 12; shift >= 0; shift -= 4)
    Out += QLatin1Char(cHex[(Code >> shift) & 0xF]);
}

void AppendString(QString& Out, const QString& Text) {
  Out += QLatin1Char('"');
  // Works on UTF-16 units, so a character beyond U+FFFF leaves as two escapes, its surrogate pair,
  // which is how JSON spells it. Line breaks are escaped as control characters, which keeps the
  // text on one line.
  for (const QChar ch : Text) {
    const char16_t code = ch.unicode();
    if (code == u'"')
      Out += QLatin1String("\\\"");
    else if (code == u'\\')
      Out += QLatin1String("\\\\");
    else if (code < 0x20 || code > 0x7F)
      AppendEscape(Out, code);
    else
      Out += ch;
  }
  Out += QLatin1Char('"');
}

void AppendValue(QString& Out, const TJSONValue& Value) {
  if (Value.isMap()) {
    Out += QLatin1Char('{');
    bool first = true;
    for (auto it = Value.toMap().constBegin(); it != Value.toMap().constEnd(); ++it) {
      if (!first)
        Out += QLatin1Char(',');
      first = false;
      AppendString(Out, it.key().toString());
      Out += QLatin1Char(':');
      AppendValue(Out, it.value());
    }
    Out += QLatin1Char('}');
  } else if (Value.isArray()) {
    Out += QLatin1Char('[');
    bool first = true;
    for (const TJSONValue& item : Value.toArray()) {
      if (!first)
        Out += QLatin1Char(',');
      first = false;
      AppendValue(Out, item);
    }
    Out += QLatin1Char(']');
  } else if (Value.isString()) {
    AppendString(Out, Value.toString());
  } else if (Value.isInteger()) {
    // Integers have a branch of their own because a double holds whole numbers exactly only up to
    // 2^53; 9007199254740993 would come out as 9007199254740992.
    Out += QString::number(Value.toInteger());
  } else if (Value.isDouble()) {
    const double number = Value.toDouble();
    // JSON has no form for infinities and NaN.
    if (std::isfinite(number))
      Out += QString::number(number, 'g', QLocale::FloatingPointShortest);
    else
      Out += QLatin1String("null");
  } else if (Value.isBool()) {
    Out += Value.toBool() ? QLatin1String("true") : QLatin1String("false");
  } else {
    Out += QLatin1String("null");
  }
}

// ---- Reading -----------------------------------------------------------------------------------

// The failures of the properties that could not be read. The first is raised at the end, with the
// messages of the others appended to it.
class TReadFailures {
public:
  // Inside a catch block.
  void Capture() {
    // Throws the current exception again to sort it by type, so one function serves the catch-all
    // blocks of all readers. Something that is neither an Exception nor a std::exception passes
    // both handlers and leaves Capture.
    try {
      throw;
    } catch (Exception& e) {
      Add(std::current_exception(), &e, e.Message());
    } catch (const std::exception& e) {
      Add(std::current_exception(), nullptr, QString::fromUtf8(e.what()));
    }
  }

  void RaiseIfAny() {
    if (!FFirst)
      return;
    // Failures with the messages a, b and c end as one exception whose message has the lines a, b
    // and c. Only an Exception can have its message extended; when the first failure is another
    // std::exception it is raised as it is.
    if (FFirstException && !FMore.isEmpty())
      FFirstException->SetMessage(FFirstException->Message() + QLatin1Char('\n') + FMore.join(QLatin1Char('\n')));
    std::rethrow_exception(FFirst);
  }

private:
  void Add(std::exception_ptr Ptr, Exception* E, const QString& Message) {
    // The first failure is kept as an exception so that its type reaches the caller; of later ones
    // the message is enough.
    if (FFirst) {
      FMore.append(Message);
      return;
    }
    FFirst = Ptr;
    FFirstException = E;
  }

  std::exception_ptr FFirst;
  // The object that FFirst keeps alive, to extend its message.
  Exception* FFirstException = nullptr;
  QStringList FMore;
};

TJSONObject AsObject(const TJSONValue& Value) {
  if (!Value.isMap())
    throw EInvalidCast(InvalidCastText());
  return Value.toMap();
}

TJSONArray AsArray(const TJSONValue& Value) {
  if (!Value.isArray())
    throw EInvalidCast(InvalidCastText());
  return Value.toArray();
}

QString AsString(const TJSONValue& Value) {
  if (!Value.isString())
    throw EInvalidCast(InvalidCastText());
  return Value.toString();
}

// Accepts integers as well, because the text writer gives a whole double such as 2.0 as "2", which
// may be read back as an integer.
double AsNumber(const TJSONValue& Value) {
  if (!Value.isInteger() && !Value.isDouble())
    throw EInvalidCast(InvalidCastText());
  return Value.toDouble();
}

[[noreturn]] void RaiseBadInteger(const TJSONValue& Value) {
  QString text;
  // Shows the value as JSON spells it: "'3.5' is not a valid integer value".
  AppendValue(text, Value);
  throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// A whole number that fits the property's type; a fraction or a value out of range is refused
// rather than cut.
QVariant AsInteger(const TJSONValue& Value, QMetaType Type) {
  if (!Value.isInteger() && !Value.isDouble())
    throw EInvalidCast(InvalidCastText());
  qint64 number = 0;
  if (Value.isInteger()) {
    number = Value.toInteger();
  } else {
    const double d = Value.toDouble();
    // 3.0 passes as 3 and 3.5 is refused. The upper bound uses >= because 2^63 itself no longer
    // fits a qint64, and converting such a double would be undefined.
    if (d != std::trunc(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
      RaiseBadInteger(Value);
    number = static_cast<qint64>(d);
  }
  const int size = Type.sizeOf();
  const bool isUnsigned = Type.id() == QMetaType::UInt || Type.id() == QMetaType::ULong ||
                          Type.id() == QMetaType::ULongLong || Type.id() == QMetaType::UShort ||
                          Type.id() == QMetaType::UChar;
  // The limits are computed only for types below eight bytes, as shifting by 64 bits is undefined.
  // A signed two-byte type gets -32768 to 32767, an unsigned one 0 to 65535. The size comes from
  // the type because long differs between platforms.
  if (size < 8) {
    const qint64 bits = 8 * size;
    const qint64 low = isUnsigned ? 0 : -(qint64(1) << (bits - 1));
    const qint64 high = isUnsigned ? (qint64(1) << bits) - 1 : (qint64(1) << (bits - 1)) - 1;
    if (number < low || number > high)
      RaiseBadInteger(Value);
  } else if (isUnsigned && number < 0) {
    RaiseBadInteger(Value);
  }
  return QVariant(number);
}

void ReadObject(const TJSONObject& JSON, QObject* Obj, TReadFailures& Failures);
std::unique_ptr<QObject> CreateAndRead(const TJSONObject& JSON, const QMetaObject* BaseClass, TReadFailures& Failures);

void WriteValue(QObject* Obj, const QMetaProperty& Prop, const QVariant& Value) {
  // QMetaProperty::write reports a value it cannot convert by its result alone; raising here keeps
  // that from going unnoticed.
  if (!Prop.write(Obj, Value))
    throw EInvalidCast(InvalidCastText());
}

QStringList ReadStrings(const TJSONValue& Form) {
  const TJSONObject form = AsObject(Form);
  if (!form.contains(cType))
    throw Exception(QStringLiteral("Field [Type] not found in JSONToObject"));
  if (!SameTextAscii(form.value(cType).toString(), cStringListClass))
    throw Exception(QStringLiteral("Class type mismatch in JSONToObject"));
  if (!form.contains(cValue))
    throw Exception(QStringLiteral("Field [Value] not found in JSONToObject"));
  const TJSONObject value = AsObject(form.value(cValue));
  // Lines are collected before anything is assigned, so one element that is no string leaves the
  // property as it was. Without "Items" the result is an empty list, which does replace the old
  // lines.
  QStringList lines;
  if (value.contains(cItems))
    for (const TJSONValue& item : AsArray(value.value(cItems)))
      lines.append(AsString(item));
  return lines;
}

void ReadProperty(QObject* Obj, const QMetaProperty& Prop, const TJSONValue& Value, TReadFailures& Failures) {
  const TKind kind = KindOf(Prop);
  if (kind == TKind::Other)
    RaiseUnsupported(Obj, Prop);
  // Must come before the test for a setter: an object is filled through the pointer that the
  // getter returns, so a property without a setter is read as well.
  if (kind == TKind::Object) {
    // Read into the object the property refers to; the property itself is never assigned.
    // {} stands for no object: it matches a property that refers to none, and cannot be read into
    // one that does.
    const TJSONObject form = AsObject(Value);
    QObject* target = Prop.read(Obj).value<QObject*>();
    if (!target && form.isEmpty())
      return;
    if (!form.contains(cType))
      throw Exception(QStringLiteral("Field [Type] not found in JSONToObject"));
    if (target)
      ReadObject(form, target, Failures);
    return;
  }
  // Computed properties have nothing to take a value.
  if (!Prop.isWritable())
    return;
  switch (kind) {
  case TKind::Integer:
    WriteValue(Obj, Prop, AsInteger(Value, Prop.metaType()));
    break;
  case TKind::Float:
    WriteValue(Obj, Prop, AsNumber(Value));
    break;
  case TKind::DateTime:
    WriteValue(Obj, Prop, DaysToDateTime(AsNumber(Value)));
    break;
  case TKind::Date: {
    const QDateTime dateTime = DaysToDateTime(AsNumber(Value));
    WriteValue(Obj, Prop, dateTime.isValid() ? dateTime.date() : QDate());
    break;
  }
  case TKind::Time: {
    const double days = AsNumber(Value);
    // Inverse of the fraction written for a time: 0.75 * 86400000 = 64800000 ms, which is 18:00.
    WriteValue(Obj, Prop, QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::llround(days * cMSecsPerDay))));
    break;
  }
  case TKind::Boolean:
    if (!Value.isBool())
      throw EInvalidCast(InvalidCastText());
    WriteValue(Obj, Prop, Value.toBool());
    break;
  case TKind::Text: {
    const QString text = AsString(Value);
    const QMetaType type = Prop.metaType();
    if (type.id() == QMetaType::QString) {
      WriteValue(Obj, Prop, text);
    } else if (type.id() == QMetaType::QByteArray) {
      WriteValue(Obj, Prop, text.toUtf8());
    } else {
      QVariant converted(text);
      // The registered converter decides here; a text it does not know fails the conversion and
      // the property keeps its value.
      if (!converted.convert(type))
        RaiseInvalidElement(text);
      WriteValue(Obj, Prop, converted);
    }
    break;
  }
  case TKind::Char: {
    const QString text = AsString(Value);
    // An empty text stands for the null character, and of a longer one the first UTF-16 unit
    // counts.
    QVariant ch = QVariant::fromValue(text.isEmpty() ? QChar() : text.at(0));
    if (Prop.metaType().id() == QMetaType::Char16)
      ch = QVariant::fromValue(static_cast<char16_t>(text.isEmpty() ? 0 : text.at(0).unicode()));
    WriteValue(Obj, Prop, ch);
    break;
  }
  case TKind::Enumeration: {
    const QString name = AsString(Value);
    int ordinal = 0;
    if (!FindEnumName(EnumOf(Prop), name, ordinal))
      RaiseInvalidElement(name);
    QVariant value(ordinal);
    // Gives the variant the property's own type before the write, as FindEnumName delivers a plain
    // int.
    value.convert(Prop.metaType());
    WriteValue(Obj, Prop, value);
    break;
  }
  case TKind::Set: {
    QVariant value(TextToSet(EnumOf(Prop), AsString(Value)));
    value.convert(Prop.metaType());
    WriteValue(Obj, Prop, value);
    break;
  }
  case TKind::Strings:
    WriteValue(Obj, Prop, ReadStrings(Value));
    break;
  // Both kinds were dealt with before the switch; naming them keeps it complete over TKind.
  case TKind::Object:
  case TKind::Other:
    break;
  }
}

// These lists and items accept whatever type name was stored: older files stored them under the
// names of the plain classes. As list items they are made when the stored name is no registered class.
bool AcceptsAnyTypeName(const QMetaObject* Class) {
  const QString name = ClassName(Class);
  return name == QLatin1String("TDLTypeMappingsExt") || name == QLatin1String("TDLTypeMappingExt") ||
         name == QLatin1String("TExtensionListExt");
}

void ReadItems(const TJSONObject& Value, IObjectList* List, QObject* ListObject, TReadFailures& Failures) {
  // The stored items replace the present ones rather than join them, and a form without "Items"
  // leaves the list empty.
  List->Clear();
  if (!Value.contains(cItems))
    return;
  const QMetaObject* itemClass = &QObject::staticMetaObject;
  // These defaults hold for lists that do not derive from TDroqObjectListBase: an item may be of
  // any QObject class, and the list is taken to own it.
  bool owns = true;
  if (const auto* droqList = dynamic_cast<const TDroqObjectListBase*>(ListObject)) {
    itemClass = droqList->GetItemClass();
    owns = droqList->OwnsObjects();
  }
  TJSONArray items;
  try {
    items = AsArray(Value.value(cItems));
  } catch (...) {
    Failures.Capture();
    return;
  }
  for (const TJSONValue& element : items) {
    // Each element has its own try block, so one that cannot be created is left out and reading
    // goes on with the next. An item of which only some properties failed is still added.
    try {
      std::unique_ptr<QObject> item = CreateAndRead(AsObject(element), itemClass, Failures);
      // Items of a list that owns none need an owner all the same.
      if (!owns)
        item->setParent(ListObject);
      // A list may refuse an item (a duplicate); the item is then freed here.
      if (List->Add(item.get()) >= 0)
        item.release();
    } catch (...) {
      Failures.Capture();
    }
  }
}

// Raises at once when the form itself is unusable; failures of single properties go to Failures.
void ReadObject(const TJSONObject& JSON, QObject* Obj, TReadFailures& Failures) {
  // An empty form changes nothing; in particular it does not clear a list.
  if (JSON.isEmpty() || !Obj)
    return;
  if (!JSON.contains(cType))
    throw Exception(QStringLiteral("Field [Type] not found in JSONToObject"));
  if (!SameTextAscii(JSON.value(cType).toString(), ClassName(Obj->metaObject())) &&
      !AcceptsAnyTypeName(Obj->metaObject()))
    throw Exception(QStringLiteral("Class type mismatch in JSONToObject"));
  if (!JSON.contains(cValue))
    throw Exception(QStringLiteral("Field [Value] not found in JSONToObject"));
  const TJSONObject value = AsObject(JSON.value(cValue));
  // The class reads its content itself, and what it raises goes to the caller as a failure of the
  // whole object.
  if (auto* own = dynamic_cast<IJSONObjectSerializer*>(Obj)) {
    own->FromJSON(value);
    return;
  }
  if (auto* list = dynamic_cast<IObjectList*>(Obj)) {
    // Observers of a list see the refill as one change.
    auto* droqList = dynamic_cast<TDroqObjectListBase*>(Obj);
    // BeginUpdate needs its EndUpdate on every way out, also when reading raises; the scope guard
    // below sees to that.
    if (droqList)
      droqList->BeginUpdate();
    auto endUpdate = ScopeExit([droqList] {
      if (droqList)
        droqList->EndUpdate();
    });
    ReadItems(value, list, Obj, Failures);
  }
  for (const QMetaProperty& prop : GetPublishedProperties(Obj->metaObject(), false)) {
    // The loop follows the object's properties, not the keys of the form: a property without a key
    // keeps its present value, and a key without a property is ignored.
    const QString name = QString::fromLatin1(prop.name());
    if (!value.contains(name))
      continue;
    // One unreadable value must not stop the properties after it. Nested objects report to the
    // same Failures, so their problems do not end this loop either.
    try {
      ReadProperty(Obj, prop, value.value(name), Failures);
    } catch (...) {
      Failures.Capture();
    }
  }
}

const QMetaObject* FindClass(const QString& Name, const QMetaObject* BaseClass) {
  // A registered class comes first, so a list can hold descendants of its item class. The base
  // class steps in when its own name was never registered, or when it accepts any name.
  const QMetaObject* found = GetClass(Name);
  if (!found && (SameTextAscii(Name, ClassName(BaseClass)) || AcceptsAnyTypeName(BaseClass)))
    found = BaseClass;
  if (!found)
    throw EClassNotFound(QStringLiteral("Class %1 not found").arg(Name));
  // Also applies where any type name is accepted: a stored name that belongs to a registered class
  // outside the base class is refused, not replaced.
  if (!found->inherits(BaseClass))
    throw EClassNotFound(QStringLiteral("Class %1 is not a %2").arg(Name, ClassName(BaseClass)));
  return found;
}

// The object comes back even when some of its properties could not be read (they are in Failures).
std::unique_ptr<QObject> CreateAndRead(const TJSONObject& JSON, const QMetaObject* BaseClass, TReadFailures& Failures) {
  Assert(BaseClass != nullptr);
  if (!JSON.contains(cType))
    throw Exception(QStringLiteral("Field [Type] not found in JSONToObject"));
  std::unique_ptr<QObject> result = CreateObjectByRtti(FindClass(JSON.value(cType).toString(), BaseClass));
  // When the form itself is unusable this raises and the new object is freed on the way out.
  ReadObject(JSON, result.get(), Failures);
  return result;
}

// Integers of an enumeration's size, read and written in place.
qint64 ReadEnumStorage(const void* Source, int Size) {
  // The width must match the enumeration's storage, since reading or writing four bytes at a
  // one-byte value would touch its neighbours.
  switch (Size) {
  case 1:
    return *static_cast<const qint8*>(Source);
  case 2:
    return *static_cast<const qint16*>(Source);
  case 8:
    return *static_cast<const qint64*>(Source);
  default:
    return *static_cast<const qint32*>(Source);
  }
}

void WriteEnumStorage(void* Target, int Size, qint64 Value) {
  switch (Size) {
  case 1:
    *static_cast<qint8*>(Target) = static_cast<qint8>(Value);
    break;
  case 2:
    *static_cast<qint16*>(Target) = static_cast<qint16>(Value);
    break;
  case 8:
    *static_cast<qint64*>(Target) = Value;
    break;
  default:
    *static_cast<qint32*>(Target) = static_cast<qint32>(Value);
    break;
  }
}

} // namespace

TJSONObject TSerializer::ObjectToJSON(const QObject* Obj) { return WriteObject(Obj); }

QString TSerializer::ObjectToJSONText(const QObject* Obj) { return JSONToText(WriteObject(Obj)); }

void TSerializer::JSONToObject(const TJSONObject& JSON, QObject* Obj) {
  TReadFailures failures;
  ReadObject(JSON, Obj, failures);
  // Raised last, so by then Obj holds whatever could be read. A caller that catches the exception
  // keeps a partly filled object, not the old state.
  failures.RaiseIfAny();
}

void TSerializer::JSONToObject(const QString& Text, QObject* Obj) {
  if (Text.isEmpty())
    return;
  const QByteArray utf8 = Text.toUtf8();
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
  if (error.error != QJsonParseError::NoError) {
    // A lone number, string or literal is JSON too, just not an object.
    QJsonParseError wrappedError;
    // Wrapping the text in brackets tells a lone value from broken text: 5 becomes [5], an array
    // of one, and raises, while 1,2 gives two elements and does not count as a value.
    const QJsonDocument wrapped = QJsonDocument::fromJson(QByteArray("[") + utf8 + QByteArray("]"), &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
      throw EInvalidCast(InvalidCastText());
    // Text that is no JSON leaves Obj untouched and raises nothing; a caller that has to know must
    // check the text itself.
    return;
  }
  // An array is valid JSON but has no "Type" to match against the object.
  if (!document.isObject())
    throw EInvalidCast(InvalidCastText());
  JSONToObject(TJSONObject::fromJsonObject(document.object()), Obj);
}

std::unique_ptr<QObject> TSerializer::CreateObjectFromJSON(const TJSONObject& JSON, const QMetaObject* BaseClass) {
  TReadFailures failures;
  std::unique_ptr<QObject> result = CreateAndRead(JSON, BaseClass, failures);
  // Unlike JSONToObject, a single failed property costs the caller the whole object, because the
  // raise frees result before it is returned.
  failures.RaiseIfAny();
  return result;
}

QString JSONToText(const TJSONValue& Value) {
  QString result;
  AppendValue(result, Value);
  return result;
}

// Names are listed by ordinal from 0 without gaps: with the names a and b, 1 is written as "b" and
// "B" is read as 1. Without this call a type that Qt cannot describe ends as TKind::Other and
// raises.
void RegisterEnumNames(QMetaType Type, const QStringList& Names) {
  const QMetaType text = QMetaType::fromType<QString>();
  // The first registration of a type stays in force; a later call with other names has no effect.
  if (QMetaType::hasRegisteredConverterFunction(Type, text))
    return;
  const int size = static_cast<int>(Type.sizeOf());
  QMetaType::registerConverterFunction(
      [Names, size](const void* Source, void* Target) {
        const qint64 ordinal = ReadEnumStorage(Source, size);
        // An ordinal without a name fails the conversion instead of reading past the end of the
        // list.
        if (ordinal < 0 || ordinal >= Names.size())
          return false;
        *static_cast<QString*>(Target) = Names.at(ordinal);
        return true;
      },
      Type, text);
  QMetaType::registerConverterFunction(
      [Names, size](const void* Source, void* Target) {
        const QString& name = *static_cast<const QString*>(Source);
        for (qsizetype i = 0; i < Names.size(); ++i)
          if (SameTextAscii(Names.at(i), name)) {
            WriteEnumStorage(Target, size, i);
            return true;
          }
        // ReadProperty turns this result into an "Invalid property element" failure that names the
        // text.
        return false;
      },
      text, Type);
}
