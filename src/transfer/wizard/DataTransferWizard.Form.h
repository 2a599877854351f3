#pragma once
// The data transfer wizard's window: seventeen pages built in code, through which the user exports the
// current database to another open database or to an SQL script, or imports into it from another open
// database, a script or an ODBC source. The wizard picks the pages of the chosen kind, lists the
// source's objects for the user to tick, configures one migration service from the choices and runs
// it on the In progress page, showing its log and progress; Cancel then only asks the run to stop.
//
// The choices are read from the controls whenever they are needed. They are kept between showings
// and, by component name, in the settings between runs (one "name=value" line per control).
//
// Main thread only. A run happens inside the event loop of the modal window, right after the In
// progress page became current; while it runs nothing closes the window or starts another run.

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWizard>
#include <QWizardPage>
#include <memory>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TOdbcDatabase;
class TOdbcMetadata;
class TOdbcToSQLiteDb;
class TBaseMetadata;
class TDLSQLiteDatabase;
class TDLSQLiteMetadata;
class TDataMigrationService;
class TDroqButton;
class TDroqCheckBox;
class TDroqComboBox;
class TDroqEdit;
class TDroqLabel;
class TDroqMemo;
class TDroqProgressBar;
class TDroqRadioButton;
class TEncoding;
class TMetadataList;
class TObjectOptionList;
class TSQLiteScriptToSQLite;
class TSQLiteTableInfo;
class TSQLiteToSQLiteDb;
class TSQLiteToSQLiteScript;

enum TDataTransferAction { dtaExport, dtaImport };
enum TDataTransferTarget { dttSQLiteDatabase, dttSQLScript };
enum TDataTransferSource { dtsSQLiteDatabase, dtsSQLScript, dtsOdbcDataSource };

// The connection text without its PWD and Password pairs.
QString RemoveConnectionPassword(const QString& ConnectionString);

// A page whose Next the form allows or refuses.
class TDataTransferWizardPage : public QWizardPage {
  Q_OBJECT
public:
  explicit TDataTransferWizardPage(QWidget* Parent = nullptr) : QWizardPage(Parent) {}
  bool isComplete() const override { return FNextEnabled; }
  bool NextEnabled() const { return FNextEnabled; }
  void SetNextEnabled(bool Value);

private:
  bool FNextEnabled = true;
};

class TDataTransferWizardForm : public QWizard {
  Q_OBJECT

public:
  // The pages in the order the wizard walks them; a page's id is its place.
  enum TPage {
    pgWelcome,
    pgAction,
    pgDestination,
    pgSource,
    pgTargetSQLiteDatabase,
    pgTargetSQLScriptFileName,
    pgTargetSQLScriptEncoding,
    pgSourceSQLiteDatabase,
    pgSourceSQLScriptFileName,
    pgSourceOdbcConnection,
    pgSourceSQLScriptEncoding,
    pgOptions,
    pgObjectTypes,
    pgObjects,
    pgReadyToStart,
    pgInProgress,
    pgFinish,
    cPageCount
  };

  // Builds the pages, applies the stored state and shows the first page.
  explicit TDataTransferWizardForm(QWidget* AOwner = nullptr);
  // Stores the state.
  ~TDataTransferWizardForm() override;

  TMetadataList* MetadataList() const { return FMetadataList; }
  void SetMetadataList(TMetadataList* Value) { FMetadataList = Value; }
  bool InProgress() const { return FInProgress; }
  bool Aborted() const { return FAborted; }
  TDataTransferWizardPage* Page(TPage Id) const { return FPages[Id]; }
  bool PageVisible(TPage Id) const { return FPageVisible[Id]; }

  TDataTransferAction GetAction() const;
  TDataTransferTarget GetTarget() const;
  TDataTransferSource GetSource() const;

  int nextId() const override;
  bool validateCurrentPage() override;
  // Refused while a run is on; Escape, Cancel and the close button only ask the run to stop.
  void done(int Result) override;
  void reject() override;

  // ---- Page flow ----------------------------------------------------------------------------------
  void UpdatePageVisibility();
  // Empties the objects tree (refilled from the new choices when its page is entered) and computes
  // the visible pages again.
  void ResetObjects();
  void ControlChanged();
  void EnableButtons();
  // The page about to become current: buttons, visibility, then its entry routine.
  void WizardPageChanging(int Id);
  // The page that became current; the In progress page starts a run.
  void WizardPageChanged(int Id);
  // Cancel stops a run or closes the window; Finish closes it.
  void WizardButtonClick(QWizard::WizardButton Button);
  void ComboBoxDropDown();
  // Escape: closes a dropped-down database list only; otherwise the window (or stops a run).
  void FormKeyPress();

