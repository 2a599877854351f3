// The table editor on real files: the scripts it writes are run through the connection, and what
// must survive (rows, rowids, data of renamed columns, indexes, triggers, views, foreign keys)
// is read back from the file.

#include "SQLite3.Editor.Table.h"

#include "Data.QuoteTools.h"
#include "DesignFixtures.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SQLClasses.h"
#include "SchemaFileFixture.h"
#include "System.Async.h"
#include "System.Rtti.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <array>
#include <gtest/gtest.h>

namespace {

// Leaves the checks out, so a position in this list is lower than the position in the script by
// the number of checks before it.
QStringList Statements(const std::vector<TChangeStep>& Steps) {
  QStringList result;
  for (const TChangeStep& step : Steps)
    if (step.Kind == TChangeStepKind::Statement)
      result.append(step.SQL);
  return result;
}

// The first words of each statement, in upper case: the script's shape.
QStringList Shape(const std::vector<TChangeStep>& Steps) {
  QStringList result;
  for (const TChangeStep& step : Steps) {
    // A check is shown by a fixed word for its kind, not by its query, so the expected lists do
    // not depend on how the query is written.
    if (step.Kind != TChangeStepKind::Statement) {
      result.append(step.Kind == TChangeStepKind::RowCountCheck        ? QStringLiteral("check rows")
                    : step.Kind == TChangeStepKind::DroppedColumnCheck ? QStringLiteral("check dropped")
                                                                       : QStringLiteral("check keys"));
      continue;
    }
    // Runs of blanks and line breaks count as one separator, so the layout of a statement has no
    // effect on its shape.
    const QStringList words = step.SQL.simplified().split(u' ');
    // CREATE, DROP, ALTER and INSERT need their second word to be told apart, such as "DROP INDEX"
    // and "DROP TABLE". The others keep one word, because a setting or a name follows.
    QString head = words.first().toUpper();
    if (head == QLatin1String("CREATE") || head == QLatin1String("DROP") || head == QLatin1String("ALTER") ||
        head == QLatin1String("INSERT"))
      head += u' ' + words.value(1).toUpper();
    result.append(head);
  }
  return result;
}

class TableEditorTest : public SchemaFileTest {
protected:
  // Saves the global quoting mode, keyword case and quote characters, which a test may change. No
  // file is opened here; each test opens its own with the script it needs.
  void SetUp() override {
    FQuoting = SQLIdentifierQuoting;
    FKeywordCase = SQLKeywordCase;
    FQuoteChars = IdentifierQuoteChars;
  }

  void TearDown() override {
    Close();
    SQLIdentifierQuoting = FQuoting;
    SQLKeywordCase = FKeywordCase;
    IdentifierQuoteChars = FQuoteChars;
  }

  // The editor goes first because it refers to both the copy and the source. The copy follows, and
  // the base class closes the rest last.
  void Close() override {
    Editor.reset();
    Dest.reset();
    SchemaFileTest::Close();
  }

  // The item belongs to the model, so it is looked up again after a refresh instead of being kept.
  TSQLiteTableInfo* Table(const QString& Name) { return Item<TSQLiteTableInfo>(Name); }

  // The designer's start: the source, then an edited copy of it (none for a new table).
  TSQLiteTableInfo* Design(TSQLiteTableInfo* Source) {
    // Each call starts with a new editor. The previous one is destroyed by this assignment, before
    // the copy it referred to is replaced below.
    Editor = std::make_unique<TSQLiteTableEditor>();
    if (Source) {
      Dest.reset(qobject_cast<TSQLiteTableInfo*>(CloneObject(Source).release()));
    } else {
      // With no source there is nothing to clone: the editor gets a null source and an empty
      // destination, which makes it a new table.
      Dest = std::make_unique<TSQLiteTableInfo>();
    }
    Editor->SetSourceTableInfo(Source);
    Editor->SetDestTableInfo(Dest.get());
    return Dest.get();
  }

  // Runs the script as the apply does: statement by statement, each check's query answering no row.
  void Apply(const std::vector<TChangeStep>& Steps) {
    // Holds the model's updates while the statements run. The guard ends the update on every way
    // out, including the early return that a failed ASSERT makes from this function.
    Model->BeginUpdate();
    auto endUpdate = ScopeExit([&] { Model->EndUpdate(); });
    for (const TChangeStep& step : Steps) {
      if (step.Kind == TChangeStepKind::Statement) {
        ASSERT_NO_THROW(Db->Execute(step.SQL)) << qPrintable(step.SQL);
      } else {
        // A check passes when its query returns no row; the rows that do come back are printed by
        // the failed comparison.
        EXPECT_EQ(Values(step.SQL), QStringList()) << qPrintable(step.SQL);
      }
    }
  }

  QStringList Values(const QString& SQL) {
    QStringList values;
    Db->GetValues(SQL, values);
    return values;
  }

