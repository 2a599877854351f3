// The statement analysis queries of the parser front end and the grid filter rewrite.

#include "QtPrinters.h"
#include "SQLite3.Extensions.h"
#include "SQLite3.InfoRecs.h"
#include "SQLite3.Parser.Queries.h"
#include "SQLite3.Parser.h"

#include <gtest/gtest.h>

namespace {

// Each call builds a new parser, so no tokens or statements carry over from one case to the next.
// The caller owns it. In a chained call the temporary lives to the end of the full expression, so
// a value can be compared there, but a pointer into the parser must not be kept beyond that
// statement.
std::unique_ptr<TSQLiteParser> Parsed(const QString& text) {
  auto parser = std::make_unique<TSQLiteParser>();
  parser->SetSQL(text);
  return parser;
}

TEST(ParserQueriesTest, StatementKinds) {
  // The outer command and the main command differ here: the first names the WITH itself, the
  // second looks through it to the SELECT it introduces. IsSelectSQL follows the main command, so
  // a caller that wants to know whether rows come back should not compare GetSQLCommand with
  // scSelect.
  auto p = Parsed(QStringLiteral("WITH c AS (SELECT 1) SELECT * FROM c"));
  EXPECT_EQ(p->GetSQLCommand(), scWith);
  EXPECT_EQ(p->GetMainSQLCommand(), scSelect);
  EXPECT_TRUE(p->IsSelectSQL());
  EXPECT_FALSE(p->IsSimpleSelect());

  const struct {
    const char* Text;
    TSQLCommand Main;
    bool Rollback, Alter, Explain;
  } cases[] = {
      {"ROLLBACK", scRollback, true, false, false},
      {"ALTER TABLE t RENAME TO u", scAlterTable, false, true, false},
      {"EXPLAIN SELECT 1", scExplain, false, false, true},
      {"END", scEnd, false, false, false},
      {"  ", scUnknown, false, false, false},
  };
  // The blank text gives scUnknown and three false flags instead of an error, so these queries can
  // be asked before knowing that there is a statement.
  for (const auto& c : cases) {
    p = Parsed(QString::fromLatin1(c.Text));
    EXPECT_EQ(p->GetMainSQLCommand(), c.Main) << c.Text;
    EXPECT_EQ(p->IsRollbackSQL(), c.Rollback) << c.Text;
    EXPECT_EQ(p->IsAlterSQL(), c.Alter) << c.Text;
    EXPECT_EQ(p->IsExplainSQL(), c.Explain) << c.Text;
  }
  // Without a statement the main statement is a null pointer, so callers test it before going
  // through it.
  EXPECT_EQ(Parsed(QString())->GetMainStmt(), nullptr);

  p = Parsed(QStringLiteral("create table t (a) strict, without rowid"));
  EXPECT_TRUE(p->IsStrict());
  EXPECT_TRUE(p->IsWithoutRowID());
  // The key is found both as a constraint on the column and, in the next check, as a constraint of
  // the table.
  EXPECT_EQ(Parsed(QStringLiteral("create table t (a integer primary key, b)"))->GetPrimaryKeyColumns(),
            QStringLiteral("a"));
  // Several key columns come back as one string joined by semicolons. A name that needs quoting
  // keeps its brackets, so the blank in [b c] stays inside one entry.
  EXPECT_EQ(Parsed(QStringLiteral("create table t (a, [b c], primary key (a, [b c]))"))->GetPrimaryKeyColumns(),
            QStringLiteral("a;[b c]"));
  EXPECT_EQ(Parsed(QStringLiteral("ROLLBACK TO sp"))->GetSavepointName(), QStringLiteral("sp"));
  EXPECT_EQ(Parsed(QStringLiteral("RELEASE sp2"))->GetSavepointName(), QStringLiteral("sp2"));
  EXPECT_EQ(Parsed(QStringLiteral("DETACH aux"))->GetDatabaseName(), QStringLiteral("aux"));
  p = Parsed(QStringLiteral("ATTACH 'x.db' AS aux KEY x'0aff'"));
  EXPECT_EQ(p->GetDatabaseName(), QStringLiteral("aux"));
  // A blob literal is decoded: x'0aff' gives the two bytes 0A and FF, not the four characters
  // between the apostrophes.
  EXPECT_EQ(p->GetEncryptionKey(), QByteArray::fromHex("0aff"));
}

TEST(ParserQueriesTest, SelectShapes) {
  auto p = Parsed(QStringLiteral("select a, b from t order by a desc, b"));
  EXPECT_TRUE(p->HasOrderBy());
  // The clause is rebuilt from the parsed terms, not cut from the text: names gain brackets, and a
  // term written without a direction stays without one.
  EXPECT_EQ(p->GetOrderBy(), QStringLiteral("[a] desc, [b]"));
  EXPECT_TRUE(p->IsSimpleSelect());
  QString selectClause, tail;
  Parsed(QStringLiteral("select a, b from t where c"))->SplitSelectStatement(selectClause, tail);
  // The cut falls exactly where FROM starts, at offset 12, so the blank before it stays with the
  // first part and the two parts joined give the source text again.
  EXPECT_EQ(selectClause, QStringLiteral("select a, b "));
  EXPECT_EQ(tail, QStringLiteral("from t where c"));
  Parsed(QStringLiteral("select 1"))->SplitSelectStatement(selectClause, tail);
  EXPECT_EQ(selectClause, QStringLiteral("select 1"));
  // The same two strings serve three calls. The tail still held "from t where c" from the call
  // before, so this also shows that an absent FROM empties it.
  EXPECT_TRUE(tail.isEmpty());
  Parsed(QStringLiteral("delete from t"))->SplitSelectStatement(selectClause, tail);
  // Anything but a SELECT clears the select clause, which held "select 1" until now.
  EXPECT_TRUE(selectClause.isEmpty());

  // Each text breaks a different condition: DISTINCT, a compound select, a subquery in WHERE, a
  // computed column and a literal column. Qualified columns and stars, checked after the loop, do
  // not break it.
  for (const char* notSimple :
       {"select distinct a from t", "select a from t union select b from u",
        "select a from t where a in (select b from u)", "select a + 1 from t", "select 'abc' from t"})
    EXPECT_FALSE(Parsed(QLatin1String(notSimple))->IsSimpleSelect()) << notSimple;
  EXPECT_TRUE(Parsed(QStringLiteral("select t.a, t.* from t"))->IsSimpleSelect());
}

TEST(ParserQueriesTest, TableNames) {
  QStringList names;
  Parsed(QStringLiteral("select * from s.t x join u on x.a = u.a"))->GetTableNames(names);
  // The schema stays part of the name and the alias x is dropped.
  EXPECT_EQ(names, (QStringList{QStringLiteral("s.t"), QStringLiteral("u")}));
  // Emptying the list keeps the next check independent of whether the query appends or replaces.
  names.clear();
  Parsed(QStringLiteral("select * from (select * from v, [w x]) where a in (select b from y) union select 1 from z"))
      ->GetTableNames(names);
  // The walk enters the subquery in FROM, the one in IN and the second half of the union. The
  // names come in text order, and the outer subquery adds no entry of its own.
  EXPECT_EQ(names,
            (QStringList{QStringLiteral("v"), QStringLiteral("[w x]"), QStringLiteral("y"), QStringLiteral("z")}));
  auto p = Parsed(QStringLiteral("select * from a, b"));
  EXPECT_EQ(p->GetFirstTableName(), QStringLiteral("a"));
  EXPECT_EQ(p->GetTableCount(), 2);
  EXPECT_EQ(Parsed(QStringLiteral("select 1"))->GetTableCount(), 0);
}

TEST(ParserQueriesTest, FieldInfo) {
  TFieldInfoRecs fields;
  TTableInfoRecs tables;
  Parsed(QStringLiteral("select x.a, b as bb, a+1 from t x, u"))->GetFieldInfo(fields, tables);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].TableName, QStringLiteral("t"));
  EXPECT_EQ(tables[0].TableAlias, QStringLiteral("x"));
  EXPECT_TRUE(tables[1].TableAlias.isEmpty());
  // Three result columns give two records: a+1 is no plain column and is left out, so a record's
  // index is not the index of the result column.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].FieldName, QStringLiteral("a"));
  EXPECT_EQ(fields[0].TableIndex, 0);
  EXPECT_EQ(fields[1].FieldName, QStringLiteral("b"));
  EXPECT_EQ(fields[1].FieldAlias, QStringLiteral("bb"));
  // With two tables in FROM, an unqualified b could belong to either, and -1 says that its table
  // is not known.
  EXPECT_EQ(fields[1].TableIndex, -1);

  // A string literal is a value, never an editable column; one table gives every field index 0.
  Parsed(QStringLiteral("select 'abc', [my col], main.t.c, t.*, * from main.t"))->GetFieldInfo(fields, tables);
  // The vectors still held two tables from the call before; a size of 1 shows that each call
  // starts afresh.
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].DatabaseName, QStringLiteral("main"));
  // Of five result columns only 'abc' is left out. The others keep their order, and [my col] loses
  // its brackets.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].FieldName, QStringLiteral("my col"));
  EXPECT_EQ(fields[1].FieldName, QStringLiteral("c"));
  EXPECT_EQ(fields[2].FieldName, QStringLiteral("*"));
  for (const TFieldInfoRec& f : fields)
    EXPECT_EQ(f.TableIndex, 0);

  // Qualified by table name when there is no alias, by schema and table when both are given.
  Parsed(QStringLiteral("select u.a, s.t.b, (c), count(*) from s.t, u"))->GetFieldInfo(fields, tables);
  ASSERT_EQ(fields.size(), 3u);
  // The index counts places in FROM, not in the column list: u is the second table, so u.a gets 1
  // although it is selected first.
  EXPECT_EQ(fields[0].TableIndex, 1);
  EXPECT_EQ(fields[1].TableIndex, 0);
  EXPECT_TRUE(fields[2].FieldName.isEmpty());

  Parsed(QStringLiteral("select 1; select 2"))->GetFieldInfo(fields, tables);
  // A text of two statements has no single field list, so both vectors are emptied rather than
  // left with the previous answer.
  EXPECT_TRUE(fields.empty());
  EXPECT_TRUE(tables.empty());
}

