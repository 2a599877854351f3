#include "SQLite3.DatabaseExt.h"
#include "SQLite3.DriverHackExtensionDetail.h"
#include "SQLite3.ExtensionRecorders.h"

#include "SysUtils.h"
#include "System.Async.h"
#include "TestSupport.h"

#include <QFile>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
// The engine's extension table; SQLITE_CORE keeps the header from renaming the engine's routines.
#define SQLITE_CORE 1
#include <sqlite3ext.h>

namespace {

const QString cShim = QStringLiteral(DROQ_SQLCIPHER_SHIM);
const QString cInspectExt = QStringLiteral(DROQ_INSPECT_EXT);
const QString cInspectKeep = QStringLiteral(DROQ_INSPECT_KEEP);
const QString cInspectInit = QStringLiteral("sqlite3_inspectext_init");
const QString cLibFolder = QStringLiteral("/usr/lib/x86_64-linux-gnu/");
const QString cImpexp = cLibFolder + QStringLiteral("libsqlite3_mod_impexp.so");
const QString cInit = QStringLiteral("sqlite3_extension_init");

// What a list holds, one "name|install function|args|encoding" line per item, as a failure shows it.
QStringList Describe(const TSQLiteFunctionList& functions) {
  QStringList lines;
  for (int i = 0; i < functions.Count(); ++i) {
    const TSQLiteFunction* f = functions.Items(i);
    lines << QStringLiteral("%1|%2|%3|%4").arg(f->Name(), f->InstallFunction()).arg(f->Args()).arg(f->Encoding());
  }
  return lines;
}

QStringList Describe(const TSQLiteCollationList& collations) {
  QStringList lines;
  for (int i = 0; i < collations.Count(); ++i) {
    const TSQLiteCollation* c = collations.Items(i);
    lines << QStringLiteral("%1|%2|%3").arg(c->Name(), c->InstallFunction(), c->Encoding());
  }
  return lines;
}

std::string Text(const QStringList& lines) { return lines.join(QLatin1String("; ")).toStdString(); }

bool LibraryInProcess(const QString& path) {
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (handle)
    dlclose(handle);
  return handle != nullptr;
}

// The test extension's own controls, reached through its library (the one the inspection loads too).
class TInspectExtControls {
public:
  TInspectExtControls() : FLibrary(dlopen(QFile::encodeName(cInspectExt).constData(), RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(FLibrary, nullptr) << dlerror();
    SetHook = reinterpret_cast<void (*)(void (*)())>(dlsym(FLibrary, "inspect_ext_set_hook"));
    RegisterLate = reinterpret_cast<int (*)(sqlite3*)>(dlsym(FLibrary, "inspect_ext_register_late"));
  }
  ~TInspectExtControls() {
    SetHook(nullptr);
    dlclose(FLibrary);
  }

  void (*SetHook)(void (*)()) = nullptr;
  int (*RegisterLate)(sqlite3*) = nullptr;

private:
  void* FLibrary;
};

// A connection of the driver's engine, with whatever automatic extensions it initialises.
class TScratch {
public:
  explicit TScratch(const TSQLite3Driver& driver) : FDriver(driver) {
    EXPECT_EQ(driver.sqlite3_open_v2(":memory:", &FDB, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~TScratch() { FDriver.sqlite3_close(FDB); }
  sqlite3* DB() const { return FDB; }
  bool Runs(const char* sql) const { return FDriver.sqlite3_exec(FDB, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
  const TSQLite3Driver& FDriver;
  sqlite3* FDB = nullptr;
};

std::vector<void*> TableCopy(const sqlite3_api_routines* table, int count) {
  std::vector<void*> copy(count);
  std::memcpy(copy.data(), table, sizeof(void*) * count);
  return copy;
}

TEST(ExtensionInfoTest, EncodingNamesTheEncodingBitsOfTheTextRepresentation) {
  const std::pair<int, const char*> cases[] = {
      {SQLITE_UTF8, "UTF-8"},
      {SQLITE_UTF16LE, "UTF16-LE"},
      {SQLITE_UTF16BE, "UTF16-BE"},
      {SQLITE_UTF16, "UTF-16"},
      {SQLITE_ANY, "ANY"},
      {SQLITE_UTF8 | SQLITE_DETERMINISTIC, "UTF-8"},
      {SQLITE_UTF16 | SQLITE_DIRECTONLY | SQLITE_INNOCUOUS, "UTF-16"},
      {SQLITE_UTF16_ALIGNED | SQLITE_UTF16LE, "UTF16-LE"},
      {0, ""},
      {6, ""},
      {SQLITE_UTF16_ALIGNED, ""},
  };
  for (const auto& [textRep, encoding] : cases) {
    EXPECT_EQ(TextRepToEncoding(textRep), QLatin1String(encoding)) << textRep;
    EXPECT_EQ(TSQLiteFunction(QStringLiteral("f"), QString(), 0, textRep).Encoding(), QLatin1String(encoding));
    EXPECT_EQ(TSQLiteCollation(QStringLiteral("c"), QString(), textRep).Encoding(), QLatin1String(encoding));
  }
}

TEST(ExtensionInfoTest, TableSizeFollowsTheEngineVersion) {
  EXPECT_EQ(ExtensionAPIRoutineCount(3040001), 266);
  EXPECT_EQ(ExtensionAPIRoutineCount(3015002), 216);
  EXPECT_EQ(ExtensionAPIRoutineCount(3025000), 240); // the window-function entry is the 240th
  EXPECT_EQ(ExtensionAPIRoutineCount(3024000), 239);
  EXPECT_EQ(ExtensionAPIRoutineCount(3099000), 266); // newer than the header: what the header knows
}

// One engine per parameter: the system's 3.40.1 and SQLCipher's 3.15.2 (through the shim).
class ExtensionInspectionTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDriver.sqlite3drv_load_library(QString::fromUtf8(GetParam()))) << qPrintable(FDriver.LastLoadError());
    ASSERT_NE(FDriver.APIRoutines, nullptr);
    FWindows = FDriver.APIRoutines->libversion_number() >= 3025000;
    FCount = ExtensionAPIRoutineCount(FDriver.APIRoutines->libversion_number());
  }

  void Collect(const QString& file, const QString& entry) {
    FDriver.CollectExtensionDetail(file, entry, FFunctions, FCollations);
  }
  QStringList ExpectedFunctions() const {
    QStringList lines{QStringLiteral("ext_det|sqlite3_create_function|1|UTF-8"),
                      QStringLiteral("ext_any|sqlite3_create_function_v2|-1|ANY")};
    if (FWindows)
      lines << QStringLiteral("ext_window|sqlite3_create_window_function|1|UTF-8");
    return lines;
  }

  TSQLite3DriverHackExtensionDetail FDriver;
  TSQLiteFunctionList FFunctions;
  TSQLiteCollationList FCollations;
  bool FWindows = false;
  int FCount = 0;
};

TEST_P(ExtensionInspectionTest, PrivateTableHasTheEnginesEntriesWithRecordersInPlaceOfTheRegistrations) {
  EXPECT_EQ(FCount, FWindows ? 266 : 216);
  TRecordingRoutines routines(FDriver.APIRoutines);
  ASSERT_EQ(routines.Count(), FCount);
  EXPECT_NE(routines.Table(), FDriver.APIRoutines);
  // Made once per engine: a second holder shares the table.
  EXPECT_EQ(TRecordingRoutines(FDriver.APIRoutines).Table(), routines.Table());
  const std::vector<void*> engine = TableCopy(FDriver.APIRoutines, FCount);
  const std::vector<void*> own = TableCopy(routines.Table(), FCount);
  const std::vector<int> recorded{43, 44, 45, 46, 126, 162, 239};
  for (int i = 0; i < FCount; ++i) {
    const bool isRecorder = std::find(recorded.begin(), recorded.end(), i) != recorded.end();
    EXPECT_EQ(own[i] != engine[i], isRecorder) << "entry " << i;
  }
}

TEST_P(ExtensionInspectionTest, ListsTheFunctionsAndTheCollationOfTheTestExtension) {
  const std::vector<void*> before = TableCopy(FDriver.APIRoutines, FCount);
  // An automatic extension of an earlier test in this process keeps the library loaded.
  const bool loadedBefore = LibraryInProcess(cInspectExt);
  for (const QString& entry : {cInspectInit, QString()}) {
    SCOPED_TRACE(entry.toStdString());
    Collect(cInspectExt, entry);
    EXPECT_EQ(Describe(FFunctions), ExpectedFunctions()) << Text(Describe(FFunctions));
    EXPECT_EQ(Describe(FCollations), QStringList{QStringLiteral("ext_coll|sqlite3_create_collation16|UTF-8")});
    // The flags stay in TextRep; only Encoding leaves them out.
    ASSERT_GE(FFunctions.Count(), 1);
    EXPECT_EQ(FFunctions.Items(0)->TextRep(), SQLITE_UTF8 | SQLITE_DETERMINISTIC);
  }
  EXPECT_EQ(TableCopy(FDriver.APIRoutines, FCount), before);
  EXPECT_EQ(LibraryInProcess(cInspectExt), loadedBefore);
}

TEST_P(ExtensionInspectionTest, ImpexpListsNineUtf8FunctionsAlsoWithTheDefaultEntryPoint) {
  for (const QString& entry : {cInit, QString()}) {
    SCOPED_TRACE(entry.toStdString());
    Collect(cImpexp, entry);
    ASSERT_EQ(FFunctions.Count(), 9) << Text(Describe(FFunctions));
    EXPECT_EQ(FCollations.Count(), 0);
    const QStringList lines = Describe(FFunctions);
    EXPECT_TRUE(lines.contains(QStringLiteral("indent_xml|sqlite3_create_function|1|UTF-8"))) << Text(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("export_csv|sqlite3_create_function|-1|UTF-8"))) << Text(lines);
    for (int i = 0; i < FFunctions.Count(); ++i)
      EXPECT_EQ(FFunctions.Items(i)->Encoding(), QStringLiteral("UTF-8")) << Text(lines);
  }
  // The file name without its ending is tried with ".so", as the engine does.
  Collect(cLibFolder + QStringLiteral("libsqlite3_mod_impexp"), QString());
  EXPECT_EQ(FFunctions.Count(), 9);
}

TEST_P(ExtensionInspectionTest, OtherDebianExtensionsWithTheirDefaultEntryPoints) {
  const QString pcre = QStringLiteral("/usr/lib/sqlite3/pcre.so");
  // Debian's REGEXP extension never frees the pattern cache its entry point allocates. The library
  // stays mapped to the end of the process, so that a leak checker can still name it as the owner (and
  // its suppression applies) after the inspection unloaded it.
  static void* const keepMapped = dlopen(QFile::encodeName(pcre).constData(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(keepMapped, nullptr) << dlerror();
  const std::pair<QString, QStringList> cases[] = {
      {pcre, {QStringLiteral("REGEXP|sqlite3_create_function|2|UTF-8")}},
      {cLibFolder + QStringLiteral("libsqlite3_mod_csvtable.so"),
       {QStringLiteral("import_csv|sqlite3_create_function|-1|UTF-8")}},
  };
  for (const auto& [file, functions] : cases) {
    Collect(file, QString());
    EXPECT_EQ(Describe(FFunctions), functions) << Text(Describe(FFunctions));
    EXPECT_EQ(FCollations.Count(), 0);
  }
}

TEST_P(ExtensionInspectionTest, MissingLibraryOrEntryPointGivesEmptyListsAndLeavesTheEngineAlone) {
  const std::vector<void*> before = TableCopy(FDriver.APIRoutines, FCount);
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("/nonexistent/libnothing.so"), cInit},
      {cInspectExt, QStringLiteral("no_such_init")},
      {cShim, QString()}, // a library without any entry point
      {QString(), QString()},
  };
  for (const auto& [file, entry] : cases) {
    SCOPED_TRACE((file + QLatin1Char(' ') + entry).toStdString());
    FFunctions.Add(new TSQLiteFunction(QStringLiteral("stale"), QString(), 0, 1));
    EXPECT_NO_THROW(Collect(file, entry));
    EXPECT_EQ(FFunctions.Count(), 0);
    EXPECT_EQ(FCollations.Count(), 0);
    EXPECT_EQ(TableCopy(FDriver.APIRoutines, FCount), before);
  }
}

TEST_P(ExtensionInspectionTest, RecordsTheOtherRegistrationRoutinesWithTheirArguments) {
  Collect(cInspectExt, QStringLiteral("inspect_ext_more_init"));
  EXPECT_EQ(Describe(FFunctions), QStringList{QStringLiteral("ext_wide|sqlite3_create_function16|2|UTF16-LE")});
  EXPECT_EQ(Describe(FCollations), (QStringList{QStringLiteral("ext_coll8|sqlite3_create_collation|UTF16-BE"),
                                                QStringLiteral("ext_coll_v2|sqlite3_create_collation_v2|UTF-16")}));
  ASSERT_EQ(FCollations.Count(), 2);
  EXPECT_EQ(FCollations.Items(1)->TextRep(), SQLITE_UTF16 | SQLITE_UTF16_ALIGNED);
}

TEST_P(ExtensionInspectionTest, FailingEntryPointKeepsWhatItRegisteredFirst) {
  Collect(cInspectExt, QStringLiteral("inspect_ext_fail_init"));
  EXPECT_EQ(Describe(FFunctions), QStringList{QStringLiteral("ext_det|sqlite3_create_function|1|UTF-8")});
  EXPECT_EQ(FCollations.Count(), 0);
}

TEST_P(ExtensionInspectionTest, AnEntryPointAskingToStayLoadedKeepsItsLibrary) {
  if (LibraryInProcess(cInspectKeep))
    GTEST_SKIP() << "an earlier test of this process kept the library loaded";
  Collect(cInspectKeep, QString());
  EXPECT_EQ(Describe(FFunctions), ExpectedFunctions());
  EXPECT_TRUE(LibraryInProcess(cInspectKeep));
}

// During an inspection another thread opens a connection: it initialises the automatic extension as
// any connection does, and a registration on it that passes through the private table (the test
// extension keeps the table of its latest initialisation) works there and is not recorded.
TEST_P(ExtensionInspectionTest, ConnectionsOfOtherThreadsKeepTheAutomaticExtensionsAndAreNotRecorded) {
  FDriver.sqlite3drv_auto_load_extension(cImpexp, cInit);
  TInspectExtControls controls;
  static TSQLite3DriverHackExtensionDetail* driver;
  static std::atomic<int> outcome;
  driver = &FDriver;
  outcome = 0;
  controls.SetHook([] {
    std::thread other([] {
      TScratch scratch(*driver);
      void* library = dlopen(DROQ_INSPECT_EXT, RTLD_NOW | RTLD_NOLOAD);
      auto late = reinterpret_cast<int (*)(sqlite3*)>(dlsym(library, "inspect_ext_register_late"));
      const bool lateRegistered = late(scratch.DB()) == SQLITE_OK;
      dlclose(library);
      outcome = (scratch.Runs("select quote_sql('a')") ? 1 : 0) | (lateRegistered ? 2 : 0) |
                (scratch.Runs("select ext_late(1, 2)") ? 4 : 0);
    });
    other.join();
  });
  Collect(cInspectExt, cInspectInit);
  EXPECT_EQ(outcome.load(), 7);
  EXPECT_EQ(Describe(FFunctions), ExpectedFunctions()) << Text(Describe(FFunctions));
  EXPECT_EQ(FCollations.Count(), 1);
  // The automatic extension is still registered for connections opened later.
  EXPECT_TRUE(TScratch(FDriver).Runs("select quote_sql('a')"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ExtensionInspectionTest, ::testing::Values("libsqlite3.so.0", DROQ_SQLCIPHER_SHIM),
                         [](const auto& info) { return info.index == 0 ? "SQLite" : "SQLCipher"; });

// An inspected library keeps the private table in its global and calls through it from code that
// runs later: the table must outlive the driver that made it while the engine stays in the process.
TEST(ExtensionInspectionLifetimeTest, PrivateTableOutlivesItsDriverWhileTheEngineStaysLoaded) {
  TSQLite3Driver keeper; // holds the engine throughout
  ASSERT_TRUE(keeper.sqlite3drv_load_library(cSystemSQLiteLibrary));
  TInspectExtControls controls;
  const sqlite3_api_routines* table = nullptr;
  {
    TSQLite3DriverHackExtensionDetail driver;
    ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary));
    TSQLiteFunctionList functions;
    TSQLiteCollationList collations;
    driver.CollectExtensionDetail(cInspectExt, cInspectInit, functions, collations);
    ASSERT_EQ(functions.Count(), 3);
    table = TRecordingRoutines(driver.APIRoutines).Table();
  }
  TScratch scratch(keeper);
  EXPECT_EQ(controls.RegisterLate(scratch.DB()), SQLITE_OK);
  EXPECT_TRUE(scratch.Runs("select ext_late()"));
  // A new driver of the same engine finds the same table.
  TSQLite3DriverHackExtensionDetail again;
  ASSERT_TRUE(again.sqlite3drv_load_library(cSystemSQLiteLibrary));
  EXPECT_EQ(std::memcmp(table, again.APIRoutines, 40 * sizeof(void*)), 0); // still the engine's entries
  EXPECT_EQ(TRecordingRoutines(again.APIRoutines).Table(), table);
}

class ExtensionInfoListTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDriver.sqlite3drv_load_library(cSystemSQLiteLibrary)); }

