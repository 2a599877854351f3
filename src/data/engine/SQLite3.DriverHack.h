#pragma once
// Driver classes for the extension features. TSQLite3DriverHack takes hold of the engine's extension
// API table (the table the engine hands to every extension it initialises) as soon as a library is
// loaded; TSQLite3DriverHackExtensions keeps the process-wide automatic extensions, libraries that
// every connection opened afterwards initialises, the query-queue workers' connections included.
// The module's start makes TSQLite3DriverHackExtensions the class of the process-wide driver.

#include "SQLite3.Driver.h"
#include "SQLite3.Extensions.h"

#include <functional>
#include <memory>
#include <sqlite3.h>

class TSQLite3DriverHack : public TSQLite3Driver {
public:
  TSQLite3DriverHack() = default;
  // Unloads here, so that this class's unload step runs.
  ~TSQLite3DriverHack() override;

  // The one lock of the engine's extension table: the capture and every extension inspection run
  // inside it.
  static void Lock();
  static void Unlock();

  // The engine's extension API table; nil until captured and after the library is unloaded.
  const sqlite3_api_routines* APIRoutines = nullptr;

protected:
  void DoAfterLoad() override;
  void DoBeforeUnload() override;
  // Registers a callback as an automatic extension, opens a scratch in-memory connection (which runs
  // it and so hands over the table) and removes the callback again, whatever happens.
  virtual void CaptureAPIRoutines();
};

class TSQLite3DriverHackExtensions : public TSQLite3DriverHack {
public:
  TSQLite3DriverHackExtensions();
  ~TSQLite3DriverHackExtensions() override;

  // Loads the library (a relative name is taken from the current folder, the recorded name is the
  // absolute path), looks up the entry point (the engine's default entry when EntryPoint is empty),
  // registers it with the engine and records it. A library and entry point already registered are
  // left as they are: loaded once, recorded once, no event.
  void sqlite3drv_auto_load_extension(const QString& FileName, const QString& EntryPoint) override;
  // Removes every registration; connections opened later no longer initialise the extensions.
  void sqlite3drv_reset_auto_extension() override;

  // Read-only for callers: entries with FileName, EntryPoint, Auto (true), ExtensionHandle and
  // EntryPointAddr.
  const TExtensionList& AutoExtensions() const { return *FAutoExtensions; }

protected:
  void DoBeforeUnload() override;
  // Forgets the recorded extensions and fires OnAutoExtensionsChanged.
  void ClearAutoExtensions();

private:
  std::unique_ptr<TExtensionList> FAutoExtensions;
};

// The absolute path under which an extension file is loaded and recorded: a relative name is taken
// from the current folder, never searched for along the loader's paths.
QString ResolveExtensionFileName(const QString& FileName);

// The entry point the engine calls when none is named: "sqlite3_extension_init", "sqlite3_icu_init"
// or "sqlite3_modspatialite_init" when the library exports it, else "sqlite3_" + the file's base
// name (letters only, lower case, without a leading "lib") + "_init".
QString DefaultExtensionEntryPoint(void* Library, const QString& FileName);
// The same answered from what Exports says the library exports, without loading it.
QString DefaultExtensionEntryPoint(const std::function<bool(const char* Name)>& Exports, const QString& FileName);

// Makes TSQLite3DriverHackExtensions the driver class (before the process-wide driver exists).
void SQLite3DriverHackModuleStart();
