#pragma once
// The SQLite engine bound at run time. The engine is a shared library chosen when the program runs;
// every routine the system calls is reached through a pointer bound by its exported name. One
// process-wide driver, made from a replaceable driver class, serves every connection.

#include "SQLite3.Keywords.h"
#include "SQLite3.Types.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sqlite3.h>

// clang-format off
// Entry points a library must export to count as the engine, in binding order. The two
// automatic-extension entries (97 and 98) are bound in their place but kept protected.
#define DROQ_SQLITE3_ENTRIES_1_96(X)                                                                               \
  X(sqlite3_initialize) X(sqlite3_shutdown) X(sqlite3_close) X(sqlite3_open) X(sqlite3_open16) X(sqlite3_open_v2)  \
  X(sqlite3_bind_parameter_count) X(sqlite3_bind_parameter_name) X(sqlite3_bind_parameter_index)                   \
  X(sqlite3_busy_handler) X(sqlite3_busy_timeout) X(sqlite3_changes) X(sqlite3_collation_needed)                   \
  X(sqlite3_collation_needed16) X(sqlite3_column_blob) X(sqlite3_column_bytes) X(sqlite3_column_bytes16)           \
  X(sqlite3_column_count) X(sqlite3_column_double) X(sqlite3_column_int) X(sqlite3_column_int64)                   \
  X(sqlite3_column_text) X(sqlite3_column_text16) X(sqlite3_column_type) X(sqlite3_column_decltype)                \
  X(sqlite3_column_decltype16) X(sqlite3_column_name) X(sqlite3_column_name16) X(sqlite3_complete)                 \
  X(sqlite3_complete16) X(sqlite3_create_collation) X(sqlite3_create_collation_v2) X(sqlite3_create_collation16)   \
  X(sqlite3_data_count) X(sqlite3_errcode) X(sqlite3_errmsg) X(sqlite3_errmsg16) X(sqlite3_exec)                   \
  X(sqlite3_finalize) X(sqlite3_free) X(sqlite3_get_table) X(sqlite3_free_table) X(sqlite3_interrupt)              \
  X(sqlite3_last_insert_rowid) X(sqlite3_prepare) X(sqlite3_prepare16) X(sqlite3_prepare_v2)                       \
  X(sqlite3_prepare16_v2) X(sqlite3_reset) X(sqlite3_step) X(sqlite3_total_changes) X(sqlite3_libversion)          \
  X(sqlite3_bind_blob) X(sqlite3_bind_double) X(sqlite3_bind_int) X(sqlite3_bind_int64) X(sqlite3_bind_null)       \
  X(sqlite3_bind_text) X(sqlite3_bind_text16) X(sqlite3_progress_handler) X(sqlite3_result_blob)                   \
  X(sqlite3_result_double) X(sqlite3_result_error) X(sqlite3_result_error16) X(sqlite3_result_int)                 \
  X(sqlite3_result_int64) X(sqlite3_result_null) X(sqlite3_result_text) X(sqlite3_result_text16)                   \
  X(sqlite3_result_text16be) X(sqlite3_result_text16le) X(sqlite3_result_value) X(sqlite3_value_blob)              \
  X(sqlite3_value_bytes) X(sqlite3_value_bytes16) X(sqlite3_value_double) X(sqlite3_value_int)                     \
  X(sqlite3_value_int64) X(sqlite3_value_text) X(sqlite3_value_text16) X(sqlite3_value_text16be)                   \
  X(sqlite3_value_text16le) X(sqlite3_value_type) X(sqlite3_db_config) X(sqlite3_mprintf) X(sqlite3_create_module) \
  X(sqlite3_create_module_v2) X(sqlite3_declare_vtab) X(sqlite3_user_data) X(sqlite3_create_function)              \
  X(sqlite3_create_function16) X(sqlite3_create_function_v2) X(sqlite3_create_window_function)                     \
  X(sqlite3_get_autocommit) X(sqlite3_enable_load_extension) X(sqlite3_load_extension)
