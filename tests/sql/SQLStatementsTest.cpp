// Texts of the statement classes besides SELECT and WITH: CREATE TABLE and its parts, the row
// changes, the other schema statements and the short statements.

#include "SQLite3.SQLClasses.DML.h"
#include "SQLite3.SQLClasses.Misc.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"

#include "QtPrinters.h"
#include "SQLModelBuilders.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace sqltest;

namespace {

// Empty on purpose: it names the suite, and the inherited reset of the writer settings is the
// behaviour needed.
class SQLStatementsTest : public SQLModelTest {};

// The type words are stored one by one, as in "unsigned", "big", "int". Without them the column
// has no type and its text is just the quoted name.
std::unique_ptr<TColumnDef> Column(const char* name, std::initializer_list<const char*> typeWords = {}) {
  auto column = std::make_unique<TColumnDef>();
  column->SetColumnName(Q(name));
  for (const char* word : typeWords)
    column->TypeName().Names() << Q(word);
  return column;
}

// The column is given by name and the first argument stays null. A direction such as "desc" comes
// out as DESC here, unlike in an ordering term, which keeps its case.
std::unique_ptr<TIndexColumn> IndexColumn(const char* name, const char* collation = "", const char* dir = "") {
  return std::make_unique<TIndexColumn>(nullptr, Q(name), Q(collation), Q(dir));
}

// With an empty list the clause ends after the parent table, giving REFERENCES [p] without
// parentheses.
std::unique_ptr<TForeignKeyClause> References(const char* table, std::initializer_list<const char*> columns) {
  auto clause = std::make_unique<TForeignKeyClause>();
  clause->SetParentTable(Q(table));
  for (const char* column : columns)
    clause->ParentColumns() << Q(column);
  return clause;
}

std::unique_ptr<TQualifiedTableName> Target(const char* table) {
  auto target = std::make_unique<TQualifiedTableName>();
  target->SetTableName(Q(table));
  return target;
}

// One column and one value, the form written as [a] = 1. It leaves UseColumnList off, which
// demands exactly one column when the text is made.
std::unique_ptr<TUpdateItem> Assign(const char* column, const char* value) {
  auto item = std::make_unique<TUpdateItem>();
  item->Columns() << Q(column);
  item->Values().Add(E(value));
  return item;
}

// Makes a one-row VALUES source for INSERT. The row sits in a SELECT core without columns, because
// an insert takes its data as a select statement in both forms.
std::unique_ptr<TSelectStmt> Values(std::initializer_list<const char*> row) {
  auto values = std::make_unique<TExprList>();
  for (const char* value : row)
    values->Add(E(value));
  auto core = std::make_unique<TSelectCore>();
  core->Values().Add(std::move(values));
  return Select(std::move(core));
}

// The cases are copied from an initializer list into a vector. A function can be copied, a
// unique_ptr to a finished model could not.
struct TTextCase {
  const char* name;
  std::function<std::unique_ptr<TSQLBase>()> make;
  const char* expected;
};

// The functions may refer to helpers local to the calling test, so they are run here, before the
// call returns, and not kept. EXPECT_EQ lets the remaining cases run after a mismatch, and the
// case name tells which one failed.
void ExpectTexts(const std::vector<TTextCase>& cases) {
  for (const TTextCase& c : cases)
    EXPECT_EQ(c.make()->Text(), Q(c.expected)) << c.name;
}

} // namespace

// ---- CREATE TABLE --------------------------------------------------------------------------------

TEST_F(SQLStatementsTest, CreateTableLayouts) {
  // The columns are INTEGER throughout, so the cases differ just in what they add to this base
  // table.
  auto table = [](std::initializer_list<const char*> columns) {
    auto stmt = std::make_unique<TCreateTableStmt>();
    stmt->SetTableName(QStringLiteral("t"));
    for (const char* column : columns)
      stmt->ColumnDefs().Add(Column(column, {"INTEGER"}));
    return stmt;
  };
  ExpectTexts({
      {"one column", [&] { return table({"a"}); }, "CREATE TABLE [t]([a] INTEGER)"},
      {"two columns",
       [&] {
         // Two columns get lines of their own at the indent width, while a single one stays behind
         // the opening parenthesis.
         return table({"a", "b"});
       },
       "CREATE TABLE [t](\n  [a] INTEGER, \n  [b] INTEGER)"},
      {"table primary key",
       [&] {
         auto stmt = table({"a"});
         // A table constraint starts a new line even when the single column does not.
         stmt->PrimaryKeyColumns().Add(IndexColumn("a"));
         stmt->SetPrimaryKeyConstraintName(QStringLiteral("pk"));
         // Given in lower case, the conflict word is written as a keyword: REPLACE.
         stmt->SetPrimaryKeyConflictClause(QStringLiteral("replace"));
         return stmt;
       },
       "CREATE TABLE [t]([a] INTEGER, \n  CONSTRAINT [pk] PRIMARY KEY([a]) ON CONFLICT REPLACE)"},
      {"strict without rowid",
       [&] {
         auto stmt = table({"a"});
         stmt->SetStrict(true);
         // STRICT comes before WITHOUT ROWID and the two are joined by a comma. The order is that
         // of the writer, not of the setters.
         stmt->SetWithoutRowid(true);
         return stmt;
       },
       "CREATE TABLE [t]([a] INTEGER) STRICT, WITHOUT ROWID"},
      {"without rowid only",
       [&] {
         auto stmt = table({"a"});
         stmt->SetWithoutRowid(true);
         return stmt;
       },
       "CREATE TABLE [t]([a] INTEGER) WITHOUT ROWID"},
      {"temporary wins over temp, schema, as select",
       [&] {
         auto stmt = table({"a"});
         stmt->SetTemp(true);
         // With both flags set the longer word wins, and TEMP is not written a second time.
         stmt->SetTemporary(true);
         stmt->SetIfNotExists(true);
         stmt->SetDatabaseName(QStringLiteral("aux"));
         // AS SELECT takes the place of the column list: column a is still in the model but does
         // not appear in the text.
         stmt->SetAsSelectStmt(Select(Core({"1"})));
         return stmt;
       },
       "CREATE TEMPORARY TABLE IF NOT EXISTS [aux].[t] AS SELECT 1"},
  });
}

TEST_F(SQLStatementsTest, TableConstraintsComeOutByKind) {
  auto stmt = std::make_unique<TCreateTableStmt>();
  stmt->SetTableName(QStringLiteral("t"));
  stmt->ColumnDefs().Add(Column("a"));
  stmt->ColumnDefs().Add(Column("b"));
  // Add() returns a plain pointer to the object the list now owns, so it can be filled in
  // afterwards. The pointer is good as long as the statement keeps the constraint.
  auto check = stmt->CheckConstraints().Add(std::make_unique<TCheckConstraint>());
  check->SetExpr(E("a > 0"));
  // The name passed to the constructor brings out the CONSTRAINT part. The check and the unique
  // constraint have none and start with their own word.
  auto foreignKey = stmt->ForeignKeys().Add(std::make_unique<TForeignKeyTableConstraint>(QStringLiteral("fk")));
  foreignKey->Columns() << QStringLiteral("b");
  foreignKey->SetForeignKeyClause(References("p", {"id"}));
  auto unique = stmt->UniqueConstraints().Add(std::make_unique<TUniqueTableConstraint>());
  unique->Columns().Add(IndexColumn("a", "", "desc"));
  unique->Columns().Add(IndexColumn("b"));
  unique->SetConflictClause(QStringLiteral("IGNORE"));
  // Added as check, foreign key, unique, but written as foreign key, check, unique. The order in
  // which different kinds were added is not kept.
  EXPECT_EQ(stmt->Text(), Q("CREATE TABLE [t](\n  [a], \n  [b], \n"
                            "  CONSTRAINT [fk] FOREIGN KEY([b]) REFERENCES [p]([id]), \n"
                            "  CHECK([a] > 0), \n"
                            "  UNIQUE([a] DESC, [b]) ON CONFLICT IGNORE)"));
}

