#pragma once
// Text properties (QString and TIdentString) on one line; multi-line text goes to the memo editor.

#include "WidgetObjectEditor.h"

class TDroqEdit;

class TStringPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TStringPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;

protected:
  // The edit, for the editors that add a "..." button beside it.
  static TDroqEdit* AddEdit(const QString& PropertyName, TProperty* Prop, QWidget* Row,
                            TObjectEditorHelper* EditorHelper);
};

void StringPropertyEditorModuleStart();
void StringPropertyEditorModuleStop();
