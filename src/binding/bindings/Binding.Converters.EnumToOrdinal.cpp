/*
 * Copies values between enumeration or Boolean properties and integer properties as plain
 * ordinals. Both converters check the pair with their own Handles through CheckTypes and then
 * share CopyOrdinal; only the accepted direction differs.
 */
#include "Binding.Converters.EnumToOrdinal.h"

namespace {

// Reads both sides as int and writes only on a difference, so an equal target's setter is not
// called. The write goes through WritePropertyValue, which raises for an ordinal that a target
// enumeration does not name, such as 7 for values 0 to 2.
void CopyOrdinal(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                 const QMetaProperty& TargetProperty) {
  const int value = SourceProperty.read(Source).toInt();
  if (TargetProperty.read(Target).toInt() != value)
    WritePropertyValue(Target, TargetProperty, QVariant(value), SourceProperty.typeName());
}

} // namespace

bool TPropertyConverterEnumToOrdinal::Handles(const QMetaProperty& SourceProperty,
                                              const QMetaProperty& TargetProperty) const {
  return IsEnumerationProperty(SourceProperty) && IsIntegerProperty(TargetProperty);
}

void TPropertyConverterEnumToOrdinal::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty,
                                                     QObject* Target, const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  CopyOrdinal(Source, SourceProperty, Target, TargetProperty);
}

bool TPropertyConverterOrdinalToEnum::Handles(const QMetaProperty& SourceProperty,
                                              const QMetaProperty& TargetProperty) const {
  return IsIntegerProperty(SourceProperty) && IsEnumerationProperty(TargetProperty);
}

void TPropertyConverterOrdinalToEnum::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty,
                                                     QObject* Target, const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  CopyOrdinal(Source, SourceProperty, Target, TargetProperty);
}

// Needs the converter list to exist. The order of the two does not matter, because no property
// counts as both enumeration and integer.
void RegisterEnumToOrdinalConverters() {
  RegisterPropertyConverter<TPropertyConverterEnumToOrdinal>();
  RegisterPropertyConverter<TPropertyConverterOrdinalToEnum>();
}
