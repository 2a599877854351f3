// What the connection does when the engine ends a transaction under an operation, when a handler
// fails after a statement ran, and when a handler asks for a close while a statement runs.

#include "SQLite3.Database.h"

#include "EngineStandIn.h"
#include "SysUtils.h"
#include "System.AfterCommit.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TransactionKeepingTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Path(const QString& name = QStringLiteral("test.db")) const { return FDir.filePath(name); }

  std::unique_ptr<TDLSQLiteDatabase> Create() {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(Engine());
    db->SetFileName(Path());
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    db->Execute(QStringLiteral("create table t(a, b)"));
    db->Execute(QStringLiteral("insert into t values (0, 'old')"));
    return db;
  }

  QStringList Rows() const { return FileColumn(Path(), QStringLiteral("select group_concat(a) from t")); }

  QTemporaryDir FDir;
  TStatementTexts Texts{Engine()};
};

QString Raised(const std::function<void()>& Code) {
  try {
    Code();
  } catch (...) {
    return ExceptionMessage(std::current_exception());
  }
  return QString();
}

// The engine rolls back everything when it meets an I/O error in the file; a stand-in that does the
// same for the first step whose statement Fails picks.
// Texts: made before the connection, whose version reads stay prepared.
class TEngineRollsBack {
public:
  TEngineRollsBack(TDLSQLiteDatabase* Db, const TStatementTexts& Texts,
                   std::function<bool(const TStatementTexts&, sqlite3_stmt*)> Fails)
      : FTexts(Texts), FStep(Engine(), [this, Db, Fails](sqlite3_stmt* S) -> std::optional<int> {
          if (FFailed > 0 || !Fails(FTexts, S))
            return std::nullopt;
          ++FFailed;
          Engine()->sqlite3_exec(Db->Handle(), "rollback", nullptr, nullptr, nullptr);
          return SQLITE_IOERR_READ;
        }) {}
  int Failed() const { return FFailed; }

private:
  const TStatementTexts& FTexts;
  int FFailed = 0;
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> FStep;
};

// A read right after the statement that began the transaction with its lock (the marks of its
// start) fails, and the engine rolls the transaction back: the statement raises, so that whoever runs
// the next one does not go on without a transaction; a savepoint guard then never lets its work
// begin. (A deferred BEGIN or SAVEPOINT holds no lock, and nothing reads after it.)
TEST_F(TransactionKeepingTest, ATransactionTheEngineEndedRightAfterItBeganFailsItsStatement) {
  auto db = Create();
  for (const char* begin : {"begin immediate", "begin exclusive"}) {
    SCOPED_TRACE(begin);
    bool ran = false;
    {
      TEngineRollsBack engine(db.get(), Texts, [&](const TStatementTexts& texts, sqlite3_stmt* S) {
        if (texts.StartsWith(S, begin))
          ran = true;
        return ran && texts.StartsWith(S, "pragma");
      });
      const QString message = Raised([&] { db->Execute(QString::fromLatin1(begin)); });
      EXPECT_EQ(engine.Failed(), 1);
      EXPECT_TRUE(message.contains(cTransactionEndedByEngine)) << qPrintable(message);
    }
    EXPECT_FALSE(db->GetInTransaction());
    EXPECT_EQ(db->SavepointCount(), 0);
  }

  int worked = 0;
  {
    TEngineRollsBack engine(db.get(), Texts, [](const TStatementTexts& texts, sqlite3_stmt* S) {
      return texts.StartsWith(S, "pragma");
    });
    const QString message = Raised([&] {
      TSavepointGuard savepoint(db.get(), QStringLiteral("quenlor_work"));
      ++worked;
      db->Execute(QStringLiteral("insert into t values (1, 'new')"));
      savepoint.Release();
    });
    EXPECT_TRUE(message.contains(cTransactionEndedByEngine)) << qPrintable(message);
  }
  EXPECT_EQ(worked, 0);
  EXPECT_FALSE(db->GetInTransaction());
  EXPECT_EQ(Rows(), QStringList({"0"}));
}

