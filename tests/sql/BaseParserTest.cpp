// The grammar parser's scanner, its core (statement list, error list, error distance, listing) and
// its look-ahead routines.

#include "SQLite3.BaseParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds text to the SQL scanner and parser and checks the symbol numbers, positions, error lists,
// listings and events that come out. Scanner cases go from source text through Reset and repeated
// Get calls to a list of numbers. Parser cases go through Parse, which loads the source, executes
// and hands back the results, so one parser can serve a whole table of cases. Look-ahead cases
// leave out Execute: a subclass loads the first symbol and the routines are asked about it.
// Expected values are mostly plain symbol and error numbers, so renumbering the grammar means
// updating these tables.
std::vector<int> Symbols(const QString& text, QStringList* texts = nullptr) {
  TSQLiteBaseParserScanner scanner;
  scanner.SourceStream() = text;
  scanner.Reset();
  std::vector<int> result;
  // The limit ends the loop if the scanner fails to report the end of input. The longest case here
  // yields 22 symbols, its closing 0 included; a case with more than 40 would be cut off before
  // its 0.
  for (int i = 0; i < 40; ++i) {
    const int sym = scanner.Get();
    result.push_back(sym);
    // NextSymbol is the symbol Get has just read, so this text belongs to the number pushed above.
    if (texts)
      *texts << scanner.GetString(scanner.NextSymbol());
    // The end symbol is pushed before this check, which is why each expected list closes with 0.
    if (sym == symEOF)
      break;
  }
  return result;
}

