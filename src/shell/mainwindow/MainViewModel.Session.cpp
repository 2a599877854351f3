// What carries the window from one run to the next: the open databases with their aliases, keys,
// attached files, extensions and layouts; the automatic extensions; the SQL tabs' scripts. And the
// questions asked before the window closes. See docs/reopen-and-close.md.

#include "MainViewModel.h"

#include "BaseSettings.Intf.h"
#include "DataViewModel.h"
#include "DbCacheSettings.Intf.h"
#include "ExtensionFiles.h"
#include "Folders.h"
#include "SQLViewModel.h"
#include "SQLite3.DriverHack.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLite3.Types.h"
#include "ScriptFileClaims.h"
#include "SessionWarning.h"
#include "Settings.h"
#include "StartupSettings.Intf.h"
#include "StoredKeys.h"
#include "System.FileTools.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.Wipe.h"
#include "UI.Dialogs.Intf.h"
#include "UI.Settings.Intf.h"

#include <QFileInfo>

namespace {

// Matches only the exact name, in either case; a longer name that merely contains it is treated as
// a file path. RestoreOpenDatabases relies on this to skip both the file-exists test and the file
// name comparison for in-memory databases.
bool IsMemory(const QString& FileName) { return FileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0; }

// SQLITE_NOTADB: the stored key no longer fits (or there is none).
constexpr int cNotADatabase = 26;

// Rethrows the stored exception to get at its real type, then reads the number kept under
// "ErrorCode". A parameter of "26" gives 26; a missing or non-numeric one, or an exception of
// another type, gives -1, which matches no code the caller looks for.
int EngineErrorCode(const std::exception_ptr& Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const ESQLiteException& e) {
    bool ok = false;
    const int code = e.GetParam(QStringLiteral("ErrorCode")).toInt(&ok);
    return ok ? code : -1;
  } catch (...) {
    return -1;
  }
}

// The message is thrown and caught at once because HandleException takes no argument and has to
// run while an exception is being handled.
void Report(const QString& Message) {
  try {
    throw Exception(Message);
  } catch (...) {
    HandleException();
  }
}

// "main" and "temp" are the connection's own schemas, never attached files.
bool IsOwnSchema(const QString& Name) {
  // Unquoting comes first so that a quoted "main" is recognised as well as a bare one.
  const QString name = UnquoteIdentifier(Name);
  return name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0;
}

// A remembered database, copied out of the settings so that what reopening changes there does not
// disturb the loop.
struct TStoredDatabase {
  struct TAttached {
    QString FileName;
    QString AliasName;
    QString Key;
  };
  struct TExtension {
    QString FileName;
    QString EntryPoint;
    // Marks an extension that is registered with the driver for all databases;
    // RestoreOpenDatabases does not load these one by one.
    bool Auto = false;
  };
  QString FileName;
  QString AliasName;
  // Kept in the protected form found in the settings. ReadStoredKey turns it into bytes only when
  // the database is about to be opened.
  QString Key;
  bool ReadOnly = false;
  QString Layout;
  QList<TAttached> Attached;
  QList<TExtension> Extensions;
};

// Works on plain values only, so no entry points back into the cache. The result keeps the cache's
// order, which is also the order in which databases are reopened.
QList<TStoredDatabase> CopyDbCache(const TDbCache& Cache) {
  QList<TStoredDatabase> copy;
  for (int i = 0; i < Cache.Count(); ++i) {
    const TDbCacheItem* item = Cache.Items(i);
    TStoredDatabase entry;
    entry.FileName = item->FileName();
    entry.AliasName = item->AliasName();
    entry.Key = item->EncryptionKey();
    entry.ReadOnly = item->OpenReadOnly();
    entry.Layout = item->Layout();
    for (int j = 0; j < item->DbItems()->Count(); ++j) {
      const TDbItem* attached = item->DbItems()->Items(j);
      entry.Attached.append({attached->FileName(), attached->AliasName(), attached->EncryptionKey()});
    }
    for (int j = 0; j < item->Extensions()->Count(); ++j) {
      const TSQLiteExtension* extension = item->Extensions()->Items(j);
      entry.Extensions.append({extension->FileName(), extension->EntryPoint(), extension->Auto()});
    }
    copy.append(entry);
  }
  return copy;
}

