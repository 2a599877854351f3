/*
 * Two mirrored converters: Handles admits a pair of properties only in the converter's own
 * direction, and UpdateProperty raises for any other pair.
 */
#pragma once
// Enumerations (and Booleans) to integer properties and back, by ordinal value.

#include "Binding.Converters.h"

class TPropertyConverterEnumToOrdinal : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const override;
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override;
};

class TPropertyConverterOrdinalToEnum : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const override;
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override;
};

// Called by PropertyConvertersModuleStart once the general converter is in the list, so that these
// two are tried before it.
void RegisterEnumToOrdinalConverters();
