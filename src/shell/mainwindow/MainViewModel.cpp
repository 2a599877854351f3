/*
 * Builds and holds the state behind the main window: one constructor creates the command parts,
 * database list, menus, tree adapter and tab view models, and Teardown releases them in a fixed
 * order. Bindings and views push values into the setters, which typically drop an unchanged value,
 * announce a changed one by its property name and queue one recomputation of the command states.
 * Deferred work goes through FAsync, so it can run only while that object lives. Data set events
 * enter through HookDataSet and end in the same queue, plus the record number text. Opening,
 * restoring and saving databases and scripts is handed to the command parts.
 */
#include "MainViewModel.h"
#include "CommandIds.h"
#include "StartupSteps.h"

#include "DatabaseCommands.h"
#include "ObjectCommands.h"
#include "OneInstance.h"
#include "RowCommands.h"
#include "SQLCommands.h"
#include "ViewCommands.h"

#include "ClipObjects.h"
#include "DataViewModel.h"
#include "DatabaseFiles.h"
#include "Grid.StoppableRun.h"
#include "HelpAboutViewModel.h"
#include "KeyValueSettings.Intf.h"
#include "Binding.Properties.h"
#include "ObjectEditor.ViewModel.h"
#include "ExtensionOptions.h"
#include "PickAlias.h"
#include "SQLViewModel.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Driver.h"
#include "SQLite3.SQLClasses.h"
#include "SQLite3.SQLDataSet.h"
#include "Settings.h"
#include "StartupSettings.Intf.h"
#include "System.Async.h"
#include "System.Rtti.h"
#include "System.SignalGuard.h"
#include "System.ValidObject.h"
#include "System.Logging.h"
#include "Grid.StoppableRun.h"
#include "TabViewModels.h"
#include "TreeViewAdapter.SQLiteMetadata.h"
#include "VersionCheck.h"
#include "Version.h"
#include "UI.UxGuide.Intf.h"

#include <QFileInfo>
#include <utility>
#include <QGuiApplication>

namespace {

// Announces Name after storing a different Value; answers whether it changed.
template <class T> bool Store(TQuenlorMainViewModel* Self, T& Field, const T& Value, const char* Name) {
  if (Field == Value)
    return false;
  // The field is written before the announcement, so an observer that reads the property back gets
  // the new value, and one that sets the same value again stops at the comparison above.
  Field = Value;
  Self->NotifyPropertyChanged(QLatin1String(Name));
  return true;
}

// One flag for the whole process, not one per model. The model's SetThumbTracking announces a
// change; a direct call of SetScrollThumbTracking changes the flag silently.
bool GThumbTracking = false;

// The settings object, for bindings by name; null while no settings are registered.
QObject* SettingsObject() { return dynamic_cast<QObject*>(TryGetService<IQuenlorBaseSettings>().get()); }

const int cAutoSaveInterval = 300000;
// Passed to DoAfter by SetCurrentMetadata and SetCurrentObject, which share UpdateDescriptions as
// the delayed call.
const int cDescriptionDelay = 100;

} // namespace

bool ScrollThumbTracking() { return GThumbTracking; }
void SetScrollThumbTracking(bool Value) { GThumbTracking = Value; }

// ---- Life ------------------------------------------------------------------------------------------

