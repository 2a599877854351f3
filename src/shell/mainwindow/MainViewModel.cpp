#include "MainViewModel.h"

#include "OneInstance.h"

#include "AppFolders.h"
#include "ClipObjects.h"
#include "DatabaseFiles.h"
#include "Binding.Properties.h"
#include "KeyValueSettings.Intf.h"
#include "ObjectEditor.ViewModel.h"
#include "EngineReloadQuestion.h"
#include "ExtensionOptions.h"
#include "ObjectEditor.Base.h"
#include "PickAlias.h"
#include "SQLViewModel.h"
#include "SQLite3.DataTypes.Storage.h"
#include "ScriptFileClaims.h"
#include "SQLite3.Driver.h"
#include "SQLite3.SQLClasses.h"
#include "SQLite3.SQLDataSet.h"
#include "Settings.h"
#include "StartupSettings.Intf.h"
#include "System.Async.h"
#include "System.NotifyProperty.h"
#include "System.Rtti.h"
#include "System.Logging.h"
#include "DataViewModel.h"
#include "TabViewModels.h"
#include "TreeViewAdapter.SQLiteMetadata.h"
#include "VersionCheck.h"
#include "HelpAboutViewModel.h"
#include "Version.h"
#include "UI.UxGuide.Intf.h"

#include <QFileInfo>
#include "System.ScopeGuard.h"

namespace {

// Announces Name after storing a different Value; answers whether it changed.
template <class T> bool Store(TQuenlorMainViewModel* Self, T& Field, const T& Value, const char* Name) {
  if (Field == Value)
    return false;
  Field = Value;
  Self->NotifyPropertyChanged(QLatin1String(Name));
  return true;
}

bool GThumbTracking = false;

// The settings object, for bindings by name; null while no settings are registered.
QObject* SettingsObject() { return dynamic_cast<QObject*>(TryGetService<IQuenlorBaseSettings>().get()); }

const int cAutoSaveInterval = 300000;
const int cDescriptionDelay = 100;

} // namespace

bool ScrollThumbTracking() { return GThumbTracking; }
void SetScrollThumbTracking(bool Value) { GThumbTracking = Value; }

// ---- Life ------------------------------------------------------------------------------------------

TQuenlorMainViewModel::TQuenlorMainViewModel(QObject* parent) : TViewModel(parent) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.Create"));
  try {
    const TThreadBoolFunction autoSave([this] {
      AutoSaveOpenFiles(true);
      return true;
    });
    FQuoteChars = qcBrackets;
    FCapitalization = cpUpperCase;
    FTreePopupMenuVisible = false;
    FAsync = CreateAsync();
    FAsyncEnableActionsPending = false;
    InitOneInstance();
    FMetadataList = std::make_unique<TMetadataList>();
    LoadSQLiteLibrary();
    UpdateEncryptionSupport();
    if (auto settings = TryGetService<IQuenlorBaseSettings>())
      FSQLiteLibrary = settings->SQLiteLibrary();
    UpdateDriverDescription();
    FTypeMappings = std::make_unique<TDLTypeMappingsExt>();
    FFileAssociations = std::make_unique<TFileAssociationList>();
    SetTitle(MainWindowTitle(QStringLiteral(DROQ_VERSION_TEXT)));
    CreateActions();
    CreateMainMenu();
    CreateToolbarMenu();
    CreateTreePopupMenu();
    CreateMainDataPopupMenu();
    CreateDataPopupMenu();
    CreateSQLPopupMenu();
    CreateSQLTabPopupMenu();
    CreateTextPopupMenu();
    CreateExtensionPopupMenu();
    TPropertyBinding* bindings = TPropertyBinding::Instance();
    bindings->Add(FMetadataList.get(), QStringLiteral("CurrentMetadata"), this, QStringLiteral("CurrentMetadata"));
    bindings->Add(FMetadataList.get(), QStringLiteral("CurrentObject"), this, QStringLiteral("CurrentObject"));
    FTreeViewAdapter = std::make_unique<TTreeViewAdapterSQLiteMetadata>();
    FTreeViewAdapter->SetMetadataList(FMetadataList.get());
    QObject* settings = SettingsObject();
    if (settings)
      for (const char* name : {"ShowObjectDetails", "GroupObjectsByType", "GroupObjectsByAttached", "ShowRecordCounts",
                               "ShowSystemTables", "ShowShadowTables"})
        bindings->Add(settings, QLatin1String(name), FTreeViewAdapter.get(), QLatin1String(name));
    FViewModels = std::make_unique<TViewModelList>();
    InitViewModels();
    InitCodeCompletion();
    // The searches and the options form come with their own parts.
    if (auto guide = TryGetService<IUxGuide>())
      guide->AddObserver(TPropertyChangedEvent(this, &TQuenlorMainViewModel::UxGuideChanged));
    if (settings) {
      bindings->Add(settings, QStringLiteral("TypeMappings"), this, QStringLiteral("TypeMappings"));
      bindings->Add(settings, QStringLiteral("FileAssociations"), this, QStringLiteral("FileAssociations"));
    }
    ReadLastVersionCheck();
    FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::InitSettingsView), toIfNotQueued);
    FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::SilentUpdateCheck), toIfNotQueued);
    FAsync->DoEvery(autoSave, cAutoSaveInterval);
    // The commands' states are computed first when the message loop runs.
    ScheduleEnableActions();
    FConstructed = true;
  } catch (...) {
    // The destructor does not run for a constructor that fails: undo what holds this object.
    Teardown();
    throw;
  }
}