  void UpdateActionPage();
  void UpdateTargetSQLiteDatabasePage();
  void UpdateSourceSQLiteDatabasePage();
  // The aliases of the open databases except the current one; a single one is selected.
  void FillDatabaseList(TDroqComboBox* ComboBox);
  void ValidateTargetSQLiteDatabase();
  void ValidateSourceSQLiteDatabase();
  // Only an open database other than the current one can be chosen: true when the box names one; the
  // hint below it says what may be chosen, or why the typed text is refused.
  bool ValidateDatabaseChoice(TDroqComboBox* ComboBox, TDroqLabel* Hint);
  TDroqLabel* CreateHintLabel(TDataTransferWizardPage* Page, const QString& Name);
  void ValidateTargetSQLScriptFileName();
  void ValidateSourceSQLScriptFileName();
  void ValidateSourceOdbcConnection();
  void UpdateSourceSQLScriptEncodingPage();
  void UpdateOptionsPage();
  void UpdateObjectTypesPage();
  void UpdateObjectsPage();
  void UpdateInProgressPage();
  void UpdateFinishPage();
  void SourceSQLScriptEncodingClick();
  void SourceSQLScriptFileNameChange();

  // ---- Objects --------------------------------------------------------------------------------------
  void FillObjectsTree();
  // The tree of one source schema; a source other than an SQLite schema model has no constraints
  // part, no virtual tables and no view triggers.
  void FillObjectsTreeFrom(TBaseMetadata* Source);
  void SetAllObjectsChecked(bool Checked);
  // Keys name U+0000 type id U+0000 part name U+0000 part type id of every ticked or grayed node,
  // sorted without regard to letter case.
  QStringList BuildSelection() const;
  bool IsSelected(const QString& Name, const QString& TypeID) const;
  bool IsSelected(const QString& Name, const QString& TypeID, const QString& PartName, const QString& PartTypeID) const;
  // Trims the options of a service to the ticked objects and parts; only the options' destination
  // clones change.
  void ApplySelection(TObjectOptionList* ObjectOptions);
  static void ClearConstraints(TSQLiteTableInfo* Table);

  // ---- Scripts, files and the stored state -------------------------------------------------------------
  void CheckSourceScriptTransaction();
  bool SourceScriptUsesTransaction() const { return FSourceScriptUsesTransaction; }
  const TEncoding* GetSourceEncoding() const;
  const TEncoding* GetTargetEncoding() const;
  void BrowseSQLScriptFile(TDroqEdit* Edit, bool IsSave);
  void LoadWizardState();
  void SaveWizardState();
  void LoadControlStates(const QStringList& List);
  void SaveControlStates(QStringList& List);

  // ---- Running ----------------------------------------------------------------------------------------
  void ExecuteTransfer();
  void ExportToSQLScript();
  void TransferSQLiteToSQLite();
  void ImportFromSQLScript();
  void ImportFromOdbc();
  // What the launchers do between making a service and running it: source, destination, the
  // options from the controls (shown or not), the ticked objects and the six events.
  void ConfigureScriptExport(TSQLiteToSQLiteScript* Service);
  // Raises "Database not found: " + the alias when no open database has the chosen alias.
  void ConfigureSQLiteTransfer(TSQLiteToSQLiteDb* Service);
  void ConfigureScriptImport(TSQLiteScriptToSQLite* Service);
  // The source is the ODBC schema read when the Objects page was filled.
  void ConfigureOdbcImport(TOdbcToSQLiteDb* Service);

  // The service's six events.
  void TransferLog(QObject* Sender, const QString& Msg);
  void TransferProgress(QObject* Sender, int Position, int Max);
  void TransferTableProgress(QObject* Sender, const QString& TableName, qint64 Records, qint64 Total);
  void TransferCheckAbort(QObject* Sender, bool& Aborted);
  void TransferError(QObject* Sender, const QString& Error);
  void TransferComplete(QObject* Sender);

  // ---- Pages and controls, in page order -----------------------------------------------------------------
  TDataTransferWizardPage* FPages[cPageCount] = {};

  TDroqLabel* FWelcomeTextLabel = nullptr;
  TDroqLabel* FProcessNextLabel = nullptr;

  TDroqRadioButton* FExportRadioButton = nullptr;
  TDroqLabel* FExportDescriptionLabel = nullptr;
  TDroqRadioButton* FImportRadioButton = nullptr;
  TDroqLabel* FImportDescriptionLabel = nullptr;

  TDroqRadioButton* FTargetSQLiteDatabaseRadioButton = nullptr;
  TDroqLabel* FTargetSQLiteDatabaseDescriptionLabel = nullptr;
  TDroqRadioButton* FTargetSQLScriptRadioButton = nullptr;
  TDroqLabel* FTargetSQLScriptDescriptionLabel = nullptr;