TEST_F(SQLStatementsTest, ColumnConstraintsComeOutInFixedOrder) {
  auto column = Column("a", {"TEXT"});
  // Set in the reverse of the written order.
  auto check = column->CheckConstraints().Add(std::make_unique<TCheckConstraint>(QStringLiteral("c")));
  // Condition text set directly is trimmed at both ends and otherwise written as it is: a stays
  // without brackets here, while a condition set as an expression gets them.
  check->SetExprText(QStringLiteral("  a <> ''  "));
  auto foreignKey = column->ForeignKeys().Add(std::make_unique<TForeignKeyColumnConstraint>());
  foreignKey->SetForeignKeyClause(References("p", {}));
  // The generated expression is plain text too and is put between the parentheses unchanged.
  column->SetGeneratedExpr(QStringLiteral("b || 'x'"));
  column->SetGeneratedStorage(QStringLiteral("stored"));
  column->SetCollateValue(QStringLiteral("NOCASE"));
  column->SetDefaultValue(QStringLiteral("'x'"));
  // The constraint names belong to single constraints: this one precedes DEFAULT and no other
  // part.
  column->SetDefaultConstraintName(QStringLiteral("d"));
  column->SetUnique(true);
  column->SetNotNull(true);
  column->SetNotNullConflictClause(QStringLiteral("abort"));
  column->SetPrimaryKey(true);
  // The direction of the primary key keeps its letter case, whereas the storage and conflict words
  // are turned to upper case.
  column->SetPrimaryKeyOrderDir(QStringLiteral("desc"));
  column->SetPrimaryKeyAutoincrement(true);
  EXPECT_EQ(column->Text(), Q("[a] TEXT PRIMARY KEY desc AUTOINCREMENT NOT NULL ON CONFLICT ABORT UNIQUE"
                              " CONSTRAINT [d] DEFAULT 'x' COLLATE NOCASE GENERATED ALWAYS AS (b || 'x') STORED"
                              " REFERENCES [p] CONSTRAINT [c] CHECK(a <> '')"));

  auto nullable = Column("b");
  nullable->SetNull(true);
  // NULL has no name property of its own in this test: the one set for NOT NULL is written before
  // it.
  nullable->SetNotNullConstraintName(QStringLiteral("n"));
  EXPECT_EQ(nullable->Text(), Q("[b] CONSTRAINT [n] NULL"));
}

TEST_F(SQLStatementsTest, DefaultValues) {
  struct {
    // A variant, because booleans and texts are treated differently: true becomes TRUE, while a
    // text is examined to see whether it can stand alone or needs parentheses.
    QVariant value;
    // "0" and a quoted literal stand alone, "-1" gets parentheses. "(a) + (b)" gets them although
    // it starts and ends with one, because its first parenthesis closes before the end. In "(')')"
    // the parenthesis inside the literal does not count, so the outer pair is found complete. An
    // unclosed literal is wrapped as well.
    const char* expected;
  } cases[] = {
      {QStringLiteral("-1"), "(-1)"},
      {QStringLiteral("3.5"), "(3.5)"},
      {QStringLiteral("0"), "0"},
      {QStringLiteral("CURRENT_TIMESTAMP"), "CURRENT_TIMESTAMP"},
      {QStringLiteral("'a-b'"), "'a-b'"},
      {QStringLiteral("\"x(\""), "\"x(\""},
      {true, "TRUE"},
      {false, "FALSE"},
      {QStringLiteral("(a) + (b)"), "((a) + (b))"},
      {QStringLiteral(" (1 + (2)) "), " (1 + (2)) "},
      {QStringLiteral("(')')"), "(')')"},
      {QStringLiteral("'a' || 'b"), "('a' || 'b)"},
  };
  for (const auto& c : cases) {
    auto column = Column("a");
    column->SetDefaultValue(c.value);
    EXPECT_EQ(column->Text(), Q("[a] DEFAULT ") + Q(c.expected)) << c.value.toString().toStdString();
  }
  auto none = Column("a");
  // A null text leaves out the whole DEFAULT clause, not just its value.
  none->SetDefaultValue(QString());
  EXPECT_EQ(none->Text(), Q("[a]"));
}

TEST_F(SQLStatementsTest, TypeNames) {
  TTypeName numeric;
  numeric.Names() << QStringLiteral("numeric");
  numeric.SetSize(QStringLiteral("10"));
  numeric.SetScale(QStringLiteral("2"));
  // Size and precision both hold 10, yet the text has two numbers: 10 and the scale.
  numeric.SetPrecision(QStringLiteral("10"));
  EXPECT_EQ(numeric.Text(), Q("numeric(10, 2)"));

  TTypeName words;
  // Three separate words are joined with blanks and stay bare, because each is a plain name.
  words.Names() << QStringLiteral("unsigned") << QStringLiteral("big") << QStringLiteral("int");
  EXPECT_EQ(words.Name(), Q("unsigned big int"));
  EXPECT_EQ(words.Text(), Q("unsigned big int"));

  TTypeName odd;
  // The same kind of text as a single entry is one name with a blank in it, so it is quoted as a
  // whole: [my type].
  odd.Names() << QStringLiteral("my type");
  odd.SetSize(QStringLiteral("5"));
  EXPECT_EQ(odd.Text(), Q("[my type](5)"));
}

TEST_F(SQLStatementsTest, ForeignKeyClause) {
  auto clause = References("p", {"a", "b"});
  clause->ProcessRule({fkwOnDelete, QStringLiteral("SET NULL"), QString()});
  // The third member is the MATCH name. It is written in upper case after the actions, although it
  // came with the ON UPDATE rule.
  clause->ProcessRule({fkwOnUpdate, QStringLiteral("CASCADE"), QStringLiteral("simple")});
  // A rule of unknown kind is passed over: RESTRICT appears nowhere, and the two actions set
  // before stay as they were.
  clause->ProcessRule({fkwUnknown, QStringLiteral("RESTRICT"), QString()});
  clause->SetDeferrable(QStringLiteral("NOT DEFERRABLE"));
  clause->SetInitially(QStringLiteral("DEFERRED"));
  EXPECT_EQ(clause->OnDeleteAction(), Q("SET NULL"));
  // The actions come first, then MATCH, then the deferral words.
  EXPECT_EQ(clause->Text(), Q("REFERENCES [p]([a], [b]) ON DELETE SET NULL ON UPDATE CASCADE MATCH SIMPLE"
                              " NOT DEFERRABLE INITIALLY DEFERRED"));
}

TEST_F(SQLStatementsTest, CheckConditionLinesUpUnderItsStart) {
  TCheckConstraint check(QStringLiteral("c"));
  // Written out, the condition has 65 characters, which is over the limit of 59 for one line, so
  // it breaks before AND and OR.
  check.SetExpr(E("alpha_value > 100 AND beta_value < 200 OR gamma_value = 300"));
  const QString prefix = Q("CONSTRAINT [c] CHECK(");
  // The prefix is 21 characters long. Continuation lines are filled up to that width and the fixed
  // step of two follows, so AND and OR stand at column 23.
  const QString blanks(prefix.size(), u' ');
  EXPECT_EQ(check.Text(), prefix + Q("[alpha_value] > 100\n") + blanks + Q("  AND [beta_value] < 200\n") + blanks +
                              Q("  OR [gamma_value] = 300)"));
}