  // The editor is declared after the copy, so it is also destroyed before it when the fixture goes
  // without a Close.
  std::unique_ptr<TSQLiteTableInfo> Dest;
  std::unique_ptr<TSQLiteTableEditor> Editor;

private:
  TSQLIdentifierQuoting FQuoting = iqAlwaysQuote;
  TSQLLetterCase FKeywordCase = lcUpperCase;
  QString FQuoteChars;
};

TEST_F(TableEditorTest, ANewTableIsCreatedWithItsIndexesAndTriggersAndNothingElse) {
  Open(QStringLiteral("create table log(x)"));
  TSQLiteTableInfo* table = Design(nullptr);
  table->SetTableName(QStringLiteral("t"));
  AddField(table, QStringLiteral("a"));
  AddField(table, QStringLiteral("b"));
  for (const QString& name : {QStringLiteral("ia"), QStringLiteral("ib")}) {
    auto index = std::make_unique<TSQLiteIndexInfo>();
    index->SetIndexName(name);
    auto column = std::make_unique<TSQLiteIndexFieldInfo>();
    // The last letter of the index name is the column: ia covers a and ib covers b.
    column->SetFieldName(name.right(1));
    // From the release on, the list owns the object; the same goes for the indexes and the
    // trigger.
    index->IndexFields()->Add(column.release());
    table->Indexes()->Add(index.release());
  }
  auto trigger = std::make_unique<TSQLiteTriggerInfo>();
  trigger->SetTriggerName(QStringLiteral("tr"));
  // The trigger is described in parts, from which the editor has to put the statement together;
  // the body is given without BEGIN and END.
  trigger->SetWhenClause(QStringLiteral("AFTER"));
  trigger->SetDatabaseEvent(QStringLiteral("INSERT"));
  trigger->SetTriggerBody(QStringLiteral("INSERT INTO log VALUES (new.a);"));
  table->Triggers()->Add(trigger.release());

  EXPECT_EQ(Editor->GetTableChanges(), TTableChanges(tcNew));
  const std::vector<TChangeStep> steps = Editor->GetScript();
  EXPECT_EQ(Shape(steps), QStringList({"PRAGMA", "PRAGMA", "SAVEPOINT", "CREATE TABLE", "CREATE INDEX",
                                       "CREATE INDEX", "CREATE TRIGGER", "RELEASE", "PRAGMA", "PRAGMA"}));
  Apply(steps);
  // Fires the new trigger, which must log the value of a, so 1 and not 2.
  Db->Execute(QStringLiteral("insert into t values (1, 2)"));
  EXPECT_EQ(Values(QStringLiteral("select x from log")), QStringList({"1"}));
  EXPECT_EQ(Values(QStringLiteral("select name from sqlite_master where type = 'index' order by 1")),
            QStringList({"ia", "ib"}));

  // The page shows the statements, each ended by ";", an empty line between them.
  ASSERT_TRUE(WaitFor([&] { return !Dest->ChangeScript().isEmpty(); }));
  EXPECT_TRUE(Dest->ChangeScript().contains(QStringLiteral(";\n\nSAVEPOINT "), Qt::CaseInsensitive))
      << qPrintable(Dest->ChangeScript());
  // Running the statements does not reset the editor: its copy still differs from the source it
  // was given, which is none.
  EXPECT_TRUE(Editor->Modified());
}

TEST_F(TableEditorTest, AnUnchangedCopyHasNoScriptAndABurstOfEditsOneRecomputation) {
  Open(QStringLiteral("create table t(id integer primary key, a text, b)"));
  TSQLiteTableInfo* table = Design(Table(QStringLiteral("t")));
  // Sets the flag by hand on a copy that has no edits. The recomputation this starts finds no
  // difference and takes the flag back.
  Editor->SetModified(true);
  ASSERT_TRUE(WaitFor([&] { return !Editor->Modified(); }));
  EXPECT_EQ(Dest->ChangeScript(), QString());
  EXPECT_TRUE(Editor->GetScript().empty());
  QStringList list;
  Editor->GetSQL(list);
  EXPECT_TRUE(list.isEmpty());

  int scripts = 0;
  struct TCounter : QObject {
    int* Count;
    void Changed(QObject*, const QString& Name) {
      if (Name == QLatin1String("ChangeScript"))
        ++*Count;
    }
  } counter;
  counter.Count = &scripts;
  // Registered once the first recomputation is over, so the counter sees only those caused by the
  // edits below.
  table->AddObserver(TPropertyChangedEvent(&counter, &TCounter::Changed));
  // Every keystroke changes the script; only the last one is made.
  for (int i = 0; i < 100; ++i)
    table->Fields()->Items(1)->SetFieldName(QStringLiteral("a%1").arg(i));
  // First waits for one recomputation, then lets the event loop run for a further stretch. A count
  // still at 1 after that shows that the hundred edits shared it.
  ASSERT_TRUE(WaitFor([&] { return scripts > 0; }));
  QCoreApplication::processEvents();
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(scripts, 1);
  // The script has the name from the last edit, not from the one that queued the recomputation.
  EXPECT_TRUE(Dest->ChangeScript().contains(QStringLiteral("a99")));
  EXPECT_TRUE(Editor->Modified());
  // The counter lives on this function's stack, while the table stays in the fixture until
  // TearDown, so the observer has to be removed here.
  table->RemoveObserver(TPropertyChangedEvent(&counter, &TCounter::Changed));
}

TEST_F(TableEditorTest, ACopyDestroyedWhileHeldIsNeverTouched) {
  Open(QStringLiteral("create table t(a)"));
  TSQLiteTableInfo* table = Design(Table(QStringLiteral("t")));
  table->Fields()->Items(0)->SetFieldName(QStringLiteral("b"));
  // The recomputation is pending when the copy goes.
  Dest.reset();
  // The editor is told of the destruction and drops its pointer, so the recomputation still
  // waiting has nothing to reach for.
  EXPECT_EQ(Editor->DestTableInfo(), nullptr);
  WaitFor([] { return false; }, 100);
  EXPECT_TRUE(Editor->GetScript().empty());
  // The flag stays as the edit left it, since without a copy there is nothing to compare that
  // could clear it.
  EXPECT_TRUE(Editor->Modified());
  // The source going as the model refreshes is forgotten too.
  Model.reset();
  EXPECT_EQ(Editor->SourceTableInfo(), nullptr);
}

TEST_F(TableEditorTest, ARenameCarriesViewsTriggersAndForeignKeysToTheNewName) {
  Open(QStringLiteral("create table t(id integer primary key, a);"
                      "insert into t values (1, 'x'), (2, 'y');"
                      "create table child(p references t(id));"
                      "insert into child values (1);"
                      "create view v as select a from t;"
                      "create table log(n);"
                      "create trigger tr after insert on log begin insert into t(a) values (new.n); end;"));
  // The view, the child's foreign key and the body of the trigger on log all name t, and each of
  // them has to name u afterwards.
  Design(Table(QStringLiteral("t")))->SetTableName(QStringLiteral("u"));
  EXPECT_EQ(Editor->GetTableChanges(), TTableChanges(tcRename));
  const std::vector<TChangeStep> steps = Editor->GetScript();
  // A rename alone is left to the engine: one ALTER TABLE and no copying of rows, so no checks
  // either.
  EXPECT_EQ(Shape(steps), QStringList({"PRAGMA", "SAVEPOINT", "ALTER TABLE", "RELEASE", "PRAGMA"}));
  EXPECT_TRUE(steps.front().SQL.contains(QStringLiteral("'off'"))) << qPrintable(steps.front().SQL);
  Apply(steps);

  // SQLite enforces foreign keys only on a connection where they are switched on, and the inserts
  // below rely on that.
  Db->Execute(QStringLiteral("pragma foreign_keys = on"));
  EXPECT_EQ(Values(QStringLiteral("select a from v order by 1")), QStringList({"x", "y"}));
  // Fires the trigger, whose body has to insert into u by now. The ids 1 and 2 are taken, so the
  // new row gets 3.
  Db->Execute(QStringLiteral("insert into log values ('z')"));
  EXPECT_EQ(Values(QStringLiteral("select a from u where id = 3")), QStringList({"z"}));
  EXPECT_NO_THROW(Db->Execute(QStringLiteral("insert into child values (2)")));
  // No row of u has the id 9, so the refusal shows that the reference is alive and points at u.
  // The insert of 2 above shows that it finds the rows.
  EXPECT_THROW(Db->Execute(QStringLiteral("insert into child values (9)")), Exception);
  EXPECT_EQ(Values(QStringLiteral("pragma foreign_key_check")), QStringList());
}

// SQLite compares table names without regard to case, so t cannot be renamed to T in one step: the
// name would count as taken. The first ALTER moves the table to a temporary name and the second
// gives it the new one.
TEST_F(TableEditorTest, AChangeOfLetterCaseGoesThroughATemporaryName) {
  Open(QStringLiteral("create table t(a); insert into t values (1);"));
  Design(Table(QStringLiteral("t")))->SetTableName(QStringLiteral("T"));
  const std::vector<TChangeStep> steps = Editor->GetScript();
  const QStringList statements = Statements(steps);
  ASSERT_EQ(Shape(steps), QStringList({"PRAGMA", "SAVEPOINT", "ALTER TABLE", "ALTER TABLE", "RELEASE", "PRAGMA"}));
  EXPECT_TRUE(statements[2].contains(QStringLiteral("_quenlor_temp_table_1"))) << qPrintable(statements[2]);
  EXPECT_TRUE(statements[3].contains(QStringLiteral("main")) && statements[3].contains(QStringLiteral("_quenlor_temp_table_1")))
      << qPrintable(statements[3]);
  Apply(steps);
  // A single name in the catalogue shows that the temporary one is gone.
  EXPECT_EQ(Values(QStringLiteral("select name from sqlite_master")), QStringList({"T"}));
  EXPECT_EQ(Values(QStringLiteral("select a from T")), QStringList({"1"}));
}

TEST_F(TableEditorTest, ARebuildKeepsEveryRowItsRowidAndItsNeighbours) {
  // Deleting the ids above 10000 leaves the autoincrement counter at 10010, ahead of the highest
  // id, and deleting each multiple of 97 leaves gaps. Rows that were renumbered, or a counter
  // worked out from the rows, would show. The trigger is created after the rows, so log starts
  // empty.
  Open(QStringLiteral(
      "create table t(id integer primary key autoincrement, a text, b integer, c blob);"
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10010)"
      " insert into t(a, b, c) select 'a' || i, i * 2, randomblob(4) from n;"
      "delete from t where id > 10000;"
      "delete from t where id % 97 = 0;"
      "create index ia on t(a); create index ib on t(b desc);"
      "create table log(n);"
      "create trigger tr after insert on t begin insert into log values (new.id); end;"
      "create table child(p integer references t(id));"
      "insert into child select id from t where id % 10 = 1;"
      "create view v as select a from t;"));
  // Puts id, rowid and b of each row into one string, such as "1:1:2" for the first. The same list
  // is read back through the new column name at the end.
  const QStringList before = Values(QStringLiteral("select id || ':' || rowid || ':' || b from t order by id"));
  // 10000 / 97 is 103 in whole numbers, so 9897 rows are left. This confirms the data before the
  // rebuild is judged by it.
  ASSERT_EQ(before.size(), 10000 - 10000 / 97);
  const QString highWater = Values(QStringLiteral("select seq from sqlite_sequence where name = 't'")).value(0);
  ASSERT_EQ(highWater, QStringLiteral("10010"));