  TSQLite3DriverHackExtensionDetail FDriver;
  TExtensionInfoList FList;
};

TEST_F(ExtensionInfoListTest, InspectsEachEntryOnceAndMergesAutomaticAndLoadedEntries) {
  EXPECT_FALSE(FList.Update(FDriver, nullptr));
  FDriver.sqlite3drv_auto_load_extension(cInspectExt, cInspectInit);
  const QString file = FDriver.AutoExtensions().Items(0)->FileName();

  ASSERT_TRUE(FList.Update(FDriver, nullptr));
  ASSERT_EQ(FList.Count(), 1);
  TSQLiteExtensionInfo* info = FList.Items(0);
  EXPECT_TRUE(info->Auto());
  EXPECT_FALSE(info->Loaded());
  EXPECT_EQ(info->Functions()->Count(), 3);
  EXPECT_EQ(info->Collations()->Count(), 1);

  // The database recorded the automatic extension when it connected, and loaded impexp itself.
  TExtensionList loaded;
  auto* recorded = new TSQLiteExtension;
  recorded->SetFileName(file.toUpper());           // letter case aside
  recorded->SetEntryPoint(cInspectInit.toUpper()); // letter case aside
  recorded->SetAuto(true);
  loaded.Add(recorded);
  auto* impexp = new TSQLiteExtension;
  impexp->SetFileName(cImpexp);
  loaded.Add(impexp);

  ASSERT_TRUE(FList.Update(FDriver, &loaded));
  ASSERT_EQ(FList.Count(), 2);
  EXPECT_EQ(FList.Items(0), info);
  EXPECT_TRUE(info->Auto());
  EXPECT_TRUE(info->Loaded());
  EXPECT_EQ(info->Functions()->Count(), 3);
  EXPECT_FALSE(FList.Items(1)->Auto());
  EXPECT_TRUE(FList.Items(1)->Loaded());
  EXPECT_EQ(FList.Items(1)->Functions()->Count(), 9);

  // Nothing changed: nothing is inspected, so no connection initialises the test extension.
  TInspectExtControls controls;
  static int inspections;
  inspections = 0;
  controls.SetHook([] { ++inspections; });
  EXPECT_FALSE(FList.Update(FDriver, &loaded));
  EXPECT_FALSE(FList.Update(FDriver, &loaded));
  EXPECT_EQ(inspections, 0);

  // Disconnected: the loaded flags go, the entry of the database's own extension leaves.
  ASSERT_TRUE(FList.Update(FDriver, nullptr));
  ASSERT_EQ(FList.Count(), 1);
  EXPECT_FALSE(info->Loaded());

  // Reset, then registered again: the entry left and came back, so it is inspected again.
  FDriver.sqlite3drv_reset_auto_extension();
  ASSERT_TRUE(FList.Update(FDriver, nullptr));
  EXPECT_EQ(FList.Count(), 0);
  FDriver.sqlite3drv_auto_load_extension(cInspectExt, cInspectInit);
  controls.SetHook([] { ++inspections; });
  ASSERT_TRUE(FList.Update(FDriver, nullptr));
  ASSERT_EQ(FList.Count(), 1);
  EXPECT_GE(inspections, 1);
  EXPECT_EQ(FList.Items(0)->Functions()->Count(), 3);
}

