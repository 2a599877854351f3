#pragma once
// The main window's view model: the root of the window. It owns the open databases, the schema tree
// model, the commands and the nine menu descriptions, and the tab view models; it publishes the
// window's state (status texts, the current database, object, grid, data set and field, the settings
// that change process-wide values) for the main view to bind by name. It never looks at controls:
// what it must know of them (the focused control, the grid, the tab under the mouse) arrives through
// its published properties as plain objects it does not own and drops when they die.
//
// The commands are five parts of their own, each with its handlers and enabling rules: database
// commands (opening, the session, extensions, transactions), object commands, SQL commands (tabs,
// scripts, editing, find, completion, query builder), row commands and the View, Tools and Help
// menus' commands. The model owns them and hands them what they share (IQuenlorCommandContext); it
// keeps the window's own state, the command list, the menus and the run of the command states.
//
// Construction and destruction run in a fixed order (see docs/main-window.md); everything runs on the
// main thread. The command list lives in MainViewModel.Commands.cpp.

#include "Binding.Action.h"
#include "CommandContext.h"
#include "DataSet.h"
#include "DateTimeTypes.h"
#include "MetadataList.h"
#include "SQLite3.ExtensionInfo.h"
#include "UI.Actions.h"
#include "UI.Menus.h"
#include "UI.Settings.Intf.h"
#include "UI.TreeViewAdapter.Intf.h"
#include "UI.ViewModel.h"
#include "UpdateInfo.h"

#include "BaseSettings.Intf.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <memory>

class IAsync;
class TTreeViewAdapterSQLiteMetadata;
class TOneInstance;
class TQuenlorDatabaseCommands;
class TQuenlorObjectCommands;
class TQuenlorRowCommands;
class TQuenlorSQLCommands;
class TQuenlorSQLViewModel;
class TQuenlorViewCommands;