  TDroqRadioButton* FSourceSQLiteDatabaseRadioButton = nullptr;
  TDroqLabel* FSourceSQLiteDatabaseDescriptionLabel = nullptr;
  TDroqRadioButton* FSourceSQLScriptRadioButton = nullptr;
  TDroqLabel* FSourceSQLScriptDescriptionLabel = nullptr;
  TDroqRadioButton* FSourceOdbcDataSourceRadioButton = nullptr;
  TDroqLabel* FSourceOdbcDataSourceDescriptionLabel = nullptr;

  TDroqLabel* FTargetSQLiteDatabaseLabel = nullptr;
  TDroqComboBox* FTargetSQLiteDatabaseComboBox = nullptr;
  TDroqLabel* FTargetSQLiteDatabaseHintLabel = nullptr;

  TDroqLabel* FTargetSQLScriptFileNameLabel = nullptr;
  TDroqEdit* FTargetSQLScriptFileNameEdit = nullptr;
  TDroqButton* FTargetSQLScriptFileNameButton = nullptr;

  TDroqRadioButton* FTargetSQLScriptEncodingDefaultRadioButton = nullptr;
  TDroqRadioButton* FTargetSQLScriptEncodingASCIIRadioButton = nullptr;
  TDroqRadioButton* FTargetSQLScriptEncodingUTF8RadioButton = nullptr;
  TDroqRadioButton* FTargetSQLScriptEncodingUTF16leRadioButton = nullptr;
  TDroqRadioButton* FTargetSQLScriptEncodingUTF16beRadioButton = nullptr;
  TDroqCheckBox* FTargetSQLScriptEncodingWritePreambleCheckBox = nullptr;

  TDroqLabel* FSourceSQLiteDatabaseLabel = nullptr;
  TDroqComboBox* FSourceSQLiteDatabaseComboBox = nullptr;
  TDroqLabel* FSourceSQLiteDatabaseHintLabel = nullptr;

  TDroqLabel* FSourceSQLScriptFileNameLabel = nullptr;
  TDroqEdit* FSourceSQLScriptFileNameEdit = nullptr;
  TDroqButton* FSourceSQLScriptFileNameButton = nullptr;

  TDroqLabel* FSourceOdbcConnectionLabel = nullptr;
  TDroqEdit* FSourceOdbcConnectionEdit = nullptr;
  TDroqButton* FSourceOdbcConnectionButton = nullptr;

  TDroqRadioButton* FSourceSQLScriptEncodingDefaultRadioButton = nullptr;
  TDroqRadioButton* FSourceSQLScriptEncodingASCIIRadioButton = nullptr;
  TDroqRadioButton* FSourceSQLScriptEncodingUTF8RadioButton = nullptr;
  TDroqRadioButton* FSourceSQLScriptEncodingUTF16leRadioButton = nullptr;
  TDroqRadioButton* FSourceSQLScriptEncodingUTF16beRadioButton = nullptr;

  TDroqCheckBox* FOptionsEmptyDestinationCheckBox = nullptr;
  TDroqLabel* FOptionsEmptyDestinationDescription = nullptr;
  TDroqCheckBox* FOptionsDropDestinationCheckBox = nullptr;
  TDroqLabel* FOptionsDropDestinationDescription = nullptr;
  TDroqCheckBox* FOptionsUseTransactionCheckBox = nullptr;
  TDroqLabel* FOptionsUseTransactionDescription = nullptr;
  TDroqCheckBox* FOptionsPrefixIndexNameCheckBox = nullptr;
  TDroqLabel* FOptionsPrefixIndexNameDescription = nullptr;
  TDroqCheckBox* FOptionsPreserveRowIDCheckBox = nullptr;
  TDroqLabel* FOptionsPreserveRowIDDescription = nullptr;
  TDroqCheckBox* FOptionsIncludeColumnListCheckBox = nullptr;
  TDroqLabel* FOptionsIncludeColumnListDescription = nullptr;

  TDroqCheckBox* FObjectTypesTableStructureCheckBox = nullptr;
  TDroqCheckBox* FObjectTypesTableDataCheckBox = nullptr;
  TDroqCheckBox* FObjectTypesIndexesCheckBox = nullptr;
  TDroqCheckBox* FObjectTypesConstraintsCheckBox = nullptr;
  TDroqCheckBox* FObjectTypesTriggersCheckBox = nullptr;
  TDroqCheckBox* FObjectTypesViewsCheckBox = nullptr;
  TDroqCheckBox* FObjectTypesDatabasePropertiesCheckBox = nullptr;

  QTreeWidget* FObjectsTree = nullptr;
  QWidget* FObjectsPanel = nullptr;
  TDroqButton* FObjectsSelectAll = nullptr;
  TDroqButton* FObjectsUnselectAll = nullptr;

