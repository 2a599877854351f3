/*
 * Declares the editor for highlighter-list properties, which is registered with the object editor
 * between the module's start and stop calls.
 */
#pragma once
// The highlighter-list setting: a "Modify" button without an action yet.

#include "WidgetObjectEditor.h"

class THighlighterListPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE THighlighterListPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
  // As tall as the memo row, against 4 units for a font.
  int GetHeightUnits(TProperty* /*Prop*/) const override { return 10; }
};

void HighlighterListPropertyEditorModuleStart();
void HighlighterListPropertyEditorModuleStop();
