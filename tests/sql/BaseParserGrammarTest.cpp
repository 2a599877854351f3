// The expression and query productions of the grammar parser: the objects they build.

#include "SQLite3.BaseParser.h"

#include <gtest/gtest.h>

namespace {

// Each test feeds SQL text to one parser and then looks at the statement objects it left in
// SQLList, or at the first entry of its error list. Expression lists are flattened by Describe
// into one line of "value/kind" words, with the kind tags taken from here, so an expected result
// can stand as a plain string in a table. The fixture's parser is reused for many parses within a
// test, so statements are fetched again after each Parse and not kept across it. The last test
// closes the loop by parsing the parser's own written text.
const char* KindName(TSQLToken token) {
  switch (token) {
  case stIntegerLiteral:
    return "int";
  case stFloatingPointLiteral:
    return "float";
  case stStringLiteral:
    return "str";
  case stBlobLiteral:
    return "blob";
  case stKeyword:
    return "kw";
  case stOperator:
    return "op";
  case stNumber:
    return "num";
  case stCollateOption:
    return "coll";
  case stBindParam:
    return "param";
  case stIdentifier:
    return "id";
  case stDot:
    return "dot";
  case stOpenParen:
    return "open";
  case stCloseParen:
    return "close";
  case stComma:
    return "comma";
  case stFunction:
    return "fn";
  case stAll:
    return "all";
  default:
    return "?";
  }
}

// The items of a list as "value/kind", nested lists in brackets, other objects by class.
QString Describe(const TSQLList& list) {
  QStringList parts;
  // The order of these casts matters: a window definition is itself a TSQLList, so it has to be
  // tried before the general list case. With the two swapped it would print as "[...]" and lose
  // its "W" mark. A class that none of the casts knows shows up as "<?>", which makes the
  // comparison fail visibly.
  for (const auto& item : list.Items()) {
    if (auto* i = dynamic_cast<const TSQLItem*>(item.get()))
      parts << i->Value() + QLatin1Char('/') + QLatin1String(KindName(i->SQLToken()));
    else if (auto* w = dynamic_cast<const TWindowDefn*>(item.get()))
      parts << QStringLiteral("W[") + Describe(*w) + QLatin1Char(']');
    else if (auto* e = dynamic_cast<const TSQLList*>(item.get()))
      parts << QLatin1Char('[') + Describe(*e) + QLatin1Char(']');
    else if (dynamic_cast<const TSelectStmt*>(item.get()))
      parts << QStringLiteral("<select>");
    else if (dynamic_cast<const TWithStmt*>(item.get()))
      parts << QStringLiteral("<with>");
    else if (auto* r = dynamic_cast<const TRaise*>(item.get()))
      parts << QStringLiteral("<raise %1 %2>").arg(r->RaiseKind(), r->ErrorMessage());
    else if (auto* o = dynamic_cast<const TOrderingTerm*>(item.get()))
      parts << QStringLiteral("<term [%1] %2>").arg(Describe(*o->Expr()), o->OrderDir());
    else
      parts << QStringLiteral("<?>");
  }
  // An empty list gives an empty string, the same value ExprItems returns on failure, so an
  // expected "" can't tell the two apart.
  return parts.join(QLatin1Char(' '));
}

// GoogleTest builds a new fixture for each TEST_F, so no parser state passes from one test to
// another. Within a test the same parser serves every Parse call.
class BaseParserGrammarTest : public ::testing::Test {
protected:
  // The tables of cases rely on each run replacing the results and errors of the one before. If
  // errors piled up, FirstError would keep reporting the code of the first row.
  bool Parse(const QString& text) {
    FParser.SourceStream() = text;
    FParser.Execute();
    return FParser.Successful();
  }
  // Returns -1 when the list is empty, so a test that expects a code fails on the comparison and
  // front() isn't called on an empty container. Later errors are ignored here, as they may merely
  // follow from the first.
  int FirstError() const { return FParser.ErrorList().empty() ? -1 : FParser.ErrorList().front().ErrorCode; }
  // Null means either that there are too few statements or that the one at this index has another
  // class. The pointer leads into the parser's own list: don't delete it, and fetch it again after
  // the next Parse.
  template <class T> T* Statement(int index = 0) const {
    return FParser.SQLList().Count() > index ? dynamic_cast<T*>(FParser.SQLList()[index]) : nullptr;
  }
  // Null when the first statement isn't a plain select, for instance after a failed cast on a WITH
  // or EXPLAIN statement. Tests that dereference the result directly first assert that the parse
  // succeeded.
  TSelectCore* Core() const {
    auto* select = Statement<TSelectStmt>();
    return select ? select->SelectCore() : nullptr;
  }
  // The items of the expression of the first result column of "SELECT " + Text; empty on failure.
  QString ExprItems(const QString& text) {
    // The text must form exactly one result column. "(1, 2)" qualifies because its comma is inside
    // the parentheses, while "1, 2" would make two columns and return the empty string.
    if (!Parse(QStringLiteral("SELECT ") + text) || !Core() || Core()->Columns().Count() != 1)
      return QString();
    return Describe(*Core()->Columns()[0]->Expr());
  }