// Once the engine has ended an operation's transaction, whatever way the operation learns of it
// late (a failure it let pass, a read that met the error), none of its later statements runs: not
// through Execute, not as a prepared run of many rows. Inside the user's own transaction the
// message adds that the changes before it went too.
TEST_F(TransactionKeepingTest, NoStatementOfAnOperationRunsOnceTheEngineEndedItsTransaction) {
  auto db = Create();
  for (const bool userTransaction : {false, true}) {
    for (const bool prepared : {false, true}) {
      SCOPED_TRACE(std::string(userTransaction ? "inside the user's transaction" : "alone") +
                   (prepared ? ", prepared runs" : ", Execute"));
      if (userTransaction) {
        db->BeginTransaction();
        db->Execute(QStringLiteral("insert into t values (-1, 'mine')"));
      }
      QString message;
      {
        TEngineRollsBack engine(db.get(), Texts, [](const TStatementTexts& texts, sqlite3_stmt* S) {
          return texts.StartsWith(S, "select count(*)");
        });
        message = Raised([&] {
          TSavepointGuard savepoint(db.get(), QStringLiteral("quenlor_work"));
          try {
            db->Execute(QStringLiteral("insert into t values (1, 'new')"));
            // The operation lets a failing read pass, as a read-back of a row does.
            try {
              db->GetStringValue(QStringLiteral("select count(*) from t"));
            } catch (const Exception&) {
            }
            if (prepared) {
              TSQLiteSQLHandle handle(QStringLiteral("insert into t values (?, 'new')"), db.get());
              db->BeginRuns(&handle);
              TParams params;
              params.Add().SetAsLargeInt(2);
              db->RunPrepared(&handle, &params);
              db->EndRuns({handle.SQL()});
            } else {
              db->Execute(QStringLiteral("insert into t values (2, 'new')"));
            }
            savepoint.Release();
          } catch (...) {
            savepoint.Fail();
            throw;
          }
        });
        EXPECT_EQ(engine.Failed(), 1);
      }
      EXPECT_TRUE(message.contains(cTransactionEndedByEngine)) << qPrintable(message);
      EXPECT_EQ(message.contains(cEngineRolledBackTransaction), userTransaction) << qPrintable(message);
      EXPECT_FALSE(db->GetInTransaction());
      EXPECT_EQ(Rows(), QStringList({"0"}));
    }
  }
}

// An operation never runs a statement that would end the transaction it holds: its savepoint is
// the only thing that may, through the guard.
TEST_F(TransactionKeepingTest, AStatementThatWouldEndTheHeldTransactionIsRefused) {
  auto db = Create();
  const struct {
    const char* Statement;
    // It names the user's savepoint, which exists only inside the user's transaction.
    bool UserOnly;
  } cases[] = {{"commit", false},          {"end", false},           {"rollback", false},
               {"release quenlor_work", false}, {"rollback to outer", true}, {"release outer", true},
               {"begin", false}};
  for (const auto& c : cases) {
    const char* statement = c.Statement;
    SCOPED_TRACE(statement);
    for (const bool userTransaction : {false, true}) {
      if (c.UserOnly && !userTransaction)
        continue;
      if (userTransaction)
        db->Execute(QStringLiteral("savepoint outer"));
      const QString message = Raised([&] {
        TSavepointGuard savepoint(db.get(), QStringLiteral("quenlor_work"));
        try {
          db->Execute(QStringLiteral("insert into t values (1, 'new')"));
          db->Execute(QString::fromLatin1(statement));
          savepoint.Release();
        } catch (...) {
          savepoint.Fail();
          throw;
        }
      });
      EXPECT_TRUE(message.startsWith(QStringLiteral("The statement would end the transaction this operation runs in")))
          << qPrintable(message);
      EXPECT_EQ(db->GetInTransaction(), userTransaction);
      if (userTransaction)
        db->Execute(QStringLiteral("rollback"));
      EXPECT_EQ(Rows(), QStringList({"0"}));
    }
  }
  // A savepoint of the operation's own inside its savepoint comes and goes freely.
  TSavepointGuard savepoint(db.get(), QStringLiteral("quenlor_work"));
  db->Execute(QStringLiteral("savepoint inner; insert into t values (1, 'new'); rollback to inner; release inner"));
  savepoint.Release();
  EXPECT_EQ(Rows(), QStringList({"0"}));
}

