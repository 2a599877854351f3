// The wizard's page flow, its buttons and keys, and the run with its log and progress.

#include "DataTransferWizard.Form.h"

#include "OdbcDatabase.h"
#include "OdbcMetadata.h"
#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Edit.h"
#include "Labels.h"
#include "Memo.h"
#include "MetadataList.h"
#include "ProgressBar.h"
#include "RadioButton.h"
#include "System.Encoding.h"
#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"
#include "System.Services.h"
#include "UI.UxGuide.Intf.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Tr is a free function with no class context of its own, so the context is passed by hand; a text
// is translated only when the catalogue files it under this exact string.
const char* const cContext = "TDataTransferWizardForm";

QString Tr(const char* Text) { return QCoreApplication::translate(cContext, Text); }

// Pending window messages are processed at most this often while a transfer reports progress: often
// enough for Cancel and the repaint, rarely enough to cost the transfer nothing.
constexpr qint64 cProcessEventsIntervalMs = 20;

// "HH:mm:ss" with ':' whatever the locale; hours go past 24.
QString FormatDuration(qint64 Milliseconds) {
  // Whole seconds only, the rest is cut off: 90,061,500 ms gives 90061 s and the text "25:01:01".
  // The width of 2 is a minimum, so 100 hours print as three digits.
  const qint64 seconds = Milliseconds / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The pages are built before the state is loaded and the visibility worked out, because
// UpdatePageVisibility reads radio buttons that live on those pages. It comes after
// LoadWizardState so that the first route already follows the choices in force by then.
TDataTransferWizardForm::TDataTransferWizardForm(QWidget* AOwner) : QWizard(AOwner) {
  auto guide = GetUxGuide();
  setWindowTitle(Tr("Data Transfer Wizard"));
  setWizardStyle(QWizard::ModernStyle);
  setOption(QWizard::DisabledBackButtonOnLastPage, true);
  setOption(QWizard::NoBackButtonOnStartPage, false);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFont(guide->GetMainFont());
  // Never smaller than the pages need while the guide has not measured the main font yet.
  resize(qMax(90 * guide->GetHorzBaseUnits(), 600), qMax(30 * guide->GetVertBaseUnits(), 440));

  CreateWelcomePage();
  CreateActionPage();
  CreateDestinationPage();
  CreateSourcePage();
  CreateTargetSQLiteDatabasePage();
  CreateTargetSQLScriptFileNamePage();
  CreateTargetSQLScriptEncodingPage();
  CreateSourceSQLiteDatabasePage();
  CreateSourceSQLScriptFileNamePage();
  CreateSourceOdbcConnectionPage();
  CreateSourceSQLScriptEncodingPage();
  CreateOptionsPage();
  CreateObjectTypesPage();
  CreateObjectsPage();
  CreateReadyToStartPage();
  CreateInProgressPage();
  CreateFinishPage();

  // QWizard emits this signal when the new page is already current, so both handlers run after the
  // change, WizardPageChanging included. The order matters: the page is prepared first, and a run
  // is scheduled second.
  connect(this, &QWizard::currentIdChanged, this, [this](int Id) {
    RunFromSignal([this, Id] {
      WizardPageChanging(Id);
      WizardPageChanged(Id);
    });
  });
  FSourceScriptTransactionChecked = false;
  LoadWizardState();
  UpdatePageVisibility();
  // Without an explicit start id QWizard would begin at the lowest page id.
  setStartId(pgWelcome);
  EnableButtons();
}

TDataTransferWizardForm::~TDataTransferWizardForm() {
  // A failing store must not end the program from a destructor.
  try {
    SaveWizardState();
  } catch (...) {
    HandleException();
  }
}

// Import is the answer whenever the export button is not checked, so there is no undecided state.
// GetTarget and GetSource fall back the same way, to the SQL script and to the ODBC source.
TDataTransferAction TDataTransferWizardForm::GetAction() const {
  return FExportRadioButton->isChecked() ? dtaExport : dtaImport;
}

TDataTransferTarget TDataTransferWizardForm::GetTarget() const {
  return FTargetSQLiteDatabaseRadioButton->isChecked() ? dttSQLiteDatabase : dttSQLScript;
}

TDataTransferSource TDataTransferWizardForm::GetSource() const {
  if (FSourceSQLiteDatabaseRadioButton->isChecked())
    return dtsSQLiteDatabase;
  return FSourceSQLScriptRadioButton->isChecked() ? dtsSQLScript : dtsOdbcDataSource;
}

// ---- Page flow ------------------------------------------------------------------------------------

void TDataTransferWizardForm::UpdatePageVisibility() {
  // Works out the whole route from the three choices and leaves it in FPageVisible, where nextId
  // reads it. Every page gets a value on each call, so nothing of an earlier route remains. A new
  // page needs its line here as well.
  const bool exporting = GetAction() == dtaExport;
  const TDataTransferTarget target = GetTarget();
  const TDataTransferSource source = GetSource();
  const bool scriptImport = !exporting && source == dtsSQLScript;
  bool* v = FPageVisible;
  v[pgWelcome] = v[pgAction] = v[pgReadyToStart] = v[pgInProgress] = v[pgFinish] = true;
  v[pgDestination] = exporting;
  v[pgSource] = !exporting;
  // The source and target choices keep their values while the other direction is chosen, so each
  // of these tests includes the direction. An export to a script, for example, shows both target
  // script pages and none of the source pages, whatever source is still checked.
  v[pgTargetSQLiteDatabase] = exporting && target == dttSQLiteDatabase;
  v[pgTargetSQLScriptFileName] = v[pgTargetSQLScriptEncoding] = exporting && target == dttSQLScript;
  v[pgSourceSQLiteDatabase] = !exporting && source == dtsSQLiteDatabase;
  v[pgSourceSQLScriptFileName] = v[pgSourceSQLScriptEncoding] = scriptImport;
  v[pgSourceOdbcConnection] = !exporting && source == dtsOdbcDataSource;
  // For a script import UpdateOptionsPage leaves just the transaction box visible. When the script
  // brings its own transaction, that choice falls away too and the page is skipped.
  v[pgOptions] = !(scriptImport && FSourceScriptUsesTransaction);
  v[pgObjectTypes] = v[pgObjects] = !scriptImport;
}

// QWizard asks this for the page after the current one. The search goes upwards through the ids,
// so ids must rise in the order in which the pages are to appear and stay below cPageCount. Back
// needs no counterpart, since QWizard returns through the pages it has visited.
int TDataTransferWizardForm::nextId() const {
  for (int id = currentId() + 1; id < cPageCount; ++id)
    if (FPageVisible[id])
      return id;
  return -1;
}

// QWizard asks this before it leaves a page by Next or Finish; false keeps the page. It holds even
// if something enables a button while a run is waiting or going on.
bool TDataTransferWizardForm::validateCurrentPage() { return !FInProgress && !FRunPending; }

// Called when a choice that the object list depends on has changed: the old entries go, and the
// route is worked out again for nextId.
void TDataTransferWizardForm::ResetObjects() {
  FObjectsTree->clear();
  UpdatePageVisibility();
}

void TDataTransferWizardForm::ControlChanged() { ResetObjects(); }

// Undoes what the previous page left behind, such as the Cancel button that UpdateFinishPage
// disables. It has to run before EnterPage, whose validations may switch Next off again for the
// page just entered.
void TDataTransferWizardForm::EnableButtons() {
  if (auto* page = qobject_cast<TDataTransferWizardPage*>(currentPage()))
    page->SetNextEnabled(true);
  button(QWizard::CancelButton)->setEnabled(true);
}

void TDataTransferWizardForm::WizardPageChanging(int Id) {
  EnableButtons();
  UpdatePageVisibility();
  // An entry routine that fails (a script that cannot be read, a source that does not open) is
  // reported; the page shows all the same.
  try {
    EnterPage(Id);
  } catch (...) {
    HandleException();
  }
}

// Brings a page up to date each time it is shown, on the way back as well as forward, so these
// routines must stand being repeated. Pages that need no preparation fall to the default.
void TDataTransferWizardForm::EnterPage(int Id) {
  switch (Id) {
  case pgAction:
    UpdateActionPage();
    break;
  case pgTargetSQLiteDatabase:
    UpdateTargetSQLiteDatabasePage();
    break;
  case pgTargetSQLScriptFileName:
    ValidateTargetSQLScriptFileName();
    break;
  case pgSourceSQLiteDatabase:
    UpdateSourceSQLiteDatabasePage();
    break;
  case pgSourceSQLScriptFileName:
    ValidateSourceSQLScriptFileName();
    break;
  case pgSourceOdbcConnection:
    ValidateSourceOdbcConnection();
    break;
  case pgSourceSQLScriptEncoding:
    UpdateSourceSQLScriptEncodingPage();
    break;
  case pgOptions:
    UpdateOptionsPage();
    break;
  case pgObjectTypes:
    UpdateObjectTypesPage();
    break;
  case pgObjects:
    UpdateObjectsPage();
    break;
  case pgInProgress:
    UpdateInProgressPage();
    break;
  case pgFinish:
    UpdateFinishPage();
    break;
  default:
    break;
  }
}

// Schedules the run when the progress page appears. The two flags keep a second run from being
// queued while one is waiting or working.
void TDataTransferWizardForm::WizardPageChanged(int Id) {
  if (Id != pgInProgress || FInProgress || FRunPending)
    return;
  // The run starts once the page change is complete, so the page is drawn while the service works.
  FAborted = false;
  // Covers the gap between the page change and the start of the run: until then a cancel sets
  // FAborted and the wizard cannot be closed. FAborted is cleared before this point and not again
  // in ExecuteTransfer, so a cancel given in the gap still reaches the service.
  FRunPending = true;
  FPages[pgInProgress]->SetNextEnabled(false);
  button(QWizard::BackButton)->setEnabled(false);
  // A zero timer fires once control is back in the event loop, after the handlers of the page
  // change have returned.
  QTimer::singleShot(0, this, &TDataTransferWizardForm::RunPending);
}

void TDataTransferWizardForm::RunPending() {
  if (!FRunPending)
    return;
  FRunPending = false;
  // If another page is current by now, nothing is run, and the progress page gets back the Next
  // button that WizardPageChanged took away.
  if (currentId() != pgInProgress) {
    FPages[pgInProgress]->SetNextEnabled(true);
    return;
  }
  ExecuteTransfer();
}

// During a run Cancel is merely a request: it sets FAborted, which the service learns through
// TransferCheckAbort, and the wizard stays open with its log.
void TDataTransferWizardForm::WizardButtonClick(QWizard::WizardButton Button) {
  if (Button == QWizard::CancelButton) {
    if (FInProgress || FRunPending) {
      FAborted = true;
      return;
    }
    // The qualified call is needed: this class's own reject() leads back here, and an unqualified
    // one would recurse without end.
    QWizard::reject();
  } else if (Button == QWizard::FinishButton) {
    accept();
  }
}

// Accepting and rejecting both end here, so this one test keeps the dialog open while a run is
// waiting or going on, whichever way the close was asked for.
void TDataTransferWizardForm::done(int Result) {
  if (FInProgress || FRunPending)
    return;
  QWizard::done(Result);
}

// QWizard's Cancel button and the window's close box arrive here, which gives them the same
// stop-or-close decision as Escape.
void TDataTransferWizardForm::reject() { WizardButtonClick(QWizard::CancelButton); }

void TDataTransferWizardForm::ComboBoxDropDown() { FDroppedDown = true; }

// Escape has three meanings, tried in this order: stop a run, close an open drop-down list, cancel
// the wizard.
void TDataTransferWizardForm::FormKeyPress() {
  if (FInProgress || FRunPending) {
    FAborted = true;
    return;
  }
  // The flag says that a list was opened at some time, not that it is open now. After a choice
  // made with the mouse it is still set, so the boxes themselves are asked, and with both lists
  // closed Escape goes on to cancel.
  if (FDroppedDown) {
    FDroppedDown = false;
    // The Escape that closes an open list closes nothing else.
    if (FTargetSQLiteDatabaseComboBox->IsDroppedDown() || FSourceSQLiteDatabaseComboBox->IsDroppedDown())
      return;
  }
  reject();
}

// Plain Escape is taken before QDialog sees it, since the dialog would reject at once and skip the
// test for an open list. Escape with a modifier goes the normal way.
void TDataTransferWizardForm::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    FormKeyPress();
    Event->accept();
    return;
  }
  QWizard::keyPressEvent(Event);
}

