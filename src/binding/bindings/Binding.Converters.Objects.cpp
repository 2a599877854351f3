#include "Binding.Converters.Objects.h"

bool TPropertyConverterObject::Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const {
  return IsObjectProperty(SourceProperty) && IsObjectProperty(TargetProperty);
}

void TPropertyConverterObject::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                                              const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  const QVariant value = SourceProperty.read(Source);
  QObject* object = qvariant_cast<QObject*>(value);
  if (object == qvariant_cast<QObject*>(TargetProperty.read(Target)))
    return;
  // A source typed more loosely than the target (QObject* into a table's pointer) hands over the
  // object when it is of the target's class; any other object stays an unhandled conversion.
  const QMetaObject* targetClass = TargetProperty.metaType().metaObject();
  if (targetClass && (!object || object->metaObject()->inherits(targetClass))) {
    if (!TargetProperty.write(Target, QVariant(TargetProperty.metaType(), &object)))
      RaiseUnhandledConversion(SourceProperty.typeName(), TargetProperty.typeName());
    return;
  }
  WritePropertyValue(Target, TargetProperty, value, SourceProperty.typeName());
}

void RegisterObjectConverters() { RegisterPropertyConverter<TPropertyConverterObject>(); }
