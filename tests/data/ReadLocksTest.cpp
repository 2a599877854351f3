// The busy waits of a connection that meets another connection's lock: the stoppable wait of a run
// the user watches, and the reads that do not wait at all.

#include "SQLite3.ReadLocks.h"

#include "TestEngine.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

class ReadLocksTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FDatabase = Connect();
    FDatabase->Execute(QStringLiteral("create table t(a); insert into t values (1);"));
    FOther = Connect();
    FOther->Execute(QStringLiteral("begin exclusive; update t set a = 2;"));
  }
  void TearDown() override {
    if (FOther && FOther->GetInTransaction())
      FOther->Execute(QStringLiteral("rollback"));
  }

  std::unique_ptr<TDLSQLiteDatabase> Connect() {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(Engine());
    db->SetFileName(FDir.filePath(QStringLiteral("locks.db")));
    if (!QFileInfo::exists(db->GetFileName()))
      db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    else
      db->SetConnected(true);
    return db;
  }
  QString Timeout() { return FDatabase->GetStringValue(QStringLiteral("pragma busy_timeout")); }

  // Counts the connection's progress reports, and whether each came from inside a lock wait; asks to
  // stop from the Stop-th on.
  struct TWatcher : QObject {
    TDLSQLiteDatabase* Database = nullptr;
    int Reports = 0;
    int Waiting = 0;
    int Stop = 0;
    void Progress(QObject*, bool& Continue) {
      ++Reports;
      if (TStoppableBusyWait::Waiting(Database))
        ++Waiting;
      if (Stop > 0 && Reports >= Stop)
        Continue = false;
    }
  };

  QTemporaryDir FDir;
  std::unique_ptr<TDLSQLiteDatabase> FDatabase;
  std::unique_ptr<TDLSQLiteDatabase> FOther;
};

// Inside the wait a statement meeting the lock reports progress as it waits, a stop ends the wait
// with the engine's busy answer, a read without the wait fails at once, and afterwards the
// connection's own timeout is back.
TEST_F(ReadLocksTest, AStoppableWaitReportsAndEndsOnStop) {
  FDatabase->Execute(QStringLiteral("pragma busy_timeout = 600000"));
  TWatcher watcher;
  watcher.Database = FDatabase.get();
  watcher.Stop = 5;
  FDatabase->OnProgress().Add(TProgressEvent(&watcher, &TWatcher::Progress));
  {
    const TStoppableBusyWait wait(FDatabase.get());
    try {
      FDatabase->Execute(QStringLiteral("update t set a = 3"));
      ADD_FAILURE() << "the update ran through another connection's lock";
    } catch (const ESQLiteException& E) {
      EXPECT_TRUE(E.Message().contains(QStringLiteral("locked"))) << qPrintable(E.Message());
    }
    EXPECT_EQ(watcher.Reports, 5);
    EXPECT_EQ(watcher.Waiting, 5);
    EXPECT_FALSE(TStoppableBusyWait::Waiting(FDatabase.get()));
    // A read without the wait fails at once: no report comes from it.
    watcher.Reports = 0;
    watcher.Stop = 0;
    EXPECT_THROW(WithoutBusyWait(FDatabase.get(), [&] { FDatabase->GetStringValue(QStringLiteral("select a from t")); }),
                 ESQLiteException);
    EXPECT_EQ(watcher.Reports, 0);
  }
  FDatabase->OnProgress().Remove(TProgressEvent(&watcher, &TWatcher::Progress));
  EXPECT_EQ(Timeout(), QStringLiteral("600000"));
}

// A timeout the work sets itself stays after it; a connection without one gets no wait.
TEST_F(ReadLocksTest, ATimeoutSetMeanwhileStays) {
  {
    const TStoppableBusyWait wait(FDatabase.get());
    FDatabase->Execute(QStringLiteral("pragma busy_timeout = 100"));
  }
  EXPECT_EQ(Timeout(), QStringLiteral("100"));
  FDatabase->Execute(QStringLiteral("pragma busy_timeout = 0"));
  {
    const TStoppableBusyWait wait(FDatabase.get());
    EXPECT_THROW(FDatabase->Execute(QStringLiteral("update t set a = 3")), ESQLiteException);
  }
  EXPECT_EQ(Timeout(), QStringLiteral("0"));
}

} // namespace

namespace {

// Another program's lock on the file, met by every kind of write: the user's scripts, with their
// BEGIN or SAVEPOINT, and an operation of the program's own that reads before it writes (a paste, set
// cells, Empty Table). Each waits for the lock as long as the busy timeout allows, and then succeeds
// or fails with the engine's busy answer; the file holds the write whole or not at all.
class OtherProgramLockTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  std::unique_ptr<TDLSQLiteDatabase> Connect(TSQLite3Driver* Driver, const QString& Name = QStringLiteral("locks.db")) {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(Driver);
    db->SetFileName(FDir.filePath(Name));
    if (!QFileInfo::exists(db->GetFileName()))
      db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    else
      db->SetConnected(true);
    return db;
  }
  QString Count() { return FileColumn(FDir.filePath(QStringLiteral("locks.db")), QStringLiteral("select count(*) from t")).value(0); }

