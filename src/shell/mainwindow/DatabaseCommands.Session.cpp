// What carries the open databases from one run to the next: their aliases, keys, attached files,
// extensions and layouts; the automatic extensions. And the close query's questions about the
// databases. See docs/reopen-and-close.md.

#include "DatabaseCommands.h"
#include "DatabaseCommands.Private.h"

#include "BaseSettings.Intf.h"
#include "CommandContext.h"
#include "DataViewModel.h"
#include "DbCacheSettings.Intf.h"
#include "ExtensionFiles.h"
#include "Grid.StoppableWrite.h"
#include "MetadataList.h"
#include "SQLViewModel.h"
#include "SQLite3.DriverHack.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLite3.Types.h"
#include "StartupSteps.h"
#include "StoredKeys.h"
#include "System.FileTools.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.Wipe.h"
#include "UI.Dialogs.Intf.h"
#include "UI.ViewModel.h"

#include <QFileInfo>

using namespace DatabaseCommandsDetail;

namespace {

// "main" and "temp" are the connection's own schemas, never attached files.
bool IsOwnSchema(const QString& Name) {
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
    bool Auto = false;
  };
  QString FileName;
  QString AliasName;
  QString Key;
  bool ReadOnly = false;
  QString Layout;
  QList<TAttached> Attached;
  QList<TExtension> Extensions;
};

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

bool RememberKeys() {
  auto settings = TryGetService<IQuenlorBaseSettings>();
  return settings && settings->RememberEncryptionKeys();
}

TSQLite3DriverHackExtensions* ExtensionDriver() {
  return dynamic_cast<TSQLite3DriverHackExtensions*>(SQLite3DriverList().SQLite3Driver());
}

} // namespace

void TQuenlorDatabaseCommands::SaveOpenDatabases() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorDatabaseCommands.SaveOpenDatabases"));
  auto cacheSettings = TryGetService<IQuenlorDbCacheSettings>();
  if (!FContext.MetadataList() || !cacheSettings)
    return;
  const bool rememberKeys = RememberKeys();
  TDbCache* cache = cacheSettings->DbCache();
  cache->BeginUpdate();
  {
    auto endUpdate = ScopeExit([&] { cache->EndUpdate(); });
    cache->Clear();
    for (int i = 0; i < FContext.MetadataList()->Count(); ++i) {
      TDLSQLiteMetadata* metadata = FContext.MetadataList()->Items(i);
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
        WipeBytes(key);
      }
      item->SetExtensions(database->GetExtensions());
      item->SetLayout(FContext.MetadataList()->GetLayout(metadata->AliasName()));
      QStringList lines;
      database->GetDatabases(lines);
      for (const QString& line : std::as_const(lines)) {
        const QString schema = line.section(QLatin1Char('='), 0, 0);
        const QString file = line.section(QLatin1Char('='), 1);
        // An attached in-memory database has no file to attach again.
        if (IsOwnSchema(schema) || file.isEmpty())
          continue;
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
    // Those the engine in use could not open stay in the session.
    for (const TNotReopened& kept : FNotReopened) {
      if (FContext.MetadataList()->FindAlias(kept.Alias))
        continue;
      auto item = std::make_unique<TDbCacheItem>();
      item->SetFileName(kept.FileName);
      item->SetAliasName(kept.Alias);
      item->SetOpenReadOnly(kept.ReadOnly);
      if (rememberKeys)
        item->SetEncryptionKey(ProtectStoredKey(kept.Key));
      item->SetLayout(kept.Layout);
      for (int i = 0; i < kept.AttachedFiles.size(); ++i) {
        auto attached = std::make_unique<TDbItem>();
        attached->SetFileName(kept.AttachedFiles[i]);
        attached->SetAliasName(kept.AttachedSchemas.value(i));
        if (rememberKeys)
          attached->SetEncryptionKey(ProtectStoredKey(kept.AttachedKeys.value(i)));
        item->DbItems()->Add(attached.release());
      }
      cache->Add(item.release());
    }
  }
  // Layouts of databases no longer open, or of tables that are gone, would only grow the file.
  TColumnsCache* columns = cacheSettings->ColumnsCache();
  for (int i = columns->Count() - 1; i >= 0; --i) {
    const TColumnsCacheItem* item = columns->Items(i);
    TDLSQLiteMetadata* metadata = FContext.MetadataList()->FindAlias(item->AliasName());
    TMetadataBaseItem* object = nullptr;
    if (!metadata || !metadata->FindObject(item->TableName(), object))
      columns->Delete(i);
  }
}

