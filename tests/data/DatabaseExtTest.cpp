/*
 * Exercises a SQLite connection that runs queries on background workers, watches its files for
 * writes by others and keeps a list of loaded extensions. The fixture gives each test a temporary
 * folder, creates a database there through a short-lived connection and then opens the one under
 * test. Query tasks report into a shared result record through callbacks, and tests wait for its
 * counter before they read the values. Writes from outside come from a second process or a
 * separate lock holder, so the change notices have a real cause. The task pool and async modules
 * must run before any connection opens.
 */
#include "SQLite3.DatabaseExt.h"

#include "EngineStandIn.h"
#include "OtherProgram.h"
#include "SQLite3.DriverHack.h"
#include "System.Async.h"
#include "SysUtils.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Objects in one source file are initialised from top to bottom, so the folder must stay above the
// paths built from it.
const QString cLibFolder = QStringLiteral("/usr/lib/x86_64-linux-gnu/");
const QString cImpexp = cLibFolder + QStringLiteral("libsqlite3_mod_impexp.so");
const QString cCsvTable = cLibFolder + QStringLiteral("libsqlite3_mod_csvtable.so");
const QString cPcre = QStringLiteral("/usr/lib/sqlite3/pcre.so");
const QString cSpatiaLite = cLibFolder + QStringLiteral("mod_spatialite.so");
// The recursion has no end condition, so the count never returns a row; only an interruption ends
// the statement.
const QString cEndless =
    QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c");

// Catches Exception only; anything else passes through to the test framework. A call that raises
// nothing marks the test as failed and yields an empty string, so the caller's comparison still
// runs.
template <class F> QString RaisedMessage(F&& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return QString();
}

// The results of the query tasks handed back so far, by SQL text.
struct TResults {
  int Handled = 0;
  bool OffMainThread = false;
  std::multimap<QString, QVariant> Values;

  // The callback keeps a pointer to this record, so the record must outlive each task made here or
  // the connection must drop the task first. Values is a multimap because several tasks may carry
  // the same SQL, and each answer has to be countable.
  std::unique_ptr<TQueryTask> Task(const QString& sql) {
    return std::make_unique<TQueryTask>(sql, [this](TThreadTask* sender) {
      // Once set the flag stays set, so a single callback on another thread is enough to fail the
      // later check.
      OffMainThread = OffMainThread || !CurrentThreadIsMain();
      auto* task = static_cast<TQueryTask*>(sender);
      Values.emplace(task->SQL(), task->Result());
      ++Handled;
    });
  }
  // An invalid variant means either that no task with this SQL came back or that it came back
  // without a result. Tests check Handled first to tell the two apart.
  QVariant Value(const QString& sql) const {
    const auto it = Values.find(sql);
    return it == Values.end() ? QVariant() : it->second;
  }
};

void Pause(int milliseconds) {
  // The condition never holds, so the whole time passes. Tests use this to give an unwanted second
  // callback or notice the chance to show up.
  WaitFor([] { return false; }, milliseconds);
}

class DatabaseExtTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TaskPoolModuleStart();
    AsyncModuleStart();
  }
  static void TearDownTestSuite() {
    // The modules stop in the reverse order of their start. The async module is then started once
    // more, so it is running when the suite ends while the task pool is not.
    AsyncModuleStop();
    TaskPoolModuleStop();
    AsyncModuleStart();
  }
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  // One test changes the process-wide current folder; putting it back here also covers a test that
  // returned early from an ASSERT.
  void TearDown() override { QDir::setCurrent(FCurrent); }

  QString Path(const QString& name) const { return FDir.filePath(name); }

  // A new file through the connection, holding table t with three rows.
  QString NewFile(const QString& name = QStringLiteral("test.db"),
                  TSQLite3DriverHackExtensions* driver = Engine<TSQLite3DriverHackExtensions>(),
                  const QByteArray& key = {}) const {
    // This connection ends with the function, so the caller opens the file anew, and the schema is
    // already in place when its workers start.
    TDLSQLiteDatabaseExt db;
    db.SetSQLite3Driver(driver);
    db.SetFileName(Path(name));
    // The cipher's pages are 1024 bytes; another page size would spoil a keyed file.
    db.CreateDatabase(0, key.isEmpty() ? 4096 : 1024, QStringLiteral("UTF-8"), key);
    // Later counts build on these three rows.
    db.Execute(QStringLiteral("create table t(a); insert into t values (1), (2), (3);"));
    return Path(name);
  }

  std::unique_ptr<TDLSQLiteDatabaseExt>
  Connect(const QString& fileName, TSQLite3DriverHackExtensions* driver = Engine<TSQLite3DriverHackExtensions>(),
          const QByteArray& key = {}) const {
    auto db = std::make_unique<TDLSQLiteDatabaseExt>();
    db->SetSQLite3Driver(driver);
    db->SetFileName(fileName);
    // The key has to be set before connecting, since the first read of a keyed file already needs
    // it.
    if (!key.isEmpty())
      db->SetEncryptionKeys(QStringLiteral("main"), key);
    db->SetConnected(true);
    return db;
  }

  // Runs a script in another process (the engine's shell).
  static void WriteFromOtherProcess(const QString& fileName, const QString& script) {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {fileName, script});
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(shell.waitForFinished(10000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
  }

  QTemporaryDir FDir;
  const QString FCurrent = QDir::currentPath();
};

// The workers read the whole schema as they start: they wait for the clients of AfterConnect (the
// schema model's first read), also for one that fails, unless a client hands in a task.
TEST_F(DatabaseExtTest, WorkersStartAfterTheClientsOfAfterConnect) {
  const QString file = NewFile();
  struct TCase {
    const char* Name;
    bool HandsInTask;
    bool Fails;
  };
  for (const TCase& c : {TCase{"quiet client", false, false}, TCase{"client hands in a task", true, false},
                         TCase{"client fails", false, true}}) {
    SCOPED_TRACE(c.Name);
    TDLSQLiteDatabaseExt db;
    db.SetSQLite3Driver(Engine<TSQLite3DriverHackExtensions>());
    db.SetFileName(file);
    TResults results;
    int seen = -1;
    // The handler runs inside SetConnected, so the count it stores shows whether workers existed
    // before the clients were done. It must be 0 in all three cases.
    THandler<QObject*> client([&](QObject*) {
      seen = db.QueryQueueCount();
      if (c.HandsInTask) {
        db.RunAsyncTask(results.Task(QStringLiteral("select count(*) from t")));
        // Handing in a task does not wait for the handler to return: the four workers are there as
        // soon as RunAsyncTask comes back.
        EXPECT_EQ(db.QueryQueueCount(), 4);
      }
      if (c.Fails)
        throw Exception(QStringLiteral("client failed"));
    });
    db.AfterConnect().Add(client.Event());
    if (c.Fails)
      EXPECT_EQ(RaisedMessage([&] { db.SetConnected(true); }), QStringLiteral("client failed"));
    else
      db.SetConnected(true);
    EXPECT_EQ(seen, 0);
    // Also holds after the failing client: its exception reaches the caller of SetConnected, yet
    // the connection has its workers.
    EXPECT_EQ(db.QueryQueueCount(), 4);
    if (c.HandsInTask) {
      ASSERT_TRUE(WaitFor([&] { return results.Handled == 1; }));
      EXPECT_EQ(results.Value(QStringLiteral("select count(*) from t")), QVariant(qint64(3)));
    }
  }
}