class TQuenlorMainViewModel : public TViewModel, public IQuenlorCommandContext {
  Q_OBJECT
  Q_PROPERTY(TDroqActionList* Actions READ Actions)
  Q_PROPERTY(TDroqMenu* MainMenu READ MainMenu)
  Q_PROPERTY(TDroqMenu* ToolbarMenu READ ToolbarMenu)
  Q_PROPERTY(TDroqMenu* TreePopupMenu READ TreePopupMenu)
  Q_PROPERTY(TDroqMenu* MainDataPopupMenu READ MainDataPopupMenu)
  Q_PROPERTY(TDroqMenu* DataPopupMenu READ DataPopupMenu)
  Q_PROPERTY(TDroqMenu* SQLPopupMenu READ SQLPopupMenu)
  Q_PROPERTY(TDroqMenu* SQLTabPopupMenu READ SQLTabPopupMenu)
  Q_PROPERTY(TDroqMenu* TextPopupMenu READ TextPopupMenu)
  Q_PROPERTY(TDroqMenu* ExtensionPopupMenu READ ExtensionPopupMenu)
  Q_PROPERTY(TMetadataList* MetadataList READ MetadataList)
  Q_PROPERTY(TViewModelList* ViewModels READ ViewModels)
  Q_PROPERTY(ITreeViewAdapter* TreeViewAdapter READ TreeViewAdapter)
  Q_PROPERTY(QString DatabaseDescription READ DatabaseDescription WRITE SetDatabaseDescription)
  Q_PROPERTY(QString ItemDescription READ ItemDescription WRITE SetItemDescription)
  Q_PROPERTY(QString FileDescription READ FileDescription WRITE SetFileDescription)
  Q_PROPERTY(QString DriverDescription READ DriverDescription WRITE SetDriverDescription)
  Q_PROPERTY(QString QueryStatus READ QueryStatus WRITE SetQueryStatus)
  Q_PROPERTY(QString RecordNumberStatus READ RecordNumberStatus WRITE SetRecordNumberStatus)
  Q_PROPERTY(QString RowsAffectedStatus READ RowsAffectedStatus WRITE SetRowsAffectedStatus)
  Q_PROPERTY(TDroqSelectionList* Selection READ Selection WRITE SetSelection)
  Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)
  Q_PROPERTY(QObject* CurrentObject READ CurrentObject WRITE SetCurrentObject)
  Q_PROPERTY(QObject* CurrentGrid READ CurrentGrid WRITE SetCurrentGrid)
  Q_PROPERTY(bool IsGridEditing READ IsGridEditing WRITE SetIsGridEditing)
  Q_PROPERTY(QObject* CurrentDataSet READ CurrentDataSet WRITE SetCurrentDataSet)
  Q_PROPERTY(TField* CurrentField READ CurrentField WRITE SetCurrentField)
  Q_PROPERTY(TSQLiteExtensionInfo* CurrentExtension READ CurrentExtension WRITE SetCurrentExtension)
  Q_PROPERTY(QString SQL READ SQL)
  Q_PROPERTY(QString SelectedSQL READ SelectedSQL)
  Q_PROPERTY(QString CurrentSQLLine READ CurrentSQLLine)
  Q_PROPERTY(bool HasSelectedSQL READ HasSelectedSQL WRITE SetHasSelectedSQL)
  Q_PROPERTY(bool HasCurrentSQLLine READ HasCurrentSQLLine WRITE SetHasCurrentSQLLine)
  Q_PROPERTY(TViewModel* SelectedViewModel READ SelectedViewModel WRITE SetSelectedViewModel)
  Q_PROPERTY(QObject* ActiveControl READ ActiveControl WRITE SetActiveControl)
  Q_PROPERTY(bool DesignModified READ DesignModified WRITE SetDesignModified)
  Q_PROPERTY(QObject* LastPopupTab READ LastPopupTab WRITE SetLastPopupTab)
  Q_PROPERTY(bool DblClickOpensRecordEditor READ DblClickOpensRecordEditor WRITE SetDblClickOpensRecordEditor)
  Q_PROPERTY(bool CellSelect READ CellSelect WRITE SetCellSelect)
  Q_PROPERTY(bool ShowImages READ ShowImages WRITE SetShowImages)
  Q_PROPERTY(UISettingsTypes::TDroqHorzAlignment HorzAlignment READ HorzAlignment WRITE SetHorzAlignment)
  Q_PROPERTY(UISettingsTypes::TDroqVertAlignment VertAlignment READ VertAlignment WRITE SetVertAlignment)
  Q_PROPERTY(bool SortDatabases READ SortDatabases WRITE SetSortDatabases)
  Q_PROPERTY(TQuoteChars QuoteChars READ QuoteChars WRITE SetQuoteChars)
  Q_PROPERTY(BaseSettingsTypes::TCapitalization Capitalization READ Capitalization WRITE SetCapitalization)
  Q_PROPERTY(int MaxBlobSize READ MaxBlobSize WRITE SetMaxBlobSize)
  Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
  Q_PROPERTY(bool ThumbTracking READ ThumbTracking WRITE SetThumbTracking)
  Q_PROPERTY(DateTimeTypes::TTimeType TimeType READ TimeType WRITE SetTimeType)
  Q_PROPERTY(DateTimeTypes::TNumTimeType NumTimeType READ NumTimeType WRITE SetNumTimeType)
  Q_PROPERTY(DateTimeTypes::TGuidType GuidType READ GuidType WRITE SetGuidType)
  Q_PROPERTY(QString SQLiteLibrary READ SQLiteLibrary WRITE SetSQLiteLibrary)
  Q_PROPERTY(TDLTypeMappingsExt* TypeMappings READ TypeMappings WRITE SetTypeMappings)
  Q_PROPERTY(TFileAssociationList* FileAssociations READ FileAssociations WRITE SetFileAssociations)
  Q_PROPERTY(bool SupportsEncryption READ SupportsEncryption WRITE SetSupportsEncryption)
  Q_PROPERTY(bool SupportsEncryptionV2 READ SupportsEncryptionV2 WRITE SetSupportsEncryptionV2)

