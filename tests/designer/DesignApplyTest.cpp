// The designers' apply on real files: what a failed apply must leave as it was (tables, rows,
// pragmas, the user's copy), what the checks and the foreign-key guard refuse, the view and
// virtual-table scripts, and a rebuild killed at a random moment.

#include "DesignViewModel.h"

#include "Binding.Action.h"
#include "Binding.Properties.h"
#include "DesignFixtures.h"
#include "DesignerFormsFixtures.h"
#include "EngineStandIn.h"
#include "FaultSweep.h"
#include "ObjectDesignView.h"
#include "SQLiteEditorContexts.h"
#include "WidgetObjectEditor.h"

#include "Data.QuoteTools.h"
#include "MapFields.Intf.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "System.Abort.h"
#include "System.Async.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "ServiceScope.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The field-mapping answer of these tests: OK or Cancel, keeping the proposal it was handed.
class TTestMapFields : public IMapFields {
public:
  bool DataMapFields(TDataSet*, TDataSet*, QStringList& SourceFields, QStringList& DestFields,
                     const QString&) override {
    ++Calls;
    // The proposal is written down before a cancel empties the lists. It reads
    // "title,body>title,body" when source and destination have the same two columns.
    Proposal = SourceFields.join(u',') + u'>' + DestFields.join(u',');
    if (Accept)
      return true;
    // A cancel leaves both lists empty besides returning false, so the caller cannot go on with
    // the proposal.
    SourceFields.clear();
    DestFields.clear();
    return false;
  }
  bool Accept = true;
  int Calls = 0;
  QString Proposal;
};

// There is one instance for the whole process, so Accept, Calls and Proposal carry over from one
// test to the next. Tests that use the mapping set Accept first and reset Calls where they count.
TTestMapFields& MapFields() {
  static TTestMapFields instance;
  return instance;
}

class TTestMapFieldsFactory : public TServiceFactoryOf<TTestMapFields, IMapFields> {
public:
  // Handing out the shared instance lets a test steer the answer and read the calls on the same
  // object the designer asks.
  std::shared_ptr<TTestMapFields> CreateService() const override { return Singleton(&MapFields()); }
};

class DesignApplyTest : public DesignTest {
protected:
  static void SetUpTestSuite() {
    // This static function hides the one of the base class, so the base has to be called by name
    // or its modules would not be started.
    DesignTest::SetUpTestSuite();
    // Once per process, outside any test's services: the form of the mapping test.
    StartDesignerFormModules();
  }

  void SetUp() override { RegisterServiceFactory<TTestMapFieldsFactory>(); }

  void ApplyTable() {
    // Goes through the same EditorApply that a form is bound to, with the source and target the
    // designer holds at that moment.
    TQuenlorTableDesignViewModel* designer = Design->TableDesignViewModel();
    designer->EditorApply(designer, designer->Source(), designer->Target());
  }

  QStringList Values(const QString& SQL) {
    QStringList values;
    Db->GetValues(SQL, values);
    return values;
  }

  // Every object's text and every row of the user's tables: what "as it was" means.
  QStringList Snapshot() {
    // Automatic indexes have a null text in sqlite_master, and joining null to a string gives
    // null. Without ifnull the whole line, name included, would be lost.
    QStringList result =
        Values(QStringLiteral("select type || ' ' || name || ' ' || ifnull(sql, '') from sqlite_master "
                              "order by name"));
    QStringList tables;
    // Tables whose names begin with "sqlite" are the engine's own and are left out; their rows may
    // change without the user's data changing.
    Db->GetValues(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite%' "
                                 "order by 1"),
                  tables);
    for (const QString& table : tables) {
      QStringList columns;
      // The table's name is an argument of a table-valued function here and so is written as a
      // string. In the query for the rows it is an identifier and needs the other kind of quoting.
      Db->GetValues(QStringLiteral("select name from pragma_table_info(%1)").arg(sqlwriting::StringLiteral(table)),
                    columns);
      // quote() keeps types apart, as 1 and '1' give different texts, and turns null into the word
      // NULL, which would otherwise wipe out the joined line.
      QStringList quoted;
      for (const QString& column : columns)
        quoted.append(QStringLiteral("quote(%1)").arg(QuoteRawIdentifier(column)));
      // The first row of p with the columns id and name gives 1:1,'one'. The rowid in front shows
      // whether a rebuild has renumbered rows even if their values are the same.
      result += Values(QStringLiteral("select quote(rowid) || ':' || %1 from %2 order by rowid")
                           .arg(quoted.join(QStringLiteral(" || ',' || ")), QuoteRawIdentifier(table)));
    }
    return result;
  }

  // Written as foreign_keys, a slash, legacy_alter_table, so "1/0" means enforcement on and legacy
  // renaming off. Both belong to the connection, not to the file, so Snapshot does not cover them.
  QString Pragmas() {
    return Values(QStringLiteral("pragma foreign_keys")).value(0) + u'/' +
           Values(QStringLiteral("pragma legacy_alter_table")).value(0);
  }

  // An empty result means that the call went through. Everything thrown is caught, so a test can
  // go on to look at the state a failure left behind.
  static QString Message(const std::function<void()>& Call) {
    try {
      Call();
    } catch (...) {
      return ExceptionMessage(std::current_exception());
    }
    return QString();
  }
};

// Here p is the parent of two tables: c, whose rows point at both rows of p, and e, which is
// empty. The index ip belongs to p and must come back after a rebuild.
const QString cParentChild = QStringLiteral(
    "create table p(id integer primary key, name text); insert into p values (1, 'one'), (2, 'two');"
    "create table c(id integer primary key, pid integer references p(id)); insert into c values (1, 1), (2, 2);"
    "create table e(pid integer references p(id));"
    "create index ip on p(name);");

TEST_F(DesignApplyTest, AFailedApplyLeavesTablesRowsPragmasAndTheCopyAsTheyWere) {
  // Both pragmas in each state: the apply changes both and must put each back.
  for (const QString& pragmas : {QStringLiteral("0/0"), QStringLiteral("1/1")}) {
    SCOPED_TRACE(qPrintable(pragmas));
    Open(cParentChild);
    // SQLite ignores a change of foreign_keys inside a transaction, so both settings are made
    // before the apply begins one. The two halves of "1/1" supply the values.
    Db->Execute(QStringLiteral("pragma foreign_keys = %1; pragma legacy_alter_table = %2")
                    .arg(pragmas.section(u'/', 0, 0), pragmas.section(u'/', 1, 1)));
    const QStringList before = Snapshot();
    auto* table = Edit<TSQLiteTableInfo>(QStringLiteral("p"));
    AddField(table, QStringLiteral("n"), QStringLiteral("0"));
    auto check = std::make_unique<TSQLiteCheckConstraintInfo>();
    // The row 'one' meets this condition and 'two' does not, so the failure comes while rows are
    // copied, when the rebuild is already under way.
    check->SetExpression(QStringLiteral("name <> 'two'"));
    table->CheckConstraints()->Add(check.release());

    const QString message = Message([&] { ApplyTable(); });
    // The engine's message must be in the report exactly once; rolling back and restoring must not
    // repeat or replace it.
    EXPECT_EQ(message.count(QStringLiteral("CHECK constraint failed")), 1) << qPrintable(message);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Pragmas(), pragmas);
    EXPECT_FALSE(Db->GetInTransaction());
    // A model left locked would hold back later refreshes, so the lock taken for the apply has to
    // be released on failure too.
    EXPECT_EQ(Model->LockCount(), 0);
    // The user's edits are still in the copy, ready for another try.
    EXPECT_EQ(table->CheckConstraints()->Count(), 1);
    EXPECT_NE(table->FieldByName(QStringLiteral("n")), nullptr);
    // The copy still differs from the stored table, and so it must still count as modified.
    EXPECT_TRUE(Design->Modified());
  }
}

TEST_F(DesignApplyTest, AFullFileReportsItsOwnErrorAndLeavesTheTable) {
  Open(QStringLiteral("create table t(a, b);"
                      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000)"
                      " insert into t select i, randomblob(100) from n;"));
  const QStringList before = Snapshot();
  const QString pragmas = Pragmas();
  // The limit is set relative to the present size. Copying 2000 rows of 100 random bytes needs far
  // more than 5 further pages, so the copy runs into the limit.
  const int pages = Values(QStringLiteral("pragma page_count")).value(0).toInt();
  // Room for the new table's first pages, not for its rows.
  Db->Execute(QStringLiteral("pragma max_page_count = %1").arg(pages + 5));
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("t")), QStringLiteral("c"));
  const QString message = Message([&] { ApplyTable(); });
  EXPECT_TRUE(message.contains(QStringLiteral("full"))) << qPrintable(message);
  // When space runs out, SQLite may roll back the whole transaction by itself, and returning to
  // the savepoint then fails as well. That second error must not take the place of the first.
  EXPECT_FALSE(message.contains(QStringLiteral("savepoint"), Qt::CaseInsensitive)) << qPrintable(message);
  EXPECT_FALSE(Db->GetInTransaction());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Pragmas(), pragmas);
}

