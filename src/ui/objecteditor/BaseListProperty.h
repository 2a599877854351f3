#pragma once
// The base of the list kinds: the choices (Items, each with the ordinal it stands for) and the texts
// a radio group shows in their place (DisplayValues). Not registered: it serves as a base only.

#include "ObjectEditor.ViewModel.h"

#include <QList>

class TBaseListProperty : public TProperty {
  Q_OBJECT
  Q_PROPERTY(QStringList DisplayValues READ DisplayValues WRITE SetDisplayValues)
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)

public:
  Q_INVOKABLE TBaseListProperty() = default;

  QStringList DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const QStringList& Value) { FDisplayValues = Value; }
  QStringList Items() const { return FItems; }
  // Items set this way stand for the ordinals 0, 1, 2...
  void SetItems(const QStringList& Value);
  // The ordinal each item stands for.
  const QList<int>& ItemOrdinals() const { return FItemOrdinals; }
  void AddItem(const QString& Text, int Ordinal);
  void ClearItems();

  // DisplayValues[Index] when it holds more than Index entries, else Items[Index].
  QString GetDisplayValue(int Index) const;

protected:
  QStringList FDisplayValues;

private:
  QStringList FItems;
  QList<int> FItemOrdinals;
};