// Without the settings service the answer is false, so keys are written only when a setting says
// so.
bool RememberKeys() {
  auto settings = TryGetService<IQuenlorBaseSettings>();
  return settings && settings->RememberEncryptionKeys();
}

// Null when the loaded driver is of another type; SaveAutoExtensions then leaves the stored list
// as it was.
TSQLite3DriverHackExtensions* ExtensionDriver() {
  return dynamic_cast<TSQLite3DriverHackExtensions*>(SQLite3DriverList().SQLite3Driver());
}

} // namespace

// ---- Databases -------------------------------------------------------------------------------------

void TQuenlorMainViewModel::SaveOpenDatabases() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.SaveOpenDatabases"));
  auto cacheSettings = TryGetService<IQuenlorDbCacheSettings>();
  if (!FMetadataList || !cacheSettings)
    return;
  const bool rememberKeys = RememberKeys();
  TDbCache* cache = cacheSettings->DbCache();
  // The cache is rebuilt from nothing, so a database that has been closed drops out simply by not
  // being added again.
  cache->BeginUpdate();
  {
    // The guard ends the update even when reading a database throws halfway, so BeginUpdate is
    // always matched.
    auto endUpdate = ScopeExit([&] { cache->EndUpdate(); });
    cache->Clear();
    for (int i = 0; i < FMetadataList->Count(); ++i) {
      TDLSQLiteMetadata* metadata = FMetadataList->Items(i);
      TDLSQLiteDatabaseExt* database = metadata->Database();
      if (!database)
        continue;
      auto item = std::make_unique<TDbCacheItem>();
      item->SetFileName(database->GetFileName());
      item->SetAliasName(metadata->AliasName());
      item->SetOpenReadOnly(database->GetOpenReadOnly());
      // A key is kept only when the user asked for it, the attached files' keys too.
      if (rememberKeys) {
        QByteArray key = database->GetEncryptionKeys(QStringLiteral("main"));
        item->SetEncryptionKey(ProtectStoredKey(key));
        // Only the protected form goes into the item; the raw key bytes are overwritten as soon as
        // that form exists.
        WipeBytes(key);
      }
      item->SetExtensions(database->GetExtensions());
      item->SetLayout(FMetadataList->GetLayout(metadata->AliasName()));
      QStringList lines;
      database->GetDatabases(lines);
      for (const QString& line : std::as_const(lines)) {
        // Each line reads schema=file and is cut at the first equals sign only, so a path may
        // contain more of them: "aux1=/data/a=b.db" gives "aux1" and "/data/a=b.db".
        const QString schema = line.section(QLatin1Char('='), 0, 0);
        const QString file = line.section(QLatin1Char('='), 1);
        // An attached in-memory database has no file to attach again.
        if (IsOwnSchema(schema) || file.isEmpty())
          continue;
        // Held by a unique_ptr until Add takes it, so an exception while the key is fetched does
        // not leak the item.
        auto attached = std::make_unique<TDbItem>();
        attached->SetFileName(file);
        attached->SetAliasName(schema);
        if (rememberKeys) {
          QByteArray key = database->GetEncryptionKeys(schema);
          attached->SetEncryptionKey(ProtectStoredKey(key));
          WipeBytes(key);
        }
        item->DbItems()->Add(attached.release());
      }
      cache->Add(item.release());
    }
  }
  // Layouts of databases no longer open, or of tables that are gone, would only grow the file.
  TColumnsCache* columns = cacheSettings->ColumnsCache();
  // Runs from the end because Delete moves the later items down; going forward would skip the one
  // after each deletion.
  for (int i = columns->Count() - 1; i >= 0; --i) {
    const TColumnsCacheItem* item = columns->Items(i);
    TDLSQLiteMetadata* metadata = FMetadataList->FindAlias(item->AliasName());
    // Needed only as FindObject's output argument; the return value alone decides whether the
    // layout stays.
    TMetadataBaseItem* object = nullptr;
    if (!metadata || !metadata->FindObject(item->TableName(), object))
      columns->Delete(i);
  }
}

