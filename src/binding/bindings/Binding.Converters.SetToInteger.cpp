/*
 * Copies flag sets to integer properties and back without changing the bits. Both converters check
 * the pair with their own Handles and then share CopyBits, which leaves an equal target untouched.
 */
#include "Binding.Converters.SetToInteger.h"

namespace {

// A set with the flags 1 and 4 reads as 5 and is written as 5. In the other direction
// ConvertForProperty checks for named values only with plain enumerations, so a bit without a
// named flag is not refused there.
void CopyBits(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
              const QMetaProperty& TargetProperty) {
  const int value = SourceProperty.read(Source).toInt();
  if (TargetProperty.read(Target).toInt() != value)
    WritePropertyValue(Target, TargetProperty, QVariant(value), SourceProperty.typeName());
}

} // namespace

bool TPropertyConverterSetToInteger::Handles(const QMetaProperty& SourceProperty,
                                             const QMetaProperty& TargetProperty) const {
  return IsSetProperty(SourceProperty) && IsIntegerProperty(TargetProperty);
}

void TPropertyConverterSetToInteger::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty,
                                                    QObject* Target, const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  CopyBits(Source, SourceProperty, Target, TargetProperty);
}

bool TPropertyConverterIntegerToSet::Handles(const QMetaProperty& SourceProperty,
                                             const QMetaProperty& TargetProperty) const {
  return IsIntegerProperty(SourceProperty) && IsSetProperty(TargetProperty);
}

void TPropertyConverterIntegerToSet::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty,
                                                    QObject* Target, const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  CopyBits(Source, SourceProperty, Target, TargetProperty);
}

// Needs the converter list to exist. The two never compete for a pair, since IsIntegerProperty
// turns down flag types.
void RegisterSetToIntegerConverters() {
  RegisterPropertyConverter<TPropertyConverterSetToInteger>();
  RegisterPropertyConverter<TPropertyConverterIntegerToSet>();
}
