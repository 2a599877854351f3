#pragma once
// The main window's view model: the root of the window. It owns the open databases, the schema tree
// model, the commands and the nine menu descriptions, and the tab view models; it publishes the
// window's state (status texts, the current database, object, grid, data set and field, the settings
// that change process-wide values) for the main view to bind by name. It never looks at controls:
// what it must know of them (the focused control, the grid, the tab under the mouse) arrives through
// its published properties as plain objects it does not own and drops when they die.
//
// Construction and destruction run in a fixed order (see docs/main-window.md); everything runs on the
// main thread. Opening databases lives in MainViewModel.Open.cpp, the commands and menus in
// MainViewModel.Commands.cpp.

#include "Binding.Action.h"
#include "DB.DataSet.h"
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
class TScriptFileClaims;
class TTreeViewAdapterSQLiteMetadata;
class TOneInstance;
class TObjectEditorHelper;

class TQuenlorSQLViewModel;
class TQuenlorQueryBuilderViewModel;
class TDataSearch;
class TSynSearch;

class TQuenlorMainViewModel : public TViewModel {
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

  TDroqActionList* Actions() const { return FActions.get(); }
  TDroqMenu* MainMenu() const { return FMainMenu.get(); }
  TDroqMenu* ToolbarMenu() const { return FToolbarMenu.get(); }
  TDroqMenu* TreePopupMenu() const { return FTreePopupMenu.get(); }
  TDroqMenu* MainDataPopupMenu() const { return FMainDataPopupMenu.get(); }
  TDroqMenu* DataPopupMenu() const { return FDataPopupMenu.get(); }
  TDroqMenu* SQLPopupMenu() const { return FSQLPopupMenu.get(); }
  TDroqMenu* SQLTabPopupMenu() const { return FSQLTabPopupMenu.get(); }
  TDroqMenu* TextPopupMenu() const { return FTextPopupMenu.get(); }
  TDroqMenu* ExtensionPopupMenu() const { return FExtensionPopupMenu.get(); }
  TMetadataList* MetadataList() const { return FMetadataList.get(); }
  TViewModelList* ViewModels() const { return FViewModels.get(); }
  ITreeViewAdapter* TreeViewAdapter() const;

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
  TDroqSelectionList* Selection() const { return FSelection.data(); }
  void SetSelection(TDroqSelectionList* Value);
  // + state; the descriptions follow 100 ms later, once for a burst of changes.
  TDLSQLiteMetadata* CurrentMetadata() const { return FCurrentMetadata.data(); }
  void SetCurrentMetadata(TDLSQLiteMetadata* Value);
  QObject* CurrentObject() const { return FCurrentObject.data(); }
  void SetCurrentObject(QObject* Value);
  // The grid of the focused or shown view (a widget, held as a plain object).
  QObject* CurrentGrid() const { return FCurrentGrid.data(); }
  void SetCurrentGrid(QObject* Value);
  bool IsGridEditing() const { return FIsGridEditing; }
  void SetIsGridEditing(bool Value);
  // A data set (TDataSet); its after-open, -close, -post, -refresh (and, for an SQL data set,
  // -scroll) events are hooked while it is current, and let go when another one comes or this model
  // dies. A data set that dies while current drops to none, and its field with it.
  QObject* CurrentDataSet() const { return FCurrentDataSet.data(); }
  void SetCurrentDataSet(QObject* Value);
  // The field while it is one of the current data set's fields (fields are made anew when a data set
  // rebuilds them); none otherwise.
  TField* CurrentField() const;
  void SetCurrentField(TField* Value);
  TSQLiteExtensionInfo* CurrentExtension() const;
  void SetCurrentExtension(TSQLiteExtensionInfo* Value);
  // The selected SQL tab's texts, read from it when asked; empty without one.
  QString SQL() const;
  QString SelectedSQL() const;
  QString CurrentSQLLine() const;
  // Whether the selected SQL tab's selection and caret line hold anything to run: what the Execute
  // commands follow on every key, without copying the text.
  bool HasSelectedSQL() const { return FHasSelectedSQL; }
  void SetHasSelectedSQL(bool Value);
  bool HasCurrentSQLLine() const { return FHasCurrentSQLLine; }
  void SetHasCurrentSQLLine(bool Value);
  // An SQL tab copies its HasSelectedSQL and HasCurrentSQLLine; any other view model clears them.
  TViewModel* SelectedViewModel() const { return FSelectedViewModel.data(); }
  void SetSelectedViewModel(TViewModel* Value);
  QObject* ActiveControl() const { return FActiveControl.data(); }
  void SetActiveControl(QObject* Value);
  // Also sets QueryStatus: "Modified - click apply to save changes." or "Ready".
  bool DesignModified() const { return FDesignModified; }
  void SetDesignModified(bool Value);
  // The tab sheet whose header was last clicked.
  QObject* LastPopupTab() const { return FLastPopupTab.data(); }
  void SetLastPopupTab(QObject* Value);

