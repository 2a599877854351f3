/*
 * Turns a flag enumeration into a list without gaps, so that an item's position, its ordinal and
 * its bit number are the same number.
 */
#include "CheckListProperty.h"

#include "SysUtils.h"

#include <QMap>
#include <QMetaEnum>
#include <bit>

bool TCheckListProperty::HandlesProperty(const QMetaProperty& PropInfo) const { return PropInfo.isFlagType(); }

void TCheckListProperty::Initialize(const QMetaProperty& PropInfo) {
  TProperty::Initialize(PropInfo);
  ClearItems();
  const QMetaEnum info = PropInfo.enumerator();
  // Elements are the single-bit values; combinations and the empty value are not elements.
  QMap<int, QString> elements;
  for (int i = 0; i < info.keyCount(); ++i) {
    const auto value = quint32(info.value(i));
    // When two keys name the same bit, the first one declared gives the text.
    if (value != 0 && std::has_single_bit(value) && !elements.contains(std::countr_zero(value)))
      elements.insert(std::countr_zero(value), QString::fromLatin1(info.key(i)));
  }
  Assert(elements.isEmpty() || elements.firstKey() == 0, QStringLiteral("The set must start at ordinal 0"));
  const int high = elements.isEmpty() ? -1 : elements.lastKey();
  // An unused bit still gets an item, with an empty text: keys 1 and 4 are ordinals 0 and 2, so
  // items 0, 1 and 2 are added and item 1 is blank.
  for (int ordinal = 0; ordinal <= high; ++ordinal)
    AddItem(elements.value(ordinal), ordinal);
}

void ObjectEditorCheckListPropModuleStart() { RegisterPropertyClass(&TCheckListProperty::staticMetaObject); }

void ObjectEditorCheckListPropModuleStop() { UnregisterPropertyClass(&TCheckListProperty::staticMetaObject); }
