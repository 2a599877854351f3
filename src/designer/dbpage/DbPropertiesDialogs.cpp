/*
 * Shows the Database page's message boxes and dialogs; the service object itself holds no state
 * between calls. Messages and text input pass straight on to shared dialog functions, while backup
 * and repair each create a form, fill its fields and then show it modally. Font, settings and file
 * filter come from optional services, and a step whose service is not served is left out.
 */
#include "DbPropertiesDialogs.h"

#include "BackupDialog.h"
#include "DatabaseFileFilter.Intf.h"
#include "DbPropertiesViewModel.h"
#include "Dialogs.GenericTextInput.h"
#include "Edit.h"
#include "KeyValueSettings.Intf.h"
#include "MemoMessage.h"
#include "MessageDlg.h"
#include "MetadataList.h"
#include "RepairDialog.h"
#include "SQLite3.Database.h"
#include "System.Services.h"
#include "System.ServicesMark.h"
#include "UI.OpenDialog.Intf.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QFileInfo>

namespace {

// Null while no window of the application is active; the forms are then created without a parent.
QWidget* MainWindow() { return QApplication::activeWindow(); }

// The files of every open database, attached ones included.
QStringList OpenFileNames() {
  QStringList files;
  TMetadataList* list = TMetadataList::Instance();
  if (!list)
    return files;
  for (int i = 0; i < list->Databases()->Count(); ++i) {
    QStringList lines;
    list->Databases()->Items(i)->GetDatabases(lines);
    for (const QString& line : std::as_const(lines)) {
      // Only the first '=' splits the line, so "main=/a=b.db" gives "/a=b.db". Without one,
      // indexOf returns -1 and the whole line is kept.
      const QString file = line.mid(line.indexOf(QLatin1Char('=')) + 1);
      if (!file.isEmpty())
        files.append(file);
    }
  }
  return files;
}

class TDbPropertiesDialogsFactory : public TServiceFactoryOf<TDbPropertiesDialogs, IDbPropertiesDialogs> {
public:
  std::shared_ptr<TDbPropertiesDialogs> CreateService() const override {
    return std::make_shared<TDbPropertiesDialogs>();
  }
};

} // namespace

void TDbPropertiesDialogs::ShowInformation(const QString& Text) { MessageDlg(Text, mtInformation, {mbOK}); }

void TDbPropertiesDialogs::ShowMemo(const QString& Caption, const QString& Title, const QString& Text) {
  ShowMemoMessage(Caption, Title, Text);
}

bool TDbPropertiesDialogs::TextInput(const QString& Caption, const QString& Prompt, const QStringList& Values,
                                     QString& Value) {
  return ExecuteTextInput(Caption, Prompt, Values, Value);
}

void TDbPropertiesDialogs::Backup(TDLSQLiteDatabase* Database) {
  auto form = std::make_unique<TfrmBackupDatabase>(MainWindow());
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    form->setFont(guide->GetMainFont());
  std::shared_ptr<IKeyValueSettings> settings = TryGetService<IKeyValueSettings>();
  if (form->odOpenDB) {
    if (std::shared_ptr<IDatabaseFileFilter> files = TryGetService<IDatabaseFileFilter>()) {
      form->odOpenDB->SetDefaultExt(files->GetDefaultDatabaseExtension());
      form->odOpenDB->SetFilter(files->BuildDatabaseFileFilter());
    }
    if (settings)
      form->odOpenDB->SetInitialDir(settings->GetValues(QStringLiteral("LastDatabaseFolder")));
    form->odOpenDB->SetTitle(
        QCoreApplication::translate("TQuenlorDbPropertiesViewModel", "Enter the filename for the backup database"));
  }
  form->FDatabase = Database;
  form->ShowModal();
  // The form outlives ShowModal, so its file name can still be read here. The folder is stored
  // only when that name is an existing file; an empty name or one that never became a file leaves
  // the setting as it was.
  const QFileInfo chosen(form->edFileName->Text());
  if (settings && !form->edFileName->Text().isEmpty() && chosen.isFile())
    settings->SetValues(QStringLiteral("LastDatabaseFolder"), chosen.absolutePath() + QLatin1Char('/'));
}

void TDbPropertiesDialogs::Repair(TDLSQLiteDatabase* Database, const TRepairNotify& Before,
                                  const TRepairNotify& After) {
  auto form = std::make_unique<TfrmRepair>(MainWindow());
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    form->setFont(guide->GetMainFont());
  form->FDatabase = Database;
  // The list is taken once, before the dialog opens; like the two callbacks it has to be set
  // before ShowModal, which returns only when the dialog is closed.
  form->FOpenFileNames = OpenFileNames();
  form->FBeforeRepair = Before;
  form->FAfterRepair = After;
  form->ShowModal();
}

void DbPropertiesDialogsModuleStart() {
  RegisterServiceFactoryOnce<TDbPropertiesDialogsFactory>();
  DbPropertiesViewModelModuleStart();
}

void DbPropertiesDialogsModuleStop() { DbPropertiesViewModelModuleStop(); }