  // Settings-driven values; the main view binds them from the settings keys of the same names.
  bool DblClickOpensRecordEditor() const { return FDblClickOpensRecordEditor; }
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
  // A different name of an existing file reloads the engine: the open databases are closed, the
  // library loaded (the working one stays when it does not load) and the databases opened again with
  // their keys and attached files, the same tree item selected. Asks first when data would be lost.
  QString SQLiteLibrary() const { return FSQLiteLibrary; }
  void SetSQLiteLibrary(const QString& Value);
  // Copies a different list, gives every open connection the mappings, refreshes the schemas and
  // raises OnTypeMappingsChanged.
  TDLTypeMappingsExt* TypeMappings() const { return FTypeMappings.get(); }
  void SetTypeMappings(TDLTypeMappingsExt* Value);
  // Copies the list and applies it to the file associations; no comparison, no announcement.
  TFileAssociationList* FileAssociations() const { return FFileAssociations.get(); }
  void SetFileAssociations(TFileAssociationList* Value);
  bool SupportsEncryption() const { return FSupportsEncryption; }
  void SetSupportsEncryption(bool Value);
  bool SupportsEncryptionV2() const { return FSupportsEncryptionV2; }
  void SetSupportsEncryptionV2(bool Value);

  // ---- Life ----------------------------------------------------------------------------------------

  // Raises OnExecute: the main form shows itself.
  Q_INVOKABLE void Execute();
  // The five tab view models: database, data, DDL, design, SQL.
  void InitViewModels();
  // Builds the options view into the options form ("Settings_Editor", made on the first call); a
  // no-op while no object editor of a toolkit is in use.
  void InitSettingsView();
  // The code completion's lookups answer from the current database; its settings are bound.
  void InitCodeCompletion();
  void DoneCodeCompletion();
  void UxGuideChanged(QObject* Sender, const QString& PropertyName);
  void UpdateEncryptionSupport();
  void UpdateDriverDescription();
  // With CheckUpdateDays not 0 and more days than that since LastVersionCheck: RunUpdateCheck(true).
  void SilentUpdateCheck();
  // Fills UpdateInfo and hands it to the update check.
  virtual void RunUpdateCheck(bool Silent);
  const TUpdateInfo& UpdateInfo() const { return FUpdateInfo; }
  // How often InitSettingsView ran.
  int SettingsViewBuilds() const { return FSettingsViewBuilds; }

  // Bound to the main view's first-show events.
  Q_INVOKABLE void MainViewAfterInitialization(QObject* Sender);
  Q_INVOKABLE void MainViewAfterLoadSettings(QObject* Sender);
  // The view's close: frees this view model.
  Q_INVOKABLE void ViewClose(QObject* Sender);
  // The close query: pending row edits, open transactions, unsaved scripts, in that order; Cancel at
  // any of them keeps the window and asks nothing more.
  Q_INVOKABLE void ViewCloseQuery(QObject* Sender, bool* CanClose);
  // An SQL tab starts a query: AutoSaveOpenFiles, errors never stop the query.
  Q_INVOKABLE void QueryStarted(QObject* Sender);
  Q_INVOKABLE void AfterExecuteSQL(QObject* Sender, const QString& SQL);
  Q_INVOKABLE void DropFile(QObject* Sender, const QString& FileName);
  // The tree's context menu opens (the command states follow at once) or closes.
  Q_INVOKABLE void TreePopupMenuPopup(QObject* Sender);
  Q_INVOKABLE void TreePopupMenuCloseUp(QObject* Sender);
  Q_INVOKABLE void OpenRecentDatabase(QObject* Sender, const QString& FileName);
  Q_INVOKABLE void OpenRecentSQLScript(QObject* Sender, const QString& FileName);