// The disk fills at a DROP of the rebuild and stays full, so that rolling back to the savepoint fails
// too: the apply still ends the transaction it began, and the table is as it was.
TEST_F(DesignApplyTest, ADiskThatStaysFullLeavesNoTransactionOpen) {
  Open(cParentChild);
  const QStringList before = Snapshot();
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("p")), QStringLiteral("n"), QStringLiteral("0"));
  TStatementTexts texts(Engine());
  bool full = false;
  // While this object lives, the function answers for the engine's step: a number is returned in
  // place of the real step, and an empty optional lets the real one run.
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
    // The mark is set before it is tested, so the first DROP already fails, and so does each later
    // DROP or return to a savepoint.
    if (texts.StartsWith(S, "drop"))
      full = true;
    if (full && (texts.StartsWith(S, "drop") || texts.StartsWith(S, "rollback to")))
      return SQLITE_FULL;
    return std::nullopt;
  });
  const QString message = Message([&] { ApplyTable(); });
  // Without this the test would prove nothing if the rebuild issued no DROP at all.
  ASSERT_TRUE(full);
  EXPECT_FALSE(message.isEmpty());
  EXPECT_FALSE(Db->GetInTransaction());
  full = false;
  EXPECT_EQ(Snapshot(), before);
}

// The savepoint began the transaction, and the read that marks the transaction's start fails: the
// apply goes on and is committed, and no transaction is left open to gather later edits.
TEST_F(DesignApplyTest, AReadThatFailsRightAfterTheSavepointBeganDoesNotFailTheApply) {
  TStatementTexts texts(Engine());
  Open(cParentChild);
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("p")), QStringLiteral("n"), QStringLiteral("0"));
  bool begun = false;
  int failed = 0;
  {
    TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
      // The savepoint itself is passed on to the engine. Just the first read of schema_version
      // after it fails, as the count of failures guards the other branch.
      if (texts.StartsWith(S, "savepoint"))
        begun = true;
      else if (begun && failed == 0 && texts.Text(S).contains(QLatin1String("schema_version"))) {
        ++failed;
        return SQLITE_IOERR_READ;
      }
      return std::nullopt;
    });
    // An empty message means that the apply raised nothing.
    EXPECT_EQ(Message([&] { ApplyTable(); }), QString());
  }
  // Shows that the read in question took place and failed; otherwise the success above would say
  // nothing about this case.
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(Db->GetInTransaction());
  // Read by file name and not through Db: a change still waiting in an open transaction of Db
  // would not be seen there.
  EXPECT_EQ(FileColumn(Db->GetFileName(), QStringLiteral("select group_concat(name) from pragma_table_info('p')")),
            QStringList({"id,name,n"}));
}

// The change is committed at the end of the apply; the schema read after it can still fail, and says
// so instead of calling the applied change a failure.
TEST_F(DesignApplyTest, ARefreshThatFailsAfterTheApplySaysTheChangeWasSaved) {
  TStatementTexts texts(Engine());
  Open(cParentChild);
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("p")), QStringLiteral("n"), QStringLiteral("0"));
  bool released = false;
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
    // The end of the outermost savepoint is the commit. From then on each read of schema_version
    // fails, which strikes the refresh and not the apply.
    if (texts.StartsWith(S, "release") || texts.StartsWith(S, "commit"))
      released = true;
    else if (released && texts.Text(S).contains(QLatin1String("schema_version")))
      return SQLITE_IOERR;
    return std::nullopt;
  });
  const QString message = Message([&] { ApplyTable(); });
  ASSERT_TRUE(released);
  released = false;
  // The message has to begin with the good news, as the user would otherwise try the same change a
  // second time.
  EXPECT_TRUE(message.startsWith(QStringLiteral("Saved; the view could not be refreshed: "))) << qPrintable(message);
  EXPECT_FALSE(Db->GetInTransaction());
  EXPECT_EQ(Values(QStringLiteral("select group_concat(name) from pragma_table_info('p')")).value(0),
            QStringLiteral("id,name,n"));
}

// The read right after the apply's savepoint meets an I/O error and the engine rolls back the
// transaction the savepoint began: nothing of the script runs (no table moved aside, no index or
// trigger dropped), the apply says why, and the settings it changed before are back.
TEST_F(DesignApplyTest, AnApplyWhoseTransactionTheEngineEndedAtItsStartRunsNothingOfTheScript) {
  TStatementTexts texts(Engine());
  // The trigger is there to be lost: a script that went on without its transaction would drop it
  // for good.
  Open(cParentChild + QStringLiteral("create trigger pt after insert on p begin select 1; end;"));
  const QStringList before = Snapshot();
  const QString pragmas = Pragmas();
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("p")), QStringLiteral("n"), QStringLiteral("0"));
  bool begun = false;
  int failed = 0;
  int after = 0;
  QString message;
  {
    TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
      if (texts.StartsWith(S, "savepoint")) {
        begun = true;
      } else if (begun && failed == 0 && texts.Text(S).contains(QLatin1String("schema_version"))) {
        ++failed;
        // A real rollback, sent straight to the driver, ends the transaction just as the engine
        // does by itself after certain errors. The error code returned next is then all the apply
        // gets to see.
        Engine()->sqlite3_exec(Db->Handle(), "rollback", nullptr, nullptr, nullptr);
        return SQLITE_IOERR_READ;
      } else if (failed > 0 && (texts.StartsWith(S, "create") || texts.StartsWith(S, "alter") ||
                                texts.StartsWith(S, "drop") || texts.StartsWith(S, "insert"))) {
        // Counts statements that would change tables or rows after the transaction was gone. They
        // would take effect one by one and could not be undone, so the expected number is 0.
        ++after;
      }
      return std::nullopt;
    });
    message = Message([&] { ApplyTable(); });
  }
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(after, 0);
  // The text is compared through the shared constant, so the message must give the lost
  // transaction as the reason.
  EXPECT_TRUE(message.contains(cTransactionEndedByEngine)) << qPrintable(message);
  EXPECT_FALSE(Db->GetInTransaction());
  EXPECT_EQ(Snapshot(), before);
  // The settings are not part of the transaction, so the engine's rollback does not restore them;
  // the apply has to do so itself.
  EXPECT_EQ(Pragmas(), pragmas);
}

// What fails once the release committed the change (a handler of the connection after it, a busy
// answer to a closing pragma) is reported after "Saved; ", naming what could not be put back; the
// change is in the file once.
TEST_F(DesignApplyTest, AFailureAfterTheReleaseReportsTheChangeSavedAndWhatWasNotRestored) {
  TStatementTexts texts(Engine());
  const struct {
    const char* Case;
    bool Handler;
    const char* Expected;
  } cases[] = {{"a handler after the release", true, "Saved; a handler after the statement failed: the handler broke"},
               {"a busy closing pragma", false, "Saved; a setting could not be restored: PRAGMA"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    Open(cParentChild);
    AddField(Edit<TSQLiteTableInfo>(QStringLiteral("p")), QStringLiteral("n"), QStringLiteral("0"));
    // The event comes after the statement has run, so by the time this throws the change is
    // already in the file.
    THandler<QObject*, const QString&> failing([](QObject*, const QString& SQL) {
      if (SQL.startsWith(QLatin1String("RELEASE"), Qt::CaseInsensitive) ||
          SQL.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("the handler broke"));
    });
    if (c.Handler)
      Db->AfterExecute().Add(failing.Event());
    bool released = false;
    int busy = 0;
    QString message;
    {
      TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
        if (texts.StartsWith(S, "release") || texts.StartsWith(S, "commit"))
          released = true;
        else if (!c.Handler && released && busy == 0 && texts.Text(S).contains(QLatin1String("foreign_keys")) &&
                 texts.Text(S).contains(QLatin1String("'on'"))) {
          ++busy;
          return SQLITE_BUSY;
        }
        return std::nullopt;
      });
      message = Message([&] { ApplyTable(); });
    }
    // The handler is local to this round, so it is taken off the connection before it goes out of
    // scope.
    Db->AfterExecute().Remove(failing.Event());
    EXPECT_TRUE(released);
    EXPECT_TRUE(message.startsWith(QLatin1String(c.Expected))) << qPrintable(message);
    if (!c.Handler) {
      EXPECT_EQ(busy, 1);
      // The report has to name the setting that could not be restored, as the connection goes on
      // without it.
      EXPECT_TRUE(message.contains(QLatin1String("foreign_keys"))) << qPrintable(message);
    }
    EXPECT_FALSE(Db->GetInTransaction());
    EXPECT_EQ(FileColumn(Db->GetFileName(), QStringLiteral("select group_concat(name) from pragma_table_info('p')")),
              QStringList({"id,name,n"}));
    // The rows are read as well as the columns: "one,two" shows that the copy was neither lost nor
    // run twice.
    EXPECT_EQ(FileColumn(Db->GetFileName(), QStringLiteral("select group_concat(name) from p")),
              QStringList({"one,two"}));
  }
}

