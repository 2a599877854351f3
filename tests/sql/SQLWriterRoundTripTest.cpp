// Statements written back by the model keep what the engine reads: a HAVING without GROUP BY, the
// text of a multi-line literal, window names as written.

#include "QtPrinters.h"
#include "SQLite3.ParserTools.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString Formatted(const QString& text) { return ParseStatement(text)->Text(); }

TEST(SQLWriterRoundTripTest, HavingWithoutGroupByIsKept) {
  const QString text = Formatted(QStringLiteral("SELECT count(*) FROM t HAVING count(*) > 1"));
  EXPECT_TRUE(text.contains(QStringLiteral("HAVING COUNT (*) > 1"))) << text.toStdString();
  EXPECT_TRUE(Formatted(QStringLiteral("SELECT a FROM t GROUP BY a HAVING a > 1")).contains(QStringLiteral("HAVING")));
}

TEST(SQLWriterRoundTripTest, MultiLineLiteralsAreNotReindented) {
  // The literal sits in a column of a multi-column list and in a subquery, both written indented.
  const QString literal = QStringLiteral("'line one\n  line two\r\nline three'");
  const QString text = Formatted(QStringLiteral("SELECT a, (SELECT %1 FROM u) FROM t").arg(literal));
  EXPECT_TRUE(text.contains(literal)) << text.toStdString();
  // The lines of the statement itself are still indented.
  EXPECT_TRUE(text.contains(QStringLiteral("\n       (SELECT"))) << text.toStdString();
  EXPECT_EQ(IndentText(QStringLiteral("a\n-- it's\nb [c'\n]"), 2, false), QStringLiteral("a\n  -- it's\n  b [c'\n]"));
}

TEST(SQLWriterRoundTripTest, WindowNamesStayAsWrittenAndRun) {
  const QString text = Formatted(
      QStringLiteral("SELECT sum(a) OVER win, sum(a) OVER (win ROWS 1 PRECEDING) FROM t WINDOW win AS (ORDER BY a)"));
  EXPECT_TRUE(text.contains(QStringLiteral("OVER win"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("OVER (win ROWS"))) << text.toStdString();
  TTempDatabase db;
  db.Exec(QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2);"));
  EXPECT_EQ(db.Column(text), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
}

} // namespace
