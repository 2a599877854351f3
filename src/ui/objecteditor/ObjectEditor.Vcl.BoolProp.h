/*
 * Declares the check-box editor for bool properties and the functions that register and unregister
 * it.
 */
#pragma once
// Boolean properties: one check box.

#include "ObjectEditor.Vcl.h"

class TVclBooleanPropertyEditor : public TVclPropertyEditor {
  Q_OBJECT

public:
  // Invokable, so that an instance can be made from the meta-object alone.
  Q_INVOKABLE TVclBooleanPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
};

void ObjectEditorVclBoolPropModuleStart();
void ObjectEditorVclBoolPropModuleStop();