TEST_F(DesignApplyTest, EveryEngineStepOfAnApplyFailedInTurnLeavesTheOldOrTheNewTable) {
  // Building the database and the edit is passed as a function, because a run with a failure needs
  // a fresh start; the second function is the action whose engine steps are made to fail.
  SweepEngineFailures(
      Engine(),
      [this] {
        Open(cParentChild + QStringLiteral("create trigger pt after insert on p begin select 1; end;"));
        AddField(Edit<TSQLiteTableInfo>(QStringLiteral("p")), QStringLiteral("n"), QStringLiteral("0"));
        // The cast gives the function the base type as its result, where Db itself holds a derived
        // one.
        return static_cast<TDLSQLiteDatabase*>(Db.get());
      },
      [this] { ApplyTable(); });
}

TEST_F(DesignApplyTest, TheChecksRefuseDroppedRowsAndBrokenKeysAndLeaveTheTable) {
  struct TCase {
    const char* Name;
    std::function<void(TSQLiteTableInfo*)> Edit;
    QString Message;
  };
  const TCase cases[] = {
      {"unique, conflicts ignored, over duplicates",
       [](TSQLiteTableInfo* t) {
         // With conflicts ignored, SQLite leaves out the duplicate row without an error. The
         // values 1, 2, 2 arrive as 1 and 2, and only counting the rows reveals that one of 3 is
         // gone.
         auto* field = qobject_cast<TSQLiteFieldInfo*>(t->FieldByName(QStringLiteral("v")));
         field->SetUnique(true);
         field->SetUniqueConflictClause(QStringLiteral("IGNORE"));
       },
       QStringLiteral("The rebuilt table would hold 2 rows instead of 3.")},
      {"a foreign key the rows break",
       [](TSQLiteTableInfo* t) {
         // The new key points v at p, which holds 1 and 2. The row with rowid 12 has the value 3
         // and so no parent, and it is the one named in the message.
         auto key = std::make_unique<TSQLiteForeignKeyInfo>();
         key->SetChildKey({QStringLiteral("v")});
         key->SetParentTableName(QStringLiteral("p"));
         t->ForeignKeys()->Add(key.release());
       },
       QStringLiteral("The row with rowid 12 of table %1 refers to a row of %2 that does not exist.")
           .arg(QuoteRawIdentifier(QStringLiteral("t")), QuoteRawIdentifier(QStringLiteral("p")))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(QStringLiteral("create table p(id integer primary key); insert into p values (1), (2);"
                        "create table t(v); insert into t(rowid, v) values (10, 1), (11, 2), (12, 3);"));
    // The case about duplicates is recognised by the first letter of its name, so a renamed or
    // added case has to respect that. The update gives row 12 the value of row 11.
    if (QString(c.Name).startsWith(u'u'))
      Db->Execute(QStringLiteral("update t set v = 2 where rowid = 12"));
    Db->Execute(QStringLiteral("pragma foreign_keys = on"));
    const QStringList before = Snapshot();
    c.Edit(Edit<TSQLiteTableInfo>(QStringLiteral("t")));
    const QString message = Message([&] { ApplyTable(); });
    // The whole message is compared, so the check's own text must reach the user without
    // additions.
    EXPECT_EQ(message, c.Message) << qPrintable(message);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Pragmas(), QStringLiteral("1/0"));
  }
}

TEST_F(DesignApplyTest, InsideATransactionAReferencedTableIsRefusedOutsideItIsRebuiltAndKeepsItsChildren) {
  const QString refusal = QStringLiteral(
      "The current table has foreign key references and cannot be restructured while a transaction is in progress.");
  // e refers to p too and is empty: it counts all the same.
  for (const bool childRows : {true, false}) {
    SCOPED_TRACE(childRows);
    Open(cParentChild);
    if (!childRows)
      Db->Execute(QStringLiteral("delete from c"));
    // Enforcement is what makes the open transaction matter: SQLite does not switch foreign_keys
    // off inside one, and dropping a referenced table with enforcement on first deletes its rows.
    Db->Execute(QStringLiteral("pragma foreign_keys = on"));
    AddField(Edit<TSQLiteTableInfo>(QStringLiteral("p")), QStringLiteral("n"), QStringLiteral("5"));
    const QStringList before = Snapshot();
    Db->Execute(QStringLiteral("begin"));
    EXPECT_EQ(Message([&] { ApplyTable(); }), refusal);
    EXPECT_TRUE(Db->GetInTransaction());
    // The refusal must come without a savepoint of the apply remaining in the user's transaction,
    // which itself stays open.
    EXPECT_EQ(Db->SavepointCount(), 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Pragmas(), QStringLiteral("1/0"));
    Db->Execute(QStringLiteral("commit"));

    // Outside the transaction the same edit runs, and the children still name p.
    const QStringList children =
        Values(QStringLiteral("select sql from sqlite_master where name in ('c', 'e') order by 1"));
    ApplyTable();
    // Moving the old table aside can make SQLite rewrite the references in other tables to the
    // interim name. Comparing the texts of c and e shows that they still say p.
    EXPECT_EQ(Values(QStringLiteral("select sql from sqlite_master where name in ('c', 'e') order by 1")), children);
    // The value given with the new column is what old rows receive: 1, 'one' and 5 joined give
    // "1one5".
    EXPECT_EQ(Values(QStringLiteral("select id || name || n from p order by id")), QStringList({"1one5", "2two5"}));
    EXPECT_EQ(Values(QStringLiteral("select name from sqlite_master where tbl_name = 'p' and type = 'index'")),
              QStringList({"ip"}));
    EXPECT_EQ(Pragmas(), QStringLiteral("1/0"));
    // The empty table e proves that its key is alive: 9 has no parent in p and is refused, while 2
    // has one and is accepted.
    EXPECT_THROW(Db->Execute(QStringLiteral("insert into e values (9)")), Exception);
    EXPECT_NO_THROW(Db->Execute(QStringLiteral("insert into e values (2)")));
  }
  // A table nothing refers to is rebuilt inside the transaction, and rolls back with it.
  Open(cParentChild);
  Db->Execute(QStringLiteral("pragma foreign_keys = on; begin"));
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("c")), QStringLiteral("n"));
  ApplyTable();
  EXPECT_EQ(Values(QStringLiteral("select count(*) from pragma_table_info('c')")), QStringList({"3"}));
  EXPECT_TRUE(Db->GetInTransaction());
  // The rebuild took part in the user's transaction, so undoing that brings the table back from 3
  // columns to 2.
  Db->Execute(QStringLiteral("rollback"));
  EXPECT_EQ(Values(QStringLiteral("select count(*) from pragma_table_info('c')")), QStringList({"2"}));
}

TEST_F(DesignApplyTest, HostileNamesOfAParentAndItsChildSurviveTheRebuild) {
  const QString parent = QStringLiteral("a\"b]");
  // Put into a script with its quotes not doubled, this name would end early and the rest would
  // run as a statement that empties t. The count of t at the end would show it.
  const QString child = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");
  const auto quoted = [](const QString& Name) { return QuoteWithPair(Name, QStringLiteral("\"\"")); };
  Open(QStringLiteral("create table t(a); insert into t values (1), (2);"
                      "create table %1(id integer primary key, v);"
                      "insert into %1 values (1, 'x'), (2, 'y');"
                      "create table %2(pid references %1(id)); insert into %2 values (2);")
           .arg(quoted(parent), quoted(child)));
  Db->Execute(QStringLiteral("pragma foreign_keys = on"));
  // Taken before the rebuild, to be compared with the text afterwards: the child's definition must
  // come through unchanged to the letter.
  const QString childSQL =
      Values(QStringLiteral("select sql from sqlite_master where name = %1").arg(sqlwriting::StringLiteral(child)))
          .value(0);
  // Items are looked up by their name as written in SQL, so the raw name has to be quoted first.
  AddField(Edit<TSQLiteTableInfo>(QuoteRawIdentifier(parent)), QStringLiteral("w"), QStringLiteral("1"));
  ApplyTable();
  // The child's name sorts first because it begins with a quotation mark, which comes before
  // letters. A table left over from the rebuild would appear as a fourth name.
  EXPECT_EQ(Values(QStringLiteral("select name from sqlite_master order by 1")), QStringList({child, parent, "t"}));
  EXPECT_EQ(Values(QStringLiteral("select id || v || w from %1").arg(quoted(parent))), QStringList({"1x1", "2y1"}));
  EXPECT_EQ(
      Values(QStringLiteral("select sql from sqlite_master where name = %1").arg(sqlwriting::StringLiteral(child))),
      QStringList({childSQL}));
  EXPECT_EQ(Values(QStringLiteral("select count(*) from t")), QStringList({"2"}));
  EXPECT_EQ(Values(QStringLiteral("pragma foreign_key_check")), QStringList());
}