  // ---- Command states (MainViewModel.States.cpp, docs/command-states.md) -----------------------------

  // Recomputes every command's Enabled, the grid commands' Visible, the shared keys and the captions
  // that name the current object, at once.
  void EnableActions();
  // Queues one EnableActions for a burst of changes.
  void ScheduleEnableActions();
  // The captions of the rename, reindex, empty and delete commands.
  void UpdateActionCaptions();
  // Ctrl+S saves while an SQL tab is selected, and reaches nothing otherwise.
  void SetSaveShortcut();
  // Among the tab view models an SQL tab shown in LastPopupTab, and another SQL tab.
  bool HasOtherSQLTabs() const;
  // Every selected schema item belongs to the same open database (true without any).
  bool SelectionInOneDatabase() const;
  // The schema names of Database other than "main" and "temp".
  static int AttachedDatabaseCount(const TDLSQLiteDatabaseExt* Database);
  // How often EnableActions ran.
  int EnableActionsRuns() const { return FEnableActionsRuns; }
  // The search texts of the editor search, the data search and the rich-text find dialog; the searches
  // keep them current.
  QString EditorSearchText() const { return FEditorSearchText; }
  void SetEditorSearchText(const QString& Value);
  QString DataSearchText() const { return FDataSearchText; }
  void SetDataSearchText(const QString& Value);
  QString FindDialogText() const { return FFindDialogText; }
  void SetFindDialogText(const QString& Value);

  // ---- Status texts --------------------------------------------------------------------------------

  void UpdateDatabaseDescription();
  void UpdateItemDescription();
  Q_INVOKABLE void UpdateDescriptions();
  Q_INVOKABLE void SetReadyStatus();
  void UpdateRecordNumberStatus();
  // The loaded library's description, or "<none>".
  static QString GetDriverDescription();

  // ---- Services ------------------------------------------------------------------------------------

  // Adds the schema names of the current database's connection.
  void GetDatabaseNames(QStringList& List) const;
  // Adds the alias of every open database, in list order.
  void GetAliasNames(QStringList& List) const;

  // ---- Opening (MainViewModel.Open.cpp) ------------------------------------------------------------

  // Opens FileName, or selects it when it is open already, asking for the alias (unless given or the
  // setting UseDefaultAlias is on) and, as the file needs, for a key. Cancelling a dialog opens nothing
  // and raises nothing; other failures pass on.
  void OpenDatabase(const QString& FileName, const QString& Alias = QString(), bool ReadOnly = false);
  // One attempt with Key; an empty Alias is chosen first. False when the alias dialog was cancelled.
  bool OpenDatabaseWithKey(const QString& FileName, const QString& Alias, bool ReadOnly, const QByteArray& Key);
  // Attaches FileName to the current database under an alias chosen as for opening, asking for a key
  // as the file needs.
  void AttachDatabase(const QString& FileName);
  // Drops a current database whose connection is gone.
  void EnsureValidMetadata();
  // The file name without folder and last extension ("memory" for ":memory:"), followed by "(n)" with
  // the first n that makes it differ from every used name (letter case and quoting ignored).
  static QString MakeDefaultAlias(const QString& FileName, const QStringList& UsedNames);
  // The default alias, or with UseDefaultAlias off the one the user picks; false when cancelled.
  bool ChooseAlias(const QString& FileName, QString& Alias, const QStringList& UsedNames);
  // The alias dialog: Alias is proposed and may stay although UsedNames holds it; true with the new
  // alias on OK.
  bool PickAlias(QString& Alias, const QStringList& UsedNames);
  // The one database a start's arguments name: exactly one argument other than the switch "-ns" that
  // names an existing file; empty otherwise.
  static QString CommandLineDatabase(const QStringList& Arguments);
  // The database of this process's command line, made current or opened.
  void OpenCommandLineDatabase();
  // A later start's arguments, handed over by the running instance (also this start's own).
  Q_INVOKABLE void InstanceStarted(QObject* Sender, const QStringList& Arguments);
  // The single-instance component: none unless the SingleInstance setting was on at construction.
  TOneInstance* OneInstance() const { return FOneInstance.get(); }
  // The script in the SQL tab, selected.
  void OpenSQLScript(const QString& FileName);

