#include "SQLite3.DatabaseExt.h"

#include "FileNotification.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.DriverHack.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.Parser.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.Unicode.Tools.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr int cChangeCheckDelay = 250;

} // namespace

TDLSQLiteDatabaseExt::TDLSQLiteDatabaseExt(QObject* AOwner)
    : TDLSQLiteDatabase(AOwner), FExtensions(std::make_unique<TExtensionList>()), FAsync(CreateAsync()) {
  // Only while the connection is open: a check that was waiting when it closed does nothing.
  FCheckChanges = TThreadProcedure([this] {
    if (!GetConnected())
      return;
    // A check that comes while a statement of the connection runs (the window has its turn inside
    // a long one), or while another program holds the file, is owed, not failed: it never holds the
    // window in a wait nobody can stop, and tries again after the same pause.
    if (StatementRunning()) {
      DatabaseFileChanged();
      return;
    }
    CheckFileReplaced();
    try {
      WithoutBusyWait(this, [this] { CheckDatabaseChanges(); });
    } catch (const ESQLiteException& E) {
      if (!IsBusyAnswer(E))
        throw;
      DatabaseFileChanged();
    }
  });
}

TDLSQLiteDatabaseExt::~TDLSQLiteDatabaseExt() {
  // The base destructor closes too, but by then these steps are gone.
  CloseForDestruction();
  FAsync.reset();
  FFileNotifications.clear();
}

// ---- Opening and closing -------------------------------------------------------------------------

void TDLSQLiteDatabaseExt::DoConnect() {
  if (GetConnected())
    return;
  FExtensions->Clear();
  TDLSQLiteDatabase::DoConnect();
  AddAutoExtensions();
  StartFileWatches();
  // The file this connection reads from now: another program that renames a new file over it (or
  // deletes it) leaves the connection on the old one, which the check after a change notices.
  FMainFileIdentity = FileIdentity(GetFileName());
  FFileReplacedReported = false;
}

void TDLSQLiteDatabaseExt::SetConnected(bool value) {
  if (!value || GetConnected()) {
    TDLSQLiteDatabase::SetConnected(value);
    return;
  }
  {
    FConnecting = true;
    auto connecting = ScopeExit([this] { FConnecting = false; });
    try {
      TDLSQLiteDatabase::SetConnected(true);
    } catch (...) {
      // A client of AfterConnect failed on an open connection: the queues still serve it.
      if (GetConnected() && !FThreadPool)
        InitializeQueryQueue();
      throw;
    }
  }
  // A client may have started them already by handing in a task.
  if (GetConnected() && !FThreadPool)
    InitializeQueryQueue();
}

void TDLSQLiteDatabaseExt::OpenHandle(bool Create) {
  TDLSQLiteDatabase::OpenHandle(Create);
  if (!FConnecting)
    InitializeQueryQueue();
}

void TDLSQLiteDatabaseExt::DoDisconnect() {
  StopFileWatches();
  FMainFileIdentity.reset();
  FinalizeQueryQueue();
  FExtensions->Clear();
  TDLSQLiteDatabase::DoDisconnect();
}

// ---- Query queues ----------------------------------------------------------------------------------

void TDLSQLiteDatabaseExt::InitializeQueryQueue() {
  if (!GetConnected())
    return;
  FinalizeQueryQueue();
  FThreadPool = std::make_unique<TThreadPool>();
  if (!QFileInfo(GetFileName()).isFile())
    return;
  const QByteArray key = GetEncryptionKeys(QStringLiteral("main"));
  // The four workers share one report of a connection that cannot open.
  const auto reported = std::make_shared<std::atomic<bool>>(false);
  for (int i = 0; i < cQueryQueueCount; ++i) {
    auto queue = std::make_unique<TQueryQueue>(GetSQLite3Driver(), GetFileName(), key, reported);
    queue->start();
    FQueryQueues.push_back(queue.get());
    FThreadPool->AddQueue(std::move(queue));
  }
}