// Both ways of writing a reference occur in both tables: with the column, p(b), and without it,
// where the primary key is implied. In p itself s is the implied one and t the written one.
const QString cKeyColumns = QStringLiteral(
    "create table p(b integer primary key, s references p, t references p(b), v);"
    "insert into p values (1, null, null, 'x'), (2, 1, 1, 'y');"
    "create table c(x references p(b), y references p); insert into c values (2, 2);");

// A column that foreign keys name takes them along to its new name: the keys of other tables, with
// the column written or implied, and the table's keys to itself; with enforcement on or off, and when
// the new name is one another column gives up in the same edit.
TEST_F(DesignApplyTest, ARenamedKeyColumnTakesItsForeignKeysAlong) {
  for (const bool keysOn : {false, true})
    for (const bool takesAName : {false, true}) {
      SCOPED_TRACE(QStringLiteral("keys %1, takes a name %2").arg(keysOn).arg(takesAName).toStdString());
      Open(cKeyColumns);
      Db->Execute(QStringLiteral("pragma foreign_keys = %1").arg(keysOn ? 1 : 0));
      auto* table = Edit<TSQLiteTableInfo>(QStringLiteral("p"));
      const QString newName = takesAName ? QStringLiteral("v") : QStringLiteral("k");
      // In this variant v becomes w while b becomes v. A rename done one at a time in the wrong
      // order would meet a name still in use.
      if (takesAName)
        table->FieldByName(QStringLiteral("v"))->SetFieldName(QStringLiteral("w"));
      table->FieldByName(QStringLiteral("b"))->SetFieldName(newName);
      ApplyTable();
      EXPECT_EQ(Pragmas(), keysOn ? QStringLiteral("1/0") : QStringLiteral("0/0"));
      // A key that names a column the parent lacks would raise "foreign key mismatch" here.
      EXPECT_EQ(Values(QStringLiteral("select count(*) from pragma_foreign_key_check")), QStringList{"0"});
      // SQLite numbers a table's keys starting with the last one declared, so y comes first. Its
      // column is implied and listed as null, shown here as a dash; x follows with the new name.
      EXPECT_EQ(Values(QStringLiteral("select ifnull(\"to\", '-') from pragma_foreign_key_list('c') order by id")),
                (QStringList{QStringLiteral("-"), newName}));
      // The copy spells out the key it implied.
      EXPECT_EQ(Values(QStringLiteral("select ifnull(\"to\", '-') from pragma_foreign_key_list('p') order by id")),
                (QStringList{newName, newName}));
      const QString last = takesAName ? QStringLiteral("w") : QStringLiteral("v");
      // The second row had b = 2, s = 1, t = 1 and v = 'y', which joined gives "211y". The first
      // row is left out because its s is null.
      EXPECT_EQ(Values(QStringLiteral("select %1 || s || t || %2 from p where s is not null").arg(newName, last)),
                QStringList{"211y"});
      Db->Execute(QStringLiteral("pragma foreign_keys = on"));
      // The new row of p refers to row 2 through both keys, and the new row of c to row 1, so both
      // inserts must be accepted under the new column name.
      EXPECT_NO_THROW(Db->Execute(QStringLiteral("insert into c values (1, 1); insert into p(s, t) values (2, 2)")));
      const QString refused = Message([&] { Db->Execute(QStringLiteral("insert into c values (9, 1)")); });
      EXPECT_TRUE(refused.contains(QStringLiteral("FOREIGN KEY constraint failed"))) << qPrintable(refused);
    }
}

// A column that a foreign key names cannot go: the apply is refused with the key named, and nothing
// changes; the check after a rebuild runs with enforcement off too.
TEST_F(DesignApplyTest, DroppingAKeyColumnIsRefusedWithTheKeyNamed) {
  // Builds the expected text from the key's column and the table that owns it; the missing column
  // is b in both uses.
  const auto refusal = [](const QString& Key, const QString& Table) {
    return QStringLiteral("The foreign key (%1) of table %2 refers to column %3, which the table no longer has. "
                          "Remove or change that key first.")
        .arg(QuoteRawIdentifier(Key), QuoteRawIdentifier(Table), QuoteRawIdentifier(QStringLiteral("b")));
  };
  const auto dropB = [](TSQLiteTableInfo* Table) {
    Table->Fields()->Delete(Table->Fields()->IndexOf(Table->FieldByName(QStringLiteral("b"))));
  };
  Open(cKeyColumns);
  QStringList before = Snapshot();
  const QString pragmas = Pragmas();
  dropB(Edit<TSQLiteTableInfo>(QStringLiteral("p")));
  // Of the two keys in c it is x that names column b, so the message speaks of x; y relies on the
  // primary key without naming it.
  EXPECT_EQ(Message([&] { ApplyTable(); }), refusal(QStringLiteral("x"), QStringLiteral("c")));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Pragmas(), pragmas);

  // The table's own key to the column.
  Open(QStringLiteral("create table p(b integer primary key, t references p(b), v);"));
  before = Snapshot();
  dropB(Edit<TSQLiteTableInfo>(QStringLiteral("p")));
  EXPECT_EQ(Message([&] { ApplyTable(); }), refusal(QStringLiteral("t"), QStringLiteral("p")));
  EXPECT_EQ(Snapshot(), before);

  // A key the change breaks without naming the column (its parent key goes): the engine's own
  // refusal stops the rebuild with enforcement off as well.
  Open(QStringLiteral("create table p(b integer primary key, v); create table c(y references p);"));
  Db->Execute(QStringLiteral("pragma foreign_keys = off"));
  before = Snapshot();
  // Only the key goes and the column b stays. The reference in c names no column and has nothing
  // left to point at, which SQLite reports as a mismatch.
  Edit<TSQLiteTableInfo>(QStringLiteral("p"))->PrimaryKeyColumns()->Clear();
  const QString message = Message([&] { ApplyTable(); });
  EXPECT_TRUE(message.contains(QStringLiteral("foreign key mismatch"))) << qPrintable(message);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Pragmas(), QStringLiteral("0/0"));
}

TEST_F(DesignApplyTest, RenamingAViewDropsAndCreatesItWithItsTriggers) {
  Open(QStringLiteral("create table t(a); insert into t values (1), (2); create table log(x);"
                      "create view v as select a from t;"
                      "create trigger tv instead of insert on v begin insert into log values (new.a); end;"));
  auto* view = Edit<TSQLiteViewInfo>(QStringLiteral("v"));
  view->SetViewName(QStringLiteral("w"));
  TQuenlorViewDesignViewModel* designer = Design->ViewDesignViewModel();
  // The change is noticed a little later than the setter returns, so the script is read after the
  // designer counts as modified.
  ASSERT_TRUE(WaitFor([&] { return Design->Modified(); }));
  const QString script = view->ChangeScript();
  const QStringList statements = script.split(QStringLiteral(";\n\n"), Qt::SkipEmptyParts);
  // Each statement is cut down to its opening words, two for CREATE and DROP and one for the
  // others, so "DROP VIEW IF EXISTS ..." becomes "DROP VIEW".
  QStringList shape;
  for (const QString& statement : statements)
    if (const QString words = statement.simplified(); !words.isEmpty())
      shape.append(words.section(
          u' ', 0, words.startsWith(QLatin1String("CREATE")) || words.startsWith(QLatin1String("DROP")) ? 1 : 0));
  // There is no separate DROP for the trigger: dropping a view removes its triggers with it. For
  // the same reason the script must create the trigger again, after the new view.
  EXPECT_EQ(shape, QStringList({"SAVEPOINT", "DROP VIEW", "CREATE VIEW", "CREATE TRIGGER", "RELEASE"}))
      << qPrintable(script);
  EXPECT_TRUE(statements.value(1).contains(QStringLiteral("IF EXISTS"), Qt::CaseInsensitive));
  designer->EditorApply(designer, designer->Source(), view);
  EXPECT_EQ(Values(QStringLiteral(
                "select type || ' ' || name from sqlite_master where type in ('view', 'trigger') order by 1")),
            QStringList({"trigger tv", "view w"}));
  // A view takes an insert only through its INSTEAD OF trigger, so the 7 in the log shows that the
  // trigger now works for w.
  Db->Execute(QStringLiteral("insert into w values (7)"));
  EXPECT_EQ(Values(QStringLiteral("select x from log")), QStringList({"7"}));

  // A trigger left without a body would go with the dropped view: refused, nothing runs.
  Model->Refresh();
  view = Edit<TSQLiteViewInfo>(QStringLiteral("w"));
  view->SetAsClause(QStringLiteral("select a * 2 as a from t"));
  // Blank text stands for a missing body. The message must name the trigger, and the count of 2
  // below shows that view and trigger both survived the refusal.
  view->Triggers()->Items(0)->SetTriggerBody(QStringLiteral(" "));
  EXPECT_TRUE(
      Message([&] { designer->EditorApply(designer, designer->Source(), view); }).contains(QStringLiteral("tv")));
  EXPECT_EQ(Values(QStringLiteral("select count(*) from sqlite_master where name in ('w', 'tv')")), QStringList({"2"}));
}

