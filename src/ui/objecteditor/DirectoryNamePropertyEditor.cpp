/*
 * Edits a folder name with the inherited browse editor, to which it supplies a folder dialog as
 * the action behind the button.
 */
#include "DirectoryNamePropertyEditor.h"

#include "DirectoryNameProperty.h"
#include "SysUtils.h"

#include <QApplication>
#include <QFileDialog>

bool BrowseForFolder(const QString& Title, QString& Directory) {
  // Copied before the clear, because the dialog opens at the old folder. After a cancel Directory
  // is empty, so a caller that still needs the old value must hold its own copy.
  const QString start = Directory;
  Directory.clear();
  const QString chosen =
      QFileDialog::getExistingDirectory(QApplication::activeWindow(), Title, start, QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty())
    return false;
  Directory = chosen;
  return true;
}

bool TDirectoryNamePropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  return PropInfo.metaType() == QMetaType::fromType<TDirectoryName>();
}

void TDirectoryNamePropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                        TProperty* Prop, QObject* Row,
                                                        TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* directoryProp = qobject_cast<TDirectoryNameProperty*>(Prop);
  // The title comes from the folder kind, so a null or different kind stops here, before a control
  // is made.
  if (!directoryProp)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  // The title is captured by value, so the callback does not depend on Prop still existing.
  AddBrowseEdit(PropertyName, Prop, row, EditorHelper,
                [title = directoryProp->Title](QString& Directory) { return BrowseForFolder(title, Directory); });
}

void DirectoryNamePropertyEditorModuleStart() {
  TObjectEditor::RegisterPropertyEditor<TDirectoryNamePropertyEditor>();
}
void DirectoryNamePropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TDirectoryNamePropertyEditor::staticMetaObject);
}