void TQuenlorMainViewModel::RestoreOpenDatabases() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.RestoreOpenDatabases"));
  auto cacheSettings = TryGetService<IQuenlorDbCacheSettings>();
  if (!FMetadataList || !cacheSettings)
    return;
  const QList<TStoredDatabase> entries = CopyDbCache(*cacheSettings->DbCache());
  for (const TStoredDatabase& entry : entries) {
    // Each database has its own try block, so one that cannot be opened is reported and the next
    // is still attempted. A file that no longer exists is passed over without a message.
    try {
      if (!IsMemory(entry.FileName) && !QFileInfo::exists(entry.FileName))
        continue;
      QByteArray key = ReadStoredKey(entry.Key);
      // Runs on every way out of this iteration, the continue and the rethrow included.
      auto wipe = ScopeExit([&] { WipeBytes(key); });
      try {
        FMetadataList->OpenDatabase(entry.FileName, entry.AliasName, entry.ReadOnly, key);
      } catch (...) {
        // A key that no longer fits, or none stored: the key road of opening asks.
        if (EngineErrorCode(std::current_exception()) != cNotADatabase || !SupportsEncryption())
          throw;
        OpenDatabase(entry.FileName, entry.AliasName, entry.ReadOnly);
      }
      // Both ways of opening end here, so success is judged by what is now open under the alias.
      // The file name is compared too, because the alias alone could belong to a different
      // database.
      TDLSQLiteMetadata* metadata = FMetadataList->FindAlias(entry.AliasName);
      TDLSQLiteDatabaseExt* database = metadata ? metadata->Database() : nullptr;
      if (!database || (!IsMemory(entry.FileName) && !SameFileName(database->GetFileName(), entry.FileName)))
        continue; // the key dialog was cancelled
      FMetadataList->SetLayout(entry.AliasName, entry.Layout);
      for (const TStoredDatabase::TExtension& extension : entry.Extensions) {
        // Automatic extensions are the business of LoadAutoExtensions, which has run before this
        // at start-up.
        if (extension.Auto)
          continue;
        // A failing extension is reported on its own and the rest still load. The attach loop
        // below has no such inner block: an exception there goes to the outer handler and ends the
        // work on this database.
        try {
          CheckExtensionFile(extension.FileName);
          TLogging::Log(QStringLiteral("Loading extension"), extension.FileName);
          database->LoadExtension(extension.FileName, extension.EntryPoint);
        } catch (...) {
          HandleException();
        }
      }
      for (const TStoredDatabase::TAttached& attached : entry.Attached) {
        QByteArray attachedKey = ReadStoredKey(attached.Key);
        auto wipeAttached = ScopeExit([&] { WipeBytes(attachedKey); });
        database->Attach(attached.FileName, attached.AliasName, attachedKey);
      }
      // Refreshed once after the last attach instead of after each one, and not at all when
      // nothing was attached.
      if (!entry.Attached.isEmpty())
        metadata->Refresh();
    } catch (...) {
      HandleException();
    }
  }
}

void TQuenlorMainViewModel::SaveAutoExtensions() {
  auto cacheSettings = TryGetService<IQuenlorDbCacheSettings>();
  TSQLite3DriverHackExtensions* driver = ExtensionDriver();
  if (!cacheSettings || !driver)
    return;
  cacheSettings->AutoExtensions()->Assign(&driver->AutoExtensions());
}

void TQuenlorMainViewModel::LoadAutoExtensions() {
  auto cacheSettings = TryGetService<IQuenlorDbCacheSettings>();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!cacheSettings || !driver->DriverLoaded())
    return;
  // A copy: registering changes the driver's list, which may be the one the settings hold.
  QList<std::pair<QString, QString>> entries;
  const TExtensionListExt* list = cacheSettings->AutoExtensions();
  for (int i = 0; i < list->Count(); ++i)
    entries.append({list->Items(i)->FileName(), list->Items(i)->EntryPoint()});
  for (const auto& [fileName, entryPoint] : entries) {
    // One extension that fails its check or its registration is reported without keeping the
    // others from being registered.
    try {
      CheckExtensionFile(fileName);
      TLogging::Log(QStringLiteral("Registering automatic extension"), fileName);
      driver->sqlite3drv_auto_load_extension(fileName, entryPoint);
    } catch (...) {
      HandleException();
    }
  }
}