// ---- Entry routines and validations ---------------------------------------------------------------------

void TDataTransferWizardForm::UpdateActionPage() {
  // There may be no current database; the alias is then empty and the captions end in "()".
  const TDLSQLiteMetadata* current = CurrentMetadata();
  const QString alias = current ? current->AliasName() : QString();
  FExportDescriptionLabel->SetCaption(Tr("Export data from selected database") + QStringLiteral(" (") + alias +
                                      QLatin1Char(')'));
  FImportDescriptionLabel->SetCaption(Tr("Import data into selected database") + QStringLiteral(" (") + alias +
                                      QLatin1Char(')'));
}

// Offers the open databases except the current one, which is the other side of the transfer. The
// current one is recognised by its object, not by its alias.
void TDataTransferWizardForm::FillDatabaseList(TDroqComboBox* ComboBox) {
  QStringList aliases;
  if (FMetadataList) {
    const TDLSQLiteMetadata* current = FMetadataList->CurrentMetadata();
    for (int i = 0; i < FMetadataList->Count(); ++i) {
      const TDLSQLiteMetadata* metadata = FMetadataList->Items(i);
      if (metadata != current)
        aliases.append(metadata->AliasName());
    }
  }
  const QString before = ComboBox->Text();
  {
    // Clearing and refilling would announce texts that exist just for a moment. With signals
    // blocked, the comparison at the end decides once whether the choice really changed.
    const QSignalBlocker block(ComboBox);
    ComboBox->clear();
    ComboBox->addItems(aliases);
    // A choice still on the list stays chosen; a single database is chosen for the user.
    if (aliases.size() == 1)
      ComboBox->setCurrentIndex(0);
    else
      ComboBox->setCurrentIndex(aliases.indexOf(before));
    if (ComboBox->currentIndex() < 0)
      ComboBox->setEditText(QString());
  }
  // Coming back to the page with the same choice keeps the object list; a choice that vanished or
  // was made automatically resets it.
  if (ComboBox->Text() != before)
    ResetObjects();
}

