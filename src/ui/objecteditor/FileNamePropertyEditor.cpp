/*
 * Edits TFileName properties with a text box and a browse button. The dialog settings are copied
 * from the property kind into a plain request, which MakeOpenDialog turns into the function that
 * the browse row is given.
 */
#include "FileNamePropertyEditor.h"

#include "FileNameProperty.h"

bool TFileNamePropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  return PropInfo.metaType() == QMetaType::fromType<TFileName>();
}

void TFileNamePropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                   TProperty* Prop, QObject* Row,
                                                   TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* fileProp = qobject_cast<TFileNameProperty*>(Prop);
  // Only the file-name kind carries the dialog settings, so a Prop of another kind (or null)
  // throws before anything is added to the row.
  if (!fileProp)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  TOpenDialogRequest request;
  request.DefaultExt = fileProp->DefaultExt;
  request.Filter = fileProp->Filter;
  request.InitialDir = fileProp->InitialDir;
  request.Options = quint32(fileProp->Options.toInt());
  request.OptionsEx = quint32(fileProp->OptionsEx.toInt());
  request.Title = fileProp->Title;
  AddBrowseEdit(PropertyName, Prop, row, EditorHelper, MakeOpenDialog(request));
}

void FileNamePropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TFileNamePropertyEditor>(); }
void FileNamePropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TFileNamePropertyEditor::staticMetaObject);
}
