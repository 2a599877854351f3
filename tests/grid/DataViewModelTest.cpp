// The data tab's model over a real database that another process (Python's sqlite3) writes to:
// following the chosen table, reopening on every change while keeping the current record and the
// sort, and the conditions that hold a reopen back.

#include "DataViewModel.h"

#include "DataSetHelper.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "Settings.h"
#include "System.Async.h"
#include "System.Logging.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Drives the data view model against a database file that a python3 process changes, and checks
// when its data set reopens and what survives. Each test has its own file, settings, metadata list
// and model, while the scheduler and metadata modules start once for the program. Reopens arrive
// later through the event loop, so tests wait with WaitFor for a state to appear and use Pump to
// show that nothing more happens. This pointer leads the settings factory, registered once, to the
// running test's settings; SetUp sets it before making the list and the model.
TQuenlorSettings* GSettings = nullptr;

class TTestSettingsFactory
    : public TServiceFactoryOf<TQuenlorSettings, IQuenlorBaseSettings, IQuenlorDbCacheSettings> {
public:
  // Reads the pointer at the call, so one registration can serve the settings objects of
  // successive tests.
  std::shared_ptr<TQuenlorSettings> CreateService() const override { return Singleton(GSettings); }
};

// The scheduler and the schema model, started once for the program.
class TDataViewEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    TaskPoolModuleStart();
    AsyncModuleStart();
    SQLiteMetadataItemsModuleStart();
    SQLiteMetadataModuleStart();
    MetadataListModuleStart();
    RegisterServiceFactory<TTestSettingsFactory>();
  }
  // Stops in the reverse of the start order: the async module first, then the task pool started
  // before it.
  void TearDown() override {
    AsyncModuleStop();
    TaskPoolModuleStop();
  }
};

// Registers the environment during static initialization, before the tests run. GoogleTest takes
// ownership of the object and deletes it, so nothing here may; the variable exists only for its
// initializer.
[[maybe_unused]] const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TDataViewEnvironment);

// Delivers events for at least the given time, sleeping 5 ms between rounds so that the wait does
// not spin. It suits checks that something does not happen, where there is no condition to wait
// for.
void Pump(int Milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < Milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

class DataViewModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    TSQLite3Driver* driver = ProcessEngine();
    ASSERT_TRUE(driver->DriverLoaded());
    Settings = std::make_unique<TQuenlorSettings>();
    GSettings = Settings.get();
    // On by default here, as most tests expect a reopen without asking for one; a test of the
    // manual mode switches it off before choosing a table.
    Settings->SetAutoRefreshData(true);
    {
      // The inner block ends this connection's life before the metadata list opens the same file.
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(driver);
      maker.SetFileName(File());
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      maker.Execute(QStringLiteral("create table t(a integer primary key, b text, c real);"
                                   "insert into t values(1, 'one', 1), (2, 'two', 2), (3, 'three', 3);"
                                   "create view v as select b from t;"));
    }
    List = std::make_unique<TMetadataList>();
    // The name "test" is also the database part of the key under which the column cache is looked
    // up below.
    List->OpenDatabase(File(), QStringLiteral("test"), false, QByteArray());
    Model = std::make_unique<TQuenlorDataViewModel>();
    // An inactive main form holds reopens back, so without this line the tests would wait in vain.
    Model->SetMainFormActive(true);
  }

  void TearDown() override {
    // The model goes before the list whose schema items it was given, and the settings pointer is
    // cleared last, while the settings object still exists.
    Model.reset();
    List.reset();
    GSettings = nullptr;
  }

  QString File() const { return FDir.filePath(QStringLiteral("tab.db")); }
  TDLTable* Data() const { return Model->DataSet(); }

  // The schema item of a table or view by its raw name.
  QObject* Item(const QString& RawName) const {
    // Item names are quoted, such as [t], so each is parsed down to its raw name before comparing.
    // Tables are searched before views, and null means that neither has the name.
    TDLSQLiteMetadata* metadata = List->CurrentMetadata();
    for (int i = 0; i < metadata->Tables()->Count(); ++i)
      if (TQualifiedName::Parse(metadata->Tables()->Items(i)->Name()).Name == RawName)
        return metadata->Tables()->Items(i);
    for (int i = 0; i < metadata->Views()->Count(); ++i)
      if (TQualifiedName::Parse(metadata->Views()->Items(i)->Name()).Name == RawName)
        return metadata->Views()->Items(i);
    return nullptr;
  }

  // Shows the table and waits for it to open.
  void Select(const QString& RawName) {
    QObject* item = Item(RawName);
    ASSERT_NE(item, nullptr) << qPrintable(RawName);
    Model->SetCurrentObject(item);
    // Choosing the object only starts the work; the data set opens once events have run.
    ASSERT_TRUE(WaitFor([this] { return Data()->Active(); }));
  }

  // Another process writes the file.
  static void Outside(const QString& File, const QString& SQL) {
    QProcess python;
    // File and SQL travel as separate arguments, so quotes in the SQL need no escaping. With -c,
    // sys.argv[0] is "-c" itself, which makes the file argument 1 and the SQL argument 2.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys\ncon = sqlite3.connect(sys.argv[1])\ncon.executescript(sys.argv[2])\n"
                                 "con.commit()\n"),
                  File, SQL});
    // Blocks until the process ends, so the change is committed when the helper returns.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
  }
  void Outside(const QString& SQL) { Outside(File(), SQL); }

  // Counts the opens of the data set (a re-read opens it too).
  int Opens = 0;
  void CountOpens() {
    // Set after Select in the tests, so the first open is not counted and Opens holds reopens
    // only.
    Data()->AfterOpen = [this](TDataSet*) { ++Opens; };
  }

  QStringList VisibleFields() const {
    QStringList names;
    for (int i = 0; i < Data()->FieldCount(); ++i)
      if (Data()->Fields(i)->Visible())
        names << (Data()->Fields(i)->FieldName() == RecordNumberFieldName ? QStringLiteral("RecNo")
                                                                          : Data()->Fields(i)->FieldName());
    return names;
  }

  // Declared first and so destroyed last, when the objects that use the file are gone.
  QTemporaryDir FDir;
  std::unique_ptr<TQuenlorSettings> Settings;
  std::unique_ptr<TMetadataList> List;
  std::unique_ptr<TQuenlorDataViewModel> Model;
};

