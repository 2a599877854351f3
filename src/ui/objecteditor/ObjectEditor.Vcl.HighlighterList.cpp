/*
 * Claims properties that hold a TDroqSyntaxHighlighterList pointer and leaves the building of
 * their row to MakeModifyBar.
 */
#include "ObjectEditor.Vcl.HighlighterList.h"

#include "ObjectEditor.Vcl.FontProp.h"
#include "SyntaxHighlighters.h"

bool TVclHighlighterListPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  // The comparison is exact: a property declared as a pointer to a subclass of the list does not
  // match.
  return PropInfo.metaType() == QMetaType::fromType<TDroqSyntaxHighlighterList*>();
}

void TVclHighlighterListPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/,
                                                          const QString& /*PropertyName*/, TProperty* Prop,
                                                          QObject* Row, TObjectEditorHelper* EditorHelper) const {
  TDroqButton* button = nullptr;
  QWidget* panel = nullptr;
  MakeModifyBar(AsWinControl(Row), EditorHelper, Prop, button, panel);
}

void ObjectEditorVclHighlighterListModuleStart() {
  // ObjectEditorVclModulesStart runs this last, and the lookup prefers the last registered editor
  // that handles a property, so this one goes ahead of the others.
  TObjectEditor::RegisterPropertyEditor<TVclHighlighterListPropertyEditor>();
}
void ObjectEditorVclHighlighterListModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TVclHighlighterListPropertyEditor::staticMetaObject);
}
