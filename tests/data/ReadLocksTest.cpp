// The busy waits of a connection that meets another connection's lock: the stoppable wait of a run
// the user watches, and the reads that do not wait at all.

#include "SQLite3.ReadLocks.h"

#include "TestEngine.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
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
