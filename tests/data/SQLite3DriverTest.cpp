/*
 * Runs a run-time-loaded SQLite driver against real libraries: the system engine, two SQLCipher
 * builds, and files that must be refused. A test loads a library by name, looks at the bound
 * entries, paths and descriptions, then works through the bound routines on memory or temporary
 * databases. Loading and unloading also rewrite the process-wide keyword list, so the main fixture
 * stops the shared driver and resets that list around its tests. Later tests cover the driver
 * list, the folder listing, which must leave a live engine alone, and the order in which bare
 * names are looked up. The last one ends a forked process with the engine loaded.
 */
#include "SQLite3.Driver.h"

#include "SysUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString cShim = QStringLiteral(DROQ_SQLCIPHER_SHIM);
const QString cNoDbReadonly = QStringLiteral(DROQ_NO_DB_READONLY_LIB);
const QString cExtensionFolder = QStringLiteral("/usr/lib/x86_64-linux-gnu/");
// The keyword text expected whenever no engine that lists its own words is loaded.
const QString cBuiltIn = QString::fromLatin1(DefaultSQLiteKeywords);

// Exposes the protected automatic-extension entries.
class TVisibleDriver : public TSQLite3Driver {
public:
  // Both pointers must be set, so a driver that bound only one of the two counts as having
  // neither.
  bool AutoExtensionEntriesBound() const { return sqlite3_auto_extension && sqlite3_reset_auto_extension; }
  int BoundEntries() const {
    // The protected pair is counted by hand because the entry lists expanded below do not include
    // it.
    int count = AutoExtensionEntriesBound() ? 2 : 0;
#define DROQ_COUNT_ENTRY(name) count += name != nullptr ? 1 : 0;
    // Each list macro applies the counting macro once per entry, so the total follows the lists.
    // The tests write their expectation as 100 plus the optional routines: 100 + 16 for the system
    // engine, 100 + 17 for the shim.
    DROQ_SQLITE3_ENTRIES_1_96(DROQ_COUNT_ENTRY)
    DROQ_SQLITE3_ENTRIES_99_100(DROQ_COUNT_ENTRY)
    DROQ_SQLITE3_OPTIONAL_ENTRIES(DROQ_COUNT_ENTRY)
#undef DROQ_COUNT_ENTRY
    return count;
  }
};

// Reads the words into a list of its own, leaving the process-wide one for the tests to compare
// with. It uses EXPECT, since the ASSERT macros return without a value and do not compile in a
// function that returns one.
QStringList EngineKeywords(const TSQLite3Driver& driver) {
  TKeywordList list;
  EXPECT_TRUE(driver.GetKeywords(list));
  return list.Strings();
}

// Lists as one text, so that a failure shows the words.
std::string Text(const QStringList& list) { return list.join(QLatin1Char(',')).toStdString(); }

bool LibraryInProcess(const QString& path) {
  // With RTLD_NOLOAD, dlopen loads nothing and answers a handle only if the library is already in
  // the process.
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (handle)
    dlclose(handle);
  // Only the null test is made here; the handle itself was given back above, because a successful
  // dlopen adds a reference even with RTLD_NOLOAD and would keep the library resident.
  return handle != nullptr;
}

void Exec(const TSQLite3Driver& driver, sqlite3* db, const char* sql) {
  char* error = nullptr;
  // The call comes first: as an argument beside it, error could be read before the engine set it, and
  // the engine's message would never be freed.
  const int code = driver.sqlite3_exec(db, sql, nullptr, nullptr, &error);
  // A failing code leaves as ESQLiteException, which is why callers can wrap Exec in EXPECT_THROW
  // or EXPECT_NO_THROW.
  driver.sqlite3drv_check_error_msg(db, code, error);
}

// A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
// goes on. QFile::copy does not overwrite, so the target must not exist yet.
void Copy(const QString& from, const QString& to) { ASSERT_TRUE(QFile::copy(from, to)) << qPrintable(to); }

class SQLite3DriverTest : public ::testing::Test {
protected:
  void SetUp() override { ResetKeywords(); }
  // The driver is stopped before the reset because unloading an engine writes to the keyword list
  // too; in this order the reset has the last word. Drivers local to a test are already destroyed
  // by now.
  void TearDown() override {
    SQLite3DriverModuleStop();
    ResetKeywords();
  }
};