  TSQLiteBaseParser FParser;
};

// Expressions are kept as flat lists in source order, not as precedence trees: "a + b * c" gives
// five items side by side. Nested lists appear just for separately read parts such as function
// arguments, members of a parenthesised list, CASE branches and the lower bound of BETWEEN.
TEST_F(BaseParserGrammarTest, ExpressionItems) {
  // In "x BETWEEN a + 1 AND b OR c" the lower bound becomes the nested list [a + 1], which keeps
  // the AND of BETWEEN apart from a logical AND. The upper bound and the OR then go on in the
  // outer list. An empty Items string marks a text that must fail: "x - > 1" does, since "->" is
  // one operator and can't be split by a space.
  const struct {
    const char* Text;
    const char* Items;
  } cases[] = {
      {"a = 1 AND b = 2", "a/id =/op 1/int AND/kw b/id =/op 2/int"},
      {"a + b * c", "a/id +/op b/id */op c/id"},
      {"t.c", "t/id ./dot c/id"},
      {"s.t.c", "s/id ./dot t/id ./dot c/id"},
      {"count(*)", "count/fn (/open */all )/close"},
      {"count (*)", "count/fn (/open */all )/close"},
      {"max(DISTINCT x)", "max/fn (/open DISTINCT/kw [x/id] )/close"},
      {"count(all a)", "count/fn (/open all/kw [a/id] )/close"},
      {"f()", "f/fn (/open )/close"},
      {"sum(x) FILTER (WHERE x > 0) OVER w",
       "sum/fn (/open [x/id] )/close FILTER/kw (/open WHERE/kw [x/id >/op 0/int] )/close OVER/kw w/id"},
      {"row_number() OVER (PARTITION BY a ORDER BY b DESC ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)",
       "row_number/fn (/open )/close OVER/kw W[(/open PARTITION/kw BY/kw [a/id] ORDER/kw BY/kw <term [b/id] DESC> "
       "ROWS/kw BETWEEN/kw UNBOUNDED/kw PRECEDING/kw AND/kw CURRENT/kw ROW/kw )/close]"},
      {"x BETWEEN 1 AND 5", "x/id BETWEEN/kw [1/int] AND/kw 5/int"},
      {"x BETWEEN a + 1 AND b OR c", "x/id BETWEEN/kw [a/id +/op 1/int] AND/kw b/id OR/kw c/id"},
      {"x NOT IN (1, 2, 3)", "x/id NOT/kw IN/kw (/open [1/int] ,/comma [2/int] ,/comma [3/int] )/close"},
      {"x IN t", "x/id IN/kw t/id"},
      {"x IN s.t", "x/id IN/kw s/id ./dot t/id"},
      {"x IN (SELECT 1)", "x/id IN/kw (/open <select> )/close"},
      {"x IN ()", "x/id IN/kw (/open )/close"},
      {"x NOT NULL", "x/id NOT/kw NULL/kw"},
      {"x ISNULL", "x/id ISNULL/kw"},
      {"x IS NOT NULL", "x/id IS/kw NOT/kw NULL/kw"},
      {"x NOT DISTINCT FROM y", "x/id NOT/kw DISTINCT/kw FROM/kw y/id"},
      {"x IS DISTINCT FROM y", "x/id IS/kw DISTINCT/kw FROM/kw y/id"},
      {"x IS NOT DISTINCT FROM y", "x/id IS/kw NOT/kw DISTINCT/kw FROM/kw y/id"},
      {"a LIKE b ESCAPE c", "a/id LIKE/kw b/id ESCAPE/kw c/id"},
      {"a = b COLLATE nocase", "a/id =/op b/id COLLATE/kw nocase/coll"},
      {"a COLLATE nocase = b", "a/id COLLATE/kw nocase/coll =/op b/id"},
      {"CAST(x AS VARCHAR(10, 2))",
       "CAST/kw (/open [x/id] AS/kw VARCHAR/id (/open 10/num ,/comma 2/num )/close )/close"},
      {"CAST(x AS UNSIGNED BIG INT)", "CAST/kw (/open [x/id] AS/kw UNSIGNED/id BIG/id INT/id )/close"},
      {"CASE WHEN a THEN 1 ELSE 2 END", "CASE/kw WHEN/kw [a/id] THEN/kw [1/int] ELSE/kw [2/int] END/kw"},
      {"CASE a WHEN 1 THEN 'x' END", "CASE/kw [a/id] WHEN/kw [1/int] THEN/kw ['x'/str] END/kw"},
      {"(1, 2)", "(/open [1/int] ,/comma [2/int] )/close"},
      {"(1, 2, 3)", "(/open [1/int] ,/comma [2/int] ,/comma [3/int] )/close"},
      {"NOT EXISTS (SELECT 1)", "NOT/kw EXISTS/kw (/open <select> )/close"},
      {"RAISE(ABORT, 'msg')", "<raise ABORT 'msg'>"},
      {"RAISE(IGNORE)", "<raise IGNORE >"},
      {"'abc'", "'abc'/str"},
      {"'it''s'", "'it''s'/str"},
      {"x'0A' || NULL || CURRENT_DATE", "x'0A'/blob ||/op NULL/kw ||/op CURRENT_DATE/kw"},
      {"?1 + :name + $x + @y", "?1/param +/op :name/param +/op $x/param +/op @y/param"},
      {"-x", "-/op x/id"},
      {"NOT NOT x", "NOT/kw NOT/kw x/id"},
      {"- ~ +1.5", "-/op ~/op +/op 1.5/float"},
      {"x -> '$.a' ->> 1", "x/id ->/op '$.a'/str ->>/op 1/int"},
      {"x - > 1", ""},
      {"'t'.c", "'t'/id ./dot c/id"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed text names the row that
  // failed.
  for (const auto& c : cases)
    EXPECT_EQ(ExprItems(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Items)) << c.Text;
}

TEST_F(BaseParserGrammarTest, ExpressionErrors) {
  // Codes starting with err name a construct that went wrong, and those starting with sym name the
  // token that was expected. So "CAST(x AS INT(1" reports the missing closing parenthesis, while
  // "ROWS 1" reports a frame limit whose number isn't followed by PRECEDING or FOLLOWING.
  const struct {
    const char* Text;
    int Error;
  } cases[] = {
      {"SELECT x NOT y", errInvalidOperandAfterNot},
      {"SELECT )", errInvalidOperandInner},
      {"SELECT CAST(x AS INT(1", symCloseParen},
      {"SELECT RAISE(STOP)", errInvalidRaiseFunction},
      {"SELECT row_number() OVER (ROWS 1)", errInvalidFrameLimitExpr},
      {"SELECT row_number() OVER (ROWS UNBOUNDED FOLLOWING)", errInvalidFrameLimitNoExpr},
      {"SELECT row_number() OVER (ROWS BETWEEN CURRENT ROW AND UNBOUNDED PRECEDING)", errInvalidFrameLimitNoExpr},
      {"SELECT row_number() OVER (ROWS CURRENT ROW EXCLUDE ALL)", errInvalidWindowDefn},
      {"SELECT x IN (1, 2", symCloseParen},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Parse(QString::fromLatin1(c.Text))) << c.Text;
    EXPECT_EQ(FirstError(), c.Error) << c.Text;
  }
}

TEST_F(BaseParserGrammarTest, LongChainsAndDeepNesting) {
  // A chain of 100,000 terms is read without recursion into one flat list.
  QString chain = QStringLiteral("SELECT 1 WHERE a = 1");
  // The first term is already in the string, so 99,999 additions make 100,000 terms.
  for (int i = 0; i < 99999; ++i)
    chain += QStringLiteral(" OR a = 1");
  ASSERT_TRUE(Parse(chain));
  // Each term adds three items (a, =, 1) and each OR between two terms adds one: 300,000 + 99,999
  // = 399,999, which is 100,000 * 4 - 1.
  EXPECT_EQ(Core()->Where()->Items().Count(), 100000 * 4 - 1);
  EXPECT_TRUE(Core()->Where()->Text().endsWith(QStringLiteral(" = 1")));

  // Parentheses nested 10,000 deep end with one clear error instead of exhausting the stack.
  const QString deep = QStringLiteral("SELECT ") + QString(10000, QLatin1Char('(')) + QLatin1Char('1') +
                       QString(10000, QLatin1Char(')'));
  // The parentheses balance, so depth is the sole reason to refuse this text. Exactly one error is
  // expected, which means that unwinding from the limit must not add an error per level.
  EXPECT_FALSE(Parse(deep));
  ASSERT_EQ(FParser.ErrorList().size(), 1u);
  EXPECT_EQ(FirstError(), errNestingTooDeep);
  EXPECT_EQ(FParser.ErrorStr(errNestingTooDeep), QStringLiteral("nesting too deep"));

  // Subqueries nest through the same bound; a depth well within it parses.
  QString subqueries = QStringLiteral("SELECT 1");
  // Each turn wraps the previous text once more: after two turns it reads "SELECT (SELECT (SELECT
  // 1))".
  for (int i = 0; i < 100; ++i)
    subqueries = QStringLiteral("SELECT (") + subqueries + QLatin1Char(')');
  EXPECT_TRUE(Parse(subqueries));
  // Together with the case above, this pins the bound for parentheses between 200, which must
  // parse, and 10,000, which must not.
  EXPECT_TRUE(Parse(QString(200, QLatin1Char('(')).prepend(QStringLiteral("SELECT ")) + QLatin1Char('1') +
                    QString(200, QLatin1Char(')'))));
}

TEST_F(BaseParserGrammarTest, ResultColumnsAndAliases) {
  ASSERT_TRUE(Parse(QStringLiteral("SELECT DISTINCT a, b AS x, c y FROM t")));
  TSelectCore* core = Core();
  EXPECT_TRUE(core->Distinct());
  ASSERT_EQ(core->Columns().Count(), 3);
  // UseAs remembers whether AS was written, so that "b AS x" and "c y" can be told apart although
  // both have an alias.
  EXPECT_TRUE(core->Columns()[1]->UseAs());
  EXPECT_EQ(core->Columns()[1]->ColumnAlias(), QStringLiteral("x"));
  EXPECT_EQ(core->Columns()[2]->ColumnAlias(), QStringLiteral("y"));
  EXPECT_FALSE(core->Columns()[2]->UseAs());

  // These rows fix where a name ends and a clause begins. "replace" is accepted as an alias, a
  // bare "from" starts the FROM clause, and "[from]" is a table name because it is quoted. Quotes
  // and brackets stay part of the stored name. In the last row HAVING must not be taken as an
  // alias.
  const struct {
    const char* Text;
    const char* Alias;
    const char* Table;
  } aliases[] = {
      {"SELECT a AS replace", "replace", ""},       {"SELECT a from t", "", "t"},
      {"SELECT a FROM [from]", "", "[from]"},       {"SELECT a 'x'", "'x'", ""},
      {"SELECT a [b] FROM t HAVING 1", "[b]", "t"},
  };
  for (const auto& c : aliases) {
    ASSERT_TRUE(Parse(QString::fromLatin1(c.Text))) << c.Text;
    EXPECT_EQ(Core()->Columns()[0]->ColumnAlias(), QString::fromLatin1(c.Alias)) << c.Text;
    auto* table =
        Core()->JoinSource() ? dynamic_cast<TSingleSourceTable*>(Core()->JoinSource()->SingleSource()) : nullptr;
    // A select without FROM has no table and yields a null QString, which Qt treats as equal to
    // the empty string in the row.
    EXPECT_EQ(table ? table->TableName() : QString(), QString::fromLatin1(c.Table)) << c.Text;
  }

  // The engine's reserved words are never names.
  EXPECT_FALSE(Parse(QStringLiteral("SELECT a AS from")));
  EXPECT_FALSE(Parse(QStringLiteral("SELECT a FROM from")));

  ASSERT_TRUE(Parse(QStringLiteral("SELECT t.* , * FROM t")));
  EXPECT_TRUE(Core()->Columns()[0]->All());
  EXPECT_EQ(Core()->Columns()[0]->TableName(), QStringLiteral("t"));
  EXPECT_TRUE(Core()->Columns()[1]->All());
  EXPECT_TRUE(Core()->Columns()[1]->TableName().isEmpty());
  ASSERT_TRUE(Parse(QStringLiteral("SELECT count(*) FROM t")));
  // The star in count(*) belongs to the function call, so the column is an ordinary expression and
  // All stays false.
  EXPECT_FALSE(Core()->Columns()[0]->All());
  EXPECT_NE(Core()->Columns()[0]->Expr(), nullptr);

  EXPECT_FALSE(Parse(QStringLiteral("SELECT FROM t")));
  EXPECT_EQ(FirstError(), symIdent);
  // Columns count from 1: "SELECT " takes up seven characters, so the offending FROM starts at
  // column 8.
  EXPECT_EQ(FParser.ErrorList().front().Col, 8);
}

TEST_F(BaseParserGrammarTest, JoinSources) {
  ASSERT_TRUE(Parse(QStringLiteral("SELECT a FROM t1, t2 JOIN t3 USING (id)")));
  TJoinSource* source = Core()->JoinSource();
  EXPECT_EQ(dynamic_cast<TSingleSourceTable*>(source->SingleSource())->TableName(), QStringLiteral("t1"));
  // The first table is the SingleSource and each further one is an entry in Joins, so three tables
  // give two joins. A comma is stored as a join operator like any other.
  ASSERT_EQ(source->Joins().Count(), 2);
  EXPECT_EQ(source->Joins()[0]->JoinOp(), QStringLiteral(","));
  EXPECT_EQ(source->Joins()[0]->JoinConstraint(), nullptr);
  EXPECT_EQ(source->Joins()[1]->JoinOp(), QStringLiteral("JOIN"));
  EXPECT_EQ(source->Joins()[1]->JoinConstraint()->Columns(), QStringList{QStringLiteral("id")});

  // The operator is stored with the words, their order and their letter case as written. Code that
  // needs the kind of join therefore can't compare it with one fixed spelling.
  const struct {
    const char* Text;
    const char* Op;
  } ops[] = {
      {"SELECT * FROM a NATURAL LEFT OUTER JOIN b", "NATURAL LEFT OUTER JOIN"},
      {"SELECT * FROM a left outer join b ON a.x = b.x", "left outer join"},
      {"SELECT * FROM a CROSS JOIN b", "CROSS JOIN"},
      {"SELECT * FROM a OUTER LEFT NATURAL JOIN b", "OUTER LEFT NATURAL JOIN"},
  };
  for (const auto& c : ops) {
    ASSERT_TRUE(Parse(QString::fromLatin1(c.Text))) << c.Text;
    EXPECT_EQ(Core()->JoinSource()->Joins()[0]->JoinOp(), QString::fromLatin1(c.Op)) << c.Text;
  }
  EXPECT_FALSE(Parse(QStringLiteral("SELECT * FROM a INNER OUTER JOIN b")));
  EXPECT_EQ(FirstError(), errInvalidJoinOp);
  EXPECT_FALSE(Parse(QStringLiteral("SELECT * FROM a OUTER JOIN b")));
  EXPECT_EQ(FirstError(), errInvalidJoinOp);
  EXPECT_FALSE(Parse(QStringLiteral("SELECT * FROM a NATURAL b")));
  EXPECT_EQ(FirstError(), errInvalidJoinOp);
  // JOIN is missing here as it is after NATURAL above, but the code differs: LEFT reports the
  // expected JOIN token, NATURAL an invalid operator.
  EXPECT_FALSE(Parse(QStringLiteral("SELECT * FROM a LEFT b")));
  EXPECT_EQ(FirstError(), symJOIN);

  ASSERT_TRUE(Parse(QStringLiteral("SELECT * FROM (SELECT 1) AS s")));
  auto* sub = dynamic_cast<TSingleSourceSelect*>(Core()->JoinSource()->SingleSource());
  ASSERT_NE(sub, nullptr);
  EXPECT_NE(sub->SelectStmt(), nullptr);
  EXPECT_TRUE(sub->UseAs());
  EXPECT_EQ(sub->SelectAlias(), QStringLiteral("s"));
  ASSERT_TRUE(Parse(QStringLiteral("SELECT * FROM (a JOIN b)")));
  // A parenthesised join uses the same class as a subquery. SelectStmt is filled for "(SELECT 1)"
  // and JoinSource for "(a JOIN b)".
  sub = dynamic_cast<TSingleSourceSelect*>(Core()->JoinSource()->SingleSource());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->JoinSource()->Joins().Count(), 1);

  ASSERT_TRUE(Parse(QStringLiteral("SELECT * FROM json_each(x) j")));
  auto* fn = dynamic_cast<TSingleSourceFunction*>(Core()->JoinSource()->SingleSource());
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->FunctionAlias(), QStringLiteral("j"));
  ASSERT_TRUE(Parse(QStringLiteral("SELECT * FROM main.json_each(x)")));
  fn = dynamic_cast<TSingleSourceFunction*>(Core()->JoinSource()->SingleSource());
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->DatabaseName(), QStringLiteral("main"));
  // The schema name is held in DatabaseName alone. The expression starts at the function name, so
  // writing out both doesn't repeat "main".
  EXPECT_EQ(Describe(*fn->Expr()), QStringLiteral("json_each/fn (/open [x/id] )/close"));

  // NOT INDEXED must not be read as an alias: in the second row the alias stays empty and the flag
  // is set.
  const struct {
    const char* Text;
    const char *Schema, *Alias, *IndexedBy;
    bool NotIndexed;
  } tables[] = {
      {"SELECT * FROM t INDEXED BY i", "", "", "i", false},
      {"SELECT * FROM t NOT INDEXED", "", "", "", true},
      {"SELECT * FROM main.t AS x NOT INDEXED", "main", "x", "", true},
  };
  for (const auto& c : tables) {
    ASSERT_TRUE(Parse(QString::fromLatin1(c.Text))) << c.Text;
    auto* t = dynamic_cast<TSingleSourceTable*>(Core()->JoinSource()->SingleSource());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->DatabaseName(), QString::fromLatin1(c.Schema));
    EXPECT_EQ(t->TableAlias(), QString::fromLatin1(c.Alias));
    EXPECT_EQ(t->IndexedBy(), QString::fromLatin1(c.IndexedBy));
    EXPECT_EQ(t->NotIndexed(), c.NotIndexed);
  }
}