TQuenlorMainViewModel::TQuenlorMainViewModel(QObject* parent) : TViewModel(parent) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.Create"));
  try {
    // The command parts first: the command list and the single-instance hand-over name their handlers.
    FDatabaseCommands = std::make_unique<TQuenlorDatabaseCommands>(*this);
    FObjectCommands = std::make_unique<TQuenlorObjectCommands>(*this);
    FSQLCommands = std::make_unique<TQuenlorSQLCommands>(*this);
    FRowCommands = std::make_unique<TQuenlorRowCommands>(*this);
    FViewCommands = std::make_unique<TQuenlorViewCommands>(*this);
    // Passed on with this model as the sender, so a view needs a connection to the model only and
    // not to the command part.
    connect(FSQLCommands.get(), &TQuenlorSQLCommands::OnLoadIntoSQLBuilder, this,
            [this](QObject*, const QString& SQL) { emit OnLoadIntoSQLBuilder(this, SQL); });
    const TThreadBoolFunction autoSave([this] {
      FSQLCommands->AutoSaveOpenFiles(true);
      return true;
    });
    // Written to the fields directly: the global settings behind SetQuoteChars and
    // SetCapitalization stay untouched until one of those setters is called.
    FQuoteChars = qcBrackets;
    FCapitalization = cpUpperCase;
    FTreePopupMenuVisible = false;
    // From here on a setter called further down in the constructor can queue work; while FAsync is
    // null, ScheduleEnableActions returns without doing anything.
    FAsync = CreateAsync();
    FAsyncEnableActionsPending = false;
    InitOneInstance();
    FMetadataList = std::make_unique<TMetadataList>();
    // Told after the change check that noticed it has finished: the question may run the event loop.
    // During a run it waits for the run's end: a box would take the input the Stop button needs.
    connect(FMetadataList.get(), &TMetadataList::OnFileReplaced, this,
            [this](QObject* Sender) {
              // The wait in AfterRun can outlast the database object. The QPointer turns null in
              // that case, and DatabaseFileReplaced is called with null instead of a dangling
              // pointer.
              QPointer<QObject> database = Sender;
              AfterRun(this, [this, database] { FDatabaseCommands->DatabaseFileReplaced(database.data()); });
            },
            Qt::QueuedConnection);
    // A failed load does not stop the constructor: the text is kept here until
    // MainViewAfterInitialization reports it. The encryption flags and the driver description
    // below read the loaded engine, so they have to follow this call.
    FEngineLoadFailure = TQuenlorDatabaseCommands::LoadStartupEngine();
    UpdateEncryptionSupport();
    // The name goes straight into the field. SetSQLiteLibrary would reload the engine that was
    // loaded just above.
    if (auto settings = TryGetService<IQuenlorBaseSettings>())
      FSQLiteLibrary = settings->SQLiteLibrary();
    UpdateDriverDescription();
    FTypeMappings = std::make_unique<TDLTypeMappingsExt>();
    FFileAssociations = std::make_unique<TFileAssociationList>();
    SetTitle(MainWindowTitle(QStringLiteral(DROQ_VERSION_TEXT)));
    CreateActions();
    CreateMenus();
    TPropertyBinding* bindings = TPropertyBinding::Instance();
    // The list's current database and object reach this model through these bindings and so pass
    // through SetCurrentMetadata and SetCurrentObject. Teardown removes the bindings separately
    // for this model, the list and the tree adapter.
    bindings->Add(FMetadataList.get(), QStringLiteral("CurrentMetadata"), this, QStringLiteral("CurrentMetadata"));
    bindings->Add(FMetadataList.get(), QStringLiteral("CurrentObject"), this, QStringLiteral("CurrentObject"));
    FTreeViewAdapter = std::make_unique<TTreeViewAdapterSQLiteMetadata>();
    FTreeViewAdapter->SetMetadataList(FMetadataList.get());
    // Null when no settings are registered; the model is still built, but the tree options, type
    // mappings and file associations are then not bound.
    QObject* settings = SettingsObject();
    if (settings)
      for (const char* name : {"ShowObjectDetails", "GroupObjectsByType", "GroupObjectsByAttached", "ShowRecordCounts",
                               "ShowSystemTables", "ShowShadowTables"})
        bindings->Add(settings, QLatin1String(name), FTreeViewAdapter.get(), QLatin1String(name));
    FViewModels = std::make_unique<TViewModelList>();
    InitViewModels();
    FSQLCommands->InitCodeCompletion();
    // The searches and the options form come with their own parts.
    if (auto guide = TryGetService<IUxGuide>())
      guide->AddObserver(TPropertyChangedEvent(FViewCommands.get(), &TQuenlorViewCommands::UxGuideChanged));
    if (settings) {
      // SetTypeMappings and SetFileAssociations ignore a value while their own lists are null, so
      // FTypeMappings and FFileAssociations must exist before these two bindings are added.
      bindings->Add(settings, QStringLiteral("TypeMappings"), this, QStringLiteral("TypeMappings"));
      bindings->Add(settings, QStringLiteral("FileAssociations"), this, QStringLiteral("FileAssociations"));
    }
    // Has to come before SilentUpdateCheck runs, which measures the elapsed days from this value.
    // Teardown writes it back.
    ReadLastVersionCheck();
    // FinishStartupSteps waits for the settings view that this call is to build, so without it the
    // start would not be marked as finished before the window closes.
    FAsync->DoLater(TThreadMethod(FViewCommands.get(), &TQuenlorViewCommands::InitSettingsView), toIfNotQueued);
    FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::SilentUpdateCheck), toIfNotQueued);
    // Repeats until Teardown stops FAsync. The function uses FSQLCommands, which is released only
    // after that.
    FAsync->DoEvery(autoSave, cAutoSaveInterval);
    // The commands' states are computed first when the message loop runs. A run that takes input
    // disables the commands that would reach its connection at once (its pump holds deferred calls),
    // and they are computed again as soon as it ends: the buttons it disabled take the next click at
    // once. While a statement still runs (the run ended inside it), the states wait for the message loop.
    ScheduleEnableActions();
    connect(RunNotifier(), &TRunNotifier::RunShown, this, [this] { RunFromSignal([this] { EnableActions(); }); });
    connect(RunNotifier(), &TRunNotifier::RunEnded, this, [this] {
      RunFromSignal([this] {
        if (FMetadataList && !FMetadataList->StatementRunning())
          EnableActions();
        else
          ScheduleEnableActions();
      });
    });
    // Stays the last statement of the block: a throw anywhere above leaves it false, and Teardown,
    // called from the handler below, then skips storing the version check and the session.
    FConstructed = true;
  } catch (...) {
    // The destructor does not run for a constructor that fails: undo what holds this object.
    Teardown();
    throw;
  }
}

