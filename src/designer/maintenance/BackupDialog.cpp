/*
 * Runs the online backup on the main thread, inside the click on Start that began it, so the
 * handler returns only when the copy has ended. The engine calls back with page counts; the
 * callback shows them and lets the window's events run, which is how a click on Cancel gets
 * through. FRunning marks a copy under way and is cleared to ask for a stop, while FAborted marks
 * that no complete file came out of the last run. Those two and FCompletedFile decide whether
 * Start is enabled, so UpdateStartButton has to run after they change.
 */
#include "BackupDialog.h"

#include "Button.h"
#include "Edit.h"
#include "Labels.h"
#include "MessageDlg.h"
#include "ProgressBar.h"
#include "SQLite3.Database.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.Repair.h"
#include "StartCloseBar.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"
#include "UI.OpenDialog.Intf.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

TfrmBackupDatabase::TfrmBackupDatabase(QWidget* AOwner) : TViewForm(AOwner) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setObjectName(QStringLiteral("frmBackupDatabase"));
  SetCaption(QStringLiteral("Backup database"));
  SetPosition(poOwnerFormCenter);
  setFont(guide->GetMainFont());
  // Fetched during construction because the caller sets its initial folder before the dialog is
  // shown. The methods that use it test it for null first.
  odOpenDB = GetService<IOpenDialog>();

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  // The window takes its size from the layout and cannot be resized by the user.
  formLayout->setSizeConstraint(QLayout::SetFixedSize);
  pnlMain = new QWidget(this);
  pnlMain->setObjectName(QStringLiteral("pnlMain"));
  formLayout->addWidget(pnlMain);
  auto* mainLayout = new QVBoxLayout(pnlMain);
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();
  // The bottom margin is 0 because the button bar brings marginV as its own lower margin.
  mainLayout->setContentsMargins(marginH, marginV, marginH, 0);
  mainLayout->setSpacing(guide->GetSpacingRelatedControlsVert());

  pnlTop = new QWidget(pnlMain);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  auto* topLayout = new QHBoxLayout(pnlTop);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(guide->GetSpacingTextLabelHorz());
  lblSaveAs = new TDroqLabel(pnlTop);
  lblSaveAs->setObjectName(QStringLiteral("lblSaveAs"));
  lblSaveAs->SetCaption(QStringLiteral("Save to") + QLatin1Char(':'));
  edFileName = new TDroqEdit(pnlTop);
  edFileName->setObjectName(QStringLiteral("edFileName"));
  // A quarter of the horizontal base unit is one dialog unit, so this is 50 of them: a base of 8
  // gives 50 * 8 / 4 = 100 pixels.
  edFileName->setMinimumWidth(50 * guide->GetHorzBaseUnits() / 4);
  lblSaveAs->setBuddy(edFileName);
  btnFileName = new TDroqButton(pnlTop);
  btnFileName->setObjectName(QStringLiteral("btnFileName"));
  btnFileName->SetCaption(QStringLiteral("..."));
  // The larger of the two heights keeps the square button level with the edit: 23 from the guide
  // and 26 from the edit give 26 by 26.
  const int square = std::max(guide->GetTextBoxHeight(), edFileName->sizeHint().height());
  btnFileName->setFixedSize(square, square);
  topLayout->addWidget(lblSaveAs);
  topLayout->addWidget(edFileName, 1);
  topLayout->addWidget(btnFileName);
  mainLayout->addWidget(pnlTop);

  pbProgress = new TDroqProgressBar(pnlMain);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setFixedHeight(guide->GetProgressBarHeight());
  pbProgress->setTextVisible(false);
  pbProgress->SetPosition(0);
  lblProgress = new TDroqLabel(pnlMain);
  lblProgress->setObjectName(QStringLiteral("lblProgress"));
  mainLayout->addWidget(pbProgress);
  mainLayout->addWidget(lblProgress);

  const TStartCloseBar bar = MakeStartCloseBar(
      pnlMain, QMargins(0, guide->GetSpacingUnrelatedControlsVert(), 0, marginV), /*CloseIsDefault=*/false);
  pnlBottom = bar.Panel;
  btnStart = bar.Start;
  btnClose = bar.Close;
  mainLayout->addWidget(pnlBottom);

  setTabOrder(edFileName, btnFileName);
  setTabOrder(btnFileName, btnStart);
  setTabOrder(btnStart, btnClose);
  edFileName->setFocus();

  connect(btnFileName, &QPushButton::clicked, this, &TfrmBackupDatabase::btnFileNameClick);
  connect(btnStart, &QPushButton::clicked, this, &TfrmBackupDatabase::btnStartClick);
  connect(edFileName, &QLineEdit::editingFinished, this, &TfrmBackupDatabase::edFileNameExit);
  // Start follows the box as the user types, not only when the dialog opens or after browsing.
  connect(edFileName, &QLineEdit::textChanged, this, [this] { UpdateStartButton(); });
  connect(this, &TDroqForm::OnShow, this, [this] { FormShow(); });
  // A running backup keeps the dialog: only Cancel ends it.
  connect(this, &TDroqForm::OnCloseQuery, this, [this](QObject*, bool* CanClose) { *CanClose = !FRunning; });
}