// The list follows a connection: the automatic extension it recorded at connect, what it loaded
// itself, and what a SELECT loaded with only a file name (the engine's default entry point).
TEST_F(ExtensionInfoListTest, FollowsTheExtensionsOfAConnection) {
  AsyncModuleStart();
  FDriver.sqlite3drv_auto_load_extension(cInspectExt, cInspectInit);
  TDLSQLiteDatabaseExt db;
  db.SetSQLite3Driver(&FDriver);
  db.SetFileName(QStringLiteral(":memory:"));
  db.SetConnected(true);

  ASSERT_TRUE(FList.Update(&db));
  ASSERT_EQ(FList.Count(), 1);
  EXPECT_TRUE(FList.Items(0)->Auto());
  EXPECT_TRUE(FList.Items(0)->Loaded());
  EXPECT_EQ(FList.Items(0)->Functions()->Count(), 3);
  EXPECT_FALSE(FList.Update(&db));

  db.Execute(QStringLiteral("select load_extension('%1')").arg(cImpexp));
  ASSERT_TRUE(FList.Update(&db));
  ASSERT_EQ(FList.Count(), 2);
  EXPECT_EQ(FList.Items(1)->EntryPoint(), QString());
  EXPECT_FALSE(FList.Items(1)->Auto());
  EXPECT_EQ(FList.Items(1)->Functions()->Count(), 9);

  db.SetConnected(false);
  ASSERT_TRUE(FList.Update(&db));
  ASSERT_EQ(FList.Count(), 1);
  EXPECT_FALSE(FList.Items(0)->Loaded());
}

