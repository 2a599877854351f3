/*
 * Holds the chosen library, its entry point and the Auto flag, and describes how the object editor
 * shows and checks them. Choosing a file flows from SetFileName through DefaultEntryPoint, which
 * reads the exported names, into SetEntryPoint, and each setter notifies just when its value
 * changes. The view model sets up labels and the file dialog, and the context's validation demands
 * both texts.
 */
#include "ExtensionOptions.h"

#include "ElfExports.h"
#include "KeyValueSettings.Intf.h"
#include "Localization.h"
#include "StringProperty.h"
#include "SQLite3.DriverHack.h"
#include "SysUtils.h"
#include "System.Rtti.h"

#include <QFileInfo>

QString TExtensionOptions::DefaultEntryPoint(const QString& FileName) {
  if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
    return QString();
  QSet<QByteArray> exports;
  if (!ReadElfExports(FileName, exports))
    return QString();
  const auto exported = [&exports](const char* name) { return exports.contains(QByteArray(name)); };
  // The returned name can be one the library does not export, so it is looked up once more and
  // dropped if absent.
  const QString name = DefaultExtensionEntryPoint(exported, FileName);
  return exported(name.toLatin1().constData()) ? name : QString();
}

void TExtensionOptions::SetFileName(const TFileName& Value) {
  // Setting the same name again returns early, which keeps an entry point typed by hand; a
  // different name overwrites it.
  if (FFileName == Value)
    return;
  FFileName = Value;
  NotifyPropertyChanged(QStringLiteral("FileName"));
  SetEntryPoint(DefaultEntryPoint(Value));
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

TExtensionOptionsViewModel::TExtensionOptionsViewModel() {
  Title = Localize(QStringLiteral("Select extension options"));
  ShowApplyButton = false;
  auto* file = Add<TFileNameProperty>(QStringLiteral("FileName"), QStringLiteral("Label=") + Localize(QStringLiteral("File Name")));
  file->DefaultExt = QStringLiteral(".so");
  file->Filter = Localize(QStringLiteral("Libraries")) + QStringLiteral(" (*.so)|*.so|") + Localize(QStringLiteral("All files")) +
                 QStringLiteral(" (*)|*");
  // Adds the flag to the options already set instead of replacing them.
  file->Options = file->Options | ofFileMustExist;
  try {
    file->InitialDir = GetKeyValueSettings()->GetValues(QStringLiteral("LastExtensionDirectory"));
  } catch (const Exception&) {
    // No settings service: the dialog starts in the current folder.
  }
  Add<TStringProperty>(QStringLiteral("EntryPoint"), QStringLiteral("Label=") + Localize(QStringLiteral("Entry Point")));
  AddPublishedProperties();
  // Auto is not added by hand above, so its label is set after the published properties are in,
  // and only if the property is found.
  if (TProperty* autoProperty = GetPropertyByName(QStringLiteral("Auto")))
    autoProperty->SetValue(QStringLiteral("Label"), Localize(QStringLiteral("Auto")));
}

void TExtensionOptionsContext::Validate(QObject* Source, QStringList& Errors) {
  TObjectEditorContext::Validate(Source, Errors);
  auto* options = qobject_cast<TExtensionOptions*>(Source);
  if (!options)
    return;
  // One message at most is added here: an empty file name normally leaves the entry point empty as
  // well, and reporting both would name one omission twice.
  if (options->FileName().isEmpty())
    Errors.append(Localize(QStringLiteral("File name is required")));
  else if (options->EntryPoint().isEmpty())
    Errors.append(Localize(QStringLiteral("Entry point is required")));
}

void ExtensionOptionsModuleStart() {
  RegisterClass<TExtensionOptions>();
  RegisterObjectViewModel<TExtensionOptionsViewModel>();
}

void ExtensionOptionsModuleStop() { UnregisterObjectViewModel(&TExtensionOptionsViewModel::staticMetaObject); }
