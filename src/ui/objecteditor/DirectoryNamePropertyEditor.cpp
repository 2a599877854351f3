#include "DirectoryNamePropertyEditor.h"

#include "Button.h"
#include "Edit.h"
#include "DirectoryNameProperty.h"
#include "SysUtils.h"

#include <QApplication>
#include <QFileDialog>

bool BrowseForFolder(const QString& Title, QString& Directory) {
  const QString start = Directory;
  Directory.clear();
  const QString chosen =
      QFileDialog::getExistingDirectory(QApplication::activeWindow(), Title, start, QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty())
    return false;
  Directory = chosen;
  return true;
}

void TDirectoryNameRuntime::Browse() {
  if (!Edit)
    return;
  QString directory = Edit->text();
  if (BrowseForFolder(Title, directory))
    Edit->SetText(directory);
}

bool TDirectoryNamePropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  return PropInfo.metaType() == QMetaType::fromType<TDirectoryName>();
}

void TDirectoryNamePropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                        TProperty* Prop, QObject* Row,
                                                        TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* directoryProp = qobject_cast<TDirectoryNameProperty*>(Prop);
  if (!directoryProp)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  TDroqEdit* edit = AddEdit(PropertyName, Prop, row, EditorHelper);
  auto* runtime = new TDirectoryNameRuntime(row);
  auto* button = new TDroqButton(row);
  button->setObjectName(QStringLiteral("btn") + PropertyName);
  button->SetCaption(QStringLiteral("..."));
  SetAlign(button, alRight);
  EditorHelper->Add(button, LayoutSquareButton);
  runtime->Edit = edit;
  runtime->Title = directoryProp->Title;
  QObject::connect(button, &TDroqButton::OnClick, runtime, &TDirectoryNameRuntime::Browse);
}

void DirectoryNamePropertyEditorModuleStart() {
  TObjectEditor::RegisterPropertyEditor<TDirectoryNamePropertyEditor>();
}
void DirectoryNamePropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TDirectoryNamePropertyEditor::staticMetaObject);
}