// ---- SQL tabs --------------------------------------------------------------------------------------

QString TQuenlorMainViewModel::GeneratedScriptName(int N) {
  // For N = 3 the name ends in "Settings/Query_3.sql". The folder is joined without a separator,
  // so GetUserDataFolder must return a path that ends in one.
  return GetUserDataFolder() + QStringLiteral("Settings/Query_") + QString::number(N) + QStringLiteral(".sql");
}

// Returns a fresh list in the order of FViewModels, so callers can loop over it while tabs are
// added. That order carries through to the stored file list.
QList<TQuenlorSQLViewModel*> TQuenlorMainViewModel::SQLTabs() const {
  QList<TQuenlorSQLViewModel*> tabs;
  if (FViewModels)
    for (int i = 0; i < FViewModels->Count(); ++i)
      if (auto* tab = qobject_cast<TQuenlorSQLViewModel*>(FViewModels->Items(i)))
        tabs.append(tab);
  return tabs;
}

// A tab's own file comes first, then a name generated earlier, and only then is a new one claimed.
// The claimed name is stored in the tab, so later calls return the same one. This makes the method
// more than a query: even comparing file lists through BuildSQLFileList can name untitled tabs.
QString TQuenlorMainViewModel::ScriptFileOf(TQuenlorSQLViewModel* Tab) {
  if (!Tab->FileName().isEmpty())
    return Tab->FileName();
  if (!Tab->GeneratedFileName().isEmpty())
    return Tab->GeneratedFileName();
  if (!FScriptFiles)
    FScriptFiles = std::make_unique<TScriptFileClaims>();
  // Names already given to tabs in this window are handed to ClaimNew along with the name
  // generator.
  QStringList taken;
  for (TQuenlorSQLViewModel* tab : SQLTabs())
    if (!tab->GeneratedFileName().isEmpty())
      taken.append(tab->GeneratedFileName());
  const QString name = FScriptFiles->ClaimNew(&GeneratedScriptName, taken);
  Tab->SetGeneratedFileName(name);
  return name;
}

// Text made only of white space counts as empty. The loop does not stop at the first match, so the
// last blank tab is chosen; a new one is added only when there is none. Either way the tab ends up
// selected.
TQuenlorSQLViewModel* TQuenlorMainViewModel::GetEmptySQLTab() {
  TQuenlorSQLViewModel* chosen = nullptr;
  for (TQuenlorSQLViewModel* tab : SQLTabs())
    if (tab->SQL().trimmed().isEmpty())
      chosen = tab;
  if (!chosen) {
    chosen = new TQuenlorSQLViewModel();
    FViewModels->Add(chosen);
  }
  chosen->SetSelected(true);
  return chosen;
}

void TQuenlorMainViewModel::ReopenSQLFiles() {
  auto startup = TryGetService<IQuenlorStartupSettings>();
  if (!startup)
    return;
  // Created here as well as in ScriptFileOf, because at start-up this method may be the first to
  // need it.
  if (!FScriptFiles)
    FScriptFiles = std::make_unique<TScriptFileClaims>();
  for (const QString& fileName : startup->SQLFiles()) {
    if (!QFileInfo::exists(fileName))
      continue;
    // A script that cannot be opened is reported and the remaining ones are still reopened.
    try {
      TQuenlorSQLViewModel* tab = GetEmptySQLTab();
      tab->Open(fileName);
      // An untitled tab of the last run keeps its file, unless another running instance holds it.
      if (tab->FileName().isEmpty() && TQuenlorSQLViewModel::IsSettingsFolderFile(fileName) &&
          FScriptFiles->Claim(fileName))
        tab->SetGeneratedFileName(fileName);
    } catch (...) {
      HandleException();
    }
  }
}

bool TQuenlorMainViewModel::HasUnsavedSQLTabs() const {
  for (const TQuenlorSQLViewModel* tab : SQLTabs())
    if (!tab->Saved())
      return true;
  return false;
}

// The interactive form: SaveAs may ask questions, and all failures are shown in a single message.
// ViewCloseQuery keeps the window open when it returns false.
bool TQuenlorMainViewModel::SaveAllSQLTabs() {
  QStringList failures;
  const bool saved = SaveAllSQLTabs(true, failures);
  if (!failures.isEmpty())
    Report(failures.join(QLatin1Char('\n')));
  return saved;
}

