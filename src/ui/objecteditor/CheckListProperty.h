#pragma once
// The property kind of sets (Q_FLAG properties): one check box per element. An element's ordinal is
// the position of its bit.

#include "BaseListProperty.h"

class TCheckListProperty : public TBaseListProperty {
  Q_OBJECT

public:
  Q_INVOKABLE TCheckListProperty() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo) const override;
  // Items from the element names, from ordinal 0 up (the lowest element must be bit 0).
  void Initialize(const QMetaProperty& PropInfo) override;
};

void ObjectEditorCheckListPropModuleStart();
void ObjectEditorCheckListPropModuleStop();