TEST_F(SQLite3DriverTest, SystemEngineBindsEverythingAndLendsItsKeywords) {
  TVisibleDriver driver;
  EXPECT_FALSE(driver.sqlite3drv_driver_present());
  ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary)) << qPrintable(driver.LastLoadError());

  EXPECT_TRUE(driver.DriverLoaded());
  EXPECT_TRUE(driver.sqlite3drv_driver_present());
  EXPECT_EQ(driver.BoundEntries(), 100 + 16); // no key routines
  // The driver keeps two names: the one it was asked for, and in LibraryPath the absolute path of
  // the file that was really loaded.
  EXPECT_EQ(driver.sqlite3drv_filename(), cSystemSQLiteLibrary);
  EXPECT_TRUE(QFileInfo(driver.LibraryPath()).isAbsolute());
  EXPECT_TRUE(driver.sqlite3drv_supports_backup());
  EXPECT_TRUE(driver.sqlite3drv_supports_profile());
  EXPECT_TRUE(driver.sqlite3drv_supports_keywords());
  EXPECT_FALSE(driver.sqlite3drv_supports_encryption());
  EXPECT_FALSE(driver.sqlite3drv_supports_encryption_v2());
  // The version and the feature list are pinned, so a system library of another version fails here
  // and in the listing test.
  EXPECT_EQ(driver.sqlite3drv_libversion(), QStringLiteral("3.40.1"));
  EXPECT_EQ(driver.GetDescription(), QStringLiteral("libsqlite3.so.0 3.40.1 [FTS3 FTS4 FTS5 RTREE]"));

  QString version;
  // Each variable starts with a value the engine must not report, so an output that
  // GetCapabilities left unset fails the checks below.
  bool fts3 = false, fts4 = false, fts5 = false, rtree = false, icu = true, enc = true, enc2 = true;
  int threadSafe = -1;
  driver.GetCapabilities(version, fts3, fts4, fts5, rtree, icu, enc, enc2, threadSafe);
  EXPECT_EQ(version, QStringLiteral("3.40.1"));
  EXPECT_TRUE(fts3 && fts4 && fts5 && rtree);
  EXPECT_FALSE(icu || enc || enc2);
  EXPECT_EQ(threadSafe, 1);
  EXPECT_TRUE(driver.sqlite3drv_can_execute(QStringLiteral("select 1")));
  EXPECT_FALSE(driver.sqlite3drv_can_execute(QStringLiteral("select from")));

  const QStringList engineWords = EngineKeywords(driver);
  EXPECT_EQ(engineWords.size(), driver.sqlite3_keyword_count());
  // Joined text is compared, so the order of the words counts as well as their presence.
  EXPECT_EQ(Text(SQLiteKeywords().Strings()), Text(engineWords));

  // Unloading must bring back the state of a driver that never loaded: no entries, handle or
  // names, and the built-in keywords.
  driver.sqlite3drv_unload_library();
  EXPECT_FALSE(driver.DriverLoaded());
  EXPECT_EQ(driver.BoundEntries(), 0);
  EXPECT_EQ(driver.Handle(), nullptr);
  EXPECT_TRUE(driver.sqlite3drv_filename().isEmpty());
  EXPECT_TRUE(driver.LibraryPath().isEmpty());
  EXPECT_EQ(SQLiteKeywords().CommaText().toStdString(), cBuiltIn.toStdString());
}

TEST_F(SQLite3DriverTest, SameNameKeepsTheLibraryAndAFailedSwitchKeepsTheWorkingOne) {
  TVisibleDriver driver;
  ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary));
  void* handle = driver.Handle();
  ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary));
  EXPECT_EQ(driver.Handle(), handle);
  // Taken before the failing load, to show that a refused library does not reset the words of the
  // engine that stays.
  const QString keywords = SQLiteKeywords().CommaText();

  // Linux file names differ by letter case: this names another, missing file.
  EXPECT_FALSE(driver.sqlite3drv_load_library(QStringLiteral("LIBSQLITE3.SO.0")));
  EXPECT_TRUE(driver.LastLoadError().startsWith(QStringLiteral("Could not load library: LIBSQLITE3.SO.0")));
  EXPECT_TRUE(driver.DriverLoaded());
  EXPECT_EQ(driver.Handle(), handle);
  EXPECT_EQ(driver.sqlite3drv_filename(), cSystemSQLiteLibrary);
  EXPECT_EQ(SQLiteKeywords().CommaText(), keywords);
  // Running a statement shows that the kept entries still lead into a mapped library, which an
  // equal handle alone would not prove.
  EXPECT_TRUE(driver.sqlite3drv_can_execute(QStringLiteral("create table t(a)")));
}

