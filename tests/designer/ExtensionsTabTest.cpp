// The extensions tab's view model on real connections and Debian's impexp extension: what the three
// grids list for which selection, how notices are gathered into one reload, what the highlighters are
// given, and how a closed or replaced connection lets go.

#include "ExtensionsViewModel.h"

#include "SQLite3.DatabaseExt.h"
#include "SQLite3.DriverHackExtensionDetail.h"
#include "SQLite3.Metadata.h"
#include "Data.Fields.h"
#include "ObjectEditor.Base.h"
#include "SQLHighlighter.h"
#include "SysUtils.h"
#include "System.Async.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives the view model against live SQLite connections and compares its data sets, the shared
// function list and the count of reloads. A selection made through SetMetadata reloads at once,
// while load notices and changes to the automatic extensions only queue a reload, which is why the
// tests call RunQueued before they look. The driver, the exception handler and
// SharedFunctionList() are shared by the whole process, so the fixture resets the first two
// between tests and a test that swaps the driver has to put it back.
const QString cImpexp = QStringLiteral("/usr/lib/x86_64-linux-gnu/libsqlite3_mod_impexp.so");

TSQLite3Driver* ProcessDriver() { return SQLite3DriverList().SQLite3Driver(); }

// One open database of the process-wide driver with its schema model.
struct TOpenDatabase {
  // The table is created before Db opens the file, and the driver, file name and model are all in
  // place before SetConnected(true), so the model is already attached when the connection opens.
  // The alias "shop" gives the file shop.db.
  explicit TOpenDatabase(const QString& Alias) : File(Alias + QStringLiteral(".db")) {
    File.Exec(QStringLiteral("create table t(a)"));
    Db.SetSQLite3Driver(ProcessDriver());
    Db.SetFileName(File.FileName());
    Db.SetAliasName(Alias);
    Model.SetDatabase(&Db);
    Db.SetConnected(true);
  }
  // The model lets go while the database still exists. The members then go in reverse order,
  // Model, Db, File, so the connection object is gone before the file object.
  ~TOpenDatabase() { Model.SetDatabase(nullptr); }

  TTempDatabase File;
  TDLSQLiteDatabaseExt Db;
  TDLSQLiteMetadata Model;
};

// The values of one field of every record, in order.
QStringList Column(TDataSet& DataSet, const QString& Field) {
  // Each value is taken inside the callback, where ReadRecord has made record i the one that
  // FieldByName reads. An empty data set gives an empty list.
  QStringList values;
  for (int i = 0; i < DataSet.RecordCount(); ++i)
    DataSet.ReadRecord(i, [&] { values.append(DataSet.FieldByName(Field)->GetAsString()); });
  return values;
}

// Hidden fields are left out, so the result is the column headings in field order.
QStringList Titles(TDataSet& DataSet) {
  QStringList titles;
  for (int i = 0; i < DataSet.FieldCount(); ++i)
    if (DataSet.Fields(i)->Visible())
      titles.append(DataSet.Fields(i)->DisplayLabel());
  return titles;
}

// Handling one event can post another, so several passes are made to let such a chain finish
// before the test looks at the result.
void RunQueued() {
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
}

class ExtensionsTabTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static bool started = false;
    // A repeated test run calls the suite's set-up again in the same process, and the flag keeps
    // the modules from being started twice.
    if (started)
      return;
    started = true;
    TaskPoolModuleStart();
    AsyncModuleStart();
    DataFieldsModuleStart();
    ObjectEditorModulesStart();
    SQLiteMetadataModuleStart();
    SQLHighlighterModuleStart();
    // The stop comes before the hack modules start, and the library is loaded into the resulting
    // driver last. The last test goes through the same sequence to get an inspecting driver back.
    SQLite3DriverModuleStop();
    SQLite3DriverHackModuleStart();
    SQLite3DriverHackExtensionDetailModuleStart();
    ASSERT_TRUE(ProcessDriver()->sqlite3drv_load_library(cSystemSQLiteLibrary));
  }

  void SetUp() override {
    if (!QFile::exists(cImpexp))
      GTEST_SKIP() << "impexp is not installed";
    // Reported exceptions are kept as text, so a test can assert that there were none. The lambda
    // holds this fixture's address, so TearDown has to remove it before the fixture is destroyed.
    SetExceptionHandler([this](std::exception_ptr e) { Reported.append(ExceptionMessage(e)); });
  }
  // Automatic extensions belong to the process-wide driver and would show up in the next test's
  // grid, so they are reset here. What is still queued is run now instead of during that test.
  void TearDown() override {
    SetExceptionHandler(nullptr);
    ProcessDriver()->sqlite3drv_reset_auto_extension();
    RunQueued();
  }

  // Counts the reloads of a view model: each opens the extensions data set once.
  static void CountOpens(TQuenlorExtensionsViewModel& Vm, int& Opens) {
    Vm.ExtensionsDataSet()->AfterOpen = [&Opens](TDataSet*) { ++Opens; };
  }

  QStringList Reported;
};

