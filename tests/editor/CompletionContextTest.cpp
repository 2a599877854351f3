/*
 * Checks which token kinds completion allows at a caret, and the text helpers that isolate the
 * statement around it. In most samples a "|" marks the caret: KindsAt cuts it out, finds the
 * half-typed word and asks TCompletionContext. Kind sets are compared as strings built by Names,
 * so a failure prints readable names instead of bits. The other tests call the rule matcher, the
 * statement trimming and the line-and-column split directly.
 */
#include "CompletionContext.h"

#include <gtest/gtest.h>

using namespace TinyParser;

namespace {

// Walks the kinds in enum order, so equal sets give equal strings whatever order they were built
// in.
std::string Names(const TSQLTokenTypes& Kinds) {
  QStringList names;
  for (int k = 0; k < cSQLTokenTypeCount; ++k)
    if (Kinds.test(static_cast<std::size_t>(k)))
      names.append(QString::fromLatin1(SQLTokenTypeName(static_cast<TSQLTokenType>(k))));
  return names.join(QLatin1Char(' ')).toStdString();
}

// The kinds at the "|" of Text; the word right before it is the word being typed.
TSQLTokenTypes KindsAt(const QString& Marked) {
  // Only the first "|" is the mark, so a sample cannot use the SQL "||" operator ahead of its
  // caret.
  const qsizetype caret = Marked.indexOf(QLatin1Char('|'));
  QString text = Marked;
  text.remove(caret, 1);
  // For "SELECT * FR|" the caret is 11 and start moves back to 9, giving the word "FR"; after a
  // blank or a dot the word is empty.
  qsizetype start = caret;
  while (start > 0 && (text.at(start - 1).isLetterOrNumber() || text.at(start - 1) == u'_'))
    --start;
  TCompletionContext context;
  return context.GetCaretContext(text, static_cast<int>(caret), text.mid(start, caret - start));
}

struct TCase {
  const char* Text;
  std::initializer_list<TSQLTokenType> Allowed; // empty: every kind
};

// At namespace scope the arrays behind these lists last as long as the program, so rows of cCases
// can copy the lists, which shares the elements.
const std::initializer_list<TSQLTokenType> cSelectList = {
    stAll, stAllFields, stCount, stCURRENT_DATE, stCURRENT_TIME, stCURRENT_TIMESTAMP, stDistinct, stFieldName};
const std::initializer_list<TSQLTokenType> cSources = {stDatabaseName, stTableName, stViewName};

// The word being typed does not count as a last token: "* FR|" and "* |" expect the same kinds.
const TCase cCases[] = {
    {"SELECT * FR|", {stFrom}},
    {"SELECT * |", {stFrom}},
    {"SELECT a, |", cSelectList},
    {"SELECT a FROM t1, |", cSources},
    {"SELECT a FROM |", cSources},
    {"SELECT a FROM t1 WHERE a = |", {}},
    {"WITH x AS (SELECT 1) SELECT |", {}},
    {"WITH |", {stRecursive}},
    {"INSERT OR |", {stAbort, stFail, stIgnore, stReplace, stRollback}},
    {"SELECT t1.|", {stAllFields, stFieldName}},
    {"select 1; PRAGMA |", {stPragmaName}},
    {"DROP TABLE main.|", {stTableName}},
    {"CREATE TABLE t (a |", {stFieldType}},
    // Blanks after an unfinished statement belong to it.
    {"CREATE TRIGGER tr |", {stAfter, stBefore, stInsteadOf}},
    {"select 1; CREATE TRIGGER tr  -- c\n |", {stAfter, stBefore, stInsteadOf}},
};

} // namespace

TEST(CompletionContextTest, StartSetWhereAStatementBegins) {
  const TSQLTokenTypes start = StartKinds();
  // Exact counts, here and for AllKinds(), make a kind added or dropped unnoticed fail the test.
  EXPECT_EQ(start.count(), 28u);
  EXPECT_FALSE(start.test(stWith));
  for (const char* text : {"|", "select 1;|", "select 1;|select 2", "SEL|", "select 1;\r\n  SEL|ECT 2"})
    EXPECT_EQ(Names(KindsAt(QString::fromUtf8(text))), Names(start)) << text;
}