  // ---- Reopening and closing (MainViewModel.Session.cpp, docs/reopen-and-close.md) ----------------

  // DbCache := the open databases (keys only with RememberEncryptionKeys); column layouts of closed
  // databases and dropped tables are pruned.
  void SaveOpenDatabases();
  // Opens the databases of DbCache again, each entry on its own: a missing file is skipped, a failure
  // reported and the next entry follows.
  void RestoreOpenDatabases();
  // AutoExtensions := the driver's automatic extensions, and back.
  void SaveAutoExtensions();
  void LoadAutoExtensions();
  // The scripts of SQLFiles in SQL tabs; an untitled tab takes its file of the last run back.
  void ReopenSQLFiles();
  // The last SQL tab with blank text, else a new one; selected.
  TQuenlorSQLViewModel* GetEmptySQLTab();
  // With AutoSaveFiles: saves the modified tabs and the list of files, then the settings file. A tab
  // that does not save is named in a warning that does not stop the user.
  void AutoSaveOpenFiles(bool IgnoreErrors);
  // Rows being edited or inserted in a result or in the data tab (of Database only, when given; a
  // value typed in an open cell editor counts): asks "Apply pending changes?" and posts them or drops
  // them. False when the user cancelled.
  bool ResolvePendingRowEdits(TDLSQLiteDatabase* Database);
  bool HasUnsavedSQLTabs() const;
  // Saves every modified tab and every untitled one; false when one did not save.
  bool SaveAllSQLTabs();
  // One name per SQL tab, in tab order: its file, or the file the untitled tab is kept in.
  void BuildSQLFileList(QStringList& List);
  bool SQLFileListChanged();
  void StoreSQLFileList();
  // The user data folder + "Settings/Query_" + N + ".sql".
  static QString GeneratedScriptName(int N);

  // ---- Tabs ----------------------------------------------------------------------------------------

  // The first view model of class Class (a subclass counts), made and appended when there is none;
  // then selected.
  TViewModel* SelectTabViewModel(const QMetaObject* Class);
  // A new SQL tab, appended and selected.
  void NewSQLTab();
  // The selected tab's model when it is an SQL tab, else null.
  TQuenlorSQLViewModel* SelectedSQLTab() const;
  // The first view model of exactly class Class, made and appended when missing.
  TViewModel* GetViewModel(const QMetaObject* Class);

  // ---- Command handlers (the command's sender) -----------------------------------------------------