TEST_F(SQLite3DriverTest, NonEnginesLoadAsFalseWithTheReason) {
  QTemporaryDir dir;
  const QString junk = dir.filePath(QStringLiteral("libjunk.so"));
  {
    // The inner block closes the file, and so writes out its buffered text, before a load is tried
    // on it.
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library\n");
  }
  // Reason is compared as a prefix, since the loader's own wording may follow it. The four cases
  // are a library lacking a required entry, a file that is no library, a missing file and an empty
  // name.
  const struct {
    QString Name;
    QString Reason;
  } cases[] = {
      {cNoDbReadonly, QStringLiteral("Entry point sqlite3_db_readonly not found in library: ") + cNoDbReadonly},
      {junk, QStringLiteral("Could not load library: ") + junk},
      {dir.filePath(QStringLiteral("missing.so")), QStringLiteral("Could not load library: ")},
      {QString(), QStringLiteral("No library name given")},
  };
  for (const auto& c : cases) {
    // Loaded over a working engine, which stays; then with none loaded, which stays so.
    TVisibleDriver driver;
    ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary));
    void* handle = driver.Handle();
    // The count is kept so that entries taken from the refused library, or cleared while trying
    // it, would show as a difference.
    const int bound = driver.BoundEntries();
    EXPECT_FALSE(driver.sqlite3drv_load_library(c.Name)) << qPrintable(c.Name);
    EXPECT_TRUE(driver.LastLoadError().startsWith(c.Reason)) << qPrintable(driver.LastLoadError());
    EXPECT_TRUE(driver.DriverLoaded());
    EXPECT_EQ(driver.Handle(), handle);
    EXPECT_EQ(driver.BoundEntries(), bound);
    EXPECT_EQ(driver.sqlite3drv_filename(), cSystemSQLiteLibrary);

    driver.sqlite3drv_unload_library();
    EXPECT_FALSE(driver.sqlite3drv_load_library(c.Name)) << qPrintable(c.Name);
    EXPECT_TRUE(driver.LastLoadError().startsWith(c.Reason)) << qPrintable(driver.LastLoadError());
    EXPECT_FALSE(driver.DriverLoaded());
    EXPECT_EQ(driver.Handle(), nullptr);
    EXPECT_EQ(driver.BoundEntries(), 0);
    EXPECT_TRUE(driver.sqlite3drv_filename().isEmpty());
    EXPECT_EQ(SQLiteKeywords().CommaText().toStdString(), cBuiltIn.toStdString());
  }
  // The library without sqlite3_db_readonly does open and is refused only when its entries are
  // looked up. By then it is mapped, so the refusal has to close it again, on both passes of the
  // loop.
  EXPECT_FALSE(LibraryInProcess(cNoDbReadonly));
}