// Every tab is tried even after one has failed. Failures receives only the tabs whose saving
// threw; when SaveAs merely returns false, the result is false but the list gets no entry, so
// callers must not take an empty list for success.
bool TQuenlorMainViewModel::SaveAllSQLTabs(bool MayAsk, QStringList& Failures) {
  bool result = true;
  for (TQuenlorSQLViewModel* tab : SQLTabs()) {
    try {
      if (!tab->FileName().isEmpty()) {
        if (!tab->Saved() && !tab->SaveAs(tab->FileName(), MayAsk))
          result = false;
        continue;
      }
      const QString fileName = ScriptFileOf(tab);
      // An unchanged untitled tab is still written when its file is missing, because
      // ReopenSQLFiles skips names without a file and the tab would not come back.
      if (tab->Saved() && QFileInfo::exists(fileName))
        continue;
      if (!tab->SaveAs(fileName, MayAsk))
        result = false;
    } catch (...) {
      result = false;
      Failures.append(tr("The SQL tab \"%1\" was not saved: %2")
                          .arg(tab->FileNameCaption(), ExceptionMessage(std::current_exception())));
    }
  }
  return result;
}

void TQuenlorMainViewModel::BuildSQLFileList(QStringList& List) {
  List.clear();
  for (TQuenlorSQLViewModel* tab : SQLTabs())
    List.append(ScriptFileOf(tab));
}

// Order counts: stored files a, b against tabs b, a is a change. Without the start-up settings the
// answer is true, and StoreSQLFileList then does nothing.
bool TQuenlorMainViewModel::SQLFileListChanged() {
  auto startup = TryGetService<IQuenlorStartupSettings>();
  QStringList list;
  BuildSQLFileList(list);
  return !startup || list.join(QLatin1Char('\n')) != startup->SQLFiles().join(QLatin1Char('\n'));
}

void TQuenlorMainViewModel::StoreSQLFileList() {
  auto startup = TryGetService<IQuenlorStartupSettings>();
  if (!startup)
    return;
  QStringList list;
  BuildSQLFileList(list);
  startup->SetSQLFiles(list);
}

void TQuenlorMainViewModel::AutoSaveOpenFiles(bool IgnoreErrors) {
  auto uiSettings = TryGetService<IUISettings>();
  if (!uiSettings || !uiSettings->AutoSaveFiles())
    return;
  try {
    bool changed = false;
    if (HasUnsavedSQLTabs()) {
      QStringList failures;
      // False keeps SaveAs from asking anything, since this also runs whenever a query starts.
      SaveAllSQLTabs(false, failures);
      // Shown, not dropped: the tab stays unsaved and the next run tries again.
      for (const QString& failure : std::as_const(failures))
        ShowSessionWarning(failure);
      changed = true;
    }
    if (SQLFileListChanged()) {
      StoreSQLFileList();
      changed = true;
    }
    // Settings are written only when a tab or the file list needed storing, so starting a query
    // with nothing modified costs no write.
    if (changed)
      SaveSettings();
  } catch (...) {
    if (!IgnoreErrors)
      throw;
    ShowSessionWarning(tr("Auto-save failed: %1").arg(ExceptionMessage(std::current_exception())));
  }
}

// Passing true turns an auto-save error into a warning instead of letting it reach whoever started
// the query.
void TQuenlorMainViewModel::QueryStarted(QObject* /*Sender*/) { AutoSaveOpenFiles(true); }

// ---- Start and close -------------------------------------------------------------------------------

void TQuenlorMainViewModel::MainViewAfterInitialization(QObject* /*Sender*/) {
  // The automatic extensions go first so that they are registered before RestoreOpenDatabases
  // opens any connection.
  LoadAutoExtensions();
  ReopenSQLFiles();
  auto settings = TryGetService<IQuenlorBaseSettings>();
  if (settings && settings->RememberOpenDatabases())
    RestoreOpenDatabases();
}