TEST(CompletionContextTest, KindsAfterTheLastTokens) {
  for (const TCase& c : cCases) {
    const TSQLTokenTypes expected = c.Allowed.size() == 0 ? AllKinds() : MakeKinds(c.Allowed);
    EXPECT_EQ(Names(KindsAt(QString::fromUtf8(c.Text))), Names(expected)) << c.Text;
  }
  EXPECT_EQ(AllKinds().count(), 232u);
}

TEST(CompletionContextTest, RuleNeedsItsWholePatternStatementAndSection) {
  const TSQLTokenItemArray one = {{stDot, stSelect, QStringLiteral(".")}};
  const TContextRule twoLong{stUnknown, stUnknown, {stTableName, stDot}, {stFieldName}};
  // Seeded with a kind that no rule below yields, so a failed match that writes shows up, as does
  // a successful one that merges instead of replacing.
  TSQLTokenTypes result = MakeKinds({stVacuum});
  EXPECT_FALSE(MatchContextRule(one, twoLong, result));
  EXPECT_FALSE(MatchContextRule({}, TContextRule{stUnknown, stUnknown, {stDot}, {stFieldName}}, result));
  EXPECT_FALSE(MatchContextRule(one, TContextRule{stInsert, stUnknown, {stDot}, {stFieldName}}, result));
  EXPECT_FALSE(MatchContextRule(one, TContextRule{stUnknown, stFrom, {stDot}, {stFieldName}}, result));
  EXPECT_EQ(Names(result), "stVacuum"); // untouched by a rule that does not apply
  // With a single token, the first token is also the last, so stDot serves as both statement and
  // pattern.
  EXPECT_TRUE(MatchContextRule(one, TContextRule{stDot, stSelect, {stDot}, {stFieldName}}, result));
  EXPECT_EQ(Names(result), "stFieldName");
  for (const TContextRule& rule : ContextRules())
    EXPECT_TRUE(rule.Pattern.size() >= 1 && rule.Pattern.size() <= 7);
}

TEST(CompletionContextTest, CurrentStatementAroundTheCaret) {
  struct TTrim {
    const char* Text;
    const char* Before;
    const char* After;
  };
  // The closing semicolon stays in After, while the blank behind the previous semicolon opens
  // Before. A caret right behind a semicolon belongs to the next statement, and a quoted semicolon
  // splits nothing.
  const TTrim cTrims[] = {
      {"select 1; select a|b from t; select 3", " select a", "b from t;"},
      {"select 1;| select 2;", "", " select 2;"},
      {"select 'a;b', |x", "select 'a;b', ", "x"},
      {"|", "", ""},
      {"CREATE TRIGGER tr |", "CREATE TRIGGER tr ", ""},
  };
  for (const TTrim& t : cTrims) {
    QString text = QString::fromUtf8(t.Text);
    const qsizetype caret = text.indexOf(QLatin1Char('|'));
    // The mark must go before the split, because bounds and caret have to index the same text.
    text.remove(caret, 1);
    std::vector<TSQLRange> bounds;
    SplitSQLRanges(text, bounds);
    QString before, after;
    TrimToCurrentStatement(text, bounds, static_cast<int>(caret), before, after);
    EXPECT_EQ(before, QString::fromUtf8(t.Before)) << t.Text;
    EXPECT_EQ(after, QString::fromUtf8(t.After)) << t.Text;
  }
}

TEST(CompletionContextTest, CaretByLineAndColumnKeepsTheLineEnds) {
  const QString text = QStringLiteral("select 1\r\nfrom t\r\nwhere");
  QString before, after;
  SplitTextAtCaret(text, 1, 2, before, after);
  EXPECT_EQ(before, QStringLiteral("select 1\r\nfr"));
  EXPECT_EQ(after, QStringLiteral("om t\r\nwhere"));
  SplitTextAtCaret(text, 1, 99, before, after); // a column past the end is the line's end
  EXPECT_EQ(after, QStringLiteral("\r\nwhere"));
  SplitTextAtCaret(text, 7, 0, before, after); // a line past the last: everything before, nothing after
  EXPECT_EQ(before, text);
  EXPECT_TRUE(after.isEmpty());
}
