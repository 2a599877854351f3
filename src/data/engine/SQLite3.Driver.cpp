#include "SQLite3.Driver.h"

#include "AppFolders.h"
#include "SysUtils.h"
#include "System.Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {

std::unique_ptr<TSQLite3DriverList> GDriverList;

QString LastDlError() {
  const char* text = dlerror();
  return text ? QString::fromLocal8Bit(text) : QString();
}

// A library name as the loader gets it. A bare name beside the executable wins over the system's
// search; anything relative is taken from the executable's folder, never from the current directory.
QString ResolveLibraryName(const QString& name) {
  if (name.isEmpty())
    return name;
  if (name.contains(QLatin1Char('/')))
    return QDir::isAbsolutePath(name) ? name : QDir::cleanPath(ApplicationExeFolder() + name);
  const QString beside = ApplicationExeFolder() + name;
  return QFileInfo(beside).isFile() ? beside : name;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DROQ_ADDRESS_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DROQ_ADDRESS_CHECKER 1
#endif

// An extension the engine loads for a connection enters the process's global scope together with
// the libraries it links; one that links the system's engine puts that engine's routines there. The
// routines of an engine loaded after it would then call into the other engine (and crash): each
// engine binds its own routines first. The address checker refuses that flag; its builds keep the
// plain lookup.
#ifdef DROQ_ADDRESS_CHECKER
constexpr int cOwnSymbolsFirst = 0;
#else
constexpr int cOwnSymbolsFirst = RTLD_DEEPBIND;
#endif

void* OpenLibrary(const QString& resolvedName, int extraFlags = 0) {
  // RTLD_LOCAL: an engine must never lend its symbols to another engine loaded later.
  return dlopen(QFile::encodeName(resolvedName).constData(), RTLD_NOW | RTLD_LOCAL | extraFlags);
}

void* OpenEngine(const QString& resolvedName, int extraFlags = 0) {
  return OpenLibrary(resolvedName, cOwnSymbolsFirst | extraFlags);
}

template <class F> bool BindEntry(void* handle, const char* name, F& entry) {
  void* address = dlsym(handle, name);
  entry = reinterpret_cast<F>(address);
  return address != nullptr;
}

QString LoadedFilePath(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
    return QString();
  return QFile::decodeName(map->l_name);
}

// Same file on disk (device and inode): the loader hands out one handle for both names.
bool SameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty())
    return false;
  struct stat sa {};
  struct stat sb {};
  if (stat(QFile::encodeName(a).constData(), &sa) != 0 || stat(QFile::encodeName(b).constData(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A driver for probing candidate libraries: the binding of the base class without its hooks, so a
// probe never touches the shared keyword list.
class TSQLite3ProbeDriver final : public TSQLite3Driver {
public:
  ~TSQLite3ProbeDriver() override { sqlite3drv_unload_library(); }

protected:
  void DoAfterLoad() override {}
  void DoBeforeUnload() override {}
};

} // namespace

TSQLite3Driver::TSQLite3Driver() = default;

TSQLite3Driver::~TSQLite3Driver() { TSQLite3Driver::sqlite3drv_unload_library(); }

void TSQLite3Driver::ClearEntries() {
#define DROQ_SQLITE3_CLEAR_ENTRY(name) name = nullptr;
  DROQ_SQLITE3_ENTRIES_1_96(DROQ_SQLITE3_CLEAR_ENTRY)
  DROQ_SQLITE3_ENTRIES_97_98(DROQ_SQLITE3_CLEAR_ENTRY)
  DROQ_SQLITE3_ENTRIES_99_100(DROQ_SQLITE3_CLEAR_ENTRY)
  DROQ_SQLITE3_OPTIONAL_ENTRIES(DROQ_SQLITE3_CLEAR_ENTRY)
#undef DROQ_SQLITE3_CLEAR_ENTRY
}

bool TSQLite3Driver::MayLack(const char* Name) {
  // An engine with keys from before window functions (SQLCipher 3 on SQLite 3.15) lacks only the
  // routine that registers them. Nothing of the program calls it: only the recording of what an
  // extension registers knows it, and that table has no such entry on an engine of that age. Plain
  // engines that lack it stay refused, as they have nothing the system's own engine does not offer.
  if (std::strcmp(Name, "sqlite3_create_window_function") != 0 || !dlsym(DLLHandle, "sqlite3_key"))
    return false;
  FLackedEntries.append(QLatin1String(Name));
  return true;
}

bool TSQLite3Driver::BindMandatory(QString& missing) {
#define DROQ_SQLITE3_BIND_MANDATORY(name)                                                                              \
  if (!BindEntry(DLLHandle, #name, name) && !MayLack(#name)) {                                                         \
    missing = QStringLiteral(#name);                                                                                   \
    return false;                                                                                                      \
  }
  DROQ_SQLITE3_ENTRIES_1_96(DROQ_SQLITE3_BIND_MANDATORY)
  DROQ_SQLITE3_ENTRIES_97_98(DROQ_SQLITE3_BIND_MANDATORY)
  DROQ_SQLITE3_ENTRIES_99_100(DROQ_SQLITE3_BIND_MANDATORY)
#undef DROQ_SQLITE3_BIND_MANDATORY
  return true;
}

void TSQLite3Driver::BindOptional() {
#define DROQ_SQLITE3_BIND_OPTIONAL(name) BindEntry(DLLHandle, #name, name);
  DROQ_SQLITE3_OPTIONAL_ENTRIES(DROQ_SQLITE3_BIND_OPTIONAL)
#undef DROQ_SQLITE3_BIND_OPTIONAL
}

void TSQLite3Driver::sqlite3drv_unload_library() {
  if (FDriverLoaded) {
    DoBeforeUnload();
    // Shutting down an engine that someone else in the process loaded first would pull it from under
    // that user's connections.
    if (!FSharedLibrary && sqlite3_shutdown)
      sqlite3_shutdown();
  }
  if (DLLHandle) {
    dlclose(DLLHandle);
    DLLHandle = nullptr;
  }
  ClearEntries();
  FLackedEntries.clear();
  FDLLFileName.clear();
  FLibraryPath.clear();
  FDriverLoaded = false;
  FSharedLibrary = false;
}

void TSQLite3Driver::DoAfterLoad() {
  if (!GetKeywords(SQLiteKeywords()))
    ResetKeywords();
}

void TSQLite3Driver::DoBeforeUnload() { ResetKeywords(); }

bool TSQLite3Driver::sqlite3drv_load_library(const QString& LibraryName) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TSQLite3Driver.sqlite3drv_load_library"), LibraryName);
  if (FDriverLoaded && LibraryName == FDLLFileName) {
    FLastLoadError.clear();
    return true;
  }
  // A library that would fail to load must not cost the working engine: it is tried by a probe
  // first, and the current one goes only when the new one is known to load.
  if (FDriverLoaded) {
    TSQLite3ProbeDriver probe;
    if (!probe.sqlite3drv_load_library(LibraryName)) {
      FLastLoadError = probe.LastLoadError();
      return false;
    }
  }
  sqlite3drv_unload_library();

  const QString resolved = ResolveLibraryName(LibraryName);
  if (resolved.isEmpty()) {
    FLastLoadError = QStringLiteral("No library name given");
    return false;
  }
  if (void* present = OpenEngine(resolved, RTLD_NOLOAD)) {
    FSharedLibrary = true;
    dlclose(present);
  }
  DLLHandle = OpenEngine(resolved);
  if (!DLLHandle) {
    FSharedLibrary = false;
    FLastLoadError = QStringLiteral("Could not load library: %1\n%2").arg(LibraryName, LastDlError());
    TLogging::Log(FLastLoadError);
    return false;
  }
  QString missing;
  if (!BindMandatory(missing)) {
    sqlite3drv_unload_library();
    FLastLoadError = QStringLiteral("Entry point %1 not found in library: %2").arg(missing, LibraryName);
    TLogging::Log(FLastLoadError);
    return false;
  }
  BindOptional();

  FDLLFileName = LibraryName;
  FLibraryPath = LoadedFilePath(DLLHandle);
  FLastLoadError.clear();
  // Unless told otherwise the engine counts every allocation under one process-wide lock, at which
  // the threads of the background queries and the main thread would take turns; nothing here reads
  // the counts. Only an engine this driver starts itself can still be told.
  if (!FSharedLibrary)
    if (const auto config = reinterpret_cast<int (*)(int, ...)>(dlsym(DLLHandle, "sqlite3_config")))
      config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3_initialize();
  FDriverLoaded = true;
  DoAfterLoad();
  return true;
}

void TSQLite3Driver::DoAutoExtensionsChanged() {
  if (FOnAutoExtensionsChanged)
    FOnAutoExtensionsChanged(this);
}

void TSQLite3Driver::sqlite3drv_auto_load_extension(const QString& FileName, const QString& EntryPoint) {
  // Without an engine there is nothing to register with.
  Assert(sqlite3_auto_extension != nullptr, QStringLiteral("No SQLite library loaded"));
  void* library = OpenLibrary(ResolveLibraryName(FileName));
  if (!library)
    throw ECustomException(QStringLiteral("Could not load library: %1\n%2").arg(FileName, LastDlError()));
  void* entry = dlsym(library, EntryPoint.toLatin1().constData());
  if (!entry) {
    dlclose(library);
    throw ECustomException(QStringLiteral("Entry point %1 not found in library: %2").arg(EntryPoint, FileName));
  }
  // The library stays loaded: the engine keeps the entry and calls it for every new connection.
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(entry));
  DoAutoExtensionsChanged();
}

void TSQLite3Driver::sqlite3drv_reset_auto_extension() {
  Assert(sqlite3_reset_auto_extension != nullptr, QStringLiteral("No SQLite library loaded"));
  sqlite3_reset_auto_extension();
  DoAutoExtensionsChanged();
}

bool TSQLite3Driver::sqlite3drv_supports_backup() const {
  return sqlite3_backup_init && sqlite3_backup_step && sqlite3_backup_finish && sqlite3_backup_remaining &&
         sqlite3_backup_pagecount;
}

bool TSQLite3Driver::sqlite3drv_supports_encryption() const { return sqlite3_key && sqlite3_rekey; }

bool TSQLite3Driver::sqlite3drv_supports_encryption_v2() const { return sqlite3_key_v2 && sqlite3_rekey_v2; }

bool TSQLite3Driver::sqlite3drv_supports_profile() const { return sqlite3_profile != nullptr; }

bool TSQLite3Driver::sqlite3drv_supports_keywords() const {
  return sqlite3_keyword_count && sqlite3_keyword_name && sqlite3_keyword_check;
}

bool TSQLite3Driver::sqlite3drv_can_execute(const QString& SQL) const {
  if (!sqlite3_open || !sqlite3_exec || !sqlite3_close)
    return false;
  sqlite3* db = nullptr;
  const bool opened = sqlite3_open(":memory:", &db) == SQLITE_OK;
  const bool executed = opened && sqlite3_exec(db, SQL.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // A failed open still hands out a handle that must be closed.
  if (db)
    sqlite3_close(db);
  return executed;
}

bool TSQLite3Driver::sqlite3drv_supports_fts3() const {
  return sqlite3drv_can_execute(QStringLiteral("create virtual table test using fts3(a, b, c)"));
}

bool TSQLite3Driver::sqlite3drv_supports_fts4() const {
  return sqlite3drv_can_execute(QStringLiteral("create virtual table test using fts4(a, b, c)"));
}

bool TSQLite3Driver::sqlite3drv_supports_fts5() const {
  return sqlite3drv_can_execute(QStringLiteral("create virtual table test using fts5(a, b, c)"));
}

bool TSQLite3Driver::sqlite3drv_supports_rtree() const {
  return sqlite3drv_can_execute(QStringLiteral("create virtual table test using rtree(a, b, c)"));
}

bool TSQLite3Driver::sqlite3drv_supports_icu() const {
  return sqlite3drv_can_execute(QStringLiteral("SELECT icu_load_collation('pl_PL', 'POLISH')"));
}

QString TSQLite3Driver::sqlite3drv_libversion() const {
  return sqlite3_libversion ? QString::fromUtf8(sqlite3_libversion()) : QString();
}

QString EngineText16(const void* Text, int Bytes) {
  if (!Text)
    return QString();
  const auto* units = static_cast<const char16_t*>(Text);
  const qsizetype length = Bytes >= 0 ? Bytes / 2 : qsizetype(std::char_traits<char16_t>::length(units));
  return QString(reinterpret_cast<const QChar*>(units), length);
}

bool TSQLite3Driver::sqlite3drv_driver_present() const { return !sqlite3drv_libversion().isEmpty(); }

QString TSQLite3Driver::sqlite3drv_get_error_msg(sqlite3* db, int ErrorCode) const {
  if (ErrorCode == SQLITE_ROW || ErrorCode == SQLITE_DONE)
    return QString();
  QString message;
  if (db && sqlite3_errmsg16) {
    if (const void* text = sqlite3_errmsg16(db))
      message = EngineText16(text);
    if (message.compare(QLatin1String("not an error"), Qt::CaseInsensitive) == 0)
      message.clear();
  }
  if (message.isEmpty())
    message = GetSQLiteErrorText(ErrorCode);
  return message;
}

void TSQLite3Driver::sqlite3drv_check_error_msg(sqlite3* db, int ErrorCode, char* ErrorMessage) const {
  QString message;
  if (ErrorMessage) {
    message = QString::fromUtf8(ErrorMessage);
    if (sqlite3_free)
      sqlite3_free(ErrorMessage);
  }
  if (ErrorCode == SQLITE_OK || ErrorCode == SQLITE_DONE)
    return;
  // An empty text from the caller would otherwise let a failure pass as success.
  if (message.isEmpty())
    message = sqlite3drv_get_error_msg(db, ErrorCode);
  if (message.isEmpty())
    return;
  ESQLiteException error(message);
  error.SetParam(QStringLiteral("ErrorCode"), QString::number(ErrorCode));
  throw error;
}

void TSQLite3Driver::GetCapabilities(QString& Version, bool& FTS3, bool& FTS4, bool& FTS5, bool& RTREE, bool& ICU,
                                     bool& Encryption, bool& EncryptionV2, int& ThreadSafe) const {
  Version = sqlite3drv_libversion();
  FTS3 = sqlite3drv_supports_fts3();
  FTS4 = sqlite3drv_supports_fts4();
  FTS5 = sqlite3drv_supports_fts5();
  RTREE = sqlite3drv_supports_rtree();
  ICU = sqlite3drv_supports_icu();
  Encryption = sqlite3drv_supports_encryption();
  EncryptionV2 = sqlite3drv_supports_encryption_v2();
  ThreadSafe = sqlite3_threadsafe ? sqlite3_threadsafe() : 0;
}

QString TSQLite3Driver::GetDescription() const {
  using TProbe = bool (TSQLite3Driver::*)() const;
  static const std::pair<TProbe, const char*> probes[] = {
      {&TSQLite3Driver::sqlite3drv_supports_fts3, " FTS3"}, {&TSQLite3Driver::sqlite3drv_supports_fts4, " FTS4"},
      {&TSQLite3Driver::sqlite3drv_supports_fts5, " FTS5"}, {&TSQLite3Driver::sqlite3drv_supports_rtree, " RTREE"},
      {&TSQLite3Driver::sqlite3drv_supports_icu, " ICU"},
  };
  QString features;
  for (const auto& [probe, name] : probes)
    if ((this->*probe)())
      features += QLatin1String(name);
  if (sqlite3drv_supports_encryption_v2())
    features += QLatin1String(" ENC2");
  else if (sqlite3drv_supports_encryption())
    features += QLatin1String(" ENC");
  return QFileInfo(FDLLFileName).fileName() + QLatin1Char(' ') + sqlite3drv_libversion() + QLatin1String(" [") +
         features.trimmed() + QLatin1Char(']');
}

bool TSQLite3Driver::GetKeywords(TKeywordList& Keywords) const {
  if (!sqlite3drv_supports_keywords())
    return false;
  Keywords.Clear();
  const int count = sqlite3_keyword_count();
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    int length = 0;
    sqlite3_keyword_name(i, &name, &length);
    if (length <= 0 || !name)
      continue;
    Keywords.Add(QString::fromUtf8(name, length));
  }
  return true;
}

TSQLite3DriverList::TSQLite3DriverList() : FDriverClass(&CreateSQLite3Driver<TSQLite3Driver>) {}

TSQLite3DriverList::~TSQLite3DriverList() {
  // Unload through the instance's own class so that a subclass's hooks run.
  if (FInstance)
    FInstance->sqlite3drv_unload_library();
}

TSQLite3Driver* TSQLite3DriverList::SQLite3Driver() {
  if (!FInstance)
    FInstance = FDriverClass();
  return FInstance.get();
}

void TSQLite3DriverList::SetDriverClass(TSQLite3DriverClass value) {
  Assert(!FInstance, QStringLiteral("Cannot change driver class: at least one driver is already loaded"));
  Assert(value != nullptr);
  FDriverClass = value;
}

TSQLite3DriverList& SQLite3DriverList() {
  if (!GDriverList)
    GDriverList = std::make_unique<TSQLite3DriverList>();
  return *GDriverList;
}

void GetSQLiteDrivers(const QString& Folder, QStringList& Names, QStringList* Descriptions) {
  GetSQLiteDrivers(Folder, {QStringLiteral("*.so*")}, Names, Descriptions);
}

QStringList EngineLibraryNameFilters() { return {QStringLiteral("*sqlite*.so*"), QStringLiteral("*sqlcipher*.so*")}; }

void GetSQLiteDrivers(const QString& Folder, const QStringList& NameFilters, QStringList& Names,
                      QStringList* Descriptions) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("GetSQLiteDrivers"));
  Names.clear();
  if (Descriptions)
    Descriptions->clear();
  const QString folder = Folder.isEmpty() ? ApplicationExeFolder() : ResolveLibraryName(Folder);
  const QDir dir(folder);
  const QFileInfoList entries = dir.entryInfoList(NameFilters, QDir::Files | QDir::Readable, QDir::Name);
  TSQLite3Driver* current = SQLite3DriverList().SQLite3Driver();
  for (const QFileInfo& entry : entries) {
    const QString path = entry.absoluteFilePath();
    if (current->DriverLoaded() && SameFile(path, current->LibraryPath())) {
      const auto checkItem = TLogging::BeginProc(QStringLiteral("GetSQLiteDrivers.CheckCurrentDriver"));
      Names.append(entry.fileName());
      if (Descriptions)
        Descriptions->append(current->GetDescription());
      continue;
    }
    const auto checkItem = TLogging::BeginProc(QStringLiteral("GetSQLiteDrivers.CheckDriver"), path);
    TSQLite3ProbeDriver probe;
    if (probe.sqlite3drv_load_library(path)) {
      Names.append(entry.fileName());
      if (Descriptions)
        Descriptions->append(probe.GetDescription());
    }
  }
}

QString DefaultSQLiteLibrary() {
  QStringList names;
  GetSQLiteDrivers(QString(), names, nullptr);
  return names.isEmpty() ? cSystemSQLiteLibrary : names.first();
}

void SQLite3DriverModuleStart() { SQLite3DriverList(); }

void SQLite3DriverModuleStop() { GDriverList.reset(); }