TQuenlorMainViewModel::~TQuenlorMainViewModel() { Teardown(); }

// Runs from the destructor and from the constructor's handler. In the second case the constructor
// may have stopped at any step, which is why the members are tested before use. The order matters:
// stop deferred calls, store what needs open databases, let go of data set and bindings, then free
// the objects.
void TQuenlorMainViewModel::Teardown() {
  if (FDestroying)
    return;
  FDestroying = true;
  // First: no queued or repeating call may reach a half-freed model.
  if (FAsync)
    FAsync->StopAllTasks();
  // With FAsync null, setters that are still reached during the rest of the teardown skip their
  // scheduling instead of queuing a call to this object.
  FAsync.reset();
  // A window that closes was no crash.
  StartupSteps().Finish();
  if (FViewCommands)
    FViewCommands->FreeSettingsForm();
  // A model that never finished (a start that handed over, a failed start) read nothing it could
  // store: storing would only wipe what the settings hold.
  if (FConstructed)
    StoreLastVersionCheck();
  // The event is built from the same object and method as in the constructor, so this has to
  // happen while FViewCommands still holds that object.
  if (auto guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(FViewCommands.get(), &TQuenlorViewCommands::UxGuideChanged));
  if (auto* observable = dynamic_cast<TNotifyPropertyChanged*>(TryGetService<IQuenlorStartupSettings>().get()))
    observable->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorMainViewModel::StartupSettingsChanged));
  // Before any connection closes.
  if (FConstructed)
    StoreSession();
  // The handlers capture this model. Left in place, a later scroll or close of the data set would
  // call into a freed object. HookDataSet ignores null, so no test is needed here.
  HookDataSet(FCurrentDataSet.data(), false);
  // Must precede FMetadataList.reset(): a data set destroyed later in the teardown would otherwise
  // call CurrentDataSetDestroyed on a model that is half taken apart.
  QObject::disconnect(FDataSetDestroyed);
  FCurrentDataSet.clear();
  TPropertyBinding::Instance()->RemoveBindingsForObject(this);
  if (FSQLCommands)
    FSQLCommands->DoneCodeCompletion();
  // The list and the tree adapter have bindings of their own, the adapter's coming from the
  // settings object, so each is released by its own call while it still exists.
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
  FOneInstance.reset();
  // The command parts go last, in the reverse of their creation. FActions and FOneInstance, which
  // name their handlers, are already gone at this point.
  FViewCommands.reset();
  FRowCommands.reset();
  FSQLCommands.reset();
  FObjectCommands.reset();
  FDatabaseCommands.reset();
}

