#include "DataViewModel.h"

#include "BaseSettings.Intf.h"
#include "DataSetHelper.h"
#include "Data.QualifiedName.h"
#include "Data.Tools.h"
#include "DbCacheSettings.Intf.h"
#include "DbCommon.BaseMetadata.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.ReadLocks.h"
#include "System.Async.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"

namespace {

// Schema items hang below their model through a few owners.
constexpr int cMaxOwnerDepth = 16;
// Milliseconds before a reopen held back (another program's lock, an edit) is tried again.
constexpr int cRetryDelay = 100;
const QString cUnreadableText = QStringLiteral(
    "The table cannot be read now: the database is locked by another program.\nIt is read again as soon as the lock "
    "is released.");

TColumnsCache* ColumnsCache() {
  const auto settings = TryGetService<IQuenlorDbCacheSettings>();
  return settings ? settings->ColumnsCache() : nullptr;
}

} // namespace

// ---- Life ------------------------------------------------------------------------------------------

TQuenlorDataViewModel::TQuenlorDataViewModel(QObject* parent)
    : TViewModel(parent), FDataSet(std::make_unique<TDLTable>()), FAsync(CreateAsync()),
      FWatch(this, [this] { return MayCheck(); }, [this] { CheckRefresh(); }) {
  SetTitle(QStringLiteral("Data"));
  FDataSet->SetCacheBlobs(false);
}

TQuenlorDataViewModel::~TQuenlorDataViewModel() { FAsync.reset(); }

// ---- Properties ------------------------------------------------------------------------------------

void TQuenlorDataViewModel::SetCurrentObject(QObject* Value) {
  if (FCurrentObject == Value)
    return;
  FCurrentObject = Value;
  OpenCurrentObject();
  TVersions now;
  if (TRefreshWatch::ReadVersions(FDataSet->Database(), now))
    FWatch.SetLast(now);
  WatchDatabase();
  NotifyPropertyChanged(QStringLiteral("CurrentObject"));
}

void TQuenlorDataViewModel::SetShowImages(bool Value) {
  if (FShowImages == Value)
    return;
  FShowImages = Value;
  FDataSet->SetCacheBlobs(Value);
  ReopenIfBrowsing();
  NotifyPropertyChanged(QStringLiteral("ShowImages"));
}

void TQuenlorDataViewModel::SetMaxBlobSize(int Value) {
  if (FMaxBlobSize == Value)
    return;
  FMaxBlobSize = Value;
  ReopenIfBrowsing();
  NotifyPropertyChanged(QStringLiteral("MaxBlobSize"));
}

void TQuenlorDataViewModel::SetShowRecordNumbers(bool Value) {
  if (FShowRecordNumbers == Value)
    return;
  FShowRecordNumbers = Value;
  FShowRecordNumbersChanged = true;
  ReopenIfBrowsing();
  NotifyPropertyChanged(QStringLiteral("ShowRecordNumbers"));
}

bool TQuenlorDataViewModel::ShowRecordCount() const { return FDataSet->RecordCounting(); }

void TQuenlorDataViewModel::SetShowRecordCount(bool Value) {
  if (FDataSet->RecordCounting() == Value)
    return;
  FDataSet->SetRecordCounting(Value);
  NotifyPropertyChanged(QStringLiteral("ShowRecordCount"));
}

void TQuenlorDataViewModel::SetNumTimeType(DateTimeTypes::TNumTimeType Value) {
  if (FNumTimeType == Value)
    return;
  FNumTimeType = Value;
  ReopenIfBrowsing();
  NotifyPropertyChanged(QStringLiteral("NumTimeType"));
}

void TQuenlorDataViewModel::SetMainFormActive(bool Value) {
  if (FMainFormActive == Value)
    return;
  FMainFormActive = Value;
  // A reopen that fell due while another window was active.
  if (Value && FRefreshPending)
    FAsync->DoLater(TThreadMethod(this, &TQuenlorDataViewModel::Reopen), toIfNotQueued);
  FWatch.Start();
  NotifyPropertyChanged(QStringLiteral("MainFormActive"));
}