TQuenlorMainViewModel::~TQuenlorMainViewModel() { Teardown(); }

void TQuenlorMainViewModel::Teardown() {
  if (FDestroying)
    return;
  FDestroying = true;
  // First: no queued or repeating call may reach a half-freed model.
  if (FAsync)
    FAsync->StopAllTasks();
  FAsync.reset();
  FSettingsForm.reset();
  // A model that never finished (a start that handed over, a failed start) read nothing it could
  // store: storing would only wipe what the settings hold.
  if (FConstructed)
    StoreLastVersionCheck();
  if (auto guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorMainViewModel::UxGuideChanged));
  if (auto* observable = dynamic_cast<TNotifyPropertyChanged*>(TryGetService<IQuenlorStartupSettings>().get()))
    observable->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorMainViewModel::StartupSettingsChanged));
  // Before any connection closes.
  if (FConstructed)
    StoreSession();
  HookDataSet(FCurrentDataSet.data(), false);
  QObject::disconnect(FDataSetDestroyed);
  FCurrentDataSet.clear();
  TPropertyBinding::Instance()->RemoveBindingsForObject(this);
  DoneCodeCompletion();
  if (FMetadataList)
    TPropertyBinding::Instance()->RemoveBindingsForObject(FMetadataList.get());
  if (FTreeViewAdapter)
    TPropertyBinding::Instance()->RemoveBindingsForObject(FTreeViewAdapter.get());
  FMetadataList.reset();
  FActions.reset();
  FMainMenu.reset();
  FToolbarMenu.reset();
  FTreePopupMenu.reset();
  FDataPopupMenu.reset();
  FMainDataPopupMenu.reset();
  FSQLPopupMenu.reset();
  FSQLTabPopupMenu.reset();
  FTextPopupMenu.reset();
  FViewModels.reset();
  FExtensionPopupMenu.reset();
  FTypeMappings.reset();
  FFileAssociations.reset();
  FTreeViewAdapter.reset();
  FScriptFiles.reset();
  FOneInstance.reset();
}

void TQuenlorMainViewModel::LoadSQLiteLibrary() {
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  auto settings = TryGetService<IQuenlorBaseSettings>();
  const QString named = settings ? settings->SQLiteLibrary() : QString();
  if (!named.isEmpty()) {
    // A name that does not load stays: the description says "<none>" and opening fails later.
    driver->sqlite3drv_load_library(named);
    return;
  }
  // Loading a library runs its code: only libraries named as the engine are tried.
  QStringList candidates;
  GetSQLiteDrivers(QString(), EngineLibraryNameFilters(), candidates, nullptr);
  candidates.append(cSystemSQLiteLibrary);
  for (const QString& name : std::as_const(candidates))
    if (driver->sqlite3drv_load_library(name)) {
      if (settings)
        settings->SetSQLiteLibrary(name);
      return;
    }
}

void TQuenlorMainViewModel::Execute() { emit OnExecute(this); }

void TQuenlorMainViewModel::InitViewModels() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.InitViewModels"));
  FViewModels->Add(new TQuenlorDbPropertiesViewModel());
  FViewModels->Add(new TQuenlorDataViewModel());
  FViewModels->Add(new TQuenlorDDLViewModel());
  FViewModels->Add(new TQuenlorDesignViewModel());
  FViewModels->Add(new TQuenlorSQLViewModel());
}