TEST_F(SQLStatementsTest, StoredNamesThatAreNoNameTokenAreQuoted) {
  auto column = Column("a");
  // The stored value is written bare when it is a single name. This one is not, so it is quoted as
  // a whole and stays one collation name instead of ending the statement.
  column->SetCollateValue(QStringLiteral("NOCASE; DROP TABLE t"));
  EXPECT_EQ(column->Text(), Q("[a] COLLATE [NOCASE; DROP TABLE t]"));
  // A plain word and names in their own quotes are single names and come out as stored, without a
  // change to the current pair.
  for (const char* kept : {"nocase", "\"no\"\"case\"", "[no case]", "`x`"}) {
    column->SetCollateValue(Q(kept));
    EXPECT_EQ(column->Text(), Q("[a] COLLATE ") + Q(kept));
  }
  // It looks bracketed, but the inner "]" would end the name early, so it is taken as a raw name.
  // Brackets cannot hold it and double quotes are used.
  column->SetCollateValue(QStringLiteral("[a]b]"));
  EXPECT_EQ(column->Text(), Q("[a] COLLATE \"[a]b]\""));
}

TEST_F(SQLStatementsTest, IndexedByAndAliasesFromCodeAreQuoted) {
  auto target = Target("t");
  target->SetIndexedBy(QStringLiteral("i"));
  EXPECT_EQ(target->Text(), Q("[t] INDEXED BY i"));
  // The blanks and the semicolon make it more than one name, so the whole value becomes a
  // bracketed index name.
  target->SetIndexedBy(QStringLiteral("i WHERE 1; DROP TABLE t"));
  EXPECT_EQ(target->Text(), Q("[t] INDEXED BY [i WHERE 1; DROP TABLE t]"));

  TSingleSourceSelect sub;
  sub.SetSelectStmt(Select(Core({"1"})));
  // An alias that is already quoted keeps its quotes; the one below contains a comma and gets
  // brackets, so it cannot turn into two sources.
  sub.SetSelectAlias(QStringLiteral("\"s\""));
  EXPECT_EQ(sub.Text(), Q("(SELECT 1) \"s\""));
  sub.SetSelectAlias(QStringLiteral("s, t"));
  EXPECT_EQ(sub.Text(), Q("(SELECT 1) [s, t]"));
}

// ---- INSERT, UPDATE, DELETE ----------------------------------------------------------------------

TEST_F(SQLStatementsTest, InsertLayouts) {
  auto insert = [](std::initializer_list<const char*> columns) {
    auto stmt = std::make_unique<TInsertStmt>();
    stmt->SetTableName(QStringLiteral("t"));
    for (const char* column : columns)
      stmt->Columns() << Q(column);
    // The row has two values whatever the number of columns, since just the text is compared and
    // nothing is executed.
    stmt->SetSelectStmt(Values({"1", "2"}));
    return stmt;
  };
  ExpectTexts({
      {"two columns",
       [&] {
         // The two-column list has its opening parenthesis on a line of its own, while one column
         // stays on the line with it.
         return insert({"a", "b"});
       },
       "INSERT INTO [t]\n  (\n  [a], \n  [b])\n  VALUES (1, 2)"},
      {"one column", [&] { return insert({"a"}); }, "INSERT INTO [t]\n  ([a])\n  VALUES (1, 2)"},
      {"no columns", [&] { return insert({}); }, "INSERT INTO [t]\n  VALUES (1, 2)"},
      {"default values",
       [&] {
         auto stmt = insert({});
         // The row source is taken away first, so DEFAULT VALUES is the sole source left.
         stmt->SetSelectStmt(nullptr);
         stmt->SetDefaultValues(true);
         return stmt;
       },
       "INSERT INTO [t]\n  DEFAULT VALUES"},
      {"replace, schema and alias",
       [&] {
         auto stmt = insert({});
         // The kind replaces the leading verb and is written as a keyword, giving REPLACE INTO.
         stmt->SetInsertKind(QStringLiteral("replace"));
         stmt->SetDatabaseName(QStringLiteral("main"));
         stmt->SetAlias(QStringLiteral("x"));
         return stmt;
       },
       "REPLACE INTO [main].[t] AS [x]\n  VALUES (1, 2)"},
  });
  // Fresh statements already carry their verb, so a caller who sets no kind still gets a complete
  // statement.
  EXPECT_EQ(TInsertStmt().InsertKind(), Q("INSERT"));
  EXPECT_EQ(TUpdateStmt().UpdateKind(), Q("UPDATE"));
}

TEST_F(SQLStatementsTest, UpsertAndReturning) {
  auto stmt = std::make_unique<TInsertStmt>();
  stmt->SetTableName(QStringLiteral("t"));
  stmt->SetSelectStmt(Values({"1"}));

  // Clauses are written in the order they are added, and here the first has DO NOTHING and the
  // second an update.
  auto nothing = stmt->UpsertClauses().Add(std::make_unique<TUpsertClause>());
  auto target = std::make_unique<TIndexColumnList>();
  target->Add(IndexColumn("a"));
  nothing->SetIndexedColumns(std::move(target));
  nothing->SetNothing(true);

  auto update = stmt->UpsertClauses().Add(std::make_unique<TUpsertClause>());
  // The variable was emptied by the move above and is used again for the second clause. A clause
  // owns its column list, so the two cannot share one.
  target = std::make_unique<TIndexColumnList>();
  target->Add(IndexColumn("a"));
  target->Add(IndexColumn("b"));
  update->SetIndexedColumns(std::move(target));
  // This condition belongs to the conflict target and stands before DO. The one set further down
  // limits the update and stands at the end.
  update->SetConflictWhereExpr(E("a > 0"));
  auto assignments = std::make_unique<TUpdateItemList>();
  assignments->Add(Assign("b", "1"));
  // The dot is an item of its own, so the writer quotes both names separately: [excluded].[c].
  assignments->Add(Assign("c", "excluded . c"));
  update->SetUpdateList(std::move(assignments));
  update->SetUpdateWhereExpr(E("b <> 1"));

  auto returning = std::make_unique<TReturningClause>();
  auto id = returning->ReturningTerms().Add(std::make_unique<TReturningTerm>());
  id->SetExpr(E("id"));
  auto name = returning->ReturningTerms().Add(std::make_unique<TReturningTerm>());
  name->SetExpr(E("name"));
  name->SetUseAs(true);
  name->SetColumnAlias(QStringLiteral("n"));
  auto all = returning->ReturningTerms().Add(std::make_unique<TReturningTerm>());
  // A term marked as all writes a star and needs no expression.
  all->SetAll(true);
  stmt->SetReturningClause(std::move(returning));

  // The lists differ in indent: conflict columns and assignments stand at 2, while the RETURNING
  // terms after the first start at column 0.
  EXPECT_EQ(stmt->Text(), Q("INSERT INTO [t]\n  VALUES (1)\n"
                            "ON CONFLICT\n  ([a])\nDO NOTHING\n"
                            "ON CONFLICT\n  ([a], \n  [b])\nWHERE \n  [a] > 0\nDO\nUPDATE SET\n  [b] = 1, \n"
                            "  [c] = [excluded].[c]\nWHERE\n  [b] <> 1\n"
                            "RETURNING [id], \n[name] AS [n], \n*"));

  // With nothing set the update form is the default, and its fixed words are written without
  // target or assignments.
  TUpsertClause bare;
  EXPECT_EQ(bare.Text(), Q("ON CONFLICT\nDO\nUPDATE SET"));
}

