// Emptying, renaming and deleting tables when the engine fails under them: an I/O error right after
// the begin of their transaction that ends it, a handler that fails after the commit, and every
// engine step of each failed in turn.

#include "SchemaObjects.h"

#include "EngineStandIn.h"
#include "FaultSweep.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLGen.h"
#include "System.AfterCommit.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SchemaObjectsFaultTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  // A parent with rows, a child whose rows go with them, an index and a trigger.
  TDLSQLiteDatabase* Reset() {
    FDb.reset();
    const QString path = FDir.filePath(QStringLiteral("o.db"));
    QFile::remove(path);
    FDb = std::make_unique<TDLSQLiteDatabase>();
    FDb->SetSQLite3Driver(Engine());
    FDb->SetFileName(path);
    FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    FDb->Execute(QStringLiteral(
        "create table a(id integer primary key, v text); create index av on a(v);"
        "create table b(aid references a(id) on delete cascade, w);"
        "create table log(x); create trigger ad after delete on a begin insert into log values (old.id); end;"
        "insert into a values (1, 'one'), (2, 'two'); insert into b values (1, 'x'), (2, 'y');"));
    return FDb.get();
  }

  struct TCommand {
    const char* Name;
    std::function<void()> Run;
  };
  std::vector<TCommand> Commands() {
    return {{"empty", [this] { EmptySchemaTables(FDb.get(), {TQualifiedName(QStringLiteral("main"), QStringLiteral("a"))}); }},
            // Letter case only: through a free temporary name, two statements.
            {"rename", [this] { RenameSchemaTable(FDb.get(), TQualifiedName(QStringLiteral("main"), QStringLiteral("a")), QStringLiteral("A")); }},
            {"delete", [this] {
               RunInSavepoint(FDb.get(), QStringLiteral("quenlor_delete_objects"), [this] {
                 for (const char* table : {"b", "log"})
                   ExecuteSingleStatement(FDb.get(), GetDropTableSQL(QStringLiteral("main"), QLatin1String(table)));
               });
             }}};
  }

  QTemporaryDir FDir;
  std::unique_ptr<TDLSQLiteDatabase> FDb;
};

// The read right after the command began its transaction meets an I/O error and the engine rolls
// that transaction back: nothing of the command runs, and it says why.
TEST_F(SchemaObjectsFaultTest, ACommandWhoseTransactionTheEngineEndedAtItsStartChangesNothing) {
  for (const TCommand& command : Commands()) {
    SCOPED_TRACE(command.Name);
    Reset();
    const QString before = FileContent(FDb->GetFileName());
    TStatementTexts texts(Engine());
    bool begun = false;
    int failed = 0;
    int after = 0;
    QString message;
    {
      TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
        if (texts.StartsWith(S, "begin immediate")) {
          begun = true;
        } else if (begun && failed == 0) {
          // The read that follows the begin.
          ++failed;
          Engine()->sqlite3_exec(FDb->Handle(), "rollback", nullptr, nullptr, nullptr);
          return SQLITE_IOERR_READ;
        } else if (failed > 0 && (texts.StartsWith(S, "delete") || texts.StartsWith(S, "drop") ||
                                  texts.StartsWith(S, "alter"))) {
          ++after;
        }
        return std::nullopt;
      });
      try {
        command.Run();
      } catch (const Exception& E) {
        message = E.Message();
      }
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(message.contains(cTransactionEndedByEngine)) << qPrintable(message);
    EXPECT_FALSE(FDb->GetInTransaction());
    EXPECT_EQ(FileContent(FDb->GetFileName()), before);
  }
}

// A handler of the connection fails after the commit of the command: it is reported saved, and the
// change is in the file.
TEST_F(SchemaObjectsFaultTest, AHandlerThatFailsAfterTheCommitReportsTheCommandSaved) {
  THandler<QObject*, const QString&> failing([](QObject*, const QString& SQL) {
    if (SQL.startsWith(QLatin1String("commit")))
      throw Exception(QStringLiteral("the handler broke"));
  });
  for (const TCommand& command : Commands()) {
    SCOPED_TRACE(command.Name);
    Reset();
    const QString before = FileContent(FDb->GetFileName());
    FDb->AfterExecute().Add(failing.Event());
    QString message;
    try {
      command.Run();
    } catch (const Exception& E) {
      message = E.Message();
    }
    FDb->AfterExecute().Remove(failing.Event());
    EXPECT_TRUE(message.startsWith(cSaved + QStringLiteral("a handler after the statement failed: the handler broke")))
        << qPrintable(message);
    EXPECT_FALSE(FDb->GetInTransaction());
    EXPECT_NE(FileContent(FDb->GetFileName()), before);
  }
}

TEST_F(SchemaObjectsFaultTest, EveryEngineStepFailedInTurnLeavesTheOldOrTheNewAndSaysWhich) {
  for (const TCommand& command : Commands()) {
    SCOPED_TRACE(command.Name);
    SweepEngineFailures(Engine(), [this] { return Reset(); }, command.Run);
    if (HasFailure())
      return;
  }
}

} // namespace