  // One edit: b renamed, c deleted, d added with a default.
  TSQLiteTableInfo* table = Design(Table(QStringLiteral("t")));
  table->Fields()->Items(2)->SetFieldName(QStringLiteral("bb"));
  // The fields are id, a, b and c, so position 3 is c.
  table->Fields()->Delete(3);
  AddField(table, QStringLiteral("d"), QStringLiteral("7"));
  EXPECT_EQ(Editor->GetTableChanges(), tcStructure | tcIndexes);
  const std::vector<TChangeStep> steps = Editor->GetScript();
  // The old indexes and the trigger go first, which frees their names. The trigger is created
  // again only after the rows are in, so the copying does not fire it. DROP TABLE comes after the
  // row check, while the old rows are still there to compare with. The key check is last before
  // the RELEASE, so a failure can still be rolled back.
  EXPECT_EQ(Shape(steps),
            QStringList({"PRAGMA", "PRAGMA", "SAVEPOINT", "DROP INDEX", "DROP INDEX", "DROP TRIGGER", "ALTER TABLE",
                         "CREATE TABLE", "INSERT INTO", "check rows", "UPDATE", "INSERT INTO", "DROP TABLE",
                         "CREATE INDEX", "CREATE INDEX", "CREATE TRIGGER", "PRAGMA", "ALTER TABLE", "check dropped",
                         "ALTER TABLE", "PRAGMA", "ALTER TABLE", "check keys", "RELEASE", "PRAGMA", "PRAGMA"}));
  // The rows go across under b; the engine then renames the column in the new table.
  const QString insert = Statements(steps)[8];
  // The new column d is left out because the old table has no such column; its default fills it.
  // The test for "d)" would catch it as the last name in the list.
  EXPECT_TRUE(insert.contains(QStringLiteral("rowid")) && insert.contains(QStringLiteral("b")) &&
              !insert.contains(QStringLiteral("bb")) && !insert.contains(QStringLiteral("d)")))
      << qPrintable(insert);
  // c is dropped by the engine, which first checks that nothing still names it.
  EXPECT_TRUE(Statements(steps)[16].contains(QStringLiteral("RENAME COLUMN"), Qt::CaseInsensitive))
      << qPrintable(Statements(steps)[16]);
  EXPECT_TRUE(Statements(steps)[17].contains(QStringLiteral("DROP COLUMN"), Qt::CaseInsensitive))
      << qPrintable(Statements(steps)[17]);
  EXPECT_TRUE(Statements(steps)[19].contains(QStringLiteral("RENAME COLUMN"), Qt::CaseInsensitive))
      << qPrintable(Statements(steps)[19]);
  Apply(steps);