void TQuenlorMainViewModel::InitSettingsView() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.InitSettingsView"));
  ++FSettingsViewBuilds;
  const TObjectEditor* editor = TObjectEditor::EditorClass();
  if (!editor)
    return;
  if (!FSettingsForm)
    FSettingsForm = editor->CreateFormContainer(QStringLiteral("Settings_Editor"));
  // A rebuild (the layout guide changed) keeps the object being edited.
  QObject* source = FSettingsEditorHelper ? FSettingsEditorHelper->Source() : nullptr;
  FSettingsEditorHelper = editor->MakeObjectView(&TQuenlorSettings::staticMetaObject, FSettingsForm.get(), nullptr);
  if (source)
    FSettingsEditorHelper->SetSource(source);
}

void TQuenlorMainViewModel::acToolsOptionsExecute(QObject* /*Sender*/) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.acToolsOptionsExecute"));
  auto settings = TryGetService<IQuenlorBaseSettings>();
  QObject* settingsObject = SettingsObject();
  if (!settings || !settingsObject)
    return;
  if (!FSettingsEditorHelper)
    InitSettingsView();
  if (!FSettingsEditorHelper)
    return;
  settings->FileAssociations()->Refresh();
  // Detached first: the working copy is made again from the settings as they are now.
  FSettingsEditorHelper->SetSource(nullptr);
  FSettingsEditorHelper->SetSource(settingsObject);
  ShowSettingsForm();
}

bool TQuenlorMainViewModel::ShowSettingsForm() {
  const TObjectEditor* editor = TObjectEditor::EditorClass();
  return editor && FSettingsForm && editor->ShowFormContainer(FSettingsForm.get());
}

void TQuenlorMainViewModel::UxGuideChanged(QObject* /*Sender*/, const QString& /*PropertyName*/) {
  if (FAsync)
    FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::InitSettingsView), toIfNotQueued);
}

void TQuenlorMainViewModel::UpdateEncryptionSupport() {
  const TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  const bool loaded = driver->DriverLoaded();
  SetSupportsEncryption(loaded && (driver->sqlite3drv_supports_encryption() || driver->sqlite3drv_supports_encryption_v2()));
  SetSupportsEncryptionV2(loaded && driver->sqlite3drv_supports_encryption_v2());
}

QString TQuenlorMainViewModel::GetDriverDescription() {
  const TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  return driver->DriverLoaded() ? driver->GetDescription() : tr("<none>");
}

void TQuenlorMainViewModel::UpdateDriverDescription() {
  SetDriverDescription(tr("SQLite library") + QStringLiteral(": ") + GetDriverDescription());
}

void TQuenlorMainViewModel::SilentUpdateCheck() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.SilentUpdateCheck"));
  auto settings = TryGetService<IQuenlorBaseSettings>();
  const int days = settings ? settings->CheckUpdateDays() : 0;
  if (days == 0)
    return;
  // An unknown last check counts as long ago.
  const double passed = LastVersionCheck.isValid()
                            ? LastVersionCheck.msecsTo(QDateTime::currentDateTime()) / 86400000.0
                            : std::numeric_limits<double>::infinity();
  if (passed > days)
    RunUpdateCheck(true);
}

void TQuenlorMainViewModel::RunUpdateCheck(bool Silent) {
  FUpdateInfo.CompanyName = QStringLiteral("Varnhollow Software");
  FUpdateInfo.ProductName = QStringLiteral("Quenlor Plurn (x64)");
  FUpdateInfo.UrlHomePage = cHomePage;
  FUpdateInfo.UrlVersion = cUpdateServer + QStringLiteral("/v5/version.txt");
  FUpdateInfo.UrlInstaller = cUpdateServer + QStringLiteral("/v5/QuenlorPlurnSetup64.exe");
  FUpdateInfo.UrlMD5 = cUpdateServer + QStringLiteral("/v5/QuenlorPlurnSetup64.md5");
  FUpdateInfo.UrlSignature = FUpdateInfo.UrlInstaller + QStringLiteral(".sig");
  // The check sets LastVersionCheck when it finishes.
  CheckForUpdate(Silent, FUpdateInfo);
}

void TQuenlorMainViewModel::ReadLastVersionCheck() {
  auto keyValues = TryGetService<IKeyValueSettings>();
  LastVersionCheck = keyValues ? LastVersionCheckFromText(keyValues->GetValues(QStringLiteral("LastUpdateCheck")))
                               : QDateTime();
}

void TQuenlorMainViewModel::StoreLastVersionCheck() {
  if (auto keyValues = TryGetService<IKeyValueSettings>())
    keyValues->SetValues(QStringLiteral("LastUpdateCheck"), LastVersionCheckToText(LastVersionCheck));
}

void TQuenlorMainViewModel::MainViewAfterLoadSettings(QObject* /*Sender*/) {
  OpenCommandLineDatabase();
  SetReadyStatus();
}