TEST_F(SQLStatementsTest, UpdateAndDeleteLayouts) {
  auto update = std::make_unique<TUpdateStmt>();
  update->SetQualifiedTableName(Target("t"));
  update->UpdateList().Add(Assign("a", "1"));
  update->SetWhereExpression(E("b = 2"));
  EXPECT_EQ(update->Text(), Q("UPDATE\n  [t]\nSET\n  [a] = 1\nWHERE\n  [b] = 2"));

  // The same statement is extended, so the assignment and the WHERE condition from above must show
  // up again. The kind holds the whole verb, not just the part after OR.
  update->SetUpdateKind(QStringLiteral("update or replace"));
  auto pair = update->UpdateList().Add(std::make_unique<TUpdateItem>());
  // The flag puts the columns in parentheses and allows more than one of them; without it the item
  // would have to name a single column.
  pair->SetUseColumnList(true);
  pair->Columns() << QStringLiteral("c") << QStringLiteral("d");
  // The right side is one expression that contains its own parentheses, not two values.
  pair->Values().Add(E("( 1 , 2 )"));
  update->SetJoinSource(From(Table("s")));
  update->OrderingTerms().Add(std::make_unique<TOrderingTerm>());
  update->OrderingTerms().First()->SetExpr(E("a"));
  update->SetLimit(QStringLiteral("LIMIT"));
  update->SetLimitExpr(E("5"));
  update->SetOffset(QStringLiteral("OFFSET"));
  update->SetOffsetExpr(E("2"));
  // FROM stands between SET and WHERE although it was set last of these. The single ordering term
  // stays on the line of ORDER BY, and OFFSET gets a line of its own.
  EXPECT_EQ(update->Text(), Q("UPDATE OR REPLACE\n  [t]\nSET\n  [a] = 1, \n  ([c], [d]) = (1, 2)\nFROM\n  [s]\n"
                              "WHERE\n  [b] = 2\nORDER BY [a]\nLIMIT 5\nOFFSET 2"));

  auto remove = std::make_unique<TDeleteStmt>();
  remove->SetQualifiedTableName(Target("t"));
  remove->SetWhereExpression(E("x"));
  remove->SetLimit(QStringLiteral("LIMIT"));
  remove->SetLimitExpr(E("5"));
  remove->SetOffset(QStringLiteral("OFFSET"));
  remove->SetOffsetExpr(E("2"));
  // The terms are added after LIMIT and still come out before it, because the statement writes its
  // parts in a fixed order.
  remove->OrderingTerms().Add(std::make_unique<TOrderingTerm>());
  remove->OrderingTerms().First()->SetExpr(E("a"));
  remove->OrderingTerms().Add(std::make_unique<TOrderingTerm>());
  remove->OrderingTerms().Last()->SetExpr(E("b"));
  // DELETE differs from UPDATE in one detail: LIMIT and OFFSET share a line. The two ordering
  // terms go on separate lines.
  EXPECT_EQ(remove->Text(), Q("DELETE FROM\n  [t]\nWHERE\n  [x]\nORDER BY\n  [a], \n  [b]\nLIMIT 5 OFFSET 2"));
}

TEST_F(SQLStatementsTest, AssignmentWithoutColumnListNamesOneColumn) {
  TUpdateItem item;
  item.Columns() << QStringLiteral("a") << QStringLiteral("b");
  item.Values().Add(E("1"));
  // Filling in the item does not complain; the check comes when the text is made. Without the
  // column-list flag two columns have no written form, and the assertion stops the second one from
  // being dropped unnoticed.
  EXPECT_THROW(item.Text(), EAssertionFailed);
}

// ---- Other schema statements ---------------------------------------------------------------------

TEST_F(SQLStatementsTest, CreateIndexLayouts) {
  auto index = [](std::initializer_list<const char*> columns) {
    auto stmt = std::make_unique<TCreateIndexStmt>();
    stmt->SetIndexName(QStringLiteral("i"));
    stmt->SetTableName(QStringLiteral("t"));
    for (const char* column : columns)
      stmt->Columns().Add(IndexColumn(column));
    return stmt;
  };
  ExpectTexts({
      {"one column", [&] { return index({"a"}); }, "CREATE INDEX [i] ON [t]([a])"},
      {"partial",
       [&] {
         auto stmt = index({"a"});
         // A WHERE part moves ON to a new line even though the statement would fit on one.
         stmt->SetWhere(E("a > 0"));
         return stmt;
       },
       "CREATE INDEX [i]\nON [t]([a])\nWHERE\n  [a] > 0"},
      {"two columns, unique, schema",
       [&] {
         // Two columns break the layout in the same way. The schema stands before the index name
         // and not before the table, which is where SQLite expects it.
         auto stmt = index({"a", "b"});
         stmt->SetUnique(true);
         stmt->SetIfNotExists(true);
         stmt->SetDatabaseName(QStringLiteral("main"));
         return stmt;
       },
       "CREATE UNIQUE INDEX IF NOT EXISTS [main].[i]\nON [t](\n  [a], \n  [b])"},
  });

  // "CREATE INDEX [i] ON [t]([])" is 27 characters; the column name fills the line to the limit.
  auto line = index({""});
  // The name has 80 - 27 = 53 characters, so the line is exactly 80 long and still counts as
  // fitting. The limit equals the SQLMaxLineWidth that the fixture sets.
  line->Columns().First()->SetColumnName(QString(80 - 27, u'c'));
  EXPECT_EQ(line->Text().size(), 80);
  EXPECT_FALSE(line->Text().contains(u'\n'));
  // One more character makes 81, and ON moves to the next line.
  line->Columns().First()->SetColumnName(QString(81 - 27, u'c'));
  EXPECT_TRUE(line->Text().startsWith(Q("CREATE INDEX [i]\nON [t]([")));
}

TEST_F(SQLStatementsTest, CreateView) {
  TCreateViewStmt view;
  view.SetViewName(QStringLiteral("v"));
  // A new view already owns a select statement, so callers can fill it in without creating one.
  EXPECT_NE(view.SelectStmt(), nullptr);
  // The raw SQL and the select model exclude each other. Setting the text drops the model, so a
  // pointer taken from SelectStmt() before this call must not be used after it.
  view.SetSelectSQL(QStringLiteral("SELECT 1"));
  EXPECT_EQ(view.SelectStmt(), nullptr);
  // Raw SQL is followed by a break and two blanks, which a written model does not have.
  EXPECT_EQ(view.Text(), Q("CREATE VIEW [v]\nAS\nSELECT 1\n  "));

  // The other direction: setting a model clears the raw text, so just one of the two can be
  // written.
  view.SetSelectStmt(Select(Core({"a", "b"}, "t")));
  EXPECT_TRUE(view.SelectSQL().isEmpty());
  view.SetTemp(true);
  view.SetDatabaseName(QStringLiteral("temp"));
  view.SetColumns({QStringLiteral("x"), QStringLiteral("y")});
  EXPECT_EQ(view.Text(), Q("CREATE TEMP VIEW [temp].[v](\n  [x], \n  [y])\nAS\nSELECT \n       [a], \n       [b]\n"
                           "FROM   [t]"));
  // One column stays in the line of the view name, two get lines of their own.
  view.SetColumns({QStringLiteral("x")});
  view.SetTemporary(true);
  EXPECT_TRUE(view.Text().startsWith(Q("CREATE TEMPORARY VIEW [temp].[v]([x])\nAS\n")));
}