TEST_F(ExtensionsTabTest, WithoutDatabaseTheAutomaticExtensionsAndTheBuiltInNamesShow) {
  TQuenlorExtensionsViewModel vm;
  EXPECT_EQ(vm.Title(), QStringLiteral("Extensions"));
  RunQueued();
  EXPECT_EQ(vm.ExtensionsDataSet()->RecordCount(), 0);
  EXPECT_EQ(vm.CurrentExtension(), nullptr);
  EXPECT_TRUE(vm.FunctionsDataSet()->Active());
  EXPECT_EQ(vm.FunctionsDataSet()->RecordCount(), 0);
  EXPECT_EQ(vm.CollationsDataSet()->RecordCount(), 0);
  EXPECT_EQ(Titles(*vm.ExtensionsDataSet()),
            (QStringList{"File Name", "Entry Point", "Auto", "Loaded"}));
  EXPECT_EQ(Titles(*vm.FunctionsDataSet()), (QStringList{"Name", "Installer Function", "Encoding", "Args"}));
  EXPECT_EQ(Titles(*vm.CollationsDataSet()), (QStringList{"Name", "Installer Function", "Encoding"}));

  const QStringList names = SharedFunctionList()->Strings();
  ASSERT_EQ(names.size(), 116);
  EXPECT_TRUE(names.contains(QStringLiteral("unixepoch")));
  // The collation names stand at the end: indexes 0 to 112 hold the other 113 names, and 113 to
  // 115 these three, which makes 116.
  EXPECT_EQ(names.mid(113), (QStringList{"binary", "nocase", "rtrim"}));
  // The highlighters take the words: a word of the list is coloured as a function.
  TDroqSQLiteHighlighter highlighter;
  EXPECT_TRUE(highlighter.FunctionNames().contains(QStringLiteral("rtrim")));

  // An automatic extension registered while the tab is open: one queued reload lists it, current.
  ProcessDriver()->sqlite3drv_auto_load_extension(cImpexp, QStringLiteral("sqlite3_extension_init"));
  EXPECT_EQ(vm.ExtensionsDataSet()->RecordCount(), 0) << "queued, not at once";
  RunQueued();
  ASSERT_EQ(vm.ExtensionsDataSet()->RecordCount(), 1);
  // No database is selected, so the extension is registered but not loaded. Its nine functions are
  // listed all the same, which means they do not depend on a selected connection.
  EXPECT_EQ(Column(*vm.ExtensionsDataSet(), QStringLiteral("Auto")), QStringList{"True"});
  EXPECT_EQ(Column(*vm.ExtensionsDataSet(), QStringLiteral("Loaded")), QStringList{"False"});
  ASSERT_NE(vm.CurrentExtension(), nullptr);
  EXPECT_EQ(vm.FunctionsDataSet()->RecordCount(), 9);

  ProcessDriver()->sqlite3drv_reset_auto_extension();
  RunQueued();
  EXPECT_EQ(vm.ExtensionsDataSet()->RecordCount(), 0);
  EXPECT_EQ(vm.CurrentExtension(), nullptr);
  EXPECT_EQ(vm.FunctionsDataSet()->RecordCount(), 0);
  EXPECT_TRUE(Reported.isEmpty()) << Reported.join('\n').toStdString();
}

