#include "DatabaseCommands.h"
#include "CommandIds.h"
#include "DatabaseCommands.Private.h"

#include "AppFolders.h"
#include "BaseSettings.Intf.h"
#include "CommandContext.h"
#include "Data.BinaryTools.h"
#include "Data.QuoteTools.h"
#include "DataTransferWizard.Intf.h"
#include "DatabaseFiles.h"
#include "Grid.StoppableRun.h"
#include "Grid.StoppableWrite.h"
#include "DbCommon.TypeMappingExt.h"
#include "DbCacheSettings.Intf.h"
#include "Dialogs.GenericTextInput.h"
#include "Dialogs.PasswordInput.h"
#include "CommandQuestions.h"
#include "EngineLibraries.h"
#include "EngineReloadQuestion.h"
#include "KeyValueSettings.Intf.h"
#include "Localization.h"
#include "MetadataList.h"
#include "ObjectEditor.Base.h"
#include "PickAlias.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Types.h"
#include "SchemaObjects.h"
#include "Splash.h"
#include "System.FileTools.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.Wipe.h"
#include "UI.OpenDialog.Intf.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <exception>
#include <functional>

using namespace DatabaseCommandsDetail;

namespace {

QByteArray DefaultEncryptionKey() {
  const std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>();
  if (!settings)
    return QByteArray();
  QString text = settings->DefaultEncryptionKey();
  auto wipe = ScopeExit([&] { WipeText(text); });
  try {
    return text.isEmpty() ? QByteArray() : TextToBytes(text);
  } catch (const Exception&) {
    // A setting that is no key is no key to try; the open's own error tells more.
    return QByteArray();
  }
}

// Asks for a key; false when cancelled.
bool AskEncryptionKey(const QString& FileName, const QString& Caller, QByteArray& Key) {
  CloseSplash(Caller);
  QString text;
  auto wipe = ScopeExit([&] { WipeText(text); });
  if (!ExecutePasswordInput(Localize(QStringLiteral("File is encrypted or not a database")) + QStringLiteral(": ") +
                                QFileInfo(FileName).fileName(),
                            Localize(QStringLiteral("Enter Encryption Key")), QString(), text, false))
    return false;
  Key = TextToBytes(text);
  return true;
}

// Runs Attempt without a key, then with the default key, then with typed keys, as the file header
// and the errors allow. The error raised is the first attempt's unless a key attempt failed for
// another reason than a missing key, which is then the more telling one. False when the user
// cancelled the key dialog.
bool RetryWithKeys(const QString& FileName, bool EngineHasKeys, const QString& Caller,
                   const std::function<void(const QByteArray&)>& Attempt) {
  std::exception_ptr error;
  try {
    Attempt(QByteArray());
    return true;
  } catch (...) {
    error = std::current_exception();
  }
  if (!NeedsKey(error))
    std::rethrow_exception(error);
  QByteArray key = DefaultEncryptionKey();
  auto wipe = ScopeExit([&] { WipeBytes(key); });
  // Whether the key opened it; a failure a key does not answer goes on.
  const auto opens = [&Attempt](const QByteArray& Key) {
    try {
      Attempt(Key);
      return true;
    } catch (...) {
      if (!NeedsKey(std::current_exception()))
        throw;
      return false;
    }
  };
  if (!key.isEmpty() && opens(key))
    return true;
  // A file of the old format is no encrypted file: no key opens it.
  if (!EngineHasKeys || GetSQLiteFileVersion(FileName) == 2)
    std::rethrow_exception(error);
  for (;;) {
    WipeBytes(key);
    if (!AskEncryptionKey(FileName, Caller, key))
      return false;
    if (opens(key))
      return true;
  }
}

} // namespace

TQuenlorDatabaseCommands::TQuenlorDatabaseCommands(IQuenlorCommandContext& Context, QObject* Parent)
    : QObject(Parent), FContext(Context) {}

TQuenlorDatabaseCommands::~TQuenlorDatabaseCommands() {
  for (TNotReopened& database : FNotReopened) {
    WipeBytes(database.Key);
    for (QByteArray& key : database.AttachedKeys)
      WipeBytes(key);
  }
}

