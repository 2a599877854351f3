#pragma once
// The text type of the identifier properties of schema items (names of columns, tables, views,
// indexes, triggers, constraints, parent tables and modules). It is an ordinary string in every other
// respect; its own type lets the property comparison treat two spellings of one name as the same:
// equal exactly, or equal once their quoting is normalised ("t", [t] and t are one name; T is another).
//
// A class publishes such a property with the type TIdentString and QString accessors:
//
//   Q_PROPERTY(TIdentString TableName READ TableName WRITE SetTableName)
//   QString TableName() const;
//   void SetTableName(const QString& Value);

#include "System.Rtti.h"

#include <QMetaType>
#include <QString>

class TIdentString : public QString {
public:
  TIdentString() = default;
  // Implicit both ways: the property system reads and writes it through QString accessors.
  TIdentString(const QString& Value) : QString(Value) {} // NOLINT(google-explicit-constructor)
};
Q_DECLARE_METATYPE(TIdentString)

class TIdentifierPropertyComparer : public TPropertyComparer {
public:
  QMetaType GetTypeInfo() const override { return QMetaType::fromType<TIdentString>(); }
  // Equal exactly (letter case counting), or equal after NormalizeQualifiedName of both.
  bool SameProperty(const QObject* Source, const QObject* Target, const QString& PropertyName) const override;
};

// Registers the conversions of TIdentString to and from QString and its property comparer. Calling
// it again changes nothing.
void DataIdentifierModuleStart();