  // Compares all rows at once: ids, rowids and the values that moved from b to bb have to match in
  // the same order.
  EXPECT_EQ(Values(QStringLiteral("select id || ':' || rowid || ':' || bb from t order by id")), before);
  EXPECT_EQ(Values(QStringLiteral("select count(*) from t where d = 7")), QStringList({QString::number(before.size())}));
  EXPECT_EQ(Values(QStringLiteral("select count(*) from pragma_table_info('t') where name = 'c'")), QStringList({"0"}));
  EXPECT_EQ(Values(QStringLiteral("select name from sqlite_master where tbl_name = 't' and type <> 'table' order by 1")),
            QStringList({"ia", "ib", "tr"}));
  EXPECT_EQ(Values(QStringLiteral("pragma integrity_check")), QStringList({"ok"}));
  EXPECT_EQ(Values(QStringLiteral("pragma foreign_key_check")), QStringList());
  // No table or column helper with a temporary name may be left in the catalogue.
  EXPECT_EQ(Values(QStringLiteral("select count(*) from sqlite_master where name like '_quenlor%'")), QStringList({"0"}));
  EXPECT_EQ(Values(QStringLiteral("select count(*) from v")), QStringList({QString::number(before.size())}));
  Db->Execute(QStringLiteral("insert into t(a) values ('new')"));
  // The highest id left is 10000, so a counter rebuilt from the rows would give 10001. An id above
  // 10010 shows that the old counter was carried over.
  EXPECT_GT(Values(QStringLiteral("select id from t where a = 'new'")).value(0).toInt(), highWater.toInt());
  // The one entry comes from the insert just above; had the copying fired the trigger, there would
  // be thousands.
  EXPECT_EQ(Values(QStringLiteral("select count(*) from log")), QStringList({"1"}));
}