void TQuenlorMainViewModel::ViewClose(QObject* /*Sender*/) { delete this; }

void TQuenlorMainViewModel::OpenRecentSQLScript(QObject* /*Sender*/, const QString& FileName) {
  if (!QFileInfo::exists(FileName)) {
    ShowFileNotFound(FileName);
    return;
  }
  OpenSQLScript(FileName);
}

ITreeViewAdapter* TQuenlorMainViewModel::TreeViewAdapter() const { return FTreeViewAdapter.get(); }

// ---- Published state -------------------------------------------------------------------------------

void TQuenlorMainViewModel::SetDatabaseDescription(const QString& Value) {
  Store(this, FDatabaseDescription, Value, "DatabaseDescription");
}
void TQuenlorMainViewModel::SetItemDescription(const QString& Value) {
  Store(this, FItemDescription, Value, "ItemDescription");
}
void TQuenlorMainViewModel::SetFileDescription(const QString& Value) {
  Store(this, FFileDescription, Value, "FileDescription");
}
void TQuenlorMainViewModel::SetDriverDescription(const QString& Value) {
  Store(this, FDriverDescription, Value, "DriverDescription");
}
void TQuenlorMainViewModel::SetQueryStatus(const QString& Value) { Store(this, FQueryStatus, Value, "QueryStatus"); }
void TQuenlorMainViewModel::SetRecordNumberStatus(const QString& Value) {
  Store(this, FRecordNumberStatus, Value, "RecordNumberStatus");
}
void TQuenlorMainViewModel::SetRowsAffectedStatus(const QString& Value) {
  Store(this, FRowsAffectedStatus, Value, "RowsAffectedStatus");
}

void TQuenlorMainViewModel::SetSelection(TDroqSelectionList* Value) {
  FSelection = Value;
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::SetCurrentMetadata(TDLSQLiteMetadata* Value) {
  if (FCurrentMetadata == Value)
    return;
  FCurrentMetadata = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentMetadata"));
  ScheduleEnableActions();
  if (FAsync)
    FAsync->DoAfter(TThreadMethod(this, &TQuenlorMainViewModel::UpdateDescriptions), cDescriptionDelay, toIfNotQueued);
}

void TQuenlorMainViewModel::SetCurrentObject(QObject* Value) {
  if (FCurrentObject == Value)
    return;
  FCurrentObject = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentObject"));
  ScheduleEnableActions();
  if (FAsync)
    FAsync->DoAfter(TThreadMethod(this, &TQuenlorMainViewModel::UpdateDescriptions), cDescriptionDelay, toIfNotQueued);
}

void TQuenlorMainViewModel::SetCurrentGrid(QObject* Value) {
  if (FCurrentGrid == Value)
    return;
  FCurrentGrid = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentGrid"));
}

void TQuenlorMainViewModel::SetIsGridEditing(bool Value) {
  if (Store(this, FIsGridEditing, Value, "IsGridEditing"))
    ScheduleEnableActions();
}

void TQuenlorMainViewModel::HookDataSet(QObject* DataSet, bool Hook) {
  auto* dataSet = dynamic_cast<TDataSet*>(DataSet);
  if (!dataSet)
    return;
  const TDataSetNotifyEvent handler =
      Hook ? TDataSetNotifyEvent([this](TDataSet*) { DataSetChanged(); }) : TDataSetNotifyEvent();
  dataSet->AfterOpen = handler;
  dataSet->AfterClose = handler;
  dataSet->AfterPost = handler;
  dataSet->AfterRefresh = handler;
  if (dynamic_cast<TDLSQLDataSet*>(DataSet))
    dataSet->AfterScroll = handler;
}

void TQuenlorMainViewModel::SetCurrentDataSet(QObject* Value) {
  if (FCurrentDataSet == Value)
    return;
  HookDataSet(FCurrentDataSet.data(), false);
  QObject::disconnect(FDataSetDestroyed);
  FCurrentDataSet = Value;
  if (Value) {
    HookDataSet(Value, true);
    FDataSetDestroyed = connect(Value, &QObject::destroyed, this, &TQuenlorMainViewModel::CurrentDataSetDestroyed);
  }
  NotifyPropertyChanged(QStringLiteral("CurrentDataSet"));
  DataSetChanged();
}

void TQuenlorMainViewModel::CurrentDataSetDestroyed(QObject* /*DataSet*/) {
  // Its fields died with it; its events are gone, nothing to let go.
  FCurrentDataSet.clear();
  FCurrentField = nullptr;
  NotifyPropertyChanged(QStringLiteral("CurrentDataSet"));
  NotifyPropertyChanged(QStringLiteral("CurrentField"));
  DataSetChanged();
}

void TQuenlorMainViewModel::DataSetChanged() {
  try {
    ScheduleEnableActions();
    if (FAsync)
      FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::UpdateRecordNumberStatus), toIfNotQueued);
  } catch (...) {
    // A data-set event must never fail because of the status texts.
  }
}