TEST_F(DesignApplyTest, ChangingAnFtsTableCopiesItsRowsBeforeTheOldTableGoesAndCancelChangesNothing) {
  Open(QStringLiteral("create virtual table docs using fts5(title, body);"
                      "insert into docs values ('alpha', 'red fox'), ('beta', 'blue whale'), ('gamma', 'red panda');"));
  const QString match = QStringLiteral("select title from docs where docs match 'red' order by title");
  // The search works before the change, so a wrong answer at the end can be put down to the
  // rebuild.
  ASSERT_EQ(Values(match), QStringList({"alpha", "gamma"}));
  TQuenlorVirtualTableDesignViewModel* designer = Design->VirtualTableDesignViewModel();
  // Cancel comes first: the second round starts from the same table and would fail if the first
  // had left something behind.
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    Model->Refresh();
    // The names include the tables that FTS5 keeps for its own storage, so leftovers of those
    // would show up as well.
    const QStringList before = Values(QStringLiteral("select name from sqlite_master order by 1"));
    auto* table = Edit<TSQLiteVirtualTableInfo>(QStringLiteral("docs"));
    table->SetModuleArguments(QStringLiteral("title\nbody\ntokenize = 'porter'"));
    // The scripts are built after the setter returns, so the test waits until the second one has
    // text.
    ASSERT_TRUE(WaitFor([&] { return !table->ChangeScript2().isEmpty(); }));
    // The old table is dropped in the second half only: after the rows were copied.
    EXPECT_TRUE(table->ChangeScript1().contains(QStringLiteral("RENAME TO"), Qt::CaseInsensitive));
    // This line marks the place where the script pauses for the mapping dialog; the rows are
    // copied with its answer.
    EXPECT_TRUE(table->ChangeScript1().contains(QStringLiteral("-- Prompt for column mapping")));
    EXPECT_FALSE(table->ChangeScript1().contains(QStringLiteral("DROP"), Qt::CaseInsensitive));
    EXPECT_TRUE(table->ChangeScript2().contains(QStringLiteral("DROP TABLE"), Qt::CaseInsensitive));
    // What gets dropped must be the table moved aside and not the new one that carries the
    // original name.
    EXPECT_TRUE(table->ChangeScript2().contains(table->OldTableName())) << qPrintable(table->OldTableName());
    MapFields().Accept = accept;
    MapFields().Calls = 0;
    // Cancel is no success: the apply stops quietly, so the editor keeps the copy as the user left it.
    if (accept)
      designer->EditorApply(designer, designer->Source(), table);
    else
      EXPECT_THROW(designer->EditorApply(designer, designer->Source(), table), EAbort);
    EXPECT_EQ(MapFields().Calls, 1);
    // The change concerns only the tokenizer, so the proposal maps both columns to themselves.
    EXPECT_EQ(MapFields().Proposal, QStringLiteral("title,body>title,body"));
    // Holds in both rounds: neither a finished nor a cancelled apply may leave its transaction
    // open.
    EXPECT_FALSE(Db->GetInTransaction());
    if (!accept) {
      EXPECT_EQ(Values(QStringLiteral("select name from sqlite_master order by 1")), before);
    }
  }
  EXPECT_EQ(Values(QStringLiteral("select count(*) from docs")), QStringList({"3"}));
  EXPECT_EQ(Values(match), QStringList({"alpha", "gamma"}));
  // The porter stemmer is in force: "whales" finds "whale".
  EXPECT_EQ(Values(QStringLiteral("select title from docs where docs match 'whales'")), QStringList({"beta"}));
  // The underscore is a wildcard for one character in LIKE, so this finds interim names with
  // whatever character stands there. None may remain.
  EXPECT_EQ(Values(QStringLiteral("select count(*) from sqlite_master where name like '_quenlor%'")),
            QStringList({"0"}));
}

// An external-content index kept up by its content table's triggers, in the documented 'delete'
// command form that names the index twice (as table and as its hidden column): renamed, every
// trigger names the new table both ways, and the content table takes writes again.
TEST_F(DesignApplyTest, RenamingAnExternalContentIndexKeepsItsTriggersWorking) {
  Open(QStringLiteral(
      "create table docs(id integer primary key, body text);"
      "create virtual table idx using fts5(body, content='docs', content_rowid='id');"
      "create trigger docs_ai after insert on docs begin insert into idx(rowid, body) values (new.id, new.body); end;"
      "create trigger docs_ad after delete on docs begin"
      " insert into idx(idx, rowid, body) values ('delete', old.id, old.body); end;"
      "create trigger docs_au after update on docs begin"
      " insert into \"idx\"(idx, rowid, body) values ('delete', old.id, old.body);"
      " insert into idx(rowid, body) values (new.id, new.body); end;"
      "insert into docs values (1, 'red fox'), (2, 'blue whale');"));
  TQuenlorVirtualTableDesignViewModel* designer = Design->VirtualTableDesignViewModel();
  auto* table = Edit<TSQLiteVirtualTableInfo>(QStringLiteral("idx"));
  table->SetTableName(QStringLiteral("Found"));
  // The second script is what drops the old index, so both halves have to be ready before the
  // apply is started.
  ASSERT_TRUE(WaitFor([&] { return !table->ChangeScript2().isEmpty(); }));
  MapFields().Accept = true;
  designer->EditorApply(designer, designer->Source(), table);
  EXPECT_FALSE(Db->GetInTransaction());
  // Closing the designer's connection makes sure that what follows depends on the file's contents
  // and not on something held by this connection.
  Db->SetConnected(false);

  // Through a connection of its own: the content table's writes keep the renamed index.
  File->Exec(QStringLiteral("delete from docs where id = 1; update docs set body = 'green frog' where id = 2;"
                            "insert into docs values (3, 'red panda');"));
  // Row 1 held "red fox" and was deleted, and row 3 with "red panda" was added. Finding 3 alone
  // means that both the delete and the insert trigger reach the renamed index.
  EXPECT_EQ(File->Column(QStringLiteral("select group_concat(rowid) from Found where Found match 'red'")),
            QStringList({"3"}));
  EXPECT_EQ(File->Column(QStringLiteral("select group_concat(rowid) from Found where Found match 'frog OR whale'")),
            QStringList({"2"}));
  // The command form names the table twice, as the table and as its hidden column, just as the
  // triggers do. FTS5 raises an error if it finds its index inconsistent.
  File->Exec(QStringLiteral("insert into Found(Found) values ('integrity-check')"));
  // LIKE ignores case, so a mention of the old name in the text of a trigger would be counted
  // whatever its spelling.
  EXPECT_EQ(File->Column(QStringLiteral("select count(*) from sqlite_master where type = 'trigger' and sql like '%idx%'")),
            QStringList({"0"}));
}