void TQuenlorDataViewModel::SetGridEditing(bool Value) {
  if (FGridEditing == Value)
    return;
  FGridEditing = Value;
  // An edit may have held a change back.
  if (!Value)
    FWatch.Start();
  NotifyPropertyChanged(QStringLiteral("GridEditing"));
}

bool TQuenlorDataViewModel::AutoRefreshData() const {
  const auto settings = TryGetService<IQuenlorBaseSettings>();
  return settings && settings->AutoRefreshData();
}

void TQuenlorDataViewModel::ReopenIfBrowsing() {
  if (FDataSet->Active() && FDataSet->State() == dsBrowse && AutoRefreshData())
    ScheduleReopen();
}

// ---- Following the tree ----------------------------------------------------------------------------

TDLSQLiteMetadata* TQuenlorDataViewModel::MetadataOf(QObject* Item) {
  QObject* object = Item;
  for (int depth = 0; object && depth < cMaxOwnerDepth; ++depth) {
    if (auto* metadata = qobject_cast<TDLSQLiteMetadata*>(object))
      return metadata;
    auto* item = qobject_cast<TCloneableItem*>(object);
    object = item ? item->Owner() : nullptr;
  }
  return nullptr;
}

void TQuenlorDataViewModel::SetUnreadable(const QString& Value) {
  if (FUnreadable == Value)
    return;
  FUnreadable = Value;
  NotifyPropertyChanged(QStringLiteral("Unreadable"));
}

void TQuenlorDataViewModel::OpenCurrentObject() {
  SetUnreadable(QString());
  if (!FCurrentObject) {
    FDataSet->Close();
    return;
  }
  auto* item = qobject_cast<TMetadataBaseItem*>(FCurrentObject.data());
  if (!item)
    return;
  TDLSQLiteMetadata* metadata = MetadataOf(item);
  FDataSet->SetDatabase(metadata ? metadata->Database() : nullptr);
  FDataSet->Close();
  // The item's name is parsed once and quoted as raw names: whatever the table is called, the
  // statement reads exactly that table.
  FDataSet->SetTableName(TQualifiedName::Parse(item->Name()).Quoted());
  FDataSet->SetFilter(QString());
  FDataSet->SetFiltered(false);
  if (AutoRefreshData())
    ScheduleReopen();
}

void TQuenlorDataViewModel::RebuildFields() {
  TDLSQLiteDatabase* database = FDataSet->Database();
  if (!database)
    return;
  const QString alias = database->GetAliasName();
  const QString table = FDataSet->TableName();
  TColumnsCache* cache = ColumnsCache();
  QStringList columns;
  bool cached = false;
  if (cache)
    if (const TColumnsCacheItem* item = cache->Find(alias, table)) {
      columns = item->Columns();
      cached = true;
    }
  try {
    const bool used =
        RebuildDataSetFields(FDataSet.get(), cached ? &columns : nullptr, database->Schema().GetKeyFieldNames(table),
                             FShowRecordNumbers);
    // A list that names a column the table no longer has is of no further use.
    if (cached && !used)
      cache->SetColumns(alias, table, nullptr);
  } catch (const std::exception&) {
    if (cache)
      cache->SetColumns(alias, table, nullptr);
    RebuildDataSetFields(FDataSet.get(), nullptr, QString(), FShowRecordNumbers);
  }
}

// ---- Reopening -------------------------------------------------------------------------------------

void TQuenlorDataViewModel::WatchDatabase() { FWatch.Watch(FDataSet->Database()); }

void TQuenlorDataViewModel::CheckRefresh() {
  if (!FMainFormActive || !AutoRefreshData() || FRefreshPending || !FDataSet->Active() ||
      FDataSet->State() != dsBrowse)
    return;
  if (!FWatch.Changed(FDataSet->Database()) || IsGridEditing())
    return;
  ScheduleReopen();
}

void TQuenlorDataViewModel::MetadataChange(QObject* Sender) {
  if (!AutoRefreshData() || FRefreshPending || !FDataSet->Active())
    return;
  const auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Sender);
  if (!metadata || !metadata->Database() || metadata->Database() != FDataSet->Database())
    return;
  if (FDataSet->State() == dsBrowse)
    CheckRefresh();
}

void TQuenlorDataViewModel::TypeMappingsChanged(QObject*) {
  if (!AutoRefreshData())
    return;
  FTypeMappingsChanged = true;
  ScheduleReopen();
}