TEST_F(TableEditorTest, ARebuildThatRenamesKeepsViewsAndForeignKeysPointingAtTheTable) {
  Open(QStringLiteral("create table t(id integer primary key, a);"
                      "insert into t values (1, 'x');"
                      "create table child(p references t(id)); insert into child values (1);"
                      "create view v as select a from t;"));
  TSQLiteTableInfo* table = Design(Table(QStringLiteral("t")));
  table->SetTableName(QStringLiteral("u"));
  AddField(table, QStringLiteral("b"));
  // Both flags are set: the added column needs a rebuild and the new name a rename, done by one
  // script.
  EXPECT_EQ(Editor->GetTableChanges(), TTableChanges(tcRename | tcStructure));
  Apply(Editor->GetScript());
  Db->Execute(QStringLiteral("pragma foreign_keys = on"));
  EXPECT_EQ(Values(QStringLiteral("select a from v")), QStringList({"x"}));
  // Only id 1 exists, so the refusal of 9 shows that the child's key follows the table to u.
  EXPECT_THROW(Db->Execute(QStringLiteral("insert into child values (9)")), Exception);
  // Neither t nor a temporary table may remain next to the two expected ones.
  EXPECT_EQ(Values(QStringLiteral("select name from sqlite_master where type = 'table' order by 1")),
            QStringList({"child", "u"}));
}

TEST_F(TableEditorTest, TheChecksCatchRowsDroppedAndKeysBrokenAndTheTableIsLeftAsItWas) {
  struct TCase {
    const char* Name;
    QString Script;
    std::function<void(TSQLiteTableInfo*)> Edit;
    TChangeStepKind Failing;
  };
  const TCase cases[] = {
      {"a conflict clause drops duplicates",
       QStringLiteral("create table t(a); insert into t values (1), (1), (2); create index ia on t(a);"),
       [](TSQLiteTableInfo* t) {
         // The copy into a column that is unique with IGNORE drops the second 1 without an error:
         // three rows go in and two arrive. Only the row count can reveal it.
         auto* field = qobject_cast<TSQLiteFieldInfo*>(t->Fields()->Items(0));
         field->SetUnique(true);
         field->SetUniqueConflictClause(QStringLiteral("IGNORE"));
       },
       TChangeStepKind::RowCountCheck},
      {"a new foreign key the rows break",
       QStringLiteral("create table p(id integer primary key); insert into p values (1);"
                      "create table t(a); insert into t values (1), (1), (2); create index ia on t(a);"),
       [](TSQLiteTableInfo* t) {
         // No parent column is given, so SQLite takes the primary key of p. That holds only 1, and
         // the row with 2 has no parent.
         auto key = std::make_unique<TSQLiteForeignKeyInfo>();
         key->SetChildKey({QStringLiteral("a")});
         key->SetParentTableName(QStringLiteral("p"));
         t->ForeignKeys()->Add(key.release());
       },
       TChangeStepKind::ForeignKeyCheck},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(c.Script);
    c.Edit(Design(Table(QStringLiteral("t"))));
    // Taken before the first statement runs, to compare the catalogue after the rollback.
    const QStringList before = Values(QStringLiteral("select sql from sqlite_master order by name"));
    // The steps are run here and not through Apply, because this test has to stop at the first
    // check that returns a row and see which kind it was.
    Model->BeginUpdate();
    auto endUpdate = ScopeExit([&] { Model->EndUpdate(); });
    bool failed = false;
    for (const TChangeStep& step : Editor->GetScript()) {
      if (step.Kind == TChangeStepKind::Statement) {
        ASSERT_NO_THROW(Db->Execute(step.SQL)) << qPrintable(step.SQL);
      } else if (!Values(step.SQL).isEmpty()) {
        EXPECT_EQ(step.Kind, c.Failing);
        failed = true;
        break;
      }
    }
    ASSERT_TRUE(failed);
    Db->Execute(QStringLiteral("rollback to quenlor_apply_design_transaction; release quenlor_apply_design_transaction;"
                               "pragma foreign_keys = on; pragma legacy_alter_table = off;"));
    EXPECT_EQ(Values(QStringLiteral("select sql from sqlite_master order by name")), before);
    EXPECT_EQ(Values(QStringLiteral("select a from t order by rowid")), QStringList({"1", "1", "2"}));
    // The update is ended here, before Close takes the model away. The guard is dismissed first,
    // or it would end the update a second time, on a closed model.
    endUpdate.Dismiss();
    Model->EndUpdate();
    Close();
  }
}

