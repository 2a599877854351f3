#pragma once
// A property edited by choosing fields; used only when a view model adds it by name.

#include "ObjectEditor.ViewModel.h"

class TFieldListProperty : public TProperty {
  Q_OBJECT

public:
  Q_INVOKABLE TFieldListProperty() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo) const override;
};

void ObjectEditorFieldListPropModuleStart();
void ObjectEditorFieldListPropModuleStop();
