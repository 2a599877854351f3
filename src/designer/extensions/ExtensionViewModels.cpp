/*
 * Describes the grid columns of extension records, functions and collations. Each constructor
 * lists its columns through AddColumns, and SourceClassType ties the model to the class whose
 * records it describes. ExtensionViewModelsModuleStart puts the models in the registry and has to
 * run before a data set looks one up by its source class.
 */
#include "ExtensionViewModels.h"

#include "SQLite3.ExtensionInfo.h"

namespace {

// The title travels as an option string: {"FileName", "File Name"} adds the property FileName with
// "ColumnTitle=File Name". The name must match a property of the source class, since it is the
// only link to the value.
void AddColumns(TObjectViewModel& ViewModel, std::initializer_list<std::pair<const char*, const char*>> Columns) {
  for (const auto& [name, title] : Columns)
    ViewModel.Add<TProperty>(QString::fromLatin1(name), QStringLiteral("ColumnTitle=") + QString::fromLatin1(title));
}

} // namespace

TSQLiteExtensionInfoViewModel::TSQLiteExtensionInfoViewModel() {
  AddColumns(*this, {{"FileName", "File Name"}, {"EntryPoint", "Entry Point"}, {"Auto", "Auto"}, {"Loaded", "Loaded"}});
}

const QMetaObject* TSQLiteExtensionInfoViewModel::SourceClassType() const {
  return &TSQLiteExtensionInfo::staticMetaObject;
}

TSQLiteFunctionViewModel::TSQLiteFunctionViewModel() {
  AddColumns(*this, {{"Name", "Name"}, {"InstallFunction", "Installer Function"}, {"Encoding", "Encoding"},
                     {"Args", "Args"}});
}

const QMetaObject* TSQLiteFunctionViewModel::SourceClassType() const { return &TSQLiteFunction::staticMetaObject; }

TSQLiteCollationViewModel::TSQLiteCollationViewModel() {
  AddColumns(*this, {{"Name", "Name"}, {"InstallFunction", "Installer Function"}, {"Encoding", "Encoding"}});
}

const QMetaObject* TSQLiteCollationViewModel::SourceClassType() const { return &TSQLiteCollation::staticMetaObject; }

void ExtensionViewModelsModuleStart() {
  // The registry keeps a class registered twice twice: register only what is not found yet.
  if (!FindObjectViewModelClass(&TSQLiteExtensionInfo::staticMetaObject))
    RegisterObjectViewModel<TSQLiteExtensionInfoViewModel>();
  if (!FindObjectViewModelClass(&TSQLiteFunction::staticMetaObject))
    RegisterObjectViewModel<TSQLiteFunctionViewModel>();
  if (!FindObjectViewModelClass(&TSQLiteCollation::staticMetaObject))
    RegisterObjectViewModel<TSQLiteCollationViewModel>();
}
