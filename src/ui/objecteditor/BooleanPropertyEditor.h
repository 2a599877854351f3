/*
 * Declares an editor that claims a property by its bool type and fills its row, with the start and
 * stop calls that register and unregister it.
 */
#pragma once
// Boolean properties: one check box.

#include "WidgetObjectEditor.h"

class TBooleanPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TBooleanPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
};

void BooleanPropertyEditorModuleStart();
void BooleanPropertyEditorModuleStop();