#define DROQ_SQLITE3_ENTRIES_97_98(X) X(sqlite3_auto_extension) X(sqlite3_reset_auto_extension)
#define DROQ_SQLITE3_ENTRIES_99_100(X) X(sqlite3_threadsafe) X(sqlite3_db_readonly)

// Entry points looked up whatever the others give; nil when the library lacks them.
#define DROQ_SQLITE3_OPTIONAL_ENTRIES(X)                                                                           \
  X(sqlite3_backup_init) X(sqlite3_backup_step) X(sqlite3_backup_finish) X(sqlite3_backup_remaining)               \
  X(sqlite3_backup_pagecount) X(sqlite3_key) X(sqlite3_rekey) X(sqlite3_key_v2) X(sqlite3_rekey_v2)                \
  X(sqlite3_profile) X(sqlite3_keyword_count) X(sqlite3_keyword_name) X(sqlite3_keyword_check)               \
  X(sqlite3_column_value) X(sqlite3_stmt_readonly) X(sqlite3_bind_value) X(sqlite3_db_mutex)                   \
  X(sqlite3_mutex_enter) X(sqlite3_mutex_leave) X(sqlite3_limit)
// clang-format on

// The key routines of engines with encryption; the engine's own header does not declare them.
namespace SQLite3Codec {
using Tsqlite3_key = int (*)(sqlite3* db, const void* key, int keyLength);
using Tsqlite3_key_v2 = int (*)(sqlite3* db, const char* dbName, const void* key, int keyLength);
} // namespace SQLite3Codec

class TSQLite3Driver;

// A driver class: makes an instance of TSQLite3Driver or of a subclass (see CreateSQLite3Driver).
using TSQLite3DriverClass = std::unique_ptr<TSQLite3Driver> (*)();
using TSQLite3DriverNotifyEvent = std::function<void(TSQLite3Driver* Sender)>;

// The engine library that the system's loader finds: the fall-back when the executable's folder holds
// no engine library.
inline const QString cSystemSQLiteLibrary = QStringLiteral("libsqlite3.so.0");

class TSQLite3Driver {
public:
  TSQLite3Driver();
  // Unloads with this class's hooks; a subclass whose hooks matter unloads in its own destructor.
  virtual ~TSQLite3Driver();
  TSQLite3Driver(const TSQLite3Driver&) = delete;
  TSQLite3Driver& operator=(const TSQLite3Driver&) = delete;

  // Shuts the engine down (unless another user of the process had it loaded before this driver) and
  // releases the library; every entry pointer becomes nil.
  virtual void sqlite3drv_unload_library();

protected:
  // Run at the end of every successful load: the engine's keywords into the shared keyword list, or
  // the built-in ones when the library has no keyword list.
  virtual void DoAfterLoad();
  // Run before a loaded library is shut down: the built-in keywords come back.
  virtual void DoBeforeUnload();

public:
  // Loads the library by name: a bare name beside the executable first, then through the system's
  // loader; a relative path from the executable's folder; never from the current directory. False
  // when the library does not load or lacks a mandatory entry point (LastLoadError tells why); the
  // library loaded before, if any, then stays loaded.
  virtual bool sqlite3drv_load_library(const QString& LibraryName);
  // Registers EntryPoint of the library FileName as an automatic extension of the engine. The
  // extension library stays loaded for the life of the process.
  virtual void sqlite3drv_auto_load_extension(const QString& FileName, const QString& EntryPoint);
  virtual void sqlite3drv_reset_auto_extension();

