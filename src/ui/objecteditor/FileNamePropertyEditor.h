#pragma once
// File-name properties: the text box of the string editor, a "..." button and the open dialog
// service.

#include "StringPropertyEditor.h"

#include <functional>

class TFileNamePropertyEditor : public TStringPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TFileNamePropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
};

// The open dialog service set up from a file-name property's settings (numbers: the option sets).
struct TOpenDialogRequest {
  QString DefaultExt, Filter, InitialDir, Title;
  quint32 Options = 0;
  quint32 OptionsEx = 0;
};
std::function<bool(QString& FileName)> MakeOpenDialog(const TOpenDialogRequest& Request);

void FileNamePropertyEditorModuleStart();
void FileNamePropertyEditorModuleStop();