// A handler of AfterExecute fails after the statement ran: the connection's own bookkeeping is done
// all the same (the marks of a transaction BEGIN opened), and the failure says what is in the file.
TEST_F(TransactionKeepingTest, AHandlerThatFailsAfterAStatementSaysWhatTheStatementDid) {
  auto db = Create();
  QString failOn;
  THandler<QObject*, const QString&> failing([&](QObject*, const QString& SQL) {
    if (!failOn.isEmpty() && SQL.startsWith(failOn))
      throw Exception(QStringLiteral("the handler broke"));
  });
  db->AfterExecute().Add(failing.Event());

  // BEGIN: the transaction's start is marked, so rows inserted later are pending.
  failOn = QStringLiteral("begin");
  EXPECT_EQ(Raised([&] { db->Execute(QStringLiteral("begin")); }), QStringLiteral("the handler broke"));
  failOn.clear();
  EXPECT_TRUE(db->GetInTransaction());
  db->Execute(QStringLiteral("insert into t values (1, 'new')"));
  EXPECT_TRUE(db->HasPendingChanges());
  db->Rollback();

  // A write in autocommit mode and a commit are saved, and say so.
  failOn = QStringLiteral("insert");
  EXPECT_EQ(Raised([&] { db->Execute(QStringLiteral("insert into t values (1, 'new')")); }),
            cSaved + QStringLiteral("a handler after the statement failed: the handler broke"));
  failOn = QStringLiteral("commit");
  db->Execute(QStringLiteral("begin; insert into t values (2, 'new')"));
  EXPECT_EQ(Raised([&] { db->Execute(QStringLiteral("commit")); }),
            cSaved + QStringLiteral("a handler after the statement failed: the handler broke"));
  EXPECT_EQ(Rows(), QStringList({"0,1,2"}));

  // An operation's end: its commit when it began the transaction, its release inside the user's open
  // transaction, where the changes are kept; never undone, never "no such savepoint".
  for (const bool userTransaction : {false, true}) {
    SCOPED_TRACE(userTransaction ? "inside the user's transaction" : "alone");
    failOn = userTransaction ? QStringLiteral("release") : QStringLiteral("commit");
    if (userTransaction)
      db->BeginTransaction();
    const QString message = Raised([&] {
      TSavepointGuard savepoint(db.get(), QStringLiteral("quenlor_work"));
      try {
        db->Execute(QStringLiteral("insert into t values (3, 'new')"));
        savepoint.Release();
      } catch (...) {
        savepoint.Fail();
        throw;
      }
    });
    EXPECT_FALSE(message.contains(QStringLiteral("no such savepoint"))) << qPrintable(message);
    EXPECT_EQ(db->SavepointCount(), 0);
    if (userTransaction) {
      EXPECT_TRUE(message.startsWith(QStringLiteral("the handler broke\nThe changes are kept in the open transaction.")))
          << qPrintable(message);
      EXPECT_TRUE(db->GetInTransaction());
      EXPECT_TRUE(db->HasPendingChanges());
      db->Commit();
    } else {
      EXPECT_TRUE(message.startsWith(cSaved)) << qPrintable(message);
      EXPECT_FALSE(db->GetInTransaction());
    }
    EXPECT_EQ(Rows(), QStringList({userTransaction ? "0,1,2,3,3" : "0,1,2,3"}));
  }
  db->AfterExecute().Remove(failing.Event());
}

// A progress handler asks for a close while the statement runs: the close is refused (the engine
// would go on with what the close freed), the statement is stopped, and the connection stays usable.
TEST_F(TransactionKeepingTest, ACloseAskedForWhileAStatementRunsIsRefused) {
  auto db = Create();
  QString refusal;
  THandler<QObject*, bool&> closing([&](QObject*, bool& Continue) {
    if (!db->GetConnected() || !refusal.isEmpty())
      return;
    try {
      db->SetConnected(false);
    } catch (const Exception& E) {
      refusal = E.Message();
      Continue = false;
    }
  });
  db->OnProgress().Add(closing.Event());
  EXPECT_THROW(db->Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < "
                                          "100000) insert into t select i, 'x' from n")),
               Exception);
  db->OnProgress().Remove(closing.Event());
  EXPECT_TRUE(refusal.startsWith(QStringLiteral("The database cannot be closed while a statement runs")))
      << qPrintable(refusal);
  ASSERT_TRUE(db->GetConnected());
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
  db->SetConnected(false);
  EXPECT_FALSE(db->GetConnected());
}

// A backup to a new file that fails leaves nothing behind: neither the part file nor the engine's
// journal beside it.
TEST_F(TransactionKeepingTest, AFailedBackupToANewFileLeavesNoPartOrJournal) {
  auto db = Create();
  db->Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) "
                             "insert into t select i, randomblob(3000) from n"));
  const QString target = Path(QStringLiteral("copy.db"));
  int steps = 0;
  const auto original = Engine()->sqlite3_backup_step;
  TEngineStandIn<&TSQLite3Driver::sqlite3_backup_step> step(
      Engine(), [&](sqlite3_backup* Backup, int Pages) -> std::optional<int> {
        if (++steps == 1)
          return original(Backup, Pages);
        // The copy is under way and its journal is there, as when the disk fails under it.
        if (!QFileInfo::exists(target + QStringLiteral(".part-journal"))) {
          QFile journal(target + QStringLiteral(".part-journal"));
          EXPECT_TRUE(journal.open(QIODevice::WriteOnly));
        }
        return SQLITE_IOERR_WRITE;
      });
  EXPECT_THROW(db->OnlineBackup().Backup(target, nullptr), ESQLiteException);
  EXPECT_GE(steps, 2);
  for (const char* suffix : {"", ".part", ".part-journal", ".part-wal", ".part-shm"})
    EXPECT_FALSE(QFileInfo::exists(target + QLatin1String(suffix))) << suffix;
}

} // namespace
