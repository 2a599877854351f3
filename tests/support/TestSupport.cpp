/*
 * Gives tests temporary program folders, database files they can script and read, and a wait that
 * keeps the event loop running. SQL goes through RunSql, which opens, uses and closes a connection
 * of its own for each call, so no lock or open transaction outlives it. Its engine routines come
 * straight from the system library rather than through the program's driver. Failures in files or
 * SQL are raised as std::runtime_error, while WaitFor reports a timeout by its result.
 */
#include "TestSupport.h"

#include "AppFolders.h"
#include "Folders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <dlfcn.h>
#include <stdexcept>

QString SharedDir() {
  const QString env = qEnvironmentVariable("DROQ_SHARED_DIR");
  return env.isEmpty() ? QStringLiteral(DROQ_SHARED_DIR_DEFAULT) : env;
}

TTempDataFolder::TTempDataFolder() {
  QDir root(FDir.path());
  root.mkpath(QStringLiteral("user"));
  root.mkpath(QStringLiteral("common"));
  root.mkpath(QStringLiteral("bin"));
  SetSpecialFolderOverride(UserFolder(), CommonFolder());
  SetApplicationExeName(ExeName());
  SetPortableMode(false);
}

// Earlier values are not remembered: empty names and a null AppFolders are set instead. Two of
// these objects must not overlap, since the first to go would clear the overrides the other relies
// on.
TTempDataFolder::~TTempDataFolder() {
  SetSpecialFolderOverride(QString(), QString());
  SetApplicationExeName(QString());
  SetPortableMode(false);
  SetAppFolders(nullptr);
}

QString TTempDataFolder::UserFolder() const { return FDir.path() + QStringLiteral("/user"); }
QString TTempDataFolder::CommonFolder() const { return FDir.path() + QStringLiteral("/common"); }
QString TTempDataFolder::ExeFolder() const { return FDir.path() + QStringLiteral("/bin"); }
QString TTempDataFolder::ExeName() const { return ExeFolder() + QStringLiteral("/plurn"); }

void TTempDataFolder::WriteIni(const QString& text) const {
  WriteFile(QStringLiteral("bin/plurn.ini"), text.toUtf8());
}

QString TTempDataFolder::WriteFile(const QString& relativeName, const QByteArray& data) const {
  const QString name = FDir.path() + QLatin1Char('/') + relativeName;
  // Makes the folders named inside relativeName too, such as "bin" for "bin/plurn.ini".
  QDir().mkpath(QFileInfo(name).absolutePath());
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
    throw std::runtime_error("cannot write " + name.toStdString());
  return name;
}

namespace {
// The few engine routines the helper needs, bound once from the system's engine library.
struct TEngine {
  using OpenFn = int (*)(const char*, void**, int, const char*);
  using CloseFn = int (*)(void*);
  using ExecFn = int (*)(void*, const char*, int (*)(void*, int, char**, char**), void*, char**);
  using FreeFn = void (*)(void*);
  using ErrMsgFn = const char* (*)(void*);
  OpenFn Open = nullptr;
  CloseFn Close = nullptr;
  ExecFn Exec = nullptr;
  FreeFn Free = nullptr;
  ErrMsgFn ErrMsg = nullptr;

  // The library is loaded on the first call and stays loaded, because the pointers lead into it.
  // If loading raises, the static remains uninitialised and the next call tries again.
  static const TEngine& Get() {
    static const TEngine engine = [] {
      TEngine e;
      void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
      if (!lib)
        throw std::runtime_error("libsqlite3.so.0 cannot be loaded");
      e.Open = reinterpret_cast<OpenFn>(dlsym(lib, "sqlite3_open_v2"));
      e.Close = reinterpret_cast<CloseFn>(dlsym(lib, "sqlite3_close"));
      e.Exec = reinterpret_cast<ExecFn>(dlsym(lib, "sqlite3_exec"));
      e.Free = reinterpret_cast<FreeFn>(dlsym(lib, "sqlite3_free"));
      e.ErrMsg = reinterpret_cast<ErrMsgFn>(dlsym(lib, "sqlite3_errmsg"));
      return e;
    }();
    return engine;
  }
};

// Runs every statement in sql and appends the first value of each result row to column, which may
// be null when no rows are wanted. For example, "select 1; select 2, 3" appends "1" and "2".
void RunSql(const QString& fileName, const QString& sql, QStringList* column) {
  const TEngine& e = TEngine::Get();
  void* db = nullptr;
  // SQLITE_OPEN_READWRITE and SQLITE_OPEN_CREATE as numbers, as no engine header is included here;
  // a file that does not exist is created.
  constexpr int openReadWriteCreate = 0x2 | 0x4;
  if (e.Open(fileName.toUtf8().constData(), &db, openReadWriteCreate, nullptr) != 0) {
    // A failed open usually still yields a handle, which holds the message and has to be closed;
    // the text is copied first because it belongs to the connection.
    const std::string msg = db ? e.ErrMsg(db) : "out of memory";
    e.Close(db);
    throw std::runtime_error(msg);
  }
  char* error = nullptr;
  auto callback = [](void* data, int count, char** values, char**) -> int {
    auto* list = static_cast<QStringList*>(data);
    if (list && count > 0)
      list->append(values[0] ? QString::fromUtf8(values[0]) : QString());
    // Any other answer would make sqlite3_exec stop with SQLITE_ABORT.
    return 0;
  };
  const int rc = e.Exec(db, sql.toUtf8().constData(), callback, column, &error);
  // Copied before the engine's buffer is freed. The raise waits until the connection is closed, so
  // an error leaks neither.
  std::string msg = error ? error : "";
  e.Free(error);
  e.Close(db);
  if (rc != 0)
    throw std::runtime_error(msg);
}
} // namespace

TTempDatabase::TTempDatabase(const QString& fileName) : FFileName(FDir.path() + QLatin1Char('/') + fileName) {
  RunSql(FFileName, QStringLiteral("PRAGMA user_version"), nullptr); // creates the file
}

TTempDatabase::~TTempDatabase() = default;

void TTempDatabase::Exec(const QString& sql) const { RunSql(FFileName, sql, nullptr); }

QStringList TTempDatabase::Column(const QString& sql) const {
  QStringList result;
  RunSql(FFileName, sql, &result);
  return result;
}

QStringList FileColumn(const QString& FileName, const QString& SQL) {
  // RunSql would create a missing file, and a wrong name would then read as an empty database.
  if (!QFileInfo(FileName).isFile())
    throw std::runtime_error("no database file " + FileName.toStdString());
  QStringList result;
  RunSql(FileName, SQL, &result);
  return result;
}

bool StartModules(std::initializer_list<void (*)()> Starts) {
  for (void (*start)() : Starts)
    start();
  // A result lets the call initialise a static, as SchemaFileTest does to start its modules once
  // per process.
  return true;
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0, and one met during the last round of events still counts.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Keeps the loop from spinning at full load when no events are pending.
    QThread::msleep(1);
  }
  return true;
}

QString ScreenshotFolder() {
  const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(folder);
  return folder;
}

QString ScreenshotFileName(const QString& Name) { return QDir(ScreenshotFolder()).filePath(Name); }