  bool sqlite3drv_supports_backup() const;
  bool sqlite3drv_supports_encryption() const;
  bool sqlite3drv_supports_encryption_v2() const;
  bool sqlite3drv_supports_profile() const;
  bool sqlite3drv_supports_keywords() const;
  // Whether a fresh in-memory database accepts the statement. Nothing is cached.
  bool sqlite3drv_can_execute(const QString& SQL) const;
  bool sqlite3drv_supports_fts3() const;
  bool sqlite3drv_supports_fts4() const;
  bool sqlite3drv_supports_fts5() const;
  bool sqlite3drv_supports_rtree() const;
  bool sqlite3drv_supports_icu() const;
  QString sqlite3drv_libversion() const;
  QString sqlite3drv_filename() const { return FDLLFileName; }
  bool sqlite3drv_driver_present() const;
  // The message for a result code: the connection's own text, else the code's English text; empty
  // for 100 (row) and 101 (done).
  QString sqlite3drv_get_error_msg(sqlite3* db, int ErrorCode) const;
  // Raises ESQLiteException for a failing result code. ErrorMessage, when given, is an engine-
  // allocated text that this call takes over and releases.
  void sqlite3drv_check_error_msg(sqlite3* db, int ErrorCode, char* ErrorMessage = nullptr) const;
  void GetCapabilities(QString& Version, bool& FTS3, bool& FTS4, bool& FTS5, bool& RTREE, bool& ICU, bool& Encryption,
                       bool& EncryptionV2, int& ThreadSafe) const;
  // "<file name> <version> [<features>]".
  QString GetDescription() const;
  // Fills Keywords with the engine's keyword list; false, leaving it alone, when there is none.
  bool GetKeywords(TKeywordList& Keywords) const;

  bool DriverLoaded() const { return FDriverLoaded; }
  void* Handle() const { return DLLHandle; }
  // The full path of the loaded library file as the loader found it; empty while nothing is loaded.
  QString LibraryPath() const { return FLibraryPath; }
  // Why the last load failed; empty after a successful one.
  QString LastLoadError() const { return FLastLoadError; }
  // Entries of the mandatory list that the loaded engine lacks and the program does without (their
  // pointers are nil): sqlite3_create_window_function on an engine with keys that predates window
  // functions. Empty while nothing is loaded.
  QStringList LackedEntries() const { return FLackedEntries; }

  const TSQLite3DriverNotifyEvent& OnAutoExtensionsChanged() const { return FOnAutoExtensionsChanged; }
  void SetOnAutoExtensionsChanged(TSQLite3DriverNotifyEvent value) { FOnAutoExtensionsChanged = std::move(value); }

protected:
  void DoAutoExtensionsChanged();

  TSQLite3DriverNotifyEvent FOnAutoExtensionsChanged;
  bool FDriverLoaded = false;

#define DROQ_SQLITE3_DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
  DROQ_SQLITE3_ENTRIES_97_98(DROQ_SQLITE3_DECLARE_ENTRY)

  QString FDLLFileName;
  void* DLLHandle = nullptr;

public:
  DROQ_SQLITE3_ENTRIES_1_96(DROQ_SQLITE3_DECLARE_ENTRY)
  DROQ_SQLITE3_ENTRIES_99_100(DROQ_SQLITE3_DECLARE_ENTRY)
  decltype(&::sqlite3_backup_init) sqlite3_backup_init = nullptr;
  decltype(&::sqlite3_backup_step) sqlite3_backup_step = nullptr;
  decltype(&::sqlite3_backup_finish) sqlite3_backup_finish = nullptr;
  decltype(&::sqlite3_backup_remaining) sqlite3_backup_remaining = nullptr;
  decltype(&::sqlite3_backup_pagecount) sqlite3_backup_pagecount = nullptr;
  SQLite3Codec::Tsqlite3_key sqlite3_key = nullptr;
  SQLite3Codec::Tsqlite3_key sqlite3_rekey = nullptr;
  SQLite3Codec::Tsqlite3_key_v2 sqlite3_key_v2 = nullptr;
  SQLite3Codec::Tsqlite3_key_v2 sqlite3_rekey_v2 = nullptr;
  decltype(&::sqlite3_profile) sqlite3_profile = nullptr;
  decltype(&::sqlite3_keyword_count) sqlite3_keyword_count = nullptr;
  decltype(&::sqlite3_keyword_name) sqlite3_keyword_name = nullptr;
  decltype(&::sqlite3_keyword_check) sqlite3_keyword_check = nullptr;
  // Row loaders read a value's class and content through it at one engine lock per value.
  decltype(&::sqlite3_column_value) sqlite3_column_value = nullptr;
  // Binds a value as the engine holds it (storage class and bytes), as a copy between databases needs.
  decltype(&::sqlite3_bind_value) sqlite3_bind_value = nullptr;
  // Whether a prepared statement leaves the database as it is (what may be re-run unasked).
  decltype(&::sqlite3_stmt_readonly) sqlite3_stmt_readonly = nullptr;
  // The connection's own lock, for a loader that reads many values of a row under one hold.
  decltype(&::sqlite3_db_mutex) sqlite3_db_mutex = nullptr;
  decltype(&::sqlite3_mutex_enter) sqlite3_mutex_enter = nullptr;
  decltype(&::sqlite3_mutex_leave) sqlite3_mutex_leave = nullptr;
  // The connection's limits (expression depth, parameters), for statements whose size depends on
  // the table's width.
  decltype(&::sqlite3_limit) sqlite3_limit = nullptr;
#undef DROQ_SQLITE3_DECLARE_ENTRY

private:
  // Binds the mandatory entries in order; false with the first missing name that MayLack refuses.
  bool BindMandatory(QString& missing);
  // Whether the loaded library may go without the entry Name; noted in LackedEntries when so.
  bool MayLack(const char* Name);
  void BindOptional();
  void ClearEntries();