TEST_F(SQLStatementsTest, CreateTrigger) {
  TCreateTriggerStmt trigger;
  trigger.SetTriggerName(QStringLiteral("tr"));
  trigger.SetTableName(QStringLiteral("t"));
  trigger.SetDatabaseName(QStringLiteral("s"));
  trigger.SetWhenClause(QStringLiteral("before"));
  trigger.SetDatabaseEvent(QStringLiteral("update of"));
  trigger.Columns() << QStringLiteral("a") << QStringLiteral("b");
  trigger.SetTriggerAction(QStringLiteral("for each row"));
  trigger.SetWhenExpression(E("new . a > 0"));
  // A raw body is not parsed, just indented by two. The second line already has two blanks and
  // therefore ends up with four.
  trigger.SetTriggerBody(QStringLiteral("this is no statement\n  at all"));
  // The check looks for statements in the model, so a body that exists as raw text alone is
  // reported as not valid.
  EXPECT_FALSE(trigger.HasValidBody());
  // Without the temporary flag the schema belongs to the trigger name and the table is written
  // alone.
  EXPECT_EQ(trigger.Text(), Q("CREATE TRIGGER [s].[tr] BEFORE UPDATE OF [a], [b] ON [t] FOR EACH ROW WHEN [new].[a] > 0"
                              "\nBEGIN\n  this is no statement\n    at all\nEND"));

  // TEMPORARY wins over TEMP here too. It also moves the schema from the trigger to the table:
  // [tr] ... ON [s].[t].
  trigger.SetTemporary(true);
  trigger.SetTemp(true);
  trigger.SetDatabaseEvent(QStringLiteral("DELETE"));
  trigger.SetWhenClause(QString());
  trigger.SetTriggerAction(QString());
  // An expression without items counts as no condition, so WHEN is left out instead of standing
  // there with nothing behind it.
  trigger.SetWhenExpression(std::make_unique<TExpr>());
  trigger.Statements().Add(Select(Core({"1"})));
  EXPECT_TRUE(trigger.HasValidBody());
  EXPECT_EQ(trigger.Text(), Q("CREATE TEMPORARY TRIGGER [tr] DELETE ON [s].[t]\nBEGIN\n  SELECT 1;\nEND"));
  // The raw body went with the first statement added.
  trigger.Statements().Delete(0);
  // Deleting the last statement does not bring the raw text back. What remains is an empty body
  // made of a single break.
  EXPECT_EQ(trigger.TriggerBody(), Q("\n"));

  // With TEMP alone the schema goes back to the trigger name, so the move depends on the temporary
  // flag and not on TEMP.
  trigger.SetTemporary(false);
  EXPECT_TRUE(trigger.Text().startsWith(Q("CREATE TEMP TRIGGER [s].[tr] DELETE ON [t]")));
}

TEST_F(SQLStatementsTest, VirtualTableDropAndAlter) {
  // Module arguments are free text whose meaning belongs to the module, so "filename=data.csv" is
  // written without quotes.
  auto virtualTable = [](std::initializer_list<const char*> arguments) {
    auto stmt = std::make_unique<TCreateVirtualTableStmt>();
    stmt->SetTableName(QStringLiteral("v"));
    stmt->SetModuleName(QStringLiteral("fts5"));
    for (const char* argument : arguments)
      stmt->Arguments() << Q(argument);
    return stmt;
  };
  // Takes a function that sets up the statement, so a case names just the flags for its own
  // action. The flags choose the branch: add, drop or rename.
  auto alter = [](std::function<void(TAlterTableStmt&)> setUp) {
    auto stmt = std::make_unique<TAlterTableStmt>();
    stmt->SetTableName(QStringLiteral("t"));
    setUp(*stmt);
    return stmt;
  };
  // Sets what the drop statements have in common. The object name belongs to the derived classes,
  // so a case must set it before it hands the statement over as the base type.
  auto drop = [](std::unique_ptr<TDropStmt> stmt, bool ifExists) {
    stmt->SetDatabaseName(QStringLiteral("main"));
    stmt->SetIfExists(ifExists);
    return stmt;
  };
  ExpectTexts({
      {"two arguments",
       [&] {
         return virtualTable({"a", "b"});
       },
       "CREATE VIRTUAL TABLE [v] USING [fts5](\n  a, \n  b)"},
      {"one argument", [&] { return virtualTable({"filename=data.csv"}); },
       "CREATE VIRTUAL TABLE [v] USING [fts5](filename=data.csv)"},
      {"drop table",
       [&] {
         auto stmt = std::make_unique<TDropTableStmt>();
         stmt->SetTableName(QStringLiteral("t"));
         return drop(std::move(stmt), true);
       },
       "DROP TABLE IF EXISTS [main].[t]"},
      {"drop index",
       [&] {
         auto stmt = std::make_unique<TDropIndexStmt>();
         stmt->SetIndexName(QStringLiteral("i"));
         return drop(std::move(stmt), false);
       },
       "DROP INDEX [main].[i]"},
      {"drop trigger",
       [&] {
         auto stmt = std::make_unique<TDropTriggerStmt>();
         stmt->SetTriggerName(QStringLiteral("tr"));
         return drop(std::move(stmt), false);
       },
       "DROP TRIGGER [main].[tr]"},
      {"drop view",
       [&] {
         auto stmt = std::make_unique<TDropViewStmt>();
         stmt->SetViewName(QStringLiteral("v"));
         return drop(std::move(stmt), false);
       },
       "DROP VIEW [main].[v]"},
      {"drop column as stored",
       [&] {
         return alter([](TAlterTableStmt& s) {
           s.SetIsDropColumn(true);
           // UseColumn adds the optional word COLUMN. The name of a dropped column is written bare
           // when it is a single name.
           s.SetUseColumn(true);
           s.SetColumnName(QStringLiteral("c"));
         });
       },
       "ALTER TABLE [t] DROP COLUMN c"},
      {"drop column from code",
       [&] {
         return alter([](TAlterTableStmt& s) {
           s.SetIsDropColumn(true);
           // This is no single name, so it is bracketed and the statement keeps one column to
           // drop.
           s.SetColumnName(QStringLiteral("c; DROP TABLE x"));
         });
       },
       "ALTER TABLE [t] DROP [c; DROP TABLE x]"},
      {"rename column",
       [&] {
         return alter([](TAlterTableStmt& s) {
           s.SetIsRename(true);
           // An old column name makes it a column rename. The next case gives just a new table
           // name and gets RENAME TO. Both names are quoted here, unlike the bare name of DROP
           // COLUMN.
           s.SetOldColumnName(QStringLiteral("a"));
           s.SetNewColumnName(QStringLiteral("b"));
         });
       },
       "ALTER TABLE [t] RENAME [a] TO [b]"},
      {"rename table",
       [&] {
         return alter([](TAlterTableStmt& s) {
           s.SetIsRename(true);
           s.SetDatabaseName(QStringLiteral("main"));
           s.SetNewTableName(QStringLiteral("u"));
         });
       },
       "ALTER TABLE [main].[t] RENAME TO [u]"},
      {"add column",
       [&] {
         return alter([](TAlterTableStmt& s) {
           s.SetIsAddColumn(true);
           s.SetUseColumn(true);
           // The definition is written by the column class, so the constraints and types tested
           // above come out the same way in ALTER TABLE.
           s.SetColumnDef(Column("c", {"INT"}));
         });
       },
       "ALTER TABLE [t] ADD COLUMN [c] INT"},
      {"no action", [&] { return alter([](TAlterTableStmt&) {}); }, "ALTER TABLE [t]"},
  });
}

// ---- Transactions, ATTACH, PRAGMA, maintenance ---------------------------------------------------