void TQuenlorDatabaseCommands::RestoreOpenDatabases() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorDatabaseCommands.RestoreOpenDatabases"));
  auto cacheSettings = TryGetService<IQuenlorDbCacheSettings>();
  if (!FContext.MetadataList() || !cacheSettings)
    return;
  const QList<TStoredDatabase> entries = CopyDbCache(*cacheSettings->DbCache());
  for (const TStoredDatabase& entry : entries) {
    // The file being opened, for the message when it fails.
    QString opening = entry.FileName;
    try {
      if (!IsMemory(entry.FileName) && !QFileInfo::exists(entry.FileName))
        continue;
      if (StartupSteps().LeftOut(TStartupSteps::cDatabase, entry.FileName))
        continue;
      QByteArray key = ReadStoredKey(entry.Key);
      auto wipe = ScopeExit([&] { WipeBytes(key); });
      try {
        auto step = StartupSteps().Step(TStartupSteps::cDatabase, entry.FileName);
        FContext.MetadataList()->OpenDatabase(entry.FileName, entry.AliasName, entry.ReadOnly, key);
      } catch (...) {
        // A key that no longer fits, or none stored: the key road of opening asks.
        if (!NeedsKey(std::current_exception()) || !FContext.SupportsEncryption())
          throw;
        auto step = StartupSteps().Step(TStartupSteps::cDatabase, entry.FileName);
        OpenDatabase(entry.FileName, entry.AliasName, entry.ReadOnly);
      }
      TDLSQLiteMetadata* metadata = FContext.MetadataList()->FindAlias(entry.AliasName);
      TDLSQLiteDatabaseExt* database = metadata ? metadata->Database() : nullptr;
      if (!database || (!IsMemory(entry.FileName) && !SameFileName(database->GetFileName(), entry.FileName)))
        continue; // the key dialog was cancelled
      FContext.MetadataList()->SetLayout(entry.AliasName, entry.Layout);
      for (const TStoredDatabase::TExtension& extension : entry.Extensions) {
        if (extension.Auto || StartupSteps().LeftOut(TStartupSteps::cExtension, extension.FileName))
          continue;
        try {
          CheckExtensionFile(extension.FileName);
          TLogging::Log(QStringLiteral("Loading extension"), extension.FileName);
          auto step = StartupSteps().Step(TStartupSteps::cExtension, extension.FileName);
          database->LoadExtension(extension.FileName, extension.EntryPoint);
        } catch (...) {
          HandleException();
        }
      }
      for (const TStoredDatabase::TAttached& attached : entry.Attached) {
        opening = attached.FileName;
        QByteArray attachedKey = ReadStoredKey(attached.Key);
        auto wipeAttached = ScopeExit([&] { WipeBytes(attachedKey); });
        database->Attachments().Attach(attached.FileName, attached.AliasName, attachedKey);
      }
      if (!entry.Attached.isEmpty())
        metadata->Refresh();
    } catch (Exception& error) {
      // Several files may come back at start-up: the message says which one failed.
      error.SetMessage(tr("The database %1 could not be opened again:").arg(opening) + QLatin1Char('\n') +
                       error.Message());
      HandleException();
    } catch (...) {
      HandleException();
    }
  }
}

void TQuenlorDatabaseCommands::SaveAutoExtensions() {
  auto cacheSettings = TryGetService<IQuenlorDbCacheSettings>();
  TSQLite3DriverHackExtensions* driver = ExtensionDriver();
  if (!cacheSettings || !driver)
    return;
  cacheSettings->AutoExtensions()->Assign(&driver->AutoExtensions());
}

void TQuenlorDatabaseCommands::LoadAutoExtensions() {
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
    if (StartupSteps().LeftOut(TStartupSteps::cExtension, fileName))
      continue;
    try {
      CheckExtensionFile(fileName);
      TLogging::Log(QStringLiteral("Registering automatic extension"), fileName);
      auto step = StartupSteps().Step(TStartupSteps::cExtension, fileName);
      driver->sqlite3drv_auto_load_extension(fileName, entryPoint);
    } catch (...) {
      HandleException();
    }
  }
}

