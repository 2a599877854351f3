/*
 * Builds statement models in memory, asks them for their SQL through Text() and compares the
 * answer with an exact string, blanks and line breaks included. The tests go from the bottom up:
 * the builder that appends and quotes words, then lists and ownership, then expressions, then
 * whole SELECT and WITH layouts. Quoting, letter case and indent width come from global settings,
 * which several tests change and the fixture restores before and after a test. No engine runs
 * here, so what counts is the text and not whether a database would accept it.
 */
#include "SQLite3.SQLClasses.h"

#include "Data.QuoteTools.h"
#include "SQLModelBuilders.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <functional>

// Readable failures: texts are shown as text.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace sqltest;

namespace {

// Adds nothing to the base; it gives these tests a suite name of their own while SetUp and
// TearDown still reset the global settings. A test may therefore change a setting and leave it
// changed.
class SQLClassesTest : public SQLModelTest {};

// An empty direction or collation leaves that part out of the text. The direction is written in
// the letter case given here, so "desc" stays "desc" even with upper-case keywords.
std::unique_ptr<TOrderingTerm> Term(const char* expr, const char* dir = "", const char* collate = "") {
  auto term = std::make_unique<TOrderingTerm>();
  term->SetExpr(E(expr));
  term->SetOrderDir(Q(dir));
  term->SetCollate(Q(collate));
  return term;
}

// Builds WITH RECURSIVE c(n) AS (SELECT 1) SELECT n FROM c. The body does not refer to c; for a
// layout test the flag alone brings out the word RECURSIVE. Callers get a fresh model and may
// change it, as the materialized case and the indent test do.
std::unique_ptr<TWithStmt> RecursiveCounter() {
  auto name = std::make_unique<TCteTableName>();
  name->SetTableName(QStringLiteral("c"));
  name->Columns() << QStringLiteral("n");
  auto cte = std::make_unique<TCte>();
  cte->SetCteTableName(std::move(name));
  cte->SetSelectStmt(Select(Core({"1"})));
  auto with = std::make_unique<TWithStmt>();
  with->SetRecursive(true);
  with->Ctes().Add(std::move(cte));
  with->SetMainStmt(Select(Core({"n"}, "c")));
  return with;
}

// The model is made by a function, so it comes into being when its case is checked and is freed
// right after. Returning the base type lets SELECT and WITH models share one table.
struct TLayoutCase {
  const char* name;
  std::function<std::unique_ptr<TSQLBase>()> make;
  const char* expected;
};

} // namespace

// ---- Writer --------------------------------------------------------------------------------------

TEST_F(SQLClassesTest, AppendTracksTheColumn) {
  TSQLBuilder sb;
  EXPECT_EQ(sb.CurrentCol(), 0);
  sb.Append(QStringLiteral("ab"));
  // The break arrives in an append of its own, so the column has to be carried from call to call:
  // 2 after "ab", 0 after the break, 1 after "c".
  sb.Append(QStringLiteral("\r\n"));
  sb.Append(QStringLiteral("c"));
  EXPECT_EQ(sb.CurrentCol(), 1);
  sb.Append(QStringLiteral("xyz\n"));
  EXPECT_EQ(sb.CurrentCol(), 0);
  // A lone carriage return is a line break too. Only "bc" stands after it, which gives column 2.
  sb.Append(QStringLiteral("a\rbc"));
  EXPECT_EQ(sb.CurrentCol(), 2);
  sb.Append(QString::fromUtf16(u"\U0001F600")); // two UTF-16 units
  // Two columns for "bc" and two for the surrogate pair make 4: the column counts UTF-16 units,
  // not visible characters.
  EXPECT_EQ(sb.CurrentCol(), 4);
  // The breaks come back as they were appended; tracking the column does not turn "\r\n" or "\r"
  // into "\n".
  EXPECT_EQ(sb.ToString(), QString::fromUtf16(u"ab\r\ncxyz\na\rbc\U0001F600"));
}