// ---- Aliases --------------------------------------------------------------------------------------

QString TQuenlorDatabaseCommands::MakeDefaultAlias(const QString& FileName, const QStringList& UsedNames) {
  return ::MakeDefaultAlias(FileName, UsedNames);
}

bool TQuenlorDatabaseCommands::PickAlias(QString& Alias, const QStringList& UsedNames) {
  const TObjectEditor* editor = TObjectEditor::EditorClass();
  Assert(editor != nullptr, QStringLiteral("No object editor class"));
  auto model = std::make_unique<TPickAlias>();
  model->SetAlias(Alias);
  auto context = std::make_shared<TPickAliasContext>();
  context->Aliases = UsedNames;
  context->DefaultAlias = Alias;
  context->AcceptSameValue = true;
  if (!editor->EditObject(model.get(), context))
    return false;
  Alias = model->Alias();
  return true;
}

bool TQuenlorDatabaseCommands::ChooseAlias(const QString& FileName, QString& Alias, const QStringList& UsedNames) {
  Alias.clear();
  QString proposed = MakeDefaultAlias(FileName, UsedNames);
  const std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>();
  if (!settings || settings->UseDefaultAlias()) {
    Alias = proposed;
    return true;
  }
  if (!PickAlias(proposed, UsedNames))
    return false;
  Alias = proposed;
  return true;
}

// ---- Opening --------------------------------------------------------------------------------------

bool TQuenlorDatabaseCommands::OpenDatabaseWithKey(const QString& FileName, const QString& Alias, bool ReadOnly,
                                                const QByteArray& Key) {
  QString alias = Alias;
  if (alias.isEmpty() && (IsMemory(FileName) || !FContext.MetadataList()->GetMetadata(FileName))) {
    QStringList used;
    FContext.GetAliasNames(used);
    if (!ChooseAlias(FileName, alias, used))
      return false;
  }
  FContext.MetadataList()->OpenDatabase(FileName, alias, ReadOnly, Key);
  if (const std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>()) {
    QStringList recent = settings->RecentDatabases();
    AddRecentItem(FileName, recent);
    settings->SetRecentDatabases(recent);
  }
  return true;
}

void TQuenlorDatabaseCommands::OpenDatabase(const QString& FileName, const QString& Alias, bool ReadOnly) {
  auto log = TLogging::BeginProc(QStringLiteral("TQuenlorDatabaseCommands.OpenDatabase"), FileName);
  // The alias is asked once, not again before each key.
  QString alias = Alias;
  if (alias.isEmpty() && (IsMemory(FileName) || !FContext.MetadataList()->GetMetadata(FileName))) {
    QStringList used;
    FContext.GetAliasNames(used);
    if (!ChooseAlias(FileName, alias, used))
      return;
  }
  RetryWithKeys(FileName, FContext.SupportsEncryption(), QStringLiteral("TQuenlorDatabaseCommands.OpenDatabase"),
                [&](const QByteArray& Key) { OpenDatabaseWithKey(FileName, alias, ReadOnly, Key); });
}

void TQuenlorDatabaseCommands::AttachDatabase(const QString& FileName) {
  auto log = TLogging::BeginProc(QStringLiteral("TQuenlorDatabaseCommands.AttachDatabase"), FileName);
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  Assert(metadata && metadata->Database(), QStringLiteral("No current database to attach to"));
  QStringList used;
  FContext.GetDatabaseNames(used);
  QString alias;
  if (!ChooseAlias(FileName, alias, used))
    return;
  QPointer<TDLSQLiteDatabaseExt> database = metadata->Database();
  RetryWithKeys(FileName, FContext.SupportsEncryptionV2(), QStringLiteral("TQuenlorDatabaseCommands.AttachDatabase"),
                [&](const QByteArray& Key) {
                  // The key dialog runs the event loop: the database may have been closed meanwhile.
                  if (!database)
                    throw Exception(tr("The database was closed"));
                  // The engine reads the attached file's schema: another program's lock on that file
                  // is waited for as the program's writes wait, with the window's Stop.
                  const TStoppableWrite wait(database);
                  try {
                    database->Attachments().Attach(FileName, alias, Key);
                  } catch (...) {
                    RaiseCouldNot(tr("attach ") + QFileInfo(FileName).fileName(), true);
                  }
                });
}

