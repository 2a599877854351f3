#pragma once
// The JSON form of any object, driven by its published properties: {"Type": stored class name, "Value":
// {...}}, lists under "Items", the properties in declaration order with the inherited ones first. The
// settings file and in-memory snapshots use it. The text form is one compact line of plain ASCII:
// every character below U+0020 or above U+007F is written as a \u escape.
//
// Property kinds: integers, floating point and date-times (days since 1899-12-30) as numbers; bool as
// true/false; texts and characters as strings; enumerations as the value's name; sets (Q_FLAG) as
// the member names joined by ","; string lists as a nested {"Type":"TStringList","Value":{"Items":
// [...]}}; objects as their nested object form ({} for none). Plain enumerations without Qt metadata
// are written by name once their names are registered (RegisterEnumNames). Anything else fails.
//
// Reading is forgiving of content and strict about structure: a property whose pair cannot be read
// (a name the enumeration lacks, a number of the wrong kind, a list item of an unknown class) is
// skipped and all the others are still read; then the first such failure is raised, with the
// messages of the others appended, so the caller learns that the object was not read whole.

#include "SysUtils.h"
#include "System.Collections.h"
#include "System.JSON.Serializer.h"

#include <QCborArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// A name that the property's enumeration or set lacks ("Invalid property element: %s").
class EPropertyConvertError : public Exception {
public:
  using Exception::Exception;
};

// A class name that no registered class answers ("Class %s not found").
class EClassNotFound : public Exception {
public:
  using Exception::Exception;
};

class TSerializer {
public:
  // The object form as a tree; an empty object for none.
  static TJSONObject ObjectToJSON(const QObject* Obj);
  // The object form as text.
  static QString ObjectToJSONText(const QObject* Obj);

  // Reads an object form into the existing Obj. An empty JSON object does nothing.
  static void JSONToObject(const TJSONObject& JSON, QObject* Obj);
  // Empty text, or text that is not JSON, does nothing; JSON that is not an object fails with
  // EInvalidCast ("Invalid class typecast", as does any JSON value of another kind than needed).
  static void JSONToObject(const QString& Text, QObject* Obj);

  // A new object of the class that the form's "Type" names, read from the form. The class must be
  // registered (RegisterClass) and be BaseClass or a descendant: a stored form never chooses what
  // else gets created. The class BaseClass itself is found by its name even when not registered; a
  // type-mapping item is made under any stored name that no class has.
  static std::unique_ptr<QObject> CreateObjectFromJSON(const TJSONObject& JSON, const QMetaObject* BaseClass);
  template <class T> static std::unique_ptr<T> CreateObjectFromJSON(const TJSONObject& JSON) {
    return std::unique_ptr<T>(static_cast<T*>(CreateObjectFromJSON(JSON, &T::staticMetaObject).release()));
  }
};

// The compact ASCII text of a JSON value.
QString JSONToText(const TJSONValue& Value);

// Makes a plain enumeration (one without Qt metadata) convert to and from the names of its values,
// given in ordinal order from 0, so that it is written and read by name. Names are found in any
// letter case. Registering the same type again changes nothing.
void RegisterEnumNames(QMetaType Type, const QStringList& Names);
template <class E> void RegisterEnumNames(const QStringList& Names) {
  static_assert(std::is_enum_v<E>);
  RegisterEnumNames(QMetaType::fromType<E>(), Names);
}
