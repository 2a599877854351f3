// Every road by which a database comes into the window: the open and new-file dialogs, the in-memory
// and demo databases, the recent list, dropped files, the command line and a later start's hand-over,
// and attaching a file to the current connection; then detaching, closing and renaming.
//
// Opening and attaching share one key retry order (see docs/main-window.md): no key; the
// DefaultEncryptionKey setting when the file is encrypted or not a database; then, when the engine has
// keys, the key dialog until the file opens or the user cancels. Keys never reach a log or a message.

#include "MainViewModel.h"

#include "AppFolders.h"
#include "BaseSettings.Intf.h"
#include "Data.BinaryTools.h"
#include "DatabaseFiles.h"
#include "DbCacheSettings.Intf.h"
#include "Dialogs.PasswordInput.h"
#include "KeyValueSettings.Intf.h"
#include "Localization.h"
#include "ObjectEditor.Base.h"
#include "PickAlias.h"
#include "SQLViewModel.h"
#include "SQLite3.Types.h"
#include "System.FileTools.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.ValidObject.h"
#include "System.Wipe.h"
#include "UI.OpenDialog.Intf.h"
#include "Splash.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <exception>
#include <functional>

namespace {

const QString cMemory = QStringLiteral(":memory:");

bool IsMemory(const QString& FileName) { return FileName.compare(cMemory, Qt::CaseInsensitive) == 0; }

// The engine's result code of an error, -1 for any other error.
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

// SQLITE_NOTADB: the file is encrypted or not a database; only then can a key help.
constexpr int cNotADatabase = 26;

bool NeedsKey(const std::exception_ptr& Error) { return EngineErrorCode(Error) == cNotADatabase; }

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
  if (!key.isEmpty()) {
    try {
      Attempt(key);
      return true;
    } catch (...) {
      if (!NeedsKey(std::current_exception()))
        throw;
    }
  }
  // A file of the old format is no encrypted file: no key opens it.
  if (!EngineHasKeys || GetSQLiteFileVersion(FileName) == 2)
    std::rethrow_exception(error);
  for (;;) {
    WipeBytes(key);
    if (!AskEncryptionKey(FileName, Caller, key))
      return false;
    try {
      Attempt(key);
      return true;
    } catch (...) {
      if (!NeedsKey(std::current_exception()))
        throw;
    }
  }
}

} // namespace

// ---- Aliases --------------------------------------------------------------------------------------

QString TQuenlorMainViewModel::MakeDefaultAlias(const QString& FileName, const QStringList& UsedNames) {
  return ::MakeDefaultAlias(FileName, UsedNames);
}