QString TQuenlorDatabaseCommands::PromptDatabaseFileName(bool FileMustExist, const QString& Title) {
  const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  if (!Title.isEmpty())
    dialog->SetTitle(Title);
  const std::shared_ptr<IKeyValueSettings> keyValues = TryGetService<IKeyValueSettings>();
  dialog->SetDefaultExt(GetDefaultDatabaseExtension());
  dialog->SetFilter(BuildDatabaseFileFilter());
  if (keyValues)
    dialog->SetInitialDir(keyValues->GetValues(QStringLiteral("LastDatabaseFolder")));
  if (FileMustExist)
    dialog->SetOptions(dialog->GetOptions() | ofFileMustExist);
  if (!dialog->Execute())
    return QString();
  const QString fileName = dialog->GetFileName();
  if (keyValues)
    keyValues->SetValues(QStringLiteral("LastDatabaseFolder"),
                         IncludeTrailingPathDelimiter(QFileInfo(fileName).absolutePath()));
  return fileName;
}

void TQuenlorDatabaseCommands::acFileOpenExecute(QObject* /*Sender*/) {
  const QString fileName = PromptDatabaseFileName(true);
  if (!fileName.isEmpty())
    OpenDatabase(fileName, QString(), false);
}

void TQuenlorDatabaseCommands::acFileNewExecute(QObject* /*Sender*/) {
  const QString fileName = PromptDatabaseFileName(false, tr("New Database"));
  if (fileName.isEmpty())
    return;
  if (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink())
    throw EInOutError(tr("File already exists:") + QLatin1Char(' ') + fileName);
  // Made exclusively: a file that appeared since the check above is refused, never truncated.
  CreateEmptyFile(fileName);
  OpenDatabaseWithKey(fileName, QString(), false, QByteArray());
}

void TQuenlorDatabaseCommands::acFileNewMemoryExecute(QObject* /*Sender*/) {
  OpenDatabaseWithKey(cMemory, QString(), false, QByteArray());
}

void TQuenlorDatabaseCommands::acFileOpenDemoExecute(QObject* /*Sender*/) {
  // The common data folder's copy, else the one the build puts beside the program. A missing file is
  // reported: opening it would make an empty database in its place.
  const QString name = QStringLiteral("Data/dbdemos.db3");
  const QString common = AppFolders()->GetCommonDataPath() + name;
  for (const QString& fileName : {common, ApplicationExeFolder() + name})
    if (QFileInfo(fileName).isFile()) {
      OpenDatabaseWithKey(fileName, QString(), false, QByteArray());
      return;
    }
  ShowFileNotFound(common);
}

void TQuenlorDatabaseCommands::acFileAttachExecute(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  if (!metadata || !metadata->Database())
    return;
  const QString fileName = PromptDatabaseFileName(true);
  if (!fileName.isEmpty())
    AttachDatabase(fileName);
}

void TQuenlorDatabaseCommands::acFileDetachExecute(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  if (!metadata || !metadata->Database())
    return;
  QStringList names;
  metadata->Database()->GetDatabaseNames(names);
  QStringList attached;
  for (const QString& name : names)
    if (name.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0 &&
        name.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0)
      attached.append(name);
  if (attached.isEmpty())
    return;
  const TObjectEditor* editor = TObjectEditor::EditorClass();
  Assert(editor != nullptr, QStringLiteral("No object editor class"));
  auto model = std::make_unique<TSelectAttachedDatabase>();
  model->SetAlias(attached.first());
  auto context = std::make_shared<TSelectAttachedDatabaseContext>();
  context->Aliases = attached;
  context->AcceptSameValue = true;
  QPointer<TDLSQLiteDatabaseExt> database = metadata->Database();
  if (editor->EditObject(model.get(), context) && database)
    database->Attachments().Detach(model->Alias());
}