void TDLSQLiteDatabaseExt::FinalizeQueryQueue() {
  const std::unique_ptr<TThreadPool> pool = std::move(FThreadPool);
  const std::vector<TQueryQueue*> queues = std::move(FQueryQueues);
  FQueryQueues.clear();
  // All four are told (and their statements interrupted) before the first is waited for, so the
  // close takes as long as the slowest interrupt, not the sum of the running queries.
  for (TQueryQueue* queue : queues)
    queue->Stop();
}

int TDLSQLiteDatabaseExt::QueryQueueCount() const { return FThreadPool ? FThreadPool->GetThreadCount() : 0; }

void TDLSQLiteDatabaseExt::RunAsyncTask(std::unique_ptr<TBaseQueryTask> Task, bool HighPriority) {
  if (!Task)
    return;
  if (GetConnected() && !FThreadPool)
    InitializeQueryQueue();
  if (!GetConnected() || QueryQueueCount() == 0) {
    TBaseQueryTask::HandBack(std::move(Task));
    return;
  }
  FThreadPool->AddTask(std::move(Task), HighPriority);
}

void TDLSQLiteDatabaseExt::SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key) {
  const bool changed = GetEncryptionKeys(DatabaseName) != Key;
  TDLSQLiteDatabase::SetEncryptionKeys(DatabaseName, Key);
  if (changed && GetConnected())
    InitializeQueryQueue();
}

// ---- File watches ----------------------------------------------------------------------------------

void TDLSQLiteDatabaseExt::StartFileWatches() {
  StopFileWatches();
  for (qsizetype i = 0; i < FDatabases.size(); ++i) {
    // A schema name may hold "=" itself: the file is what follows the name.
    const QString& line = FDatabases.at(i);
    const QString file =
        i < FDatabaseNames.size() ? line.mid(FDatabaseNames.at(i).size() + 1) : line.section(QLatin1Char('='), 1);
    if (file.isEmpty() || !QFileInfo(file).isFile())
      continue;
    AddFileWatch(file);
    // A writer in WAL mode changes the "-wal" file and leaves the main file alone until a checkpoint.
    // Watched always: the mode can change while the file is open, and the watch waits for the file.
    AddFileWatch(file + QStringLiteral("-wal"));
  }
  FWatchedDatabases = FDatabases;
}

void TDLSQLiteDatabaseExt::AddFileWatch(const QString& FileName) {
  auto watch = std::make_unique<TDroqFileNotification>();
  watch->SetFileName(FileName);
  // A notice only schedules a check that waits as long: hearing every page written (the connection's
  // own rebuild of a table writes tens of thousands, each woke the watch's thread) adds nothing.
  watch->SetQuietTime(cChangeCheckDelay);
  watch->SetOnChanged([this](TDroqFileNotification*) { DatabaseFileChanged(); });
  watch->SetEnabled(true);
  FFileNotifications.push_back(std::move(watch));
}

void TDLSQLiteDatabaseExt::StopFileWatches() {
  FFileNotifications.clear();
  FWatchedDatabases.clear();
}

QStringList TDLSQLiteDatabaseExt::WatchedFiles() const {
  QStringList files;
  for (const auto& watch : FFileNotifications)
    files.append(watch->FileName());
  return files;
}

TDLSQLiteDatabaseExt::TFileIdentity TDLSQLiteDatabaseExt::FileIdentity(const QString& FileName) {
  struct stat info {};
  if (FileName.isEmpty() || stat(QFile::encodeName(FileName).constData(), &info) != 0)
    return {};
  return std::pair{quint64(info.st_dev), quint64(info.st_ino)};
}

void TDLSQLiteDatabaseExt::CheckFileReplaced() {
  if (FFileReplacedReported || !FMainFileIdentity.has_value())
    return;
  if (FileIdentity(GetFileName()) == FMainFileIdentity)
    return;
  FFileReplacedReported = true;
  emit FileReplaced(this);
}

void TDLSQLiteDatabaseExt::DatabaseFileChanged() { FAsync->DoAfter(FCheckChanges, cChangeCheckDelay, toIfNotQueued); }

// ---- Statements ------------------------------------------------------------------------------------