TEST_F(ExtensionsTabTest, TenLoadNoticesGiveOneReloadWithTheFunctionsSortedByName) {
  TOpenDatabase shop(QStringLiteral("shop"));
  TQuenlorExtensionsViewModel vm;
  RunQueued();
  int opens = 0;
  // Counting starts after RunQueued has cleared whatever construction left in the queue, so the
  // first open counted is the one SetMetadata causes.
  CountOpens(vm, opens);
  vm.SetMetadata(&shop.Model);
  EXPECT_EQ(opens, 1) << "a new selection reloads at once";
  EXPECT_TRUE(SharedFunctionList()->Strings().contains(QStringLiteral("abs")));
  EXPECT_FALSE(SharedFunctionList()->Strings().contains(QStringLiteral("export_csv")));

  shop.Db.LoadExtension(cImpexp, QString());
  // LoadExtension gives the first notice and the loop nine more. The count stays at 1 until the
  // queue runs and then goes to 2, not 11.
  for (int i = 0; i < 9; ++i)
    emit shop.Db.OnLoadExtension(&shop.Db);
  EXPECT_EQ(opens, 1);
  RunQueued();
  EXPECT_EQ(opens, 2);
  ASSERT_EQ(vm.ExtensionsDataSet()->RecordCount(), 1);
  EXPECT_EQ(Column(*vm.ExtensionsDataSet(), QStringLiteral("FileName")), QStringList{cImpexp});
  EXPECT_EQ(Column(*vm.ExtensionsDataSet(), QStringLiteral("Loaded")), QStringList{"True"});

  const QStringList functions = Column(*vm.FunctionsDataSet(), QStringLiteral("Name"));
  ASSERT_EQ(functions.size(), 9);
  QStringList sorted = functions;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(functions, sorted);
  const int exportCsv = functions.indexOf(QStringLiteral("export_csv"));
  ASSERT_GE(exportCsv, 0);
  // SQLite uses -1 as the argument count of a function that takes any number of arguments.
  EXPECT_EQ(Column(*vm.FunctionsDataSet(), QStringLiteral("Args")).at(exportCsv), QStringLiteral("-1"));
  EXPECT_EQ(vm.CollationsDataSet()->RecordCount(), 0) << "impexp registers no collation";
  // The connection's names now include the extension's.
  EXPECT_TRUE(SharedFunctionList()->Strings().contains(QStringLiteral("export_csv")));
  EXPECT_TRUE(Reported.isEmpty()) << Reported.join('\n').toStdString();
}

TEST_F(ExtensionsTabTest, AClosedOrReplacedConnectionLetsGo) {
  TOpenDatabase shop(QStringLiteral("shop"));
  TOpenDatabase other(QStringLiteral("other"));
  TQuenlorExtensionsViewModel vm;
  RunQueued();
  shop.Db.LoadExtension(cImpexp, QString());
  vm.SetMetadata(&shop.Model);
  ASSERT_EQ(vm.ExtensionsDataSet()->RecordCount(), 1);
  int opens = 0;
  CountOpens(vm, opens);

  // Another selection: the first connection's notices no longer reach the tab.
  vm.SetMetadata(&other.Model);
  EXPECT_EQ(vm.ExtensionsDataSet()->RecordCount(), 0);
  EXPECT_EQ(vm.CurrentExtension(), nullptr);
  EXPECT_EQ(vm.FunctionsDataSet()->RecordCount(), 0);
  // Both notices are raised by hand on the connection that was just left. The count stays at 1,
  // the open that came from selecting the other database.
  emit shop.Db.OnLoadExtension(&shop.Db);
  shop.Db.AfterConnect().Call(&shop.Db);
  RunQueued();
  EXPECT_EQ(opens, 1);

  // The selected connection closes: the tab empties and forgets the database.
  vm.SetMetadata(&shop.Model);
  ASSERT_EQ(vm.ExtensionsDataSet()->RecordCount(), 1);
  shop.Db.SetConnected(false);
  // There is no RunQueued between the close and these checks: the tab must empty within
  // SetConnected(false), not in a later reload.
  EXPECT_EQ(vm.Metadata(), nullptr);
  EXPECT_EQ(vm.ExtensionsDataSet()->RecordCount(), 0);
  EXPECT_EQ(vm.FunctionsDataSet()->RecordCount(), 0);
  EXPECT_EQ(SharedFunctionList()->Strings(), TQuenlorExtensionsViewModel::BuiltInFunctionNames());
  // The count is taken only now because selecting and closing may have added opens of their own.
  // Opening the same database again must add none, since the tab no longer follows it.
  const int before = opens;
  emit shop.Db.OnLoadExtension(&shop.Db);
  shop.Db.SetConnected(true);
  RunQueued();
  EXPECT_EQ(opens, before);
  EXPECT_EQ(vm.ExtensionsDataSet()->RecordCount(), 0);
  EXPECT_TRUE(Reported.isEmpty()) << Reported.join('\n').toStdString();
}

