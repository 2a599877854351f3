#include "ExtensionsViewModel.h"

#include "ExtensionViewModels.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLHighlighter.h"
#include "System.Async.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.SignalGuard.h"

#include <algorithm>
#include <exception>

namespace {

// The driver the notifier's callback is installed on.
TSQLite3Driver* GHookedDriver = nullptr;

// Sorts an object list by Name, ordinal and letter case counting, without freeing or notifying.
template <class T> void SortByName(TDroqObjectList<T>& List) {
  QList<T*> items;
  for (int i = 0; i < List.Count(); ++i)
    items.append(List.Items(i));
  std::stable_sort(items.begin(), items.end(), [](const T* A, const T* B) {
    return QString::compare(A->Name(), B->Name(), Qt::CaseSensitive) < 0;
  });
  const bool owns = List.OwnsObjects();
  List.SetOwnsObjects(false);
  auto restore = ScopeExit([&List, owns] { List.SetOwnsObjects(owns); });
  for (int i = 0; i < items.size(); ++i)
    List.SetItems(i, items[i]);
}

// The lower grids' shared step: the list is sorted, put into the closed data set with the column
// titles, and shown. A list that the open data set shows already stays as it is.
template <class T, class DataSet> void ShowList(DataSet& Target, TDroqObjectList<T>* List) {
  if (Target.Items() == List && Target.Active())
    return;
  SortByName(*List);
  Target.Close();
  Target.SetItems(List);
  Target.ApplyEditorColumns(nullptr);
  Target.Open();
}

} // namespace

TAutoExtensionsNotifier* AutoExtensionsNotifier() {
  static TAutoExtensionsNotifier* notifier = new TAutoExtensionsNotifier();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  // A driver made since (the driver module started again) has no callback yet.
  if (driver && (driver != GHookedDriver || !driver->OnAutoExtensionsChanged())) {
    TSQLite3DriverNotifyEvent previous = driver->OnAutoExtensionsChanged();
    driver->SetOnAutoExtensionsChanged([previous](TSQLite3Driver* Sender) {
      if (previous)
        previous(Sender);
      emit notifier->OnAutoExtensionsChanged(notifier);
    });
    GHookedDriver = driver;
  }
  return notifier;
}

TQuenlorExtensionsViewModel::TQuenlorExtensionsViewModel(QObject* parent)
    : TViewModel(parent), FExtensions(std::make_unique<TExtensionInfoList>()),
      FExtensionsDataSet(std::make_unique<TExtensionInfoDataSet>()),
      FFunctionsDataSet(std::make_unique<TSQLiteFunctionDataSet>()),
      FCollationsDataSet(std::make_unique<TSQLiteCollationDataSet>()),
      FDummyExtension(std::make_unique<TSQLiteExtensionInfo>()), FAsync(CreateAsync()) {
  SetTitle(tr("Extensions"));
  ExtensionViewModelsModuleStart();
  FExtensionsDataSet->SetReadOnly(true);
  FFunctionsDataSet->SetReadOnly(true);
  FCollationsDataSet->SetReadOnly(true);
  FExtensionsDataSet->SetItems(FExtensions.get());
  FDriverHook = connect(AutoExtensionsNotifier(), &TAutoExtensionsNotifier::OnAutoExtensionsChanged, this,
                        [this] { RunFromSignal([this] { AutoExtensionsChanged(); }); });
  // A tab made while no database is selected shows the automatic extensions too: the first reload
  // does not wait for a selection that may never change.
  AutoExtensionsChanged();
}

TQuenlorExtensionsViewModel::~TQuenlorExtensionsViewModel() {
  FDestroying = true;
  FAsync->StopAllTasks();
  FAsync.reset();
  disconnect(FDriverHook);
  UnbindDatabase();
  FExtensionsDataSet->AfterScroll = nullptr;
  // The data sets go before the lists they show.
  FExtensionsDataSet.reset();
  FFunctionsDataSet.reset();
  FCollationsDataSet.reset();
  FExtensions.reset();
  FDummyExtension.reset();
}

TDLSQLiteMetadata* TQuenlorExtensionsViewModel::Metadata() const { return FMetadata.data(); }

TDLSQLiteDatabaseExt* TQuenlorExtensionsViewModel::Database() const {
  return FMetadata ? FMetadata->Database() : nullptr;
}

void TQuenlorExtensionsViewModel::SetMetadata(TDLSQLiteMetadata* Value) {
  if (Value == Metadata())
    return;
  // The old connection's notices stop before the new model is stored: none reaches this model on
  // behalf of a database it no longer shows.
  UnbindDatabase();
  FMetadata = Value;
  BindDatabase(Database());
  Reload();
  NotifyPropertyChanged(QStringLiteral("Metadata"));
}