void TQuenlorDatabaseCommands::acFileCloseExecute(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  // Not while a run goes or the engine is inside one of the database's statements: no question opens
  // inside the run, and no COMMIT or ROLLBACK runs nested in its statement.
  if (!metadata || !metadata->Database() || RunInProgress() || metadata->Database()->StatementRunning())
    return;
  // Closing would roll an open transaction back: the user decides, as when the window closes.
  QPointer<TDLSQLiteMetadata> closing = metadata;
  if (!ResolvePendingRowEdits(metadata->Database()) || !closing || !ResolveOpenTransactions(closing->Database()))
    return;
  // The questions run the event loop: the database may have gone meanwhile.
  if (!closing || FContext.CurrentMetadata() != closing)
    return;
  if (auto cache = TryGetService<IQuenlorDbCacheSettings>())
    cache->ColumnsCache()->ClearAlias(metadata->AliasName());
  FContext.MetadataList()->CloseCurrentDatabase();
}

void TQuenlorDatabaseCommands::acFileCloseAllExecute(QObject* /*Sender*/) {
  if (RunInProgress() || FContext.MetadataList()->StatementRunning() || !MayCloseDatabases())
    return;
  if (auto cache = TryGetService<IQuenlorDbCacheSettings>())
    cache->ColumnsCache()->Clear();
  FContext.MetadataList()->CloseAllDatabases();
}

void TQuenlorDatabaseCommands::acFileRenameAliasExecute(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  if (!metadata || !metadata->Database())
    return;
  const QString old = metadata->AliasName();
  QString alias = old;
  QStringList used;
  FContext.GetAliasNames(used);
  QPointer<TDLSQLiteMetadata> renamed = metadata;
  if (!PickAlias(alias, used) || !renamed || alias == old)
    return;
  if (auto cache = TryGetService<IQuenlorDbCacheSettings>())
    cache->ColumnsCache()->RenameAlias(old, alias);
  renamed->Database()->SetAliasName(alias);
  FContext.UpdateDatabaseDescription();
}

void TQuenlorDatabaseCommands::acDataTransferWizardExecute(QObject* /*Sender*/) {
  const std::shared_ptr<IDataTransferWizard> wizard = GetService<IDataTransferWizard>();
  wizard->SetMetadataList(FContext.MetadataList());
  wizard->Execute();
}

// ---- The recent list, the command line -------------------------------------------------------------

void TQuenlorDatabaseCommands::OpenRecentDatabase(QObject* /*Sender*/, const QString& FileName) {
  if (!IsMemory(FileName) && !QFileInfo::exists(FileName)) {
    ShowFileNotFound(FileName);
    return;
  }
  OpenDatabase(FileName, QString(), false);
}

QString TQuenlorDatabaseCommands::CommandLineDatabase(const QStringList& Arguments) {
  // Switches ("-ns") name no file and do not count.
  QStringList files;
  for (const QString& argument : Arguments)
    if (argument.compare(QLatin1String("-ns"), Qt::CaseInsensitive) != 0)
      files.append(argument);
  if (files.size() != 1 || !QFileInfo(files.first()).isFile())
    return QString();
  return files.first();
}

void TQuenlorDatabaseCommands::ReportCommandLineRefusal(const QStringList& Arguments) {
  QStringList files;
  for (const QString& argument : Arguments)
    if (argument.compare(QLatin1String("-ns"), Qt::CaseInsensitive) != 0)
      files.append(argument);
  if (files.isEmpty())
    return;
  // A start that names files and opens nothing says why, or the user is left guessing. Reported like
  // a file that does not open: after the window shows, and the start goes on.
  try {
    if (files.size() > 1)
      throw Exception(tr("Only one database file can be opened from the command line; nothing was opened:") +
                      QStringLiteral("\n\n") + files.join(QLatin1Char('\n')));
    throw EInOutError(Localize(QStringLiteral("File not found")) + QStringLiteral(":\n\n") + files.first());
  } catch (...) {
    HandleException();
  }
}