TEST_F(DatabaseExtTest, AFileGetsFourWorkersThatCountOnTheirOwnAndMemoryNone) {
  auto db = Connect(NewFile());
  EXPECT_EQ(db->QueryQueueCount(), 4);
  TResults results;
  db->RunAsyncTask(results.Task(QStringLiteral("select count(*) from t")));
  ASSERT_TRUE(WaitFor([&] { return results.Handled == 1; }));
  EXPECT_EQ(results.Value(QStringLiteral("select count(*) from t")), QVariant(qint64(3)));
  EXPECT_FALSE(results.OffMainThread);

  // Closed, or in memory: the task comes back without a result, once.
  db->SetConnected(false);
  EXPECT_EQ(db->QueryQueueCount(), 0);
  db->RunAsyncTask(results.Task(QStringLiteral("select 1")));
  auto memory = Connect(QStringLiteral(":memory:"));
  EXPECT_EQ(memory->QueryQueueCount(), 0);
  EXPECT_TRUE(memory->WatchedFiles().isEmpty());
  memory->RunAsyncTask(results.Task(QStringLiteral("select 2")));
  // One counted task plus the two without workers make three. The counter proves that they came
  // back, as an invalid value alone could also mean a missing one.
  ASSERT_TRUE(WaitFor([&] { return results.Handled == 3; }));
  EXPECT_FALSE(results.Value(QStringLiteral("select 1")).isValid());
  EXPECT_FALSE(results.Value(QStringLiteral("select 2")).isValid());
  Pause(100);
  EXPECT_EQ(results.Handled, 3);
}

TEST_F(DatabaseExtTest, AThousandCountsOnAHundredTablesAllComeBackOnce) {
  auto db = Connect(NewFile());
  // Table number n gets n rows, from none in t0 to 99 in t99, so a result delivered under the
  // wrong SQL shows up as a wrong count. One transaction spares a commit for each of the 4950
  // inserts.
  QString script = QStringLiteral("begin;");
  for (int table = 0; table < 100; ++table) {
    script += QStringLiteral("create table t%1(a);").arg(table);
    for (int row = 0; row < table; ++row)
      script += QStringLiteral("insert into t%1 values (%2);").arg(table).arg(row);
  }
  db->Execute(script + QStringLiteral("commit;"));
  TResults results;
  // A thousand tasks over a hundred tables give each SQL text exactly ten answers. Every seventh
  // task, from 0 to 994, passes true as the second argument, which mixes both ways of handing in.
  for (int i = 0; i < 1000; ++i)
    db->RunAsyncTask(results.Task(QStringLiteral("select count(*) from t%1").arg(i % 100)), i % 7 == 0);
  ASSERT_TRUE(WaitFor([&] { return results.Handled == 1000; }));
  Pause(100);
  EXPECT_EQ(results.Handled, 1000);
  for (int table = 0; table < 100; ++table) {
    const QString sql = QStringLiteral("select count(*) from t%1").arg(table);
    ASSERT_EQ(results.Values.count(sql), 10u) << sql.toStdString();
    const auto [first, last] = results.Values.equal_range(sql);
    for (auto it = first; it != last; ++it)
      EXPECT_EQ(it->second, QVariant(qint64(table))) << sql.toStdString();
  }
}

TEST_F(DatabaseExtTest, ClosingWhileLongQueriesRunIsPromptAndDropsTheirResults) {
  auto db = Connect(NewFile());
  TResults results;
  // Eight tasks for four workers, so the close meets running statements as well as tasks that
  // can't have started yet.
  for (int i = 0; i < 8; ++i)
    db->RunAsyncTask(results.Task(cEndless));
  Pause(200);
  QElapsedTimer timer;
  timer.start();
  db->SetConnected(false);
  // Endless statements would hold the close forever: any end at all is their interruption.
  EXPECT_LT(timer.elapsed(), cEventTimeoutMs);
  Pause(100);
  // Tasks pending at the close are dropped without a callback, unlike those handed in while
  // closed, which come back without a result.
  EXPECT_EQ(results.Handled, 0);
  // Freed while they run, too.
  db->SetConnected(true);
  db->RunAsyncTask(results.Task(cEndless));
  Pause(100);
  timer.restart();
  // The tasks' callbacks point into results, which is declared later and would be destroyed before
  // db. Freeing db here ends the workers while the record still exists.
  db.reset();
  EXPECT_LT(timer.elapsed(), cEventTimeoutMs);
}