TEST(ParserQueriesTest, TokenQueries) {
  QStringList params;
  Parsed(QStringLiteral("select :a, ?, @b from t where c = :a"))->GetParams(params);
  // Parameters are listed by occurrence, with their prefix: :a stands twice because it is used
  // twice. A caller that wants distinct names removes the repeats.
  EXPECT_EQ(params,
            (QStringList{QStringLiteral(":a"), QStringLiteral("?"), QStringLiteral("@b"), QStringLiteral(":a")}));

  auto p = Parsed(QStringLiteral("select load_extension('ext.so', 'init'); SELECT LOAD_EXTENSION('it''s.so')"));
  EXPECT_TRUE(p->IsLoadExtension());
  TExtensionList extensions;
  p->GetExtensionInfo(extensions);
  // Both statements are searched, and the function name is matched in either case.
  ASSERT_EQ(extensions.Count(), 2);
  EXPECT_EQ(extensions.Items(0)->FileName(), QStringLiteral("ext.so"));
  EXPECT_EQ(extensions.Items(0)->EntryPoint(), QStringLiteral("init"));
  EXPECT_FALSE(extensions.Items(0)->Auto());
  // The doubled apostrophe of the SQL literal is undone, so the file name can be used as it
  // stands.
  EXPECT_EQ(extensions.Items(1)->FileName(), QStringLiteral("it's.so"));
  EXPECT_TRUE(extensions.Items(1)->EntryPoint().isEmpty());

  TExtensionList none;
  // The text ends right after the parenthesis, so there is no argument to read. The query must
  // stop there without throwing or adding a half-filled entry.
  p = Parsed(QStringLiteral("select load_extension("));
  EXPECT_NO_THROW(p->GetExtensionInfo(none));
  EXPECT_EQ(none.Count(), 0);
  EXPECT_FALSE(Parsed(QStringLiteral("select 'load_extension'"))->IsLoadExtension());
}