void TQuenlorMainViewModel::StoreSession() {
  try {
    // When remembering databases is switched off, the stored list is left untouched, not cleared.
    auto settings = TryGetService<IQuenlorBaseSettings>();
    if (settings && settings->RememberOpenDatabases())
      SaveOpenDatabases();
    SaveAutoExtensions();
  } catch (...) {
    HandleException();
  }
}

// Looks at the data sets of the SQL and data tabs and asks one question for all of them. A null
// Database means every tab; otherwise only data sets on that database count. Returns false only on
// Cancel, and then nothing has been posted or dropped.
bool TQuenlorMainViewModel::ResolvePendingRowEdits(TDLSQLiteDatabase* Database) {
  QList<TDataSet*> editing;
  for (int i = 0; i < FViewModels->Count(); ++i) {
    TDataSet* dataSet = nullptr;
    if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(FViewModels->Items(i)))
      dataSet = sql->DataSet();
    else if (auto* data = qobject_cast<TQuenlorDataViewModel*>(FViewModels->Items(i)))
      dataSet = data->DataSet();
    if (Database) {
      auto* sqlDataSet = dynamic_cast<TDLSQLDataSet*>(dataSet);
      if (!sqlDataSet || sqlDataSet->Database() != Database)
        continue;
    }
    if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
      editing.append(dataSet);
  }
  if (editing.isEmpty())
    return true;
  const int choice = GetOptionDialog()->GetOption(tr("Pending changes"), tr("Apply pending changes?"),
                                                  {tr("Apply"), tr("Do not apply"), tr("Cancel")}, 0, 2);
  if (choice == 2)
    return false;
  // Dropped edits are cancelled here: closing a data set would post them.
  for (TDataSet* dataSet : std::as_const(editing))
    if (choice == 0)
      dataSet->Post();
    else
      dataSet->Cancel();
  return true;
}

void TQuenlorMainViewModel::ViewCloseQuery(QObject* /*Sender*/, bool* CanClose) {
  // If closing has already been refused, no questions are asked.
  if (!CanClose || !*CanClose)
    return;
  // Rows being edited in a result or in the data tab.
  if (!ResolvePendingRowEdits(nullptr)) {
    *CanClose = false;
    return;
  }

  // Transactions come after the row edits because a row posted above belongs to its open
  // transaction: Commit has to include it and Rollback has to undo it.
  QList<TDLSQLiteDatabaseExt*> inTransaction;
  for (int i = 0; i < FMetadataList->Count(); ++i)
    if (TDLSQLiteDatabaseExt* database = FMetadataList->Items(i)->Database())
      if (database->GetInTransaction())
        inTransaction.append(database);
  if (!inTransaction.isEmpty()) {
    const int choice = GetOptionDialog()->GetOption(tr("Active transaction"), tr("Commit or rollback active transactions?"),
                                                    {tr("Commit"), tr("Rollback"), tr("Cancel")}, 0, 2);
    if (choice == 2) {
      *CanClose = false;
      return;
    }
    for (TDLSQLiteDatabaseExt* database : std::as_const(inTransaction))
      if (choice == 0)
        database->Commit();
      else
        database->Rollback();
  }

  const bool unsaved = HasUnsavedSQLTabs();
  if (unsaved || SQLFileListChanged()) {
    enum { cSave, cDiscard, cCancel };
    // Save is the starting choice, so no question appears when auto-save is on or when only the
    // file list differs.
    int choice = cSave;
    auto uiSettings = TryGetService<IUISettings>();
    if (unsaved && !(uiSettings && uiSettings->AutoSaveFiles()))
      choice = GetOptionDialog()->GetOption(tr("Unsaved files"), tr("Save all modified files?"),
                                            {tr("Save"), tr("Discard"), tr("Cancel")}, cSave, cCancel);
    if (choice == cCancel) {
      *CanClose = false;
      return;
    }
    // A tab that could not be saved keeps the window open, so its text is not lost. Discard goes
    // past this point, and the file list is still stored below.
    if (choice == cSave && unsaved && !SaveAllSQLTabs()) {
      *CanClose = false;
      return;
    }
  }
  // Compared again after saving, because SaveAllSQLTabs can give untitled tabs their generated
  // names.
  if (SQLFileListChanged())
    StoreSQLFileList();
}