TEST_F(SQLite3DriverTest, SQLCipherShimIsAnEngineWithKeys) {
  TVisibleDriver driver;
  ASSERT_TRUE(driver.sqlite3drv_load_library(cShim)) << qPrintable(driver.LastLoadError());
  EXPECT_EQ(driver.BoundEntries(), 100 + 17); // no keyword list
  EXPECT_TRUE(driver.sqlite3drv_supports_encryption());
  EXPECT_TRUE(driver.sqlite3drv_supports_encryption_v2());
  EXPECT_FALSE(driver.sqlite3drv_supports_keywords());
  // An engine that cannot list its keywords leaves the built-in words in place.
  EXPECT_EQ(SQLiteKeywords().CommaText().toStdString(), cBuiltIn.toStdString());
  const QString description = driver.GetDescription();
  // The description begins with the bare file name, without its folder. The features between the
  // two checked ends are left open.
  EXPECT_TRUE(description.startsWith(QFileInfo(cShim).fileName() + QStringLiteral(" 3.15.2 [")))
      << qPrintable(description);
  EXPECT_TRUE(description.endsWith(QStringLiteral(" ENC2]"))) << qPrintable(description);

  QTemporaryDir dir;
  // Held in a variable because the pointer from constData is used for three separate opens and
  // must stay valid.
  const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("secret.db")));
  sqlite3* db = nullptr;
  ASSERT_EQ(driver.sqlite3_open(file.constData(), &db), SQLITE_OK);
  // The shim does provide this entry, so it counts as bound, but calling it reports an error
  // instead of registering a function.
  EXPECT_EQ(driver.sqlite3_create_window_function(db, "w", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr),
            SQLITE_ERROR);
  // The key has to be given before the first statement touches the file. The length is in bytes, 4
  // for "pass", without the terminating zero.
  ASSERT_EQ(driver.sqlite3_key(db, "pass", 4), SQLITE_OK);
  Exec(driver, db, "create table clear_text_name(a); insert into clear_text_name values (1)");
  driver.sqlite3_close(db);

  // Opening succeeds even without the key, because SQLite reads the file only when a statement
  // needs it. The error therefore comes from the select.
  ASSERT_EQ(driver.sqlite3_open(file.constData(), &db), SQLITE_OK);
  try {
    Exec(driver, db, "select count(*) from sqlite_master");
    ADD_FAILURE() << "an encrypted file read without its key";
  } catch (const ESQLiteException& e) {
    // 26 is SQLITE_NOTADB: without the key the encrypted header does not look like a database.
    EXPECT_EQ(e.GetParam(QStringLiteral("ErrorCode")), QStringLiteral("26"));
    EXPECT_FALSE(e.Message().isEmpty());
  }
  driver.sqlite3_close(db);

  ASSERT_EQ(driver.sqlite3_open(file.constData(), &db), SQLITE_OK);
  ASSERT_EQ(driver.sqlite3_key(db, "pass", 4), SQLITE_OK);
  // Naming the table makes the engine read the stored schema, so this passes only if the key
  // decrypts the file.
  EXPECT_NO_THROW(Exec(driver, db, "select a from clear_text_name"));
  driver.sqlite3_close(db);
}

// Debian's SQLCipher itself, without the test shim: it lacks only the routine that registers window
// functions, which nothing of the program calls, and opens and makes encrypted files.
TEST_F(SQLite3DriverTest, TheSystemsSQLCipherLoadsWithoutWindowFunctionsAndKeepsKeys) {
  const QString cipher = QStringLiteral("libsqlcipher.so.0");
  TVisibleDriver driver;
  ASSERT_TRUE(driver.sqlite3drv_load_library(cipher)) << qPrintable(driver.LastLoadError());
  // A missing entry of this kind does not refuse the library; the driver loads it and lists the
  // name, and callers find a null pointer.
  EXPECT_EQ(driver.LackedEntries(), QStringList{QStringLiteral("sqlite3_create_window_function")});
  EXPECT_EQ(driver.sqlite3_create_window_function, nullptr);
  // This gives 116, the same total as for the system engine, but with other routines behind it:
  // the keys are present, while the keyword list and the window function entry are not.
  EXPECT_EQ(driver.BoundEntries(), 100 + 17 - 1);
  EXPECT_TRUE(driver.sqlite3drv_supports_encryption());
  EXPECT_TRUE(driver.sqlite3drv_supports_encryption_v2());
  EXPECT_TRUE(driver.GetDescription().startsWith(cipher + QStringLiteral(" 3.15.2 ["))) << qPrintable(driver.GetDescription());

  QTemporaryDir dir;
  const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("secret.db")));
  sqlite3* db = nullptr;
  ASSERT_EQ(driver.sqlite3_open(file.constData(), &db), SQLITE_OK);
  ASSERT_EQ(driver.sqlite3_key(db, "pass", 4), SQLITE_OK);
  Exec(driver, db, "create table clear_text_name(a); insert into clear_text_name values (1)");
  driver.sqlite3_close(db);
  // The file is encrypted: its name is not in the clear, and it reads only with the key.
  QFile raw(dir.filePath(QStringLiteral("secret.db")));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  // SQLite stores the text of each create table statement in the file, so in a plain database this
  // name would be readable.
  EXPECT_FALSE(raw.readAll().contains("clear_text_name"));
  ASSERT_EQ(driver.sqlite3_open(file.constData(), &db), SQLITE_OK);
  EXPECT_THROW(Exec(driver, db, "select count(*) from sqlite_master"), ESQLiteException);
  driver.sqlite3_close(db);
  ASSERT_EQ(driver.sqlite3_open(file.constData(), &db), SQLITE_OK);
  ASSERT_EQ(driver.sqlite3_key(db, "pass", 4), SQLITE_OK);
  EXPECT_NO_THROW(Exec(driver, db, "select a from clear_text_name"));
  driver.sqlite3_close(db);

  // The lack is the loaded engine's: the system's own engine lacks nothing.
  ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary));
  // The switch was made without unloading first, so the list of lacking entries must be rebuilt by
  // each successful load.
  EXPECT_TRUE(driver.LackedEntries().isEmpty());
  EXPECT_NE(driver.sqlite3_create_window_function, nullptr);
  driver.sqlite3drv_unload_library();
  EXPECT_TRUE(driver.LackedEntries().isEmpty());
}