// The list is filled first because the validation looks the text up among the box's items.
void TDataTransferWizardForm::UpdateTargetSQLiteDatabasePage() {
  FillDatabaseList(FTargetSQLiteDatabaseComboBox);
  ValidateTargetSQLiteDatabase();
}

void TDataTransferWizardForm::UpdateSourceSQLiteDatabasePage() {
  FillDatabaseList(FSourceSQLiteDatabaseComboBox);
  ValidateSourceSQLiteDatabase();
}

// Returns whether the text names a listed database, which the callers use to enable Next, and sets
// the hint to match. Blank text gets the neutral hint although the answer is false.
bool TDataTransferWizardForm::ValidateDatabaseChoice(TDroqComboBox* ComboBox, TDroqLabel* Hint) {
  // The transfer runs between connections of the main window: a typed file name would only fail at
  // the run, pages later. The user learns here what may be chosen.
  // Compared as the run finds the database by alias: letter case aside, nothing else.
  const QString text = ComboBox->Text();
  bool listed = false;
  // "SALES" finds "Sales", but a name typed with a leading blank does not.
  for (int i = 0; i < ComboBox->count() && !listed; ++i)
    listed = ComboBox->itemText(i).compare(text, Qt::CaseInsensitive) == 0;
  if (ComboBox->count() == 0)
    Hint->SetCaption(Tr("No other database is open. Only databases open in the main window can be chosen: open "
                        "the database there first."));
  else if (!text.trimmed().isEmpty() && !listed)
    Hint->SetCaption(Tr("No open database is called \"%1\". Only databases open in the main window can be "
                        "chosen: open a file there first.")
                         .arg(text));
  else
    Hint->SetCaption(Tr("Only databases open in the main window are listed."));
  return listed;
}