  QTemporaryDir FDir;
};

// Called by the engine when the connection first waits: the other program lets go then, and the
// wait goes on until the engine has the lock.
struct TReleaseOnWait {
  TDLSQLiteDatabase* Other = nullptr;
  int Calls = 0;
  static int Callback(void* Data, int) {
    auto* self = static_cast<TReleaseOnWait*>(Data);
    if (self->Calls++ == 0)
      self->Other->Execute(QStringLiteral("rollback"));
    return self->Calls < 1000 ? 1 : 0;
  }
};

TEST_F(OtherProgramLockTest, EveryWriteWaitsForTheLockThenSucceedsOrSaysItIsLocked) {
  struct TLock {
    const char* Name;
    const char* Take;
  };
  const TLock locks[] = {
      {"shared", "begin; select count(*) from t"},
      {"reserved", "begin immediate; insert into t values (2)"},
      {"exclusive", "begin exclusive; insert into t values (2)"},
  };
  struct TRoad {
    const char* Name;
    std::function<void(TDLSQLiteDatabase*)> Write;
    // What is left open after a failure: the user's own BEGIN or SAVEPOINT stays, as the user ran it.
    bool LeavesUserTransaction;
  };
  const TRoad roads[] = {
      {"script", [](TDLSQLiteDatabase* Db) { Db->Execute(QStringLiteral("begin; insert into t values (1); commit;")); },
       true},
      {"savepoint script",
       [](TDLSQLiteDatabase* Db) { Db->Execute(QStringLiteral("savepoint s; insert into t values (1); release s;")); },
       true},
      {"operation that reads first",
       [](TDLSQLiteDatabase* Db) {
         TSavepointGuard savepoint(Db, QStringLiteral("quenlor_work"));
         try {
           Db->GetStringValue(QStringLiteral("select count(*) from t"));
           Db->Execute(QStringLiteral("insert into t values (1)"));
           savepoint.Release();
         } catch (...) {
           savepoint.Fail();
           throw;
         }
       },
       false},
  };
  auto db = Connect(Engine());
  db->Execute(QStringLiteral("create table t(a)"));
  auto other = Connect(Engine());
  int expected = 0;
  for (const TLock& lock : locks)
    for (const TRoad& road : roads) {
      SCOPED_TRACE(std::string(lock.Name) + " lock, " + road.Name);
      // Shorter than the timeout: let go once the write waits.
      other->Execute(QString::fromLatin1(lock.Take));
      TReleaseOnWait release{other.get()};
      Engine()->sqlite3_busy_handler(db->Handle(), &TReleaseOnWait::Callback, &release);
      EXPECT_NO_THROW(road.Write(db.get()));
      EXPECT_GT(release.Calls, 0);
      EXPECT_FALSE(db->GetInTransaction());
      EXPECT_EQ(Count(), QString::number(++expected));
      // Held throughout: the engine's busy answer, and nothing written.
      Engine()->sqlite3_busy_timeout(db->Handle(), 50);
      other->Execute(QString::fromLatin1(lock.Take));
      try {
        road.Write(db.get());
        ADD_FAILURE() << "the write ran through another connection's lock";
      } catch (const ESQLiteException& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("locked"))) << qPrintable(E.Message());
      }
      EXPECT_EQ(db->GetInTransaction(), road.LeavesUserTransaction);
      if (db->GetInTransaction())
        db->Execute(QStringLiteral("rollback"));
      other->Execute(QStringLiteral("rollback"));
      EXPECT_EQ(Count(), QString::number(expected));
    }
}

