#include "DbPropertiesViewModel.h"

#include "Data.QuoteTools.h"
#include "DbPropertiesDialogs.Intf.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.RecordSet.h"
#include "SQLite3.Types.h"
#include "System.Async.h"
#include "System.FileTools.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "UI.Progress.h"

#include <QCoreApplication>
#include <QHash>
#include <exception>

using namespace DbProperties;

// ---- Rows ----------------------------------------------------------------------------------------------

void TPragmaProperty::SetValue(const QString& Value) {
  if (Value == FValue)
    return;
  FValue = Value;
  NotifyPropertyChanged(QStringLiteral("Value"));
}

void TPragmaProperty::SetModified(bool Value) {
  if (Value == FModified)
    return;
  FModified = Value;
  NotifyPropertyChanged(QStringLiteral("Modified"));
}

namespace {

QString ColumnTitle(const char* Title) {
  return QStringLiteral("ColumnTitle=") + QCoreApplication::translate("TQuenlorDbPropertiesViewModel", Title);
}

} // namespace

TDbItemViewModel::TDbItemViewModel() {
  Add<TProperty>(QStringLiteral("Database"), ColumnTitle("Database"));
  Add<TProperty>(QStringLiteral("Status"), ColumnTitle("Status"));
  Add<TProperty>(QStringLiteral("FileName"), ColumnTitle("File Name"));
  Add<TProperty>(QStringLiteral("FileSize"), ColumnTitle("File Size"));
  Add<TProperty>(QStringLiteral("Tables"), ColumnTitle("Tables"));
  Add<TProperty>(QStringLiteral("Views"), ColumnTitle("Views"));
  Add<TProperty>(QStringLiteral("Indexes"), ColumnTitle("Indexes"));
  Add<TProperty>(QStringLiteral("Triggers"), ColumnTitle("Triggers"));
}

TPragmaPropertyViewModel::TPragmaPropertyViewModel() {
  Add<TProperty>(QStringLiteral("Name"), ColumnTitle("Name"));
  Add<TProperty>(QStringLiteral("Value"), ColumnTitle("Value"));
  Add<TProperty>(QStringLiteral("Modified"), ColumnTitle("Modified"));
}

// ---- The view model --------------------------------------------------------------------------------------

TQuenlorDbPropertiesViewModel::TQuenlorDbPropertiesViewModel(QObject* parent)
    : TViewModel(parent), FLibProperties(std::make_unique<TPragmaPropertyList>()),
      FLibPropertiesDataSet(std::make_unique<TDLObjectDataSet<TPragmaProperty>>()),
      FDbProperties(std::make_unique<TPragmaPropertyList>()),
      FDbPropertiesDataSet(std::make_unique<TDLObjectDataSet<TPragmaProperty>>()),
      FDbItems(std::make_unique<TDbItemList>()), FDbDataSet(std::make_unique<TDLObjectDataSet<TDbItem>>()),
      FAsync(CreateAsync()) {
  SetTitle(tr("Database"));
  for (auto* dataSet : {FDbPropertiesDataSet.get(), FLibPropertiesDataSet.get()})
    dataSet->SetShowRecNo(false);
  FDbDataSet->SetShowRecNo(false);
  FDbDataSet->SetItems(FDbItems.get());
  FDbPropertiesDataSet->SetItems(FDbProperties.get());
  FLibPropertiesDataSet->SetItems(FLibProperties.get());
  FDbDataSet->AfterScroll = [this](TDataSet*) { DbDataSetAfterScroll(); };
}

TQuenlorDbPropertiesViewModel::~TQuenlorDbPropertiesViewModel() {
  FAsync->StopAllTasks();
  FAsync.reset();
  FDbDataSet->AfterScroll = nullptr;
}

TDLSQLiteMetadata* TQuenlorDbPropertiesViewModel::Metadata() const {
  return qobject_cast<TDLSQLiteMetadata*>(FMetadata.data());
}

void TQuenlorDbPropertiesViewModel::SetMetadata(TDLSQLiteMetadata* Value) {
  if (Value == Metadata())
    return;
  FMetadata = Value;
  NotifyPropertyChanged(QStringLiteral("Metadata"));
  UpdateCanMaintain();
  Schedule(&TQuenlorDbPropertiesViewModel::LoadDatabases);
}

void TQuenlorDbPropertiesViewModel::UpdateCanMaintain() {
  const bool value = Connection() != nullptr;
  if (value == FCanMaintain)
    return;
  FCanMaintain = value;
  NotifyPropertyChanged(QStringLiteral("CanMaintain"));
}

