#pragma once
// Folder-name properties: the text box of the string editor and a "..." button that browses for a
// folder.

#include "StringPropertyEditor.h"

// The folder browser: starts at Directory, which it empties first; on OK Directory is the chosen
// folder and the answer true.
bool BrowseForFolder(const QString& Title, QString& Directory);

class TDirectoryNamePropertyEditor : public TStringPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TDirectoryNamePropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
};

void DirectoryNamePropertyEditorModuleStart();
void DirectoryNamePropertyEditorModuleStop();