void TQuenlorMainViewModel::Execute() { emit OnExecute(this); }

// The order of adding is the order in which SelectTabViewModel and GetViewModel search, so the SQL
// tab added here is found before any added later.
void TQuenlorMainViewModel::InitViewModels() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.InitViewModels"));
  FViewModels->Add(new TQuenlorDbPropertiesViewModel());
  FViewModels->Add(new TQuenlorDataViewModel());
  FViewModels->Add(new TQuenlorDDLViewModel());
  FViewModels->Add(new TQuenlorDesignViewModel());
  FViewModels->Add(new TQuenlorSQLViewModel());
}

// The second kind of encryption also counts as encryption in general: an engine that answers yes
// only to v2 sets both flags, one that answers yes only to the older question sets just the first.
// An engine that is not loaded clears both without being asked. EnableActions calls this on each
// full pass, and the setters announce only a real change.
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
  // Zero days turns the check off, and missing settings count as zero.
  if (days == 0)
    return;
  // An unknown last check counts as long ago.
  const double passed = LastVersionCheck.isValid()
                            ? LastVersionCheck.msecsTo(QDateTime::currentDateTime()) / 86400000.0
                            : std::numeric_limits<double>::infinity();
  // Strictly more than the interval: with 7 days set, a check exactly 7.0 days ago starts nothing
  // and one 7.5 days ago does. A last check that lies in the future gives a negative number and
  // starts nothing. The infinity used for an unknown check passes any interval.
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
  // Derived from UrlInstaller, which therefore has to be filled in first.
  FUpdateInfo.UrlSignature = FUpdateInfo.UrlInstaller + QStringLiteral(".sig");
  // The check sets LastVersionCheck when it finishes.
  CheckForUpdate(Silent, FUpdateInfo);
}

// Without the key-value service the result is an invalid date, which SilentUpdateCheck treats as a
// check made infinitely long ago.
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
  FDatabaseCommands->OpenCommandLineDatabase();
  SetReadyStatus();
}

// The model ends its own life here, so it must have been created with new, and the caller must not
// touch it afterwards. The destructor runs Teardown and with it stores the session.
void TQuenlorMainViewModel::ViewClose(QObject* /*Sender*/) { delete this; }

void TQuenlorMainViewModel::OpenRecentSQLScript(QObject* /*Sender*/, const QString& FileName) {
  if (!QFileInfo::exists(FileName)) {
    ShowFileNotFound(FileName);
    return;
  }
  FSQLCommands->OpenSQLScript(FileName);
}

ITreeViewAdapter* TQuenlorMainViewModel::TreeViewAdapter() const { return FTreeViewAdapter.get(); }

// ---- Published state -------------------------------------------------------------------------------

void TQuenlorMainViewModel::SetDatabaseDescription(const QString& Value) {
  // The text handed to Store is the name observers receive, so it has to stay equal to the
  // property's name when either is renamed. The same holds for the setters below.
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

// There is no comparison here: setting the same list again after its contents changed still
// refreshes the commands. No property change is announced.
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
  // The database and the object often change together. Both setters queue the same call with
  // toIfNotQueued, so the texts are meant to be rebuilt once, after the two have settled.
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

// Announces the new grid but, unlike the setters around it, does not queue the command states.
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

// Assigning the handler replaces whatever the event held before, and unhooking assigns an empty
// one. An object that is null or no data set is ignored.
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
  // UpdateRecordNumberStatus shows a number only for this class, so only its scrolling has to be
  // followed.
  if (dynamic_cast<TDLSQLDataSet*>(DataSet))
    dataSet->AfterScroll = handler;
}