TEST_F(SQLClassesTest, IdentifiersAndObjectsAreQuoted) {
  TSQLBuilder sb;
  sb.AppendIdentifier(QStringLiteral("a"));
  // Names that already carry one of the four quote styles, and the star, pass through unchanged.
  // They are not converted to the current bracket pair.
  for (const char* unchanged : {"\"b\"", "[c]", "`d`", "'e'", "*"})
    sb.AppendIdentifier(Q(unchanged));
  EXPECT_EQ(sb.ToString(), Q("[a]\"b\"[c]`d`'e'*"));

  EXPECT_EQ(TSQLBuilder::GetAsObject(QStringLiteral("main.t")), Q("[main].[t]"));
  EXPECT_EQ(TSQLBuilder::GetAsObject(QStringLiteral("t")), Q("[t]"));
  // An object name is split at dots outside quotes, so the dot in "my.db" does not separate
  // anything. Unlike a single identifier, the parts are unquoted and then written with the current
  // pair, here brackets.
  EXPECT_EQ(TSQLBuilder::GetAsObject(QStringLiteral("\"my.db\".\"t\"")), Q("[my.db].[t]"));

  // The static functions read the quote pair at the moment of the call, so the switch affects the
  // very next line.
  SetQuoteChars(qcDoubleQuotes);
  EXPECT_EQ(TSQLBuilder::GetAsIdentifier(QStringLiteral("a")), Q("\"a\""));
  // The brackets come off first, leaving a"b. Inside double quotes the inner quote must be
  // doubled, which gives "a""b".
  EXPECT_EQ(TSQLBuilder::GetAsObject(QStringLiteral("main.[a\"b]")), Q("\"main\".\"a\"\"b\""));
}

TEST_F(SQLClassesTest, RawNamesAreAlwaysMadeSafe) {
  // A raw name that merely looks quoted is still one name, whatever the quoting mode.
  const QString hostile = QStringLiteral("[x]; DROP TABLE y; --]");
  EXPECT_EQ(TSQLBuilder::GetAsIdentifier(hostile), hostile); // SQL text: taken as already quoted
  // The raw form treats the brackets as characters of the name. A "]" cannot be escaped inside
  // brackets, so the writer falls back to double quotes although brackets are the current pair.
  EXPECT_EQ(TSQLBuilder::GetAsRawIdentifier(hostile), Q("\"[x]; DROP TABLE y; --]\""));
  TSQLBuilder sb;
  // A double quote inside brackets needs no doubling, so this name can keep the current pair.
  sb.AppendRawObject(QStringLiteral("main"), QStringLiteral("a\"b"));
  sb.Append(QStringLiteral(" "));
  // An empty schema leaves out the dot as well, giving [t] and not [].[t].
  sb.AppendRawObject(QString(), QStringLiteral("t"));
  EXPECT_EQ(sb.ToString(), Q("[main].[a\"b] [t]"));

  SQLIdentifierQuoting = iqNoQuoting;
  // Even unquoted, a name of SQL text the engine would misread gets its quotes.
  EXPECT_EQ(TSQLBuilder::GetAsIdentifier(QStringLiteral("a b")), Q("[a b]"));
  EXPECT_EQ(TSQLBuilder::GetAsRawIdentifier(QStringLiteral("a b")), Q("[a b]"));
  EXPECT_EQ(TSQLBuilder::GetAsRawIdentifier(hostile), Q("\"[x]; DROP TABLE y; --]\""));
  // With quoting off, a plain word is the case that really stays bare. The two names above are no
  // plain words and are quoted all the same.
  EXPECT_EQ(TSQLBuilder::GetAsRawIdentifier(QStringLiteral("ab")), Q("ab"));
}

TEST_F(SQLClassesTest, QuotingOnlyKeywordsAndNamesThatNeedIt) {
  SQLIdentifierQuoting = iqQuoteIfNeeded;
  // One input goes through both functions, and the results differ where dots or quotes are
  // involved. "main.order" is a single name with a dot for GetAsIdentifier, so the whole is
  // quoted; GetAsObject splits it and quotes just the keyword: main.[order]. Brackets that are not
  // needed come off, as in [abc].
  struct {
    const char* name;
    const char* identifier;
    // A null expectation here or in the field above skips that function for the row.
    const char* object;
  } cases[] = {
      {"abc", "abc", "abc"},
      {"select", "[select]", "[select]"},
      {"Order", "[Order]", "[Order]"},
      {"a b", "[a b]", "[a b]"},
      {"[abc]", "abc", "abc"},
      {"\"order\"", "\"order\"", "[order]"},
      {"*", "*", nullptr},
      {"main.order", "[main.order]", "main.[order]"},
      {"[my db].\"t\"", nullptr, "[my db].t"},
      {"table.x", "[table.x]", "[table].x"},
  };
  for (const auto& c : cases) {
    if (c.identifier) {
      EXPECT_EQ(TSQLBuilder::GetAsIdentifier(Q(c.name)), Q(c.identifier)) << c.name;
    }
    if (c.object) {
      EXPECT_EQ(TSQLBuilder::GetAsObject(Q(c.name)), Q(c.object)) << c.name;
    }
  }
  EXPECT_EQ(TSQLBuilder::GetAsRawObject(QStringLiteral("main"), QStringLiteral("where")), Q("main.[where]"));
  // The raw name consists of three characters, brackets included. It needs quotes because of them,
  // and the "]" rules out the bracket pair.
  EXPECT_EQ(TSQLBuilder::GetAsRawIdentifier(QStringLiteral("[x]")), Q("\"[x]\""));
}

