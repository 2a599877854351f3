/*
 * Turns an enumeration property into a list of choices in which the position of an item equals the
 * ordinal of its value. Initialize builds that list from the meta-enum, and IsCheckedEnumPickList
 * lets an editor confirm that a list has the right length before it binds the property by index.
 */
#include "PickListProperty.h"

#include "SysUtils.h"
#include "System.Collections.h"

#include <QMetaEnum>
#include <climits>

bool TPickListProperty::HandlesProperty(const QMetaProperty& PropInfo) const {
  return PropInfo.isEnumType() && !PropInfo.isFlagType();
}

void TPickListProperty::Initialize(const QMetaProperty& PropInfo) {
  TProperty::Initialize(PropInfo);
  ClearItems();
  FDisplayValues.clear();
  const QMetaEnum info = PropInfo.enumerator();
  // With high at -1, an enumeration without keys adds no items.
  int low = 0, high = -1;
  for (int i = 0; i < info.keyCount(); ++i) {
    low = i == 0 ? info.value(i) : std::min(low, info.value(i));
    high = std::max(high, info.value(i));
  }
  Assert(info.keyCount() == 0 || low == 0, QStringLiteral("The enumeration must start at ordinal 0"));
  // Walks ordinals rather than keys, so that item n stands for value n. Keys 0, 1 and 3 give four
  // items: ordinal 2 has no key, and fromLatin1 of a null pointer gives it an empty text.
  for (int ordinal = 0; ordinal <= high; ++ordinal)
    AddItem(QString::fromLatin1(info.valueToKey(ordinal)), ordinal);
  FDisplayValues = Items();
}

bool IsCheckedEnumPickList(const QMetaObject* SourceClass, const QString& PropertyName,
                           const TPickListProperty* PickList) {
  const int index = SourceClass->indexOfProperty(PropertyName.toLatin1().constData());
  const bool isEnum =
      index >= 0 && SourceClass->property(index).isEnumType() && !SourceClass->property(index).isFlagType();
  if (!isEnum)
    return false;
  const QMetaEnum e = SourceClass->property(index).enumerator();
  int lowest = INT_MAX, highest = INT_MIN;
  for (int i = 0; i < e.keyCount(); ++i) {
    lowest = std::min(lowest, e.value(i));
    highest = std::max(highest, e.value(i));
  }
  Assert(lowest == 0, QStringLiteral("The enumeration does not start at 0"));
  Assert(highest < 32, QStringLiteral("The enumeration has more than 32 values"));
  if (!PickList)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  Assert(PickList->Items().size() == highest + 1, QStringLiteral("The pick list does not match ") + PropertyName);
  return true;
}

void ObjectEditorPickListPropModuleStart() { RegisterPropertyClass(&TPickListProperty::staticMetaObject); }

void ObjectEditorPickListPropModuleStop() { UnregisterPropertyClass(&TPickListProperty::staticMetaObject); }