TEST_F(TableEditorTest, TablesOfOtherSchemasAreRebuiltAndRenamedInTheirSchema) {
  // In both rounds main holds a table t of its own with one row, 0. A statement that left out the
  // schema name could land on the wrong table, which the check of main.t below would show.
  for (const QString schema : {QStringLiteral("temp"), QStringLiteral("aux")}) {
    SCOPED_TRACE(qPrintable(schema));
    Open(QStringLiteral("create table t(a); insert into t values (0);"));
    if (schema == QLatin1String("aux"))
      Db->Execute(QStringLiteral("attach ':memory:' as aux"));
    // The first placeholder becomes "temp" or nothing and the second is the schema. Deleting the
    // row with id 3 leaves the counter at 3 with 2 as the highest id.
    Db->Execute(QStringLiteral("create %1 table %2.t(id integer primary key autoincrement, a);"
                               "insert into %2.t(a) values (1), (2), (3); delete from %2.t where id = 3;"
                               "create index %2.ia on t(a);")
                    .arg(schema == QLatin1String("temp") ? QStringLiteral("temp") : QString(), schema));
    Model->Refresh();
    TSQLiteTableInfo* table = Design(Table(schema + QStringLiteral(".t")));
    ASSERT_NE(table, nullptr);
    AddField(table, QStringLiteral("b"), QStringLiteral("1"));
    Apply(Editor->GetScript());
    // Reads the rebuilt table back, so that the rename starts from the structure the first script
    // left behind.
    Model->Refresh();
    // The new name carries the schema as well, as the item's own name does.
    Design(Table(schema + QStringLiteral(".t")))->SetTableName(schema + QStringLiteral(".u"));
    Apply(Editor->GetScript());

    // Each string is id, a and b put together: 1, 1, 1 and 2, 2, 1, where the last digit is the
    // default of the added column.
    EXPECT_EQ(Values(QStringLiteral("select id || a || b from %1.u").arg(schema)), QStringList({"111", "221"}));
    // Leaves out sqlite_sequence, which SQLite creates for the autoincrement key.
    EXPECT_EQ(Values(QStringLiteral("select name from %1.sqlite_master where type <> 'table' or name <> 'sqlite_sequence'"
                                    " order by 1").arg(schema)),
              QStringList({"ia", "u"}));
    EXPECT_EQ(Values(QStringLiteral("select a from main.t")), QStringList({"0"}));
    Db->Execute(QStringLiteral("insert into %1.u(a) values (9)").arg(schema));
    // The id is 4 and not 3, so the counter of this schema came through both the rebuild and the
    // rename.
    EXPECT_EQ(Values(QStringLiteral("select id from %1.u where a = 9").arg(schema)), QStringList({"4"}));
    Close();
  }
}