  void acFileNewExecute(QObject* Sender);
  void acFileNewMemoryExecute(QObject* Sender);
  void acFileOpenExecute(QObject* Sender);
  void acFileOpenDemoExecute(QObject* Sender);
  void acFileAttachExecute(QObject* Sender);
  void acFileDetachExecute(QObject* Sender);
  void acFileCloseExecute(QObject* Sender);
  void acFileCloseAllExecute(QObject* Sender);
  void acFileRenameAliasExecute(QObject* Sender);
  void acFileExitExecute(QObject* Sender);
  void acViewTreePanelExecute(QObject* Sender);
  void acViewDatabaseTabExecute(QObject* Sender);
  void acViewDataTabExecute(QObject* Sender);
  void acViewDDLTabExecute(QObject* Sender);
  void acViewDesignTabExecute(QObject* Sender);
  // New Table, New View, New Virtual Table: the one design tab, emptied for a new object of the class.
  void acNewTableExecute(QObject* Sender);
  void acNewViewExecute(QObject* Sender);
  void acNewVirtualTableExecute(QObject* Sender);
  void DesignNewObject(const QMetaObject* SourceClass);
  void acViewSQLTabExecute(QObject* Sender);
  // Opens the schema tab (one; it follows the selected database) and selects it.
  void acViewSchemaTabExecute(QObject* Sender);
  void acViewSQLLogExecute(QObject* Sender);
  void acViewExtensionsTabExecute(QObject* Sender);
  // Opens the data transfer wizard on the open databases.
  void acDataTransferWizardExecute(QObject* Sender);
  // The query builder tab (MainViewModel.QueryBuilder.cpp). Opens the one builder tab and selects it.
  void acViewQueryBuilderExecute(QObject* Sender);
  // A new SQL tab gets the builder's SQL (and runs it); nothing without a current database or SQL.
  void acBuildSQLExecute(QObject* Sender);
  void acBuildAndExecuteSQLExecute(QObject* Sender);
  // The selected SQL tab's selection, or its statement under the caret, goes into the builder.
  void acEditInQueryBuilderExecute(QObject* Sender);
  // The builder tab, or none while it is not open.
  TQuenlorQueryBuilderViewModel* QueryBuilderTab() const;
  TQuenlorQueryBuilderViewModel* OpenQueryBuilder();
  // The builder's SQL the Build commands would take: empty without a current database.
  QString QueryBuilderSQL() const;
  void acViewSQLResultsExecute(QObject* Sender);
  void acFormatSQLExecute(QObject* Sender);
  void acExecuteSQLExecute(QObject* Sender);
  void acExecuteCurrentSQLLineExecute(QObject* Sender);
  void acExecuteCurrentSQLStatementExecute(QObject* Sender);
  void acNewSQLTabExecute(QObject* Sender);
  void acIncreaseFontSizeExecute(QObject* Sender);
  void acDecreaseFontSizeExecute(QObject* Sender);
  void acHelpContentsExecute(QObject* Sender);
  void acQuenlorHomepageExecute(QObject* Sender);
  void acSQLiteOnlineHelpExecute(QObject* Sender);
  void acSQLiteHomepageExecute(QObject* Sender);
  void acSendFeedbackExecute(QObject* Sender);
  void acCheckForNewVersionExecute(QObject* Sender);
  void acHelpAboutExecute(QObject* Sender);
  // Refreshes the settings' file associations from the desktop, attaches the settings to the
  // options view and shows the options form.
  void acToolsOptionsExecute(QObject* Sender);
  // Shows the options form modally; true on OK.
  virtual bool ShowSettingsForm();

  // ---- Find (MainViewModel.Find.cpp) ---------------------------------------------------------------

