#pragma once
// The backup dialog: copies the main database of a connection into a new file with the engine's
// online backup, showing the pages copied and letting the user cancel. The copy is made under a name
// of its own and takes the chosen name only when complete and only while that name is still free.
//
//   auto form = std::make_unique<TfrmBackupDatabase>(mainForm);
//   form->odOpenDB->SetInitialDir(lastFolder);     // prepared by the caller
//   form->FDatabase = database;
//   form->ShowModal();
//   const QString chosen = form->edFileName->Text();

#include "ViewForm.h"

#include <memory>

class IOpenDialog;
class QWidget;
class TDLSQLiteDatabase;
class TDroqButton;
class TDroqEdit;
class TDroqLabel;
class TDroqProgressBar;

class TfrmBackupDatabase : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmBackupDatabase(QWidget* AOwner = nullptr);
  ~TfrmBackupDatabase() override;

  QWidget* pnlMain = nullptr;
  QWidget* pnlTop = nullptr;
  TDroqLabel* lblSaveAs = nullptr;
  TDroqEdit* edFileName = nullptr;
  TDroqButton* btnFileName = nullptr;
  TDroqProgressBar* pbProgress = nullptr;
  TDroqLabel* lblProgress = nullptr;
  QWidget* pnlBottom = nullptr;
  TDroqButton* btnStart = nullptr;
  TDroqButton* btnClose = nullptr;
  std::shared_ptr<IOpenDialog> odOpenDB;

  TDLSQLiteDatabase* FDatabase = nullptr;

  Q_INVOKABLE void btnFileNameClick();
  Q_INVOKABLE void btnStartClick();
  Q_INVOKABLE void edFileNameExit();
  Q_INVOKABLE void FormShow();

  bool Running() const { return FRunning; }

private:
  void CompleteFileName();
  void RunBackup(TDLSQLiteDatabase* Database);
  void BackupProgress(int Remaining, int PageCount, bool& Cancel);
  void UpdateStartButton();

  bool FRunning = false;
  bool FAborted = true;
  // The file the last complete backup made: Start stays off for it, not for another name.
  QString FCompletedFile;
};