public:
  // The constructor's steps and the destructor's are listed in docs/main-window.md. The construction
  // needs the settings and view services of start-up; an exception in a step destroys what was built.
  Q_INVOKABLE explicit TQuenlorMainViewModel(QObject* parent = nullptr);
  ~TQuenlorMainViewModel() override;

  bool IsMainViewModel() const override { return true; }

  // ---- Owned parts ---------------------------------------------------------------------------------

  TDroqActionList* Actions() const override { return FActions.get(); }
  TDroqMenu* MainMenu() const { return FMainMenu.get(); }
  TDroqMenu* ToolbarMenu() const { return FToolbarMenu.get(); }
  TDroqMenu* TreePopupMenu() const { return FTreePopupMenu.get(); }
  TDroqMenu* MainDataPopupMenu() const { return FMainDataPopupMenu.get(); }
  TDroqMenu* DataPopupMenu() const { return FDataPopupMenu.get(); }
  TDroqMenu* SQLPopupMenu() const { return FSQLPopupMenu.get(); }
  TDroqMenu* SQLTabPopupMenu() const { return FSQLTabPopupMenu.get(); }
  TDroqMenu* TextPopupMenu() const { return FTextPopupMenu.get(); }
  TDroqMenu* ExtensionPopupMenu() const { return FExtensionPopupMenu.get(); }
  TMetadataList* MetadataList() const override { return FMetadataList.get(); }
  TViewModelList* ViewModels() const override { return FViewModels.get(); }
  ITreeViewAdapter* TreeViewAdapter() const;
  IAsync* Async() const override { return FAsync.get(); }
  // The command parts; the main view binds the events they take.
  TQuenlorDatabaseCommands* DatabaseCommands() const { return FDatabaseCommands.get(); }
  TQuenlorObjectCommands* ObjectCommands() const { return FObjectCommands.get(); }
  TQuenlorSQLCommands* SQLCommands() const { return FSQLCommands.get(); }
  TQuenlorRowCommands* RowCommands() const { return FRowCommands.get(); }
  TQuenlorViewCommands* ViewCommands() const { return FViewCommands.get(); }

  // ---- Published state -----------------------------------------------------------------------------
  // Unless said otherwise a setter does nothing for an equal value, else stores and announces.
  // "+ state": then asks for a command-state update.

  QString DatabaseDescription() const { return FDatabaseDescription; }
  void SetDatabaseDescription(const QString& Value);
  QString ItemDescription() const { return FItemDescription; }
  void SetItemDescription(const QString& Value);
  QString FileDescription() const { return FFileDescription; }
  void SetFileDescription(const QString& Value);
  QString DriverDescription() const { return FDriverDescription; }
  void SetDriverDescription(const QString& Value);
  QString QueryStatus() const { return FQueryStatus; }
  void SetQueryStatus(const QString& Value);
  QString RecordNumberStatus() const { return FRecordNumberStatus; }
  void SetRecordNumberStatus(const QString& Value);
  QString RowsAffectedStatus() const { return FRowsAffectedStatus; }
  void SetRowsAffectedStatus(const QString& Value);

  // Stores the list (not owned, no announcement) + state.
  TDroqSelectionList* Selection() const override { return FSelection.data(); }
  void SetSelection(TDroqSelectionList* Value);
  // + state; the descriptions follow 100 ms later, once for a burst of changes.
  TDLSQLiteMetadata* CurrentMetadata() const override { return FCurrentMetadata.data(); }
  void SetCurrentMetadata(TDLSQLiteMetadata* Value);
  QObject* CurrentObject() const override { return FCurrentObject.data(); }
  void SetCurrentObject(QObject* Value);
  // The grid of the focused or shown view (a widget, held as a plain object).
  QObject* CurrentGrid() const override { return FCurrentGrid.data(); }
  void SetCurrentGrid(QObject* Value);
  bool IsGridEditing() const override { return FIsGridEditing; }
  void SetIsGridEditing(bool Value);
  // A data set (TDataSet); its after-open, -close, -post, -refresh (and, for an SQL data set,
  // -scroll) events are hooked while it is current, and let go when another one comes or this model
  // dies. A data set that dies while current drops to none, and its field with it.
  QObject* CurrentDataSet() const override { return FCurrentDataSet.data(); }
  void SetCurrentDataSet(QObject* Value);
  // The field while it is one of the current data set's fields (fields are made anew when a data set
  // rebuilds them); none otherwise.
  TField* CurrentField() const override;
  void SetCurrentField(TField* Value);
  TSQLiteExtensionInfo* CurrentExtension() const override;
  void SetCurrentExtension(TSQLiteExtensionInfo* Value);
  // The selected SQL tab's texts, read from it when asked; empty without one.
  QString SQL() const;
  QString SelectedSQL() const;
  QString CurrentSQLLine() const;
  // Whether the selected SQL tab's selection and caret line hold anything to run: what the Execute
  // commands follow on every key, without copying the text.
  bool HasSelectedSQL() const override { return FHasSelectedSQL; }
  void SetHasSelectedSQL(bool Value);
  bool HasCurrentSQLLine() const override { return FHasCurrentSQLLine; }
  void SetHasCurrentSQLLine(bool Value);
  // An SQL tab copies its HasSelectedSQL and HasCurrentSQLLine; any other view model clears them.
  TViewModel* SelectedViewModel() const override { return FSelectedViewModel.data(); }
  void SetSelectedViewModel(TViewModel* Value);
  QObject* ActiveControl() const override { return FActiveControl.data(); }
  void SetActiveControl(QObject* Value);
  // Also sets QueryStatus: "Modified - click apply to save changes." or "Ready".
  bool DesignModified() const override { return FDesignModified; }
  void SetDesignModified(bool Value);
  // The tab sheet whose header was last clicked.
  QObject* LastPopupTab() const override { return FLastPopupTab.data(); }
  void SetLastPopupTab(QObject* Value);

  // Settings-driven values; the main view binds them from the settings keys of the same names.
  bool DblClickOpensRecordEditor() const override { return FDblClickOpensRecordEditor; }
  void SetDblClickOpensRecordEditor(bool Value);
  // Also the caption of acToggleCellSelect.
  bool CellSelect() const { return FCellSelect; }
  void SetCellSelect(bool Value);
  bool ShowImages() const { return FShowImages; }
  void SetShowImages(bool Value);
  TDroqHorzAlignment HorzAlignment() const { return FHorzAlignment; }
  void SetHorzAlignment(TDroqHorzAlignment Value);
  TDroqVertAlignment VertAlignment() const { return FVertAlignment; }
  void SetVertAlignment(TDroqVertAlignment Value);
  // True sorts the open databases; no announcement.
  bool SortDatabases() const { return FSortDatabases; }
  void SetSortDatabases(bool Value);
  // The configured quote pair of every quoting routine; no announcement.
  TQuoteChars QuoteChars() const { return FQuoteChars; }
  void SetQuoteChars(TQuoteChars Value);
  // The letter case of keywords and functions that the SQL writer generates; no announcement.
  TCapitalization Capitalization() const { return FCapitalization; }
  void SetCapitalization(TCapitalization Value);
  // The next five read and write process-wide values of other layers.
  int MaxBlobSize() const;
  void SetMaxBlobSize(int Value);
  int TabWidth() const;
  void SetTabWidth(int Value);
  bool ThumbTracking() const;
  void SetThumbTracking(bool Value);
  TTimeType TimeType() const;
  void SetTimeType(TTimeType Value);
  TNumTimeType NumTimeType() const;
  void SetNumTimeType(TNumTimeType Value);
  TGuidType GuidType() const;
  void SetGuidType(TGuidType Value);
  // A different name of an existing file reloads the engine (TQuenlorDatabaseCommands::ReloadEngine).
  QString SQLiteLibrary() const { return FSQLiteLibrary; }
  void SetSQLiteLibrary(const QString& Value);
  // Copies a different list, gives every open connection the mappings, refreshes the schemas and
  // raises OnTypeMappingsChanged.
  TDLTypeMappingsExt* TypeMappings() const { return FTypeMappings.get(); }
  void SetTypeMappings(TDLTypeMappingsExt* Value);
  // Copies the list and applies it to the file associations; no comparison, no announcement.
  TFileAssociationList* FileAssociations() const { return FFileAssociations.get(); }
  void SetFileAssociations(TFileAssociationList* Value);
  bool SupportsEncryption() const override { return FSupportsEncryption; }
  void SetSupportsEncryption(bool Value);
  bool SupportsEncryptionV2() const override { return FSupportsEncryptionV2; }
  void SetSupportsEncryptionV2(bool Value);

  // ---- Life ----------------------------------------------------------------------------------------

  // Raises OnExecute: the main form shows itself.
  Q_INVOKABLE void Execute();
  // The five tab view models: database, data, DDL, design, SQL.
  void InitViewModels();
  void UpdateEncryptionSupport();
  void UpdateDriverDescription();
  // With CheckUpdateDays not 0 and more days than that since LastVersionCheck: RunUpdateCheck(true).
  void SilentUpdateCheck();
  // Fills UpdateInfo and hands it to the update check.
  virtual void RunUpdateCheck(bool Silent);
  const TUpdateInfo& UpdateInfo() const { return FUpdateInfo; }

  // Bound to the main view's first-show events: a start-up engine library that did not load is
  // reported; the automatic extensions, the SQL files and the databases of the last run; then the
  // command line's database and "Ready".
  Q_INVOKABLE void MainViewAfterInitialization(QObject* Sender);
  Q_INVOKABLE void MainViewAfterLoadSettings(QObject* Sender);
  // The view's close: frees this view model.
  Q_INVOKABLE void ViewClose(QObject* Sender);
  // The close query: pending row edits, open transactions, unsaved scripts, in that order; Cancel at
  // any of them keeps the window and asks nothing more.
  Q_INVOKABLE void ViewCloseQuery(QObject* Sender, bool* CanClose);
  // An SQL tab starts a query: AutoSaveOpenFiles, errors never stop the query.
  Q_INVOKABLE void QueryStarted(QObject* Sender);
  // A ".sql" file goes into an SQL tab; a database file is attached (Shift held, a current database)
  // or opened; anything else is ignored.
  Q_INVOKABLE void DropFile(QObject* Sender, const QString& FileName);
  // The tree's context menu opens (the command states follow at once) or closes.
  Q_INVOKABLE void TreePopupMenuPopup(QObject* Sender);
  Q_INVOKABLE void TreePopupMenuCloseUp(QObject* Sender);
  Q_INVOKABLE void OpenRecentSQLScript(QObject* Sender, const QString& FileName);
  // The tab views bind it by name; the row commands do the work.
  Q_INVOKABLE void GridDblClick(QObject* Sender);

  // ---- Command states (MainViewModel.States.cpp, docs/command-states.md) -----------------------------

  // Recomputes every command's Enabled, the grid commands' Visible, the shared keys and the captions
  // that name the current object, at once: the terms once, then each command part's rules.
  void EnableActions() override;
  // Queues one EnableActions for a burst of changes.
  void ScheduleEnableActions() override;
  // How often EnableActions ran.
  int EnableActionsRuns() const { return FEnableActionsRuns; }

  // ---- Status texts --------------------------------------------------------------------------------

  void UpdateDatabaseDescription() override;
  void UpdateItemDescription();
  Q_INVOKABLE void UpdateDescriptions();
  Q_INVOKABLE void SetReadyStatus();
  void UpdateRecordNumberStatus();
  // The loaded library's description, or "<none>".
  static QString GetDriverDescription();

  // ---- Services and tabs ---------------------------------------------------------------------------

  void GetDatabaseNames(QStringList& List) const override;
  void GetAliasNames(QStringList& List) const override;
  // Drops a current database whose connection is gone.
  void EnsureValidMetadata();
  // The single-instance component: none unless the SingleInstance setting was on at construction.
  TOneInstance* OneInstance() const { return FOneInstance.get(); }
  TViewModel* SelectTabViewModel(const QMetaObject* Class) override;
  TQuenlorSQLViewModel* SelectedSQLTab() const override;
  TViewModel* GetViewModel(const QMetaObject* Class) override;

  // ---- Command handlers (the command's sender) -----------------------------------------------------

  void acFileExitExecute(QObject* Sender);
  void acViewTreePanelExecute(QObject* Sender);
  void acCheckForNewVersionExecute(QObject* Sender);

