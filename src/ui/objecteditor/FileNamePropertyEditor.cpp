#include "FileNamePropertyEditor.h"

#include "Button.h"
#include "Edit.h"
#include "FileNameProperty.h"

void TFileNameRuntime::Browse() {
  if (!Edit || !Dialog)
    return;
  QString fileName = Edit->text();
  if (Dialog(fileName))
    Edit->SetText(fileName);
}

bool TFileNamePropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  return PropInfo.metaType() == QMetaType::fromType<TFileName>();
}

void TFileNamePropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                   TProperty* Prop, QObject* Row,
                                                   TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* fileProp = qobject_cast<TFileNameProperty*>(Prop);
  if (!fileProp)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  TDroqEdit* edit = AddEdit(PropertyName, Prop, row, EditorHelper);
  auto* runtime = new TFileNameRuntime(row);
  auto* button = new TDroqButton(row);
  button->setObjectName(QStringLiteral("btn") + PropertyName);
  button->SetCaption(QStringLiteral("..."));
  SetAlign(button, alRight);
  EditorHelper->Add(button, LayoutSquareButton);
  runtime->Edit = edit;
  TOpenDialogRequest request;
  request.DefaultExt = fileProp->DefaultExt;
  request.Filter = fileProp->Filter;
  request.InitialDir = fileProp->InitialDir;
  request.Options = quint32(fileProp->Options.toInt());
  request.OptionsEx = quint32(fileProp->OptionsEx.toInt());
  request.Title = fileProp->Title;
  runtime->Dialog = MakeOpenDialog(request);
  QObject::connect(button, &TDroqButton::OnClick, runtime, &TFileNameRuntime::Browse);
}

void FileNamePropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TFileNamePropertyEditor>(); }
void FileNamePropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TFileNamePropertyEditor::staticMetaObject);
}