bool TQuenlorMainViewModel::PickAlias(QString& Alias, const QStringList& UsedNames) {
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

bool TQuenlorMainViewModel::ChooseAlias(const QString& FileName, QString& Alias, const QStringList& UsedNames) {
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

bool TQuenlorMainViewModel::OpenDatabaseWithKey(const QString& FileName, const QString& Alias, bool ReadOnly,
                                                const QByteArray& Key) {
  QString alias = Alias;
  if (alias.isEmpty() && (IsMemory(FileName) || !FMetadataList->GetMetadata(FileName))) {
    QStringList used;
    GetAliasNames(used);
    if (!ChooseAlias(FileName, alias, used))
      return false;
  }
  FMetadataList->OpenDatabase(FileName, alias, ReadOnly, Key);
  if (const std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>()) {
    QStringList recent = settings->RecentDatabases();
    AddRecentItem(FileName, recent);
    settings->SetRecentDatabases(recent);
  }
  return true;
}

void TQuenlorMainViewModel::OpenDatabase(const QString& FileName, const QString& Alias, bool ReadOnly) {
  auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.OpenDatabase"), FileName);
  // The alias is asked once, not again before each key.
  QString alias = Alias;
  if (alias.isEmpty() && (IsMemory(FileName) || !FMetadataList->GetMetadata(FileName))) {
    QStringList used;
    GetAliasNames(used);
    if (!ChooseAlias(FileName, alias, used))
      return;
  }
  RetryWithKeys(FileName, SupportsEncryption(), QStringLiteral("TQuenlorMainViewModel.OpenDatabase"),
                [&](const QByteArray& Key) { OpenDatabaseWithKey(FileName, alias, ReadOnly, Key); });
}

void TQuenlorMainViewModel::AttachDatabase(const QString& FileName) {
  auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.AttachDatabase"), FileName);
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  Assert(metadata && metadata->Database(), QStringLiteral("No current database to attach to"));
  QStringList used;
  GetDatabaseNames(used);
  QString alias;
  if (!ChooseAlias(FileName, alias, used))
    return;
  QPointer<TDLSQLiteDatabaseExt> database = metadata->Database();
  RetryWithKeys(FileName, SupportsEncryptionV2(), QStringLiteral("TQuenlorMainViewModel.AttachDatabase"),
                [&](const QByteArray& Key) {
                  // The key dialog runs the event loop: the database may have been closed meanwhile.
                  if (!database)
                    throw Exception(tr("The database was closed"));
                  database->Attach(FileName, alias, Key);
                });
}

void TQuenlorMainViewModel::EnsureValidMetadata() {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  if (!metadata)
    return;
  TDLSQLiteDatabaseExt* database = metadata->Database();
  if (!database || !IsValidObject(database, QStringLiteral("TDLSQLiteDatabase"),
                                  QStringLiteral("TQuenlorMainViewModel.EnsureValidMetadata")))
    SetCurrentMetadata(nullptr);
}

QString TQuenlorMainViewModel::PromptDatabaseFileName(bool FileMustExist) {
  const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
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

void TQuenlorMainViewModel::acFileOpenExecute(QObject* /*Sender*/) {
  const QString fileName = PromptDatabaseFileName(true);
  if (!fileName.isEmpty())
    OpenDatabase(fileName, QString(), false);
}

void TQuenlorMainViewModel::acFileNewExecute(QObject* /*Sender*/) {
  const QString fileName = PromptDatabaseFileName(false);
  if (fileName.isEmpty())
    return;
  if (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink())
    throw EInOutError(tr("File already exists:") + QLatin1Char(' ') + fileName);
  // Made exclusively: a file that appeared since the check above is refused, never truncated.
  CreateEmptyFile(fileName);
  OpenDatabaseWithKey(fileName, QString(), false, QByteArray());
}

void TQuenlorMainViewModel::acFileNewMemoryExecute(QObject* /*Sender*/) {
  OpenDatabaseWithKey(cMemory, QString(), false, QByteArray());
}

void TQuenlorMainViewModel::acFileOpenDemoExecute(QObject* /*Sender*/) {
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

void TQuenlorMainViewModel::acFileAttachExecute(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  if (!metadata || !metadata->Database())
    return;
  const QString fileName = PromptDatabaseFileName(true);
  if (!fileName.isEmpty())
    AttachDatabase(fileName);
}

void TQuenlorMainViewModel::acFileDetachExecute(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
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
    database->Detach(model->Alias());
}

void TQuenlorMainViewModel::acFileCloseExecute(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  if (!metadata || !metadata->Database())
    return;
  if (!ResolvePendingRowEdits(metadata->Database()))
    return;
  if (auto cache = TryGetService<IQuenlorDbCacheSettings>())
    cache->ColumnsCache()->ClearAlias(metadata->AliasName());
  FMetadataList->CloseCurrentDatabase();
}

void TQuenlorMainViewModel::acFileCloseAllExecute(QObject* /*Sender*/) {
  if (!ResolvePendingRowEdits(nullptr))
    return;
  if (auto cache = TryGetService<IQuenlorDbCacheSettings>())
    cache->ColumnsCache()->Clear();
  FMetadataList->CloseAllDatabases();
}

void TQuenlorMainViewModel::acFileRenameAliasExecute(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  if (!metadata || !metadata->Database())
    return;
  const QString old = metadata->AliasName();
  QString alias = old;
  QStringList used;
  GetAliasNames(used);
  QPointer<TDLSQLiteMetadata> renamed = metadata;
  if (!PickAlias(alias, used) || !renamed || alias == old)
    return;
  if (auto cache = TryGetService<IQuenlorDbCacheSettings>())
    cache->ColumnsCache()->RenameAlias(old, alias);
  renamed->Database()->SetAliasName(alias);
  UpdateDatabaseDescription();
}

// ---- The recent list, drops, the command line -------------------------------------------------------

void TQuenlorMainViewModel::OpenRecentDatabase(QObject* /*Sender*/, const QString& FileName) {
  if (!IsMemory(FileName) && !QFileInfo::exists(FileName)) {
    ShowFileNotFound(FileName);
    return;
  }
  OpenDatabase(FileName, QString(), false);
}

void TQuenlorMainViewModel::DropFile(QObject* /*Sender*/, const QString& FileName) {
  if (IsSQLScriptFile(FileName)) {
    OpenSQLScript(FileName);
    return;
  }
  if (!IsDatabaseFile(FileName))
    return;
  // The state of Shift when the drop arrives, not when the drag began.
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  if (QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) && metadata && metadata->Database())
    AttachDatabase(FileName);
  else
    OpenDatabase(FileName, QString(), false);
}

void TQuenlorMainViewModel::OpenSQLScript(const QString& FileName) {
  // The last tab that holds the file already reads it again (asking first for unsaved text), else an
  // empty one, else a new one.
  TQuenlorSQLViewModel* holder = nullptr;
  for (int i = 0; i < FViewModels->Count(); ++i)
    if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(FViewModels->Items(i)))
      if (!sql->FileName().isEmpty() && SameFileName(sql->FileName(), FileName))
        holder = sql;
  if (!holder) {
    GetEmptySQLTab()->Open(FileName);
    return;
  }
  holder->SetSelected(true);
  holder->Open(FileName);
}

QString TQuenlorMainViewModel::CommandLineDatabase(const QStringList& Arguments) {
  // Switches ("-ns") name no file and do not count.
  QStringList files;
  for (const QString& argument : Arguments)
    if (argument.compare(QLatin1String("-ns"), Qt::CaseInsensitive) != 0)
      files.append(argument);
  if (files.size() != 1 || !QFileInfo(files.first()).isFile())
    return QString();
  return files.first();
}

void TQuenlorMainViewModel::OpenCommandLineDatabase() { InstanceStarted(this, QCoreApplication::arguments().mid(1)); }

void TQuenlorMainViewModel::InstanceStarted(QObject* /*Sender*/, const QStringList& Arguments) {
  const QString fileName = CommandLineDatabase(Arguments);
  if (fileName.isEmpty())
    return;
  if (TDLSQLiteMetadata* open = FMetadataList->FindAliasByFileName(fileName)) {
    FMetadataList->SetCurrentMetadata(open);
    return;
  }
  try {
    OpenDatabase(fileName, QString(), false);
  } catch (...) {
    // Reported, not raised: a start-up goes on when its database does not open.
    HandleException();
  }
}