// ---- Close -----------------------------------------------------------------------------------------

bool TQuenlorDatabaseCommands::ResolvePendingRowEdits(TDLSQLiteDatabase* Database) {
  QList<TDataSet*> editing;
  for (int i = 0; i < FContext.ViewModels()->Count(); ++i) {
    TDataSet* dataSet = nullptr;
    if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(FContext.ViewModels()->Items(i)))
      dataSet = sql->DataSet();
    else if (auto* data = qobject_cast<TQuenlorDataViewModel*>(FContext.ViewModels()->Items(i)))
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
  for (TDataSet* dataSet : std::as_const(editing)) {
    if (choice != 0) {
      dataSet->Cancel();
      continue;
    }
    try {
      dataSet->Post();
    } catch (...) {
      // A post that failed keeps its record pending, and the closing stops with its error. One that
      // wrote its row and failed after that is done: the user is told, and the closing goes on.
      if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
        throw;
      HandleException();
    }
  }
  return true;
}

bool TQuenlorDatabaseCommands::ResolveOpenTransactions(TDLSQLiteDatabase* Database) {
  QList<TDLSQLiteDatabaseExt*> inTransaction;
  for (int i = 0; i < FContext.MetadataList()->Count(); ++i)
    if (TDLSQLiteDatabaseExt* database = FContext.MetadataList()->Items(i)->Database())
      if ((!Database || database == Database) && database->GetInTransaction())
        inTransaction.append(database);
  if (inTransaction.isEmpty())
    return true;
  const int choice = GetOptionDialog()->GetOption(tr("Active transaction"), tr("Commit or rollback active transactions?"),
                                                  {tr("Commit"), tr("Rollback"), tr("Cancel")}, 0, 2);
  if (choice == 2)
    return false;
  const bool commit = choice == 0;
  QStringList ended;
  for (TDLSQLiteDatabaseExt* database : std::as_const(inTransaction)) {
    EndTransaction(database, commit, ended);
    ended.append(database->GetAliasName());
  }
  return true;
}

void TQuenlorDatabaseCommands::EndTransaction(TDLSQLiteDatabase* Database, bool Commit, const QStringList& Ended) {
  try {
    // Another program's lock is waited for as the program's other writes wait: stoppably.
    TStoppableWrite write(Database);
    if (Commit)
      Database->Commit();
    else
      // A ROLLBACK never waits for another program's lock, and neither does the program's look at
      // the file after it: under another program's exclusive lock the user would wait out the whole
      // timeout for a read that is put off anyway (the next check tells the views).
      WithoutBusyWait(Database, [Database] { Database->Rollback(); });
  } catch (Exception& E) {
    E.SetMessage(TransactionEndFailure(Database, Commit, Ended, E));
    throw;
  }
}

QString TQuenlorDatabaseCommands::TransactionEndFailure(TDLSQLiteDatabase* Database, bool Commit,
                                                       const QStringList& Ended, const Exception& Failure) {
  // What became of the changes: a failed COMMIT may have made the engine roll the transaction back
  // (an I/O error, a full disk), or left it open with everything in it (another program's lock).
  const QString alias = Database->GetAliasName();
  QString text = CouldNotMessage((Commit ? QStringLiteral("commit the transaction of %1")
                                         : QStringLiteral("roll back the transaction of %1"))
                                     .arg(alias),
                                 Failure);
  if (Database->GetConnected() && Database->GetInTransaction())
    text += Commit ? QStringLiteral("\nThe transaction is still open: its changes are kept, not yet saved.")
                   : QStringLiteral("\nThe transaction is still open.");
  else if (Commit)
    text += QStringLiteral("\nThe database engine rolled the transaction back: its changes are lost.");
  if (!Ended.isEmpty())
    text += (Commit ? QStringLiteral("\nCommitted before: %1.") : QStringLiteral("\nRolled back before: %1."))
                .arg(Ended.join(QStringLiteral(", ")));
  return text;
}

bool TQuenlorDatabaseCommands::MayCloseDatabases() {
  // Rows being edited in a result or in the data tab, then open transactions.
  return ResolvePendingRowEdits(nullptr) && ResolveOpenTransactions(nullptr);
}