TEST_F(DatabaseExtTest, WatchesFollowAttachAndDetach) {
  const QString main = NewFile();
  const QString other = NewFile(QStringLiteral("other.db"));
  auto db = Connect(main);
  // The -wal name is listed next to each database file whether or not such a file exists yet.
  EXPECT_EQ(db->WatchedFiles(), (QStringList{main, main + "-wal"}));
  db->Execute(QStringLiteral("attach '%1' as other").arg(other));
  db->Execute(QStringLiteral("attach ':memory:' as mem"));
  EXPECT_EQ(db->WatchedFiles(), (QStringList{main, main + "-wal", other, other + "-wal"}));
  db->Execute(QStringLiteral("detach other"));
  EXPECT_EQ(db->WatchedFiles(), (QStringList{main, main + "-wal"}));
  db->SetConnected(false);
  EXPECT_TRUE(db->WatchedFiles().isEmpty());
}

TEST_F(DatabaseExtTest, AnotherProgramsWritesGiveOneChangeNoticePerBurst) {
  for (const QString& mode : {QStringLiteral("delete"), QStringLiteral("wal")}) {
    SCOPED_TRACE(mode.toStdString());
    const QString file = NewFile(mode + QStringLiteral(".db"));
    // Write-ahead mode is stored in the database file, so setting it from the other process before
    // connecting also governs the connection.
    WriteFromOtherProcess(file, QStringLiteral("pragma journal_mode = %1;").arg(mode));
    auto db = Connect(file);
    int changes = 0;
    THandler<QObject*> heard([&](QObject* sender) {
      EXPECT_EQ(sender, db.get());
      ++changes;
    });
    db->OnChange().Add(heard.Event());
    WriteFromOtherProcess(file, QStringLiteral("insert into t values (4);"));
    ASSERT_TRUE(WaitFor([&] { return changes > 0; }));
    Pause(600);
    EXPECT_EQ(changes, 1);

    QString burst = QStringLiteral("pragma synchronous = off;");
    // Without a begin each insert commits on its own, so the script makes twenty commits in quick
    // succession.
    for (int i = 0; i < 20; ++i)
      burst += QStringLiteral("insert into t values (%1);").arg(i);
    WriteFromOtherProcess(file, burst);
    ASSERT_TRUE(WaitFor([&] { return changes > 1; }));
    Pause(600);
    // One notice came from the first insert, which leaves at most two for the twenty commits. The
    // row count is 3 + 1 + 20 = 24.
    EXPECT_LE(changes, 3);
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("24"));

    // The connection's own write is noticed by the statement, not a second time by the watch.
    changes = 0;
    db->Execute(QStringLiteral("insert into t values (5)"));
    EXPECT_EQ(changes, 1);
    Pause(600);
    EXPECT_EQ(changes, 1);

    // Right after writes of its own the watch is quiet for a while; another program's write then is
    // still noticed, when the quiet time ends.
    db->Execute(QStringLiteral("insert into t values (6)"));
    WriteFromOtherProcess(file, QStringLiteral("insert into t values (7);"));
    // Counting restarted at 0: the inserts of 5 and 6 through the connection bring it to 2, so
    // only the other program's write can lift it above that. The rows go from 24 to 27.
    EXPECT_TRUE(WaitFor([&] { return changes > 2; }));
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("27"));
  }
}