void TQuenlorDatabaseCommands::OpenCommandLineDatabase() { InstanceStarted(this, QCoreApplication::arguments().mid(1)); }

void TQuenlorDatabaseCommands::InstanceStarted(QObject* /*Sender*/, const QStringList& Arguments) {
  const QString fileName = CommandLineDatabase(Arguments);
  if (fileName.isEmpty()) {
    ReportCommandLineRefusal(Arguments);
    return;
  }
  if (TDLSQLiteMetadata* open = FContext.MetadataList()->FindAliasByFileName(fileName)) {
    FContext.MetadataList()->SetCurrentMetadata(open);
    return;
  }
  try {
    OpenDatabase(fileName, QString(), false);
  } catch (...) {
    // Reported, not raised: a start-up goes on when its database does not open.
    HandleException();
  }
}

void TQuenlorDatabaseCommands::DatabaseFileReplaced(QObject* Database) {
  auto* database = qobject_cast<TDLSQLiteDatabaseExt*>(Database);
  if (!database || !database->GetConnected())
    return;
  const QString fileName = database->GetFileName();
  // The connection still holds the old file: what it shows is no longer on disk, and a write either
  // fails or goes where nobody will find it.
  if (!QFileInfo(fileName).isFile()) {
    ShowCommandWarning(tr("The file %1 was moved or deleted by another program. The window shows the database as it "
                          "was; changes to it are not saved in any file you can see.")
                           .arg(fileName));
    return;
  }
  QPointer<TDLSQLiteDatabaseExt> guard = database;
  if (!ConfirmCommand(tr("The file %1 was replaced by another program. The window still shows the database as it "
                         "was, and changes to it would not reach the new file.\n\nOpen the new file now?")
                          .arg(fileName)))
    return;
  if (guard)
    ReloadConnection(guard);
}

// ---- Transactions and savepoints -------------------------------------------------------------------

void TQuenlorDatabaseCommands::acBeginTransactionExecute(QObject* /*Sender*/) {
  TDLSQLiteDatabaseExt* database = FContext.CurrentMetadata() ? FContext.CurrentMetadata()->Database() : nullptr;
  if (database && database->GetConnected() && !database->GetInTransaction())
    database->BeginTransaction();
  FContext.ScheduleEnableActions();
}

void TQuenlorDatabaseCommands::acCommitExecute(QObject* /*Sender*/) {
  TDLSQLiteDatabaseExt* database = FContext.CurrentMetadata() ? FContext.CurrentMetadata()->Database() : nullptr;
  auto enable = ScopeExit([this] { FContext.ScheduleEnableActions(); });
  if (database && database->GetConnected() && database->GetInTransaction())
    EndTransaction(database, true);
}

void TQuenlorDatabaseCommands::acRollbackExecute(QObject* /*Sender*/) {
  TDLSQLiteDatabaseExt* database = FContext.CurrentMetadata() ? FContext.CurrentMetadata()->Database() : nullptr;
  auto enable = ScopeExit([this] { FContext.ScheduleEnableActions(); });
  if (database && database->GetConnected() && database->GetInTransaction())
    EndTransaction(database, false);
}

bool TQuenlorDatabaseCommands::PromptSavepointName(QString& Name) {
  Name.clear();
  return ExecuteTextInput(tr("Savepoint"), tr("Savepoint name"), {}, Name);
}

void TQuenlorDatabaseCommands::acSavepointExecute(QObject* /*Sender*/) {
  TDLSQLiteDatabaseExt* database = FContext.CurrentMetadata() ? FContext.CurrentMetadata()->Database() : nullptr;
  if (!database || !database->GetConnected())
    return;
  QString name;
  if (!PromptSavepointName(name))
    return;
  // The typed text is a name, never SQL: quoted whole, whatever quotes or semicolons it holds.
  database->Execute(QStringLiteral("SAVEPOINT ") + QuoteRawIdentifier(name));
  FContext.ScheduleEnableActions();
}