  // The library was already in the process when this driver loaded it (another driver or another
  // user of the same file): then it is not ours to shut down.
  bool FSharedLibrary = false;
  QString FLibraryPath;
  QString FLastLoadError;
  QStringList FLackedEntries;
};

// Makes a driver of class T; the value to give TSQLite3DriverList::SetDriverClass.
template <class T> std::unique_ptr<TSQLite3Driver> CreateSQLite3Driver() { return std::make_unique<T>(); }

class TSQLite3DriverList {
public:
  TSQLite3DriverList();
  ~TSQLite3DriverList();
  TSQLite3DriverList(const TSQLite3DriverList&) = delete;
  TSQLite3DriverList& operator=(const TSQLite3DriverList&) = delete;

  // The one driver, made from DriverClass on first use.
  TSQLite3Driver* SQLite3Driver();
  TSQLite3DriverClass DriverClass() const { return FDriverClass; }
  // Only while no driver exists (an assertion otherwise).
  void SetDriverClass(TSQLite3DriverClass value);

private:
  TSQLite3DriverClass FDriverClass;
  std::unique_ptr<TSQLite3Driver> FInstance;
};

// The process-wide list (made on first use or at module start, freed at module end).
TSQLite3DriverList& SQLite3DriverList();

// Fills Names with the file names of the libraries in Folder (the executable's folder when empty)
// that load as the engine, and Descriptions, when given, with their descriptions in the same order.
// Candidate libraries are probed by a private driver that neither runs the load hooks nor shuts down
// an engine that the process already uses; the live driver's own file is described by that driver.
void GetSQLiteDrivers(const QString& Folder, QStringList& Names, QStringList* Descriptions);
// The same for the files of Folder whose names match NameFilters (letter case ignored).
void GetSQLiteDrivers(const QString& Folder, const QStringList& NameFilters, QStringList& Names,
                      QStringList* Descriptions);
// The names that mark a library as an engine ("*sqlite*.so*", "*sqlcipher*.so*"): loading a library
// runs its code, so a choice made without the user looks at these only.
QStringList EngineLibraryNameFilters();

// The library to load when the setting names none: the first engine library of the executable's
// folder, else the system's engine.
QString DefaultSQLiteLibrary();

// A UTF-16 text the engine hands out (a name, a declared type, a value, a message), copied unit for
// unit: Bytes long, or up to its terminating zero when Bytes is negative; null gives the null string.
// QString::fromUtf16 would take a leading U+FEFF for a byte-order mark and drop it, and a name or a
// value may begin with that character.
QString EngineText16(const void* Text, int Bytes = -1);

void SQLite3DriverModuleStart();
void SQLite3DriverModuleStop();