TField* TQuenlorMainViewModel::CurrentField() const {
  const auto* dataSet = dynamic_cast<const TDataSet*>(FCurrentDataSet.data());
  if (!dataSet || !FCurrentField)
    return nullptr;
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    if (dataSet->Fields(i) == FCurrentField)
      return FCurrentField;
  return nullptr;
}

void TQuenlorMainViewModel::SetCurrentField(TField* Value) {
  if (FCurrentField == Value)
    return;
  FCurrentField = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentField"));
  ScheduleEnableActions();
}

TSQLiteExtensionInfo* TQuenlorMainViewModel::CurrentExtension() const { return FCurrentExtension.data(); }

void TQuenlorMainViewModel::SetCurrentExtension(TSQLiteExtensionInfo* Value) {
  if (FCurrentExtension == Value)
    return;
  FCurrentExtension = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentExtension"));
  ScheduleEnableActions();
}

QString TQuenlorMainViewModel::SQL() const {
  const TQuenlorSQLViewModel* tab = SelectedSQLTab();
  return tab ? tab->SQL() : QString();
}
QString TQuenlorMainViewModel::SelectedSQL() const {
  const TQuenlorSQLViewModel* tab = SelectedSQLTab();
  return tab ? tab->SelectedSQL() : QString();
}
QString TQuenlorMainViewModel::CurrentSQLLine() const {
  const TQuenlorSQLViewModel* tab = SelectedSQLTab();
  return tab ? tab->CurrentSQLLine() : QString();
}
void TQuenlorMainViewModel::SetHasSelectedSQL(bool Value) {
  if (Store(this, FHasSelectedSQL, Value, "HasSelectedSQL"))
    ScheduleEnableActions();
}
void TQuenlorMainViewModel::SetHasCurrentSQLLine(bool Value) {
  if (Store(this, FHasCurrentSQLLine, Value, "HasCurrentSQLLine"))
    ScheduleEnableActions();
}

