/*
 * Collects a destination, hands the work to TSQLiteRepair and writes the engine's messages to the
 * log. The run takes place on the main thread inside the click on Start: the engine reports
 * through RepairProgress, which lets window events run now and then, and a confirmed Stop comes in
 * that way. FProcessing is the state they share: it turns Start into Stop, locks the destination
 * controls, holds the dialog open and, once cleared, tells the engine to quit. UpdateControls
 * derives the enabled states from it, from the chosen destination and from what the caller
 * supplied.
 */
#include "RepairDialog.h"

#include "Button.h"
#include "DatabaseFileFilter.Intf.h"
#include "Edit.h"
#include "GroupBox.h"
#include "Memo.h"
#include "MessageDlg.h"
#include "RadioButton.h"
#include "SQLite3.Database.h"
#include "StartCloseBar.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"
#include "UI.OpenDialog.Intf.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTime>
#include <QVBoxLayout>

TfrmRepair::TfrmRepair(QWidget* AOwner) : TViewForm(AOwner) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setObjectName(QStringLiteral("frmRepair"));
  SetCaption(QStringLiteral("Repair database"));
  SetPosition(poOwnerFormCenter);
  setFont(guide->GetMainFont());
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);
  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  formLayout->addWidget(pnlTop, 1);
  auto* topLayout = new QVBoxLayout(pnlTop);
  topLayout->setContentsMargins(marginH, marginV, marginH, 0);
  topLayout->setSpacing(guide->GetSpacingUnrelatedControlsVert());

  gbDestination = new TDroqGroupBox(pnlTop);
  gbDestination->setObjectName(QStringLiteral("gbDestination"));
  gbDestination->SetCaption(QStringLiteral("Destination"));
  auto* destLayout = new QVBoxLayout(gbDestination);
  destLayout->setSpacing(guide->GetSpacingSmallestSpaceBetweenControlsVert());
  rbSameDatabase = new TDroqRadioButton(gbDestination);
  rbSameDatabase->setObjectName(QStringLiteral("rbSameDatabase"));
  rbSameDatabase->SetCaption(QStringLiteral("Same file"));
  destLayout->addWidget(rbSameDatabase);
  auto* newRow = new QHBoxLayout();
  newRow->setSpacing(guide->GetSpacingRelatedControlsHorz());
  rbNewDatabase = new TDroqRadioButton(gbDestination);
  rbNewDatabase->setObjectName(QStringLiteral("rbNewDatabase"));
  rbNewDatabase->SetCaption(QStringLiteral("New file") + QLatin1Char(':'));
  // Checked before the signals are connected, so UpdateControls does not run while the buttons it
  // uses are still missing.
  rbNewDatabase->setChecked(true);
  edFileName = new TDroqEdit(gbDestination);
  edFileName->setObjectName(QStringLiteral("edFileName"));
  btnFileName = new TDroqButton(gbDestination);
  btnFileName->setObjectName(QStringLiteral("btnFileName"));
  btnFileName->SetCaption(QStringLiteral("..."));
  const int square = std::max(guide->GetTextBoxHeight(), edFileName->sizeHint().height());
  btnFileName->setFixedSize(square, square);
  newRow->addWidget(rbNewDatabase);
  newRow->addWidget(edFileName, 1);
  newRow->addWidget(btnFileName);
  destLayout->addLayout(newRow);
  topLayout->addWidget(gbDestination);

  gbLog = new TDroqGroupBox(pnlTop);
  gbLog->setObjectName(QStringLiteral("gbLog"));
  gbLog->SetCaption(QStringLiteral(" Log "));
  auto* logLayout = new QVBoxLayout(gbLog);
  mmoLog = new TDroqMemo(gbLog);
  mmoLog->setObjectName(QStringLiteral("mmoLog"));
  mmoLog->SetReadOnly(true);
  mmoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Keeps the log out of the tab order and stops a click from moving the focus into it.
  mmoLog->setFocusPolicy(Qt::NoFocus);
  logLayout->addWidget(mmoLog);
  topLayout->addWidget(gbLog, 1);

  const TStartCloseBar bar = MakeStartCloseBar(
      this, QMargins(marginH, guide->GetSpacingUnrelatedControlsVert(), marginH, marginV), /*CloseIsDefault=*/true);
  pnlBottom = bar.Panel;
  btnStart = bar.Start;
  btnClose = bar.Close;
  formLayout->addWidget(pnlBottom);
  btnStart->setFocus();
  // Before the main form exists the guide has no base units yet: the font's own stand in.
  const QFontMetrics metrics(font());
  const int horz = guide->GetHorzBaseUnits() ? guide->GetHorzBaseUnits() : metrics.averageCharWidth();
  const int vert = guide->GetVertBaseUnits() ? guide->GetVertBaseUnits() : metrics.height();
  // With base units of 8 and 16 the smallest size is 720 by 528 pixels, which is also the size the
  // window opens with.
  setMinimumSize(90 * horz, 33 * vert);
  resize(minimumSize());

  // The state follows every change that can affect it.
  connect(rbSameDatabase, &QRadioButton::toggled, this, &TfrmRepair::UpdateControls);
  connect(rbNewDatabase, &QRadioButton::toggled, this, &TfrmRepair::UpdateControls);
  connect(edFileName, &QLineEdit::textChanged, this, &TfrmRepair::UpdateControls);
  connect(btnFileName, &QPushButton::clicked, this, &TfrmRepair::btnSaveDialogClick);
  connect(btnStart, &QPushButton::clicked, this, &TfrmRepair::btnStartClick);
  connect(this, &TDroqForm::OnShow, this, [this] { FormShow(); });
  connect(this, &TDroqForm::OnCloseQuery, this, [this](QObject*, bool* CanClose) { *CanClose = !FProcessing; });
  // The caller sets the database and the two hooks after construction, so this first pass leaves
  // Start and "Same file" disabled; FormShow evaluates them again.
  UpdateControls();
}