TEST_F(SQLStatementsTest, ShortStatements) {
  ExpectTexts({
      {"begin",
       [] {
         auto stmt = std::make_unique<TBeginStmt>();
         stmt->SetTransactionKind(QStringLiteral("immediate"));
         // FullForm brings out the optional word. For BEGIN, COMMIT and ROLLBACK that is
         // TRANSACTION, for RELEASE further down it is SAVEPOINT.
         stmt->SetFullForm(true);
         return stmt;
       },
       "BEGIN IMMEDIATE TRANSACTION"},
      {"end",
       [] {
         auto stmt = std::make_unique<TCommitStmt>();
         // COMMIT and END are one class; the command chooses the word, and COMMIT is what a fresh
         // object writes.
         stmt->SetSQLCommand(scEnd);
         return stmt;
       },
       "END"},
      {"commit transaction",
       [] {
         auto stmt = std::make_unique<TCommitStmt>();
         stmt->SetFullForm(true);
         return stmt;
       },
       "COMMIT TRANSACTION"},
      {"rollback", [] { return std::make_unique<TRollbackStmt>(); }, "ROLLBACK "},
      {"rollback to savepoint",
       [] {
         auto stmt = std::make_unique<TRollbackStmt>();
         stmt->SetSavepointName(QStringLiteral("s"));
         // ROLLBACK has two optional words, so it needs two flags: this one for SAVEPOINT,
         // FullForm for TRANSACTION. Without a savepoint name the text ends in a blank, as the
         // case above shows.
         stmt->SetFullSavepoint(true);
         stmt->SetFullForm(true);
         return stmt;
       },
       "ROLLBACK TRANSACTION TO SAVEPOINT [s]"},
      {"savepoint",
       [] {
         auto stmt = std::make_unique<TSavepointStmt>();
         stmt->SetSavepointName(QStringLiteral("s"));
         return stmt;
       },
       "SAVEPOINT [s]"},
      {"release",
       [] {
         auto stmt = std::make_unique<TReleaseStmt>();
         stmt->SetSavepointName(QStringLiteral("s"));
         stmt->SetFullForm(true);
         return stmt;
       },
       "RELEASE SAVEPOINT [s]"},
      {"detach",
       [] {
         auto stmt = std::make_unique<TDetachStmt>();
         stmt->SetDatabaseName(QStringLiteral("aux"));
         return stmt;
       },
       "DETACH [aux]"},
      {"vacuum into",
       [] {
         auto stmt = std::make_unique<TVacuumStmt>();
         stmt->SetSchemaName(QStringLiteral("main"));
         // SetFileName takes SQL text, so the caller supplies the apostrophes.
         stmt->SetFileName(QStringLiteral("'f.db'"));
         return stmt;
       },
       "VACUUM [main] INTO 'f.db'"},
      {"vacuum into a path from code",
       [] {
         auto stmt = std::make_unique<TVacuumStmt>();
         // The raw setter takes a plain path, puts it in apostrophes and doubles the one inside:
         // it's becomes it''s.
         stmt->SetRawFileName(QStringLiteral("/tmp/it's.db"));
         return stmt;
       },
       "VACUUM INTO '/tmp/it''s.db'"},
      {"analyze",
       [] {
         auto stmt = std::make_unique<TAnalyzeStmt>();
         stmt->SetDatabaseName(QStringLiteral("s"));
         stmt->SetTableName(QStringLiteral("t"));
         return stmt;
       },
       "ANALYZE [s].[t]"},
      {"analyze alone", [] { return std::make_unique<TAnalyzeStmt>(); }, "ANALYZE "},
      {"reindex",
       [] {
         auto stmt = std::make_unique<TReindexStmt>();
         stmt->SetDatabaseName(QStringLiteral("main"));
         stmt->SetObjectName(QStringLiteral("i"));
         return stmt;
       },
       "REINDEX [main].[i]"},
  });
  // Here the kind is given in upper case and comes out lower, so it follows the keyword setting
  // and not its own spelling.
  SQLKeywordCase = lcLowerCase;
  TBeginStmt begin;
  begin.SetTransactionKind(QStringLiteral("DEFERRED"));
  EXPECT_EQ(begin.Text(), Q("begin deferred"));
}

TEST_F(SQLStatementsTest, ExplainWritesTheStatementsOwnLayout) {
  TExplainStmt explain;
  // Without a statement just the word and its blank are written.
  EXPECT_EQ(explain.Text(), Q("EXPLAIN "));
  explain.SetQueryPlan(true);
  explain.SetStatement(Select(Core({"a", "b"}, "t")));
  // The statement keeps its own layout: its columns stand at 7 and are not moved to the right by
  // the words before SELECT.
  EXPECT_EQ(explain.Text(), Q("EXPLAIN QUERY PLAN SELECT \n       [a], \n       [b]\nFROM   [t]"));
}

TEST_F(SQLStatementsTest, AttachWritesKeyAsBlobLiteralAndShowsItMasked) {
  TAttachStmt attach;
  attach.SetFullForm(true);
  attach.SetFileName(QStringLiteral("'a.db'"));
  attach.SetDatabaseName(QStringLiteral("aux"));
  EXPECT_EQ(attach.Text(), Q("ATTACH DATABASE 'a.db' AS [aux]"));

  // The key arrives as SQL text. A string literal loses its apostrophes and its characters become
  // bytes, which are then written in hexadecimal, here 70 and 77.
  attach.SetEncryptionKey(QStringLiteral("'pw'"));
  EXPECT_EQ(attach.EncryptionKey(), QByteArray("pw"));
  EXPECT_EQ(attach.Text(), Q("ATTACH DATABASE 'a.db' AS [aux] KEY x'7077'"));
  // The masked text is the form for display. It shows that a key is set and nothing of its value
  // or length.
  EXPECT_EQ(attach.MaskedText(), Q("ATTACH DATABASE 'a.db' AS [aux] KEY '***'"));
  // A blob literal is decoded to its bytes, 0A and 1B, and not taken as the characters of the
  // literal. The digits come out in upper case whatever was given.
  attach.SetEncryptionKey(QStringLiteral("x'0a1b'"));
  EXPECT_EQ(attach.Text(), Q("ATTACH DATABASE 'a.db' AS [aux] KEY x'0A1B'"));
  // Text without quotes is taken as the key itself and stored in UTF-8.
  attach.SetEncryptionKey(QStringLiteral("\xC3\xA9"));
  EXPECT_EQ(attach.EncryptionKey(), QStringLiteral("\xC3\xA9").toUtf8());

  // An empty key removes the KEY clause, so the following texts end after the schema name.
  attach.SetEncryptionKey(QByteArray());
  attach.SetFullForm(false);
  attach.SetRawFileName(QStringLiteral("/data/it's.db"));
  EXPECT_EQ(attach.Text(), Q("ATTACH '/data/it''s.db' AS [aux]"));
  // A path handed in without quotes still becomes one literal; parameters stay parameters.
  attach.SetFileName(QStringLiteral("x.db' AS y; --"));
  // The apostrophe in the middle is doubled, so the rest of the text stays inside the file name
  // literal.
  EXPECT_EQ(attach.Text(), Q("ATTACH 'x.db'' AS y; --' AS [aux]"));
  attach.SetFileName(QStringLiteral(":file"));
  EXPECT_EQ(attach.Text(), Q("ATTACH :file AS [aux]"));
}