TEST_F(DatabaseExtTest, LoadExtensionLoadsOnceUnderItsPathAndRecordsIt) {
  auto db = Connect(NewFile());
  int notices = 0;
  QObject::connect(db.get(), &TDLSQLiteDatabase::OnLoadExtension, [&](QObject*) { ++notices; });
  EXPECT_FALSE(db->IsValidSQL(QStringLiteral("select quote_sql('a')")));
  // The bare name is found through the current folder and recorded as a full path. The second call
  // names the same file by that path, so it adds neither an entry nor a notice.
  QDir::setCurrent(cLibFolder);
  db->LoadExtension(QStringLiteral("libsqlite3_mod_impexp.so"), QString());
  db->LoadExtension(cImpexp, QString());
  EXPECT_EQ(notices, 1);
  ASSERT_EQ(db->Extensions().Count(), 1);
  EXPECT_EQ(db->Extensions().Items(0)->FileName(), cImpexp);
  EXPECT_EQ(db->Extensions().Items(0)->EntryPoint(), QString());
  EXPECT_FALSE(db->Extensions().Items(0)->Auto());
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select quote_sql('a')")), QStringLiteral("'a'"));

  // A SELECT that loads one records it, whatever stands before it; the name stays as the SQL gave it.
  db->Execute(QStringLiteral("/*_*/ select load_extension('%1')").arg(cCsvTable));
  EXPECT_EQ(notices, 2);
  ASSERT_EQ(db->Extensions().Count(), 2);
  EXPECT_EQ(db->Extensions().Items(1)->FileName(), cCsvTable);
  EXPECT_EQ(db->Extensions().Items(1)->EntryPoint(), QString());

  const QString missing = Path(QStringLiteral("libnothing.so"));
  EXPECT_TRUE(RaisedMessage([&] {
                db->LoadExtension(missing, QString());
              }).startsWith(QStringLiteral("Could not load library: ") + missing + "\n"));
  // This library exists but is no SQLite extension. With no entry point given, the engine derives
  // one from the file name, here libz to sqlite3_z_init, and the error has to mention it.
  const QString zlib = cLibFolder + QStringLiteral("libz.so");
  const QString notAnExtension = RaisedMessage([&] { db->LoadExtension(zlib, QString()); });
  EXPECT_TRUE(notAnExtension.contains(QStringLiteral("sqlite3_z_init"))) << notAnExtension.toStdString();
  // Neither failed load leaves an entry behind, and the connection still answers queries.
  EXPECT_EQ(db->Extensions().Count(), 2);
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("3"));

  db->SetConnected(false);
  EXPECT_EQ(db->Extensions().Count(), 0);
}

TEST_F(DatabaseExtTest, AutomaticExtensionsReachTheMainAndEveryWorkerConnection) {
  const QString file = NewFile();
  Engine<TSQLite3DriverHackExtensions>()->sqlite3drv_auto_load_extension(cPcre, QString());
  // The registration belongs to the engine, not to one connection, so without the reset later
  // tests would load the extension too. The guard also runs when an ASSERT returns early. It is
  // declared before db, so the connection is gone by then.
  auto reset = ScopeExit([] { Engine<TSQLite3DriverHackExtensions>()->sqlite3drv_reset_auto_extension(); });
  auto db = Connect(file);
  ASSERT_EQ(db->Extensions().Count(), 1);
  EXPECT_EQ(db->Extensions().Items(0)->FileName(), cPcre);
  EXPECT_TRUE(db->Extensions().Items(0)->Auto());
  const QString probe = QStringLiteral("select 'abc' regexp 'b+'");
  EXPECT_EQ(db->GetStringValue(probe), QStringLiteral("1"));
  // Handed out in turn: each of the four workers answers one.
  TResults results;
  // The tasks share one SQL text, so the check below walks through all the stored values instead
  // of looking up one. A worker lacking the extension could not evaluate regexp and would not give
  // 1.
  for (int i = 0; i < 4; ++i)
    db->RunAsyncTask(results.Task(probe));
  ASSERT_TRUE(WaitFor([&] { return results.Handled == 4; }));
  for (const auto& [sql, value] : results.Values)
    EXPECT_EQ(value, QVariant(qint64(1)));
  // Loading it again into the connection changes nothing.
  db->LoadExtension(cPcre, QString());
  EXPECT_EQ(db->Extensions().Count(), 1);
}

TEST_F(DatabaseExtTest, AKeyChangeRestartsTheWorkersWithTheNewKey) {
  const QByteArray key("first key");
  const QString file = NewFile(QStringLiteral("keyed.db"), KeyEngine<TSQLite3DriverHackExtensions>(), key);
  auto db = Connect(file, KeyEngine<TSQLite3DriverHackExtensions>(), key);
  const QString count = QStringLiteral("select count(*) from t");
  TResults results;
  db->RunAsyncTask(results.Task(count));
  ASSERT_TRUE(WaitFor([&] { return results.Handled == 1; }));
  EXPECT_EQ(results.Value(count), QVariant(qint64(3)));

  db->SetEncryptionKeys(QStringLiteral("main"), QByteArray("second key"));
  // Only the values are cleared, not the counter: one task before the key change and four after it
  // make five.
  results.Values.clear();
  for (int i = 0; i < 4; ++i)
    db->RunAsyncTask(results.Task(count));
  ASSERT_TRUE(WaitFor([&] { return results.Handled == 5; }));
  EXPECT_EQ(results.Values.count(count), 4u);
  for (const auto& [sql, value] : results.Values)
    EXPECT_EQ(value, QVariant(qint64(3)));
}