TfrmBackupDatabase::~TfrmBackupDatabase() = default;

void TfrmBackupDatabase::FormShow() {
  // Counting as aborted enables Start again for the file completed during an earlier showing;
  // FCompletedFile itself is kept.
  FAborted = true;
  FRunning = false;
  CompleteFileName();
  UpdateStartButton();
}

// Puts the dialog's initial folder in front of a bare name: "copy.db" with the folder "/data"
// becomes "/data/copy.db". Text containing a slash, even a relative path, stays as typed, and so
// does a bare name when no initial folder is known.
void TfrmBackupDatabase::CompleteFileName() {
  const QString text = edFileName->Text();
  if (text.isEmpty() || text.contains(QLatin1Char('/')) || !odOpenDB)
    return;
  QString folder = odOpenDB->GetInitialDir();
  if (folder.isEmpty())
    return;
  // The root folder already ends in a slash and must not get a second one.
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  edFileName->SetText(folder + text);
}

void TfrmBackupDatabase::edFileNameExit() { CompleteFileName(); }

void TfrmBackupDatabase::btnFileNameClick() {
  if (!odOpenDB)
    return;
  // Browsing again starts in the folder of the previous pick: after "/data/old/a.db" it opens in
  // "/data/old".
  if (!odOpenDB->GetFileName().isEmpty())
    odOpenDB->SetInitialDir(QFileInfo(odOpenDB->GetFileName()).absolutePath());
  if (odOpenDB->Execute())
    edFileName->SetText(odOpenDB->GetFileName());
  UpdateStartButton();
}

void TfrmBackupDatabase::UpdateStartButton() {
  const QString target = edFileName->Text();
  // During a run the button is Cancel and must stay enabled. Otherwise it needs a name, and after
  // a complete backup a name other than the one just written, until a later run is aborted or the
  // dialog is shown again.
  btnStart->setEnabled(FRunning || (!target.isEmpty() && (FAborted || target != FCompletedFile)));
}

void TfrmBackupDatabase::btnStartClick() {
  // This second click arrives from processEvents inside BackupProgress, with RunBackup still on
  // the stack. It only lowers the flag; BackupProgress reads it as soon as the events are done.
  if (FRunning) {
    FRunning = false;
    return;
  }
  try {
    // The folder has to be added before the test below, which would otherwise look for a bare name
    // in the process's working directory.
    CompleteFileName();
    // QFileInfo::exists follows links and answers false for one whose target is gone, so a
    // dangling link needs the second test to count as taken.
    if (QFileInfo::exists(edFileName->Text()) || QFileInfo(edFileName->Text()).isSymLink())
      throw Exception(QStringLiteral("File %1 already exists.").arg(edFileName->Text()));
    RunBackup(FDatabase);
  } catch (const Exception& E) {
    MessageDlg(E.Message(), mtError, {mbOK});
  }
}