TEST_F(SQLite3DriverTest, ErrorTextsAndRaisedErrors) {
  TSQLite3Driver driver;
  ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary));
  sqlite3* db = nullptr;
  ASSERT_EQ(driver.sqlite3_open(":memory:", &db), SQLITE_OK);

  // SQLITE_ROW and SQLITE_DONE report progress, not failure, so they have no error text.
  EXPECT_EQ(driver.sqlite3drv_get_error_msg(db, SQLITE_ROW), QString());
  EXPECT_EQ(driver.sqlite3drv_get_error_msg(db, SQLITE_DONE), QString());
  // A fresh connection says "not an error": the code's own text stands in.
  EXPECT_EQ(driver.sqlite3drv_get_error_msg(db, SQLITE_BUSY), QStringLiteral("The database file is locked"));
  // Without a connection only the code is left to go by, and 27 has no text of its own.
  EXPECT_EQ(driver.sqlite3drv_get_error_msg(nullptr, 27), QStringLiteral("Unknown error, code 27"));

  EXPECT_NO_THROW(driver.sqlite3drv_check_error_msg(db, SQLITE_OK));
  EXPECT_NO_THROW(driver.sqlite3drv_check_error_msg(db, SQLITE_DONE));
  EXPECT_NO_THROW(driver.sqlite3drv_check_error_msg(nullptr, SQLITE_ROW));
  try {
    driver.sqlite3drv_check_error_msg(nullptr, SQLITE_ERROR);
    ADD_FAILURE();
  } catch (const ESQLiteException& e) {
    // With neither a connection nor a caller's message, the text is the fixed one for code 1.
    EXPECT_EQ(e.Message(), QStringLiteral("SQL error or missing database"));
    // The parameter is found under this spelling and, further down, as ErrorCode: letter case does
    // not matter.
    EXPECT_EQ(e.GetParam(QStringLiteral("errorcode")), QStringLiteral("1"));
  }

  // The engine's own text: from the caller's allocated message, or from the connection.
  for (bool callerText : {true, false}) {
    char* error = nullptr;
    // On the second pass no address is handed over, so error stays null and the check has to ask
    // the connection for its text.
    const int rc = driver.sqlite3_exec(db, "select * from nope", nullptr, nullptr, callerText ? &error : nullptr);
    try {
      driver.sqlite3drv_check_error_msg(db, rc, error);
      ADD_FAILURE();
    } catch (const ESQLiteException& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("no such table: nope"));
      EXPECT_EQ(e.GetParam(QStringLiteral("ErrorCode")), QStringLiteral("1"));
    }
  }
  // An empty text from the caller does not hide the failure.
  char* empty = driver.sqlite3_mprintf("");
  // The empty text comes from sqlite3_mprintf, the allocator that also serves the messages of
  // sqlite3_exec, so the check may treat both alike.
  EXPECT_THROW(driver.sqlite3drv_check_error_msg(nullptr, SQLITE_CONSTRAINT, empty), ESQLiteException);
  driver.sqlite3_close(db);
}