void TQuenlorDbPropertiesViewModel::SetModified(bool Value) {
  if (Value == FModified)
    return;
  FModified = Value;
  NotifyPropertyChanged(QStringLiteral("Modified"));
}

TDLSQLiteDatabase* TQuenlorDbPropertiesViewModel::Connection() const {
  TDLSQLiteMetadata* metadata = Metadata();
  return metadata ? metadata->Database() : nullptr;
}

std::shared_ptr<IDbPropertiesDialogs> TQuenlorDbPropertiesViewModel::Dialogs() const {
  return FDialogs ? FDialogs : GetService<IDbPropertiesDialogs>();
}

void TQuenlorDbPropertiesViewModel::Schedule(void (TQuenlorDbPropertiesViewModel::*Method)()) {
  FAsync->DoLater(TThreadMethod(this, Method), toIfNotQueued);
}

QString TQuenlorDbPropertiesViewModel::SelectedSchema() const {
  TDbItem* item = FDbDataSet->Active() ? FDbDataSet->CurrentItem() : nullptr;
  return item ? item->Database() : QString();
}

// ---- Commands -------------------------------------------------------------------------------------------

void TQuenlorDbPropertiesViewModel::Refresh(QObject* /*Sender*/) {
  std::exception_ptr failure;
  TDLSQLiteMetadata* metadata = Metadata();
  const QString alias = metadata ? metadata->AliasName() : QString();
  if (TDLSQLiteDatabase* database = metadata ? metadata->Database() : nullptr) {
    // The user's look at the file waits for another program's lock as a statement of the window
    // does, with Stop offered; a stopped one ends quietly.
    // One box for the user's Refresh, naming it, not the program's read that met the lock.
    try {
      RunLongWork(database, tr("read the properties of ") + alias, [metadata] { metadata->Refresh(); }, false);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The list shows what can be read now either way, and says which schema is locked.
  LoadDatabases();
  if (failure)
    std::rethrow_exception(failure);
}

void TQuenlorDbPropertiesViewModel::Apply(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = Metadata();
  if (TDLSQLiteDatabase* database = Connection(); database && database->Status() == dsConnected) {
    // A database pragma that writes the file waits for another program's lock as a statement of the
    // window does. A failed or stopped Apply keeps the edits it did not write pending, to be applied
    // again or cancelled. The connection's own settings touch no file and are written after the
    // wait: a busy_timeout of 0 written during it would give way to the timeout the wait puts back.
    const bool finished =
        RunLongWork(database, tr("apply the properties of ") + (metadata ? metadata->AliasName() : QString()),
                    [this] { WritePragmas(FDbProperties.get()); }, false);
    if (!finished)
      return;
    try {
      WritePragmas(FLibProperties.get());
    } catch (...) {
      RaiseCouldNot(tr("apply the properties of ") + (metadata ? metadata->AliasName() : QString()));
    }
  }
  LoadPragmas();
  SetModified(false);
}

void TQuenlorDbPropertiesViewModel::Cancel(QObject* /*Sender*/) {
  LoadPragmas();
  SetModified(false);
}

void TQuenlorDbPropertiesViewModel::EditDbProperties(QObject* /*Sender*/) { EditPragma(FDbPropertiesDataSet.get()); }

void TQuenlorDbPropertiesViewModel::EditLibProperties(QObject* /*Sender*/) { EditPragma(FLibPropertiesDataSet.get()); }

bool TQuenlorDbPropertiesViewModel::RunLongWork(TDLSQLiteDatabase* Database, const QString& Action,
                                                const std::function<void()>& Work, bool ReadSchemaAfter) {
  TDLSQLiteMetadata* metadata = ReadSchemaAfter ? Metadata() : nullptr;
  FWorkAborted = false;
  // The schema model is read again after the work, also after a failure; not after another
  // program's lock kept the work out: it changed nothing, and the read would meet the same lock.
  bool lockedOut = false;
  BeginBusyCursor();
  auto finally = ScopeExit([&] {
    if (metadata && !lockedOut)
      metadata->Refresh();
    EndBusyCursor();
  });
  // Another program's lock is waited for with the window painting and Stop offered, as in a run.
  const TStoppableBusyWait lockWait(Database);
  emit OnLongWorkStarted(this, Database);
  auto stopped = ScopeExit([this] { emit OnLongWorkStopped(this); });
  try {
    Work();
  } catch (const ESQLiteException& E) {
    // The engine's answer to the user's Stop: the statement interrupted, or its wait given up.
    if (FWorkAborted && (IsInterruptError(E) || IsBusyAnswer(E)))
      return false;
    lockedOut = IsBusyAnswer(E);
    RaiseCouldNot(Action);
  } catch (const Exception&) {
    RaiseCouldNot(Action);
  }
  return true;
}

void TQuenlorDbPropertiesViewModel::WorkAborted(QObject* /*Sender*/) { FWorkAborted = true; }

void TQuenlorDbPropertiesViewModel::RunStatement(const QString& SQL, const QString& Action, const QString& Done) {
  TDLSQLiteDatabase* database = Connection();
  if (!database)
    return;
  // A stopped statement changed nothing (VACUUM and REINDEX undo themselves): no word of success.
  if (RunLongWork(database, Action, [&] { database->Execute(SQL); }))
    Dialogs()->ShowInformation(Done);
}

void TQuenlorDbPropertiesViewModel::Vacuum(QObject* /*Sender*/) {
  RunStatement(QStringLiteral("VACUUM"), tr("vacuum the database"), tr("Vacuum completed OK"));
}

void TQuenlorDbPropertiesViewModel::Reindex(QObject* /*Sender*/) {
  RunStatement(QStringLiteral("REINDEX"), tr("reindex the database"), tr("Reindex completed OK"));
}

void TQuenlorDbPropertiesViewModel::IntegrityCheck(QObject* /*Sender*/) {
  TDLSQLiteDatabase* database = Connection();
  if (!database)
    return;
  QString text;
  const bool finished = RunLongWork(database, tr("check the integrity of the database"),
                                    [&] { text = database->Pragmas().IntegrityCheck().trimmed(); });
  // A check stopped part-way has no result to show.
  if (!finished)
    return;
  const QString title = tr("Integrity check result") + QStringLiteral(": ");
  if (text.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0)
    Dialogs()->ShowInformation(title + text);
  else
    Dialogs()->ShowMemo(Title(), title, text);
}

void TQuenlorDbPropertiesViewModel::Backup(QObject* /*Sender*/) {
  if (TDLSQLiteDatabase* database = Connection())
    Dialogs()->Backup(database);
}

void TQuenlorDbPropertiesViewModel::Repair(QObject* /*Sender*/) {
  if (TDLSQLiteDatabase* database = Connection())
    Dialogs()->Repair(database, BeforeRepair, AfterRepair);
}

void TQuenlorDbPropertiesViewModel::MetadataChange(QObject* Sender) {
  UpdateCanMaintain();
  if (Sender && Sender == FMetadata.data())
    ReloadIfSchemaChanged();
}

void TQuenlorDbPropertiesViewModel::AfterExecuteSQL(QObject* /*Sender*/, const QString& SQL) {
  const QString text = SQL.toLower();
  if (text.contains(QLatin1String("icu_load_collation")) || text.contains(QLatin1String("attach")) ||
      text.contains(QLatin1String("detach")))
    ReloadIfSchemaChanged();
}

// ---- Loading --------------------------------------------------------------------------------------------

DbProperties::TObjectCounts TQuenlorDbPropertiesViewModel::CountObjects(const QString& Schema) {
  TObjectCounts counts;
  TDLSQLiteDatabase* database = Connection();
  if (!database)
    return counts;
  // The schema name comes from the connection and may hold any character: it is quoted as a raw name.
  // One statement per schema reads all four counts.
  const QString table = Schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("sqlite_temp_master")
                            : QuoteRawQualifiedName(Schema, QStringLiteral("sqlite_master"));
  const std::shared_ptr<IRecordSet> rows =
      database->GetRecordSet(QStringLiteral("select type, count(*) from %1 group by type").arg(table));
  for (int i = 0; i < rows->GetRecordCount(); ++i) {
    const QString type = rows->GetValue(i, 0);
    const int count = rows->GetValue(i, 1).toInt();
    if (type == QLatin1String("table"))
      counts.Tables = count;
    else if (type == QLatin1String("view"))
      counts.Views = count;
    else if (type == QLatin1String("index"))
      counts.Indexes = count;
    else if (type == QLatin1String("trigger"))
      counts.Triggers = count;
  }
  return counts;
}

void TQuenlorDbPropertiesViewModel::LoadDatabases() {
  GetProgress()->DoProgress(tr("Refresh database properties"), 0, 0);
  std::exception_ptr countError;
  bool postponed = false;
  // The page's own look at the file never waits for, or complains of, another program's lock: what
  // cannot be read now keeps what the last load read, the row says why, and the load is tried again.
  const auto readFailed = [&] {
    if (IsBusyAnswer(std::current_exception()))
      postponed = true;
    else if (!countError)
      countError = std::current_exception();
  };
  {
    QHash<QString, TObjectCounts> known;
    for (int i = 0; i < FDbItems->Count(); ++i) {
      const TDbItem* item = FDbItems->Items(i);
      known.insert(item->FDatabase, {item->FTables, item->FViews, item->FIndexes, item->FTriggers});
    }
    FDbDataSet->DisableControls();
    auto enable = ScopeExit([this] { FDbDataSet->EnableControls(); });
    FDbDataSet->Close();
    FDbItems->Clear();
    TDLSQLiteDatabase* database = Connection();
    if (database) {
      TBusyWaitOff noWait(database);
      try {
        FSchemaVersion = database->GetSchemaVersion();
      } catch (...) {
        // A schema that cannot be read: its row shows, with no counts, and the error once.
        FSchemaVersion.clear();
        readFailed();
      }
      QStringList lines;
      database->GetDatabases(lines);
      const TDatabaseStatus status = database->Status();
      for (const QString& line : std::as_const(lines)) {
        auto* item = new TDbItem();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        item->FDatabase = equals < 0 ? line : line.left(equals);
        item->FFileName = equals < 0 ? QString() : line.mid(equals + 1);
        item->FFileSize = item->FFileName.isEmpty() ? 0 : std::max<qint64>(FileSizeByName(item->FFileName), 0);
        switch (status) {
        case dsConnected:
          item->FStatus = tr("Connected") + QStringLiteral(" (") +
                          (database->Attachments().GetDatabaseReadOnly(item->FDatabase) ? tr("read-only") : tr("read-write")) +
                          QStringLiteral(")");
          break;
        case dsDisconnected:
          item->FStatus = tr("Disconnected");
          break;
        case dsUnavailable:
          item->FStatus = tr("Unavailable");
          break;
        case dsAccessError:
          item->FStatus = tr("Access Error");
          break;
        }
        TObjectCounts counts;
        try {
          counts = CountObjects(item->FDatabase);
        } catch (...) {
          if (IsBusyAnswer(std::current_exception())) {
            counts = known.value(item->FDatabase);
            item->FStatus += QStringLiteral(", ") + tr("locked by another connection");
          }
          // Reported once after the list is built: one unreadable schema is one message.
          readFailed();
        }
        item->FTables = counts.Tables;
        item->FViews = counts.Views;
        item->FIndexes = counts.Indexes;
        item->FTriggers = counts.Triggers;
        FDbItems->Add(item);
      }
    }
    FDbDataSet->ApplyEditorColumns(nullptr);
    FDbDataSet->Open();
  }
  // The first row's pragmas, as a move to another row does.
  Schedule(&TQuenlorDbPropertiesViewModel::LoadPragmas);
  if (postponed)
    FAsync->DoAfter(TThreadMethod(this, &TQuenlorDbPropertiesViewModel::LoadDatabases), LockRetryMs, toIfNotQueued);
  if (countError) {
    try {
      std::rethrow_exception(countError);
    } catch (...) {
      HandleException();
    }
  }
  GetProgress()->DoProgress(tr("Finished refreshing database properties"), 0, 0);
}

void TQuenlorDbPropertiesViewModel::LoadPragmas() {
  TDLObjectDataSet<TPragmaProperty>* dataSets[] = {FDbPropertiesDataSet.get(), FLibPropertiesDataSet.get()};
  int recNos[2] = {-1, -1};
  for (int i = 0; i < 2; ++i)
    if (dataSets[i]->Active()) {
      recNos[i] = dataSets[i]->RecNo();
      dataSets[i]->First();
    }
  for (auto* dataSet : dataSets)
    dataSet->DisableControls();
  auto enable = ScopeExit([&] {
    for (auto* dataSet : dataSets)
      dataSet->EnableControls();
  });
  for (auto* dataSet : dataSets)
    dataSet->Close();
  FDbProperties->Clear();
  FLibProperties->Clear();

  bool postponed = false;
  TDLSQLiteDatabase* database = Connection();
  if (database && database->Status() == dsConnected) {
    const QString schema = SelectedSchema();
    // Read locks of every schema taken at once, without waiting, serve every pragma below. When another
    // program holds the file, each value is read without waiting, and one that needs the file shows
    // that it is locked until the next try.
    TReadLocks locks;
    auto release = ScopeExit([&] { ReleaseReadLocks(locks); });
    const bool held = TakeReadLocks(database, locks);
    for (int i = 0; i < database->Pragmas().PragmaCount(); ++i) {
      const TSQLitePragmaOption* pragma = database->Pragmas().GetPragma(i);
      QString value;
      bool read = true;
      // The busy timeout needs no lock, and read with the wait turned off it would read 0.
      if (held || pragma->Name() == QLatin1String("busy_timeout"))
        value = pragma->GetValue(schema);
      else
        try {
          TBusyWaitOff noWait(database);
          value = pragma->GetValue(schema);
        } catch (...) {
          if (!IsBusyAnswer(std::current_exception()))
            throw;
          read = false;
          postponed = true;
          value = LockedValueText();
        }
      auto* row = new TPragmaProperty(pragma->Name(), value);
      row->FUnread = !read;
      if (pragma->PragmaCategory() == pcDatabase)
        FDbProperties->Add(row);
      else
        FLibProperties->Add(row);
    }
  }
  for (int i = 0; i < 2; ++i) {
    dataSets[i]->ApplyEditorColumns(nullptr);
    dataSets[i]->Open();
    if (recNos[i] >= 1 && recNos[i] <= dataSets[i]->RecordCount())
      dataSets[i]->SetRecNo(recNos[i]);
  }
  // Edits waiting for Apply are kept: a try again would drop them.
  if (postponed && !FModified)
    FAsync->DoAfter(TThreadMethod(this, &TQuenlorDbPropertiesViewModel::LoadPragmas), LockRetryMs, toIfNotQueued);
}

QString TQuenlorDbPropertiesViewModel::LockedValueText() { return tr("(locked by another connection)"); }

void TQuenlorDbPropertiesViewModel::EditPragma(TDLObjectDataSet<TPragmaProperty>* DataSet) {
  TDLSQLiteDatabase* database = Connection();
  if (!database || database->Status() != dsConnected || !DataSet->Active())
    return;
  TPragmaProperty* row = DataSet->CurrentItem();
  // A value that could not be read is no value to start an edit from.
  if (!row || row->FUnread)
    return;
  const TSQLitePragmaOption* pragma = database->Pragmas().GetPragmaByName(row->Name());
  if (!pragma || !(pragma->Flags() & pfWrite))
    return;
  QString value = row->Value();
  if (!Dialogs()->TextInput(tr("Modify ") + row->Name(), row->Name() + QStringLiteral(":"), pragma->Values(), value))
    return;
  if (value == row->Value())
    return;
  // Checked against the pragma's kind now, so a value that can never be written is refused while the
  // user still sees it, not at Apply.
  pragma->SetValueSQL(SelectedSchema(), value);
  row->SetValue(value);
  row->SetModified(true);
  SetModified(true);
}

void TQuenlorDbPropertiesViewModel::WritePragmas(TPragmaPropertyList* List) {
  TDLSQLiteDatabase* database = Connection();
  if (!database || database->Status() != dsConnected)
    return;
  const QString schema = SelectedSchema();
  for (int i = 0; i < List->Count(); ++i) {
    TPragmaProperty* row = List->Items(i);
    if (!row->Modified())
      continue;
    if (const TSQLitePragmaOption* pragma = database->Pragmas().GetPragmaByName(row->Name()))
      pragma->SetValue(schema, row->Value());
    // Written: what an Apply that fails later still marks as pending is only what it did not write.
    row->SetModified(false);
  }
}

void TQuenlorDbPropertiesViewModel::ReloadIfSchemaChanged() {
  TDLSQLiteDatabase* database = Connection();
  if (!Metadata())
    return;
  QString version;
  try {
    if (database) {
      // A look of the page's own: another program's lock is not waited for.
      TBusyWaitOff noWait(database);
      version = database->GetSchemaVersion();
    }
  } catch (...) {
    // Unreadable now; the list is loaded again once the version can be read and has moved.
    return;
  }
  if (version != FSchemaVersion)
    Schedule(&TQuenlorDbPropertiesViewModel::LoadDatabases);
}

void TQuenlorDbPropertiesViewModel::DbDataSetAfterScroll() { Schedule(&TQuenlorDbPropertiesViewModel::LoadPragmas); }

// ---- Module ---------------------------------------------------------------------------------------------

void DbPropertiesViewModelModuleStart() {
  if (!FindObjectViewModelClass(&TDbItem::staticMetaObject))
    RegisterObjectViewModel<TDbItemViewModel>();
  if (!FindObjectViewModelClass(&TPragmaProperty::staticMetaObject))
    RegisterObjectViewModel<TPragmaPropertyViewModel>();
}

void DbPropertiesViewModelModuleStop() {
  UnregisterObjectViewModel(&TDbItemViewModel::staticMetaObject);
  UnregisterObjectViewModel(&TPragmaPropertyViewModel::staticMetaObject);
}
