#include "SQLite3.DriverHack.h"

#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>

namespace {

std::mutex GAPILock;
// Written by the capture callback, only while GAPILock is held.
const sqlite3_api_routines* GCapturedRoutines = nullptr;

int CaptureCallback(sqlite3*, char**, const sqlite3_api_routines* routines) {
  GCapturedRoutines = routines;
  return SQLITE_OK;
}

using TAutoEntry = void (*)();
using TCancelAutoExtension = int (*)(TAutoEntry);

QString LastDlError() {
  const char* text = dlerror();
  return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

// ---- API capture -------------------------------------------------------------------------------------

TSQLite3DriverHack::~TSQLite3DriverHack() { sqlite3drv_unload_library(); }

void TSQLite3DriverHack::Lock() { GAPILock.lock(); }

void TSQLite3DriverHack::Unlock() { GAPILock.unlock(); }

void TSQLite3DriverHack::DoAfterLoad() {
  TSQLite3Driver::DoAfterLoad();
  Lock();
  auto unlock = ScopeExit([] { Unlock(); });
  CaptureAPIRoutines();
}

void TSQLite3DriverHack::DoBeforeUnload() {
  APIRoutines = nullptr;
  TSQLite3Driver::DoBeforeUnload();
}

void TSQLite3DriverHack::CaptureAPIRoutines() {
  APIRoutines = nullptr;
  const auto callback = reinterpret_cast<TAutoEntry>(&CaptureCallback);
  sqlite3_auto_extension(callback);
  // Only the callback goes: automatic extensions that another user of the same engine registered
  // stay. An engine without the cancel routine (older than 3.8.7) can only reset them all.
  auto removeCallback = ScopeExit([this, callback] {
    if (auto cancel = reinterpret_cast<TCancelAutoExtension>(dlsym(Handle(), "sqlite3_cancel_auto_extension")))
      cancel(callback);
    else
      sqlite3_reset_auto_extension();
  });
  GCapturedRoutines = nullptr;
  sqlite3* scratch = nullptr;
  auto closeScratch = ScopeExit([this, &scratch] {
    if (scratch)
      sqlite3_close(scratch);
  });
  sqlite3_open_v2(":memory:", &scratch, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
  APIRoutines = GCapturedRoutines;
  Assert(APIRoutines != nullptr);
}

// ---- Automatic extensions --------------------------------------------------------------------------

TSQLite3DriverHackExtensions::TSQLite3DriverHackExtensions() : FAutoExtensions(std::make_unique<TExtensionList>()) {}

TSQLite3DriverHackExtensions::~TSQLite3DriverHackExtensions() { sqlite3drv_unload_library(); }

void TSQLite3DriverHackExtensions::sqlite3drv_auto_load_extension(const QString& FileName, const QString& EntryPoint) {
  Assert(sqlite3_auto_extension != nullptr, QStringLiteral("No SQLite library loaded"));
  const QString path = ResolveExtensionFileName(FileName);
  // Recorded already (names compare as the list compares them): nothing is loaded again.
  if (FAutoExtensions->Find(path, EntryPoint))
    return;
  void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!library)
    throw ECustomException(QStringLiteral("Could not load library: %1\n%2").arg(path, LastDlError()));
  auto release = ScopeExit([&library] {
    if (library)
      dlclose(library);
  });
  const QString entryName = EntryPoint.isEmpty() ? DefaultExtensionEntryPoint(library, path) : EntryPoint;
  void* entry = dlsym(library, entryName.toLatin1().constData());
  if (!entry)
    throw ECustomException(QStringLiteral("Entry point %1 not found in library: %2").arg(entryName, path));
  // The same routine, under whatever name or path, is registered once and its library loaded once.
  if (FAutoExtensions->FindByEntryPointAddr(entry))
    return;

  auto extension = std::make_unique<TSQLiteExtension>();
  extension->SetFileName(path);
  extension->SetEntryPoint(EntryPoint);
  extension->SetAuto(true);
  extension->ExtensionHandle = library;
  extension->EntryPointAddr = entry;
  if (FAutoExtensions->Add(extension.get()) < 0)
    return;
  TSQLiteExtension* added = extension.release();
  const int result = sqlite3_auto_extension(reinterpret_cast<TAutoEntry>(entry));
  if (result != SQLITE_OK) {
    FAutoExtensions->Remove(added);
    sqlite3drv_check_error_msg(nullptr, result);
  }
  // Connections that initialised the extension call into it until they close, whatever happens to
  // the registration: the library stays mapped for the life of the process.
  if (void* pinned = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
    dlclose(pinned);
  library = nullptr; // the record holds it now
  DoAutoExtensionsChanged();
}

void TSQLite3DriverHackExtensions::sqlite3drv_reset_auto_extension() {
  TSQLite3DriverHack::sqlite3drv_reset_auto_extension();
  ClearAutoExtensions();
}

void TSQLite3DriverHackExtensions::ClearAutoExtensions() {
  for (int i = 0; i < FAutoExtensions->Count(); ++i)
    if (void* handle = FAutoExtensions->Items(i)->ExtensionHandle)
      dlclose(handle);
  FAutoExtensions->Clear();
  DoAutoExtensionsChanged();
}

void TSQLite3DriverHackExtensions::DoBeforeUnload() {
  // An engine that another user of the process loaded first is not shut down, so it would keep the
  // registrations of this driver: they go one by one.
  if (auto cancel = reinterpret_cast<TCancelAutoExtension>(dlsym(Handle(), "sqlite3_cancel_auto_extension")))
    for (int i = 0; i < FAutoExtensions->Count(); ++i)
      cancel(reinterpret_cast<TAutoEntry>(FAutoExtensions->Items(i)->EntryPointAddr));
  ClearAutoExtensions();
  TSQLite3DriverHack::DoBeforeUnload();
}

// ---- Helpers ---------------------------------------------------------------------------------------

QString ResolveExtensionFileName(const QString& FileName) {
  if (FileName.isEmpty())
    return FileName;
  return QDir::cleanPath(QDir::isAbsolutePath(FileName) ? FileName : QDir::current().absoluteFilePath(FileName));
}

QString DefaultExtensionEntryPoint(void* Library, const QString& FileName) {
  return DefaultExtensionEntryPoint([Library](const char* name) { return Library && dlsym(Library, name); }, FileName);
}

QString DefaultExtensionEntryPoint(const std::function<bool(const char* Name)>& Exports, const QString& FileName) {
  for (const char* name : {"sqlite3_extension_init", "sqlite3_icu_init", "sqlite3_modspatialite_init"})
    if (Exports(name))
      return QString::fromLatin1(name);
  // The engine's own rule: the letters of the base name up to its first dot, after a leading "lib".
  QString base = QFileInfo(FileName).fileName();
  if (base.startsWith(QLatin1String("lib")))
    base = base.mid(3);
  QString letters;
  for (const QChar c : base) {
    if (c == QLatin1Char('.'))
      break;
    if (c.isLetter() && c.unicode() < 128)
      letters += c.toLower();
  }
  return QStringLiteral("sqlite3_%1_init").arg(letters);
}

void SQLite3DriverHackModuleStart() {
  SQLite3DriverList().SetDriverClass(&CreateSQLite3Driver<TSQLite3DriverHackExtensions>);
}