TEST_F(SQLite3DriverTest, AutomaticExtensionsRegisterAndReset) {
  TSQLite3Driver driver;
  // Registering needs a loaded engine. Without one the call raises EAssertionFailed, before the
  // question whether the extension file is usable matters.
  EXPECT_THROW(driver.sqlite3drv_auto_load_extension(cExtensionFolder + "libsqlite3_mod_impexp.so",
                                                     QStringLiteral("sqlite3_extension_init")),
               EAssertionFailed);
  ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary));
  int changes = 0;
  driver.SetOnAutoExtensionsChanged([&](TSQLite3Driver* sender) {
    EXPECT_EQ(sender, &driver);
    ++changes;
  });
  // The function quote_sql comes from the extension, so the probe fails, succeeds and fails again
  // as the extension is registered and reset.
  const QString probe = QStringLiteral("select quote_sql('a')");
  EXPECT_FALSE(driver.sqlite3drv_can_execute(probe));

  driver.sqlite3drv_auto_load_extension(cExtensionFolder + "libsqlite3_mod_impexp.so",
                                        QStringLiteral("sqlite3_extension_init"));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(driver.sqlite3drv_can_execute(probe));

  driver.sqlite3drv_reset_auto_extension();
  // The reset notifies as well: one call for the registration and one for the reset make 2.
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(driver.sqlite3drv_can_execute(probe));

  const QString missing = QStringLiteral("/nonexistent/libnothing.so");
  try {
    driver.sqlite3drv_auto_load_extension(missing, QStringLiteral("sqlite3_extension_init"));
    ADD_FAILURE();
  } catch (const ECustomException& e) {
    // The file name is followed by a line break and then the loader's reason, which is not
    // compared.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Could not load library: ") + missing + "\n"))
        << qPrintable(e.Message());
  }
  // This extension was not used earlier in the test, so finding it in the process afterwards would
  // mean that the failed call had left it loaded.
  const QString csv = cExtensionFolder + "libsqlite3_mod_csvtable.so";
  try {
    driver.sqlite3drv_auto_load_extension(csv, QStringLiteral("no_such_init"));
    ADD_FAILURE();
  } catch (const ECustomException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Entry point no_such_init not found in library: ") + csv);
  }
  EXPECT_FALSE(LibraryInProcess(csv));
  // Neither failure notifies, since the set of registered extensions did not change.
  EXPECT_EQ(changes, 2);
}

// Records the hooks of a driver subclass.
class THookedDriver : public TSQLite3Driver {
public:
  // The counters are static because the list creates and destroys the driver, and BeforeUnloads is
  // read after the object is gone.
  static inline int AfterLoads = 0;
  static inline int BeforeUnloads = 0;

protected:
  void DoAfterLoad() override {
    TSQLite3Driver::DoAfterLoad();
    ++AfterLoads;
  }
  void DoBeforeUnload() override {
    // Counted before the base class does its part, the reverse of DoAfterLoad, so the subclass
    // acts while the engine is still fully set up.
    ++BeforeUnloads;
    TSQLite3Driver::DoBeforeUnload();
  }
};

TEST_F(SQLite3DriverTest, DriverClassIsFixedOnceTheDriverExists) {
  // Static counters outlive a test, so they are cleared in case the test runs again in the same
  // process.
  THookedDriver::AfterLoads = THookedDriver::BeforeUnloads = 0;
  {
    // A list of the test's own, so that it can be destroyed inside the test and the process-wide
    // one keeps its driver class.
    TSQLite3DriverList list;
    EXPECT_EQ(list.DriverClass(), &CreateSQLite3Driver<TSQLite3Driver>);
    list.SetDriverClass(&CreateSQLite3Driver<THookedDriver>);
    // The first request creates the driver and so fixes the class; later requests answer the same
    // object.
    TSQLite3Driver* driver = list.SQLite3Driver();
    EXPECT_NE(dynamic_cast<THookedDriver*>(driver), nullptr);
    EXPECT_EQ(list.SQLite3Driver(), driver);
    try {
      list.SetDriverClass(&CreateSQLite3Driver<TSQLite3Driver>);
      ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Cannot change driver class: at least one driver is already loaded"));
    }
    // The refused change must leave the earlier choice in force.
    EXPECT_EQ(list.DriverClass(), &CreateSQLite3Driver<THookedDriver>);
    ASSERT_TRUE(driver->sqlite3drv_load_library(cSystemSQLiteLibrary));
    EXPECT_EQ(THookedDriver::AfterLoads, 1);
  }
  // Freeing the list unloads through the subclass, so its hook runs.
  EXPECT_EQ(THookedDriver::BeforeUnloads, 1);
  EXPECT_EQ(SQLiteKeywords().CommaText().toStdString(), cBuiltIn.toStdString());
}

