#include "Binding.Converters.Objects.h"

bool TPropertyConverterObject::Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const {
  return IsObjectProperty(SourceProperty) && IsObjectProperty(TargetProperty);
}

void TPropertyConverterObject::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                                              const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  const QVariant value = SourceProperty.read(Source);
  if (qvariant_cast<QObject*>(value) == qvariant_cast<QObject*>(TargetProperty.read(Target)))
    return;
  WritePropertyValue(Target, TargetProperty, value, SourceProperty.typeName());
}

void RegisterObjectConverters() { RegisterPropertyConverter<TPropertyConverterObject>(); }