void TDataTransferWizardForm::ValidateTargetSQLiteDatabase() {
  FPages[pgTargetSQLiteDatabase]->SetNextEnabled(
      ValidateDatabaseChoice(FTargetSQLiteDatabaseComboBox, FTargetSQLiteDatabaseHintLabel));
}

void TDataTransferWizardForm::ValidateSourceSQLiteDatabase() {
  FPages[pgSourceSQLiteDatabase]->SetNextEnabled(
      ValidateDatabaseChoice(FSourceSQLiteDatabaseComboBox, FSourceSQLiteDatabaseHintLabel));
}

// A target file need not exist yet, so any name will do; the source file below must exist and be a
// file, not a folder.
void TDataTransferWizardForm::ValidateTargetSQLScriptFileName() {
  FPages[pgTargetSQLScriptFileName]->SetNextEnabled(!FTargetSQLScriptFileNameEdit->Text().isEmpty());
}

void TDataTransferWizardForm::ValidateSourceSQLScriptFileName() {
  const QString name = FSourceSQLScriptFileNameEdit->Text();
  FPages[pgSourceSQLScriptFileName]->SetNextEnabled(!name.isEmpty() && QFileInfo(name).isFile());
}

void TDataTransferWizardForm::ValidateSourceOdbcConnection() {
  FPages[pgSourceOdbcConnection]->SetNextEnabled(!FSourceOdbcConnectionEdit->Text().isEmpty());
}