// 181 stands for input that forms no token, and scanning goes on after it: "!= ! !abc" gives 149,
// then 181 for each lone mark, then 1 for abc. An unfinished number such as "1e+" is taken whole,
// so its plus sign does not come out as 136 or 135. An unclosed quote or block comment swallows
// the rest of the text and leaves just 0.
TEST(BaseParserScannerTest, SymbolsOfTokens) {
  // A bare keyword matches in either letter case, but a quoted one is an ordinary identifier:
  // select gives 130 and [select] gives 1. The character 1A ends the input, so the b behind it is
  // not read.
  const struct {
    const char16_t* Text;
    std::vector<int> Expected;
  } cases[] = {
      {u"select", {130, 0}},
      {u"SELECT", {130, 0}},
      {u"[select] \"select\" `select`", {1, 1, 1, 0}},
      {u"1e5 1.5e-3 1.e+2", {3, 3, 3, 0}},
      {u"1e", {181, 0}},
      {u"1e+", {181, 0}},
      {u"0x1F 0XaB", {2, 2, 0}},
      {u"0x", {181, 0}},
      {u".5 . 1.", {3, 13, 3, 0}},
      {u"x'0A1b'", {5, 0}},
      {u"x'0G'", {181, 1, 0}},
      {u"x xyz", {1, 1, 0}},
      {u"? ?12 :a $a @a", {6, 6, 6, 6, 6, 0}},
      {u":1", {6, 0}},
      {u"'it''s' 'a\nb'", {4, 4, 0}},
      {u"\"ab\ncd\" [e\nf]", {1, 1, 0}},
      {u"a -- note\nb", {1, 1, 0}},
      {u"a /* x /* y */ b", {1, 1, 0}},
      {u"a - b a/b", {1, 136, 1, 1, 165, 1, 0}},
      {u"!= ! !abc", {149, 181, 181, 1, 0}},
      {u"~", {144, 0}},
      {u"]", {181, 0}},
      {u"a\x1A b", {1, 0}},
      {u"'abc", {0}},
      {u"`abc", {0}},
      {u"a /* abc", {1, 0}},
      {u"; ( ) , * + - / % & | || = == < <> <= << > >= >>",
       {7, 37, 38, 66, 87, 135, 136, 165, 166, 163, 164, 167, 100, 148, 157, 150, 158, 161, 159, 160, 162, 0}},
      {u"first nulls rowid strict", {1, 1, 70, 68, 0}},
      // The engine's forms where they differ: the tilde never joins a name, a doubled quote stays in
      // the name, blobs hold whole bytes, "#" and digits is refused, dollar parameters take "::"
      // and a "(...)" suffix.
      {u"~abc SELECT~i", {144, 1, 130, 144, 1, 0}},
      {u"a!=b a!b", {1, 149, 1, 1, 181, 1, 0}},
      {u"\"a\"\"b\" `a``b`", {1, 1, 0}},
      {u"x'ABC'", {181, 0}},
      {u"#1 #a", {181, 6, 0}},
      {u"$::a $b(c)", {6, 6, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Symbols(QString::fromUtf16(c.Text)), c.Expected) << QString::fromUtf16(c.Text).toStdString();
}

TEST(BaseParserScannerTest, SymbolTextsAndPositions) {
  TSQLiteBaseParserScanner scanner;
  scanner.SourceStream() = QStringLiteral("a\r\nbc\rd\ne 'x''y'");
  scanner.Reset();
  const struct {
    int Sym, Line, Col, Pos, Len;
    const char* Text;
  } expected[] = {{1, 1, 1, 0, 1, "a"}, {1, 2, 1, 3, 2, "bc"},      {1, 3, 1, 6, 1, "d"},
                  {1, 4, 1, 8, 1, "e"}, {4, 4, 3, 10, 6, "'x''y'"}, {0, 4, 9, 16, 0, ""}};
  for (const auto& e : expected) {
    EXPECT_EQ(scanner.Get(), e.Sym);
    const TSQLSymbolPosition& p = scanner.NextSymbol();
    EXPECT_EQ(p.Line, e.Line) << e.Text;
    EXPECT_EQ(p.Col, e.Col) << e.Text;
    EXPECT_EQ(p.Pos, e.Pos) << e.Text;
    EXPECT_EQ(p.Len, e.Len) << e.Text;
    EXPECT_EQ(scanner.GetString(p), QString::fromLatin1(e.Text));
  }
  scanner.SourceStream() = QStringLiteral("sElEct");
  // New source text needs a Reset before the next Get, since the loop above left the scanner at
  // the end of the old text.
  scanner.Reset();
  scanner.Get();
  EXPECT_EQ(scanner.GetString(scanner.NextSymbol()), QStringLiteral("sElEct"));
  // GetName folds to upper case where GetString keeps the spelling typed, so comparisons with
  // keyword names belong on GetName.
  EXPECT_EQ(scanner.GetName(scanner.NextSymbol()), QStringLiteral("SELECT"));
}

TEST(BaseParserScannerTest, KeywordTableHoldsEveryWordSymbolAndTheTilde) {
  int keywords = 0;
  // A symbol counts when looking up its name leads back to its own number. A name the table lacks
  // comes back as symIdent, as NULLS does below, and drops out of the count.
  for (int sym = symEXPLAIN; sym < SQLiteMaxSymbol; ++sym)
    if (TSQLiteBaseParserScanner::KeywordSymbol(TSQLiteBaseParserScanner::SymbolName(sym)) == sym)
      ++keywords;
  // Adding a keyword to the grammar or taking one away changes this total.
  EXPECT_EQ(keywords, 151);
  EXPECT_EQ(TSQLiteBaseParserScanner::KeywordSymbol(u"NULLS"), symIdent);
  EXPECT_EQ(TSQLiteBaseParserScanner::KeywordSymbol(u"select"), symIdent); // the table holds upper case
}

// ---- Parser core ---------------------------------------------------------------------------------

struct TParse {
  bool Ok;
  int Statements;
  // Held by value, so the errors of one run stay readable after the parser runs again.
  std::vector<TParseError> Errors;
};

// The text is set for each run because Execute empties the source by default. Handlers and options
// set on the parser stay in force from one call to the next.
TParse Parse(TSQLiteBaseParser& parser, const QString& text) {
  parser.SourceStream() = text;
  parser.Execute();
  return {parser.Successful(), parser.SQLList().Count(), parser.ErrorList()};
}

TEST(BaseParserCoreTest, ErrorTexts) {
  TSQLiteBaseParser parser;
  // In these cases the code picks the wording: 0 to 180 name the symbol that was expected, 181 is
  // a symbol that fits nowhere, and 182 to 226 name the grammar rule that could not be read. A
  // code beyond those gets the general form, with the data in brackets unless it is blank, so two
  // spaces give "Error: 500" alone.
  const struct {
    int Code;
    const char* Data;
    const char* Expected;
  } cases[] = {
      {0, "", "EOF expected"},        {1, "", "ident expected"},      {3, "", "floating_point_literal expected"},
      {6, "", "bind_param expected"}, {7, "", "\";\" expected"},      {130, "", "\"SELECT\" expected"},
      {180, "", "\"TIES\" expected"}, {181, "", "not expected"},      {182, "", "invalid frame_limit_expr"},
      {195, "", "invalid join_op"},   {215, "", "invalid with_stmt"}, {226, "", "invalid sql_stmt"},
      {500, "x", "Error: 500 (x)"},   {500, "  ", "Error: 500"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parser.ErrorStr(c.Code, QString::fromLatin1(c.Data)), QString::fromLatin1(c.Expected)) << c.Code;
  // The handler supplies the text for code 500, while code 7 keeps its built-in wording even with
  // the handler set.
  parser.OnCustomError = [](TSQLGrammar*, int code, const QString& data) {
    return QStringLiteral("custom %1 %2").arg(code).arg(data);
  };
  EXPECT_EQ(parser.ErrorStr(500, QStringLiteral("x")), QStringLiteral("custom 500 x"));
  EXPECT_EQ(parser.ErrorStr(7), QStringLiteral("\";\" expected"));
}

TEST(BaseParserCoreTest, StatementListsAndRootErrors) {
  TSQLiteBaseParser parser;
  // FirstError -1 means that no error is expected, and Line and Col are then ignored. A statement
  // with an error still counts: "SELECT 1 +" lists one statement and reports 185 at column 11,
  // just past its ten characters. In "SELECT 1 x y" the x is read as an alias, so the error falls
  // on y at column 12. Text without any statement is an error too, placed where the input ends.
  const struct {
    const char* Text;
    bool Ok;
    int Statements;
    int FirstError, Line, Col;
  } cases[] = {
      {"", false, 0, 226, 1, 1},
      {"  \n -- note\n /* more */ ", false, 0, 226, 3, 13},
      {"SELECT 1;", true, 1, -1, 0, 0},
      {"SELECT 1;;SELECT 2", false, 1, 0, 1, 10},
      {"SELECT 1; SELECT 2", true, 2, -1, 0, 0},
      {"SELECT 1 x y", false, 1, 0, 1, 12},
      {"SELECT 1 +", false, 1, 185, 1, 11},
      {"SELECT 1; nonsense", false, 1, 0, 1, 11},
  };
  for (const auto& c : cases) {
    const TParse r = Parse(parser, QString::fromLatin1(c.Text));
    EXPECT_EQ(r.Ok, c.Ok) << c.Text;
    EXPECT_EQ(r.Statements, c.Statements) << c.Text;
    // The check for an empty list keeps front() from being called on an empty vector; a missing
    // error already shows in the Ok comparison above.
    if (c.FirstError >= 0 && !r.Errors.empty()) {
      EXPECT_EQ(r.Errors.front().ErrorCode, c.FirstError) << c.Text;
      EXPECT_EQ(r.Errors.front().Line, c.Line) << c.Text;
      EXPECT_EQ(r.Errors.front().Col, c.Col) << c.Text;
    }
  }
  Parse(parser, QStringLiteral("SELECT 1; SELECT 2"));
  // Text() ends each statement with a semicolon and a line feed, also the last one, which had no
  // semicolon in the source.
  EXPECT_EQ(parser.SQLList().Text(), QStringLiteral("SELECT 1;\nSELECT 2;\n"));
}

TEST(BaseParserCoreTest, ErrorsWithinTwoSymbolsOfTheLastAreNotRecorded) {
  TSQLiteBaseParser parser;
  // "(" is missing at ","; the missing operand and ")" there, and the "(" missing at the end one
  // symbol later, all fall within the distance.
  TParse r = Parse(parser, QStringLiteral("VALUES ,"));
  // ASSERT rather than EXPECT, because indexing the list below needs the entry to exist.
  ASSERT_EQ(r.Errors.size(), 1u);
  EXPECT_EQ(r.Errors[0].ErrorCode, symOpenParen);
  // Errors two symbols apart are both recorded.
  r = Parse(parser, QStringLiteral("SELECT CAST(1 AS 5) , CAST(2 AS 6)"));
  ASSERT_EQ(r.Errors.size(), 2u);
  EXPECT_EQ(r.Errors[0].ErrorCode, symIdent);
  EXPECT_EQ(r.Errors[1].ErrorCode, symIdent);
}

TEST(BaseParserCoreTest, ListingShowsEachErrorUnderItsLine) {
  TSQLiteBaseParser parser;
  Parse(parser, QStringLiteral("SELECT 1;;SELECT 2"));
  // The line number takes five places and two spaces, and the stars with their two spaces are just
  // as wide, so the caret stands under its column. The error at column 10 has nine more spaces
  // before the caret.
  EXPECT_EQ(parser.ListStream(), QStringLiteral("    1  SELECT 1;;SELECT 2\n"
                                                "*****           ^ EOF expected\n"
                                                "\n"
                                                "    1 error\n"));
  // CR LF in the source becomes a plain line feed in the listing, and a line without errors is
  // still shown once the listing is written.
  Parse(parser, QStringLiteral("SELECT 1 + ;\r\nSELECT 2 + ;\nSELECT 3"));
  EXPECT_EQ(parser.ListStream(), QStringLiteral("    1  SELECT 1 + ;\n"
                                                "*****             ^ invalid operand_inner\n"
                                                "    2  SELECT 2 + ;\n"
                                                "*****             ^ invalid operand_inner\n"
                                                "    3  SELECT 3\n"
                                                "\n"
                                                "    2 errors\n"));
  Parse(parser, QStringLiteral("SELECT 1"));
  // A successful run leaves the listing empty by default, with nothing kept from the failed run
  // before it.
  EXPECT_TRUE(parser.ListStream().isEmpty());
  // With glAlways a clean run is listed as well, closing with a count of 0 errors.
  parser.GenListWhen = glAlways;
  Parse(parser, QStringLiteral("SELECT 1"));
  EXPECT_EQ(parser.ListStream(), QStringLiteral("    1  SELECT 1\n\n    0 errors\n"));
}

TEST(BaseParserCoreTest, RunsClearTheSourceUnlessTold) {
  TSQLiteBaseParser parser;
  int successes = 0, failures = 0;
  parser.OnSuccess = [&](TSQLGrammar*) { ++successes; };
  parser.OnFailure = [&](TSQLGrammar*, int) { ++failures; };
  EXPECT_TRUE(Parse(parser, QStringLiteral("SELECT 1")).Ok);
  // The first run emptied the source, so this one reads no statement and fails with
  // errInvalidSqlStmt.
  parser.Execute();
  EXPECT_FALSE(parser.Successful());
  EXPECT_EQ(parser.ErrorList().front().ErrorCode, errInvalidSqlStmt);
  parser.ClearSourceStream = false;
  Parse(parser, QStringLiteral("SELECT 1"));
  // With ClearSourceStream off the text is still there, and the second Execute reads it again from
  // the start.
  parser.Execute();
  EXPECT_TRUE(parser.Successful());
  // Two runs through Parse and the last Execute succeed; the run on the emptied source is the
  // single failure.
  EXPECT_EQ(successes, 3);
  EXPECT_EQ(failures, 1);
}

TEST(BaseParserCoreTest, EventsOfARun) {
  TSQLiteBaseParser parser;
  QStringList events;
  parser.BeforeParse = [&](TSQLGrammar*) { events << QStringLiteral("before"); };
  parser.AfterParse = [&](TSQLGrammar*) { events << QStringLiteral("after"); };
  // The symbol comes by reference, so a handler must take care not to change it by accident; this
  // one just records it.
  parser.AfterGet = [&](TSQLGrammar*, int& symbol) { events << QString::number(symbol); };
  parser.OnError = [&](TSQLGrammar*, const TParseError& e) { events << QStringLiteral("error %1").arg(e.ErrorCode); };
  parser.OnStatusUpdate = [&](TSQLGrammar*, TParseStatus status, int line) {
    events << QStringLiteral("status %1 %2").arg(status).arg(line);
  };
  parser.SourceStream() = QStringLiteral("SELECT\n1 x;;");
  parser.Execute();
  EXPECT_EQ(events, QStringList({"before", "status 1 0", "status 3 2", "130", "2", "1", "7", "7", "error 0",
                                 "status 2 0", "after"}));
}

TEST(BaseParserCoreTest, SymbolNumbersAndSets) {
  // These accessors give code outside the grammar the symbol numbers, so each must agree with the
  // number the scanner reports, such as 130 for SELECT.
  const std::pair<int, int> numbers[] = {
      {TSQLiteBaseParser::IdentSymbol(), 1},      {TSQLiteBaseParser::StringLiteralSymbol(), 4},
      {TSQLiteBaseParser::BindParamSymbol(), 6},  {TSQLiteBaseParser::PointSymbol(), 13},
      {TSQLiteBaseParser::NullSymbol(), 34},      {TSQLiteBaseParser::UnionSymbol(), 56},
      {TSQLiteBaseParser::IntersectSymbol(), 58}, {TSQLiteBaseParser::ExceptSymbol(), 59},
      {TSQLiteBaseParser::StarSymbol(), 87},      {TSQLiteBaseParser::FromSymbol(), 89},
      {TSQLiteBaseParser::EqualSymbol(), 100},    {TSQLiteBaseParser::JoinSymbol(), 119},
      {TSQLiteBaseParser::SelectSymbol(), 130},   {TSQLiteBaseParser::DistinctSymbol(), 131},
      {TSQLiteBaseParser::GroupSymbol(), 132},    {TSQLiteBaseParser::LessGreaterSymbol(), 150},
  };
  for (const auto& [actual, expected] : numbers)
    EXPECT_EQ(actual, expected);
  TSQLiteBaseParser parser;
  // The set number comes first and the symbol second. Pairs such as comma in set 3 but not in set
  // 2 show a shift in the numbering of the sets.
  EXPECT_TRUE(parser.In(0, symEOF));
  EXPECT_TRUE(parser.In(1, symConcat));
  EXPECT_FALSE(parser.In(1, symPlus));
  EXPECT_TRUE(parser.In(3, symComma));
  EXPECT_FALSE(parser.In(2, symComma));
  EXPECT_TRUE(parser.In(5, symREFERENCES));
  EXPECT_TRUE(parser.In(6, symVACUUM));
  EXPECT_FALSE(parser.In(6, symSemicolon));
}

// ---- Look-ahead ----------------------------------------------------------------------------------

class TProbeParser : public TSQLiteBaseParser {
public:
  // Loads the first symbol without running any grammar rule. Reset must follow the new text and
  // come before Get, or the scanner would go on from its old place.
  void Start(const QString& text) {
    SourceStream() = text;
    FScanner->Reset();
    Get();
  }
  void Next() { Get(); }
  // Start does not set this back to zero, so a test compares it with a count taken beforehand.
  int Gets = 0;

protected:
  // Counts the call and then leaves the work to the base class. Peeking that went round this
  // virtual method would not show up in the count.
  void Get() override {
    ++Gets;
    TSQLiteBaseParser::Get();
  }
};

TEST(BaseParserLookAheadTest, PeekingConsumesNothingAndPassesTheVirtualGet) {
  TProbeParser parser;
  parser.Start(QStringLiteral("select a.b FROM t"));
  const int getsBefore = parser.Gets;
  EXPECT_EQ(parser.LookAheadNames(4), QStringList({"SELECT", "A", ".", "B"}));
  // Four names need three further symbols, since the first is already loaded. Each is fetched
  // through the overridden Get.
  EXPECT_EQ(parser.Gets, getsBefore + 3);
  EXPECT_EQ(parser.CurrentInputSymbol(), symSELECT);
  // LookAheadString returns the word as typed, while the names are in upper case.
  EXPECT_EQ(parser.LookAheadString(), QStringLiteral("select"));
  EXPECT_EQ(parser.SecondLookAheadName(), QStringLiteral("A"));
  EXPECT_EQ(parser.ThirdLookAheadName(), QStringLiteral("."));
  parser.Next();
  EXPECT_TRUE(parser.IsName());
  // Having a point after the name is not enough; a star must follow it, and here it is b.
  EXPECT_TRUE(parser.IsTableStar() == false);
  EXPECT_FALSE(parser.IsFunctionCall());
}

TEST(BaseParserLookAheadTest, Deciders) {
  TProbeParser parser;
  // Each decider is a lambda without captures, so it fits a plain function pointer and gets the
  // shared parser as its argument. Two string cases differ by a line break: 'a''b' can be a name,
  // but a string that spans two lines cannot, although the scanner reads both as symbol 4.
  const struct {
    const char* Text;
    bool (*Decide)(TProbeParser&);
    bool Expected;
  } cases[] = {
      {"count (", [](TProbeParser& p) { return p.IsFunctionCall(); }, true},
      {"count x", [](TProbeParser& p) { return p.IsFunctionCall(); }, false},
      {"main.f(", [](TProbeParser& p) { return p.IsSchemaFunctionCall(); }, true},
      {"main.f x", [](TProbeParser& p) { return p.IsSchemaFunctionCall(); }, false},
      {"t.*", [](TProbeParser& p) { return p.IsTableStar(); }, true},
      {"t.a", [](TProbeParser& p) { return p.IsTableStar(); }, false},
      {"a DESC", [](TProbeParser& p) { return p.IsPlainIndexedColumn(); }, true},
      {"a(", [](TProbeParser& p) { return p.IsPlainIndexedColumn(); }, false},
      {"NOT DEFERRABLE", [](TProbeParser& p) { return p.IsDeferrableStart(); }, true},
      {"NOT NULL", [](TProbeParser& p) { return p.IsDeferrableStart(); }, false},
      {"select", [](TProbeParser& p) { return p.IsName(); }, false},
      {"replace", [](TProbeParser& p) { return p.IsName(); }, true},
      {"[a]", [](TProbeParser& p) { return p.IsName(); }, true},
      {"'a'", [](TProbeParser& p) { return p.IsName(); }, true},
      {"'a''b'", [](TProbeParser& p) { return p.IsName(); }, true},
      {"'a\nb'", [](TProbeParser& p) { return p.IsName(); }, false},
      {"1", [](TProbeParser& p) { return p.IsName(); }, false},
      {";", [](TProbeParser& p) { return p.IsName(); }, false},
      {"", [](TProbeParser& p) { return p.IsName(); }, false},
      {"FROM",
       [](TProbeParser& p) {
         return p.IsNameExcept({symFROM, symWHERE});
       },
       false},
      {"[FROM]",
       [](TProbeParser& p) {
         // The exclusion goes by symbol, not by spelling. In brackets the word is scanned as an
         // identifier, so symFROM does not match it.
         return p.IsNameExcept({symFROM, symWHERE});
       },
       true},
      {"nulL", [](TProbeParser& p) { return p.IsNameOperand(); }, false},
      {"'a'", [](TProbeParser& p) { return p.IsNameOperand(); }, false},
      {"'a'.b", [](TProbeParser& p) { return p.IsNameOperand(); }, true},
      {"$a", [](TProbeParser& p) { return p.IsNameOperand(); }, false},
      {"COLLATE", [](TProbeParser& p) { return p.IsTypeNameWord(); }, false},
      {"rows", [](TProbeParser& p) { return p.IsWindowBaseName(); }, false},
      {"w", [](TProbeParser& p) { return p.IsWindowBaseName(); }, true},
      {"WITH", [](TProbeParser& p) { return p.IsSelectStart(); }, true},
      {"FOREIGN", [](TProbeParser& p) { return p.IsTableConstraintStart(); }, true},
  };
  for (const auto& c : cases) {
    parser.Start(QString::fromLatin1(c.Text));
    const int symbol = parser.CurrentInputSymbol();
    // Symbol and offset together show that nothing was consumed. The symbol alone would not do, as
    // the next one can have the same number.
    const int position = parser.Scanner()->NextSymbol().Pos;
    EXPECT_EQ(c.Decide(parser), c.Expected) << c.Text;
    EXPECT_EQ(parser.CurrentInputSymbol(), symbol) << c.Text;
    EXPECT_EQ(parser.Scanner()->NextSymbol().Pos, position) << c.Text;
  }
}

} // namespace