void TDLSQLiteDatabaseExt::DoAfterExecute(const QString& SQL) {
  TDLSQLiteDatabase::DoAfterExecute(SQL);
  // ATTACH and DETACH refresh the attached-database list; the watches follow it.
  if (GetConnected() && FDatabases != FWatchedDatabases)
    StartFileWatches();
  // Asked after every statement of a script: most texts hold no "_" at all, which the library's
  // vector search finds out fast; the plain ASCII search (not the Unicode folding one) starts just
  // before the first "_".
  constexpr qsizetype cBeforeUnderscore = 4; // "load"
  const qsizetype underscore = QStringView(SQL).indexOf(QChar(u'_'));
  if (underscore < 0 || !ContainsTextAscii(QStringView(SQL).mid(std::max<qsizetype>(0, underscore - cBeforeUnderscore)),
                                            QLatin1StringView("load_extension")))
    return;
  bool isSelect = false;
  try {
    isSelect = TSQLiteParser::GetParser(SQL)->GetMainSQLCommand() == scSelect;
  } catch (const Exception&) {
    // The engine ran what the parser cannot read: nothing can be recorded from it, and the statement
    // itself succeeded.
  }
  if (isSelect)
    AddExtensionsFromSQL(SQL);
}

// ---- Extensions ------------------------------------------------------------------------------------

void TDLSQLiteDatabaseExt::LoadExtension(const QString& FileName, const QString& EntryPoint) {
  CheckConnected();
  const QString path = ResolveExtensionFileName(FileName);
  if (FExtensions->Find(path, EntryPoint))
    return;
  TSQLite3Driver* driver = GetSQLite3Driver();
  const QByteArray file = QFile::encodeName(path);
  const QByteArray entry = EntryPoint.toUtf8();
  char* error = nullptr;
  const int result = driver->sqlite3_load_extension(Handle(), file.constData(),
                                                    EntryPoint.isEmpty() ? nullptr : entry.constData(), &error);
  QString message;
  if (error) {
    message = QString::fromUtf8(error);
    driver->sqlite3_free(error);
  }
  if (result != SQLITE_OK) {
    if (message.isEmpty())
      message = driver->sqlite3drv_get_error_msg(Handle(), result);
    // The engine also tries the name with ".so" appended.
    if (!QFileInfo(path).isFile() && !QFileInfo(path + QStringLiteral(".so")).isFile())
      message = QStringLiteral("Could not load library: %1\n%2").arg(path, message);
    ESQLiteException failure = CreateDatabaseError(message, false);
    failure.SetParam(QStringLiteral("ErrorCode"), QString::number(result));
    throw failure;
  }
  AddExtension(path, EntryPoint, false);
}

void TDLSQLiteDatabaseExt::AddExtension(const QString& FileName, const QString& EntryPoint, bool Auto) {
  auto extension = std::make_unique<TSQLiteExtension>();
  extension->SetFileName(FileName);
  extension->SetEntryPoint(EntryPoint);
  extension->SetAuto(Auto);
  if (FExtensions->Add(extension.get()) >= 0)
    extension.release();
  DoLoadExtension();
}

void TDLSQLiteDatabaseExt::AddExtensionsFromSQL(const QString& SQL) {
  TExtensionList found;
  TSQLiteParser::GetParser(SQL)->GetExtensionInfo(found);
  for (int i = 0; i < found.Count(); ++i)
    if (!found.Items(i)->FileName().isEmpty())
      AddExtension(found.Items(i)->FileName(), found.Items(i)->EntryPoint(), false);
}

void TDLSQLiteDatabaseExt::AddAutoExtensions() {
  const auto* driver = dynamic_cast<const TSQLite3DriverHackExtensions*>(GetSQLite3Driver());
  if (!driver)
    return;
  const TExtensionList& autoExtensions = driver->AutoExtensions();
  for (int i = 0; i < autoExtensions.Count(); ++i)
    AddExtension(autoExtensions.Items(i)->FileName(), autoExtensions.Items(i)->EntryPoint(), true);
}
