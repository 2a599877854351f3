/*
 * Tests the tiny parser in two layers: the tokenizer, which cuts a text into kinds, values and
 * positions, and the classifier, which gives each token a role and a section and merges runs such
 * as "order by" into one token. Both are used the same way: set a text, then read the tokens by
 * index. Scan and Classify flatten the result into strings, so that a table case compares a whole
 * token list at once. The other tests read token objects directly, to check positions, reuse for
 * an unchanged text and bad indexes.
 */
#include "QtPrinters.h"
#include "SQLite3.TinyParser.h"
#include "SysUtils.h"

#include <QLocale>
#include <QStringList>
#include <clocale>
#include <gtest/gtest.h>

using namespace TinyParser;

namespace {

// The enumerator's number is the index, so the names must stand in the order of TTokenType. A kind
// added there needs its name at the same place here, or the lookup gives a wrong name or runs past
// the ten entries.
const char* KindName(TTokenType kind) {
  static const char* const names[] = {"unknown", "predicate", "number", "comma", "dot",
                                      "open",    "close",     "semi",   "param", "literal"};
  return names[kind];
}

// The tokens of a text as "kind:value" items; a quoted form is marked with a trailing "*".
QStringList Scan(const QString& text) {
  TTokenizer tokenizer;
  tokenizer.SetText(text);
  // The first colon of an item is the separator and the rest is the token's own text: the
  // parameter ":name" comes out as "param::name". Quotes stay in the value, so 'a' gives
  // "literal:'a'*".
  QStringList out;
  for (int i = 0; i < tokenizer.TokenCount(); ++i) {
    const TToken* t = tokenizer.Tokens(i);
    out << QString::fromLatin1(KindName(t->FTokenType)) + u':' + t->FValue +
               (t->FIsIdent ? QStringLiteral("*") : QString());
  }
  return out;
}

TEST(TokenizerTest, TokensOfTheLanguage) {
  struct Case {
    QString text;
    QStringList tokens;
  };
  // Plus and minus do not end a word: "a+b" is one token and "-5" is a word, not a number. A slash
  // or an equals sign does, so "a!=b" gives "a!", "=" and "b". Only single quotes make a literal;
  // brackets, double quotes and backticks leave the kind unknown and are told apart by FIsIdent.
  // In the "//" case the comment takes in the blanks around c and d and ends at the tab.
  const Case cases[] = {
      {u"select * from t"_qs, {"unknown:select", "unknown:*", "unknown:from", "unknown:t"}},
      {u"a.b"_qs, {"unknown:a", "dot:.", "unknown:b"}},
      {u"1.5e-3 .5 0x1F 0.25 12E+4"_qs, {"number:1.5e-3", "number:.5", "number:0x1F", "number:0.25", "number:12E+4"}},
      {u"-5 a+b x1"_qs, {"unknown:-5", "unknown:a+b", "unknown:x1"}},
      {u"x>=1"_qs, {"unknown:x", "predicate:>=", "number:1"}},
      {u"a!=b c<>d e||f"_qs,
       {"unknown:a!", "predicate:=", "unknown:b", "unknown:c", "predicate:<>", "unknown:d", "unknown:e", "predicate:||",
        "unknown:f"}},
      {u"a/b"_qs, {"unknown:a", "predicate:/", "unknown:b"}},
      {u"a/*c;*/b"_qs, {"unknown:a", "unknown:b"}},
      {u"a -- c;\nb"_qs, {"unknown:a", "unknown:b"}},
      {u"a // c d\tb"_qs, {"unknown:a", "unknown:b"}},
      {u"'it''s'"_qs, {"literal:'it''s'*"}},
      {u"[my col] \"a \"\"b\"\"\" `c`"_qs, {"unknown:[my col]*", "unknown:\"a \"\"b\"\"\"*", "unknown:`c`*"}},
      {u"f(a,b);"_qs, {"unknown:f", "open:(", "unknown:a", "comma:,", "unknown:b", "close:)", "semi:;"}},
      {u":name a:b ?1 ? @p $x::y"_qs, {"param::name", "unknown:a:b", "param:?1", "param:?", "param:@p", "param:$x::y"}},
      {u"'a'-'b'"_qs, {"literal:'a'*", "unknown:-", "literal:'b'*"}},
      {u"x'ff'"_qs, {"unknown:x", "literal:'ff'*"}},
      // Unterminated quoted forms are plain words from the quote on; nothing is lost.
      {u"'abc"_qs, {"unknown:'abc"}},
      {u"select \"ab; x"_qs, {"unknown:select", "unknown:\"ab", "semi:;", "unknown:x"}},
      {u"[ab `cd"_qs, {"unknown:[ab", "unknown:`cd"}},
      {u"a /* never closed; b"_qs, {"unknown:a"}},
      // The scan stops at the first NUL.
      {QString::fromUtf16(u"a b\0c d", 7), {"unknown:a", "unknown:b"}},
      {QString::fromUtf16(u"x 'a\0b' c", 9), {"unknown:x", "unknown:'a"}},
      {QString::fromUtf16(u"x /* a\0*/ c", 11), {"unknown:x"}},
      {QString::fromUtf16(u"x -- a\0\nc", 9), {"unknown:x"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Scan(c.text), c.tokens) << c.text.toStdString();
}

// Counts the scans by overriding the virtual Tokenize. The base version still does the work, so
// the tokens are those of a plain TTokenizer.
class TCountingTokenizer : public TTokenizer {
public:
  int Runs = 0;

protected:
  void Tokenize() override {
    ++Runs;
    TTokenizer::Tokenize();
  }
};

TEST(TokenizerTest, TokensAreBuiltOncePerText) {
  TCountingTokenizer tokenizer;
  tokenizer.SetText(QString());
  EXPECT_EQ(tokenizer.TokenCount(), 0);
  EXPECT_EQ(tokenizer.Runs, 0); // an empty text is not scanned

  tokenizer.SetText(u"select 1"_qs);
  EXPECT_EQ(tokenizer.TokenCount(), 2);
  // Kept to compare addresses: after the same text is set again, an equal pointer and an unchanged
  // Runs together show that the token list was not rebuilt.
  TToken* first = tokenizer.Tokens(0);
  tokenizer.SetText(u"select 1"_qs);
  EXPECT_EQ(tokenizer.Tokens(0), first);
  EXPECT_EQ(tokenizer.Runs, 1);

  tokenizer.SetText(u"SELECT 1"_qs); // differs only in case: a new text
  EXPECT_EQ(tokenizer.TokenCount(), 2);
  EXPECT_EQ(tokenizer.Runs, 2);
  EXPECT_EQ(tokenizer.Tokens(0)->FValue, u"SELECT"_qs);

  // Valid indexes run from 0 to TokenCount() - 1. With two tokens, 2 is the first index past the
  // end, and it throws just as a negative one does.
  EXPECT_THROW(tokenizer.Tokens(-1), EArgumentException);
  EXPECT_THROW(tokenizer.Tokens(2), EArgumentException);
}

TEST(TokenizerTest, PositionsAreOneBasedUtf16Units) {
  TTokenizer tokenizer;
  tokenizer.SetText(u"  select"_qs);
  // Two blanks take positions 1 and 2, so the word starts at 3. A caller that indexes the QString
  // must subtract one.
  EXPECT_EQ(tokenizer.Tokens(0)->FStartPos, 3);
  EXPECT_EQ(tokenizer.Tokens(0)->FSize, 6);

  // U+1F600 is a surrogate pair: it counts two units in both fields.
  const QString text = u"'\U0001F600' x\U0001F600y"_qs;
  // Nine units in all: the quoted pair fills 1 to 4, the blank is 5, and x, the pair and y fill 6
  // to 9.
  tokenizer.SetText(text);
  ASSERT_EQ(tokenizer.TokenCount(), 2);
  EXPECT_EQ(tokenizer.Tokens(0)->FStartPos, 1);
  EXPECT_EQ(tokenizer.Tokens(0)->FSize, 4);
  EXPECT_EQ(tokenizer.Tokens(1)->FStartPos, 6);
  EXPECT_EQ(tokenizer.Tokens(1)->FSize, 4);
  // Start plus size minus one is a token's last unit, here 6 + 4 - 1 = 9, which is also the length
  // of the text.
  EXPECT_EQ(tokenizer.Tokens(1)->FStartPos + tokenizer.Tokens(1)->FSize - 1, text.size());
  EXPECT_EQ(tokenizer.Tokens(1)->FValue, u"x\U0001F600y"_qs);
}

// ---------------------------------------------------------------------------------------------------

struct TRoles {
  // The kind of the statement as a whole; stUnknown for an empty text or one that starts with no
  // known command.
  TSQLTokenType command;
  QStringList tokens; // "value role section"
};

TRoles Classify(const QString& text) {
  TSQLParser parser;
  parser.SetText(text);
  TRoles out{parser.SQLCommand(), {}};
  for (int i = 0; i < parser.TokenCount(); ++i) {
    const TSQLToken* t = parser.Tokens(i);
    // One arg() call fills all three places in a single pass. Chained calls would search the
    // inserted token text again, and a value holding something like "%2" would be changed.
    out.tokens << QStringLiteral("%1 %2 %3")
                      .arg(t->FValue, QLatin1String(SQLTokenTypeName(t->FSQLToken)),
                           QLatin1String(SQLTokenTypeName(t->FSection)));
  }
  return out;
}

TEST(ClassifierTest, RolesOfTheExamples) {
  struct Case {
    QString text;
    TSQLTokenType command;
    QStringList tokens;
  };
  // A name's role depends on its neighbours: in "[s].t.c" the parts are database, table and field,
  // while after FROM "main.t" is database and table. An operator beside a name turns it from
  // stFieldName into stExpression. The section follows the outer clauses only: inside "(select x
  // from u)" even the inner FROM stays in stSelect, and the section changes at the FROM behind the
  // closing parenthesis. Names in "primary key (a, b)" get a role of their own, apart from the
  // columns of the table.
  const Case cases[] = {
      {u"select a, b from t where c = 1"_qs,
       stSelect,
       {"select stSelect stSelect", "a stFieldName stSelect", ", stComma stSelect", "b stFieldName stSelect",
        "from stFrom stFrom", "t stTableName stFrom", "where stWhere stWhere", "c stUnknown stWhere",
        "= stPredicate stWhere", "1 stNumber stWhere"}},
      {u"select t.a from main.t"_qs,
       stSelect,
       {"select stSelect stSelect", "t stTableName stSelect", ". stDot stSelect", "a stFieldName stSelect",
        "from stFrom stFrom", "main stDatabaseName stFrom", ". stDot stFrom", "t stTableName stFrom"}},
      {u"select a + b from t"_qs,
       stSelect,
       {"select stSelect stSelect", "a stExpression stSelect", "+ stOperator stSelect", "b stExpression stSelect",
        "from stFrom stFrom", "t stTableName stFrom"}},
      {u"create table t (id integer primary key, name text)"_qs,
       stCreateTable,
       {"create table stCreateTable stCreateTable", "t stTableName stCreateTable", "( stOpenParen stCreateTable",
        "id stFieldName stCreateTable", "integer stFieldType stCreateTable", "primary key stPrimaryKey stCreateTable",
        ", stComma stCreateTable", "name stFieldName stCreateTable", "text stFieldType stCreateTable",
        ") stCloseParen stCreateTable"}},
      {u"select [s].t.c from x"_qs,
       stSelect,
       {"select stSelect stSelect", "[s] stDatabaseName stSelect", ". stDot stSelect", "t stTableName stSelect",
        ". stDot stSelect", "c stFieldName stSelect", "from stFrom stFrom", "x stTableName stFrom"}},
      {u"attach 'x.db' as db2"_qs,
       stAttach,
       {"attach stAttach stUnknown", "'x.db' stFileName stUnknown", "as stAs stUnknown",
        "db2 stDatabaseName stUnknown"}},
      {u"select load_extension('a.dll', 'init')"_qs,
       stSelect,
       {"select stSelect stSelect", "load_extension stLoadExtension stLoadExtension", "( stOpenParen stLoadExtension",
        "'a.dll' stLiteral stLoadExtension", ", stComma stLoadExtension", "'init' stLiteral stLoadExtension",
        ") stCloseParen stLoadExtension"}},
      {u"select (select x from u) from t"_qs,
       stSelect,
       {"select stSelect stSelect", "( stOpenParen stSelect", "select stSelect stSelect", "x stFieldName stSelect",
        "from stFrom stSelect", "u stTableName stSelect", ") stCloseParen stSelect", "from stFrom stFrom",
        "t stTableName stFrom"}},
      {u"create table if not exists t (a, constraint pk primary key (a, b))"_qs,
       stCreateTable,
       {"create table stCreateTable stCreateTable", "if not exists stIfNotExists stCreateTable",
        "t stTableName stCreateTable", "( stOpenParen stCreateTable", "a stFieldName stCreateTable",
        ", stComma stCreateTable", "constraint stConstraint stCreateTable", "pk stConstraintName stCreateTable",
        "primary key stPrimaryKey stCreateTable", "( stOpenParen stCreateTable",
        "a stPrimaryKeyFieldName stCreateTable", ", stComma stCreateTable", "b stPrimaryKeyFieldName stCreateTable",
        ") stCloseParen stCreateTable", ") stCloseParen stCreateTable"}},
      {u"insert into main.t (a) values (1)"_qs,
       stInsert,
       {"insert stInsert stInsert", "into stInto stInsert", "main stDatabaseName stInsert", ". stDot stInsert",
        "t stTableName stInsert", "( stOpenParen stInsert", "a stFieldName stInsert", ") stCloseParen stInsert",
        "values stValues stValues", "( stOpenParen stValues", "1 stNumber stValues", ") stCloseParen stValues"}},
      {u"drop trigger if exists temp.tr"_qs,
       stDropTrigger,
       {"drop trigger stDropTrigger stUnknown", "if exists stIfExists stUnknown", "temp stTemporary stUnknown",
        ". stDot stUnknown", "tr stTriggerName stUnknown"}},
      {u"pragma main.page_size"_qs,
       stPragma,
       {"pragma stPragma stUnknown", "main stPragmaName stUnknown", ". stDot stUnknown",
        "page_size stUnknown stUnknown"}},
  };
  for (const Case& c : cases) {
    const TRoles roles = Classify(c.text);
    EXPECT_EQ(roles.command, c.command) << c.text.toStdString();
    EXPECT_EQ(roles.tokens, c.tokens) << c.text.toStdString();
  }
  EXPECT_EQ(Classify(QString()).command, stUnknown);
  EXPECT_TRUE(Classify(QString()).tokens.isEmpty());
  // Unknown words differ from an empty text: they are still tokens, but the command is stUnknown
  // in both cases.
  EXPECT_EQ(Classify(u"foo bar"_qs).command, stUnknown);
}

TEST(ClassifierTest, MergedRunSpansItsWords) {
  TSQLParser parser;
  parser.SetText(u"select a from t order   by\n a"_qs);
  // Seven words make six tokens, because "order" and "by" become one; the index of each token
  // behind a merge moves down accordingly.
  ASSERT_EQ(parser.TokenCount(), 6);
  const TSQLToken* orderBy = parser.Tokens(4);
  EXPECT_EQ(orderBy->FValue, u"order by"_qs);
  EXPECT_EQ(orderBy->FSQLToken, stOrderBy);
  EXPECT_EQ(orderBy->FStartPos, 17);
  // The size covers the source from "order" to "by": 5 letters, 3 blanks and 2 letters. FValue has
  // a single blank and so only 8 characters, which means that the extent in the text must be taken
  // from FSize and not from the length of the value.
  EXPECT_EQ(orderBy->FSize, 10);
  EXPECT_EQ(parser.Tokens(5)->FSQLToken, stFieldName);

  // The same text again keeps the merged tokens; another text classifies afresh.
  parser.SetText(u"select a from t order   by\n a"_qs);
  EXPECT_EQ(parser.Tokens(4), orderBy);
  parser.SetText(u"create trigger tr"_qs);
  EXPECT_EQ(parser.SQLCommand(), stCreateTrigger);
  // "create trigger" is one token and the name is the other.
  EXPECT_EQ(parser.TokenCount(), 2);
}

TEST(ClassifierTest, KeywordsFoldOnlyAsciiLetters) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  // A null locale only asks for the current setting. The answer is copied into a string because a
  // later setlocale call may overwrite the buffer it points to.
  const std::string savedC = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "tr_TR.UTF-8"); // when installed; Qt's default locale is Turkish anyway
  const TRoles lower = Classify(u"insert into t values (1)"_qs);
  const TRoles dotted = Classify(u"\u0130NSERT into t"_qs);  // capital I with dot
  const TRoles dotless = Classify(u"\u0131nsert into t"_qs); // small dotless i
  // Both locales go back before the first expectation; the results are already held in plain
  // values, and the tests that follow run under the old settings.
  std::setlocale(LC_ALL, savedC.c_str());
  QLocale::setDefault(saved);

  EXPECT_EQ(lower.command, stInsert);
  EXPECT_EQ(lower.tokens.first(), u"insert stInsert stInsert"_qs);
  EXPECT_EQ(dotted.command, stUnknown);
  EXPECT_EQ(dotless.command, stUnknown);
}

TEST(ClassifierTest, LongStatementWithManyMerges) {
  // Every "order by" and "is not null" merges; the pass must keep indexes right all the way.
  const int n = 40000;
  QString text = u"select a from t where"_qs;
  for (int i = 0; i < n; ++i)
    text += u" x is not null order by y"_qs;
  TSQLParser parser;
  parser.SetText(text);
  // The opening gives 5 tokens. Each repeat has 7 words, of which "is not null" and "order by"
  // shrink to one token each, leaving 4: 5 + 40000 * 4 = 160005.
  ASSERT_EQ(parser.TokenCount(), 5 + n * 4);
  // The final y is the last token, so the last "order by" is one before it. An index that slipped
  // at some merge on the way would show here.
  const TSQLToken* last = parser.Tokens(parser.TokenCount() - 2);
  EXPECT_EQ(last->FValue, u"order by"_qs);
  EXPECT_EQ(last->FSQLToken, stOrderBy);
  EXPECT_EQ(last->FStartPos + last->FSize + 1, text.size()); // "by", a blank, then y
  // Tokens 0 to 4 are the opening and 5 is the first x, so the first merged run of the loop is at
  // 6.
  EXPECT_EQ(parser.Tokens(6)->FValue, u"is not null"_qs);
  EXPECT_EQ(parser.Tokens(6)->FSQLToken, stIsNotNull);
}

} // namespace