void TQuenlorDataViewModel::ScheduleReopen() {
  FRefreshPending = true;
  FAsync->DoLater(TThreadMethod(this, &TQuenlorDataViewModel::Reopen), toIfNotQueued);
}

void TQuenlorDataViewModel::Refresh() { DoReopen(true); }

void TQuenlorDataViewModel::Reopen() { DoReopen(false); }

void TQuenlorDataViewModel::DoReopen(bool ShowErrors) {
  // A reopen asked for while one pumps the window (its Stop offered) would free the rows it reads.
  if (FReopening)
    return;
  WatchDatabase();
  TDLSQLiteDatabase* database = FDataSet->Database();
  if (!database || !database->GetConnected()) {
    FRefreshPending = false;
    return;
  }
  // Stays pending: SetMainFormActive runs it when the main window is active again.
  if (!FMainFormActive && !ShowErrors)
    return;
  const auto retryLater = [this] {
    FAsync->DoAfter(TThreadMethod(this, &TQuenlorDataViewModel::Reopen), cRetryDelay, toIfNotQueued);
  };
  // An edit begun after the reopen was queued is the user's to post, not the reopen's.
  if (!ShowErrors && (FDataSet->State() == dsEdit || FDataSet->State() == dsInsert || IsGridEditing())) {
    retryLater();
    return;
  }
  // The whole reopen reads under one set of read locks, taken without waiting: while another
  // program commits, the rows stay as they are and the reopen is tried again a moment later,
  // rather than the main thread waiting out the busy timeout.
  TReadLocks locks;
  auto release = ScopeExit([&locks] { ReleaseReadLocks(locks); });
  if (!TakeReadLocks(database, locks)) {
    // Rows already shown stay as they are; a table that shows nothing says why.
    if (!FDataSet->Active())
      SetUnreadable(cUnreadableText);
    if (!ShowErrors || !FDataSet->Active()) {
      retryLater();
      return;
    }
  }
  FRefreshPending = false;
  QString keys;
  QVariantList values;
  int hint = -1;
  try {
    keys = database->Schema().GetKeyFieldNames(FDataSet->TableName());
    if (FDataSet->Active() && !FDataSet->IsEmpty() && !keys.isEmpty()) {
      values = GetFieldValues([this](const QString& Name) { return FDataSet->FieldValue(Name); }, keys);
      hint = FDataSet->RecNo() - 1;
    }
  } catch (const std::exception&) {
    values.clear();
  }
  TVersions taken;
  TRefreshWatch::ReadVersions(database, taken);
  FReopening = true;
  auto reopened = ScopeExit([this] { FReopening = false; });
  FDataSet->DisableControls();
  auto done = ScopeExit([this, taken] {
    FWatch.SetLast(taken);
    FTypeMappingsChanged = false;
    FShowRecordNumbersChanged = false;
    FDataSet->EnableControls();
    FWatch.Start();
  });
  try {
    if (FDataSet->Active()) {
      FDataSet->SetKeepOrderClause(true);
      if (taken.Schema != FWatch.Last().Schema || FTypeMappingsChanged || FShowRecordNumbersChanged) {
        FDataSet->Close();
        RebuildFields();
      } else {
        FDataSet->Refresh();
      }
      if (!values.isEmpty())
        FDataSet->LocateNear(keys, values, hint);
    } else {
      RebuildFields();
    }
    FLastError.clear();
    SetUnreadable(QString());
  } catch (const std::exception& e) {
    try {
      FDataSet->Close();
    } catch (...) {
      // Closed either way once the edit is given up.
    }
    const auto* engine = dynamic_cast<const ESQLiteException*>(&e);
    if (engine && IsBusyAnswer(*engine)) {
      // Another program took the lock meanwhile: said where the rows would be, and read again.
      SetUnreadable(cUnreadableText);
      retryLater();
      return;
    }
    if (ShowErrors) {
      HandleException();
      return;
    }
    // Quietly, but an empty grid must be explainable: once per error, not at every retry.
    const QString message = QString::fromUtf8(e.what());
    if (message != FLastError)
      TLogging::Log(this, QStringLiteral("Data tab reopen failed"), message);
    FLastError = message;
  }
}