TEST(ParserQueriesTest, BuilderOutputLosesSchemaBeforeTableStar) {
  auto p = Parsed(QStringLiteral("select p.t.*, p.t.a from p.t"));
  const QString tidied = p->PostProcessBuilderOutput();
  // Only the star loses its schema; the column p.t.a keeps all three parts. The rest is the
  // ordinary rewriting with brackets, upper-case keywords and a closing semicolon.
  EXPECT_EQ(tidied, QStringLiteral("SELECT \n       [t].*, \n       [p].[t].[a]\nFROM   [p].[t];\n\n"));
  // A text that does not parse cannot be written back, so it raises an exception instead of coming
  // back unchanged.
  EXPECT_THROW(Parsed(QStringLiteral("select from"))->PostProcessBuilderOutput(), Exception);
}

TEST(ParserQueriesTest, FilterRewrite) {
  EXPECT_EQ(RewriteFilterExpression(QStringLiteral("a = NULL and b <> NULL and c = TRUE"), {}),
            QStringLiteral("a IS NULL and b IS NOT NULL and c = (not 0)"));
  // Only the comparison with NULL gains blanks, because IS needs them. The tight b=0 shows that
  // the remaining text is copied as written.
  EXPECT_EQ(RewriteFilterExpression(QStringLiteral("a=NULL or b=false"), {}), QStringLiteral("a IS NULL or b=0"));
  // The name in the list matches without regard to case, and one match empties the whole result,
  // even though the first condition alone could be rewritten. As an empty filter also gives an
  // empty result, the caller must look at its input to tell the two apart.
  EXPECT_TRUE(RewriteFilterExpression(QStringLiteral("a = NULL and Price > 1"), {QStringLiteral("price")}).isEmpty());
  EXPECT_EQ(RewriteFilterExpression(QString(), {}), QString());
}

} // namespace