namespace {

// The savepoint the user picks among the open ones (or types); false when cancelled.
bool PickSavepoint(const TDLSQLiteDatabase* Database, QString& Name) {
  QStringList names;
  for (int i = 0; i < Database->SavepointCount(); ++i)
    names.append(UnquoteIdentifier(Database->GetSavepoint(i)));
  Name = names.size() == 1 ? names.front() : QString();
  return ExecuteTextInput(Localize(QStringLiteral("Savepoint")), Localize(QStringLiteral("Savepoint name")), names,
                          Name);
}

// Runs Verb (RELEASE, ROLLBACK TO) on the savepoint the user picks on the current connection.
void EndAtPickedSavepoint(IQuenlorCommandContext& Context, const QString& Verb) {
  TDLSQLiteDatabaseExt* database = Context.CurrentMetadata() ? Context.CurrentMetadata()->Database() : nullptr;
  if (!database || !database->GetConnected())
    return;
  QString name;
  if (!PickSavepoint(database, name))
    return;
  // The chosen text is a name, never SQL: quoted whole, one statement.
  ExecuteSingleStatement(database, Verb + QuoteRawIdentifier(name));
  Context.ScheduleEnableActions();
}

} // namespace

void TQuenlorDatabaseCommands::ReleaseSavepoint() { EndAtPickedSavepoint(FContext, QStringLiteral("RELEASE ")); }

void TQuenlorDatabaseCommands::RollbackToSavepoint() { EndAtPickedSavepoint(FContext, QStringLiteral("ROLLBACK TO ")); }

void TQuenlorDatabaseCommands::acReleaseSavepointExecute(QObject* /*Sender*/) { ReleaseSavepoint(); }

void TQuenlorDatabaseCommands::acRollbackToSavepointExecute(QObject* /*Sender*/) { RollbackToSavepoint(); }

// ---- The engine library --------------------------------------------------------------------------