// Through the form, as the user applies: Cancel in the mapping is no success, so the editor does not
// put the stored item back over the user's edits.
TEST_F(DesignApplyTest, CancellingTheMappingKeepsTheEditsInTheForm) {
  Open(QStringLiteral("create virtual table docs using fts5(title, body);"
                      "insert into docs values ('alpha', 'red fox');"));
  TQuenlorVirtualTableDesignViewModel* designer = Design->VirtualTableDesignViewModel();
  QWidget page;
  auto* view = new TQuenlorObjectDesignView(&page);
  view->SetSourceClass(&TSQLiteVirtualTableInfo::staticMetaObject);
  view->SetContext(std::make_shared<TSQLiteVirtualTableEditorContext>());
  // The bindings have to exist before an item is selected, because it travels along them: from the
  // designer's source to the view's, and the view's editing copy back to the designer's target.
  TPropertyBinding::Instance()->Add(designer, QStringLiteral("Source"), view, QStringLiteral("Source"));
  TPropertyBinding::Instance()->Add(view, QStringLiteral("Target"), designer, QStringLiteral("Target"),
                                    QStringLiteral("OnChange"));
  TActionBinding::Instance()->Add(view, QStringLiteral("OnApplyChanges"), designer, QStringLiteral("EditorApply"));
  Design->SetSourceObject(Item(QStringLiteral("docs")));
  auto* copy = qobject_cast<TSQLiteVirtualTableInfo*>(view->Target());
  ASSERT_NE(copy, nullptr);
  // The apply works on the designer's target, so it must be the very copy that the form edits.
  ASSERT_EQ(designer->Target(), copy);
  const QString edited = QStringLiteral("title\nbody\ntokenize = 'porter'");
  copy->SetModuleArguments(edited);
  ASSERT_TRUE(WaitFor([&] { return !copy->ChangeScript2().isEmpty(); }));
  MapFields().Accept = false;
  MapFields().Calls = 0;
  // The Apply button reports what its apply raises; a cancel is no error to report.
  int reported = 0;
  // Counts what would be shown to the user as an error. The handler refers to a local variable and
  // is therefore removed again right after the apply.
  SetExceptionHandler([&](std::exception_ptr) { ++reported; });
  try {
    view->Editor()->Apply();
  } catch (...) {
    // Called inside the catch block so that the current exception goes the usual way; a quiet
    // abort must not get from there to the handler above.
    HandleException();
  }
  SetExceptionHandler(nullptr);
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(MapFields().Calls, 1);
  // The same object with the same text: a form that reloaded the stored item would have replaced
  // the copy or its arguments.
  EXPECT_EQ(view->Target(), copy);
  EXPECT_EQ(copy->ModuleArguments(), edited);
  EXPECT_EQ(Values(QStringLiteral("select count(*) from docs")), QStringList({"1"}));
  // The answer is shared by the whole process, so its default is put back for tests that run
  // later.
  MapFields().Accept = true;
}

TEST_F(DesignApplyTest, OnlyTheDesignerOfTheSelectedItemsClassIsVisibleAndCounts) {
  Open(QStringLiteral("create table t(a); create index ia on t(a); create view v as select a from t;"
                      "create trigger tr after insert on t begin select 1; end;"
                      "create virtual table f using fts5(x);"));
  TQuenlorObjectDesignViewModel* table = Design->TableDesignViewModel();
  TQuenlorObjectDesignViewModel* view = Design->ViewDesignViewModel();
  TQuenlorObjectDesignViewModel* virtualTable = Design->VirtualTableDesignViewModel();
  // Three digits, for table, view and virtual table in that order: "010" means that the view
  // designer alone is visible.
  const auto visible = [&] {
    return QString::number(table->Visible()) + QString::number(view->Visible()) +
           QString::number(virtualTable->Visible());
  };
  EXPECT_EQ(Design->Title(), QStringLiteral("Design"));
  auto* t = qobject_cast<TSQLiteTableInfo*>(Item(QStringLiteral("t")));
  struct TCase {
    QObject* Object;
    QString Visible;
  };
  // Index and trigger belong to t but have no designer of this kind, so they give "000", the same
  // as having nothing selected.
  const TCase cases[] = {
      {t, QStringLiteral("100")},
      {Item(QStringLiteral("v")), QStringLiteral("010")},
      {Item(QStringLiteral("f")), QStringLiteral("001")},
      {t->Indexes()->Items(0), QStringLiteral("000")},
      {t->Triggers()->Items(0), QStringLiteral("000")},
      {nullptr, QStringLiteral("000")},
  };
  for (const TCase& c : cases) {
    Design->SetSourceObject(c.Object);
    EXPECT_EQ(visible(), c.Visible) << (c.Object ? c.Object->metaObject()->className() : "none");
  }
  // The new-item commands name the class without an object; the class is published for binding.
  EXPECT_TRUE(Design->setProperty("SourceClass", QVariant::fromValue(&TSQLiteViewInfo::staticMetaObject)));
  // No object is selected at this point, so visibility must follow from the class alone. For a
  // declared property setProperty returns true, which the line above relies on.
  EXPECT_EQ(visible(), QStringLiteral("010"));
  EXPECT_EQ(view->property("SourceClass").value<const QMetaObject*>(), &TSQLiteViewInfo::staticMetaObject);

  // The table's copy is edited; the tab counts it only while the table designer shows.
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("t")), QStringLiteral("b"));
  ASSERT_TRUE(WaitFor([&] { return table->Modified(); }));
  EXPECT_TRUE(Design->Modified());
  // Selecting the view hides the table designer without discarding its edits: it remains modified
  // itself, while the tab as a whole no longer counts as such.
  Design->SetSourceObject(Item(QStringLiteral("v")));
  EXPECT_TRUE(table->Modified());
  EXPECT_FALSE(Design->Modified());
  Design->SetSourceObject(t->Indexes()->Items(0));
  EXPECT_FALSE(Design->Modified());

  int resets = 0;
  QObject::connect(view, &TQuenlorObjectDesignViewModel::OnResetTab, [&](QObject* Sender) {
    EXPECT_EQ(Sender, view);
    ++resets;
  });
  Design->ResetTab();
  // An index is selected, so no designer is visible and none may receive the reset. Once the view
  // is selected, the same call arrives exactly once.
  EXPECT_EQ(resets, 0);
  Design->SetSourceObject(Item(QStringLiteral("v")));
  Design->ResetTab();
  EXPECT_EQ(resets, 1);
}

// The keys of other tables are read only when the edit can break them: what they point at changed.
TEST_F(DesignApplyTest, OtherTablesKeysAreCheckedOnlyWhenWhatTheyPointAtChanges) {
  // The reference 'a' finds its parent 'A' only because k compares without regard to case. Both
  // tests below rest on that.
  const QString script = QStringLiteral("create table p(k text collate nocase unique, v); insert into p values ('A', 1);"
                                        "create table c(x references p(k)); insert into c values ('a');");
  // Looks at the planned steps and not at their effect, so a needless check is noticed even where
  // it would pass.
  const auto keyChecks = [this] {
    int count = 0;
    for (const TChangeStep& step : Design->TableDesignViewModel()->Editor()->GetScript())
      count += step.Kind == TChangeStepKind::ForeignKeyCheck ? 1 : 0;
    return count;
  };
  Open(script);
  Db->Execute(QStringLiteral("pragma foreign_keys = on"));
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("p")), QStringLiteral("w"));
  // A further column changes neither k nor its unique index, so the keys in c cannot break and
  // need not be read.
  EXPECT_EQ(keyChecks(), 0);
  ApplyTable();
  EXPECT_EQ(Values(QStringLiteral("select count(*) from c join p on k = x")), QStringList{"1"});

  // k compares exactly now: c's 'a' would point nowhere.
  Open(script);
  Db->Execute(QStringLiteral("pragma foreign_keys = on"));
  const QStringList before = Snapshot();
  // An empty collation takes NOCASE away from k. The column keeps its name and values, yet what c
  // points at is now compared differently.
  qobject_cast<TSQLiteFieldInfo*>(Edit<TSQLiteTableInfo>(QStringLiteral("p"))->FieldByName(QStringLiteral("k")))
      ->SetCollateValue(QString());
  // One other table refers to p, hence one check.
  EXPECT_EQ(keyChecks(), 1);
  const QString message = Message([&] { ApplyTable(); });
  EXPECT_TRUE(message.contains(QStringLiteral("refers to a row of"))) << qPrintable(message);
  EXPECT_EQ(Snapshot(), before);
}

// ---- Renamed columns --------------------------------------------------------------------------------

const QString cShop = QStringLiteral(
    "create table o(id integer primary key, qty int check (qty >= 0), price real,"
    " total real generated always as (\"qty\" * price));"
    "create index o_big on o(id) where qty > 1;"
    "create view v as select o.qty from o;"
    "create table log(x);"
    "create trigger o_ins after insert on o begin insert into log values (new.qty); end;"
    "insert into o(id, qty, price) values (1, 2, 1.5), (2, 0, 3.0);");

