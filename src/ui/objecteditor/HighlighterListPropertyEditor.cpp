/*
 * Shows a "Modify" row for properties that point to a TDroqSyntaxHighlighterList, built with the
 * same bar as the font row.
 */
#include "HighlighterListPropertyEditor.h"

#include "FontPropertyEditor.h"
#include "SyntaxHighlighters.h"

bool THighlighterListPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  return PropInfo.metaType() == QMetaType::fromType<TDroqSyntaxHighlighterList*>();
}

void THighlighterListPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/,
                                                          const QString& /*PropertyName*/, TProperty* Prop,
                                                          QObject* Row, TObjectEditorHelper* EditorHelper) const {
  TDroqButton* button = nullptr;
  QWidget* panel = nullptr;
  // The button and panel are handed back through references but not needed further; their Qt
  // parents own them. No editor helper is made, so the row binds nothing to the source.
  MakeModifyBar(AsWinControl(Row), EditorHelper, Prop, button, panel);
}

void HighlighterListPropertyEditorModuleStart() {
  TObjectEditor::RegisterPropertyEditor<THighlighterListPropertyEditor>();
}
void HighlighterListPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&THighlighterListPropertyEditor::staticMetaObject);
}