void TQuenlorMainViewModel::SetCurrentDataSet(QObject* Value) {
  if (FCurrentDataSet == Value)
    return;
  // The old data set is let go while FCurrentDataSet still points to it; after the assignment
  // below there would be no way to reach it, and it would keep calling this model.
  HookDataSet(FCurrentDataSet.data(), false);
  // Without this, the later destruction of the old data set would clear the new current one.
  QObject::disconnect(FDataSetDestroyed);
  FCurrentDataSet = Value;
  if (Value) {
    HookDataSet(Value, true);
    FDataSetDestroyed = connect(Value, &QObject::destroyed, this, &TQuenlorMainViewModel::CurrentDataSetDestroyed);
  }
  NotifyPropertyChanged(QStringLiteral("CurrentDataSet"));
  // Called directly because a data set that is already open when it is set raises no AfterOpen
  // that would refresh the commands and the record number.
  DataSetChanged();
}

void TQuenlorMainViewModel::CurrentDataSetDestroyed(QObject* /*DataSet*/) {
  // Its fields died with it; its events are gone, nothing to let go.
  FCurrentDataSet.clear();
  // This is a plain pointer that does not clear itself. Both members are emptied before either
  // change is announced, so an observer of CurrentDataSet that also looks at the field finds no
  // stale one.
  FCurrentField = nullptr;
  NotifyPropertyChanged(QStringLiteral("CurrentDataSet"));
  NotifyPropertyChanged(QStringLiteral("CurrentField"));
  DataSetChanged();
}

void TQuenlorMainViewModel::DataSetChanged() {
  try {
    // Queued instead of run inside the data set's event. Scrolling through 50 rows before the
    // message loop gets its turn leads to one EnableActions, since the pending flag turns away the
    // other 49 requests.
    ScheduleEnableActions();
    if (FAsync)
      FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::UpdateRecordNumberStatus), toIfNotQueued);
  } catch (...) {
    // A data-set event must never fail because of the status texts.
  }
}

// The stored pointer can outlive its field, for example when a data set rebuilds its fields. It is
// therefore only compared by address with the fields the data set has now and not dereferenced;
// without a match the answer is null. Code that needs the field should call this and not read
// FCurrentField.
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

// This and the next two read the text from the selected tab at the time of the call, and give an
// empty string when no tab or a tab of another kind is selected. HasSelectedSQL and
// HasCurrentSQLLine, in contrast, are stored flags that must be set.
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
  // The cast also gives null for a null Value, so clearing the selection takes the else branch.
  // Without that branch the flags of the SQL tab left behind would keep its commands enabled on
  // other tabs.
  if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(Value)) {
    SetHasSelectedSQL(sql->HasSelectedSQL());
    SetHasCurrentSQLLine(sql->HasCurrentSQLLine());
  } else {
    SetHasSelectedSQL(false);
    SetHasCurrentSQLLine(false);
  }
  FSQLCommands->SetSaveShortcut();
  // Needed even though the flag setters above schedule too: they do so only when a flag changes,
  // and two tabs can have equal flags.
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
  // Reached only on a real change, so setting false again does not replace a later status text
  // with Ready.
  SetQueryStatus(Value ? tr("Modified - click apply to save changes.") : tr("Ready"));
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::SetLastPopupTab(QObject* Value) {
  if (FLastPopupTab == Value)
    return;
  FLastPopupTab = Value;
  NotifyPropertyChanged(QStringLiteral("LastPopupTab"));
  // Computed at once and not queued, as in TreePopupMenuPopup, so the states already fit the tab
  // when this setter returns.
  EnableActions();
}

void TQuenlorMainViewModel::SetDblClickOpensRecordEditor(bool Value) {
  Store(this, FDblClickOpensRecordEditor, Value, "DblClickOpensRecordEditor");
}

void TQuenlorMainViewModel::SetCellSelect(bool Value) {
  if (!Store(this, FCellSelect, Value, "CellSelect"))
    return;
  // The caption names the mode a click leads to, not the present one: with cell select on it reads
  // "Switch to Row Select Mode". Before the command list exists the caption is left alone.
  if (TDroqAction* action = FActions ? FActions->GetItemByName(QLatin1String(Cmd::acToggleCellSelect)) : nullptr)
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
  // Switching sorting on sorts the list once here; switching it off leaves the databases in the
  // order they have.
  if (Value && FMetadataList)
    FMetadataList->AlphaSort();
}