// Runs on every entry to the page, so the detected encoding replaces a choice made by hand on an
// earlier visit. A code page without a button of its own selects the default button.
void TDataTransferWizardForm::UpdateSourceSQLScriptEncodingPage() {
  const TEncoding encoding = DetectFileEncoding(FSourceSQLScriptFileNameEdit->Text());
  TDroqRadioButton* radio = FSourceSQLScriptEncodingDefaultRadioButton;
  switch (encoding.CodePage()) {
  case 20127:
    radio = FSourceSQLScriptEncodingASCIIRadioButton;
    break;
  case 1200:
    radio = FSourceSQLScriptEncodingUTF16leRadioButton;
    break;
  case 1201:
    radio = FSourceSQLScriptEncodingUTF16beRadioButton;
    break;
  case 65001:
    radio = FSourceSQLScriptEncodingUTF8RadioButton;
    break;
  default:
    break;
  }
  radio->setChecked(true);
  // Comes after the button is set, so that the check finds the encoding just selected.
  CheckSourceScriptTransaction();
}

// Shows the options that fit the chosen route, each box together with its description. An ODBC
// import, for example, keeps emptying, dropping, the transaction and the index name prefix. Hiding
// a box does not change whether it is checked.
void TDataTransferWizardForm::UpdateOptionsPage() {
  const bool exporting = GetAction() == dtaExport;
  const TDataTransferSource source = GetSource();
  const bool scriptImport = !exporting && source == dtsSQLScript;
  auto show = [](TDroqCheckBox* Box, TDroqLabel* Description, bool Visible) {
    Box->setVisible(Visible);
    Description->setVisible(Visible);
  };
  show(FOptionsEmptyDestinationCheckBox, FOptionsEmptyDestinationDescription, !scriptImport);
  show(FOptionsDropDestinationCheckBox, FOptionsDropDestinationDescription, !scriptImport);
  show(FOptionsUseTransactionCheckBox, FOptionsUseTransactionDescription, true);
  show(FOptionsPrefixIndexNameCheckBox, FOptionsPrefixIndexNameDescription, !exporting && source == dtsOdbcDataSource);
  // An export starts from a SQLite database in any case, so the source choice matters for imports
  // alone.
  show(FOptionsPreserveRowIDCheckBox, FOptionsPreserveRowIDDescription, exporting || source == dtsSQLiteDatabase);
  show(FOptionsIncludeColumnListCheckBox, FOptionsIncludeColumnListDescription,
       exporting && GetTarget() == dttSQLScript);
}