TEST_F(BaseParserGrammarTest, SelectClauses) {
  ASSERT_TRUE(Parse(QStringLiteral("SELECT a FROM t LIMIT 5 OFFSET 2")));
  // Limit and Offset hold the keyword as written, not the number. The values are in separate
  // expressions such as OffsetExpr.
  EXPECT_EQ(Statement<TSelectStmt>()->Limit(), QStringLiteral("LIMIT"));
  EXPECT_EQ(Statement<TSelectStmt>()->Offset(), QStringLiteral("OFFSET"));
  ASSERT_TRUE(Parse(QStringLiteral("SELECT a FROM t limit 10, 20")));
  EXPECT_EQ(Statement<TSelectStmt>()->Limit(), QStringLiteral("limit"));
  EXPECT_EQ(Statement<TSelectStmt>()->Offset(), QStringLiteral(","));
  // OffsetExpr is whatever follows the second keyword or the comma. In SQLite "limit 10, 20" means
  // skip 10 and return 20, so with a comma this field holds the row count and not the offset.
  // Check Offset for "," before using it as a number.
  EXPECT_EQ(Describe(*Statement<TSelectStmt>()->OffsetExpr()), QStringLiteral("20/int"));

  ASSERT_TRUE(Parse(QStringLiteral("SELECT 1 UNION ALL SELECT 2 EXCEPT SELECT 3 ORDER BY 1")));
  // The first SELECT is the statement's own SelectCore, so three selects give two compound
  // entries, each with the operator before it. ORDER BY belongs to the whole statement.
  ASSERT_EQ(Statement<TSelectStmt>()->CompoundSelectCores().Count(), 2);
  EXPECT_EQ(Statement<TSelectStmt>()->CompoundSelectCores()[0]->CompoundOperator(), QStringLiteral("UNION ALL"));
  EXPECT_EQ(Statement<TSelectStmt>()->OrderingTerms().Count(), 1);

  ASSERT_TRUE(Parse(QStringLiteral("VALUES (1, 2), (3, 4)")));
  ASSERT_EQ(Core()->Values().Count(), 2);
  EXPECT_EQ(Core()->Values()[1]->Count(), 2);

  ASSERT_TRUE(Parse(QStringLiteral(
      "SELECT a FROM t GROUP BY a HAVING count(*) > 1 WINDOW w AS (PARTITION BY a), v AS (w ORDER BY b)")));
  EXPECT_EQ(Core()->GroupByTerms().Count(), 1);
  EXPECT_NE(Core()->Having(), nullptr);
  ASSERT_EQ(Core()->WindowDefns().Count(), 2);
  EXPECT_EQ(Core()->WindowDefns()[0]->Name(), QStringLiteral("w"));
  // The space before ">" comes from Describe's pattern with an empty direction. The window's own
  // name, v, is in Name and not among the items, while the base window w is an item.
  EXPECT_EQ(Describe(*Core()->WindowDefns()[1]), QStringLiteral("(/open w/id ORDER/kw BY/kw <term [b/id] > )/close"));

  // HAVING without GROUP BY: one group.
  ASSERT_TRUE(Parse(QStringLiteral("SELECT count(*) FROM t HAVING count(*) > 1")));
  EXPECT_TRUE(Core()->GroupByTerms().IsEmpty());
  EXPECT_NE(Core()->Having(), nullptr);

  // A trailing COLLATE is moved out of the expression into its own field, and NULLS FIRST or LAST
  // is stored with the direction. Hence all three rows leave just "a/id" as the expression.
  const struct {
    const char* Text;
    const char *Collate, *Direction;
  } terms[] = {
      {"SELECT a FROM t ORDER BY a COLLATE nocase DESC", "nocase", "DESC"},
      {"SELECT a FROM t ORDER BY a desc NULLS last", "", "desc NULLS last"},
      {"SELECT a FROM t ORDER BY a NULLS FIRST", "", "NULLS FIRST"},
  };
  for (const auto& c : terms) {
    ASSERT_TRUE(Parse(QString::fromLatin1(c.Text))) << c.Text;
    TOrderingTerm* term = Statement<TSelectStmt>()->OrderingTerms()[0];
    EXPECT_EQ(term->Collate(), QString::fromLatin1(c.Collate)) << c.Text;
    EXPECT_EQ(term->OrderDir(), QString::fromLatin1(c.Direction)) << c.Text;
    EXPECT_EQ(Describe(*term->Expr()), QStringLiteral("a/id")) << c.Text;
  }
  // A COLLATE inside a parenthesised ordering expression stays there.
  ASSERT_TRUE(Parse(QStringLiteral("SELECT a FROM t ORDER BY (a COLLATE nocase)")));
  EXPECT_TRUE(Statement<TSelectStmt>()->OrderingTerms()[0]->Collate().isEmpty());

  EXPECT_FALSE(Parse(QStringLiteral("SELECT a FROM t ORDER BY a NULLS")));
  EXPECT_FALSE(Parse(QStringLiteral("SELECT 1 UNION FROM t")));
  EXPECT_EQ(FirstError(), errInvalidSelectCore);
}