// SpatiaLite initialises its projection library through the engine; it is tried in a child process
// that may not run longer than a minute.
TEST_F(DatabaseExtTest, SpatiaLiteLoadsIntoAConnectionInAChildProcess) {
  // The same test plays both roles. The variable is set only for the child, which does the
  // loading; without it the test would start itself again and again.
  if (!qEnvironmentVariableIsEmpty("DROQ_SPATIALITE_CHILD")) {
    auto db = Connect(NewFile());
    db->LoadExtension(cSpatiaLite, QString());
    EXPECT_FALSE(db->GetStringValue(QStringLiteral("select spatialite_version()")).isEmpty());
    return;
  }
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DROQ_SPATIALITE_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=DatabaseExtTest.SpatiaLiteLoadsIntoAConnectionInAChildProcess")});
  const bool finished = child.waitForFinished(60000);
  if (!finished) {
    child.kill();
    // After the kill, wait for the process to be gone before its QProcess object is destroyed.
    child.waitForFinished();
  }
  ASSERT_TRUE(finished) << "the child did not end within a minute";
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

// Another program commits and at once holds the file: the change check its commit brought meets the
// lock. The check neither waits out the busy timeout (it would hold the window) nor reports an error;
// it comes again, and once the lock goes it notices the commit.
TEST_F(DatabaseExtTest, AChangeCheckThatMeetsAnotherProgramsLockComesAgainLater) {
  const QString file = NewFile();
  auto db = Connect(file);
  // A long timeout makes a check that waits for the lock stand out from one that gives up at once.
  db->Execute(QStringLiteral("pragma busy_timeout = %1").arg(cEventTimeoutMs));
  QStringList errors;
  SetThreadExceptionHandler([&errors](const std::exception_ptr& Error, void*) { errors.append(ExceptionMessage(Error)); });
  // The handler refers to the local list of errors, so it must be removed before that list is
  // destroyed; the guard is declared after the list and therefore runs first.
  auto restore = ScopeExit([] { SetThreadExceptionHandler({}); });
  int changes = 0;
  THandler<QObject*> heard([&](QObject*) { ++changes; });
  db->OnChange().Add(heard.Event());
  // Nothing but the check reads on the window's thread meanwhile: each busy answer is one.
  int lockedChecks = 0;
  TEngineStandIn<&TSQLite3Driver::sqlite3_step>* stepRef = nullptr;
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(db->GetSQLite3Driver(), [&](sqlite3_stmt* Statement) -> std::optional<int> {
    const int result = stepRef->Original()(Statement);
    // The low byte holds the primary result code, so extended busy codes count too: 517 & 0xFF is
    // 5, SQLITE_BUSY.
    if ((result & 0xFF) == SQLITE_BUSY)
      ++lockedChecks;
    return result;
  });
  stepRef = &step;

  TOtherProgram other(file);
  // The commit must come before the lock: it triggers the check that then runs into the lock.
  ASSERT_EQ(other.Exec("insert into t values (4)"), SQLITE_OK);
  other.Hold(TLock::Exclusive);
  // Two busy answers show that the check came again after the first one. A reported error ends the
  // wait early, and the next line then shows its text.
  ASSERT_TRUE(WaitFor([&] { return lockedChecks >= 2 || !errors.isEmpty(); }));
  EXPECT_EQ(errors, QStringList());
  EXPECT_EQ(changes, 0);
  other.Release();
  ASSERT_TRUE(WaitFor([&] { return changes > 0; }));
  EXPECT_EQ(errors, QStringList());
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("4"));
}

} // namespace
