#pragma once
// The property kind of text properties (QString and the identifier text type TIdentString).

#include "ObjectEditor.ViewModel.h"

class TStringProperty : public TProperty {
  Q_OBJECT

public:
  Q_INVOKABLE TStringProperty() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo) const override;
  // The attribute "MultiLine" equals "True" (any letter case).
  bool MultiLine() const;
};

void ObjectEditorStringPropModuleStart();
void ObjectEditorStringPropModuleStop();
