#include "PickListProperty.h"

#include "SysUtils.h"

#include <QMetaEnum>

bool TPickListProperty::HandlesProperty(const QMetaProperty& PropInfo) const {
  return PropInfo.isEnumType() && !PropInfo.isFlagType();
}

void TPickListProperty::Initialize(const QMetaProperty& PropInfo) {
  TProperty::Initialize(PropInfo);
  ClearItems();
  FDisplayValues.clear();
  const QMetaEnum info = PropInfo.enumerator();
  int low = 0, high = -1;
  for (int i = 0; i < info.keyCount(); ++i) {
    low = i == 0 ? info.value(i) : std::min(low, info.value(i));
    high = std::max(high, info.value(i));
  }
  Assert(info.keyCount() == 0 || low == 0, QStringLiteral("The enumeration must start at ordinal 0"));
  for (int ordinal = 0; ordinal <= high; ++ordinal)
    AddItem(QString::fromLatin1(info.valueToKey(ordinal)), ordinal);
  FDisplayValues = Items();
}

void ObjectEditorPickListPropModuleStart() { RegisterPropertyClass(&TPickListProperty::staticMetaObject); }

void ObjectEditorPickListPropModuleStop() { UnregisterPropertyClass(&TPickListProperty::staticMetaObject); }