TEST(ExtensionInfoListDriverTest, WithoutDatabaseTheProcessDriverMustInspect) {
  SQLite3DriverModuleStop();
  TExtensionInfoList list;
  EXPECT_THROW(list.Update(nullptr), EInvalidCast);
  SQLite3DriverModuleStop();
  SQLite3DriverHackModuleStart();
  SQLite3DriverHackExtensionDetailModuleStart();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  ASSERT_NE(dynamic_cast<TSQLite3DriverHackExtensionDetail*>(driver), nullptr);
  ASSERT_TRUE(driver->sqlite3drv_load_library(cSystemSQLiteLibrary));
  driver->sqlite3drv_auto_load_extension(cImpexp, cInit);
  EXPECT_TRUE(list.Update(nullptr));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Functions()->Count(), 9);
  SQLite3DriverModuleStop();
}

// SpatiaLite's start-up opens a database of its own through the engine; it runs in a child process
// with a time limit so that a hang cannot stop the suite.
TEST(ExtensionInspectionSpatiaLiteTest, ListsSpatialFunctionsInAChildProcess) {
  const QString spatialite = cLibFolder + QStringLiteral("mod_spatialite.so");
  if (!QFile::exists(spatialite))
    GTEST_SKIP() << "mod_spatialite is not installed";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);
    TSQLite3DriverHackExtensionDetail driver;
    if (!driver.sqlite3drv_load_library(cSystemSQLiteLibrary))
      _exit(3);
    TSQLiteFunctionList functions;
    TSQLiteCollationList collations;
    driver.CollectExtensionDetail(spatialite, QString(), functions, collations);
    const QStringList lines = Describe(functions);
    const bool found = lines.filter(QStringLiteral("ST_Area|")).size() > 0;
    _exit(functions.Count() > 100 && found ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
