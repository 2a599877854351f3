// The open dialog service for the file-name editor. Kept apart from the file-name property's header:
// both declare the dialog option names.

#include "FileNamePropertyEditor.h"
#include "UI.OpenDialog.Intf.h"

std::function<bool(QString& FileName)> MakeOpenDialog(const TOpenDialogRequest& Request) {
  std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  dialog->SetDefaultExt(Request.DefaultExt);
  dialog->SetFilter(Request.Filter);
  dialog->SetInitialDir(Request.InitialDir);
  dialog->SetOptions(TOpenOptions::fromInt(Request.Options));
  dialog->SetOptionsEx(TOpenOptionsEx::fromInt(Request.OptionsEx));
  dialog->SetTitle(Request.Title);
  return [dialog](QString& FileName) {
    dialog->SetFileName(FileName);
    if (!dialog->Execute())
      return false;
    FileName = dialog->GetFileName();
    return true;
  };
}