TEST_F(SQLClassesTest, KeywordAndFunctionCase) {
  EXPECT_EQ(TSQLBuilder::GetAsKeyword(QStringLiteral("select")), Q("SELECT"));
  EXPECT_EQ(TSQLBuilder::GetAsFunction(QStringLiteral("count")), Q("COUNT"));
  // Only a-z and A-Z change.
  EXPECT_EQ(TSQLBuilder::GetAsFunction(Q("café_ı")), Q("CAFé_ı"));
  // Keywords and functions have separate settings, so both are switched before the lower-case half
  // of the test.
  SQLKeywordCase = lcLowerCase;
  SQLFunctionCase = lcLowerCase;
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("SELECT"));
  EXPECT_EQ(sb.ToString(), Q("select"));
  EXPECT_EQ(TSQLBuilder::GetAsFunction(Q("COUNT_É")), Q("count_É"));
}

TEST_F(SQLClassesTest, IndentText) {
  struct {
    const char* text;
    // Number of blanks put before a line; with 0 the breaks are still turned into "\n" and a final
    // break is still dropped.
    int indent;
    // Whether the first line gets the blanks too. False suits text that continues a line already
    // begun; "a\r\nb" with 4 then gives "a", a break, four blanks and "b". Empty text stays empty
    // even with true.
    bool first;
    const char* expected;
  } cases[] = {
      {"a\r\nb", 4, false, "a\n    b"},
      {"a\r\nb", 4, true, "    a\n    b"},
      {"a\r\nb\r\n", 4, false, "a\n    b"},
      {"", 4, true, ""},
      {"a\rb\nc", 1, false, "a\n b\n c"},
      {"a\n\nb", 2, false, "a\n  \n  b"}, // empty lines get the blanks too
      {"a\n\n", 2, false, "a\n  "},       // only the very last break goes
      {"a\r\n", 0, false, "a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IndentText(Q(c.text), c.indent, c.first), Q(c.expected)) << c.text;
}

// ---- Statement list, names, ownership ------------------------------------------------------------

TEST_F(SQLClassesTest, StatementListText) {
  TSQLStmtList list;
  EXPECT_EQ(list.Text(), QString());
  list.Add(Select(Core({"1"})));
  list.Add(Select(Core({"2"})));
  // The last statement ends in a semicolon and a break as well, so texts of several lists can be
  // put one after the other.
  EXPECT_EQ(list.Text(), Q("SELECT 1;\nSELECT 2;\n"));
  EXPECT_EQ(list[1]->SQLCommand(), scSelect);
  // Pins the numeric value of the enumerator: a new one inserted before scWith would shift it and
  // fail here.
  EXPECT_EQ(static_cast<int>(scWith), 28);
  // The list holds two statements, so index 2 is the first one past the end; Items() checks it and
  // throws instead of reading on.
  EXPECT_THROW(list.Items(2), EArgumentException);
}

TEST_F(SQLClassesTest, IsNameToken) {
  // A quoted name passes when it closes at its last character and quotes of its own kind inside
  // are doubled. Four double quotes are thus an opening one, a doubled one and a closing one.
  // Unquoted names may hold letters outside ASCII, and "[abc" and "a]b" pass as well.
  for (const char16_t* name :
       {u"abc", u"_x", u"a$b", u"x", u"[a b]", u"名前", u"Äb", u"[abc", u"a]b", u"\"a\"", u"'a'", u"`a`", u"\"\"",
        u"\"a\"\"b\"", u"'a''b'", u"`a``b`", u"\"\"\"\"", u"[名\"前]", u"a\u007f",
        // The engine reads a quoted name across line breaks.
        u"[a\r\nb]", u"\"a\nb\"", u"`a\rb`"})
    EXPECT_TRUE(IsNameToken(QString::fromUtf16(name))) << QString::fromUtf16(name).toStdString();
  // Three double quotes fail, since a doubled one would leave nothing to close the name. A line
  // break is accepted within double quotes, brackets and backticks but not within apostrophes, so
  // 'a\nb' belongs here.
  for (const char16_t* name : {u"", u"1abc", u"a-b", u"a.b", u"a b", u"[", u"]", u"\"", u"'", u"'a\nb'", u"[a]b]",
                               u"[a[b]", u"\"a\"b\"", u"\"\"\"", u"\"a\nb", u"`a`b`", u"a*", u"a;", u"9"})
    EXPECT_FALSE(IsNameToken(QString::fromUtf16(name))) << QString::fromUtf16(name).toStdString();
}

namespace {
// An expression that records its end.
class TProbeExpr : public TExpr {
public:
  // The flag is kept by reference and written by the destructor, so it must outlive the probe.
  explicit TProbeExpr(bool& freed) : FFreed(freed) {}
  ~TProbeExpr() override { FFreed = true; }

private:
  bool& FFreed;
};
} // namespace

TEST_F(SQLClassesTest, SettersAndListsOwnTheirChildren) {
  // Declared before the owner, the flags are destroyed after it, which keeps the probes'
  // destructors writing to live variables.
  bool firstFreed = false, secondFreed = false;
  auto core = std::make_unique<TSelectCore>();
  auto first = std::make_unique<TProbeExpr>(firstFreed);
  TProbeExpr* firstRaw = first.get();
  core->SetWhere(std::move(first));
  // During this call core and the temporary both own firstRaw, so SetWhere has to notice the same
  // pointer and let one of them go. Freeing the held child first would leave core with a dangling
  // pointer.
  core->SetWhere(std::unique_ptr<TExpr>(firstRaw)); // the object it already holds: nothing changes
  EXPECT_FALSE(firstFreed);
  EXPECT_EQ(core->Where(), firstRaw);
  // A different object replaces the child, and the old one is freed at once, not when core ends.
  core->SetWhere(std::make_unique<TProbeExpr>(secondFreed));
  EXPECT_TRUE(firstFreed);
  core.reset();
  EXPECT_TRUE(secondFreed);

  bool extractedFreed = false, deletedFreed = false;
  TExprList list;
  list.Add(std::make_unique<TProbeExpr>(extractedFreed));
  list.Add(std::make_unique<TProbeExpr>(deletedFreed));
  // Extract hands the object to the caller and closes the gap, so the second probe moves to index
  // 0. That is why the next Delete(0) frees deletedFreed's probe and leaves the list empty.
  std::unique_ptr<TExpr> extracted = list.Extract(0);
  EXPECT_FALSE(extractedFreed);
  list.Delete(0);
  EXPECT_TRUE(deletedFreed);
  EXPECT_TRUE(list.IsEmpty());
}

// ---- Expressions ---------------------------------------------------------------------------------

TEST_F(SQLClassesTest, ExpressionSpacing) {
  struct {
    // Input for E(), where blanks merely separate the items. The blanks in the expected text
    // therefore come from the writer: none around a dot, one between a function name and its
    // parenthesis.
    const char* items;
    const char* expected;
  } cases[] = {
      {"a = 1 AND b = 2", "[a] = 1 AND [b] = 2"},
      {"@count ( * )", "COUNT (*)"},
      {"t . a", "[t].[a]"},
      {"@f ( a , b )", "F ([a], [b])"},
      {"- x", "- [x]"},
      {"a is not null and b in ( 'Mixed' , 'x' )", "[a] IS NOT NULL AND [b] IN ('Mixed', 'x')"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(E(c.items)->Text(), Q(c.expected)) << c.items;
}

TEST_F(SQLClassesTest, LongConditionsBreakBeforeAndOr) {
  // 59 characters stay on one line, 60 break.
  EXPECT_EQ(E("a12345678901 = 1 AND b12345678901 = 2 OR c1234567 = 3")->Text(),
            Q("[a12345678901] = 1 AND [b12345678901] = 2 OR [c1234567] = 3"));
  // The written text is measured, brackets included: 18 + 5 + 18 + 4 + 15 = 60, against 59 with
  // the shorter name above. The source string itself is shorter than that in both cases.
  EXPECT_EQ(E("a12345678901 = 1 AND b12345678901 = 2 OR c12345678 = 3")->Text(),
            Q("[a12345678901] = 1\n  AND [b12345678901] = 2\n  OR [c12345678] = 3"));
  // The AND of a BETWEEN stays on its line, the next AND breaks again; the two-blank step is fixed.
  SQLIndentWidth = 4;
  // The lower-case "between 5 and 6" behaves like the first one, so recognising the AND of a
  // BETWEEN does not depend on letter case.
  EXPECT_EQ(E("longcolumnname BETWEEN 1 AND 2 AND othercolumnname = 3 or x between 5 and 6")->Text(),
            Q("[longcolumnname] BETWEEN 1 AND 2\n  AND [othercolumnname] = 3\n  OR [x] BETWEEN 5 AND 6"));
}

TEST_F(SQLClassesTest, NestedExpressionsAreFlattenedWhenWritten) {
  auto expr = E("a = 1 AND");
  auto nested = E("b = 2");
  nested->Items().Insert(0, E("(")); // a nested expression inside the nested one
  nested->Items().Add(E(") OR c = 3"));
  expr->Items().Add(std::move(nested));
  expr->Add(stOperator, QStringLiteral("||"));
  // Four items from "a = 1 AND", the nested expression as one and "||" make 6.
  EXPECT_EQ(expr->Items().Count(), 6);
  EXPECT_EQ(expr->Text(), Q("[a] = 1 AND ([b] = 2) OR [c] = 3 ||"));
  // Text() changes the model: nested expressions are replaced by their items. The count becomes 4
  // + 1 + 3 + 5 + 1 = 14, so an index into Items() taken before the call may not fit afterwards.
  ASSERT_EQ(expr->Items().Count(), 14);
  for (const auto& item : expr->Items())
    EXPECT_EQ(dynamic_cast<TExpr*>(item.get()), nullptr);
  // The items a, =, 1 and AND fill slots 0 to 3, so the parenthesis from the innermost expression
  // lands in slot 4.
  EXPECT_EQ(static_cast<TSQLItem*>(expr->Items()[4])->Value(), Q("("));
}

TEST_F(SQLClassesTest, WholeObjectsAsItems) {
  auto expr = E("x IN");
  expr->Add(stOpenParen, QStringLiteral("("));
  expr->Items().Add(Select(Core({"a"}, "t")));
  expr->Add(stCloseParen, QStringLiteral(")"));
  // A multi-line object is placed as it is.
  EXPECT_EQ(expr->Text(), Q("[x] IN (SELECT [a]\nFROM   [t])"));

  TRaise raise;
  raise.SetRaiseKind(QStringLiteral("ignore"));
  // The message stays in the model but IGNORE takes none, so it is left out of the text. With
  // ABORT below it is written as given, its apostrophes supplied by the caller.
  raise.SetErrorMessage(QStringLiteral("'unused'"));
  EXPECT_EQ(raise.Text(), Q("RAISE(IGNORE)"));
  raise.SetRaiseKind(QStringLiteral("abort"));
  raise.SetErrorMessage(QStringLiteral("'boom'"));
  EXPECT_EQ(raise.Text(), Q("RAISE(ABORT, 'boom')"));
}

// ---- Layouts -------------------------------------------------------------------------------------

TEST_F(SQLClassesTest, Layouts) {
  // The expected texts keep the blank before a break, as in "SELECT \n" and "[a], \n". ORDER BY
  // separates its terms with a comma and no blank. An editor that strips trailing blanks must not
  // touch these strings.
  const TLayoutCase cases[] = {
      {"one column", [] { return Select(Core({"a"}, "t")); }, "SELECT [a]\nFROM   [t]"},
      {"two columns",
       [] {
         // From two columns on, each gets a line of its own, indented by 7, the width of "SELECT
         // ". A single column stays on the first line.
         return Select(Core({"a", "b"}, "t"));
       },
       "SELECT \n       [a], \n       [b]\nFROM   [t]"},
      {"distinct",
       [] {
         auto core = Core({"a", "b"});
         // The column indent follows the words before it: "SELECT " and "DISTINCT " give 7 + 9 =
         // 16, and with "ALL " in the next case 20.
         core->SetDistinct(true);
         return Select(std::move(core));
       },
       "SELECT DISTINCT \n                [a], \n                [b]"},
      {"all distinct",
       [] {
         auto core = Core({"a", "b"});
         core->SetDistinct(true);
         core->SetAll(true);
         return Select(std::move(core));
       },
       "SELECT ALL DISTINCT \n                    [a], \n                    [b]"},
      {"order by continuation lines",
       [] {
         auto stmt = Select(Core({"*"}, "t"));
         stmt->OrderingTerms().Add(Term("a"));
         // The second term moves both onto lines of their own at column 10, the width of "ORDER
         // BY ".
         stmt->OrderingTerms().Add(Term("b", "desc"));
         return stmt;
       },
       "SELECT *\nFROM   [t]\nORDER  BY\n          [a],\n          [b] desc"},
      {"order by one term",
       [] {
         auto stmt = Select(Core({"*"}, "t"));
         stmt->OrderingTerms().Add(Term("a", "ASC", "nocase"));
         return stmt;
       },
       "SELECT *\nFROM   [t]\nORDER  BY [a] COLLATE [nocase] ASC"},
      {"limit offset",
       [] {
         auto stmt = Select(Core({"*"}, "t"));
         // The model stores the word itself and writes it back in its own case, so this "limit"
         // stays lower although keywords are set to upper.
         stmt->SetLimit(QStringLiteral("limit"));
         stmt->SetLimitExpr(E("10"));
         stmt->SetOffset(QStringLiteral("OFFSET"));
         stmt->SetOffsetExpr(E("5"));
         return stmt;
       },
       "SELECT *\nFROM   [t]\nlimit 10\nOFFSET 5"},
      {"limit with comma",
       [] {
         auto stmt = Select(Core({"*"}, "t"));
         stmt->SetLimit(QStringLiteral("LIMIT"));
         stmt->SetLimitExpr(E("5"));
         // The comma takes the place of the word OFFSET. The expressions keep their written order,
         // although SQLite reads the first number of the comma form as the offset.
         stmt->SetOffset(QStringLiteral(","));
         stmt->SetOffsetExpr(E("10"));
         return stmt;
       },
       "SELECT *\nFROM   [t]\nLIMIT 5\n, 10"},
      {"with recursive", [] { return RecursiveCounter(); },
       "WITH RECURSIVE\n  [c]([n]) AS(\n    SELECT 1\n  )\nSELECT [n]\nFROM   [c]"},
      {"two ctes, materialized",
       [] {
         auto with = RecursiveCounter();
         with->SetRecursive(false);
         auto cte = std::make_unique<TCte>();
         cte->SetCteTableName(std::make_unique<TCteTableName>());
         // No column list is set for d, so its name is followed by no parentheses, unlike
         // [c]([n]).
         cte->CteTableName()->SetTableName(QStringLiteral("d"));
         cte->SetNotMaterialized(true);
         // The body is written with its own layout and then shifted by 4 as a block, so its
         // columns stand at 4 + 7 = 11.
         cte->SetSelectStmt(Select(Core({"a", "b"}, "t")));
         with->Ctes().Add(std::move(cte));
         return with;
       },
       "WITH\n  [c]([n]) AS(\n    SELECT 1\n  ),\n  [d] AS NOT MATERIALIZED(\n    SELECT \n           [a], \n"
       "           [b]\n    FROM   [t]\n  )\nSELECT [n]\nFROM   [c]"},
      {"values rows",
       [] {
         auto core = std::make_unique<TSelectCore>();
         for (const char* row : {"1 2", "3 4"}) {
           auto exprs = std::make_unique<TExprList>();
           // The UTF-8 bytes live until the end of the full expression, long enough for E() to
           // read them.
           for (const QString& value : Q(row).split(u' '))
             exprs->Add(E(value.toUtf8().constData()));
           core->Values().Add(std::move(exprs));
         }
         return Select(std::move(core));
       },
       "VALUES (1, 2), \n       (3, 4)"},
      {"compound",
       [] {
         auto stmt = Select(Core({"1"}));
         stmt->CompoundSelectCores().Add(std::make_unique<TCompoundSelectCore>(Q("union all"), Core({"2"})));
         return stmt;
       },
       "SELECT 1\nUNION ALL\nSELECT 2"},
      {"comma join",
       [] {
         auto core = Core({"*"}, "a");
         // The null constraint means no ON or USING part. A comma join stays at the end of the
         // previous line and the new table goes under the first one.
         core->JoinSource()->Joins().Add(std::make_unique<TJoinItem>(Q(","), Table("b"), nullptr));
         return Select(std::move(core));
       },
       "SELECT *\nFROM   [a],\n       [b]"},
      {"left join on",
       [] {
         auto core = Core({"*"}, "a");
         core->JoinSource()->Joins().Add(std::make_unique<TJoinItem>(Q("left join"), Table("b"), On("a . x = b . x")));
         return Select(std::move(core));
       },
       "SELECT *\nFROM   [a]\n       LEFT JOIN [b] ON [a].[x] = [b].[x]"},
      {"multi-line join condition",
       [] {
         auto core = Core({"*"}, "a");
         // The condition is longer than the 60-character limit and breaks before its AND. The new
         // line is indented within the join and not lined up with the start of the condition.
         core->JoinSource()->Joins().Add(std::make_unique<TJoinItem>(
             Q("JOIN"), Table("b"), On("a . firstcolumn = b . firstcolumn AND a . secondcolumn = b . secondcolumn")));
         return Select(std::move(core));
       },
       "SELECT *\nFROM   [a]\n       JOIN [b] ON [a].[firstcolumn] = [b].[firstcolumn]\n            AND "
       "[a].[secondcolumn] = [b].[secondcolumn]"},
      {"sub-select source",
       [] {
         auto source = std::make_unique<TSingleSourceSelect>();
         source->SetSelectStmt(Select(Core({"a", "b"}, "t")));
         // The sub-select is shifted by 8, the width of "FROM   (", so its columns stand at 8 + 7
         // = 15. Its alias is written bare, while table aliases get brackets.
         source->SetSelectAlias(QStringLiteral("s"));
         source->SetUseAs(true);
         auto core = Core({"*"});
         core->SetJoinSource(From(std::move(source)));
         return Select(std::move(core));
       },
       "SELECT *\nFROM   (SELECT \n               [a], \n               [b]\n        FROM   [t]) AS s"},
      {"where, group by, having",
       [] {
         auto core = Core({"a", "@count ( * )"}, "t");
         core->SetWhere(E("a > 1"));
         core->GroupByTerms().Add(E("a"));
         core->GroupByTerms().Add(E("b"));
         core->SetHaving(E("@count ( * ) > 1"));
         return Select(std::move(core));
       },
       "SELECT \n       [a], \n       COUNT (*)\nFROM   [t]\nWHERE  [a] > 1\nGROUP  BY\n          [a], \n"
       "          [b]\nHAVING COUNT (*) > 1"},
      {"long where lines up at column seven",
       [] {
         auto core = Core({"*"}, "t");
         // The clause starts at 7 after the padded "WHERE  ", and the fixed step of two puts AND
         // and OR at 9.
         core->SetWhere(E("firstcolumnname = 1 AND secondcolumnname = 2 OR thirdcolumnname = 3"));
         return Select(std::move(core));
       },
       "SELECT *\nFROM   [t]\nWHERE  [firstcolumnname] = 1\n         AND [secondcolumnname] = 2\n"
       "         OR [thirdcolumnname] = 3"},
      {"window clause",
       [] {
         auto core = Core({"1"});
         for (auto [name, body] : {std::pair{"w1", "( PARTITION BY a )"}, std::pair{"w2", "( ORDER BY b )"}}) {
           auto defn = std::make_unique<TWindowDefn>();
           defn->SetName(Q(name));
           auto items = E(body);
           // E() returns an expression, but the definition wants its items. Taking index 0 until
           // the list is empty moves them over in their order.
           while (!items->Items().IsEmpty())
             defn->Items().Add(items->Items().Extract(0));
           core->WindowDefns().Add(std::move(defn));
         }
         return Select(std::move(core));
       },
       "SELECT 1\nWINDOW w1 AS (PARTITION BY [a]), \n       w2 AS (ORDER BY [b])"},
      {"result columns: star of a table, aliases",
       [] {
         auto core = std::make_unique<TSelectCore>();
         core->Columns().Add(Star("t"));
         core->Columns().Add(Col("a", "x", true));
         core->Columns().Add(Col("b", "y"));
         // Without an expression the column is written from its three names, each quoted by itself
         // and joined with dots.
         auto named = std::make_unique<TResultColumn>();
         named->SetDatabaseName(QStringLiteral("main"));
         named->SetTableName(QStringLiteral("t"));
         named->SetColumnName(QStringLiteral("c"));
         core->Columns().Add(std::move(named));
         return Select(std::move(core));
       },
       "SELECT \n       [t].*, \n       [a] AS [x], \n       [b] [y], \n       [main].[t].[c]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.make()->Text(), Q(c.expected)) << c.name;
}

TEST_F(SQLClassesTest, LowerCaseKeywords) {
  SQLKeywordCase = lcLowerCase;
  SQLFunctionCase = lcLowerCase;
  // The function name changes case with its own setting; the names in brackets are not touched.
  auto core = Core({"a", "@Max ( b )"}, "t");
  core->SetWhere(E("x = 1 AND y IS NULL"));
  auto stmt = Select(std::move(core));
  stmt->OrderingTerms().Add(Term("a"));
  EXPECT_EQ(stmt->Text(), Q("select \n       [a], \n       max ([b])\nfrom   [t]\nwhere  [x] = 1 and [y] is null\n"
                            "order  by [a]"));
}

TEST_F(SQLClassesTest, IndentWidthChangesBlocksOnly) {
  SQLIndentWidth = 4;
  auto with = RecursiveCounter();
  // Two columns show the difference: they stay at 7, which comes from the width of SELECT, while
  // the CTE and its body move to 4 and 8.
  with->SetMainStmt(Select(Core({"n", "n"}, "c")));
  EXPECT_EQ(with->Text(), Q("WITH RECURSIVE\n    [c]([n]) AS(\n        SELECT 1\n    )\n"
                            "SELECT \n       [n], \n       [n]\nFROM   [c]"));
}

TEST_F(SQLClassesTest, SourcesAndTargets) {
  auto table = Table("t", "x");
  table->SetDatabaseName(QStringLiteral("main"));
  // NOT INDEXED ends in a blank that belongs to the exact text; INDEXED BY below has none.
  table->SetNotIndexed(true);
  EXPECT_EQ(table->Text(), Q("[main].[t] [x] NOT INDEXED "));
  table->SetNotIndexed(false);
  table->SetIndexedBy(QStringLiteral("ix"));
  table->SetUseAs(true);
  EXPECT_EQ(table->Text(), Q("[main].[t] AS [x] INDEXED BY ix"));

  TJoinConstraint usingColumns;
  usingColumns.SetKind(QStringLiteral("using"));
  // The second name brings its own quotes and keeps them.
  usingColumns.Columns() << QStringLiteral("x") << QStringLiteral("\"y\"");
  EXPECT_EQ(usingColumns.Text(), Q("USING([x], \"y\")"));

  auto nested = From(Table("a"));
  // Standing alone, the join begins at column 0; the indent of 7 seen in the layouts belongs to
  // the SELECT around it.
  nested->Joins().Add(std::make_unique<TJoinItem>(Q("natural join"), Table("b"), nullptr));
  auto join = std::make_unique<TSingleSourceJoin>();
  join->SetJoinSource(std::move(nested));
  EXPECT_EQ(join->Text(), Q("([a]\nNATURAL JOIN [b])"));

  TSingleSourceFunction function;
  function.SetDatabaseName(QStringLiteral("main"));
  function.SetExpr(E("@json_each ( doc )"));
  function.SetFunctionAlias(QStringLiteral("j"));
  EXPECT_EQ(function.Text(), Q("[main].JSON_EACH ([doc]) j"));

  TQualifiedTableName target;
  target.SetTableName(QStringLiteral("t"));
  // An alias of a qualified table name is written with AS and needs no flag, unlike that of a
  // table source.
  target.SetAlias(QStringLiteral("x"));
  EXPECT_EQ(target.Text(), Q("[t] AS [x]"));
  target.SetNotIndexed(true);
  EXPECT_EQ(target.Text(), Q("[t] AS [x] NOT INDEXED "));
}

TEST_F(SQLClassesTest, TablesNamedWithQuotesStayReadable) {
  // A name as the parser keeps it: quoted, with the quote character doubled inside.
  const QString name = QStringLiteral("\"a\"\"b\"");
  ASSERT_TRUE(IsNameToken(name));
  EXPECT_EQ(Select(Core({"*"}, "\"a\"\"b\""))->Text(), Q("SELECT *\nFROM   \"a\"\"b\""));
  SetQuoteChars(qcDoubleQuotes);
  // The quoted part is unquoted to a"b and quoted again, which must give the same text and not
  // double the quotes a second time.
  EXPECT_EQ(TSQLBuilder::GetAsObject(QStringLiteral("main.\"a\"\"b\"")), Q("\"main\".\"a\"\"b\""));
}
