#include "SQLite3.DriverHack.h"

#include "SysUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
// The engine's extension table; SQLITE_CORE keeps the header from renaming the engine's routines.
#define SQLITE_CORE 1
#include <sqlite3ext.h>

namespace {

const QString cShim = QStringLiteral(DROQ_SQLCIPHER_SHIM);
const QString cLibFolder = QStringLiteral("/usr/lib/x86_64-linux-gnu/");
const QString cImpexp = cLibFolder + QStringLiteral("libsqlite3_mod_impexp.so");
const QString cInit = QStringLiteral("sqlite3_extension_init");
const QString cImpexpProbe = QStringLiteral("select quote_sql('a')");

// Answers the message of the ECustomException that Call raises.
template <class F> QString RaisedMessage(F&& call) {
  try {
    call();
  } catch (const ECustomException& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no ECustomException";
  return QString();
}

// A connection of the driver's engine, with whatever automatic extensions it initialises.
class TScratch {
public:
  explicit TScratch(const TSQLite3Driver& driver) : FDriver(driver) {
    EXPECT_EQ(driver.sqlite3_open_v2(":memory:", &FDB, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~TScratch() { FDriver.sqlite3_close(FDB); }
  bool Runs(const QString& sql) const {
    return FDriver.sqlite3_exec(FDB, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }

private:
  const TSQLite3Driver& FDriver;
  sqlite3* FDB = nullptr;
};

TEST(SQLite3DriverHackTest, CapturesTheExtensionTableOfEachEngineAndForgetsItOnUnload) {
  for (const QString& library : {cSystemSQLiteLibrary, cShim}) {
    SCOPED_TRACE(library.toStdString());
    TSQLite3DriverHack driver;
    EXPECT_EQ(driver.APIRoutines, nullptr);
    ASSERT_TRUE(driver.sqlite3drv_load_library(library)) << qPrintable(driver.LastLoadError());
    ASSERT_NE(driver.APIRoutines, nullptr);
    // The table is the loaded engine's own: its routines answer as the driver's do.
    EXPECT_STREQ(driver.APIRoutines->libversion(), driver.sqlite3_libversion());
    driver.sqlite3drv_unload_library();
    EXPECT_EQ(driver.APIRoutines, nullptr);
  }
}

TEST(SQLite3DriverHackTest, CaptureLeavesOtherUsersAutomaticExtensionsRegistered) {
  TSQLite3Driver other;
  ASSERT_TRUE(other.sqlite3drv_load_library(cSystemSQLiteLibrary));
  other.sqlite3drv_auto_load_extension(cImpexp, cInit);
  {
    TSQLite3DriverHack driver;
    ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary));
    EXPECT_NE(driver.APIRoutines, nullptr);
    EXPECT_TRUE(TScratch(other).Runs(cImpexpProbe));
  }
  EXPECT_TRUE(TScratch(other).Runs(cImpexpProbe));
  other.sqlite3drv_reset_auto_extension();
}

TEST(SQLite3DriverHackTest, ModuleStartMakesTheProcessDriverKeepAutomaticExtensions) {
  // A fresh process-wide list: another test of this program may have made its driver already.
  SQLite3DriverModuleStop();
  SQLite3DriverHackModuleStart();
  EXPECT_NE(dynamic_cast<TSQLite3DriverHackExtensions*>(SQLite3DriverList().SQLite3Driver()), nullptr);
  SQLite3DriverModuleStop();
}

class AutoExtensionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDriver.sqlite3drv_load_library(cSystemSQLiteLibrary));
    FDriver.SetOnAutoExtensionsChanged([this](TSQLite3Driver* sender) {
      EXPECT_EQ(sender, &FDriver);
      ++FChanges;
    });
  }
  void TearDown() override { QDir::setCurrent(FCurrent); }

  TSQLite3DriverHackExtensions FDriver;
  int FChanges = 0;
  const QString FCurrent = QDir::currentPath();
};

TEST_F(AutoExtensionsTest, RegistersOnceUnderItsAbsolutePathAndResetsForLaterConnections) {
  EXPECT_FALSE(TScratch(FDriver).Runs(cImpexpProbe));
  // A relative name is taken from the current folder, not from the loader's search path.
  QDir::setCurrent(cLibFolder);
  FDriver.sqlite3drv_auto_load_extension(QStringLiteral("libsqlite3_mod_impexp.so"), cInit);
  EXPECT_EQ(FChanges, 1);
  ASSERT_EQ(FDriver.AutoExtensions().Count(), 1);
  const TSQLiteExtension* entry = FDriver.AutoExtensions().Items(0);
  EXPECT_EQ(entry->FileName(), cImpexp);
  EXPECT_EQ(entry->EntryPoint(), cInit);
  EXPECT_TRUE(entry->Auto());
  EXPECT_NE(entry->ExtensionHandle, nullptr);
  EXPECT_NE(entry->EntryPointAddr, nullptr);

  // The same routine again, by another spelling, by its versioned file and by the default entry.
  FDriver.sqlite3drv_auto_load_extension(cImpexp, cInit.toUpper());
  FDriver.sqlite3drv_auto_load_extension(cLibFolder + QStringLiteral("libsqlite3_mod_impexp-0.9998.so"), cInit);
  FDriver.sqlite3drv_auto_load_extension(cImpexp, QString());
  EXPECT_EQ(FDriver.AutoExtensions().Count(), 1);
  EXPECT_EQ(FChanges, 1);

  TScratch before(FDriver);
  EXPECT_TRUE(before.Runs(cImpexpProbe));
  FDriver.sqlite3drv_reset_auto_extension();
  EXPECT_EQ(FChanges, 3);
  EXPECT_EQ(FDriver.AutoExtensions().Count(), 0);
  EXPECT_FALSE(TScratch(FDriver).Runs(cImpexpProbe));
  // A connection that initialised the extension still calls into it after the reset.
  EXPECT_TRUE(before.Runs(cImpexpProbe));
}

TEST_F(AutoExtensionsTest, FailuresNameTheFileAndLeaveTheListAsItWas) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("libnothing.so"));
  EXPECT_TRUE(RaisedMessage([&] {
                FDriver.sqlite3drv_auto_load_extension(missing, cInit);
              }).startsWith(QStringLiteral("Could not load library: ") + missing + "\n"));
  const QString text = dir.filePath(QStringLiteral("text.so"));
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a library");
  file.close();
  EXPECT_TRUE(RaisedMessage([&] {
                FDriver.sqlite3drv_auto_load_extension(text, cInit);
              }).startsWith(QStringLiteral("Could not load library: ") + text + "\n"));
  // A library that is no extension: without a named entry the engine's default is looked for.
  const QString zlib = cLibFolder + QStringLiteral("libz.so");
  EXPECT_EQ(RaisedMessage([&] { FDriver.sqlite3drv_auto_load_extension(zlib, QString()); }),
            QStringLiteral("Entry point sqlite3_z_init not found in library: ") + zlib);
  EXPECT_EQ(RaisedMessage([&] { FDriver.sqlite3drv_auto_load_extension(cImpexp, QStringLiteral("impexp_none")); }),
            QStringLiteral("Entry point impexp_none not found in library: ") + cImpexp);
  EXPECT_EQ(FDriver.AutoExtensions().Count(), 0);
  EXPECT_EQ(FChanges, 0);

  // A failing one does not stop the next.
  FDriver.sqlite3drv_auto_load_extension(QStringLiteral("/usr/lib/sqlite3/pcre.so"), QString());
  EXPECT_TRUE(TScratch(FDriver).Runs(QStringLiteral("select 'abc' regexp 'b+'")));
  FDriver.sqlite3drv_unload_library();
  EXPECT_EQ(FDriver.AutoExtensions().Count(), 0);
}

TEST(SQLite3DriverHackTools, DefaultEntryPointsFollowTheEnginesRule) {
  EXPECT_EQ(DefaultExtensionEntryPoint(nullptr, QStringLiteral("/x/libsqlite3_mod_csvtable-0.9.so")),
            QStringLiteral("sqlite3_sqlitemodcsvtable_init"));
  EXPECT_EQ(DefaultExtensionEntryPoint(nullptr, QStringLiteral("mod_spatialite.so")),
            QStringLiteral("sqlite3_modspatialite_init"));
  EXPECT_EQ(ResolveExtensionFileName(QStringLiteral("/a/b/../c.so")), QStringLiteral("/a/c.so"));
  EXPECT_EQ(ResolveExtensionFileName(QStringLiteral("c.so")), QDir::current().absoluteFilePath(QStringLiteral("c.so")));
}

} // namespace
