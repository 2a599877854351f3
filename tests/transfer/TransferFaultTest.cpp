// The script import and the transfer into a SQLite database when the engine fails under them, and
// scripts that end a transaction they did not begin.

#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.ScriptTransaction.h"
#include "EngineStandIn.h"
#include "FaultSweep.h"
#include "System.AfterCommit.h"
#include "TestSupport.h"
#include "TransferFixtures.h"

#include <QBuffer>

namespace {

class TransferFaultTest : public TransferTest {
protected:
  // Runs Script into Dest as the import does; raises what it reports.
  void Import(const QByteArray& Script) {
    QBuffer in;
    in.setData(Script);
    in.open(QIODevice::ReadOnly);
    TSQLiteScriptToSQLite service;
    service.InitGlobalOptions();
    service.Options()->HideExceptions = false;
    service.SetSourceStream(&in);
    service.SetDestDatabase(Dest.get());
    service.Execute();
  }

  TDLSQLiteDatabase* FreshDest() {
    OpenDest(QStringLiteral("CREATE TABLE t(v); INSERT INTO t VALUES (0);"));
    return Dest.get();
  }

  // The transfer of tables a and b of the source into Dest.
  void Transfer() {
    auto service = MakeService({QStringLiteral("a"), QStringLiteral("b")});
    service->Options()->HideExceptions = false;
    service->Execute();
  }

