/*
 * Tests the line scanner that splits SQL into coloured tokens. Scan feeds one line and a starting
 * range to the highlighter and collects each token with its kind; the range left behind afterwards
 * is what the next line would start from, which is how comments and strings span lines. Further
 * tests cover word lookup, where keywords, shared function names and table names compete for the
 * same word, and the copying of attributes between highlighters. The function list is shared by
 * the whole process, so the test that fills it also empties it.
 */
#include "SQLHighlighter.h"

#include <QObject>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using TTokens = std::vector<std::pair<QByteArray, TtkTokenKind>>;

class SQLHighlighterTest : public ::testing::Test {
protected:
  // Runs once, before the first fixture object and its highlighter are created.
  static void SetUpTestSuite() { SQLHighlighterModuleStart(); }

  // The tokens of one line (tkNull and the line break left out), scanned from Range.
  TTokens Scan(const QByteArray& Line, TRangeState Range = rsUnknown) {
    TTokens result;
    Highlighter.SetRange(Range);
    Highlighter.SetLine(Line);
    while (!Highlighter.GetEol()) {
      Highlighter.Next();
      // The last call to Next can land on the end of the line, which yields tkNull and no text.
      if (Highlighter.GetTokenKind() != tkNull)
        result.emplace_back(Highlighter.GetToken(), Highlighter.GetTokenKind());
    }
    return result;
  }

  TDroqSQLiteHighlighter Highlighter;
};

TEST_F(SQLHighlighterTest, TokensOfOneLine) {
  // Cases worth knowing before changing the scanner: a number stops at a letter, so 1e5 splits
  // into 1 and e5, yet 1-2 stays one number. 'a''b' is two strings, while a doubled closing
  // bracket or backtick stays inside one delimited name. The two bytes of a non-ASCII letter form
  // one unknown token. replace counts as a keyword even when a parenthesis follows it.
  const std::vector<std::pair<QByteArray, TTokens>> cases = {
      {"SeLeCt select", {{"SeLeCt", tkKey}, {" ", tkSpace}, {"select", tkKey}}},
      {"Integer text", {{"Integer", tkDatatype}, {" ", tkSpace}, {"text", tkDatatype}}},
      {"JSON_EXTRACT count", {{"JSON_EXTRACT", tkFunction}, {" ", tkSpace}, {"count", tkFunction}}},
      {"replace(x,'a','b')",
       {{"replace", tkKey}, {"(", tkSymbol}, {"x", tkIdentifier}, {",", tkSymbol}, {"'a'", tkString},
        {",", tkSymbol}, {"'b'", tkString}, {")", tkSymbol}}},
      {"1e5", {{"1", tkNumber}, {"e5", tkIdentifier}}},
      {"0x1F", {{"0", tkNumber}, {"x1F", tkIdentifier}}},
      {"1-2 1.5", {{"1-2", tkNumber}, {" ", tkSpace}, {"1.5", tkNumber}}},
      {"1..2", {{"1", tkNumber}, {".", tkSymbol}, {".", tkSymbol}, {"2", tkNumber}}},
      {"'a''b'", {{"'a'", tkString}, {"'b'", tkString}}},
      {"\"a\"\"b]\" x", {{"\"a\"\"b]\"", tkDelimitedIdentifier}, {" ", tkSpace}, {"x", tkIdentifier}}},
      {"[a\"\"b] [a]]b]", {{"[a\"\"b]", tkDelimitedIdentifier}, {" ", tkSpace}, {"[a]]b]", tkDelimitedIdentifier}}},
      {"`a``b`", {{"`a``b`", tkDelimitedIdentifier}}},
      {"[open name", {{"[open name", tkDelimitedIdentifier}}},
      {"caf\xC3\xA9", {{"caf", tkIdentifier}, {"\xC3\xA9", tkUnknown}}},
      {"na\xC3\xAFve", {{"na", tkIdentifier}, {"\xC3\xAF", tkUnknown}, {"ve", tkIdentifier}}},
      {"@name :x $y ?12",
       {{"@name", tkVariable}, {" ", tkSpace}, {":", tkSymbol}, {"x", tkIdentifier}, {" ", tkSpace},
        {"$", tkUnknown}, {"y", tkIdentifier}, {" ", tkSpace}, {"?", tkSymbol}, {"12", tkNumber}}},
      {"a-b -- rest", {{"a", tkIdentifier}, {"-", tkSymbol}, {"b", tkIdentifier}, {" ", tkSpace}, {"-- rest", tkComment}}},
      {"a / / b", {{"a", tkIdentifier}, {" ", tkSpace}, {"/", tkSymbol}, {" ", tkSpace}, {"/", tkSymbol},
                   {" ", tkSpace}, {"b", tkIdentifier}}},
      {"<<= <= <> || != /=",
       {{"<<=", tkSymbol}, {" ", tkSpace}, {"<=", tkSymbol}, {" ", tkSpace}, {"<", tkSymbol}, {">", tkSymbol},
        {" ", tkSpace}, {"||", tkSymbol}, {" ", tkSpace}, {"!=", tkSymbol}, {" ", tkSpace}, {"/=", tkSymbol}}},
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(Scan(line), expected) << line.toStdString();
}

// The range carries comments and strings over line ends; delimited names end at their line.
TEST_F(SQLHighlighterTest, RangeCarriesOverLines) {
  struct TCase {
    QByteArray Line;
    TRangeState Before;
    TTokens Tokens;
    TRangeState After;
  };
  const std::vector<TCase> cases = {
      {"a /* b", rsUnknown, {{"a", tkIdentifier}, {" ", tkSpace}, {"/* b", tkComment}}, rsComment},
      {"/*/", rsUnknown, {{"/*/", tkComment}}, rsComment},
      {"*/ x", rsComment, {{"*/", tkComment}, {" ", tkSpace}, {"x", tkIdentifier}}, rsUnknown},
      {"", rsComment, {}, rsComment},
      {"\n", rsString, {{"\n", tkSpace}}, rsString},
      {"'abc\n", rsUnknown, {{"'abc", tkString}, {"\n", tkSpace}}, rsString},
      {"def' x", rsString, {{"def'", tkString}, {" ", tkSpace}, {"x", tkIdentifier}}, rsUnknown},
      {"'' x", rsString, {{"'", tkString}, {"' x", tkString}}, rsString},
      {"[a\r\n", rsUnknown, {{"[a", tkDelimitedIdentifier}, {"\r\n", tkSpace}}, rsUnknown},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Scan(c.Line, c.Before), c.Tokens) << c.Line.toStdString();
    // Must follow the Scan above, which leaves the highlighter at the end of the line; only there
    // is the range the one for the next line.
    EXPECT_EQ(Highlighter.GetRange(), c.After) << c.Line.toStdString();
  }
}