void TDataTransferWizardForm::UpdateObjectTypesPage() {
  const bool odbc = GetAction() == dtaImport && GetSource() == dtsOdbcDataSource;
  FObjectTypesConstraintsCheckBox->setVisible(!odbc);
  FObjectTypesTriggersCheckBox->setVisible(!odbc);
  FObjectTypesViewsCheckBox->setVisible(!odbc);
  FObjectTypesDatabasePropertiesCheckBox->setVisible(!odbc);
}

void TDataTransferWizardForm::UpdateInProgressPage() {
  FInProgressLog->clear();
  // Has to be reset together with the memo, because AppendLog uses the count to tell an empty log
  // from one that holds an empty line.
  FLogLines = 0;
  FInProgressStatusLabel->SetCaption(QString());
  // The bar counts in thousandths; both progress handlers scale their values to this range.
  FInProgressProgressBar->setRange(0, 1000);
  FInProgressProgressBar->setValue(0);
}

void TDataTransferWizardForm::UpdateFinishPage() { button(QWizard::CancelButton)->setEnabled(false); }

void TDataTransferWizardForm::SourceSQLScriptEncodingClick() {
  // Cleared before the check, so that a result found under the previous encoding is not taken as
  // still valid. ResetObjects comes last because the route depends on what the check finds.
  FSourceScriptTransactionChecked = false;
  CheckSourceScriptTransaction();
  ResetObjects();
}

void TDataTransferWizardForm::SourceSQLScriptFileNameChange() {
  // The new file is not checked here; that happens when the encoding page is entered.
  FSourceScriptTransactionChecked = false;
  ValidateSourceSQLScriptFileName();
  ResetObjects();
}

// ---- The run ------------------------------------------------------------------------------------------