  QStringList DestRows() const {
    return FileColumn(Path(QStringLiteral("dest.db")), QStringLiteral("SELECT group_concat(v) FROM t"));
  }
};

const QByteArray cPlainScript = "INSERT INTO t VALUES (1); CREATE TABLE u(w); INSERT INTO u VALUES (2);";
const QByteArray cOwnTransactionScript =
    "BEGIN; INSERT INTO t VALUES (1); CREATE TABLE u(w); INSERT INTO u VALUES (2); COMMIT;";

TEST_F(TransferFaultTest, AScriptControlsItsTransactionsWhenItBeginsOrEndsOneItDidNotOpen) {
  const struct {
    const char* Script;
    bool Controls;
  } cases[] = {
      {"INSERT INTO t VALUES (1);", false},
      {"BEGIN; INSERT INTO t VALUES (1); COMMIT;", true},
      {"INSERT INTO t VALUES (1); COMMIT;", true},
      {"INSERT INTO t VALUES (1); END TRANSACTION;", true},
      {"INSERT INTO t VALUES (1); ROLLBACK;", true},
      {"INSERT INTO t VALUES (1); RELEASE quenlor_data_transfer;", true},
      {"INSERT INTO t VALUES (1); ROLLBACK TO quenlor_data_transfer;", true},
      {"SAVEPOINT a; INSERT INTO t VALUES (1); ROLLBACK TO a; RELEASE a;", false},
      {"SAVEPOINT a; RELEASE a; RELEASE a;", true},
      {"INSERT INTO t VALUES ('COMMIT'); -- COMMIT;\nCREATE TRIGGER x AFTER INSERT ON t BEGIN SELECT 1; END;", false},
  };
  for (const auto& c : cases) {
    QBuffer in;
    in.setData(c.Script);
    in.open(QIODevice::ReadOnly);
    EXPECT_EQ(StreamUsesTransaction(&in, TEncoding::UTF8()), c.Controls) << c.Script;
  }
}

// A script that ends a transaction it never began runs as the engine's shell runs it, without the
// import's own savepoint: what it commits is committed, the statement the engine refuses stops the
// import with the engine's own error, and the report says that what ran before it is saved.
TEST_F(TransferFaultTest, AScriptThatEndsATransactionItDidNotBeginRunsAsTheShellRunsIt) {
  const struct {
    const char* Script;
    bool Fails;
    const char* Rows;
  } cases[] = {
      {"INSERT INTO t VALUES (1); COMMIT; INSERT INTO t VALUES (2);", true, "0,1"},
      {"INSERT INTO t VALUES (1); RELEASE quenlor_data_transfer; INSERT INTO t VALUES (2);", true, "0,1"},
      {"SAVEPOINT s; INSERT INTO t VALUES (1); RELEASE s; INSERT INTO t VALUES (2); END;", true, "0,1,2"},
      {"BEGIN; INSERT INTO t VALUES (1); COMMIT; BEGIN; INSERT INTO t VALUES (2); COMMIT;", false, "0,1,2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    FreshDest();
    QString message;
    try {
      Import(c.Script);
    } catch (const Exception& E) {
      message = E.Message();
    }
    EXPECT_EQ(!message.isEmpty(), c.Fails) << qPrintable(message);
    if (c.Fails)
      EXPECT_TRUE(message.contains(QStringLiteral("The statements that ran before it outside a transaction are saved.")))
          << qPrintable(message);
    EXPECT_FALSE(Dest->GetInTransaction());
    EXPECT_EQ(DestRows(), QStringList({QString::fromLatin1(c.Rows)}));
  }
}

// The read right after the import's savepoint (or the script's own BEGIN) meets an I/O error and the
// engine rolls back the transaction: no statement of the script runs after it, the import says
// why, and the file is as it was.
TEST_F(TransferFaultTest, AnImportWhoseTransactionTheEngineEndedAtItsStartRunsNothingMore) {
  TStatementTexts texts(Engine());
  for (const QByteArray& script : {cPlainScript, cOwnTransactionScript}) {
    SCOPED_TRACE(script.constData());
    FreshDest();
    bool begun = false;
    int failed = 0;
    int after = 0;
    QString message;
    {
      TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
        if (texts.StartsWith(S, "savepoint") || texts.StartsWith(S, "begin")) {
          begun = true;
        } else if (begun && failed == 0 && texts.StartsWith(S, "pragma")) {
          ++failed;
          Engine()->sqlite3_exec(Dest->Handle(), "rollback", nullptr, nullptr, nullptr);
          return SQLITE_IOERR_READ;
        } else if (failed > 0 && (texts.StartsWith(S, "insert") || texts.StartsWith(S, "create"))) {
          ++after;
        }
        return std::nullopt;
      });
      try {
        Import(script);
      } catch (const Exception& E) {
        message = E.Message();
      }
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(message.contains(cTransactionEndedByEngine)) << qPrintable(message);
    EXPECT_FALSE(Dest->GetInTransaction());
    EXPECT_EQ(DestRows(), QStringList({"0"}));
  }
}

// A handler of the destination fails after the statement that committed the import: it is reported
// saved, once.
TEST_F(TransferFaultTest, AHandlerThatFailsAfterTheCommitReportsTheImportSaved) {
  for (const QByteArray& script : {cPlainScript, cOwnTransactionScript}) {
    SCOPED_TRACE(script.constData());
    FreshDest();
    THandler<QObject*, const QString&> failing([](QObject*, const QString& SQL) {
      const QString text = SQL.trimmed();
      if (text.startsWith(QLatin1String("release"), Qt::CaseInsensitive) ||
          text.startsWith(QLatin1String("commit"), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("the handler broke"));
    });
    Dest->AfterExecute().Add(failing.Event());
    QString message;
    try {
      Import(script);
    } catch (const Exception& E) {
      message = E.Message();
    }
    Dest->AfterExecute().Remove(failing.Event());
    EXPECT_TRUE(message.startsWith(cSaved)) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("the handler broke"))) << qPrintable(message);
    EXPECT_FALSE(Dest->GetInTransaction());
    EXPECT_EQ(DestRows(), QStringList({"0,1"}));
  }
}

TEST_F(TransferFaultTest, EveryEngineStepOfAnImportFailedInTurnLeavesTheOldOrTheNewAndSaysWhich) {
  for (const QByteArray& script : {cPlainScript, cOwnTransactionScript}) {
    SCOPED_TRACE(script.constData());
    SweepEngineFailures(Engine(), [this] { return FreshDest(); }, [&] { Import(script); });
    if (HasFailure())
      return;
  }
}

TEST_F(TransferFaultTest, EveryEngineStepOfATransferFailedInTurnLeavesTheOldOrTheNewAndSaysWhich) {
  OpenSource(QStringLiteral("CREATE TABLE a(id INTEGER PRIMARY KEY, x); CREATE INDEX ax ON a(x);"
                            "CREATE TABLE b(a_id REFERENCES a(id), y);"
                            "INSERT INTO a VALUES (1, 'one'), (2, 'two'); INSERT INTO b VALUES (1, 'p'), (2, 'q');"));
  SweepEngineFailures(Engine(), [this] { return FreshDest(); }, [this] { Transfer(); });
}

} // namespace