TEST_F(ExtensionsTabTest, ALibraryUnderAQuotedPathListsItsFunctions) {
  QTemporaryDir dir;
  // A double quote and a closing bracket each end a quoted identifier in SQLite, so this path
  // would break a statement that put it between such quotes unescaped.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a\"b]")));
  const QString copy = dir.filePath(QStringLiteral("a\"b]/libsqlite3_mod_impexp.so"));
  ASSERT_TRUE(QFile::copy(cImpexp, copy));
  TOpenDatabase shop(QStringLiteral("shop"));
  // The extension is loaded before the view model exists, so it is found by the reload in
  // SetMetadata and not through a notice.
  shop.Db.LoadExtension(copy, QString());
  TQuenlorExtensionsViewModel vm;
  vm.SetMetadata(&shop.Model);
  ASSERT_EQ(vm.ExtensionsDataSet()->RecordCount(), 1);
  EXPECT_EQ(Column(*vm.ExtensionsDataSet(), QStringLiteral("FileName")), QStringList{copy});
  EXPECT_EQ(vm.FunctionsDataSet()->RecordCount(), 9);
  EXPECT_TRUE(Reported.isEmpty()) << Reported.join('\n').toStdString();
}

// A queued reload never runs into a view model that is going.
TEST_F(ExtensionsTabTest, AQueuedReloadIsDroppedWithTheViewModel) {
  int opens = 0;
  {
    TQuenlorExtensionsViewModel vm;
    CountOpens(vm, opens);
    // The queue is not run inside the block, so the reload is still pending when vm is destroyed.
    // The counter lives outside the block and can be read afterwards.
    vm.AutoExtensionsChanged();
  }
  RunQueued();
  EXPECT_EQ(opens, 0);
}

// A reload that cannot inspect (the process's driver cannot) shows nothing, gives the highlighters
// the built-in names and reports once; nothing reaches the caller.
TEST_F(ExtensionsTabTest, AReloadThatFailsReportsOnceAndKeepsTheBuiltInNames) {
  SQLite3DriverModuleStop(); // the plain driver class: it cannot inspect
  // The driver serves the whole process, so it is restored however the test ends. Because restore
  // is declared before vm, it runs after vm is destroyed, and the view model never sees the driver
  // change back.
  auto restore = ScopeExit([] {
    SQLite3DriverModuleStop();
    SQLite3DriverHackModuleStart();
    SQLite3DriverHackExtensionDetailModuleStart();
    EXPECT_TRUE(ProcessDriver()->sqlite3drv_load_library(cSystemSQLiteLibrary));
  });
  TQuenlorExtensionsViewModel vm;
  RunQueued();
  // The planted name shows that the failing Reload itself assigns the built-in names. Reported is
  // cleared next, so that the count of one covers this call alone and not what construction
  // queued.
  SharedFunctionList()->Assign({QStringLiteral("stale")});
  Reported.clear();
  EXPECT_NO_THROW(vm.Reload());
  EXPECT_EQ(Reported.size(), 1);
  EXPECT_EQ(vm.ExtensionsDataSet()->RecordCount(), 0);
  EXPECT_TRUE(vm.FunctionsDataSet()->Active());
  EXPECT_EQ(SharedFunctionList()->Strings(), TQuenlorExtensionsViewModel::BuiltInFunctionNames());
  Reported.clear();
}

} // namespace
