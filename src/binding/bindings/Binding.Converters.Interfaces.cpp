#include "Binding.Converters.Interfaces.h"

#include <QSet>

namespace {

QSet<int>& InterfaceTypes() {
  static QSet<int> types;
  return types;
}

// An interface pointer's address, whatever the interface.
const void* PointerOf(const QVariant& Value) {
  return Value.isValid() ? *static_cast<const void* const*>(Value.constData()) : nullptr;
}

} // namespace

void RegisterInterfaceType(QMetaType Type) { InterfaceTypes().insert(Type.id()); }

bool IsInterfaceType(QMetaType Type) { return Type.isValid() && InterfaceTypes().contains(Type.id()); }

bool TPropertyConverterInterface::Handles(const QMetaProperty& SourceProperty,
                                          const QMetaProperty& TargetProperty) const {
  return IsInterfaceProperty(SourceProperty) && IsInterfaceProperty(TargetProperty);
}

void TPropertyConverterInterface::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                                                 const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  // Two interfaces of one object may sit at different addresses: only a reference of the target's own
  // type can be handed on.
  if (SourceProperty.metaType() != TargetProperty.metaType())
    RaiseUnhandledConversion(SourceProperty.typeName(), TargetProperty.typeName());
  const QVariant value = SourceProperty.read(Source);
  if (PointerOf(value) != PointerOf(TargetProperty.read(Target)))
    WritePropertyValue(Target, TargetProperty, value, SourceProperty.typeName());
}

void RegisterInterfaceConverters() { RegisterPropertyConverter<TPropertyConverterInterface>(); }
