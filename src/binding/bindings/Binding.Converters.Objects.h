#pragma once
// Object properties to object properties: the reference is handed on.

#include "Binding.Converters.h"

class TPropertyConverterObject : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const override;
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override;
};

void RegisterObjectConverters();