// A renamed column follows into every text that names it: a view, a trigger, a CHECK, a generated
// column and a partial index, with and without another change that rebuilds the table.
TEST_F(DesignApplyTest, ARenamedColumnFollowsIntoViewsTriggersChecksGeneratedColumnsAndPartialIndexes) {
  for (const bool addColumn : {false, true}) {
    SCOPED_TRACE(addColumn ? "with a column added" : "renamed only");
    Open(cShop);
    auto* table = Edit<TSQLiteTableInfo>(QStringLiteral("o"));
    // Only the name is set; the texts of view, trigger, check, generated column and index are not
    // touched by the test.
    table->FieldByName(QStringLiteral("qty"))->SetFieldName(QStringLiteral("quantity"));
    if (addColumn)
      AddField(table, QStringLiteral("note"));
    ApplyTable();
    EXPECT_EQ(Values(QStringLiteral("select quantity from v order by 1")), (QStringList{"0", "2"}));
    // The totals are computed anew from the renamed column: 2 * 1.5 gives 3.0 and 0 * 3.0 gives
    // 0.0.
    EXPECT_EQ(Values(QStringLiteral("select id || ':' || quantity || ':' || total from o order by id")),
              (QStringList{"1:2:3.0", "2:0:0.0"}));
    // The search covers the text of each object in the schema, so a single mention of the old name
    // left behind is enough to fail.
    EXPECT_EQ(Values(QStringLiteral("select count(*) from sqlite_master where sql like '%qty%'")), QStringList{"0"});
    // The index must still be a partial one: besides the new name, the pattern demands WHERE and
    // the comparison with 1.
    EXPECT_EQ(Values(QStringLiteral("select sql like '%where%quantity%>%1%' from sqlite_master where name = 'o_big'")),
              QStringList{"1"});
    // The trigger already existed when the script inserted its rows, so the log holds their
    // quantities. It is emptied first, and then the 4 can come from this insert alone.
    Db->Execute(QStringLiteral("delete from log; insert into o(id, quantity, price) values (3, 4, 2.0)"));
    EXPECT_EQ(Values(QStringLiteral("select x from log")), QStringList{"4"});
    EXPECT_EQ(Values(QStringLiteral("select total from o where id = 3")), QStringList{"8.0"});
    // A quantity of -1 breaks the condition >= 0, so the refusal shows that the check works under
    // the new name.
    const QString refused = Message([&] { Db->Execute(QStringLiteral("insert into o(id, quantity) values (4, -1)")); });
    EXPECT_TRUE(refused.contains(QStringLiteral("CHECK constraint failed"))) << qPrintable(refused);
    EXPECT_EQ(Values(QStringLiteral("pragma integrity_check")), QStringList{"ok"});
  }
}

// Names given round among the columns: each column keeps its own rows, key, constraints and
// indexes, whatever order the renames were typed in.
TEST_F(DesignApplyTest, SwappedAndRotatedColumnNamesKeepEachColumnsRows) {
  const QString script = QStringLiteral(
      "create table p(a integer primary key, b text not null unique, c int);"
      "create index p_c on p(c);"
      "insert into p values (1, 'x', 10), (2, 'y', 20);"
      "create view pv as select a, c from p;");
  // Columns are addressed by position, because in the middle of a swap two of them bear the same
  // name and a search by name would be ambiguous.
  const auto rename = [](TSQLiteTableInfo* Table, int Position, const QString& Name) {
    Table->Fields()->Items(Position)->SetFieldName(Name);
  };
  struct TCase {
    const char* Name;
    std::function<void(TSQLiteTableInfo*)> Edit;
    QString Rows;      // the first column's rows, then the second's, then the third's
    QString Key;       // the primary key column
    QString Unique;    // the column of the UNIQUE constraint
  };
  // In the swap the first column, with 1 and 2, is called b afterwards and the second, with 'x'
  // and 'y', is called a. The key has moved to the name b and the unique constraint to a, as both
  // follow the column and not the name.
  const TCase cases[] = {
      {"swap a and b",
       [&](TSQLiteTableInfo* t) { rename(t, 0, QStringLiteral("b")); rename(t, 1, QStringLiteral("a")); },
       QStringLiteral("b=1,2 a=x,y c=10,20"), QStringLiteral("b"), QStringLiteral("a")},
      {"rotate a, b and c",
       [&](TSQLiteTableInfo* t) {
         rename(t, 0, QStringLiteral("b"));
         rename(t, 1, QStringLiteral("c"));
         rename(t, 2, QStringLiteral("a"));
       },
       QStringLiteral("b=1,2 c=x,y a=10,20"), QStringLiteral("b"), QStringLiteral("c")},
      {"a takes the name of b, which is dropped",
       [&](TSQLiteTableInfo* t) {
         // For a moment there are two columns called b. Deleting by position 1 removes the
         // original one, and its unique constraint goes with it, so no column is expected for it.
         rename(t, 0, QStringLiteral("b"));
         t->Fields()->Delete(1);
       },
       QStringLiteral("b=1,2 c=10,20"), QStringLiteral("b"), QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(script);
    TSQLiteTableInfo* table = Edit<TSQLiteTableInfo>(QStringLiteral("p"));
    c.Edit(table);
    ApplyTable();
    QStringList columns = Values(QStringLiteral("select name from pragma_table_info('p') order by cid"));
    QStringList rows;
    // Each column gives its name and its values in row order, such as "b=1,2". The inner query
    // sorts by rowid, since the values are joined in the order in which they arrive.
    for (const QString& column : columns)
      rows.append(column + u'=' +
                  Values(QStringLiteral("select group_concat(%1, ',') from (select %1 from p order by rowid)")
                             .arg(QuoteRawIdentifier(column)))
                      .value(0));
    EXPECT_EQ(rows.join(u' '), c.Rows);
    EXPECT_EQ(Values(QStringLiteral("select name from pragma_table_info('p') where pk = 1")), QStringList{c.Key});
    // Origin 'u' selects indexes made for a UNIQUE constraint, which leaves out p_c, made by its
    // own statement.
    EXPECT_EQ(Values(QStringLiteral("select ii.name from pragma_index_list('p') il, pragma_index_info(il.name) ii "
                                    "where il.origin = 'u'")),
              c.Unique.isEmpty() ? QStringList() : QStringList{c.Unique});
    // The view names columns of p, so a mere count would fail if its text still referred to a name
    // that is gone.
    EXPECT_EQ(Values(QStringLiteral("select count(*) from pv")), QStringList{"2"});
    EXPECT_EQ(Values(QStringLiteral("pragma integrity_check")), QStringList{"ok"});
  }
}

// An engine that cannot rename a column in place would leave every text that names it behind: the
// apply is refused and the file stays as it was.
TEST_F(DesignApplyTest, AnEngineWithoutRenameColumnRefusesARenameAndChangesNothing) {
  Open(cShop);
  const QStringList before = Snapshot();
  // Only the reported version number is replaced; the engine underneath is the real one. Renaming
  // a column in place came with SQLite 3.25.0, so 3.15.2 counts as too old.
  TEngineStandIn<&TSQLite3Driver::sqlite3_libversion> oldEngine(
      Engine(), []() -> std::optional<const char*> { return "3.15.2"; });
  Edit<TSQLiteTableInfo>(QStringLiteral("o"))->FieldByName(QStringLiteral("qty"))->SetFieldName(QStringLiteral("n"));
  const QString message = Message([&] { ApplyTable(); });
  // The user has to learn both numbers: the version in use and the one needed.
  EXPECT_TRUE(message.contains(QStringLiteral("3.15.2")) && message.contains(QStringLiteral("3.25.0")))
      << qPrintable(message);
  EXPECT_EQ(Snapshot(), before);
  // Other changes still apply.
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("o")), QStringLiteral("note"));
  // The old version number is still being reported here, so the refusal must be tied to the rename
  // and not to the version as such.
  EXPECT_NO_THROW(ApplyTable());
  EXPECT_EQ(Values(QStringLiteral("select count(*) from pragma_table_info('o') where name = 'note'")), QStringList{"1"});
}

// ---- Names and the database of a copy -----------------------------------------------------------------

