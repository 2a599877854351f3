/*
 * Claims properties whose type is bool and fills their row with a check box, handing the link
 * between property and control to a TControlPropertyHelper.
 */
#include "ObjectEditor.Vcl.BoolProp.h"

#include "CheckBox.h"

bool TVclBooleanPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  // The type must match exactly: an int or enum property is not handled here.
  return PropInfo.metaType() == QMetaType::fromType<bool>();
}

void TVclBooleanPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                  TProperty* Prop, QObject* Row,
                                                  TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* helper = new TControlPropertyHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  auto* box = new TDroqCheckBox(row);
  box->setObjectName(QStringLiteral("chk") + PropertyName);
  box->setAttribute(Qt::WA_TranslucentBackground);
  box->SetCaption(Prop->GetValue(QStringLiteral("Caption")));
  // A read-only property still shows its state; disabling the box keeps the user from changing it.
  box->setEnabled(!AttributeIsTrue(Prop, QStringLiteral("ReadOnly")));
  SetAlign(box, alClient);
  helper->Control = box;
  // Plain strings name the property and the event, so the compiler does not notice when
  // TDroqCheckBox renames either.
  helper->ControlProperty = QStringLiteral("Checked");
  helper->ChangeEvent = QStringLiteral("OnClick");
}

void ObjectEditorVclBoolPropModuleStart() { TObjectEditor::RegisterPropertyEditor<TVclBooleanPropertyEditor>(); }
void ObjectEditorVclBoolPropModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TVclBooleanPropertyEditor::staticMetaObject);
}