void TQuenlorExtensionsViewModel::BindDatabase(TDLSQLiteDatabaseExt* Database) {
  if (!Database)
    return;
  FBoundDatabase = Database;
  Database->AfterConnect().Add(TNotifyEvent(this, &TQuenlorExtensionsViewModel::DatabaseAfterConnect));
  FDatabaseHooks = {
      connect(Database, &TCustomConnection::AfterDisconnect, this,
              [this](QObject* Sender) { RunFromSignal([&] { DatabaseAfterDisconnect(Sender); }); }),
      connect(Database, &TDLSQLiteDatabase::OnLoadExtension, this,
              [this](QObject* Sender) { RunFromSignal([&] { AutoExtensionsChanged(Sender); }); }),
  };
}

void TQuenlorExtensionsViewModel::UnbindDatabase() {
  for (const QMetaObject::Connection& hook : FDatabaseHooks)
    disconnect(hook);
  FDatabaseHooks.clear();
  if (FBoundDatabase)
    FBoundDatabase->AfterConnect().Remove(TNotifyEvent(this, &TQuenlorExtensionsViewModel::DatabaseAfterConnect));
  FBoundDatabase = nullptr;
}

void TQuenlorExtensionsViewModel::DatabaseAfterConnect(QObject* /*Sender*/) { AutoExtensionsChanged(); }

void TQuenlorExtensionsViewModel::DatabaseAfterDisconnect(QObject* Sender) {
  if (Sender && Sender == FBoundDatabase.data())
    SetMetadata(nullptr);
  else
    AutoExtensionsChanged();
}

void TQuenlorExtensionsViewModel::AutoExtensionsChanged(QObject* /*Sender*/) {
  if (FDestroying || !FAsync)
    return;
  FAsync->DoLater(TThreadMethod(this, &TQuenlorExtensionsViewModel::Reload), toIfNotQueued);
}

void TQuenlorExtensionsViewModel::UpdateNotice() {
  const TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  QString notice;
  if (driver->DriverLoaded() && driver->LackedEntries().contains(QLatin1String("sqlite3_create_window_function")))
    notice = tr("The SQLite library %1 has no window functions: window functions that extensions register are "
                "not listed.")
                 .arg(driver->sqlite3drv_filename());
  if (notice == FNotice)
    return;
  FNotice = notice;
  NotifyPropertyChanged(QStringLiteral("Notice"));
}

void TQuenlorExtensionsViewModel::Reload() {
  if (FDestroying)
    return;
  UpdateNotice();
  std::exception_ptr failure;
  FExtensionsDataSet->AfterScroll = nullptr;
  FExtensionsDataSet->Close();
  // The lower grids may show lists of an entry that leaves now: they close until the new current
  // extension is chosen.
  FFunctionsDataSet->Close();
  FCollationsDataSet->Close();
  TDLSQLiteDatabaseExt* database = Database();
  try {
    FExtensions->Update(database);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    FExtensionsDataSet->ApplyEditorColumns(nullptr);
    FExtensionsDataSet->Open();
    FExtensionsDataSet->AfterScroll = [this](TDataSet*) { SelectCurrentExtension(); };
    SelectCurrentExtension();
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
  }
  try {
    RefreshFunctionList(database);
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
    // The highlighters keep words: the built-in ones at least.
    if (TFunctionList* list = SharedFunctionList())
      list->Assign(BuiltInFunctionNames());
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (...) {
      HandleException();
    }
  }
}

void TQuenlorExtensionsViewModel::SelectCurrentExtension() {
  TSQLiteExtensionInfo* current = nullptr;
  if (FExtensionsDataSet->Active() && !FExtensionsDataSet->IsEmpty()) {
    const int index = FExtensionsDataSet->RecNo() - 1;
    if (index >= 0 && index < FExtensions->Count())
      current = FExtensions->Items(index);
  }
  const bool changed = current != FCurrentExtension.data();
  FCurrentExtension = current;
  // Shown also when the extension stayed: a reload closed the lower grids.
  ShowFunctions();
  ShowCollations();
  if (changed)
    NotifyPropertyChanged(QStringLiteral("CurrentExtension"));
}

void TQuenlorExtensionsViewModel::ShowFunctions() {
  TSQLiteExtensionInfo* source = FCurrentExtension ? FCurrentExtension.data() : FDummyExtension.get();
  ShowList(*FFunctionsDataSet, source->Functions());
}

void TQuenlorExtensionsViewModel::ShowCollations() {
  TSQLiteExtensionInfo* source = FCurrentExtension ? FCurrentExtension.data() : FDummyExtension.get();
  ShowList(*FCollationsDataSet, source->Collations());
}

void TQuenlorExtensionsViewModel::RefreshFunctionList(TDLSQLiteDatabaseExt* Database) {
  QStringList names;
  // A closed connection lists nothing: the built-in names stand for it.
  if (Database && Database->GetConnected()) {
    Database->Pragmas().GetFunctionNames(names);
    Database->Pragmas().GetCollationNames(names);
  } else {
    names = BuiltInFunctionNames();
  }
  if (TFunctionList* list = SharedFunctionList())
    list->Assign(names);
}

QStringList TQuenlorExtensionsViewModel::BuiltInFunctionNames() {
  return (SQLiteBuiltInFunctionNames() + QStringLiteral(",binary,nocase,rtrim")).split(QLatin1Char(','));
}