void TDataTransferWizardForm::ExecuteTransfer() {
  // The progress handlers process window events while a service works, so a second call could
  // arrive in the middle of the first.
  if (FInProgress)
    return;
  FStartTime.start();
  FGlobalPosition = 0;
  FGlobalMax = 0;
  FPages[pgInProgress]->SetNextEnabled(false);
  button(QWizard::BackButton)->setEnabled(false);
  FInProgress = true;
  // The exception is kept until the buttons and FInProgress are back in order, so the error is
  // reported with the wizard usable again.
  std::exception_ptr failure;
  try {
    if (GetAction() == dtaExport) {
      if (GetTarget() == dttSQLScript)
        ExportToSQLScript();
      else
        TransferSQLiteToSQLite();
    } else {
      switch (GetSource()) {
      case dtsSQLScript:
        ImportFromSQLScript();
        break;
      case dtsSQLiteDatabase:
        TransferSQLiteToSQLite();
        break;
      case dtsOdbcDataSource:
        ImportFromOdbc();
        break;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Must be cleared before the user can go on: while it is set, validateCurrentPage refuses to
  // leave the page and done() refuses to close.
  FInProgress = false;
  // Enabling Next lets the wizard enable Back again.
  FPages[pgInProgress]->SetNextEnabled(true);
  if (failure) {
    // Thrown again because HandleException is used from inside a catch block, where the exception
    // is the current one.
    try {
      std::rethrow_exception(failure);
    } catch (...) {
      HandleException();
    }
  }
}

void TDataTransferWizardForm::AppendLog(const QString& Line) {
  // The memo takes a first empty line for no line at all; it is kept as a line of its own here.
  QTextDocument* document = FInProgressLog->document();
  // An empty document means either no line yet or a single empty one, and FLogLines tells them
  // apart. In the second case a new block is added by hand, so the text does not land in the empty
  // line.
  if (FLogLines > 0 && document->isEmpty()) {
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(Line);
  } else {
    FInProgressLog->appendPlainText(Line);
  }
  ++FLogLines;
}

void TDataTransferWizardForm::TransferLog(QObject* /*Sender*/, const QString& Msg) { AppendLog(Msg); }

void TDataTransferWizardForm::TransferProgress(QObject* /*Sender*/, int Position, int Max) {
  // Position 3 of 8 sets the bar to 375. The product is taken in 64 bits, as a position above
  // 2,147,483 times 1000 would not fit an int; a Max of 0 leaves the bar at its start.
  FInProgressProgressBar->setValue(Max > 0 ? static_cast<int>(qint64(Position) * 1000 / Max) : 0);
  // Kept for TransferTableProgress, which moves the bar between this position and the next.
  FGlobalPosition = Position;
  FGlobalMax = Max;
  ProcessPendingEvents(true);
}

void TDataTransferWizardForm::TransferTableProgress(QObject* /*Sender*/, const QString& TableName, qint64 Records,
                                                    qint64 Total) {
  // Shown when the window gets its turn (and at each table's end): every hundred rows would cost the
  // copy more than the user can see.
  const bool last = Records >= Total;
  if (!last && FEventsProcessed.isValid() && FEventsProcessed.elapsed() < cProcessEventsIntervalMs)
    return;
  FInProgressStatusLabel->SetCaption(Tr("Table") + QStringLiteral(" %1: ").arg(TableName) + Tr("records copied") +
                                     QStringLiteral(": %1").arg(Records));
  // Adds the current table's share to the finished positions: at position 2 of 8 with 250 of 1000
  // records, (2000 + 250) / 8 gives 281, between 250 and 375. Requiring Total >= Records keeps the
  // share from running past the next position.
  if (Total >= Records && FGlobalMax > 0 && Total > 0)
    FInProgressProgressBar->setValue(static_cast<int>((FGlobalPosition * 1000 + Records * 1000 / Total) / FGlobalMax));
  // The time limit was already applied above, so the events are processed without asking again.
  ProcessPendingEvents(true);
}

// This is how a cancel reaches the service. FAborted is set by the button and key handlers, and
// those get to run during a transfer only when window events are processed.
void TDataTransferWizardForm::TransferCheckAbort(QObject* /*Sender*/, bool& Aborted) { Aborted = FAborted; }

void TDataTransferWizardForm::TransferError(QObject* /*Sender*/, const QString& Error) {
  AppendLog(QString());
  AppendLog(Tr("Data transfer error") + QStringLiteral(": ") + Error);
}

// Serves both endings: an aborted run gets its own line and no total time. The time counts from
// the start of ExecuteTransfer.
void TDataTransferWizardForm::TransferComplete(QObject* /*Sender*/) {
  AppendLog(QString());
  if (FAborted) {
    AppendLog(Tr("Data transfer aborted"));
    return;
  }
  AppendLog(Tr("Data transfer complete"));
  AppendLog(Tr("Total time") + QStringLiteral(": ") + FormatDuration(FStartTime.elapsed()));
}

// Always skips the time limit. Before the first call the timer is not valid, so that call goes
// through as well.
void TDataTransferWizardForm::ProcessPendingEvents(bool Always) {
  if (!Always && FEventsProcessed.isValid() && FEventsProcessed.elapsed() < cProcessEventsIntervalMs)
    return;
  // Any handler of the form may run inside this call, Cancel and close included, which is why
  // those handlers test FInProgress first.
  QApplication::processEvents();
  // Restarted after the events are handled, so the interval leaves the transfer its full time
  // however long the handlers took.
  FEventsProcessed.start();
}