TEST_F(SQLStatementsTest, PragmaValues) {
  struct {
    const char* schema;
    // Written bare as long as it is a single name, otherwise in brackets.
    const char* name;
    // Integers, negative and hexadecimal ones included, are written as they are. The number of
    // twenty nines does not fit into 64 bits and is written as a string. Other words get
    // apostrophes, while values that are properly quoted keep their form. "a"b" is not, so all of
    // it becomes one string literal. An empty value writes the name alone.
    const char* value;
    // Chooses between name(value) and name = value; the treatment of the value is the same for
    // both.
    bool paren;
    const char* expected;
  } cases[] = {
      {"", "cache_size", "-2000", false, "PRAGMA cache_size = -2000"},
      {"", "journal_mode", "wal", false, "PRAGMA journal_mode = 'wal'"},
      {"", "journal_mode", "'wal'", false, "PRAGMA journal_mode = 'wal'"},
      {"", "user_version", "0x1F", false, "PRAGMA user_version = 0x1F"},
      {"", "user_version", "99999999999999999999", false, "PRAGMA user_version = '99999999999999999999'"},
      {"main", "page_size", "", false, "PRAGMA [main].page_size"},
      {"", "table_info", "t", true, "PRAGMA table_info('t')"},
      {"", "table_info", "it's", true, "PRAGMA table_info('it''s')"},
      {"", "table_info", "\"t\"", true, "PRAGMA table_info(\"t\")"},
      {"", "table_info", "[t]", true, "PRAGMA table_info([t])"},
      {"", "table_info", "\"a\"b\"", true, "PRAGMA table_info('\"a\"b\"')"},
      {"", "table_info; DROP TABLE t", "", false, "PRAGMA [table_info; DROP TABLE t]"},
  };
  for (const auto& c : cases) {
    TPragmaStmt pragma;
    pragma.SetDatabaseName(Q(c.schema));
    pragma.SetPragmaName(Q(c.name));
    pragma.SetValue(Q(c.value));
    pragma.SetUseParen(c.paren);
    EXPECT_EQ(pragma.Text(), Q(c.expected));
  }
}

// ---- The engine reads what the classes write -----------------------------------------------------