TEST_F(SQLHighlighterTest, SharedFunctionNamesReachEveryHighlighter) {
  TFunctionList& list = *SharedFunctionList();
  TDroqSQLiteHighlighter other;
  int rebuilds = 0;
  QObject::connect(&other, &TDroqSQLHighlighter::WordsChanged, [&rebuilds] { ++rebuilds; });
  // Four names are assigned in one call and must cause one rebuild, not four. replace is already a
  // keyword and stays one; "a b" and the name with a non-ASCII letter can never match, because the
  // scanner splits them into several tokens.
  list.Assign({QStringLiteral("my_func"), QStringLiteral("replace"), QStringLiteral("a b"),
               QStringLiteral("na\u00efve")});
  EXPECT_EQ(rebuilds, 1);
  for (TDroqSQLHighlighter* highlighter : {static_cast<TDroqSQLHighlighter*>(&Highlighter), static_cast<TDroqSQLHighlighter*>(&other)}) {
    // The number is the length of the word, and the lookup ignores case.
    EXPECT_EQ(highlighter->IdentKind("MY_FUNC", 7), tkFunction);
    EXPECT_EQ(highlighter->IdentKind("replace", 7), tkKey);
  }
  EXPECT_EQ(Scan("na\xC3\xAFve a b"),
            (TTokens{{"na", tkIdentifier}, {"\xC3\xAF", tkUnknown}, {"ve", tkIdentifier}, {" ", tkSpace},
                     {"a", tkIdentifier}, {" ", tkSpace}, {"b", tkIdentifier}}));
  // Order collides with a keyword and loses, so table names rank below keywords; my_table has no
  // rival and is found in any case.
  Highlighter.SetTableNames({QStringLiteral("Order"), QStringLiteral("my_table")});
  EXPECT_EQ(Highlighter.IdentKind("ORDER", 5), tkKey);
  EXPECT_EQ(Highlighter.IdentKind("My_Table", 8), tkTableName);
  EXPECT_TRUE(Highlighter.IsKeyword(QStringLiteral("my_func")));
  // Emptying the list has to reach the second highlighter too, and it keeps my_func out of the
  // tests that follow.
  list.Clear();
  EXPECT_EQ(other.IdentKind("my_func", 7), tkIdentifier);
}

TEST_F(SQLHighlighterTest, AssignCopiesAttributesByName) {
  TDroqSQLHighlighter source;
  source.KeyAttri()->SetForeground(0x800000);
  source.KeyAttri()->SetStyle(TFont::TFontStyles(TFont::fsItalic));
  Highlighter.Assign(&source);
  EXPECT_EQ(Highlighter.KeyAttri()->Foreground(), 0x800000);
  EXPECT_EQ(Highlighter.KeyAttri()->Style(), TFont::TFontStyles(TFont::fsItalic));
  // The values are copied but the attribute objects stay separate, so a later change to the source
  // does not show up in the copy.
  EXPECT_NE(Highlighter.KeyAttri(), source.KeyAttri());
  EXPECT_EQ(Highlighter.SQLDialect(), TDroqSQLHighlighter::sqlStandard);
  EXPECT_EQ(Highlighter.IdentKind("select", 6), tkKey);
}

} // namespace