TEST_F(TableEditorTest, TheCopyLeavesOutWhatCannotOrNeedNotBeCopied) {
  struct TCase {
    const char* Name;
    QString Script;
    std::function<void(TSQLiteTableInfo*)> Edit;
    // The INSERT's column list; empty for no INSERT.
    QString Columns;
  };
  // An added column forces a rebuild without touching the columns whose copying is being checked.
  const auto addColumn = [](TSQLiteTableInfo* t) { AddField(t, QStringLiteral("z")); };
  // A generated column cannot be inserted into, so it is left out whether it was one before or
  // becomes one. The rowid goes along only when both tables have one and some alias of it is not
  // hidden by a column of that name: with rowid and _rowid_ taken, oid is used; with all three
  // taken, it is not copied.
  const TCase cases[] = {
      {"generated column", QStringLiteral("create table t(a, g as (a * 2))"), addColumn, QStringLiteral("rowid, a")},
      {"generated column made", QStringLiteral("create table t(a, g)"),
       [](TSQLiteTableInfo* t) {
         qobject_cast<TSQLiteFieldInfo*>(t->Fields()->Items(1))->SetGeneratedExpr(QStringLiteral("a + 1"));
       },
       QStringLiteral("rowid, a")},
      {"source without rowid", QStringLiteral("create table t(a primary key, b) without rowid"),
       [](TSQLiteTableInfo* t) { t->SetWithoutRowID(false); }, QStringLiteral("a, b")},
      {"destination without rowid", QStringLiteral("create table t(a primary key, b)"),
       [](TSQLiteTableInfo* t) { t->SetWithoutRowID(true); }, QStringLiteral("a, b")},
      {"every alias a column", QStringLiteral("create table t(rowid, _rowid_, oid)"), addColumn,
       QStringLiteral("rowid, _rowid_, oid")},
      {"one alias left", QStringLiteral("create table t(rowid, _rowid_)"), addColumn,
       QStringLiteral("oid, rowid, _rowid_")},
      {"every column deleted", QStringLiteral("create table t(a primary key, b) without rowid"),
       [](TSQLiteTableInfo* t) {
         // The new column is added before the others go, so the table has a column at each moment.
         // Delete(0) twice removes a and then b, which has moved up. With the primary key gone the
         // table can no longer be WITHOUT ROWID, so that is switched off too.
         AddField(t, QStringLiteral("z"));
         t->Fields()->Delete(0);
         t->Fields()->Delete(0);
         t->SetWithoutRowID(false);
       },
       QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(c.Script);
    TSQLiteTableInfo* table = Design(Table(QStringLiteral("t")));
    c.Edit(table);
    const std::vector<TChangeStep> steps = Editor->GetScript();
    QString columns;
    // Takes the text between the first pair of parentheses and removes the quotes, so "([rowid],
    // [a])" gives "rowid, a". The INSERT for sqlite_sequence is skipped, and with no INSERT for
    // the rows the result stays empty.
    for (const QString& sql : Statements(steps))
      if (sql.startsWith(QLatin1String("INSERT INTO"), Qt::CaseInsensitive) && !sql.contains(QLatin1String("sqlite_sequence")))
        columns = sql.section(u'(', 1).section(u')', 0, 0).remove(u'"').remove(u'[').remove(u']');
    EXPECT_EQ(columns, c.Columns);
    // Confirms that the case really went through a rebuild; otherwise an empty column list could
    // simply mean that nothing was copied.
    EXPECT_TRUE(Shape(steps).contains(QStringLiteral("DROP TABLE")));
    Apply(steps);
    EXPECT_EQ(Values(QStringLiteral("pragma integrity_check")), QStringList({"ok"}));
    Close();
  }
}

TEST_F(TableEditorTest, HostileNamesAreCreatedAndCopiedExactlyInEveryQuotingMode) {
  // Read as plain SQL instead of one quoted name, this would end the statement and delete the rows
  // of t, which are counted at the end. The column name holds both a double quote and a closing
  // bracket, so neither style can take it without care.
  const QString table = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");
  const QString column = QStringLiteral("a\"b]");
  for (int mode = 0; mode < 6; ++mode) {
    SCOPED_TRACE(mode);
    // The six rounds pair three quoting modes with two quote styles: round 4, for example, is 4 %
    // 3 = 1, no quoting, with double quotes.
    SQLIdentifierQuoting = std::array{iqAlwaysQuote, iqNoQuoting, iqQuoteIfNeeded}[mode % 3];
    SetQuoteChars(mode < 3 ? qcBrackets : qcDoubleQuotes);
    // The fixture quotes its names in double quotes in each round, whatever mode is being tested.
    // Deleting the row with k = 6 leaves one row at rowid 2, so a renumbered copy would be
    // noticed.
    Open(QStringLiteral("create table t(a); insert into t values (1), (2);"
                        "create table %1(%2 integer, k); insert into %1 values (5, 6), (7, 8); delete from %1 where k = 6;"
                        "create index %3 on %1(%2);")
             .arg(QuoteWithPair(table, QStringLiteral("\"\"")), QuoteWithPair(column, QStringLiteral("\"\"")),
                  QuoteWithPair(table + u'i', QStringLiteral("\"\""))));
    TSQLiteTableInfo* item = Table(QuoteRawIdentifier(table));
    ASSERT_NE(item, nullptr);

    // Rebuild: a column added.
    AddField(Design(item), QStringLiteral("n"), QStringLiteral("3"));
    Apply(Editor->GetScript());
    // Rename: the same name with a suffix.
    item = Table(QuoteRawIdentifier(table));
    ASSERT_NE(item, nullptr);
    Design(item)->SetTableName(QuoteRawIdentifier(table + u'2'));
    Apply(Editor->GetScript());

    // The index keeps its name while the table gets the suffix, and t is still there.
    EXPECT_EQ(Values(QStringLiteral("select name from sqlite_master order by 1")),
              QStringList({table + u'2', table + u'i', QStringLiteral("t")}));
    EXPECT_EQ(Values(QStringLiteral("select name from pragma_table_info(%1)").arg(u'\'' + QString(table + u'2').replace(u'\'', QStringLiteral("''")) + u'\'')),
              QStringList({column, QStringLiteral("k"), QStringLiteral("n")}));
    EXPECT_EQ(Values(QStringLiteral("select count(*) from t")), QStringList({"2"}));
    // The row keeps its rowid: the table has no key that would carry it.
    EXPECT_EQ(Values(QStringLiteral("select rowid || ':' || %1 || k || n from %2")
                         .arg(QuoteWithPair(column, QStringLiteral("\"\"")), QuoteWithPair(table + u'2', QStringLiteral("\"\"")))),
              QStringList({"2:783"}));
    Close();
  }
}

TEST_F(TableEditorTest, ATriggerWithoutBodyIsRefusedByName) {
  Open(QStringLiteral("create table t(a); create trigger tr after insert on t begin select 1; end;"));
  TSQLiteTableInfo* table = Design(Table(QStringLiteral("t")));
  // Blanks and a line break alone count as no body.
  qobject_cast<TSQLiteTriggerInfo*>(table->Triggers()->Items(0))->SetTriggerBody(QStringLiteral("  \n"));
  QStringList list;
  // A direct request throws. The queued recomputation meets the same error, keeps its message in
  // ScriptError and shows it in the change script as an SQL comment.
  EXPECT_THROW(Editor->GetSQL(list), Exception);
  ASSERT_TRUE(WaitFor([&] { return !Editor->ScriptError().isEmpty(); }));
  EXPECT_TRUE(Editor->ScriptError().contains(QStringLiteral("tr"))) << qPrintable(Editor->ScriptError());
  EXPECT_TRUE(Dest->ChangeScript().startsWith(QStringLiteral("-- "))) << qPrintable(Dest->ChangeScript());
  // Given a body again, the script is back.
  qobject_cast<TSQLiteTriggerInfo*>(table->Triggers()->Items(0))->SetTriggerBody(QStringLiteral("select 2;"));
  ASSERT_TRUE(WaitFor([&] { return Editor->ScriptError().isEmpty(); }));
  EXPECT_TRUE(Dest->ChangeScript().contains(QStringLiteral("CREATE TRIGGER"), Qt::CaseInsensitive));
}

TEST_F(TableEditorTest, TheMappingFollowsRenamesAndDeletionsOfTheCopy) {
  Open(QStringLiteral("create table t(a, b, c)"));
  TSQLiteTableInfo* table = Design(Table(QStringLiteral("t")));
  // Writes the mapping as "source>destination" pairs in order, so one string shows which columns
  // carry data and under what name.
  const auto pairs = [&] {
    QStringList result;
    for (int i = 0; i < Editor->ColumnMapping()->Count(); ++i)
      result.append(Editor->ColumnMapping()->Items(i)->SourceField + u'>' + Editor->ColumnMapping()->Items(i)->DestField);
    return result.join(u' ');
  };
  // The rowid has a pair of its own ahead of the columns, though it is no field of the table.
  EXPECT_EQ(pairs(), QStringLiteral("rowid>rowid a>a b>b c>c"));
  table->Fields()->Items(0)->SetFieldName(QStringLiteral("x"));
  table->Fields()->Delete(1);
  AddField(table, QStringLiteral("b"));
  // A column named like the deleted one is a new column; of two columns of one name, the one renamed
  // takes its own entry along.
  EXPECT_EQ(pairs(), QStringLiteral("rowid>rowid a>x c>c"));
  // The fields are now x, c, b and a second c. Position 1 is the c that came from the source, so
  // renaming it gives "c>w", and the added c stays without a pair.
  AddField(table, QStringLiteral("c"));
  table->Fields()->Items(1)->SetFieldName(QStringLiteral("w"));
  EXPECT_EQ(pairs(), QStringLiteral("rowid>rowid a>x c>w"));
  table->Fields()->Items(0)->SetFieldName(QStringLiteral("rowid"));
  // Two pairs now end in rowid: the real one and the column that came from a. The mapping keeps
  // both, and the script has to keep them apart.
  EXPECT_EQ(pairs(), QStringLiteral("rowid>rowid a>rowid c>w"));
  // rowid is to be a column: the rows go across under the old names, the real rowid with them, and
  // the column takes its name once they are in.
  const QStringList statements = Statements(Editor->GetScript());
  EXPECT_TRUE(statements.filter(QStringLiteral("INSERT INTO")).value(0).contains(QStringLiteral("([rowid], [a], [c])")))
      << qPrintable(statements.join(u'\n'));
  EXPECT_EQ(statements.filter(QStringLiteral("RENAME COLUMN [a] TO [rowid]")).size(), 1)
      << qPrintable(statements.join(u'\n'));
}

} // namespace