TEST_F(SQLStatementsTest, TheEngineRunsTheWrittenStatements) {
  // The writer now uses double quotes, so the run also covers the pair that the text comparisons
  // above leave aside.
  SetQuoteChars(qcDoubleQuotes);
  TTempDatabase db;
  // The statements run in the order in which they are added, so a new one has to come after what
  // it uses and before the drops at the end.
  std::vector<std::unique_ptr<TSQLStmt>> script;

  auto parent = std::make_unique<TCreateTableStmt>();
  parent->SetTableName(QStringLiteral("p"));
  auto id = parent->ColumnDefs().Add(Column("id", {"INTEGER"}));
  id->SetPrimaryKey(true);
  // SQLite accepts AUTOINCREMENT just for an INTEGER PRIMARY KEY, and a DESC key does not count as
  // one. The direction therefore has to be ASC here.
  id->SetPrimaryKeyOrderDir(QStringLiteral("ASC"));
  id->SetPrimaryKeyAutoincrement(true);
  script.push_back(std::move(parent));

  auto table = std::make_unique<TCreateTableStmt>();
  table->SetTableName(QStringLiteral("t"));
  auto a = table->ColumnDefs().Add(Column("a", {"TEXT"}));
  a->SetNotNull(true);
  a->SetDefaultValue(QStringLiteral("'x'"));
  a->SetCollateValue(QStringLiteral("NOCASE"));
  a->SetUnique(true);
  auto b = table->ColumnDefs().Add(Column("b", {"numeric"}));
  b->TypeName().SetSize(QStringLiteral("10"));
  b->TypeName().SetScale(QStringLiteral("2"));
  // Written as DEFAULT (-1), with the parentheses that the writer adds for a signed number.
  b->SetDefaultValue(QStringLiteral("-1"));
  auto checkB = b->CheckConstraints().Add(std::make_unique<TCheckConstraint>(QStringLiteral("ck")));
  // Long enough to be broken over several lines, so the engine also has to read the broken layout
  // inside CHECK( ).
  checkB->SetExpr(E("b > -100 AND b < 100000 OR b IS NULL AND a <> 'some_long_literal_text'"));
  auto c = table->ColumnDefs().Add(Column("c", {"INTEGER"}));
  // Plain text with a bare column name; the engine computes c from b, so the insert below must not
  // name c.
  c->SetGeneratedExpr(QStringLiteral("b * 2"));
  c->SetGeneratedStorage(QStringLiteral("VIRTUAL"));
  auto d = table->ColumnDefs().Add(Column("d", {"INTEGER"}));
  auto reference = d->ForeignKeys().Add(std::make_unique<TForeignKeyColumnConstraint>());
  reference->SetForeignKeyClause(References("p", {"id"}));
  // The clause already belongs to the constraint, so it is changed through its owner.
  reference->ForeignKeyClause()->SetOnDeleteAction(QStringLiteral("SET NULL"));
  table->PrimaryKeyColumns().Add(IndexColumn("a"));
  // A second foreign key on the same column d: one comes from the column and one from the table,
  // so both written forms reach the engine.
  auto foreignKey = table->ForeignKeys().Add(std::make_unique<TForeignKeyTableConstraint>(QStringLiteral("fk")));
  foreignKey->Columns() << QStringLiteral("d");
  foreignKey->SetForeignKeyClause(References("p", {"id"}));
  foreignKey->ForeignKeyClause()->SetDeferrable(QStringLiteral("DEFERRABLE"));
  foreignKey->ForeignKeyClause()->SetInitially(QStringLiteral("DEFERRED"));
  table->UniqueConstraints().Add(std::make_unique<TUniqueTableConstraint>())->Columns().Add(IndexColumn("b"));
  // STRICT tables accept a short list of type names, and numeric(10, 2) is not among them.
  table->SetStrict(false);
  // A table without rowid must have a primary key, which the key on a above provides.
  table->SetWithoutRowid(true);
  script.push_back(std::move(table));

  auto index = std::make_unique<TCreateIndexStmt>();
  index->SetIndexName(QStringLiteral("i"));
  index->SetTableName(QStringLiteral("t"));
  // Collation and direction together with the WHERE below make a partial index with each optional
  // part present.
  index->Columns().Add(IndexColumn("b", "BINARY", "desc"));
  index->SetWhere(E("b > 0"));
  script.push_back(std::move(index));

  auto view = std::make_unique<TCreateViewStmt>();
  view->SetViewName(QStringLiteral("v"));
  view->SetColumns({QStringLiteral("x"), QStringLiteral("y")});
  // The raw SELECT returns two columns, as many as the view names; SQLite reports a difference
  // when the view is used.
  view->SetSelectSQL(QStringLiteral("SELECT a, b FROM t"));
  script.push_back(std::move(view));

  auto trigger = std::make_unique<TCreateTriggerStmt>();
  trigger->SetTriggerName(QStringLiteral("tr"));
  trigger->SetTableName(QStringLiteral("t"));
  trigger->SetWhenClause(QStringLiteral("AFTER"));
  trigger->SetDatabaseEvent(QStringLiteral("UPDATE OF"));
  trigger->Columns() << QStringLiteral("b");
  trigger->SetTriggerAction(QStringLiteral("FOR EACH ROW"));
  trigger->SetWhenExpression(E("new . b > 1"));
  trigger->SetTriggerBody(QStringLiteral("SELECT 1;"));
  // Adding a statement discards the raw body set one line above, so the trigger is written from
  // the model with SELECT 1 as its body.
  trigger->Statements().Add(Select(Core({"1"})));
  script.push_back(std::move(trigger));

  auto insert = std::make_unique<TInsertStmt>();
  insert->SetTableName(QStringLiteral("t"));
  insert->Columns() << QStringLiteral("a") << QStringLiteral("b");
  // The row leaves out d, which becomes NULL, so neither foreign key needs a row in p. The value 5
  // also satisfies the check on b.
  insert->SetSelectStmt(Values({"'k'", "5"}));
  auto upsert = insert->UpsertClauses().Add(std::make_unique<TUpsertClause>());
  auto target = std::make_unique<TIndexColumnList>();
  // The conflict target must match a unique key of the table; a is the primary key, so it does.
  target->Add(IndexColumn("a"));
  upsert->SetIndexedColumns(std::move(target));
  auto set = std::make_unique<TUpdateItemList>();
  set->Add(Assign("b", "excluded . b"));
  upsert->SetUpdateList(std::move(set));
  upsert->SetUpdateWhereExpr(E("b < 100"));
  auto returning = std::make_unique<TReturningClause>();
  returning->ReturningTerms().Add(std::make_unique<TReturningTerm>())->SetAll(true);
  insert->SetReturningClause(std::move(returning));
  script.push_back(std::move(insert));

  auto update = std::make_unique<TUpdateStmt>();
  update->SetUpdateKind(QStringLiteral("UPDATE OR IGNORE"));
  update->SetQualifiedTableName(Target("t"));
  auto pair = update->UpdateList().Add(std::make_unique<TUpdateItem>());
  pair->SetUseColumnList(true);
  pair->Columns() << QStringLiteral("a") << QStringLiteral("b");
  // The number of values must equal the number of columns on the left, two each.
  pair->Values().Add(E("( 'm' , 6 )"));
  // Nothing is ever inserted into p, so joining with it finds no row: the statement is parsed and
  // run but changes nothing.
  update->SetJoinSource(From(Table("p")));
  update->SetWhereExpression(E("t . a = 'k'"));
  script.push_back(std::move(update));

  auto remove = std::make_unique<TDeleteStmt>();
  remove->SetQualifiedTableName(Target("t"));
  // No row has this value, so the point is that the engine accepts the text.
  remove->SetWhereExpression(E("a = 'zz'"));
  script.push_back(std::move(remove));

  auto alterAdd = std::make_unique<TAlterTableStmt>();
  alterAdd->SetTableName(QStringLiteral("p"));
  alterAdd->SetIsAddColumn(true);
  alterAdd->SetUseColumn(true);
  // The apostrophe makes quoting necessary. Bare, it would open a string literal and the script
  // would fail here.
  alterAdd->SetColumnDef(Column("it's", {"TEXT"}));
  script.push_back(std::move(alterAdd));
  auto alterDrop = std::make_unique<TAlterTableStmt>();
  alterDrop->SetTableName(QStringLiteral("p"));
  alterDrop->SetIsDropColumn(true);
  // Drops the column just added, so this has to follow the ADD. The name must be quoted again on
  // the way out.
  alterDrop->SetColumnName(QStringLiteral("it's"));
  script.push_back(std::move(alterDrop));

  auto pragma = std::make_unique<TPragmaStmt>();
  pragma->SetPragmaName(QStringLiteral("table_info"));
  pragma->SetValue(QStringLiteral("t"));
  pragma->SetUseParen(true);
  script.push_back(std::move(pragma));

  auto attach = std::make_unique<TAttachStmt>();
  attach->SetFullForm(true);
  // The file lies beside the temporary database. Its apostrophe has to be doubled in the literal,
  // or the path would end early.
  attach->SetRawFileName(QFileInfo(db.FileName()).absolutePath() + QStringLiteral("/o'ther.db"));
  attach->SetDatabaseName(QStringLiteral("aux"));
  attach->SetEncryptionKey(QStringLiteral("'pw'"));
  script.push_back(std::move(attach));
  // VACUUM and DETACH do not work inside an open transaction, so both come before BEGIN.
  auto vacuum = std::make_unique<TVacuumStmt>();
  vacuum->SetSchemaName(QStringLiteral("main"));
  vacuum->SetRawFileName(QFileInfo(db.FileName()).absolutePath() + QStringLiteral("/co'py.db"));
  script.push_back(std::move(vacuum));
  auto detach = std::make_unique<TDetachStmt>();
  detach->SetDatabaseName(QStringLiteral("aux"));
  script.push_back(std::move(detach));

  script.push_back(std::make_unique<TBeginStmt>());
  auto savepoint = std::make_unique<TSavepointStmt>();
  savepoint->SetSavepointName(QStringLiteral("s"));
  script.push_back(std::move(savepoint));
  // Rolling back to a savepoint undoes the work since then but keeps the savepoint, so the RELEASE
  // that follows still finds s.
  auto rollbackTo = std::make_unique<TRollbackStmt>();
  rollbackTo->SetSavepointName(QStringLiteral("s"));
  rollbackTo->SetFullSavepoint(true);
  script.push_back(std::move(rollbackTo));
  auto release = std::make_unique<TReleaseStmt>();
  release->SetSavepointName(QStringLiteral("s"));
  script.push_back(std::move(release));
  auto end = std::make_unique<TCommitStmt>();
  // END closes the transaction opened by BEGIN, which shows that both spellings belong together
  // for the engine.
  end->SetSQLCommand(scEnd);
  script.push_back(std::move(end));
  script.push_back(std::make_unique<TAnalyzeStmt>());
  // Names the index, so it must come before the drops.
  auto reindex = std::make_unique<TReindexStmt>();
  reindex->SetObjectName(QStringLiteral("i"));
  script.push_back(std::move(reindex));
  // The casts give the list one element type. The objects are created with new and belong to
  // nobody until emplace_back puts them into the script. The table goes last: dropping it would
  // take its index and trigger along, and IF EXISTS would then hide that their own drops did
  // nothing.
  for (auto* drop : {static_cast<TDropStmt*>(new TDropTriggerStmt), static_cast<TDropStmt*>(new TDropViewStmt),
                     static_cast<TDropStmt*>(new TDropIndexStmt), static_cast<TDropStmt*>(new TDropTableStmt)}) {
    drop->SetIfExists(true);
    script.emplace_back(drop);
  }
  // The names belong to the derived classes, so they are set by position from the end: trigger,
  // view, index, table. The order must match the loop above, and a statement added in between
  // would make these casts wrong.
  static_cast<TDropTriggerStmt&>(*script[script.size() - 4]).SetTriggerName(QStringLiteral("tr"));
  static_cast<TDropViewStmt&>(*script[script.size() - 3]).SetViewName(QStringLiteral("v"));
  static_cast<TDropIndexStmt&>(*script[script.size() - 2]).SetIndexName(QStringLiteral("i"));
  static_cast<TDropTableStmt&>(*script[script.size() - 1]).SetTableName(QStringLiteral("t"));

  // One connection runs the whole script: ATTACH, transactions and savepoints last only as long as it.
  QString text;
  for (const auto& stmt : script)
    text += stmt->Text() + QStringLiteral(";\n");
  // The whole script goes into the failure message, because the engine's error alone does not show
  // which text caused it.
  EXPECT_NO_THROW(db.Exec(text)) << text.toStdString();
  // The copy exists under the name with a single apostrophe, so the doubled one was read back
  // correctly.
  EXPECT_TRUE(QFileInfo::exists(QFileInfo(db.FileName()).absolutePath() + QStringLiteral("/co'py.db")));
  // SQLite adds tables of its own for AUTOINCREMENT and ANALYZE, so tables count just when they
  // are t or p. Views, triggers and indexes count whatever their name, and p must be the one
  // object left.
  EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM sqlite_schema WHERE type <> 'table' OR name IN ('t', 'p')")),
            QStringList{QStringLiteral("p")});
}
