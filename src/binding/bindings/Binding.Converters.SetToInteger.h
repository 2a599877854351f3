/*
 * Two mirrored converters, one for each direction: Handles admits a pair only when one side is a
 * flag type and the other an integer, and UpdateProperty raises for any other pair.
 */
#pragma once
// Sets (Q_FLAG) to integer properties and back, by bit pattern.

#include "Binding.Converters.h"

class TPropertyConverterSetToInteger : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const override;
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override;
};

class TPropertyConverterIntegerToSet : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const override;
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override;
};

// Called by PropertyConvertersModuleStart after the general converter was registered, which makes
// these two come first in a search.
void RegisterSetToIntegerConverters();