TEST_F(DesignApplyTest, AnEmptyTableViewOrColumnNameIsRefusedWithWhatIsMissing) {
  struct TCase {
    const char* Name;
    std::function<void()> Apply;
    QString Message;
  };
  // Follows the path for a new item: no source object, just the class, and a copy that the fixture
  // owns through Target.
  const auto newTable = [this](const QString& Name, const QString& Column) {
    Design->SetSourceObject(nullptr);
    Design->SetSourceClass(&TSQLiteTableInfo::staticMetaObject);
    Target = std::make_unique<TSQLiteTableInfo>();
    auto* table = qobject_cast<TSQLiteTableInfo*>(Target.get());
    table->SetTableName(Name);
    AddField(table, QStringLiteral("x"));
    // The column in question is added second, after x, and the message counts from 1, hence
    // "Column 2".
    AddField(table, Column);
    Design->TableDesignViewModel()->SetTarget(table);
    ApplyTable();
  };
  // A pair of brackets is a quoted name with nothing inside, so it must be treated like an empty
  // one although the text is not empty.
  const TCase cases[] = {
      {"a new table", [&] { newTable(QString(), QStringLiteral("y")); }, QStringLiteral("The table has no name.")},
      {"a quoted empty name", [&] { newTable(QStringLiteral("[]"), QStringLiteral("y")); },
       QStringLiteral("The table has no name.")},
      {"a column", [&] { newTable(QStringLiteral("t2"), QString()); }, QStringLiteral("Column 2 has no name.")},
      {"a renamed table",
       [&] {
         Edit<TSQLiteTableInfo>(QStringLiteral("t"))->SetTableName(QString());
         ApplyTable();
       },
       QStringLiteral("The table has no name.")},
      {"a view",
       [&] {
         Edit<TSQLiteViewInfo>(QStringLiteral("v"))->SetViewName(QString());
         TQuenlorViewDesignViewModel* designer = Design->ViewDesignViewModel();
         designer->EditorApply(designer, designer->Source(), designer->Target());
       },
       QStringLiteral("The view has no name.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(QStringLiteral("create table t(a); insert into t values (1); create view v as select a from t;"));
    const QStringList before = Snapshot();
    // The database is opened anew for each case, and the edit runs inside Message, so setting up
    // the copy must not throw anything other than the expected refusal.
    EXPECT_EQ(Message(c.Apply), c.Message);
    EXPECT_EQ(Snapshot(), before);
  }
}

// A copy applies to the database it was made for: once that database is closed, applying it is
// refused, whichever database is current by then; the designer hears of the close.
TEST_F(DesignApplyTest, ACopyMadeForAClosedDatabaseIsNeverAppliedToAnother) {
  Open(QStringLiteral("create table t(a);"));
  TQuenlorTableDesignViewModel* designer = Design->TableDesignViewModel();
  int closed = 0;
  QObject::connect(designer, &TQuenlorObjectDesignViewModel::OnCloseForm, [&] { ++closed; });
  Design->SetSourceObject(nullptr);
  Design->SetSourceClass(&TSQLiteTableInfo::staticMetaObject);
  Target = std::make_unique<TSQLiteTableInfo>();
  auto* table = qobject_cast<TSQLiteTableInfo*>(Target.get());
  table->SetTableName(QStringLiteral("fresh"));
  AddField(table, QStringLiteral("x"));
  designer->SetTarget(table);
  // The copy is tied to the model that was current when it was handed over, which is what the
  // later steps try to shake.
  EXPECT_EQ(designer->FormMetadata(), Model.get());

  // Another database becomes current, the first closes.
  TTempDatabase other;
  other.Exec(QStringLiteral("create table b(z);"));
  TDLSQLiteDatabaseExt otherDb;
  otherDb.SetSQLite3Driver(Engine());
  otherDb.SetFileName(other.FileName());
  TDLSQLiteMetadata otherModel;
  otherModel.SetDatabase(&otherDb);
  otherDb.SetConnected(true);
  // Changing the current model must not redirect the copy that already exists: it was made for the
  // first database.
  designer->SetCurrentMetadata(&otherModel);
  // The model goes before the database it was set up on.
  Model.reset();
  Db.reset();
  // The notice may come deferred, so it is awaited, and the comparison with 1 asks for exactly
  // one.
  EXPECT_TRUE(WaitFor([&] { return closed == 1; }));
  // With the first model gone the designer must hold no pointer to it, and must not fall back on
  // the current one either.
  EXPECT_EQ(designer->FormMetadata(), nullptr);
  const QString message = Message([&] { designer->EditorApply(designer, nullptr, table); });
  EXPECT_EQ(message, QStringLiteral("The database this design was made for has been closed."));
  // The other file still has its table b and nothing else, so "fresh" was not created there.
  EXPECT_EQ(FileColumn(other.FileName(), QStringLiteral("select name from sqlite_master")), QStringList{"b"});
  EXPECT_FALSE(Design->TableDesignViewModel()->Visible());
  otherDb.SetConnected(false);
}

// ---- A rebuild killed at a random moment ---------------------------------------------------------

const char* const cChildVariable = "PLURN_DESIGN_APPLY_CHILD_FILE";

// The child's part: one rebuild of t, then a line on standard output.
TEST_F(DesignApplyTest, ChildProcessRebuild) {
  // In an ordinary run the variable is not set and the test skips itself. The parent test sets it
  // to the file that the child has to rebuild.
  const QString file = qEnvironmentVariable(cChildVariable);
  if (file.isEmpty())
    GTEST_SKIP() << "run by KilledRebuildLeavesTheOldTableOrTheNewOne";
  Reopen(file);
  AddField(Edit<TSQLiteTableInfo>(QStringLiteral("t")), QStringLiteral("extra"), QStringLiteral("7"));
  ApplyTable();
  printf("applied\n");
  // Output to a pipe is buffered, so the line is flushed at once; the parent takes it as the sign
  // that the apply had returned.
  fflush(stdout);
}

TEST_F(DesignApplyTest, AKilledRebuildLeavesTheOldTableOrTheNewOneWithEveryRow) {
  // So many rows make the rebuild last long enough for a random moment to fall into the middle of
  // it.
  const int rows = 1000000;
  Open(QStringLiteral("create table t(id integer primary key, a text, b integer);"
                      "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
                      " insert into t select i, 'row ' || i, i * 3 from n;"
                      "create index ib on t(b);")
           .arg(rows));
  // The name is kept before closing, and the copies are made from the closed file, so that no open
  // connection is still writing to it.
  const QString original = File->FileName();
  Close();
  const QString copy = original + QStringLiteral(".run");
  const auto run = [&](int KillAfterMs) {
    QFile::remove(copy);
    // A journal left by a killed run must not lie beside a fresh copy: SQLite would take it for
    // that file's own and roll its old pages into it. The copy is removed too, as QFile::copy does
    // not overwrite.
    QFile::remove(copy + QStringLiteral("-journal"));
    EXPECT_TRUE(QFile::copy(original, copy));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(cChildVariable), copy);
    child.setProcessEnvironment(environment);
    // The child is this same test program, limited by the filter to the one test that does the
    // rebuild.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DesignApplyTest.ChildProcessRebuild")});
    EXPECT_TRUE(child.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // A negative time means that the child may finish. Otherwise the wait returns false when the
    // time is up, and the process is killed without a chance to tidy up.
    if (KillAfterMs >= 0 && !child.waitForFinished(KillAfterMs))
      child.kill();
    // Waits without a limit, after a kill as well, so that the process is gone before the file is
    // opened or replaced.
    child.waitForFinished(-1);
    const bool applied = child.readAllStandardOutput().contains("applied");
    return std::make_pair(applied, timer.elapsed());
  };
  // One whole run tells how long a rebuild takes here.
  const auto [applied, duration] = run(-1);
  ASSERT_TRUE(applied);
  // A fixed seed gives the same sequence of random numbers in each run, though the moments also
  // depend on the duration measured above.
  QRandomGenerator random(20261216);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    // The moment lies between 0 and just below the duration of a whole run. A child that is faster
    // this time simply finishes, which is a permitted outcome too.
    run(static_cast<int>(random.bounded(static_cast<quint32>(duration))));
    // Opening the file again is part of the test: if the kill left a journal, SQLite rolls the
    // unfinished transaction back at the first access.
    Reopen(copy);
    EXPECT_EQ(Values(QStringLiteral("pragma integrity_check")), QStringList({"ok"}));
    const QStringList columns = Values(QStringLiteral("select name from pragma_table_info('t')"));
    // There are two permitted results, the old columns or the new ones. Which of them appears
    // depends on whether the kill came before or after the commit.
    EXPECT_TRUE(columns == QStringList({"id", "a", "b"}) || columns == QStringList({"id", "a", "b", "extra"}))
        << qPrintable(columns.join(u','));
    // The comparison gives 1 for each row whose b is still three times its id, so the sum equals
    // the count if no value was lost: "1000000:1000000".
    EXPECT_EQ(Values(QStringLiteral("select count(*) || ':' || sum(b = id * 3) from t")),
              QStringList({QStringLiteral("%1:%1").arg(rows)}));
    // Just the table and its index: neither an interim table left behind nor an index lost.
    EXPECT_EQ(Values(QStringLiteral("select name from sqlite_master order by 1")), QStringList({"ib", "t"}));
    // Closed before the next round, which deletes this copy and puts a fresh one in its place.
    Close();
  }
}

} // namespace