TfrmRepair::~TfrmRepair() = default;

// QDialog's accept and reject both end in done, so this one test covers them. Ending the dialog
// here could let its owner destroy it while RunRepair is still on the stack.
void TfrmRepair::done(int Result) {
  if (FProcessing)
    return;
  TViewForm::done(Result);
}

// Proposes a new name beside the source, inserted before the last suffix: "/data/shop.db" becomes
// "/data/shop_repaired.db". Whether that name is already in use is not looked at here; RunRepair
// asks before an existing file is replaced.
void TfrmRepair::FormShow() {
  const QString source = FDatabase ? FDatabase->GetFileName() : QString();
  const QFileInfo info(source);
  const QString suffix = info.suffix();
  // Without a suffix, or with nothing before it, the ending goes at the very end: "/data/shop"
  // gives "/data/shop_repaired" and "/data/.shop" gives "/data/.shop_repaired".
  if (suffix.isEmpty() || info.completeBaseName().isEmpty())
    edFileName->SetText(source.isEmpty() ? QString() : source + QStringLiteral("_repaired"));
  else
    edFileName->SetText(source.left(source.size() - suffix.size() - 1) + QStringLiteral("_repaired.") + suffix);
  UpdateControls();
}

bool TfrmRepair::DestinationAllowed(const QString& FileName) const {
  if (FileName.isEmpty() || !FDatabase)
    return false;
  // The connection's own file is added here, so it is refused even when the caller's list leaves
  // it out.
  QStringList taken = FOpenFileNames;
  taken.append(FDatabase->GetFileName());
  // SameFile compares device and inode and so catches links, but it answers false when either file
  // does not exist. The comparisons of text and absolute path cover that case, such as "shop.db"
  // against "/data/shop.db" with /data as the working directory.
  for (const QString& open : taken)
    if (open == FileName || QFileInfo(open).absoluteFilePath() == QFileInfo(FileName).absoluteFilePath() ||
        TSQLiteRepair::SameFile(open, FileName))
      return false;
  return true;
}

void TfrmRepair::UpdateControls() {
  const bool newFile = rbNewDatabase->isChecked();
  edFileName->setEnabled(newFile && !FProcessing);
  btnFileName->setEnabled(newFile && !FProcessing);
  // In place the caller must let go of the file first and take the new one up afterwards.
  const bool canReplace = FBeforeRepair && FAfterRepair;
  if (!canReplace && rbSameDatabase->isChecked())
    rbNewDatabase->setChecked(true);
  rbSameDatabase->setEnabled(!FProcessing && canReplace);
  rbNewDatabase->setEnabled(!FProcessing);
  // During a run the button is Stop and stays enabled. Otherwise a database is needed, and a new
  // file must also pass DestinationAllowed.
  btnStart->setEnabled(FProcessing || (FDatabase && (!newFile || DestinationAllowed(edFileName->Text()))));
}

void TfrmRepair::btnSaveDialogClick() {
  std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  dialog->SetIsSaveDialog(true);
  dialog->SetFileName(edFileName->Text());
  if (FDatabase)
    dialog->SetInitialDir(QFileInfo(FDatabase->GetFileName()).absolutePath());
  // This service is optional: without it the dialog opens with no filter set here.
  if (auto files = TryGetService<IDatabaseFileFilter>())
    dialog->SetFilter(files->BuildDatabaseFileFilter());
  // No options are asked for. The question about an existing file comes from RunRepair, so a name
  // typed by hand meets it too.
  dialog->SetOptions(TOpenOptions());
  if (dialog->Execute())
    edFileName->SetText(dialog->GetFileName());
}

void TfrmRepair::btnStartClick() {
  // Reached from processEvents inside RepairProgress. The engine waits in its callback while the
  // question is open, and a Yes only clears the flag, which RepairProgress then hands back as
  // Continue.
  if (FProcessing) {
    if (MessageDlg(QStringLiteral("Stop repair?"), mtWarning, {mbYes, mbNo}) == mrYes)
      FProcessing = false;
    return;
  }
  try {
    RunRepair();
  } catch (const Exception& E) {
    MessageDlg(E.Message(), mtError, {mbOK});
  }
}