  TDroqLabel* FReadyToStartClickNextToContinueLabel = nullptr;
  TDroqLabel* FReadyToStartClickCancelToExitLabel = nullptr;
  TDroqLabel* FReadyToStartClickBackToReviewLabel = nullptr;

  TDroqMemo* FInProgressLog = nullptr;
  TDroqLabel* FInProgressStatusLabel = nullptr;
  TDroqProgressBar* FInProgressProgressBar = nullptr;

  TDroqLabel* FFinishLabel = nullptr;

  // The controls the stored state names, in creation order.
  const QList<QWidget*>& StateControls() const { return FStateControls; }

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  // ---- Construction (DataTransferWizard.Pages.cpp) ----
  TDataTransferWizardPage* CreatePage(TPage Id, const QString& Title);
  TDroqRadioButton* CreateRadioButton(const QString& Name, TDataTransferWizardPage* Page, bool Checked,
                                      const QString& Caption, void (TDataTransferWizardForm::*Handler)() = nullptr);
  TDroqCheckBox* CreateCheckBox(const QString& Name, TDataTransferWizardPage* Page, bool Checked,
                                const QString& Caption);
  TDroqLabel* CreateDescriptionLabel(QWidget* Control, const QString& Text);
  TDroqLabel* CreatePageLabel(TDataTransferWizardPage* Page, const QString& Text);
  TDroqComboBox* CreateDatabaseComboBox(const QString& Name, TDataTransferWizardPage* Page);
  // A row of an edit box and a "..." button.
  TDroqEdit* CreateFileNameRow(const QString& Name, TDataTransferWizardPage* Page, TDroqButton*& Button);
  void CreateWelcomePage();
  void CreateActionPage();
  void CreateDestinationPage();
  void CreateSourcePage();
  void CreateTargetSQLiteDatabasePage();
  void CreateTargetSQLScriptFileNamePage();
  void CreateTargetSQLScriptEncodingPage();
  void CreateSourceSQLiteDatabasePage();
  void CreateSourceSQLScriptFileNamePage();
  void CreateSourceOdbcConnectionPage();
  void CreateSourceSQLScriptEncodingPage();
  void CreateOptionsPage();
  void CreateObjectTypesPage();
  void CreateObjectsPage();
  void CreateReadyToStartPage();
  void CreateInProgressPage();
  void CreateFinishPage();

  // ---- Objects (DataTransferWizard.Objects.cpp) ----
  QTreeWidgetItem* AddObjectNode(QObject* Item, const QString& Type, const QString& TypeID);
  void AddPartNode(QTreeWidgetItem* Parent, QObject* Item, const QString& Name, const QString& Type,
                   const QString& TypeID, bool Checked);

  // ---- Running (DataTransferWizard.Launch.cpp) ----
  TDLSQLiteMetadata* CurrentMetadata() const;
  TDLSQLiteMetadata* FindOpenDatabase(const QString& Alias) const;
  // Connects to the chosen ODBC source anew and reads its tables; raises the driver's message.
  TOdbcMetadata* OpenOdbcSource();
  // The six events of a service bound to the handlers above.
  void BindEvents(TDataMigrationService* Service);
  // Refuses the file of any open database (main or attached, under any spelling or link) and asks
  // before a typed name that exists is replaced; false when the user keeps the file.
  bool AcceptExportTarget(const QString& FileName);
  void RunPending();
  void EnterPage(int Id);
  // One line at the end of the log, an empty one too.
  void AppendLog(const QString& Line);
  // Lets the window repaint and take Cancel; between two calls at least a few milliseconds pass
  // unless Always.
  void ProcessPendingEvents(bool Always);

  TMetadataList* FMetadataList = nullptr;
  bool FAborted = false;
  bool FInProgress = false;
  bool FRunPending = false;
  QElapsedTimer FStartTime;
  QElapsedTimer FEventsProcessed;
  bool FSourceScriptUsesTransaction = false;
  bool FSourceScriptTransactionChecked = false;
  bool FDroppedDown = false;
  qint64 FGlobalPosition = 0;
  qint64 FGlobalMax = 0;
  int FLogLines = 0;
  bool FPageVisible[cPageCount] = {};
  QList<QWidget*> FStateControls;
  // The export file the save dialog already confirmed replacing.
  QString FConfirmedTarget;
  // The selection while ApplySelection runs.
  std::optional<QStringList> FSelection;
  // A stored ODBC connection that could not be opened (no Secret Service): written back as it was
  // while the box stays empty.
  QString FUnopenedConnection;
  // The ODBC source of an import, kept from filling the Objects page to the run (the schema before
  // the connection it reads).
  std::unique_ptr<TOdbcDatabase> FOdbcDatabase;
  std::unique_ptr<TOdbcMetadata> FOdbcMetadata;
};
