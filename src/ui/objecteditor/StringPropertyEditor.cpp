#include "StringPropertyEditor.h"

#include "Data.Identifier.h"
#include "Edit.h"
#include "StringProperty.h"

bool TStringPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const {
  const QMetaType type = PropInfo.metaType();
  if (type != QMetaType::fromType<QString>() && type != QMetaType::fromType<TIdentString>())
    return false;
  auto* text = qobject_cast<TStringProperty*>(Prop);
  return !text || !text->MultiLine();
}

TDroqEdit* TStringPropertyEditor::AddEdit(const QString& PropertyName, TProperty* Prop, QWidget* Row,
                                             TObjectEditorHelper* EditorHelper) {
  auto* helper = new TControlPropertyHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  auto* edit = new TDroqEdit(Row);
  edit->setObjectName(QStringLiteral("edt") + PropertyName);
  edit->SetReadOnly(AttributeIsTrue(Prop, QStringLiteral("ReadOnly")));
  SetAlign(edit, alClient);
  EditorHelper->Add(edit, LayoutCentered);
  helper->Control = edit;
  helper->ControlProperty = QStringLiteral("Text");
  helper->ChangeEvent = QStringLiteral("OnChange");
  return edit;
}

void TStringPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                 TProperty* Prop, QObject* Row,
                                                 TObjectEditorHelper* EditorHelper) const {
  AddEdit(PropertyName, Prop, AsWinControl(Row), EditorHelper);
}

void StringPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TStringPropertyEditor>(); }
void StringPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TStringPropertyEditor::staticMetaObject);
}
