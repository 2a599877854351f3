/*
 * Declares the editor for a syntax-highlighter list property and the functions that put it into
 * the property-editor registry and take it out.
 */
#pragma once
// The highlighter-list setting: a "Modify" button without an action yet.

#include "ObjectEditor.Vcl.h"

class TVclHighlighterListPropertyEditor : public TVclPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TVclHighlighterListPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
  // The height is the same for each such row; the attributes of the property have no influence on
  // it.
  int GetHeightUnits(TProperty* /*Prop*/) const override { return 10; }
};

void ObjectEditorVclHighlighterListModuleStart();
void ObjectEditorVclHighlighterListModuleStop();
