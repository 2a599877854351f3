#include "ExtensionOptions.h"

#include "Localization.h"
#include "ObjectEditor.StringProp.h"
#include "System.Rtti.h"

void TExtensionOptions::SetFileName(const TFileName& Value) {
  if (FFileName == Value)
    return;
  FFileName = Value;
  NotifyPropertyChanged(QStringLiteral("FileName"));
}

void TExtensionOptions::SetEntryPoint(const QString& Value) {
  if (FEntryPoint == Value)
    return;
  FEntryPoint = Value;
  NotifyPropertyChanged(QStringLiteral("EntryPoint"));
}

void TExtensionOptions::SetAuto(bool Value) {
  if (FAuto == Value)
    return;
  FAuto = Value;
  NotifyPropertyChanged(QStringLiteral("Auto"));
}

std::unique_ptr<TObjectViewModel> TExtensionOptionsContext::CreateViewModel(const QMetaObject* SourceClass) {
  if (SourceClass != &TExtensionOptions::staticMetaObject)
    return nullptr;
  auto viewModel = std::make_unique<TObjectViewModel>();
  viewModel->Title = Localize(QStringLiteral("Select extension options"));
  viewModel->ShowApplyButton = false;
  auto* file = viewModel->Add<TFileNameProperty>(QStringLiteral("FileName"), QStringLiteral("Label=File Name"));
  file->Filter = Localize(QStringLiteral("Shared libraries")) + QStringLiteral(" (*.so)|*.so|") +
                 Localize(QStringLiteral("All files")) + QStringLiteral(" (*)|*");
  file->DefaultExt = QStringLiteral("so");
  file->InitialDir = InitialDir;
  viewModel->Add<TStringProperty>(QStringLiteral("EntryPoint"), QStringLiteral("Label=Entry Point"));
  viewModel->AddPublishedProperties();
  return viewModel;
}

void TExtensionOptionsContext::Validate(QObject* Source, QStringList& Errors) {
  Errors.clear();
  auto* model = qobject_cast<TExtensionOptions*>(Source);
  if (model && model->FileName().trimmed().isEmpty())
    Errors.append(Localize(QStringLiteral("File name is required")));
}

void ExtensionOptionsModuleStart() { RegisterClass<TExtensionOptions>(); }
