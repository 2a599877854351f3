// The helper parser, the parser tools, the information records and an expression set from text.

#include "SQLite3.HelperParser.h"
#include "SQLite3.InfoRecs.h"
#include "SQLite3.ParserTools.h"

#include <gtest/gtest.h>

namespace {

QString MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no exception>");
}

TEST(ParserToolsTest, ParseStatementHandsOverOneStatement) {
  // The statement belongs to the caller and does not depend on the parser that produced it.
  std::unique_ptr<TSQLStmt> statement = ParseStatement(QStringLiteral("create table t (a)"));
  ASSERT_NE(dynamic_cast<TCreateTableStmt*>(statement.get()), nullptr);
  EXPECT_EQ(statement->Text(), QStringLiteral("CREATE TABLE [t]([a])"));

  // Two statements: no statement and an empty error part.
  EXPECT_EQ(MessageOf([] { ParseStatement(QStringLiteral("select 1; select 2")); }),
            QStringLiteral("Parsing unsuccessful: "));
  const QString message = MessageOf([] { ParseStatement(QStringLiteral("select from")); });
  EXPECT_TRUE(message.startsWith(QStringLiteral("Parsing unsuccessful: "))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("*****"))) << message.toStdString();

  // The variable starts with old text, so the check after the successful parse proves that success
  // clears it.
  QString errorText = QStringLiteral("stale");
  EXPECT_EQ(TryParseStatement(QStringLiteral("select 1"), errorText)->SQLCommand(), scSelect);
  EXPECT_TRUE(errorText.isEmpty());
  // This variant reports failure by a null pointer and the text instead of an exception, so the
  // result must be tested before use.
  EXPECT_EQ(TryParseStatement(QStringLiteral("select ("), errorText), nullptr);
  EXPECT_FALSE(errorText.isEmpty());
}

TEST(ParserToolsTest, ParseOneStatementAndTheHelperParser) {
  std::unique_ptr<TSQLStmt> statement = ParseOneStatement(QStringLiteral("SELECT a+1"));
  EXPECT_EQ(statement->SQLCommand(), scSelect);
  EXPECT_EQ(MessageOf([] { ParseOneStatement(QStringLiteral("SELECT 1; SELECT 2")); }),
            QStringLiteral("Parsing unsuccessful: "));
  const QString message = MessageOf([] { ParseOneStatement(QStringLiteral("SELECT FROM")); });
  // The listing follows the prefix on the same line. Its line numbers are five characters wide,
  // which together with the prefix's own blank makes five blanks before the 1.
  EXPECT_TRUE(message.startsWith(QStringLiteral("Parsing unsuccessful:     1  SELECT FROM\n*****")))
      << message.toStdString();

  TSQLiteHelperParser parser;
  parser.SetSQL(QStringLiteral("SELECT 1"));
  EXPECT_TRUE(parser.ErrorMessage().isEmpty());
  EXPECT_EQ(parser.SQLList().Count(), 1);
  // The same text again is not parsed again: the statements stay.
  TSQLStmt* first = parser.SQLList().First();
  parser.SetSQL(QStringLiteral("SELECT 1"));
  // An equal address shows that the statement object itself was kept, so a pointer obtained
  // earlier remains usable.
  EXPECT_EQ(parser.SQLList().First(), first);
  parser.SetSQL(QStringLiteral("ATTACH 'a.db' AS b KEY 'secret' garbage"));
  EXPECT_FALSE(parser.ErrorMessage().isEmpty());
  // The text fails behind the key, so the listing repeats that line, and the key has to be masked
  // in it.
  EXPECT_FALSE(parser.ErrorMessage().contains(QStringLiteral("secret")));
  EXPECT_TRUE(parser.FriendlyErrorMessage().endsWith(QLatin1Char('\n')));
}

TEST(ParserToolsTest, ExpressionSetFromText) {
  TExpr e;
  e.SetText(QStringLiteral("a + 1"));
  ASSERT_EQ(e.Items().Count(), 3);
  EXPECT_EQ(e.Text(), QStringLiteral("[a] + 1"));
  e.SetText(QString());
  EXPECT_TRUE(e.Items().IsEmpty());
  for (const char* bad : {"a, b", "*"}) {
    // A valid expression is set first so that there is something to lose: a refused text leaves
    // the expression empty, it does not bring back the previous one.
    e.SetText(QStringLiteral("x"));
    EXPECT_EQ(MessageOf([&] { e.SetText(QLatin1String(bad)); }), QStringLiteral("Could not parse expression")) << bad;
    EXPECT_TRUE(e.Items().IsEmpty()) << bad;
  }
  EXPECT_TRUE(
      MessageOf([&] { e.SetText(QStringLiteral("a +")); }).startsWith(QStringLiteral("Parsing unsuccessful: ")));
}

TEST(ParserToolsTest, SemicolonsBlanksAndRecords) {
  const struct {
    const char* Text;
    const char* Result;
  } cases[] = {{"select 1", "select 1;"}, {"select 1;", "select 1;"}, {"select 1; ", "select 1; ;"}, {"", ";"}};
  // Only the very last character decides. "select 1; " ends in a blank, so it gets a second
  // semicolon, and an empty text becomes a lone one.
  for (const auto& c : cases)
    EXPECT_EQ(AddSemicolon(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Result)) << c.Text;
  // Positions count from 1, so the semicolon of "a;" is at 2. Positions 0 and 3 lie outside the
  // text and answer false instead of failing.
  EXPECT_TRUE(IsSemicolonAt(QStringLiteral("a;"), 2));
  EXPECT_FALSE(IsSemicolonAt(QStringLiteral("a;"), 0));
  EXPECT_FALSE(IsSemicolonAt(QStringLiteral("a;"), 3));

  EXPECT_EQ(Blanks(3), QStringLiteral("   "));
  EXPECT_TRUE(Blanks(0).isEmpty());
  // A negative count is treated like 0, so a computed indent needs no check beforehand.
  EXPECT_TRUE(Blanks(-2).isEmpty());

  TFieldInfoRecs recs;
  // The result is the index of the record just added. The new record starts with table index 0,
  // which is a valid index and not a mark for "unknown".
  EXPECT_EQ(AddFieldInfoRec(recs), 0);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].TableIndex, 0);
  EXPECT_TRUE(recs[0].FieldName.isEmpty());
  EXPECT_EQ(recs[0].DataType, ftUnknown);
  EXPECT_FALSE(recs[0].Hidden);
}

TEST(ParserToolsTest, FormatSQLScript) {
  // The last statement gets the semicolon it lacked, and a blank line follows each statement.
  EXPECT_EQ(FormatSQLScript(QStringLiteral("select 1;select 2")), QStringLiteral("SELECT 1;\n\nSELECT 2;\n\n"));
  // One faulty statement rejects the whole script, the good one before it included, so a caller
  // never receives a half-formatted text.
  const QString message = MessageOf([] { FormatSQLScript(QStringLiteral("select 1; selec 2")); });
  EXPECT_TRUE(message.contains(QStringLiteral("*****"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("error"))) << message.toStdString();
}

} // namespace