// The connection's own reads between the user's BEGIN and the first statement that reads (the
// transaction's marks, the change check the file watch runs) take no lock: another program still
// writes meanwhile, and the user's write then sees its rows, in either journal mode and on an older
// engine too.
TEST_F(OtherProgramLockTest, TheConnectionsOwnReadsBeginNoReadOfTheUsersTransaction) {
  std::vector<std::pair<const char*, TSQLite3Driver*>> engines{{"engine", Engine()}};
#ifdef DROQ_SQLCIPHER_SHIM
  engines.emplace_back("older engine", KeyEngine());
#endif
  int file = 0;
  for (const auto& [engineName, driver] : engines)
    for (const char* journal : {"delete", "wal"}) {
      SCOPED_TRACE(std::string(engineName) + ", journal " + journal);
      const QString name = QStringLiteral("f%1.db").arg(++file);
      auto db = Connect(driver, name);
      db->Execute(QStringLiteral("pragma journal_mode = %1; create table t(a)").arg(QLatin1String(journal)));
      auto other = Connect(driver, name);
      driver->sqlite3_busy_timeout(other->Handle(), 0);
      int changes = 0;
      THandler<QObject*> heard([&](QObject*) { ++changes; });
      db->OnChange().Add(heard.Event());
      for (const char* begin : {"begin", "savepoint s"}) {
        SCOPED_TRACE(begin);
        db->Execute(QString::fromLatin1(begin));
        db->CheckDatabaseChanges();
        EXPECT_FALSE(db->HasPendingChanges());
        // Would fail at once (busy) while this connection held a read, and in WAL mode this
        // connection's write would then meet a stale snapshot.
        EXPECT_NO_THROW(other->Execute(QStringLiteral("insert into t values (1)")));
        EXPECT_NO_THROW(db->Execute(QStringLiteral("insert into t values (2)")));
        EXPECT_TRUE(db->HasPendingChanges());
        db->Execute(QStringLiteral("commit"));
      }
      EXPECT_EQ(FileColumn(FDir.filePath(name), QStringLiteral("select count(*) from t")), QStringList{"4"});
      // Once the transaction has read, the check reads as before and tells of the change.
      db->Execute(QStringLiteral("begin; select count(*) from t"));
      const int before = changes;
      db->Execute(QStringLiteral("create table u(x)"));
      EXPECT_GT(changes, before);
      EXPECT_TRUE(db->HasPendingChanges());
      db->Execute(QStringLiteral("rollback"));
      db->OnChange().Remove(heard.Event());
    }
}

// A wait during which the window runs statements of its own still ends once the timeout has passed
// since the statement first waited (each of those statements starts the engine's count again).
TEST_F(OtherProgramLockTest, AStoppableWaitEndsAfterTheTimeoutWhateverRunsMeanwhile) {
  auto db = Connect(Engine());
  db->Execute(QStringLiteral("create table t(a); pragma busy_timeout = 200"));
  auto other = Connect(Engine());
  other->Execute(QStringLiteral("begin exclusive; insert into t values (2)"));
  constexpr int cEnough = 100000;
  int reports = 0;
  THandler<QObject*, bool&> progress([&](QObject*, bool& Continue) {
    if (++reports >= cEnough)
      Continue = false;
    db->Execute(QStringLiteral("select 1"));
  });
  db->OnProgress().Add(progress.Event());
  {
    const TStoppableBusyWait wait(db.get());
    EXPECT_THROW(db->Execute(QStringLiteral("insert into t values (1)")), ESQLiteException);
  }
  db->OnProgress().Remove(progress.Event());
  EXPECT_GT(reports, 0);
  EXPECT_LT(reports, cEnough) << "the wait did not end by itself";
  other->Execute(QStringLiteral("rollback"));
  EXPECT_EQ(Count(), QStringLiteral("0"));
}

// The online backup of a file another program holds waits like a read: it completes once the other
// program lets go, and says "locked" when it does not, leaving no file of its own behind.
TEST_F(OtherProgramLockTest, ABackupWaitsForTheLockThenCompletesOrSaysItIsLocked) {
  auto db = Connect(Engine());
  db->Execute(QStringLiteral("create table t(a); insert into t values (1); pragma busy_timeout = 100"));
  auto other = Connect(Engine());
  for (const bool shortLock : {true, false}) {
    SCOPED_TRACE(shortLock ? "short lock" : "held throughout");
    other->Execute(QStringLiteral("begin exclusive; insert into t values (2)"));
    const QString target = FDir.filePath(shortLock ? QStringLiteral("copy1.db") : QStringLiteral("copy2.db"));
    int waiting = 0;
    const auto progress = [&](int, int PageCount, bool&) {
      if (PageCount == 0 && waiting++ == 0 && shortLock)
        other->Execute(QStringLiteral("rollback"));
    };
    if (shortLock) {
      EXPECT_EQ(db->OnlineBackup().Backup(target, progress), SQLITE_OK);
      EXPECT_EQ(FileColumn(target, QStringLiteral("select count(*) from t")), QStringList{"1"});
    } else {
      try {
        db->OnlineBackup().Backup(target, progress);
        ADD_FAILURE() << "the backup read through another connection's lock";
      } catch (const ESQLiteException& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("locked"))) << qPrintable(E.Message());
      }
      other->Execute(QStringLiteral("rollback"));
      EXPECT_FALSE(QFileInfo::exists(target));
    }
    EXPECT_GT(waiting, 0);
  }
  EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("*.part*")}, QDir::Files), QStringList());
}

} // namespace