signals:
  // Raised by acFileExit: the bound view closes the window.
  void OnClose(QObject* Sender);
  // Raised by Execute: the main form shows itself.
  void OnExecute(QObject* Sender);
  // Raised by acViewTreePanel: the bound view shows or hides the tree.
  void OnViewTreePanel(QObject* Sender);
  // Raised by the TypeMappings setter.
  void OnTypeMappingsChanged(QObject* Sender);
  // Raised by acEditInQueryBuilder with the text the builder is to show.
  void OnLoadIntoSQLBuilder(QObject* Sender, const QString& SQL);

private:
  void CreateActions();
  void CreateMenus();
  // The destructor's steps; also run when the constructor fails.
  void Teardown();
  // With SingleInstance on, a later start hands over here and ends; a start that goes on shows the splash.
  void InitOneInstance();
  // The setting takes effect when it changes: this instance starts or stops receiving later starts,
  // and the settings file is written so that the next start reads it.
  void StartupSettingsChanged(QObject* Sender, const QString& PropertyName);
  void HookDataSet(QObject* DataSet, bool Hook);
  void DataSetChanged();
  void CurrentDataSetDestroyed(QObject* DataSet);
  void ReadLastVersionCheck();
  void StoreLastVersionCheck();
  // Runs the stores of the destructor; a failure is reported, not raised.
  void StoreSession();

  // The destructor frees these explicitly, in the order their users need.
  QString FQueryStatus;
  QString FDriverDescription;
  QString FDatabaseDescription;
  QString FItemDescription;
  QString FFileDescription;
  QString FRecordNumberStatus;
  QString FRowsAffectedStatus;
  std::unique_ptr<TDroqActionList> FActions;
  std::unique_ptr<TDroqMenu> FMainMenu;
  std::unique_ptr<TDroqMenu> FToolbarMenu;
  std::unique_ptr<TDroqMenu> FTreePopupMenu;
  std::unique_ptr<TMetadataList> FMetadataList;
  QPointer<TDLSQLiteMetadata> FCurrentMetadata;
  QPointer<QObject> FCurrentObject;
  std::unique_ptr<TDroqMenu> FExtensionPopupMenu;
  std::unique_ptr<TDroqMenu> FDataPopupMenu;
  std::unique_ptr<TDroqMenu> FMainDataPopupMenu;
  std::unique_ptr<TDroqMenu> FSQLPopupMenu;
  std::unique_ptr<TDroqMenu> FSQLTabPopupMenu;
  std::unique_ptr<TDroqMenu> FTextPopupMenu;
  QPointer<QObject> FCurrentDataSet;
  TField* FCurrentField = nullptr;
  std::unique_ptr<TViewModelList> FViewModels;
  QString FSQLiteLibrary;
  // Why the engine library of the setting did not load at start-up; told at the first show.
  QString FEngineLoadFailure;
  TCapitalization FCapitalization = cpUpperCase;
  TQuoteChars FQuoteChars = qcBrackets;
  bool FSupportsEncryption = false;
  bool FSupportsEncryptionV2 = false;
  std::unique_ptr<TDLTypeMappingsExt> FTypeMappings;
  std::unique_ptr<TFileAssociationList> FFileAssociations;
  std::unique_ptr<TTreeViewAdapterSQLiteMetadata> FTreeViewAdapter;
  std::shared_ptr<IAsync> FAsync;
  bool FAsyncEnableActionsPending = false;
  bool FTreePopupMenuVisible = false;

  QPointer<TDroqSelectionList> FSelection;
  QPointer<QObject> FCurrentGrid;
  bool FIsGridEditing = false;
  QPointer<TSQLiteExtensionInfo> FCurrentExtension;
  bool FHasSelectedSQL = false;
  bool FHasCurrentSQLLine = false;
  QPointer<TViewModel> FSelectedViewModel;
  QPointer<QObject> FActiveControl;
  bool FDesignModified = false;
  QPointer<QObject> FLastPopupTab;
  bool FDblClickOpensRecordEditor = false;
  bool FCellSelect = false;
  bool FShowImages = false;
  TDroqHorzAlignment FHorzAlignment = taDefault;
  TDroqVertAlignment FVertAlignment = taVDefault;
  bool FSortDatabases = false;
  TUpdateInfo FUpdateInfo;
  QMetaObject::Connection FDataSetDestroyed;
  bool FDestroying = false;
  // Set when the constructor finished: only then is there anything of this run to store.
  bool FConstructed = false;
  std::unique_ptr<TOneInstance> FOneInstance;
  int FEnableActionsRuns = 0;
  std::unique_ptr<TQuenlorDatabaseCommands> FDatabaseCommands;
  std::unique_ptr<TQuenlorObjectCommands> FObjectCommands;
  std::unique_ptr<TQuenlorSQLCommands> FSQLCommands;
  std::unique_ptr<TQuenlorRowCommands> FRowCommands;
  std::unique_ptr<TQuenlorViewCommands> FViewCommands;
};

// The process-wide scroll-bar thumb tracking switch that the main view model forwards.
bool ScrollThumbTracking();
void SetScrollThumbTracking(bool Value);

// The file events of the main view (a dropped file, a recent-files click): (Sender, FileName).
class TQuenlorFileEventSourceInfo : public TActionSourceInfo {
  Q_OBJECT

public:
  using TActionSourceInfo::TActionSourceInfo;

public slots:
  void EventHandler(QObject* Sender, const QString& FileName) { CallHandlers(Sender, FileName); }
};

// Registers what binding the main view model by name needs (the tree model's interface, fields as
// property values, the file event); start-up runs it before the main view model is made.
void MainViewModelModuleStart();