void TQuenlorMainViewModel::SetQuoteChars(TQuoteChars Value) {
  // An equal value is not turned away: the constructor fills this field without telling the global
  // function, so the first call has to get through even with qcBrackets. The :: below is
  // essential, since without it the method would call itself without end.
  FQuoteChars = Value;
  ::SetQuoteChars(Value);
}

void TQuenlorMainViewModel::SetCapitalization(TCapitalization Value) {
  FCapitalization = Value;
  // Any other value is remembered in the field but leaves the global letter cases as they were
  // last set.
  if (Value != cpUpperCase && Value != cpLowerCase)
    return;
  const TSQLLetterCase letterCase = Value == cpLowerCase ? lcLowerCase : lcUpperCase;
  SQLKeywordCase = letterCase;
  SQLFunctionCase = letterCase;
}

// The value lives in a global and the model keeps no copy, as with TabWidth, TimeType, NumTimeType
// and GuidType below. Code that writes the global directly takes effect, but no property change is
// announced.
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

void TQuenlorMainViewModel::SetSQLiteLibrary(const QString& Value) {
  if (FSQLiteLibrary == Value || Value.isEmpty())
    return;
  bool loaded = false;
  // Two separate answers come back: false means nothing is to be updated, while loaded tells
  // whether the engine named by Value is the one now in use.
  if (!FDatabaseCommands->ReloadEngine(Value, loaded))
    return;
  // When the engine did not load, the old name stays. Setting the same Value again then passes the
  // comparison at the top and makes another attempt. The description and the commands are
  // refreshed in both cases.
  if (loaded)
    FSQLiteLibrary = Value;
  UpdateDriverDescription();
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::SetTypeMappings(TDLTypeMappingsExt* Value) {
  if (!Value || !FTypeMappings || Value == FTypeMappings.get())
    return;
  // Compares contents, not pointers: a different object with equal mappings ends here, which
  // spares the databases a new ApplyTypeMappings and the listeners a signal.
  if (SameObjectProperties(Value, FTypeMappings.get()))
    return;
  FTypeMappings->BeginUpdate();
  try {
    FTypeMappings->Assign(*Value);
    FTypeMappings->Sort();
  } catch (...) {
    // BeginUpdate needs its EndUpdate on the failing path too, or the list would stay in its
    // updating state after the exception has left.
    FTypeMappings->EndUpdate();
    throw;
  }
  FTypeMappings->EndUpdate();
  FDatabaseCommands->ApplyTypeMappings(*FTypeMappings);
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
  // A missing metadata object and one without a database are shown alike.
  if (!database) {
    SetDatabaseDescription(tr("No database"));
    SetFileDescription(QString());
    return;
  }
  QString description = tr("Database") + QStringLiteral(": ") + metadata->AliasName();
  // Only the main database is asked, so a read-only attached database does not add the suffix.
  if (database->Attachments().GetDatabaseReadOnly(QStringLiteral("main")))
    description += tr(" (read-only)");
  SetDatabaseDescription(description);
  const QString fileName = database->GetFileName();
  SetFileDescription(tr("File") + QStringLiteral(": ") +
                     (fileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0 ? tr("<none>") : fileName));
}

void TQuenlorMainViewModel::UpdateItemDescription() {
  // The first cast that fits decides, so a class derived from one of these would have to be tested
  // before its base. Null or an object of another class clears the text.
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
  // When the total is known the text reads like "Record 5 of 120". Otherwise LastRecNo stands in
  // as a lower bound, as in "Record 5 of at least 50".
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
  // Each line has the form name=value and only the part before the first equals sign is kept:
  // "main=test.db" gives "main". A line without the sign is taken whole. Names are appended, and
  // what List already holds stays.
  for (const QString& line : std::as_const(lines))
    List.append(line.section(QLatin1Char('='), 0, 0));
}

void TQuenlorMainViewModel::GetAliasNames(QStringList& List) const {
  for (int i = 0; i < FMetadataList->Count(); ++i)
    List.append(FMetadataList->Items(i)->AliasName());
}

// ---- Tabs ------------------------------------------------------------------------------------------

TViewModel* TQuenlorMainViewModel::SelectTabViewModel(const QMetaObject* Class) {
  // Takes the first tab whose class is Class or derives from it, and makes a new one only if there
  // is none.
  TViewModel* found = nullptr;
  for (int i = 0; i < FViewModels->Count() && !found; ++i)
    if (FViewModels->Items(i)->metaObject()->inherits(Class))
      found = FViewModels->Items(i);
  if (!found) {
    // Creation by meta-object works only for a class whose constructor without arguments is marked
    // Q_INVOKABLE; for others the result is null, and the caller must be ready for that.
    found = qobject_cast<TViewModel*>(Class->newInstance());
    if (!found)
      return nullptr;
    FViewModels->Add(found);
  }
  found->SetSelected(true);
  return found;
}

// Unlike SelectTabViewModel, this wants the exact class and does not select the tab. Asked for
// TViewModel itself, it would match none of the derived tabs, whereas the other would return the
// first one. Null comes back if the class cannot be created.
TViewModel* TQuenlorMainViewModel::GetViewModel(const QMetaObject* Class) {
  for (int i = 0; i < FViewModels->Count(); ++i)
    if (FViewModels->Items(i)->metaObject() == Class)
      return FViewModels->Items(i);
  auto* made = qobject_cast<TViewModel*>(Class->newInstance());
  if (made)
    FViewModels->Add(made);
  return made;
}

TQuenlorSQLViewModel* TQuenlorMainViewModel::SelectedSQLTab() const {
  return qobject_cast<TQuenlorSQLViewModel*>(SelectedViewModel());
}

void TQuenlorMainViewModel::EnsureValidMetadata() {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  if (!metadata)
    return;
  TDLSQLiteDatabaseExt* database = metadata->Database();
  // EnableActions calls this before it reads the terms, so no command part works with a database
  // that is gone. Dropping the metadata goes through the setter, which announces it and queues
  // another EnableActions, since the pending flag was already cleared. That second pass finds null
  // and stops at the top, so the two do not loop.
  if (!database || !IsValidObject(database, QStringLiteral("TDLSQLiteDatabase"),
                                  QStringLiteral("TQuenlorMainViewModel.EnsureValidMetadata")))
    SetCurrentMetadata(nullptr);
}

// ---- Start, close and what the tab views bind -------------------------------------------------------

void TQuenlorMainViewModel::MainViewAfterInitialization(QObject* /*Sender*/) {
  if (!FEngineLoadFailure.isEmpty()) {
    try {
      // Thrown only to be caught right here, because HandleException takes no argument and works
      // on the exception being handled. The exchange empties the field, so a second call does not
      // report the failure again.
      throw Exception(std::exchange(FEngineLoadFailure, QString()));
    } catch (...) {
      HandleException();
    }
  }
  // Has to precede the loading of extensions, scripts and databases, so that these fall between
  // Begin and Finish. Finish comes from FinishStartupSteps or, if the window closes sooner, from
  // Teardown.
  StartupSteps().Begin(TStartupSteps::MarkerFileName());
  FDatabaseCommands->LoadAutoExtensions();
  FSQLCommands->ReopenSQLFiles();
  auto settings = TryGetService<IQuenlorBaseSettings>();
  if (settings && settings->RememberOpenDatabases())
    FDatabaseCommands->RestoreOpenDatabases();
  // Taken only after the extensions, scripts and databases had their turn, so one message can
  // cover them together.
  const QString leftOut = StartupSteps().TakeMessage();
  if (!leftOut.isEmpty()) {
    try {
      throw Exception(leftOut);
    } catch (...) {
      HandleException();
    }
  }
  FinishStartupSteps();
}

void TQuenlorMainViewModel::FinishStartupSteps() {
  // The start is over once the options view, which describes the engines, was built too.
  if (!FAsync)
    return;
  // Queues itself again until the settings view has been built. Going back to the message loop
  // between two looks gives InitSettingsView, queued by the constructor, its turn; a plain loop
  // here would wait forever. Teardown ends the repetition by stopping FAsync.
  FAsync->DoLater(
      [this] {
        if (FViewCommands->SettingsViewBuilds() > 0)
          StartupSteps().Finish();
        else
          FinishStartupSteps();
      },
      toAlways);
}

void TQuenlorMainViewModel::StoreSession() {
  // Runs inside the destructor by way of Teardown, where an escaping exception would end the
  // program, so a failure is reported here. The extensions are stored whether or not open
  // databases are to be remembered.
  try {
    auto settings = TryGetService<IQuenlorBaseSettings>();
    if (settings && settings->RememberOpenDatabases())
      FDatabaseCommands->SaveOpenDatabases();
    FDatabaseCommands->SaveAutoExtensions();
  } catch (...) {
    HandleException();
  }
}

void TQuenlorMainViewModel::ViewCloseQuery(QObject* Sender, bool* CanClose) {
  // A refusal that is already there stands; this method only ever changes the answer to false.
  if (!CanClose || !*CanClose)
    return;
  // A close that reaches the window while a statement runs waits for its end: no question opens
  // inside the run, and no COMMIT or ROLLBACK runs nested in its statement.
  if (RunInProgress() || FMetadataList->StatementRunning()) {
    *CanClose = false;
    // Asked again once the run has ended: its questions open then.
    if (RunInProgress())
      AfterRun(this, [window = QPointer<QObject>(Sender)] {
        // The window may be gone by the time the run has ended. Calling its close slot starts an
        // ordinary close, with the questions below asked then.
        if (window)
          QMetaObject::invokeMethod(window, "close", Qt::DirectConnection);
      });
    // If a statement runs outside a run, the close is refused without being repeated, and the user
    // has to close again.
    return;
  }
  // The databases are asked first. If they refuse, the scripts are not asked, so the user sees no
  // further question about a close that will not happen.
  if (!FDatabaseCommands->MayCloseDatabases() || !FSQLCommands->MayCloseScripts())
    *CanClose = false;
}

// Saves at the start of a query in addition to the timer, so the script text does not depend on
// the next cAutoSaveInterval tick.
void TQuenlorMainViewModel::QueryStarted(QObject* /*Sender*/) { FSQLCommands->AutoSaveOpenFiles(true); }

void TQuenlorMainViewModel::DropFile(QObject* /*Sender*/, const QString& FileName) {
  // The script test comes first, so a file that counts as a script never reaches the database
  // test. A file that is neither is ignored without a message.
  if (IsSQLScriptFile(FileName)) {
    FSQLCommands->OpenSQLScript(FileName);
    return;
  }
  if (!IsDatabaseFile(FileName))
    return;
  // The state of Shift when the drop arrives, not when the drag began.
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  // Attaching needs a current database to attach to; with Shift held but none open, the file is
  // opened like any other.
  if (QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) && metadata && metadata->Database())
    FDatabaseCommands->AttachDatabase(FileName);
  else
    FDatabaseCommands->OpenDatabase(FileName, QString(), false);
}

void TQuenlorMainViewModel::GridDblClick(QObject* Sender) { FRowCommands->GridDblClick(Sender); }

void MainViewModelModuleStart() {
  TreeViewAdapterModuleStart();
  DatabaseFilesModuleStart();
  // The alias and extension dialogs register their object view models.
  ObjectEditorViewModelModuleStart();
  PickAliasModuleStart();
  ExtensionOptionsModuleStart();
  // The command states ask the clipboard for copied schema objects.
  ClipObjectsModuleStart();
  // Makes the pointer type known to Qt's meta-type system at run time, which queued connections
  // and lookups by type name need.
  qRegisterMetaType<TField*>();
  RegisterEventHandler<TQuenlorFileEventSourceInfo>(TEventType::Of<QObject*, QString>(QStringLiteral("TFileEvent")));
}