void TfrmBackupDatabase::RunBackup(TDLSQLiteDatabase* Database) {
  if (!Database)
    return;
  // Refused before any flag or control changes, so the dialog is left as it was.
  if (!Database->GetEncryptionKeys(QStringLiteral("main")).isEmpty()) {
    MessageDlg(QStringLiteral("Cannot backup encrypted database."), mtWarning, {mbOK});
    return;
  }
  // The name is fixed here because the edit stays enabled during the copy; typing in it does not
  // move the running backup.
  const QString target = edFileName->Text();
  FAborted = false;
  FRunning = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  btnStart->SetCaption(QStringLiteral("Cancel"));
  btnClose->setEnabled(false);
  // Declared first, so it runs after the guard below. FRunning must fall before UpdateStartButton,
  // which would otherwise take the button for Cancel and leave it enabled.
  auto finally = ScopeExit([&] {
    FRunning = false;
    QApplication::restoreOverrideCursor();
    UpdateStartButton();
  });
  auto restore = ScopeExit([&] {
    // The copy grows under a name of its own, which the connection removes when the copy does not
    // complete: the chosen name only ever sees a complete backup.
    if (FAborted) {
      pbProgress->SetPosition(0);
      lblProgress->clear();
    }
    btnStart->SetCaption(QStringLiteral("Start"));
    btnClose->setEnabled(true);
  });

  int result = SQLITE_OK;
  try {
    result = Database->OnlineBackup().Backup(target, [this](int Remaining, int PageCount, bool& Cancel) {
      BackupProgress(Remaining, PageCount, Cancel);
    });
  } catch (Exception& E) {
    // Start again after an error, as after a cancel.
    FAborted = true;
    lblProgress->clear();
    // The message is changed in the caught object itself, and the bare throw passes that same
    // object on to btnStartClick, which shows it.
    E.SetMessage(CouldNotMessage(QStringLiteral("back up the database"), E));
    throw;
  }
  // Cancelling has a result value of its own and ends with a notice; the other results besides
  // SQLITE_OK become an exception below.
  if (result == TSQLiteOnlineBackup::cBackupCancelled) {
    FAborted = true;
    MessageDlg(QStringLiteral("Backup operation was canceled."), mtInformation, {mbOK});
    return;
  }
  if (result != SQLITE_OK) {
    FAborted = true;
    lblProgress->clear();
    throw Exception(QStringLiteral("Cannot create the backup file %1: %2").arg(target, GetSQLiteErrorText(result)));
  }
  // A cancel that came after the last step came too late: the backup is complete.
  FAborted = false;
  // The captured name is remembered, not the edit's present text, so a name typed during the copy
  // can be started at once.
  FCompletedFile = target;
  pbProgress->SetPosition(pbProgress->Max());
  lblProgress->SetCaption(QStringLiteral("Backup complete!"));
}

void TfrmBackupDatabase::BackupProgress(int Remaining, int PageCount, bool& Cancel) {
  pbProgress->SetMin(0);
  pbProgress->SetMax(PageCount);
  // With 200 pages and 50 remaining the bar stands at 150 and the label reads "Copying 150/200
  // pages...".
  pbProgress->SetPosition(PageCount - Remaining);
  // Before the first step that copied anything (another program's lock may hold it) there are no
  // pages to count, and nothing is complete until the copy returns.
  lblProgress->SetCaption(PageCount == 0 ? QStringLiteral("Waiting for the database...")
                                         : QStringLiteral("Copying %1/%2 pages...").arg(PageCount - Remaining).arg(PageCount));
  // The copy occupies the main thread, so without this call the window would not repaint and a
  // click on Cancel would not be delivered until the copy was over.
  QApplication::processEvents();
  if (!FRunning) {
    Cancel = true;
    FAborted = true;
  }
}