TEST_F(DataViewModelTest, AnOutsideInsertIsReadAndTheCurrentRowStays) {
  EXPECT_EQ(Model->Title(), QStringLiteral("Data"));
  Select(QStringLiteral("t"));
  ASSERT_EQ(Data()->RecordCount(), 3);
  ASSERT_TRUE(Data()->Locate(QStringLiteral("a"), 2, 0));
  CountOpens();

  // Key 0 sorts before the other rows, so the row with a = 2 moves from record 2 to record 3.
  // Keeping the record number instead of the key would land on a = 1.
  Outside(QStringLiteral("insert into t values(0, 'zero', 0)"));
  ASSERT_TRUE(WaitFor([this] { return Data()->RecordCount() == 4; }));
  EXPECT_EQ(Data()->FieldByName(QStringLiteral("a"))->AsInteger(), 2);
  EXPECT_EQ(Data()->RecNo(), 3);
  // Leaves time for a surplus second reopen to show up in the count.
  Pump(300);
  EXPECT_EQ(Opens, 1);
  EXPECT_FALSE(Model->RefreshPending());

  // A column added outside rebuilds the fields once and shows it.
  Outside(QStringLiteral("alter table t add column d text default 'new'"));
  ASSERT_TRUE(WaitFor([this] { return Data()->FindField(QStringLiteral("d")) != nullptr; }));
  Pump(300);
  // The count runs on from the insert: one reopen for the row, one for the new column.
  EXPECT_EQ(Opens, 2);
  EXPECT_EQ(VisibleFields(), QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ(Data()->FieldByName(QStringLiteral("a"))->AsInteger(), 2);
  // SQLite gives rows that existed before the column its default value.
  EXPECT_EQ(Data()->FieldByName(QStringLiteral("d"))->AsString(), QStringLiteral("new"));
}

TEST_F(DataViewModelTest, NothingReopensWhileACellIsEditedOrAnotherWindowIsActive) {
  Select(QStringLiteral("t"));
  CountOpens();

  // The cell editor has the focus: the change waits until it is gone.
  Model->SetGridEditing(true);
  Outside(QStringLiteral("insert into t values(4, 'four', 4)"));
  Pump(600);
  // The insert is already in the file; only the editing flag keeps it from being read.
  EXPECT_EQ(Opens, 0);
  Model->SetGridEditing(false);
  ASSERT_TRUE(WaitFor([this] { return Data()->RecordCount() == 4; }));

  // A row being edited holds it back too; after the post it reopens.
  Data()->Edit();
  Data()->FieldByName(QStringLiteral("b"))->SetAsString(QStringLiteral("uno"));
  Outside(QStringLiteral("insert into t values(5, 'five', 5)"));
  Pump(600);
  // A reopen would have ended the edit and lost the unposted 'uno'.
  EXPECT_EQ(Data()->State(), dsEdit);
  Data()->Post();
  ASSERT_TRUE(WaitFor([this] { return Data()->RecordCount() == 5; }));
  // The edited row, the one with key 1, is still current after the reopen and was read back with
  // its posted value.
  EXPECT_EQ(Data()->FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("uno"));

  // Another window active: the change is read once the main window is active again, also one whose
  // reopen was already due.
  Model->SetMainFormActive(false);
  Outside(QStringLiteral("insert into t values(6, 'six', 6)"));
  // Adds a reopen that is already due to the one the outside insert calls for; both have to wait.
  Model->ScheduleReopen();
  Pump(600);
  EXPECT_EQ(Data()->RecordCount(), 5);
  EXPECT_TRUE(Model->RefreshPending());
  const int opens = Opens;
  Model->SetMainFormActive(true);
  ASSERT_TRUE(WaitFor([this] { return Data()->RecordCount() == 6; }));
  Pump(300);
  // The two held-back causes are settled by a single open.
  EXPECT_EQ(Opens, opens + 1);
  EXPECT_FALSE(Model->RefreshPending());
}

TEST_F(DataViewModelTest, WithoutAutoRefreshOnlyRefreshOpensAndRecordNumbersComeFirst) {
  // Switched off before the table is chosen, so that choosing it leaves the data set closed.
  Settings->SetAutoRefreshData(false);
  Model->SetCurrentObject(Item(QStringLiteral("t")));
  Pump(300);
  EXPECT_FALSE(Data()->Active());
  Model->Refresh();
  // Checked without waiting: Refresh opens the data set within the call.
  ASSERT_TRUE(Data()->Active());
  EXPECT_EQ(VisibleFields(), QStringList({"a", "b", "c"}));

  // Back on, because the change of the record-number column below is awaited as an automatic
  // reopen.
  Settings->SetAutoRefreshData(true);
  Data()->Last();
  Model->SetShowRecordNumbers(true);
  ASSERT_TRUE(WaitFor([this] { return Data()->FindField(RecordNumberFieldName) != nullptr; }));
  EXPECT_EQ(VisibleFields(), QStringList({"RecNo", "a", "b", "c"}));
  EXPECT_EQ(Data()->Fields(0)->FieldName(), RecordNumberFieldName);
  // The last row was current before the fields were rebuilt and still is after it.
  EXPECT_EQ(Data()->FieldByName(QStringLiteral("a"))->AsInteger(), 3);
  Model->SetShowRecordNumbers(false);
  ASSERT_TRUE(WaitFor([this] { return Data()->FindField(RecordNumberFieldName) == nullptr; }));
}

TEST_F(DataViewModelTest, AViewWithoutKeyColumnsReopensToo) {
  Select(QStringLiteral("v"));
  Data()->Last();
  CountOpens();
  Outside(QStringLiteral("insert into t values(4, 'four', 4)"));
  // With no key to find the old row by, the test asks only that the view is read again, once, and
  // says nothing of the current row.
  ASSERT_TRUE(WaitFor([this] { return Data()->RecordCount() == 4; }));
  Pump(300);
  EXPECT_EQ(Opens, 1);
  EXPECT_TRUE(Data()->Active());
  EXPECT_FALSE(Model->RefreshPending());
}

TEST_F(DataViewModelTest, TheCachedColumnListShapesTheFieldsUntilItNoLongerFits) {
  TColumnsCache* cache = Settings->ColumnsCache();
  const QStringList chosen{"b", "a"};
  // The cache key is the database name given to OpenDatabase plus the quoted table name, [t] and
  // not t.
  cache->SetColumns(QStringLiteral("test"), QStringLiteral("[t]"), &chosen);
  Select(QStringLiteral("t"));
  EXPECT_EQ(VisibleFields(), chosen);
  EXPECT_EQ(Data()->FindField(QStringLiteral("c")), nullptr);

  const QStringList stale{"b", "gone"};
  cache->SetColumns(QStringLiteral("test"), QStringLiteral("[t]"), &stale);
  // Makes the model reopen although neither the data nor the schema has changed, so the new list
  // is what makes the difference.
  Model->TypeMappingsChanged(nullptr);
  ASSERT_TRUE(WaitFor([this] { return Data()->FindField(QStringLiteral("c")) != nullptr; }));
  EXPECT_EQ(VisibleFields(), QStringList({"a", "b", "c"}));
  // A list that no longer fits is also removed from the cache, not just passed over.
  EXPECT_EQ(cache->Find(QStringLiteral("test"), QStringLiteral("[t]")), nullptr);
}

TEST_F(DataViewModelTest, TheSortSurvivesEveryKindOfReopen) {
  Select(QStringLiteral("t"));
  // As text in descending order the rows run two, three, one, so one step from the top reaches
  // 'three'.
  Data()->SetOrderClause(QStringLiteral("order by [b] desc"));
  ASSERT_EQ(Data()->FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("two"));
  Data()->Next();
  ASSERT_EQ(Data()->FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("three"));

  // 'zz' sorts to the top and moves 'three' from record 2 to record 3, where it has to stay
  // current.
  Outside(QStringLiteral("insert into t values(4, 'zz', 4)"));
  ASSERT_TRUE(WaitFor([this] { return Data()->RecordCount() == 4; }));
  EXPECT_EQ(Data()->OrderClause(), QStringLiteral("order by [b] desc"));
  EXPECT_EQ(Data()->FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("three"));
  Data()->First();
  EXPECT_EQ(Data()->FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("zz"));

  Model->SetShowRecordNumbers(true);
  ASSERT_TRUE(WaitFor([this] { return Data()->FindField(RecordNumberFieldName) != nullptr; }));
  EXPECT_EQ(Data()->OrderClause(), QStringLiteral("order by [b] desc"));
  // First had moved to 'zz', so that row is the one to keep through the field rebuild.
  EXPECT_EQ(Data()->FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("zz"));
}

class TCapturingLogger : public ILogger {
public:
  // Joins message and parameters into one line, so a test can find an entry by its message and
  // look for the error text in the same string.
  void Log(const QString& msg, const QString& params) override { Lines.append(msg + u' ' + params); }
  void CheckStartupTime(double) override {}
  QStringList Lines;
};

TEST_F(DataViewModelTest, AFailingReopenClosesQuietlyAndIsLoggedOnce) {
  const bool requested = TLogging::LoggingRequested();
  const bool available = TLogging::LoggingAvailable();
  TLogging::SetLoggingRequested(true);
  TLogging::SetLoggingAvailable(true);
  auto logger = std::make_shared<TCapturingLogger>();
  TLogging::RegisterLogger(logger);
  // The logging switches are shared by the whole program. The guard puts them back even when a
  // failed assertion leaves the test early.
  auto restore = qScopeGuard([&] {
    TLogging::UnregisterLogger(logger);
    TLogging::SetLoggingRequested(requested);
    TLogging::SetLoggingAvailable(available);
  });
  // Filters anew at each call, so later entries are counted too.
  const auto failures = [&] { return logger->Lines.filter(QStringLiteral("reopen failed")); };

  Select(QStringLiteral("t"));
  Outside(QStringLiteral("drop view v; drop table t"));
  ASSERT_TRUE(WaitFor([this] { return !Data()->Active(); }));
  ASSERT_EQ(failures().size(), 1);
  EXPECT_TRUE(failures().first().contains(QStringLiteral("no such table"))) << qPrintable(failures().first());
  // The same error again is not written again.
  Model->TypeMappingsChanged(nullptr);
  // Waits until the second attempt is no longer pending; only then does an unchanged count mean
  // that the repeated error was not logged.
  ASSERT_TRUE(WaitFor([this] { return !Model->RefreshPending(); }));
  Pump(200);
  EXPECT_EQ(failures().size(), 1);
  EXPECT_FALSE(Data()->Active());
}

TEST_F(DataViewModelTest, ANameThatLooksLikeSQLNamesExactlyThatTable) {
  // The quotes, the semicolon and the comment dashes belong to the table's name. Unquoted in a
  // statement, they would end it and start a DELETE on t.
  const QString odd = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");
  {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    maker.SetFileName(File());
    maker.SetConnected(true);
    // The column is called a"b]: inside double quotes a doubled quote stands for one, and the
    // closing bracket would cut short a name quoted in brackets.
    maker.Execute(QStringLiteral("create table [\"x\" = 0; DELETE FROM t; --\"](\"a\"\"b]\" integer primary key, v);"
                                 "insert into [\"x\" = 0; DELETE FROM t; --\"] values(1, 'p'), (2, 'q');"));
  }
  // The table was created after the list read the schema, so the item is found only after a
  // refresh.
  List->CurrentMetadata()->Refresh();
  Select(odd);
  ASSERT_EQ(Data()->RecordCount(), 2);
  EXPECT_NE(Data()->FindField(QStringLiteral("a\"b]")), nullptr);
  Data()->Last();
  // Key 0 goes in front, so the current row 'q' moves from record 2 to record 3 and has to be
  // found again through the oddly named key.
  Outside(QStringLiteral("insert into [\"x\" = 0; DELETE FROM t; --\"] values(0, 'o')"));
  ASSERT_TRUE(WaitFor([this] { return Data()->RecordCount() == 3; }));
  EXPECT_EQ(Data()->FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("q"));
  QStringList rows;
  List->CurrentMetadata()->Database()->GetValues(QStringLiteral("select count(*) from t"), rows);
  // All three rows of t are left, so the DELETE inside the name was not run.
  EXPECT_EQ(rows, QStringList({"3"}));
}

} // namespace
