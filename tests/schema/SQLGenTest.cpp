/*
 * Checks the SQL text written from schema items that are built in memory. Most tests fill a table,
 * view or trigger through its setters or the shared fixture helpers and compare the generated
 * statement with an exact string, line breaks and spaces included. The later ones parse the
 * statements back and run them on real engines, then read the catalog to see what was made.
 * Identifier quoting is a global setting read while text is generated, so tests that vary it must
 * set it before building any statement.
 */
#include "Data.QuoteTools.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLGen.h"
#include "SchemaFixtures.h"
#include "TestSupport.h"

namespace {

using SQLGenTest = SchemaTest;

// Gives a table with a name and nothing else, owned by the caller. With no schema in the name, the
// SQLite scripts put it in main.
std::unique_ptr<TSQLiteTableInfo> NewTable(const QString& Name) {
  auto table = std::make_unique<TSQLiteTableInfo>();
  table->SetTableName(Name);
  return table;
}

TEST_F(SQLGenTest, TableScriptWithAutoincrement) {
  auto table = NewTable(QStringLiteral("t"));
  AddField(*table, QStringLiteral("id"), QStringLiteral("INTEGER"));
  AddField(*table, QStringLiteral("name"), QStringLiteral("TEXT"))->SetNotNull(true);
  // The key is held apart from the column, yet a plain one-column key is written with its column.
  // SQLite accepts AUTOINCREMENT in that place and not in a table-level key.
  AddKeyColumn(*table, QStringLiteral("id"))->SetAutoincrement(true);
  EXPECT_EQ(GetCreateTableSQL(table.get(), false),
            QStringLiteral("CREATE TABLE main.t(\n  id INTEGER PRIMARY KEY AUTOINCREMENT, \n  name TEXT NOT NULL)"));
  // The second argument leaves out the constraints: the key and NOT NULL disappear, while names
  // and types stay.
  EXPECT_EQ(GetCreateTableSQL(table.get(), true), QStringLiteral("CREATE TABLE main.t(\n  id INTEGER, \n  name TEXT)"));

  auto single = NewTable(QStringLiteral("s"));
  AddField(*single, QStringLiteral("v"), QStringLiteral("VARCHAR"))->SetSize(QStringLiteral("20"));
  // The word TEMPORARY takes the place of the main prefix. A table with one column also stays on
  // one line, where two or more columns get a line each.
  single->SetIsTemporary(true);
  EXPECT_EQ(GetCreateTableSQL(single.get(), false), QStringLiteral("CREATE TEMPORARY TABLE s(v VARCHAR(20))"));
}

TEST_F(SQLGenTest, DatabaseNeutralTablesAndIndexes) {
  TBaseTableInfo table;
  table.SetTableName(QStringLiteral("t"));
  for (const auto& [name, type, size] : {std::tuple{"a", "INTEGER", ""}, std::tuple{"b", "VARCHAR", "10"}}) {
    auto field = std::make_unique<TBaseFieldInfo>();
    field->SetFieldName(QString::fromLatin1(name));
    field->SetSQLType(QString::fromLatin1(type));
    field->SetSize(QString::fromLatin1(size));
    field->SetNotNull(true);
    // Set on both columns although the expected texts have no DEFAULT: the database-neutral script
    // leaves default values out.
    field->SetDefaultValue(QStringLiteral("1"));
    // The list takes over the item, so the unique pointer lets go of it. The same handover is used
    // for the other items added in these tests.
    table.Fields()->Add(field.release());
  }
  // No schema prefix here, unlike the SQLite scripts. An empty last argument keeps the table's own
  // name, and n in the next call replaces it.
  EXPECT_EQ(GetBaseCreateTableSQL(&table, false, QString()),
            QStringLiteral("CREATE TABLE t(\n  a INTEGER NOT NULL, \n  b VARCHAR(10) NOT NULL)"));
  EXPECT_EQ(GetBaseCreateTableSQL(&table, true, QStringLiteral("n")),
            QStringLiteral("CREATE TABLE n(\n  a INTEGER, \n  b VARCHAR(10))"));
  TBaseIndexInfo index;
  index.SetIndexName(QStringLiteral("ix"));
  index.SetOptions(ixUnique);
  auto column = std::make_unique<TBaseIndexFieldInfo>();
  column->SetFieldName(QStringLiteral("a"));
  column->SetSortOrder(QStringLiteral("DESC"));
  index.IndexFields()->Add(column.release());
  // The name passed last stands for the table in the ON clause as well, so the index follows a
  // renamed copy.
  EXPECT_EQ(GetBaseCreateIndexSQL(&table, &index, QStringLiteral("n")),
            QStringLiteral("CREATE UNIQUE INDEX ix ON n(a DESC)"));
  // An empty schema name is written as main.
  EXPECT_EQ(GetDeleteSQL(QString(), QStringLiteral("t")), QStringLiteral("DELETE FROM\n  main.t"));
  EXPECT_EQ(GetDropTableSQL(QStringLiteral("aux"), QStringLiteral("t")), QStringLiteral("DROP TABLE IF EXISTS aux.t"));
  EXPECT_EQ(GetDropTableItemSQL(&table), QStringLiteral("DROP TABLE IF EXISTS main.t"));
}

TEST_F(SQLGenTest, KeysChooseInlineOrTableForm) {
  struct TCase {
    const char* Name;
    // Setup works on a fresh table with the columns a TEXT and b INT, and Expected is the whole
    // script after it. A collated key column needs the table form, because the column form of
    // PRIMARY KEY has no place for a collation.
    std::function<void(TSQLiteTableInfo&)> Setup;
    const char* Expected;
  } cases[] = {
      {"collated key column",
       [](TSQLiteTableInfo& t) { AddKeyColumn(t, QStringLiteral("a"))->SetCollate(QStringLiteral("NOCASE")); },
       "CREATE TABLE main.t(\n  a TEXT, \n  b INT, \n  PRIMARY KEY(a COLLATE NOCASE))"},
      {"two-column key",
       [](TSQLiteTableInfo& t) {
         // Two key columns cannot be written beside one column, so they go into a clause at the
         // end, in the order they were added and with their own sort order.
         AddKeyColumn(t, QStringLiteral("a"));
         AddKeyColumn(t, QStringLiteral("b"))->SetSortOrder(QStringLiteral("DESC"));
       },
       "CREATE TABLE main.t(\n  a TEXT, \n  b INT, \n  PRIMARY KEY(a, b DESC))"},
      {"key naming no column is kept", [](TSQLiteTableInfo& t) { AddKeyColumn(t, QStringLiteral("gone")); },
       "CREATE TABLE main.t(\n  a TEXT, \n  b INT, \n  PRIMARY KEY(gone))"},
      {"one-column foreign key inline",
       [](TSQLiteTableInfo& t) {
         // The key says B and the column is b. They are matched without regard to letter case, and
         // the reference is written at the column in the column's spelling.
         AddForeignKey(t, {QStringLiteral("B")}, QStringLiteral("p"), {QStringLiteral("id")})
             ->SetOnDeleteAction(QStringLiteral("CASCADE"));
       },
       "CREATE TABLE main.t(\n  a TEXT, \n  b INT REFERENCES p(id) ON DELETE CASCADE)"},
      {"two-column foreign key",
       [](TSQLiteTableInfo& t) {
         // A key over two columns becomes a table clause, and the constraint name goes in front of
         // it.
         AddForeignKey(t, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("p"),
                       {QStringLiteral("x"), QStringLiteral("y")})
             ->SetConstraintName(QStringLiteral("fk"));
       },
       "CREATE TABLE main.t(\n  a TEXT, \n  b INT, \n  CONSTRAINT fk FOREIGN KEY(a, b) REFERENCES p(x, y))"},
      {"foreign key naming no column is kept",
       [](TSQLiteTableInfo& t) { AddForeignKey(t, {QStringLiteral("gone")}, QStringLiteral("p")); },
       "CREATE TABLE main.t(\n  a TEXT, \n  b INT, \n  FOREIGN KEY(gone) REFERENCES p)"},
      {"check and unique constraints",
       [](TSQLiteTableInfo& t) {
         // A check belongs to no column and therefore stands after them. The conflict clause given
         // to the unique constraint follows its column list.
         auto check = std::make_unique<TSQLiteCheckConstraintInfo>();
         check->SetExpression(QStringLiteral("b > 0"));
         t.CheckConstraints()->Add(check.release());
         AddUnique(t, {QStringLiteral("a"), QStringLiteral("b")})->SetConflictClause(QStringLiteral("IGNORE"));
       },
       "CREATE TABLE main.t(\n  a TEXT, \n  b INT, \n  CHECK(b > 0), \n  UNIQUE(a, b) ON CONFLICT IGNORE)"},
  };
  for (const TCase& c : cases) {
    auto table = NewTable(QStringLiteral("t"));
    AddField(*table, QStringLiteral("a"), QStringLiteral("TEXT"));
    AddField(*table, QStringLiteral("b"), QStringLiteral("INT"));
    c.Setup(*table);
    EXPECT_EQ(GetCreateTableSQL(table.get(), false), QString::fromLatin1(c.Expected)) << c.Name;
  }
}

TEST_F(SQLGenTest, AutoincrementIsNeverDroppedSilently) {
  auto table = NewTable(QStringLiteral("t"));
  // SQLite accepts AUTOINCREMENT on a column of type INTEGER, and int is not taken for it. The
  // script keeps both words as they were set.
  AddField(*table, QStringLiteral("id"), QStringLiteral("int"));
  AddKeyColumn(*table, QStringLiteral("id"))->SetAutoincrement(true);
  // Written, so that the engine names the wrong type instead of a rebuild losing the setting.
  EXPECT_EQ(GetCreateTableSQL(table.get(), false),
            QStringLiteral("CREATE TABLE main.t(id int PRIMARY KEY AUTOINCREMENT)"));
  // The column is added first, so that the second key column names one that exists and the
  // exception comes from the key alone.
  AddField(*table, QStringLiteral("b"), QStringLiteral("INT"));
  // A second key column leaves no place for it: the table's script rebuild reports that at once.
  EXPECT_THROW(AddKeyColumn(*table, QStringLiteral("b")), EInvalidOperation);
  // The key column stays in the list although adding it raised, so asking for the script again
  // meets the same two-column key.
  EXPECT_THROW(GetCreateTableSQL(table.get(), false), EInvalidOperation);
  // Without constraints there is no key to write, and so nothing to refuse.
  EXPECT_NO_THROW(GetCreateTableSQL(table.get(), true));
}

TEST_F(SQLGenTest, IndexLayouts) {
  auto table = NewTable(QStringLiteral("t"));
  // The table has no columns at all: the index script writes the names it holds and does not look
  // them up in the table.
  TSQLiteIndexInfo* index = AddIndex(*table, QStringLiteral("ix"), {QStringLiteral("a")});
  EXPECT_EQ(GetCreateIndexSQL(table.get(), index), QStringLiteral("CREATE INDEX main.ix ON t(a)"));
  // A condition alone is enough to change the layout from one line to several, even with one
  // indexed column.
  index->SetWhere(QStringLiteral("a > 0"));
  EXPECT_EQ(GetCreateIndexSQL(table.get(), index), QStringLiteral("CREATE INDEX main.ix\nON t(a)\nWHERE\n  a > 0"));
  // Clearing the condition takes the WHERE clause out again, so the next text shows what a second
  // column does to the layout.
  index->SetWhere(QString());
  index->SetUnique(true);
  auto second = std::make_unique<TSQLiteIndexFieldInfo>();
  // This item holds an expression in place of a column name. It is formatted on the way out, so
  // lower(b) appears as LOWER (b).
  second->SetExpression(QStringLiteral("lower(b)"));
  second->SetSortOrder(QStringLiteral("DESC"));
  index->IndexFields()->Add(second.release());
  EXPECT_EQ(GetCreateIndexSQL(table.get(), index),
            QStringLiteral("CREATE UNIQUE INDEX main.ix\nON t(\n  a, \n  LOWER (b) DESC)"));
  EXPECT_EQ(GetDropIndexSQL(table.get(), index), QStringLiteral("DROP INDEX main.ix"));
}

TEST_F(SQLGenTest, TriggersAndTheTableScript) {
  auto table = NewTable(QStringLiteral("t"));
  AddField(*table, QStringLiteral("a"), QStringLiteral("INT"));
  TSQLiteTriggerInfo* trigger =
      AddTrigger(*table, QStringLiteral("tr"), QStringLiteral("INSERT"), QStringLiteral("SELECT 1;"));
  EXPECT_EQ(GetTableTriggerSQL(table.get(), trigger),
            QStringLiteral("CREATE TRIGGER main.tr AFTER INSERT ON t\nBEGIN\n  SELECT 1;\nEND"));
  // A temporary trigger lives outside main, so its own name loses the schema and the table it
  // watches gains one: ON t becomes ON main.t.
  trigger->SetIsTemporary(true);
  trigger->SetTriggerAction(QStringLiteral("FOR EACH ROW"));
  trigger->SetWhenExpression(QStringLiteral("new.a > 1"));
  EXPECT_EQ(GetTableTriggerSQL(table.get(), trigger),
            QStringLiteral("CREATE TEMPORARY TRIGGER tr AFTER INSERT ON main.t FOR EACH ROW WHEN new.a > 1\nBEGIN\n  "
                           "SELECT 1;\nEND"));
  EXPECT_EQ(GetDropTableTriggerSQL(table.get(), trigger), QStringLiteral("DROP TRIGGER main.tr"));
  // A body of nothing but white space counts as no body, and the trigger then gives an empty text
  // instead of a statement.
  trigger->SetTriggerBody(QStringLiteral(" \n\t"));
  EXPECT_EQ(GetTableTriggerSQL(table.get(), trigger), QString());
  AddIndex(*table, QStringLiteral("ix"), {QStringLiteral("a")});
  // The table script joins table, index and trigger, each closed with a semicolon. The trigger
  // still has its blank body, so it adds nothing but its semicolon, which an SQLite script may
  // contain as an empty statement.
  EXPECT_EQ(GetTableGeneratedSQL(table.get()),
            QStringLiteral("CREATE TABLE main.t(a INT);\n\nCREATE INDEX main.ix ON t(a);\n\n;"));
}

TEST_F(SQLGenTest, ViewsVirtualTablesAndPlainStatements) {
  TSQLiteViewInfo view;
  view.SetViewName(QStringLiteral("v"));
  view.SetColumns({QStringLiteral("x")});
  // A query that parses is laid out anew, with keywords in capitals and the FROM clause on its own
  // line.
  view.SetAsClause(QStringLiteral("select a from t"));
  EXPECT_EQ(GetCreateViewSQL(&view), QStringLiteral("CREATE VIEW main.v(x)\nAS\nSELECT a\nFROM   t"));
  // A text that does not parse is written as it stands, so the view's definition is kept and not
  // lost.
  view.SetAsClause(QStringLiteral("not a query"));
  EXPECT_EQ(GetCreateViewSQL(&view), QStringLiteral("CREATE VIEW main.v(x)\nAS\nnot a query"));
  EXPECT_EQ(view.GeneratedSQL(), QStringLiteral("CREATE VIEW main.v(x)\nAS\nnot a query;"));
  EXPECT_EQ(GetDropViewSQL(&view), QStringLiteral("DROP VIEW IF EXISTS main.v"));

  TSQLiteVirtualTableInfo vt;
  // The schema is part of the held name, and the generators for virtual tables write it in place
  // of main.
  vt.SetTableName(QStringLiteral("aux.ft"));
  vt.SetModuleName(QStringLiteral("fts4"));
  // Arguments are held one to a line. The line break at the end does not make a third, empty
  // argument.
  vt.SetModuleArguments(QStringLiteral("a\nb\n"));
  EXPECT_EQ(GetCreateVirtualTableSQL(&vt), QStringLiteral("CREATE VIRTUAL TABLE aux.ft USING fts4(\n  a, \n  b)"));
  EXPECT_EQ(GetDropVirtualTableSQL(&vt), QStringLiteral("DROP TABLE IF EXISTS aux.ft"));
  EXPECT_EQ(GetDeleteVirtualTableSQL(&vt), QStringLiteral("DELETE FROM\n  aux.ft"));
  // RENAME TO takes a bare name in SQLite, so the schema is cut from other.n and n is left.
  EXPECT_EQ(GetRenameVirtualTableSQL(&vt, QStringLiteral("other.n")), QStringLiteral("ALTER TABLE aux.ft RENAME TO n"));

  EXPECT_EQ(GetBeginSQL(), QStringLiteral("BEGIN"));
  EXPECT_EQ(GetCommitSQL(), QStringLiteral("COMMIT"));
  EXPECT_EQ(GetSavepointSQL(QStringLiteral("sp")), QStringLiteral("SAVEPOINT sp"));
  EXPECT_EQ(GetRollbackToSQL(QStringLiteral("sp")), QStringLiteral("ROLLBACK TO sp"));
  EXPECT_EQ(GetReleaseSQL(QStringLiteral("sp")), QStringLiteral("RELEASE sp"));

  // A number is written bare, and a text such as UTF-8 is put in single quotes. With an empty
  // value the statement has no equals sign and asks for the setting instead of changing it.
  EXPECT_EQ(GetPragmaSQL(QStringLiteral("main"), QStringLiteral("page_size"), QStringLiteral("4096")),
            QStringLiteral("PRAGMA main.page_size = 4096"));
  EXPECT_EQ(GetPragmaSQL(QStringLiteral("main"), QStringLiteral("encoding"), QStringLiteral("UTF-8")),
            QStringLiteral("PRAGMA main.encoding = 'UTF-8'"));
  // An empty schema name gives no prefix here, in contrast to the table statements, where it means
  // main.
  EXPECT_EQ(GetIntPragmaSQL(QString(), QStringLiteral("user_version"), -3), QStringLiteral("PRAGMA user_version = -3"));
  EXPECT_EQ(GetPragmaSQL(QStringLiteral("main"), QStringLiteral("page_size"), QString()),
            QStringLiteral("PRAGMA main.page_size"));

  TColumnMappingList mappings;
  EXPECT_EQ(GetInsertSelectSQL(QStringLiteral("s"), QStringLiteral("d"), mappings),
            QStringLiteral("INSERT INTO main.d()\nSELECT \nFROM main.s"));
  // Both column lists are written in the order of the mappings, so a goes to x and b goes to y by
  // position.
  for (const auto& [source, dest] : {std::pair{"a", "x"}, std::pair{"b", "y"}}) {
    auto mapping = std::make_unique<TColumnMapping>();
    mapping->SourceField = QString::fromLatin1(source);
    mapping->DestField = QString::fromLatin1(dest);
    mappings.Add(mapping.release());
  }
  EXPECT_EQ(GetInsertSelectSQL(QStringLiteral("s"), QStringLiteral("d"), mappings),
            QStringLiteral("INSERT INTO main.d(x, y)\nSELECT a, b\nFROM main.s"));
}

// A table using every clause the items carry; Modern adds what only newer engines know.
std::unique_ptr<TSQLiteTableInfo> RichTable(bool Modern) {
  auto table = NewTable(QStringLiteral("child"));
  AddField(*table, QStringLiteral("id"), QStringLiteral("INTEGER"));
  // The name contains a space, so it is held with its quotes, and the unique constraint and the
  // index have to refer to it in the same quoted form.
  TSQLiteFieldInfo* name = AddField(*table, QStringLiteral("\"full name\""), QStringLiteral("VARCHAR"));
  name->SetSize(QStringLiteral("40"));
  name->SetNotNull(true);
  name->SetNotNullConflictClause(QStringLiteral("ABORT"));
  name->SetCollateValue(QStringLiteral("NOCASE"));
  name->SetDefaultValue(QStringLiteral("'none'"));
  TSQLiteFieldInfo* price = AddField(*table, QStringLiteral("price"), QStringLiteral("DECIMAL"));
  price->SetSize(QStringLiteral("10"));
  price->SetScale(QStringLiteral("2"));
  price->SetUnique(true);
  price->SetUniqueConstraintName(QStringLiteral("u_price"));
  AddField(*table, QStringLiteral("parent"), QStringLiteral("INT"));
  // The generated column is left out for the keyed engine, which is given the script without it.
  if (Modern) {
    TSQLiteFieldInfo* twice = AddField(*table, QStringLiteral("twice"), QStringLiteral("REAL"));
    twice->SetGeneratedExpr(QStringLiteral("price * 2"));
    twice->SetGeneratedStorage(QStringLiteral("STORED"));
  }
  // Added when all columns are in place. AUTOINCREMENT also has an effect that can be seen in the
  // engine, which the test below looks for.
  AddKeyColumn(*table, QStringLiteral("id"))->SetAutoincrement(true);
  TSQLiteForeignKeyInfo* key =
      AddForeignKey(*table, {QStringLiteral("parent")}, QStringLiteral("par"), {QStringLiteral("pid")});
  key->SetOnDeleteAction(QStringLiteral("SET NULL"));
  key->SetDeferrable(QStringLiteral("DEFERRABLE"));
  key->SetInitially(QStringLiteral("DEFERRED"));
  auto check = std::make_unique<TSQLiteCheckConstraintInfo>();
  check->SetConstraintName(QStringLiteral("positive"));
  check->SetExpression(QStringLiteral("price >= 0"));
  table->CheckConstraints()->Add(check.release());
  AddUnique(*table, {QStringLiteral("\"full name\""), QStringLiteral("parent")});
  // Callers take the indexes by position: this one, with a condition, is item 0 and the two-column
  // one is item 1.
  TSQLiteIndexInfo* index = AddIndex(*table, QStringLiteral("ix_name"), {QStringLiteral("\"full name\"")});
  index->SetWhere(QStringLiteral("price > 0"));
  AddIndex(*table, QStringLiteral("ix_two"), {QStringLiteral("parent"), QStringLiteral("price")});
  // The columns passed last complete the UPDATE OF event. The condition of the inner update ends
  // in AND 0, so it can change no row even when the trigger fires.
  AddTrigger(*table, QStringLiteral("tr_upd"), QStringLiteral("UPDATE OF"),
             QStringLiteral("UPDATE child SET parent = NULL WHERE id = new.id AND 0;"), {QStringLiteral("price")});
  return table;
}

// A generated statement parses, and the parsed statement writes the same text. Expressions held
// as text are re-quoted by the writer when it quotes names, so the texts are compared only when
// names are written as they are held.
TEST_F(SQLGenTest, AViewQueryTheParserCannotReadIsWrittenAsItIs) {
  // The engine takes a string for an alias, a line break and all; the grammar does not.
  const QString query = QStringLiteral("SELECT a AS 'x\ny' FROM t");
  // Makes sure the query really is one the parser refuses. Otherwise the comparison below would
  // test the formatter instead of the text written unchanged.
  ASSERT_EQ(TryParseStatement(query), nullptr);
  TSQLiteViewInfo view;
  view.SetViewName(QStringLiteral("v"));
  view.SetAsClause(query);
  EXPECT_EQ(view.GeneratedSQL(), QStringLiteral("CREATE VIEW main.v\nAS\n") + query + u';');
  TEngineDatabase engine("libsqlite3.so.0");
  ASSERT_TRUE(engine.Available());
  // Running the script shows that the engine accepts the text although the parser does not. Exec
  // gives an empty string when there was no error.
  ASSERT_EQ(engine.Exec(QStringLiteral("CREATE TABLE t(a);") + view.GeneratedSQL()), QString());
  // Stored without the schema the engine strips, the query as it was written.
  EXPECT_EQ(engine.Column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'v'")),
            QStringList{QStringLiteral("CREATE VIEW v\nAS\n") + query});
}

// Takes one statement without its closing semicolon, as the generators return it.
void ExpectRoundTrip(const QString& Statement) {
  std::unique_ptr<TSQLStmt> parsed;
  ASSERT_NO_THROW(parsed = ParseStatement(Statement)) << Statement.toStdString();
  // With the other two quoting modes the check ends at the parse, which must not raise.
  if (SQLIdentifierQuoting == iqNoQuoting) {
    EXPECT_EQ(parsed->Text(), Statement);
  }
}

TEST_F(SQLGenTest, GeneratedStatementsParseBackAndRunOnTheEngines) {
  for (TSQLIdentifierQuoting quoting : {iqNoQuoting, iqAlwaysQuote, iqQuoteIfNeeded}) {
    // Set before any text is made, because the generators and the writer behind Text() both depend
    // on it.
    SQLIdentifierQuoting = quoting;
    auto parent = NewTable(QStringLiteral("par"));
    AddField(*parent, QStringLiteral("pid"), QStringLiteral("INTEGER"));
    AddKeyColumn(*parent, QStringLiteral("pid"));
    TSQLiteViewInfo view;
    view.SetViewName(QStringLiteral("v"));
    view.SetAsClause(QStringLiteral("SELECT id, price FROM child"));
    TSQLiteViewInfo outer;
    // A view over another view, with its own column names. SELECT * gives id and price, which
    // become a and b, so v has to be created before it can be used.
    outer.SetViewName(QStringLiteral("v2"));
    outer.SetColumns({QStringLiteral("a"), QStringLiteral("b")});
    outer.SetAsClause(QStringLiteral("SELECT * FROM v"));

    for (bool modern : {true, false}) {
      auto table = RichTable(modern);
      const QStringList statements = {
          GetCreateTableSQL(parent.get(), false),
          GetCreateTableSQL(table.get(), false),
          GetCreateIndexSQL(table.get(), qobject_cast<TSQLiteIndexInfo*>(table->Indexes()->Items(0))),
          GetCreateIndexSQL(table.get(), qobject_cast<TSQLiteIndexInfo*>(table->Indexes()->Items(1))),
          GetTableTriggerSQL(table.get(), qobject_cast<TSQLiteTriggerInfo*>(table->Triggers()->Items(0))),
          GetCreateViewSQL(&view),
          GetCreateViewSQL(&outer)};
      // Each statement is parsed by itself before the script with all of them is run, so a failure
      // points to the statement concerned.
      for (const QString& statement : statements)
        ExpectRoundTrip(statement);

      // New databases for each pass, since the script creates the same names every time.
      TEngineDatabase system("libsqlite3.so.0");
      TEngineDatabase keyed("libsqlcipher.so.0");
      QList<TEngineDatabase*> engines{&system};
      if (!modern)
        engines.append(&keyed);
      for (TEngineDatabase* engine : engines) {
        ASSERT_TRUE(engine->Available());
        // The order follows what the objects refer to: par, then child with its foreign key, then
        // v reading child and v2 reading v.
        const QString script = GetTableGeneratedSQL(parent.get()) + u'\n' + GetTableGeneratedSQL(table.get()) + u'\n' +
                               GetViewGeneratedSQL(&view) + u'\n' + GetViewGeneratedSQL(&outer);
        EXPECT_EQ(engine->Exec(script), QString()) << script.toStdString();
        // The engine makes sqlite_sequence itself when it creates a table with AUTOINCREMENT, so
        // finding it proves that the word reached the engine.
        EXPECT_EQ(engine->Column(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'sqlite_sequence'")),
                  QStringList{QStringLiteral("sqlite_sequence")})
            << "AUTOINCREMENT was written";
        TColumnMappingList mappings;
        auto mapping = std::make_unique<TColumnMapping>();
        mapping->SourceField = mapping->DestField = QStringLiteral("pid");
        mappings.Add(mapping.release());
        // The order matters. ROLLBACK TO leaves the savepoint open, so RELEASE follows, and COMMIT
        // ends the transaction. Trigger and index are dropped ahead of their table, because
        // dropping the table takes them along and their own statements would then fail.
        const QStringList more = {GetBeginSQL(),
                                  GetSavepointSQL(QStringLiteral("sp")),
                                  GetInsertSelectSQL(QStringLiteral("par"), QStringLiteral("par"), mappings),
                                  GetRollbackToSQL(QStringLiteral("sp")),
                                  GetReleaseSQL(QStringLiteral("sp")),
                                  GetCommitSQL(),
                                  GetDeleteTableSQL(table.get()),
                                  GetRenameTableSQL(QStringLiteral("par"), QStringLiteral("par2")),
                                  GetDropViewSQL(&outer),
                                  GetDropTableTriggerSQL(table.get(), table->Triggers()->Items(0)),
                                  GetDropIndexSQL(table.get(), table->Indexes()->Items(0)),
                                  GetDropTableItemSQL(table.get()),
                                  GetIntPragmaSQL(QStringLiteral("main"), QStringLiteral("user_version"), 7)};
        for (const QString& statement : more)
          EXPECT_EQ(engine->Exec(statement), QString()) << statement.toStdString();
        // The last statement of the list set this value, so reading 7 back shows that it took
        // effect and did not just pass without an error.
        EXPECT_EQ(engine->Column(QStringLiteral("PRAGMA user_version")), QStringList{QStringLiteral("7")});
      }
    }
  }
}

TEST_F(SQLGenTest, HostileNamesCreateExactlyThoseNames) {
  // Brackets are also a way of quoting in SQLite, so [t] taken as written would mean the table t.
  // The test wants a table whose name includes the brackets.
  const QString tableName = QStringLiteral("[t]");
  // A name with a quote inside, one that begins and ends with a quote and would delete the rows of
  // t if it broke out of its quoting, and one with an apostrophe.
  const QStringList columns = {QStringLiteral("a\"b"), QStringLiteral("\"x\" = 0; DELETE FROM t; --\""),
                               QStringLiteral("it's")};
  for (TSQLIdentifierQuoting quoting : {iqNoQuoting, iqAlwaysQuote, iqQuoteIfNeeded}) {
    // As the schema model holds them (quoted where needed), and as raw names handed in by code.
    for (bool held : {true, false}) {
      SQLIdentifierQuoting = quoting;
      // Handed in raw, [t] could not be told from the quoted form of t, so the raw pass uses a
      // name with a space for the table.
      auto table = NewTable(held ? QuoteRawIdentifierIfNeeded(tableName) : QStringLiteral("x y"));
      for (const QString& column : columns)
        AddField(*table, held ? QuoteRawIdentifierIfNeeded(column) : column, QStringLiteral("TEXT"));
      // The key, the trigger's column list and the column itself all use the second name, so it is
      // written in several kinds of clause.
      AddKeyColumn(*table, held ? QuoteRawIdentifierIfNeeded(columns[1]) : columns[1]);
      AddIndex(*table, held ? QuoteRawIdentifierIfNeeded(QStringLiteral("i]x")) : QStringLiteral("i]x"),
               {held ? QuoteRawIdentifierIfNeeded(columns[0]) : columns[0]});
      AddTrigger(*table, held ? QuoteRawIdentifierIfNeeded(columns[2]) : columns[2], QStringLiteral("UPDATE OF"),
                 QStringLiteral("SELECT 1;"), {held ? QuoteRawIdentifierIfNeeded(columns[1]) : columns[1]});
      TSQLiteViewInfo view;
      // The view has the same name as the table. Being temporary it goes into the temp schema,
      // where the two do not collide.
      view.SetViewName(table->TableName());
      view.SetIsTemporary(true);
      view.SetColumns({held ? QuoteRawIdentifierIfNeeded(columns[0]) : columns[0]});
      view.SetAsClause(QStringLiteral("SELECT 1"));
      TTempDatabase db;
      // Table t with its one row is the witness: a statement that escaped from a name would empty
      // it, and [t] read as t would clash with it.
      db.Exec(QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
      const QString script = GetTableGeneratedSQL(table.get()) + u'\n' + GetViewGeneratedSQL(&view);
      ASSERT_NO_THROW(db.Exec(script)) << script.toStdString();
      const QString created = held ? tableName : QStringLiteral("x y");
      // Still one row, so the DELETE inside the column name was stored as part of the name and not
      // run.
      EXPECT_EQ(db.Column(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("1")});
      EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 't'")),
                QStringList{created});
      const QString quoted = QuoteWithPair(created, QStringLiteral("''"));
      EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM pragma_table_info(%1)").arg(quoted)), columns)
          << script.toStdString();
      EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM pragma_table_info(%1) WHERE pk").arg(quoted)),
                QStringList{columns[1]});
      // The TEXT primary key gets an index made by the engine, which has no SQL text. The
      // condition leaves it out, and the index from the script remains.
      EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")),
                QStringList{QStringLiteral("i]x")});
      EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")),
                QStringList{columns[2]});
      // The other statements with such names.
      ASSERT_NO_THROW(db.Exec(GetDeleteTableSQL(table.get())));
      // The temporary view hides the table from a bare name, so the statement has to name the
      // schema to reach the table.
      ASSERT_NO_THROW(db.Exec(GetRenameTableItemSQL(table.get(), QStringLiteral("c"))));
      EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 't'")),
                QStringList{QStringLiteral("c")});
    }
  }
}

} // namespace