void TQuenlorMainViewModel::SetSelectedViewModel(TViewModel* Value) {
  if (FSelectedViewModel == Value)
    return;
  FSelectedViewModel = Value;
  NotifyPropertyChanged(QStringLiteral("SelectedViewModel"));
  if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(Value)) {
    SetHasSelectedSQL(sql->HasSelectedSQL());
    SetHasCurrentSQLLine(sql->HasCurrentSQLLine());
  } else {
    SetHasSelectedSQL(false);
    SetHasCurrentSQLLine(false);
  }
  SetSaveShortcut();
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::SetActiveControl(QObject* Value) {
  if (FActiveControl == Value)
    return;
  FActiveControl = Value;
  NotifyPropertyChanged(QStringLiteral("ActiveControl"));
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::SetDesignModified(bool Value) {
  if (!Store(this, FDesignModified, Value, "DesignModified"))
    return;
  SetQueryStatus(Value ? tr("Modified - click apply to save changes.") : tr("Ready"));
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::SetLastPopupTab(QObject* Value) {
  if (FLastPopupTab == Value)
    return;
  FLastPopupTab = Value;
  NotifyPropertyChanged(QStringLiteral("LastPopupTab"));
  EnableActions();
}

void TQuenlorMainViewModel::SetDblClickOpensRecordEditor(bool Value) {
  Store(this, FDblClickOpensRecordEditor, Value, "DblClickOpensRecordEditor");
}

void TQuenlorMainViewModel::SetCellSelect(bool Value) {
  if (!Store(this, FCellSelect, Value, "CellSelect"))
    return;
  if (TDroqAction* action = FActions ? FActions->GetItemByName(QStringLiteral("acToggleCellSelect")) : nullptr)
    action->SetCaption(Value ? tr("Switch to Row Select Mode") : tr("Switch to Cell Select Mode"));
}

void TQuenlorMainViewModel::SetShowImages(bool Value) { Store(this, FShowImages, Value, "ShowImages"); }
void TQuenlorMainViewModel::SetHorzAlignment(TDroqHorzAlignment Value) {
  Store(this, FHorzAlignment, Value, "HorzAlignment");
}
void TQuenlorMainViewModel::SetVertAlignment(TDroqVertAlignment Value) {
  Store(this, FVertAlignment, Value, "VertAlignment");
}

void TQuenlorMainViewModel::SetSortDatabases(bool Value) {
  if (FSortDatabases == Value)
    return;
  FSortDatabases = Value;
  if (Value && FMetadataList)
    FMetadataList->AlphaSort();
}

void TQuenlorMainViewModel::SetQuoteChars(TQuoteChars Value) {
  FQuoteChars = Value;
  ::SetQuoteChars(Value);
}

void TQuenlorMainViewModel::SetCapitalization(TCapitalization Value) {
  FCapitalization = Value;
  if (Value != cpUpperCase && Value != cpLowerCase)
    return;
  const TSQLLetterCase letterCase = Value == cpLowerCase ? lcLowerCase : lcUpperCase;
  SQLKeywordCase = letterCase;
  SQLFunctionCase = letterCase;
}

int TQuenlorMainViewModel::MaxBlobSize() const { return DefaultMaxBlobSize; }
void TQuenlorMainViewModel::SetMaxBlobSize(int Value) {
  if (DefaultMaxBlobSize == Value)
    return;
  DefaultMaxBlobSize = Value;
  NotifyPropertyChanged(QStringLiteral("MaxBlobSize"));
}

int TQuenlorMainViewModel::TabWidth() const { return SQLIndentWidth; }
void TQuenlorMainViewModel::SetTabWidth(int Value) {
  if (SQLIndentWidth == Value)
    return;
  SQLIndentWidth = Value;
  NotifyPropertyChanged(QStringLiteral("TabWidth"));
}

bool TQuenlorMainViewModel::ThumbTracking() const { return ScrollThumbTracking(); }
void TQuenlorMainViewModel::SetThumbTracking(bool Value) {
  if (ScrollThumbTracking() == Value)
    return;
  SetScrollThumbTracking(Value);
  NotifyPropertyChanged(QStringLiteral("ThumbTracking"));
}

TTimeType TQuenlorMainViewModel::TimeType() const { return DefaultTimeType; }
void TQuenlorMainViewModel::SetTimeType(TTimeType Value) {
  if (DefaultTimeType == Value)
    return;
  DefaultTimeType = Value;
  NotifyPropertyChanged(QStringLiteral("TimeType"));
}

TNumTimeType TQuenlorMainViewModel::NumTimeType() const { return DefaultNumTimeType; }
void TQuenlorMainViewModel::SetNumTimeType(TNumTimeType Value) {
  if (DefaultNumTimeType == Value)
    return;
  DefaultNumTimeType = Value;
  NotifyPropertyChanged(QStringLiteral("NumTimeType"));
}

TGuidType TQuenlorMainViewModel::GuidType() const { return DefaultGuidType; }
void TQuenlorMainViewModel::SetGuidType(TGuidType Value) {
  if (DefaultGuidType == Value)
    return;
  DefaultGuidType = Value;
  NotifyPropertyChanged(QStringLiteral("GuidType"));
}

bool TQuenlorMainViewModel::MayReloadEngine() const {
  // Closing every connection rolls an open transaction back and empties every in-memory database:
  // the user decides whether that may happen.
  bool losesData = false;
  for (int i = 0; i < FMetadataList->Count() && !losesData; ++i) {
    TDLSQLiteDatabaseExt* database = FMetadataList->Items(i)->Database();
    if (!database)
      continue;
    if (database->GetInTransaction())
      losesData = true;
    else if (database->GetFileName().isEmpty() ||
             database->GetFileName().compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0)
      losesData = database->GetRecordCount(QStringLiteral("select 1 from main.sqlite_master")) > 0;
  }
  if (!losesData)
    return true;
  return ConfirmEngineReload(tr("Changing the SQLite library closes and reopens every database: open transactions are "
                       "rolled back and in-memory databases lose their contents. Continue?"));
}

void TQuenlorMainViewModel::SetSQLiteLibrary(const QString& Value) {
  if (FSQLiteLibrary == Value || Value.isEmpty())
    return;
  // A bare name is looked for beside the executable, as the driver does; an absolute path as it is.
  // The system's engine is found by the loader, not in a folder.
  const QString path = QFileInfo(Value).isAbsolute() ? Value : ApplicationExeFolder() + Value;
  if (!QFileInfo::exists(path) && Value != cSystemSQLiteLibrary)
    return;
  if (!MayReloadEngine())
    return;
  QString alias;
  QString item;
  FMetadataList->GetCurrentItemName(alias, item);
  auto selectAgain = ScopeExit([&] { FMetadataList->SelectItem(alias, item); });
  // No connection may outlive the library it was opened with: all close, and open again with the new
  // one, each with its keys and attached files, which are held here in memory only for the switch (no
  // key is asked again, and the stored list of open databases is not touched).
  struct TAttached {
    QString Schema;
    QString FileName;
    QByteArray Key;
  };
  struct TOpened {
    QString FileName;
    QString Alias;
    bool ReadOnly;
    QByteArray Key;
    QList<TAttached> Attached;
  };
  QList<TOpened> opened;
  for (int i = 0; i < FMetadataList->Count(); ++i) {
    const TDLSQLiteDatabaseExt* database = FMetadataList->Items(i)->Database();
    if (!database)
      continue;
    TOpened entry{database->GetFileName(), FMetadataList->Items(i)->AliasName(), database->GetOpenReadOnly(),
                  database->GetEncryptionKeys(QStringLiteral("main")), {}};
    QStringList lines;
    database->GetDatabases(lines);
    for (const QString& line : std::as_const(lines)) {
      const QString schema = line.section(QLatin1Char('='), 0, 0);
      const QString file = line.section(QLatin1Char('='), 1);
      if (file.isEmpty() || schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
          schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
        continue;
      entry.Attached.append({schema, file, database->GetEncryptionKeys(schema)});
    }
    opened.append(entry);
  }
  FMetadataList->CloseAllDatabases();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  const QString previous = driver->DriverLoaded() ? driver->sqlite3drv_filename() : QString();
  if (driver->sqlite3drv_load_library(Value)) {
    FSQLiteLibrary = Value;
  } else if (!previous.isEmpty()) {
    // A library that does not load leaves the working one in place.
    driver->sqlite3drv_load_library(previous);
  }
  for (const TOpened& database : std::as_const(opened)) {
    try {
      FMetadataList->OpenDatabase(database.FileName, database.Alias, database.ReadOnly, database.Key);
      TDLSQLiteMetadata* metadata = FMetadataList->FindAlias(database.Alias);
      TDLSQLiteDatabaseExt* connection = metadata ? metadata->Database() : nullptr;
      for (const TAttached& attached : database.Attached)
        if (connection)
          connection->Attach(attached.FileName, attached.Schema, attached.Key);
      if (metadata && !database.Attached.isEmpty())
        metadata->Refresh();
    } catch (...) {
      // One database that does not open again does not keep the others closed.
      HandleException();
    }
  }
  UpdateDriverDescription();
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::SetTypeMappings(TDLTypeMappingsExt* Value) {
  if (!Value || !FTypeMappings || Value == FTypeMappings.get())
    return;
  if (SameObjectProperties(Value, FTypeMappings.get()))
    return;
  FTypeMappings->BeginUpdate();
  try {
    FTypeMappings->Assign(*Value);
    FTypeMappings->Sort();
  } catch (...) {
    FTypeMappings->EndUpdate();
    throw;
  }
  FTypeMappings->EndUpdate();
  QString alias;
  QString item;
  FMetadataList->GetCurrentItemName(alias, item);
  try {
    for (int i = 0; i < FMetadataList->Count(); ++i) {
      TDLSQLiteMetadata* metadata = FMetadataList->Items(i);
      if (TDLSQLiteDatabaseExt* database = metadata->Database()) {
        TDLTypeMappings mappings;
        FTypeMappings->AssignTo(mappings);
        database->SetTypeMappings(mappings);
      }
      metadata->Refresh();
    }
  } catch (...) {
    FMetadataList->SelectItem(alias, item);
    throw;
  }
  FMetadataList->SelectItem(alias, item);
  emit OnTypeMappingsChanged(this);
}

void TQuenlorMainViewModel::SetFileAssociations(TFileAssociationList* Value) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.SetFileAssociations"));
  if (!Value || !FFileAssociations || Value == FFileAssociations.get())
    return;
  FFileAssociations->CopyFrom(Value);
  // Reached through a property binding: a file that cannot be written, or an extension that cannot
  // name one, is told to the user here, once; the list then shows what the desktop holds.
  try {
    FFileAssociations->Apply();
  } catch (...) {
    HandleException();
  }
}

void TQuenlorMainViewModel::SetSupportsEncryption(bool Value) {
  Store(this, FSupportsEncryption, Value, "SupportsEncryption");
}
void TQuenlorMainViewModel::SetSupportsEncryptionV2(bool Value) {
  Store(this, FSupportsEncryptionV2, Value, "SupportsEncryptionV2");
}

// ---- Status texts ----------------------------------------------------------------------------------

void TQuenlorMainViewModel::UpdateDatabaseDescription() {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  TDLSQLiteDatabaseExt* database = metadata ? metadata->Database() : nullptr;
  if (!database) {
    SetDatabaseDescription(tr("No database"));
    SetFileDescription(QString());
    return;
  }
  QString description = tr("Database") + QStringLiteral(": ") + metadata->AliasName();
  if (database->GetDatabaseReadOnly(QStringLiteral("main")))
    description += tr(" (read-only)");
  SetDatabaseDescription(description);
  const QString fileName = database->GetFileName();
  SetFileDescription(tr("File") + QStringLiteral(": ") +
                     (fileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0 ? tr("<none>") : fileName));
}

void TQuenlorMainViewModel::UpdateItemDescription() {
  QObject* object = CurrentObject();
  if (auto* table = qobject_cast<TSQLiteTableInfo*>(object))
    SetItemDescription(tr("Table") + QStringLiteral(": ") + table->Name());
  else if (auto* view = qobject_cast<TSQLiteViewInfo*>(object))
    SetItemDescription(tr("View") + QStringLiteral(": ") + view->Name());
  else if (auto* virtualTable = qobject_cast<TSQLiteVirtualTableInfo*>(object))
    SetItemDescription(tr("Virtual Table") + QStringLiteral(": ") + virtualTable->Name());
  else
    SetItemDescription(QString());
}

void TQuenlorMainViewModel::UpdateDescriptions() {
  UpdateItemDescription();
  UpdateDatabaseDescription();
}

void TQuenlorMainViewModel::SetReadyStatus() { SetQueryStatus(tr("Ready")); }

void TQuenlorMainViewModel::UpdateRecordNumberStatus() {
  auto* dataSet = qobject_cast<TDLSQLDataSet*>(CurrentDataSet());
  if (!dataSet || !dataSet->Active()) {
    SetRecordNumberStatus(QString());
    return;
  }
  auto uiSettings = TryGetService<IUISettings>();
  if (uiSettings && uiSettings->ShowResults() == srText) {
    SetRecordNumberStatus(QString());
    return;
  }
  const int recNo = dataSet->RecNo();
  if (dataSet->ValidRecordCount())
    SetRecordNumberStatus(tr("Record %1 of %2").arg(recNo).arg(dataSet->RecordCount()));
  else
    SetRecordNumberStatus(tr("Record %1 of at least %2").arg(recNo).arg(dataSet->LastRecNo()));
}

// ---- Services --------------------------------------------------------------------------------------

void TQuenlorMainViewModel::GetDatabaseNames(QStringList& List) const {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  TDLSQLiteDatabaseExt* database = metadata ? metadata->Database() : nullptr;
  if (!database)
    return;
  QStringList lines;
  database->GetDatabases(lines);
  for (const QString& line : std::as_const(lines))
    List.append(line.section(QLatin1Char('='), 0, 0));
}

void TQuenlorMainViewModel::GetAliasNames(QStringList& List) const {
  for (int i = 0; i < FMetadataList->Count(); ++i)
    List.append(FMetadataList->Items(i)->AliasName());
}

// ---- Tabs ------------------------------------------------------------------------------------------

TViewModel* TQuenlorMainViewModel::SelectTabViewModel(const QMetaObject* Class) {
  TViewModel* found = nullptr;
  for (int i = 0; i < FViewModels->Count() && !found; ++i)
    if (FViewModels->Items(i)->metaObject()->inherits(Class))
      found = FViewModels->Items(i);
  if (!found) {
    found = qobject_cast<TViewModel*>(Class->newInstance());
    if (!found)
      return nullptr;
    FViewModels->Add(found);
  }
  found->SetSelected(true);
  return found;
}

TViewModel* TQuenlorMainViewModel::GetViewModel(const QMetaObject* Class) {
  for (int i = 0; i < FViewModels->Count(); ++i)
    if (FViewModels->Items(i)->metaObject() == Class)
      return FViewModels->Items(i);
  auto* made = qobject_cast<TViewModel*>(Class->newInstance());
  if (made)
    FViewModels->Add(made);
  return made;
}

void MainViewModelModuleStart() {
  TreeViewAdapterModuleStart();
  DatabaseFilesModuleStart();
  // The alias and extension dialogs register their object view models.
  ObjectEditorViewModelModuleStart();
  PickAliasModuleStart();
  ExtensionOptionsModuleStart();
  // The command states ask the clipboard for copied schema objects.
  ClipObjectsModuleStart();
  qRegisterMetaType<TField*>();
  RegisterEventHandler<TQuenlorFileEventSourceInfo>(TEventType::Of<QObject*, QString>(QStringLiteral("TFileEvent")));
}
