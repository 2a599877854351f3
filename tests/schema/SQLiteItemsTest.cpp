/*
 * Exercises the in-memory schema items of an SQLite table, view and virtual table without opening
 * a database. Each test fills items through their setters or the shared builders, then checks two
 * results: the property names recorded by a notification observer and the SQL text the item
 * generates. Edits on a child item, such as a field, an index column or a trigger, are expected to
 * reach the script of the table or view that owns it. The exact script texts rely on the fixture's
 * writer settings, so a test outside that fixture could see other quoting or letter case.
 */
#include "SQLite3.SQLGen.h"
#include "SchemaFixtures.h"

#include <QRegularExpression>

namespace {

using SQLiteItemsTest = SchemaTest;

// A column holds either a name or an expression, so setting one empties the other. The recorder is
// attached after the first name is set, and so sees only the two switches that follow.
TEST_F(SQLiteItemsTest, IndexColumnIsANameOrAnExpression) {
  TSQLiteIndexFieldInfo column;
  column.SetFieldName(QStringLiteral("a"));
  TNotifyRecorder recorder(&column);
  column.SetExpression(QStringLiteral("lower(a)"));
  // The property being set is announced first and the one cleared by it second; an observer that
  // reads both on the first notice depends on this order.
  EXPECT_EQ(recorder.Names, (QStringList{QStringLiteral("Expression"), QStringLiteral("FieldName")}));
  EXPECT_EQ(column.FieldName(), QString());
  column.SetFieldName(QStringLiteral("b"));
  EXPECT_EQ(column.Expression(), QString());
  // Skips the two names recorded by the first switch and leaves only the pair from setting the
  // name back.
  EXPECT_EQ(recorder.Names.mid(2), (QStringList{QStringLiteral("FieldName"), QStringLiteral("Expression")}));
}

// Covers three kinds of dependence: a parent key that belongs to its parent table, a column list
// that belongs to one trigger event, and a flag that is stored inside an option set.
TEST_F(SQLiteItemsTest, DependentPropertiesFollowTheirMaster) {
  TSQLiteForeignKeyInfo key;
  key.SetParentTableName(QStringLiteral("p"));
  key.SetParentKey({QStringLiteral("id")});
  TNotifyRecorder keyRecorder(&key);
  // The key column id was chosen for table p and means nothing in q, so the change of table has to
  // empty it and announce both the list and its display text.
  key.SetParentTableName(QStringLiteral("q"));
  EXPECT_EQ(keyRecorder.Names, (QStringList{QStringLiteral("ParentTableName"), QStringLiteral("ParentKey"),
                                            QStringLiteral("ParentKeyDisplay")}));
  EXPECT_TRUE(key.ParentKey().isEmpty());
  key.SetChildKey({QStringLiteral("plain"), QStringLiteral("with blank")});
  // The display text brackets a name that needs it even though the fixture turns identifier
  // quoting off; plain stays bare because it is a simple word.
  EXPECT_EQ(key.ChildKeyDisplay(), QStringLiteral("plain, [with blank]"));

  TSQLiteTriggerInfo trigger;
  trigger.SetDatabaseEvent(QStringLiteral("UPDATE OF"));
  trigger.SetColumns({QStringLiteral("a")});
  // The same event in other letter case must not count as a change of event, or the column list
  // would be lost here.
  trigger.SetDatabaseEvent(QStringLiteral("update of"));
  EXPECT_EQ(trigger.Columns(), QStringList{QStringLiteral("a")});
  // Only UPDATE OF takes columns, so moving to INSERT drops the list.
  trigger.SetDatabaseEvent(QStringLiteral("INSERT"));
  EXPECT_TRUE(trigger.Columns().isEmpty());

  TSQLiteIndexInfo index;
  TNotifyRecorder indexRecorder(&index);
  index.SetUnique(true);
  EXPECT_TRUE(index.Unique());
  EXPECT_TRUE(index.Options().testFlag(ixUnique));
  // Unique is a view on the ixUnique bit of Options. The change is therefore announced once, under
  // the name of the property that stores it, and an observer waiting for Unique would hear
  // nothing.
  EXPECT_EQ(indexRecorder.CountOf(QStringLiteral("Options")), 1);
  EXPECT_EQ(indexRecorder.CountOf(QStringLiteral("Unique")), 0);
}

// A table whose column a is named by an index, the primary key, a UNIQUE constraint, a foreign key
// and an UPDATE OF trigger, each as written in Spelling.
std::unique_ptr<TSQLiteTableInfo> TableNaming(const QString& Spelling) {
  auto table = std::make_unique<TSQLiteTableInfo>();
  table->SetTableName(QStringLiteral("t"));
  AddField(*table, QStringLiteral("a"), QStringLiteral("INTEGER"));
  AddField(*table, QStringLiteral("b"), QStringLiteral("TEXT"));
  AddKeyColumn(*table, Spelling);
  AddIndex(*table, QStringLiteral("ix"), {Spelling, QStringLiteral("b")});
  AddUnique(*table, {Spelling, QStringLiteral("b")});
  AddForeignKey(*table, {Spelling}, QStringLiteral("p"), {QStringLiteral("id")});
  AddTrigger(*table, QStringLiteral("tr"), QStringLiteral("UPDATE OF"), QStringLiteral("SELECT 1;"),
             {Spelling, QStringLiteral("b")});
  return table;
}

// References to a column are matched by the identifier they mean, not by their text: bare, upper
// case, double-quoted and bracketed spellings all have to follow the rename of a to k.
TEST_F(SQLiteItemsTest, RenamingAColumnRenamesItEverywhere) {
  for (const char* spelling : {"a", "A", "\"a\"", "[a]"}) {
    auto table = TableNaming(QString::fromLatin1(spelling));
    table->Fields()->Items(0)->SetFieldName(QStringLiteral("k"));
    const QString k = QStringLiteral("k");
    EXPECT_EQ(table->PrimaryKeyColumns()->Items(0)->FieldName(), k) << spelling;
    EXPECT_EQ(table->Indexes()->Items(0)->IndexFields()->Items(0)->FieldName(), k) << spelling;
    EXPECT_EQ(table->UniqueConstraints()->Items(0)->Fields()->Items(0)->FieldName(), k) << spelling;
    EXPECT_EQ(table->ForeignKeys()->Items(0)->ChildKey(), QStringList{k}) << spelling;
    EXPECT_EQ(qobject_cast<TSQLiteTriggerInfo*>(table->Triggers()->Items(0))->Columns().first(), k) << spelling;
    const QString script = table->GeneratedSQL();
    // Whole words only, so the letter a inside main or TABLE is not counted.
    EXPECT_EQ(script.count(QRegularExpression(QStringLiteral("\\ba\\b"))), 0) << script.toStdString();
    // The column, its inline key, the index, the UNIQUE constraint and the UPDATE OF list.
    EXPECT_EQ(script.count(QRegularExpression(QStringLiteral("\\bk\\b"))), 4) << script.toStdString();
  }
}

TEST_F(SQLiteItemsTest, DeletingAColumnRemovesItEverywhere) {
  auto table = TableNaming(QStringLiteral("\"a\""));
  TSQLiteTableInfo* t = table.get();
  // The index and the UNIQUE constraint keep their other column; the key pairs stay aligned.
  t->ForeignKeys()->Items(0)->SetChildKey({QStringLiteral("a"), QStringLiteral("b")});
  // Gives the foreign key the pairs a to x and b to y. Deleting a must take x with it, since
  // dropping only the child name would leave b paired with x.
  t->ForeignKeys()->Items(0)->SetParentKey({QStringLiteral("x"), QStringLiteral("y")});
  // Written in upper case to show that the deletion, too, matches names without regard to case.
  AddIndex(*t, QStringLiteral("only_a"), {QStringLiteral("A")});
  t->Fields()->Delete(0);
  EXPECT_EQ(t->PrimaryKeyColumns()->Count(), 0);
  // Two indexes existed: ix on a and b, and only_a on A. The first shrinks to b, the second has
  // nothing left and is removed.
  ASSERT_EQ(t->Indexes()->Count(), 1) << "an index left without columns goes";
  EXPECT_EQ(t->Indexes()->Items(0)->IndexFieldsDisplay(), QStringLiteral("b"));
  EXPECT_EQ(t->UniqueConstraints()->Items(0)->FieldsDisplay(), QStringLiteral("b"));
  EXPECT_EQ(t->ForeignKeys()->Items(0)->ChildKey(), QStringList{QStringLiteral("b")});
  EXPECT_EQ(t->ForeignKeys()->Items(0)->ParentKey(), QStringList{QStringLiteral("y")});
  EXPECT_EQ(qobject_cast<TSQLiteTriggerInfo*>(t->Triggers()->Items(0))->Columns(), QStringList{QStringLiteral("b")});

  // Losing the last column drops the UNIQUE constraint and the foreign key instead of writing them
  // without columns.
  t->Fields()->Delete(0);
  // After the first deletion b had moved to position 0, so the second Delete(0) removed it and
  // left the table without fields.
  EXPECT_EQ(t->UniqueConstraints()->Count(), 0);
  EXPECT_EQ(t->ForeignKeys()->Count(), 0);
  EXPECT_EQ(t->Indexes()->Count(), 0);
}

// Outside an update block each edit is visible in the script at once. Inside one, rebuilding waits
// for the outermost EndUpdate, which keeps bulk edits from rebuilding the text for each property.
TEST_F(SQLiteItemsTest, GeneratedSQLFollowsEditsOncePerUpdate) {
  TSQLiteTableInfo table;
  // Without a name and fields there is no statement to write, and the script is empty rather than
  // a fragment.
  EXPECT_EQ(table.GeneratedSQL(), QString());
  table.SetTableName(QStringLiteral("t"));
  TSQLiteFieldInfo* field = AddField(table, QStringLiteral("a"), QStringLiteral("INTEGER"));
  EXPECT_EQ(table.GeneratedSQL(), QStringLiteral("CREATE TABLE main.t(a INTEGER);"));
  field->SetNotNull(true);
  EXPECT_EQ(table.GeneratedSQL(), QStringLiteral("CREATE TABLE main.t(a INTEGER NOT NULL);"));

  TNotifyRecorder recorder(&table);
  table.BeginUpdate();
  for (int i = 0; i < 10; ++i)
    field->SetDefaultValue(QString::number(i));
  EXPECT_EQ(recorder.CountOf(QStringLiteral("GeneratedSQL")), 0);
  table.EndUpdate();
  // Ten edits give one notification, and the script below carries the last value, 9.
  EXPECT_EQ(recorder.CountOf(QStringLiteral("GeneratedSQL")), 1);
  EXPECT_EQ(table.GeneratedSQL(), QStringLiteral("CREATE TABLE main.t(a INTEGER NOT NULL DEFAULT 9);"));

  table.BeginUpdate();
  table.BeginUpdate();
  table.EndUpdate();
  table.EndUpdate();
  table.EndUpdate();
  // The nested block changed nothing, so its end announces nothing. The third EndUpdate has no
  // matching begin and must be harmless; the count is still the one from the block before.
  EXPECT_EQ(recorder.CountOf(QStringLiteral("GeneratedSQL")), 1);

  // A list copy (as a clone makes it) is one rebuild.
  TSQLiteTableInfo other;
  TNotifyRecorder otherRecorder(&other);
  other.SetFields(table.Fields());
  EXPECT_EQ(otherRecorder.CountOf(QStringLiteral("GeneratedSQL")), 1);
}

// The schema model loads thousands of items and a designer reads the script of one: a deferred
// script is built by its first read, and follows every change from then on.
TEST_F(SQLiteItemsTest, ADeferredScriptIsBuiltByItsFirstRead) {
  TSQLiteTableInfo table;
  // Called before the first edit, so that no setter below builds a script. Name, field and a
  // closed update block all pass without a notification.
  table.DeferGeneratedSQL();
  TNotifyRecorder recorder(&table);
  table.SetTableName(QStringLiteral("t"));
  TSQLiteFieldInfo* field = AddField(table, QStringLiteral("a"), QStringLiteral("INTEGER"));
  table.BeginUpdate();
  field->SetNotNull(true);
  table.EndUpdate();
  EXPECT_EQ(recorder.CountOf(QStringLiteral("GeneratedSQL")), 0);
  EXPECT_EQ(table.GeneratedSQL(), QStringLiteral("CREATE TABLE main.t(a INTEGER NOT NULL);"));
  field->SetDefaultValue(QStringLiteral("1"));
  // The total covers both the first read and the edit after it: the read announces nothing, and
  // from then on an edit announces the new script as usual.
  EXPECT_EQ(recorder.CountOf(QStringLiteral("GeneratedSQL")), 1);
  EXPECT_EQ(table.GeneratedSQL(), QStringLiteral("CREATE TABLE main.t(a INTEGER NOT NULL DEFAULT 1);"));

  TSQLiteViewInfo view;
  view.DeferGeneratedSQL();
  view.SetViewName(QStringLiteral("v"));
  view.SetAsClause(QStringLiteral("SELECT 1 AS x"));
  EXPECT_TRUE(view.GeneratedSQL().startsWith(QStringLiteral("CREATE VIEW main.v\nAS\n")));
}

TEST_F(SQLiteItemsTest, ViewAndVirtualTableKeepTheirScripts) {
  TSQLiteViewInfo view;
  view.SetViewName(QStringLiteral("v"));
  view.SetAsClause(QStringLiteral("SELECT 1 AS x"));
  EXPECT_TRUE(view.GeneratedSQL().startsWith(QStringLiteral("CREATE VIEW main.v\nAS\n")))
      << view.GeneratedSQL().toStdString();
  auto trigger = std::make_unique<TSQLiteTriggerInfo>();
  trigger->SetTriggerName(QStringLiteral("tr"));
  trigger->SetWhenClause(QStringLiteral("INSTEAD OF"));
  trigger->SetDatabaseEvent(QStringLiteral("DELETE"));
  trigger->SetTriggerBody(QStringLiteral("SELECT 2;"));
  TSQLiteTriggerInfo* tr = trigger.get();
  // The view's list takes over the trigger here; tr stays usable for the later edit only while
  // view lives.
  view.Triggers()->Add(trigger.release());
  EXPECT_TRUE(view.GeneratedSQL().contains(QStringLiteral("CREATE TRIGGER main.tr INSTEAD OF DELETE ON v")));
  // Changes a trigger that is already in the list, which proves that the view listens to its
  // triggers and not just to additions.
  tr->SetTriggerBody(QStringLiteral("SELECT 3;"));
  EXPECT_TRUE(view.GeneratedSQL().contains(QStringLiteral("SELECT 3;")));

  TSQLiteVirtualTableInfo vt;
  vt.SetTableName(QStringLiteral("ft"));
  vt.SetModuleName(QStringLiteral("fts4"));
  vt.SetModuleArguments(QStringLiteral("body"));
  EXPECT_EQ(vt.GeneratedSQL(), QStringLiteral("CREATE VIRTUAL TABLE main.ft USING fts4(body)"));
}

TEST_F(SQLiteItemsTest, DDLTextJoinsTheStoredStatements) {
  TSQLiteTableInfo table;
  table.SetSQL(QStringLiteral("CREATE TABLE t(a)"));
  // The stored SQL is set beside the item's properties, and the DDL text is joined from these
  // stored statements, not from the generated ones. That is why the table needs no name here.
  AddIndex(table, QStringLiteral("ix"), {QStringLiteral("a")})->SetSQL(QStringLiteral("CREATE INDEX ix ON t(a)"));
  TNotifyRecorder recorder(&table);
  table.RefreshDDL();
  // Each statement gets its semicolon, a blank line separates two of them, and the text ends with
  // a line break.
  EXPECT_EQ(table.DDL(), QStringLiteral("CREATE TABLE t(a);\n\nCREATE INDEX ix ON t(a);\n"));
  EXPECT_EQ(recorder.CountOf(QStringLiteral("DDL")), 1);
  table.RefreshDDL();
  // Joining the same statements again gives the same text, so no second notification goes out.
  EXPECT_EQ(recorder.CountOf(QStringLiteral("DDL")), 1);
}

TEST_F(SQLiteItemsTest, ABaseItemInAnSQLiteListFailsWhenTheScriptIsBuilt) {
  TSQLiteTableInfo table;
  table.SetTableName(QStringLiteral("t"));
  AddField(table, QStringLiteral("a"));
  auto index = std::make_unique<TBaseIndexInfo>();
  // The list accepts the base type at compile time, and the mismatch shows only when the item is
  // used as an SQLite index. The exception comes out of Add itself, because adding rebuilds the
  // script outside an update block.
  EXPECT_THROW(table.Indexes()->Add(index.release()), EInvalidCast);
  // The failed rebuild must leave the last good script in place.
  EXPECT_EQ(table.GeneratedSQL(), QStringLiteral("CREATE TABLE main.t(a);"));
}

} // namespace