  // Each looks at the focused control: an SQL memo, else the current grid with rows, else a rich-text
  // editor (not for replace and find previous).
  void acFindExecute(QObject* Sender);
  void acFindNextExecute(QObject* Sender);
  void acFindPrevExecute(QObject* Sender);
  void acReplaceExecute(QObject* Sender);
  // The searches of the run, made on first use.
  TSynSearch* SynSearch();
  TDataSearch* DataSearch();
  // ---- SQL tabs, editing, rows, transactions (MainViewModel.Handlers.cpp, .Editing.cpp, .Rows.cpp) --
  // The three close commands run on a later turn, so that neither the tab nor the popup menu that
  // started them is freed while they run.
  void acCloseSQLTabExecute(QObject* Sender);
  void acCloseSQLTabFromTabExecute(QObject* Sender);
  void acCloseOtherSQLTabsFromTabExecute(QObject* Sender);
  void acOpenSQLScriptExecute(QObject* Sender);
  void acSaveSQLScriptExecute(QObject* Sender);
  void acSaveSQLScriptAsExecute(QObject* Sender);
  // The queued work of the close commands.
  void CloseSelectedSQLTab();
  void ClosePopupSQLTab();
  void CloseOtherSQLTabs();
  // The SQL tab whose view lies in LastPopupTab (the last such in tab order); null when none.
  TQuenlorSQLViewModel* PopupSQLTab() const;
  // Unless the design tab holds unsaved changes, it reads its object again from the changed schema.
  void ReloadDesignTab();
  // Bound to the data grids' double click: the record editor, when the setting asks for it and the
  // grid's filter row does not have the focus.
  Q_INVOKABLE void GridDblClick(QObject* Sender);
  // The first table a query names, without schema and quoting.
  static QString TableNameOfSQL(const QString& SQL);
  // A table data set's table; a query's one table; else empty.
  static QString TableNameOfDataSet(QObject* DataSet);
  // The focused control: the text commands act on the code editor, a plain memo or a rich-text editor.
  void acClearTextExecute(QObject* Sender);
  void acCutTextExecute(QObject* Sender);
  void acCopyTextExecute(QObject* Sender);
  void acPasteTextExecute(QObject* Sender);
  void acSelectAllTextExecute(QObject* Sender);
  void acDeleteTextExecute(QObject* Sender);
  // ActiveControl, a code editor: "--" added to every selected line when the first lacks it, removed
  // otherwise, in one undo step.
  void acCommentTextExecute(QObject* Sender);
  void acRecordEditorExecute(QObject* Sender);
  void acTextEditorExecute(QObject* Sender);
  void acImageEditorExecute(QObject* Sender);
  void acHexEditorExecute(QObject* Sender);
  void acDeleteSelectedRowsExecute(QObject* Sender);
  void acCopyRecordsExecute(QObject* Sender);
  void acPasteRecordsExecute(QObject* Sender);
  // A new row in insert state holding the current row's values, the table's rowid fields left to the
  // engine.
  void acCloneRecordExecute(QObject* Sender);
  void acShowCustomFormatDialogExecute(QObject* Sender);
  void acBeginTransactionExecute(QObject* Sender);
  void acCommitExecute(QObject* Sender);
  // The typed name, quoted as a raw name: exactly one savepoint of exactly that name.
  void acSavepointExecute(QObject* Sender);
  // ---- Schema objects, transactions, cells (MainViewModel.Objects.cpp) ------------------------------
  // The selected tables, views and virtual tables of the current database, after a question, in one
  // savepoint: views, virtual tables, then tables children first; all or none.
  void DeleteObjects();
  // DELETE of the selected tables and virtual tables, after a question; all or none.
  void EmptyTables();
  // The current table under the name the user types; a change of letter case only goes through a
  // temporary name. All or none; the table is selected again.
  void RenameTable();
  // REINDEX of each selected table, then "Reindex completed OK".
  void ReindexTables();
  // RELEASE / ROLLBACK TO of the savepoint the user picks or types: one statement, the name quoted.
  void ReleaseSavepoint();
  void RollbackToSavepoint();
  // The field chooser for the current data set; a table's choice is kept per alias and table.
  void SelectColumns();
  void acDeleteItemExecute(QObject* Sender);
  void acEmptyTableExecute(QObject* Sender);
  void acRenameTableExecute(QObject* Sender);
  void acReindexTableExecute(QObject* Sender);
  void acRollbackExecute(QObject* Sender);
  void acReleaseSavepointExecute(QObject* Sender);
  void acRollbackToSavepointExecute(QObject* Sender);
  // The typed value (a literal: NULL, 'text', x'bytes', a number) into the selected cells; the text
  // is kept under "LastSetCellValue".
  void acSetCellsToValueExecute(QObject* Sender);
  void acSetCellsToNullExecute(QObject* Sender);
  // The random-rows dialog for the current data set's table, starting with "RandomRecordCount".
  void acGenerateRandomDataExecute(QObject* Sender);
  void acSelectColumnsExecute(QObject* Sender);
  // ---- Schema clipboard and extensions (MainViewModel.Clipboard.cpp, MainViewModel.Extensions.cpp) --
  // The names of the selected tables, views and virtual tables of one database, under the private type.
  void acCopyItemExecute(QObject* Sender);
  void acPasteItemExecute(QObject* Sender);
  // Asks, then copies the objects with structure and rows from Source into Target in one savepoint.
  Q_INVOKABLE void CopyObjects(QObject* Sender, const QList<QObject*>& Selection, TDLSQLiteMetadata* Source,
                               TDLSQLiteMetadata* Target);
  void acLoadExtensionExecute(QObject* Sender);
  void acUnloadExtensionExecute(QObject* Sender);
  // Reconnect, then the connection's own (not automatic) extensions loaded again in order.
  void ReloadConnection(TDLSQLiteDatabaseExt* Database);
  // Closes and opens the connection again, its attached databases attached again with the keys it
  // holds. Refused while a transaction is open. A database that does not come back is reported; the
  // others go on.
  void Reconnect(TDLSQLiteDatabaseExt* Database);
  // ReloadConnection of every open database; those that fail are reported together afterwards.
  void ReloadAllConnections();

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

protected:
  // The savepoint name typed by the user; false when cancelled.
  virtual bool PromptSavepointName(QString& Name);
  // The extension dialog; false when cancelled.
  virtual bool PromptExtensionOptions(class TExtensionOptions& Options);
  // The database file chosen in the file dialog, starting in "LastDatabaseFolder", which then holds
  // its folder; empty when cancelled.
  virtual QString PromptDatabaseFileName(bool FileMustExist);

private:
  void CreateActions();
  void BuildQueryBuilderSQL(bool Execute);
  void QueryBuilderChanged(QObject* Sender, const QString& PropertyName);
  void CreateMainMenu();
  void CreateToolbarMenu();
  void CreateTreePopupMenu();
  void CreateMainDataPopupMenu();
  void CreateDataPopupMenu();
  void CreateSQLPopupMenu();
  void CreateSQLTabPopupMenu();
  void CreateTextPopupMenu();
  void CreateExtensionPopupMenu();
  // The engine library of start-up: the setting's, or the first engine library beside the executable,
  // else the system's; the setting receives a name only when it loaded.
  void LoadSQLiteLibrary();
  // The destructor's steps; also run when the constructor fails.
  void Teardown();
  // With SingleInstance on, a later start hands over here and ends; a start that goes on shows the splash.
  void InitOneInstance();
  // The setting takes effect when it changes: this instance starts or stops receiving later starts,
  // and the settings file is written so that the next start reads it.
  void StartupSettingsChanged(QObject* Sender, const QString& PropertyName);
  void ChangeFontSizes(int Step);
  // False when reloading the engine would lose data (an open transaction, an in-memory database with
  // objects) and the user declines.
  bool MayReloadEngine() const;
  void HookDataSet(QObject* DataSet, bool Hook);
  void DataSetChanged();
  void CurrentDataSetDestroyed(QObject* DataSet);
  void ReadLastVersionCheck();
  void StoreLastVersionCheck();
  QList<TQuenlorSQLViewModel*> SQLTabs() const;
  // The tab's file, or for an untitled tab the generated file it keeps for its whole life.
  QString ScriptFileOf(TQuenlorSQLViewModel* Tab);
  // MayAsk false: no dialog (auto-save). Failures gets one line per tab that did not save.
  bool SaveAllSQLTabs(bool MayAsk, QStringList& Failures);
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
  TCapitalization FCapitalization = cpUpperCase;
  TQuoteChars FQuoteChars = qcBrackets;
  bool FSupportsEncryption = false;
  bool FSupportsEncryptionV2 = false;
  std::unique_ptr<TDLTypeMappingsExt> FTypeMappings;
  std::unique_ptr<TFileAssociationList> FFileAssociations;
  std::unique_ptr<TTreeViewAdapterSQLiteMetadata> FTreeViewAdapter;
  std::shared_ptr<IAsync> FAsync;
  std::unique_ptr<TScriptFileClaims> FScriptFiles;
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
  int FSettingsViewBuilds = 0;
  std::unique_ptr<QObject> FSettingsForm;
  QPointer<TObjectEditorHelper> FSettingsEditorHelper;
  int FEnableActionsRuns = 0;
  QString FEditorSearchText;
  QString FDataSearchText;
  QString FFindDialogText;
  std::shared_ptr<TSynSearch> FSynSearch;
  std::shared_ptr<TDataSearch> FDataSearch;
  // The rich-text find's options: down, match case, whole word.
  bool FFindDialogDown = true;
  bool FFindDialogMatchCase = false;
  bool FFindDialogWholeWord = false;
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