bool TQuenlorDatabaseCommands::MayReloadEngine() const {
  // Closing every connection rolls an open transaction back and empties every in-memory database:
  // the user decides whether that may happen.
  bool losesData = false;
  for (int i = 0; i < FContext.MetadataList()->Count() && !losesData; ++i) {
    TDLSQLiteDatabaseExt* database = FContext.MetadataList()->Items(i)->Database();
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

bool TQuenlorDatabaseCommands::ReloadEngine(const QString& Value, bool& Loaded) {
  Loaded = false;
  // A bare name is looked for beside the executable, as the driver does; an absolute path as it is.
  // The system's engines (the options offer them by their bare names) are found by the loader, not
  // in a folder.
  const QString path = QFileInfo(Value).isAbsolute() ? Value : ApplicationExeFolder() + Value;
  if (!QFileInfo::exists(path) && Value != cSystemSQLiteLibrary && !SystemEngineLibraryNames().contains(Value))
    return false;
  if (!MayReloadEngine())
    return false;
  QString alias;
  QString item;
  FContext.MetadataList()->GetCurrentItemName(alias, item);
  auto selectAgain = ScopeExit([&] { FContext.MetadataList()->SelectItem(alias, item); });
  // No connection may outlive the library it was opened with: all close, and open again with the new
  // one, each with its keys and attached files, which are held here in memory only for the switch (no
  // key is asked again, and the stored list of open databases is not touched).
  struct TOpened {
    QString FileName;
    QString Alias;
    bool ReadOnly;
    QByteArray Key;
    QList<TAttachedFile> Attached;
    // The query builder's diagram of the database: closing forgets it.
    QString Layout;
  };
  QList<TOpened> opened;
  for (int i = 0; i < FContext.MetadataList()->Count(); ++i) {
    const TDLSQLiteDatabaseExt* database = FContext.MetadataList()->Items(i)->Database();
    if (!database)
      continue;
    TOpened entry{database->GetFileName(), FContext.MetadataList()->Items(i)->AliasName(), database->GetOpenReadOnly(),
                  database->GetEncryptionKeys(QStringLiteral("main")), AttachedFiles(database),
                  FContext.MetadataList()->GetLayout(FContext.MetadataList()->Items(i)->AliasName())};
    opened.append(entry);
  }
  // Those an earlier engine could not open are tried again with this one.
  for (const TNotReopened& database : std::as_const(FNotReopened)) {
    TOpened entry{database.FileName, database.Alias, database.ReadOnly, database.Key, {}, database.Layout};
    for (int i = 0; i < database.AttachedFiles.size(); ++i)
      entry.Attached.append({database.AttachedSchemas.value(i), database.AttachedFiles.value(i),
                             database.AttachedKeys.value(i)});
    opened.append(entry);
  }
  FNotReopened.clear();
  auto wipeKeys = ScopeExit([&opened] {
    for (TOpened& database : opened) {
      WipeBytes(database.Key);
      for (TAttachedFile& attached : database.Attached)
        WipeBytes(attached.Key);
    }
  });
  FContext.MetadataList()->CloseAllDatabases();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  const QString previous = driver->DriverLoaded() ? driver->sqlite3drv_filename() : QString();
  if (driver->sqlite3drv_load_library(Value)) {
    Loaded = true;
  } else if (!previous.isEmpty()) {
    // A library that does not load leaves the working one in place.
    driver->sqlite3drv_load_library(previous);
  }
  for (const TOpened& database : std::as_const(opened)) {
    try {
      // In place before the database opens, so that the query builder finds it when it follows.
      FContext.MetadataList()->SetLayout(database.Alias, database.Layout);
      FContext.MetadataList()->OpenDatabase(database.FileName, database.Alias, database.ReadOnly, database.Key);
      TDLSQLiteMetadata* metadata = FContext.MetadataList()->FindAlias(database.Alias);
      TDLSQLiteDatabaseExt* connection = metadata ? metadata->Database() : nullptr;
      for (const TAttachedFile& attached : database.Attached)
        if (connection)
          connection->Attachments().Attach(attached.FileName, attached.Schema, attached.Key);
      if (metadata && !database.Attached.isEmpty())
        metadata->Refresh();
    } catch (...) {
      // One database that does not open again does not keep the others closed, and it stays in the
      // session for an engine that can open it.
      const bool open = FContext.MetadataList()->FindAlias(database.Alias) != nullptr;
      if (!open) {
        TNotReopened kept{database.FileName, database.Alias, database.ReadOnly, database.Key, {}, {}, {}, database.Layout};
        for (const TAttachedFile& attached : database.Attached) {
          kept.AttachedSchemas.append(attached.Schema);
          kept.AttachedFiles.append(attached.FileName);
          kept.AttachedKeys.append(attached.Key);
        }
        FNotReopened.append(kept);
      }
      try {
        throw;
      } catch (Exception& error) {
        if (!open)
          error.SetMessage(tr("The database %1 could not be opened with this SQLite library:").arg(database.FileName) +
                           QLatin1Char('\n') + error.Message() + QLatin1Char('\n') +
                           tr("It stays in the session and opens again with a library that can read it."));
        HandleException();
      } catch (...) {
        HandleException();
      }
    }
  }
  return true;
}

// ---- The engine library and its type mappings --------------------------------------------------------

QString TQuenlorDatabaseCommands::LoadStartupEngine() {
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  auto settings = TryGetService<IQuenlorBaseSettings>();
  const QString named = settings ? settings->SQLiteLibrary() : QString();
  if (!named.isEmpty() && driver->sqlite3drv_load_library(named))
    return QString();
  const QString reason = named.isEmpty() ? QString() : driver->LastLoadError();
  // A library that is gone (or no longer an engine) must not leave the program without one: the
  // default choice follows, and the setting then names what is really in use, which is what the
  // options show and what choosing another library there changes.
  QString used;
  // Loading a library runs its code: only libraries named as the engine are tried.
  QStringList candidates;
  GetSQLiteDrivers(QString(), EngineLibraryNameFilters(), candidates, nullptr);
  candidates.append(cSystemSQLiteLibrary);
  for (const QString& name : std::as_const(candidates))
    if (name != named && driver->sqlite3drv_load_library(name)) {
      used = name;
      if (settings)
        settings->SetSQLiteLibrary(name);
      break;
    }
  if (named.isEmpty())
    return QString();
  const QString failed = tr("The SQLite library \"%1\" could not be loaded.").arg(named);
  const QString instead = used.isEmpty() ? tr("No other SQLite library could be loaded.")
                                         : tr("\"%1\" is used instead.").arg(used);
  return failed + QLatin1Char('\n') + reason + QLatin1Char('\n') + instead;
}

void TQuenlorDatabaseCommands::ApplyTypeMappings(const TDLTypeMappingsExt& Mappings) {
  QString alias;
  QString item;
  FContext.MetadataList()->GetCurrentItemName(alias, item);
  try {
    for (int i = 0; i < FContext.MetadataList()->Count(); ++i) {
      TDLSQLiteMetadata* metadata = FContext.MetadataList()->Items(i);
      if (TDLSQLiteDatabaseExt* database = metadata->Database()) {
        TDLTypeMappings mappings;
        Mappings.AssignTo(mappings);
        database->SetTypeMappings(mappings);
      }
      metadata->Refresh();
    }
  } catch (...) {
    FContext.MetadataList()->SelectItem(alias, item);
    throw;
  }
  FContext.MetadataList()->SelectItem(alias, item);
}

// ---- Command states -------------------------------------------------------------------------------

int TQuenlorDatabaseCommands::AttachedDatabaseCount(const TDLSQLiteDatabaseExt* Database) {
  if (!Database)
    return 0;
  QStringList lines;
  Database->GetDatabases(lines);
  int count = 0;
  for (const QString& line : std::as_const(lines)) {
    const QString name = line.section(QLatin1Char('='), 0, 0);
    if (name.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0 &&
        name.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0)
      ++count;
  }
  return count;
}

void TQuenlorDatabaseCommands::UpdateCommandStates(const TCommandTerms& Terms) {
  TDroqActionList* actions = FContext.Actions();
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  TDLSQLiteDatabaseExt* database = metadata ? metadata->Database() : nullptr;
  const bool nm = !Terms.M;
  const bool D = Terms.D;
  const bool O = FContext.MetadataList() && FContext.MetadataList()->Count() > 0;
  const bool Tx = D && database->GetInTransaction();
  const bool NTx = D && !Tx;
  const bool Sp = D && database->SavepointCount() > 0;
  const bool At = D && AttachedDatabaseCount(database) > 0;
  const bool CE = FContext.CurrentExtension() != nullptr;
  // A new in-memory database becomes current like an opened file: with a designer's changes pending
  // it would leave the form applying to a database the window no longer shows.
  EnableCommands(actions, {Cmd::acFileNew, Cmd::acFileNewMemory, Cmd::acFileOpen, Cmd::acFileOpenDemo, Cmd::acLoadExtension}, nm);
  EnableCommands(actions, {Cmd::acFileClose, Cmd::acFileCloseAll}, O && nm);
  // The engine refuses to rewrite a read-only database.
  const bool RO = D && database->Attachments().GetDatabaseReadOnly(QStringLiteral("main"));
  EnableCommands(actions,
                 {Cmd::acDatabaseRefresh, Cmd::acIntegrityCheck, Cmd::acFileRenameAlias, Cmd::acFileAttach, Cmd::acSavepoint,
                  Cmd::acDataTransferWizard},
                 D && nm);
  EnableCommands(actions, {Cmd::acVacuum, Cmd::acReindexAllTables}, D && nm && !RO);
  EnableCommands(actions, {Cmd::acFileDetach}, At && nm);
  EnableCommands(actions, {Cmd::acUnloadExtension}, CE && nm);
  EnableCommands(actions, {Cmd::acBeginTransaction}, NTx && nm);
  EnableCommands(actions, {Cmd::acCommit, Cmd::acRollback}, Tx && nm);
  EnableCommands(actions, {Cmd::acReleaseSavepoint, Cmd::acRollbackToSavepoint}, Sp && nm);
}
