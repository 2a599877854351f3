/*
 * Compares identifier properties so that two spellings of one name count as equal, and registers
 * that comparer with the conversions between TIdentString and QString.
 */
#include "Data.Identifier.h"

#include "Data.QuoteTools.h"

#include <QVariant>

bool TIdentifierPropertyComparer::SameProperty(const QObject* Source, const QObject* Target,
                                               const QString& PropertyName) const {
  const QByteArray name = PropertyName.toLatin1();
  // For a TIdentString property, toString works through the converter registered in
  // DataIdentifierModuleStart, which therefore has to run first.
  const QString a = Source->property(name.constData()).toString();
  const QString b = Target->property(name.constData()).toString();
  return a == b || NormalizeQualifiedName(a) == NormalizeQualifiedName(b);
}

void DataIdentifierModuleStart() {
  static bool started = false;
  if (started)
    return;
  started = true;
  QMetaType::registerConverter<TIdentString, QString>([](const TIdentString& Value) { return QString(Value); });
  QMetaType::registerConverter<QString, TIdentString>([](const QString& Value) { return TIdentString(Value); });
  TPropertyComparer::RegisterComparer<TIdentifierPropertyComparer>();
}
