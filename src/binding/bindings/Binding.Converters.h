#pragma once
// How a value crosses from a published property of one type to a published property of another. A
// converter is asked whether it handles a pair of properties; the registry asks the registered
// converters newest first, so a specific converter wins over the general one registered before it.
// Every converter writes the target only when its value differs, which ends two-way bindings after
// one pass.

#include "Binding.Exceptions.h"

#include <QMetaProperty>
#include <QObject>
#include <QVariant>
#include <memory>

class TPropertyConverter {
public:
  virtual ~TPropertyConverter() = default;

  // The base handles every pair.
  virtual bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const;
  // Copies the value of Source's property into Target's property when they differ. The base writes an
  // object into an object-typed target unless the two are equal property by property; other values
  // are compared and written as variants, enumerations and sets by name.
  virtual void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                              const QMetaProperty& TargetProperty) const;

  // Raises EBindingException "Unhandled conversion from %s to %s" when this converter does not handle
  // the pair.
  void CheckTypes(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const;
};

// The registry is made by PropertyConvertersModuleStart, with the base converter and the built-in
// ones; other modules append theirs when they start.
void RegisterPropertyConverter(std::unique_ptr<TPropertyConverter> Converter);
template <class C> void RegisterPropertyConverter() { RegisterPropertyConverter(std::make_unique<C>()); }
// The newest registered converter that handles the pair, or null.
const TPropertyConverter* FindPropertyConverter(const QMetaProperty& SourceProperty,
                                                const QMetaProperty& TargetProperty);

void PropertyConvertersModuleStart();
void PropertyConvertersModuleStop();

// Property kinds as the converters see them.
bool IsEnumerationProperty(const QMetaProperty& Property); // Q_ENUM enumerations and bool
bool IsSetProperty(const QMetaProperty& Property);         // Q_FLAG sets
bool IsIntegerProperty(const QMetaProperty& Property);     // integers of 32 bits and less
bool IsObjectProperty(const QMetaProperty& Property);      // pointers to QObject classes
bool IsStringsProperty(const QMetaProperty& Property);     // QStringList
bool IsStringProperty(const QMetaProperty& Property);      // QString, QByteArray
bool IsInterfaceProperty(const QMetaProperty& Property);   // registered interface pointers

// The property's value; with EnumsByName, enumerations and sets as their names ("A|B" for a set).
QVariant ReadPropertyValue(const QObject* Obj, const QMetaProperty& Property, bool EnumsByName);
// Writes Value, converted to the property's type (enumerations and sets also from their names). A
// value that does not convert raises "Unhandled conversion from %s to %s" naming SourceTypeName.
void WritePropertyValue(QObject* Obj, const QMetaProperty& Property, const QVariant& Value, const char* SourceTypeName);
// Value converted to the property's type; false when it does not convert, also when an ordinal names no
// value of an enumeration.
bool ConvertForProperty(const QVariant& Value, const QMetaProperty& Property, QVariant& Result);
// Value converted to Type (an object also to an interface it offers); false when it does not convert.
bool ConvertValue(const QVariant& Value, QMetaType Type, QVariant& Result);
// Whether two values are equal, the first converted to the second's type when they differ in type.
bool SameValue(const QVariant& A, const QVariant& B);

[[noreturn]] void RaiseUnhandledConversion(const char* SourceTypeName, const char* TargetTypeName);