TEST_F(SQLite3DriverTest, ListingProbesCandidatesWithoutDisturbingTheLiveEngine) {
  // The process-wide driver is used here as the program would use it; TearDown stops it.
  TSQLite3Driver* live = SQLite3DriverList().SQLite3Driver();
  ASSERT_TRUE(live->sqlite3drv_load_library(cSystemSQLiteLibrary));
  // Marks of the live engine's state: a shutdown forgets the automatic extensions, and the hooks of a
  // probe would reset the keyword list (this engine's words happen to equal the built-in ones).
  live->sqlite3drv_auto_load_extension(cExtensionFolder + "libsqlite3_mod_impexp.so",
                                       QStringLiteral("sqlite3_extension_init"));
  SQLiteKeywords().Add(QStringLiteral("ENGINE_ONLY_WORD"));
  const QStringList engineWords = SQLiteKeywords().Strings();
  void* handle = live->Handle();
  sqlite3* db = nullptr;
  // An open memory database is the most sensitive mark: its table exists only as long as this
  // connection and its engine do.
  ASSERT_EQ(live->sqlite3_open(":memory:", &db), SQLITE_OK);
  Exec(*live, db, "create table t(a)");

  QTemporaryDir dir;
  // The folder ends in a slash because file names are appended to it directly.
  const QString folder = dir.path() + QLatin1Char('/');
  ASSERT_TRUE(QFile::link(live->LibraryPath(), folder + "libsqlite3.so.0")); // the live engine's own file
  Copy(live->LibraryPath(), folder + "libcopy.so.0");                        // the same engine, another file
  Copy(cShim, folder + "libshim.so");
  Copy(cNoDbReadonly, folder + "libnoro.so");
  // This one and the library above it can be loaded but are not accepted as engines, so neither
  // may be listed.
  Copy(cExtensionFolder + "libsqlite3_mod_impexp.so", folder + "libimpexp.so");
  // By content this is a working engine; only its name keeps it out of the list.
  Copy(QStringLiteral(DROQ_SQLCIPHER_SHIM), folder + "notes.txt");

  QStringList names;
  QStringList descriptions;
  GetSQLiteDrivers(folder, names, &descriptions);
  // Of the six files three remain, in alphabetical order and not in the order they were made.
  EXPECT_EQ(Text(names), "libcopy.so.0,libshim.so,libsqlite3.so.0");
  // This must stop the test on failure, because the next lines index the list.
  ASSERT_EQ(descriptions.size(), 3);
  EXPECT_EQ(descriptions[0], QStringLiteral("libcopy.so.0 3.40.1 [FTS3 FTS4 FTS5 RTREE]"));
  EXPECT_TRUE(descriptions[1].startsWith(QStringLiteral("libshim.so 3.15.2 ["))) << qPrintable(descriptions[1]);
  EXPECT_TRUE(descriptions[1].endsWith(QStringLiteral("ENC2]"))) << qPrintable(descriptions[1]);
  EXPECT_EQ(descriptions[2], live->GetDescription());

  // The live engine, its connection and the keyword list are as they were.
  EXPECT_EQ(live->Handle(), handle);
  EXPECT_TRUE(live->DriverLoaded());
  EXPECT_EQ(Text(SQLiteKeywords().Strings()), Text(engineWords));
  // Needs the table made before the listing, so it fails if probing shut down or replaced the
  // engine under the connection.
  EXPECT_NO_THROW(Exec(*live, db, "insert into t values (1)"));
  EXPECT_TRUE(live->sqlite3drv_can_execute(QStringLiteral("select quote_sql('a')")));
  live->sqlite3_close(db);
  // SQLite keeps automatic extensions per loaded engine, not per connection, so they are cleared
  // here before other tests open databases.
  live->sqlite3drv_reset_auto_extension();

  // The old entry shows that the list is replaced, not added to. Descriptions are optional: null
  // leaves them out.
  QStringList namesOnly{QStringLiteral("stale")};
  GetSQLiteDrivers(folder, namesOnly, nullptr);
  EXPECT_EQ(Text(namesOnly), Text(names));
}

