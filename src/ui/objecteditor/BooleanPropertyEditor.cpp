/*
 * Puts a check box in the row of a bool property and describes it to a helper, which is told by
 * name which property holds the value and which signal reports a change.
 */
#include "BooleanPropertyEditor.h"

#include "CheckBox.h"

bool TBooleanPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  return PropInfo.metaType() == QMetaType::fromType<bool>();
}

void TBooleanPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                  TProperty* Prop, QObject* Row,
                                                  TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* helper = new TControlPropertyHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  auto* box = new TDroqCheckBox(row);
  box->setObjectName(QStringLiteral("chk") + PropertyName);
  box->setAttribute(Qt::WA_TranslucentBackground);
  box->SetCaption(Prop->GetValue(QStringLiteral("Caption")));
  box->setEnabled(!AttributeIsTrue(Prop, QStringLiteral("ReadOnly")));
  SetAlign(box, alClient);
  // These strings must match the box's own property and signal names: the compiler does not check
  // them, so renaming either in the check box class needs the same change here.
  helper->Control = box;
  helper->ControlProperty = QStringLiteral("Checked");
  helper->ChangeEvent = QStringLiteral("OnClick");
}

void BooleanPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TBooleanPropertyEditor>(); }
void BooleanPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TBooleanPropertyEditor::staticMetaObject);
}