TEST_F(BaseParserGrammarTest, WithAndExplain) {
  ASSERT_TRUE(Parse(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c) SELECT n FROM c")));
  auto* with = Statement<TWithStmt>();
  ASSERT_NE(with, nullptr);
  EXPECT_TRUE(with->Recursive());
  ASSERT_EQ(with->Ctes().Count(), 1);
  EXPECT_EQ(with->Ctes()[0]->CteTableName()->TableName(), QStringLiteral("c"));
  EXPECT_EQ(with->Ctes()[0]->CteTableName()->Columns(), QStringList{QStringLiteral("n")});
  EXPECT_NE(dynamic_cast<TSelectStmt*>(with->MainStmt()), nullptr);

  ASSERT_TRUE(Parse(QStringLiteral("WITH a AS MATERIALIZED (SELECT 1), b AS NOT MATERIALIZED (VALUES (2)) "
                                   "WITH c AS (SELECT 3) SELECT * FROM a, b, c")));
  with = Statement<TWithStmt>();
  EXPECT_TRUE(with->Ctes()[0]->Materialized());
  EXPECT_TRUE(with->Ctes()[1]->NotMaterialized());
  // A WITH may follow the first one's tables, and the inner WITH then becomes the main statement
  // of the outer one.
  EXPECT_NE(dynamic_cast<TWithStmt*>(with->MainStmt()), nullptr);

  EXPECT_FALSE(Parse(QStringLiteral("WITH a AS (SELECT 1) DROP TABLE t")));
  EXPECT_EQ(FirstError(), errInvalidWithStmt);

  ASSERT_TRUE(Parse(QStringLiteral("EXPLAIN QUERY PLAN SELECT 1")));
  auto* explain = Statement<TExplainStmt>();
  ASSERT_NE(explain, nullptr);
  EXPECT_EQ(explain->SQLCommand(), scExplain);
  EXPECT_TRUE(explain->QueryPlan());
  EXPECT_NE(dynamic_cast<TSelectStmt*>(explain->Statement()), nullptr);
  EXPECT_EQ(explain->Text(), QStringLiteral("EXPLAIN QUERY PLAN SELECT 1"));
  // EXPLAIN takes one statement, which can't be another EXPLAIN.
  EXPECT_FALSE(Parse(QStringLiteral("EXPLAIN EXPLAIN SELECT 1")));
  EXPECT_EQ(FirstError(), errInvalidExplainStmt);
}

TEST_F(BaseParserGrammarTest, WrittenQueriesParseToTheSameText) {
  const char* texts[] = {
      "SELECT DISTINCT a, b AS x, c y FROM t1 LEFT JOIN t2 USING (id) WHERE a = 1 AND b IS NOT DISTINCT FROM c",
      "SELECT a FROM t GROUP BY a HAVING count(*) > 1 WINDOW w AS (PARTITION BY a ORDER BY b DESC NULLS LAST)",
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c LIMIT 5, 10) SELECT n FROM c",
      "SELECT CAST(x AS UNSIGNED BIG INT), (1, 2, 3) IN (VALUES (1, 2, 3)), $p, @q, 'lit' FROM t ORDER BY 1",
      "EXPLAIN SELECT * FROM (SELECT 1) AS s, main.json_each(x) j, t NOT INDEXED",
  };
  // The first written text may differ from the source in layout, so it isn't compared with it.
  // What must hold is that parsing the written text and writing it again changes nothing.
  for (const char* text : texts) {
    ASSERT_TRUE(Parse(QString::fromLatin1(text))) << text;
    // The text is copied before the next Parse, which replaces the contents of SQLList.
    const QString written = FParser.SQLList().Text();
    ASSERT_TRUE(Parse(written)) << written.toStdString();
    EXPECT_EQ(FParser.SQLList().Text(), written) << text;
  }
  // Parameters stay parameters and literals stay literals when written back.
  ASSERT_TRUE(Parse(QStringLiteral("SELECT $p, @q, 'lit'")));
  const QString written = FParser.SQLList().Text();
  EXPECT_TRUE(written.contains(QStringLiteral("$p"))) << written.toStdString();
  EXPECT_TRUE(written.contains(QStringLiteral("@q"))) << written.toStdString();
  EXPECT_TRUE(written.contains(QStringLiteral("'lit'"))) << written.toStdString();
  // A stable text alone wouldn't prove this: a parameter turned into a quoted name could be
  // written the same way every time.
  EXPECT_FALSE(written.contains(QStringLiteral("\"$p\"")) || written.contains(QStringLiteral("[$p]")));
}

} // namespace