TEST_F(SQLite3DriverTest, ListingAFolderWithoutEnginesGivesEmptyLists) {
  QTemporaryDir dir;
  Copy(cNoDbReadonly, dir.filePath(QStringLiteral("libnoro.so")));
  // A shared library that is no engine at all.
  Copy(QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1"), dir.filePath(QStringLiteral("libz.so.1")));
  // Both lists start filled, so they come back empty only if they are cleared even when nothing is
  // found.
  QStringList names{QStringLiteral("stale")};
  QStringList descriptions{QStringLiteral("stale")};
  GetSQLiteDrivers(dir.path() + QLatin1Char('/'), names, &descriptions);
  EXPECT_TRUE(names.isEmpty());
  EXPECT_TRUE(descriptions.isEmpty());
}

class SQLite3LibraryChoiceTest : public TempDataFolderTest {
protected:
  void TearDown() override { SQLite3DriverModuleStop(); }
};

TEST_F(SQLite3LibraryChoiceTest, BareNamesComeFromBesideTheExecutableOrTheSystemNeverTheCurrentFolder) {
  // No engine lies beside the executable yet, so the system's name is the answer.
  EXPECT_EQ(DefaultSQLiteLibrary(), cSystemSQLiteLibrary);

  const QString cwd = QDir::currentPath();
  QTemporaryDir other;
  // The shim is a usable engine, so the two refusals below can only come from where it lies.
  Copy(cShim, other.filePath(QStringLiteral("libcwdonly.so")));
  ASSERT_TRUE(QDir::setCurrent(other.path()));
  TSQLite3Driver driver;
  EXPECT_FALSE(driver.sqlite3drv_load_library(QStringLiteral("libcwdonly.so")));
  // Writing the current folder out does not help either: a relative name with a folder part is
  // taken from the executable's folder, as sub/libsub.so shows below.
  EXPECT_FALSE(driver.sqlite3drv_load_library(QStringLiteral("./libcwdonly.so")));
  // The current folder belongs to the whole process, so it is put back before the checks that may
  // end the test early.
  QDir::setCurrent(cwd);

  Copy(cShim, Folders.ExeFolder() + "/libbeside.so");
  QDir().mkpath(Folders.ExeFolder() + "/sub");
  Copy(cShim, Folders.ExeFolder() + "/sub/libsub.so");
  ASSERT_TRUE(driver.sqlite3drv_load_library(QStringLiteral("libbeside.so"))) << qPrintable(driver.LastLoadError());
  EXPECT_EQ(driver.LibraryPath(), Folders.ExeFolder() + "/libbeside.so");
  EXPECT_EQ(driver.sqlite3drv_filename(), QStringLiteral("libbeside.so"));
  ASSERT_TRUE(driver.sqlite3drv_load_library(QStringLiteral("sub/libsub.so")));
  EXPECT_EQ(driver.LibraryPath(), Folders.ExeFolder() + "/sub/libsub.so");

  // The answer has changed since the start of the test, so it follows the files present at the
  // time of the call. The engine in the sub folder is not chosen.
  EXPECT_EQ(DefaultSQLiteLibrary(), QStringLiteral("libbeside.so"));
}

// A program may end with the engine still loaded: the driver then unloads while the statics of every
// library are destroyed, and must not touch a keyword list that is already gone.
TEST(SQLite3DriverExitTest, ProcessEndsCleanlyWithTheEngineLoaded) {
  // The exit is tried in a child process, so a crash there becomes a status to check and does not
  // end the test program.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool loaded = SQLite3DriverList().SQLite3Driver()->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0"));
    // Code 3 tells a failed load from a clean end, and leaving here keeps the child from running
    // the remaining tests.
    std::exit(loaded ? 0 : 3); // runs the static destructors
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A crash during the static destructors ends the child by a signal, in which case WIFEXITED is
  // false and WTERMSIG gives the signal.
  ASSERT_TRUE(WIFEXITED(status)) << "the child died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