void TfrmRepair::RunRepair() {
  if (!FDatabase)
    return;
  const bool inPlace = rbSameDatabase->isChecked();
  const QString source = FDatabase->GetFileName();
  const QString destination = inPlace ? source : edFileName->Text();
  // Tested again because the file system may have changed since the controls were last updated,
  // for instance when a link to an open database now bears the chosen name.
  if (inPlace ? !(FBeforeRepair && FAfterRepair) : !DestinationAllowed(destination))
    return;
  // What the window shows as read-only is never replaced.
  if (inPlace && FDatabase->GetOpenReadOnly()) {
    const QString refusal = QStringLiteral("The database %1 is open read-only: \"Same file\" cannot replace it. Repair it "
                                           "into a new file.")
                                .arg(source);
    // This refusal is thrown before the try block that logs errors, so it has to write its own
    // line.
    mmoLog->appendPlainText(refusal);
    throw Exception(refusal);
  }
  TSQLiteRepair repair;
  if (!inPlace && QFileInfo::exists(destination)) {
    if (MessageDlg(QStringLiteral("Overwrite existing file?"), mtWarning, {mbYes, mbNo}) != mrYes)
      return;
    // Replaced only by a finished copy: a stopped or failed run leaves it as it is.
    repair.FReplaceExisting = true;
  }

  // Raised before UpdateControls, which reads it to lock the destination and keep the button
  // usable as Stop. The guard below lowers it before its own UpdateControls for the same reason.
  FProcessing = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  btnStart->SetCaption(QStringLiteral("Stop"));
  UpdateControls();
  auto finally = ScopeExit([this] {
    FProcessing = false;
    btnStart->SetCaption(QStringLiteral("Start"));
    QApplication::restoreOverrideCursor();
    UpdateControls();
  });

  QElapsedTimer timer;
  timer.start();
  try {
    repair.FCallback = [this](const QString& Text, bool& Continue) { RepairProgress(Text, Continue); };
    // Rows keep their rowids where the table has them: 1, 5 and 9 stay so instead of being
    // numbered anew on insertion.
    repair.FPreserveRowID = true;
    // Handed over for both kinds of run, but the engine calls them only in place: the first once
    // the copy is complete, the second after the attempt to replace the file, even if that failed.
    repair.FBeforeRepair = FBeforeRepair;
    repair.FAfterRepair = FAfterRepair;
    repair.SQLiteRepair(FDatabase->GetSQLite3Driver(), source, destination,
                        FDatabase->GetEncryptionKeys(QStringLiteral("main")), inPlace);
    // A stopped run returns normally, so it gets this line too, while one that throws does not.
    // 83456 ms are shown as "00:01:23.456". Nothing is left to stop, so the answer is dropped.
    bool ignored = true;
    RepairProgress(QStringLiteral("Total time") + QStringLiteral(": ") +
                       QTime::fromMSecsSinceStartOfDay(static_cast<int>(timer.elapsed())).toString(QStringLiteral("hh:mm:ss.zzz")),
                   ignored);
  } catch (const Exception& E) {
    // The log keeps the error, and the rethrow lets btnStartClick show it in a message box.
    mmoLog->appendPlainText(E.Message());
    throw;
  }
}

void TfrmRepair::RepairProgress(const QString& Text, bool& Continue) {
  // An empty text adds no line, but the call still lets events run and answers Continue.
  if (!Text.isEmpty()) {
    QString line = Text;
    QTextDocument* document = mmoLog->document();
    const bool hasLines = !document->isEmpty();
    // For a table of 250 rows the engine sends " ", then "\bCopied 100 records." and "\bCopied 200
    // records.", which share one line, and the summary is appended below. With 40 rows no count
    // comes, so the summary takes the place of the " ".
    const bool replace = hasLines && (line.startsWith(QLatin1Char('\b')) || document->lastBlock().text() == QLatin1String(" "));
    if (line.startsWith(QLatin1Char('\b')))
      line.remove(0, 1);
    if (replace) {
      QTextCursor cursor(document);
      cursor.movePosition(QTextCursor::End);
      // Selects the last line from its end back to its start, so that insertText overwrites it.
      cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
      cursor.insertText(line);
      mmoLog->moveCursor(QTextCursor::End);
      mmoLog->ensureCursorVisible();
    } else {
      mmoLog->appendPlainText(line);
    }
  }
  // The log paints with the window's other events; a run of thousands of lines neither repaints per
  // line nor waits on the window more than a few times a second, and Stop is still seen at once.
  if (!FPumped.isValid() || FPumped.hasExpired(cPumpEveryMs)) {
    QApplication::processEvents();
    // Restarted after the events have run, so time spent on them, such as an open question, does
    // not count towards the interval.
    FPumped.start();
  }
  // Read after the events, so a Stop confirmed during this call already ends the run with this
  // answer.
  Continue = FProcessing;
}
