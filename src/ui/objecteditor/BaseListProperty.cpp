/*
 * Keeps the texts and their ordinals as two parallel lists that change together, so that entry i
 * of one belongs to entry i of the other.
 */
#include "BaseListProperty.h"

void TBaseListProperty::SetItems(const QStringList& Value) {
  FItems = Value;
  FItemOrdinals.clear();
  for (int i = 0; i < FItems.size(); ++i)
    FItemOrdinals.append(i);
}

void TBaseListProperty::AddItem(const QString& Text, int Ordinal) {
  FItems.append(Text);
  FItemOrdinals.append(Ordinal);
}

void TBaseListProperty::ClearItems() {
  FItems.clear();
  FItemOrdinals.clear();
}

QString TBaseListProperty::GetDisplayValue(int Index) const {
  if (FDisplayValues.size() > Index)
    return FDisplayValues.at(Index);
  return FItems.at(Index);
}
