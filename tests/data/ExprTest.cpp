/*
 * Runs filter expressions through the evaluator and compares the resulting value, or the code,
 * message and position of the error, with what is expected. The fixture stands in for a data set:
 * the evaluator asks it for each name, and it answers from a hash that the tests refill to play
 * the next record. The helpers set a text, execute it and only then read the value, and an error
 * from any of these steps reaches the test as an exception. The last test does the same on a
 * thread with a small stack.
 */
#include "Data.Expr.h"
#include "SmallStack.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>

namespace {
// An evaluator over one record of named values, set up as the data sets set theirs up.
class ExprTest : public ::testing::Test {
protected:
  ExprTest() {
    Expr.SetDateFormat(QStringLiteral("yyyy-mm-dd"));
    Expr.SetTimeFormat(QStringLiteral("hh:mm:ss.zzz"));
    Expr.SetDecimalSeparator(u'.');
    // The name is noted as the evaluator passed it, and only then loses one enclosing pair of
    // brackets or quotes, so Record is keyed by bare names. "[ab]cd" has no closing bracket at its
    // end and stays whole. A name that Record lacks yields an invalid QVariant, which is NULL to
    // the evaluator.
    Expr.OnGetIdentifier = [this](const QString& ident, QVariant& value) {
      Seen << ident;
      QString name = ident;
      if ((name.startsWith(u'[') && name.endsWith(u']')) || (name.startsWith(u'"') && name.endsWith(u'"')))
        name = name.mid(1, name.size() - 2);
      value = Record.value(name);
    };
  }

  QVariant Eval(const QString& text) {
    Expr.SetExpression(text);
    Expr.Execute();
    return Expr.Value();
  }
  // A NULL result is an invalid variant and counts as not passing, so tests that must tell false
  // from NULL look at Eval itself.
  bool Passes(const QString& text) { return Eval(text) == QVariant(true); }

  // Returns -1 when nothing is thrown, because 0 is a real code ("EOF expected").
  int ErrorCode(const QString& text) {
    try {
      Eval(text);
    } catch (const EExprError& e) {
      return e.ErrorCode();
    }
    return -1;
  }

  TDLExpr Expr;
  QHash<QString, QVariant> Record;
  QStringList Seen;
};
} // namespace

TEST_F(ExprTest, ConditionsJoinedByAndMeanWhatTheySay) {
  for (int a = 0; a <= 2; ++a)
    for (int b = 0; b <= 2; ++b) {
      Record = {{"A", a}, {"B", b}};
      const bool expected = a == 1 && b == 2;
      EXPECT_EQ(Passes(QStringLiteral("(A = 1) AND (B = 2)")), expected);
      EXPECT_EQ(Passes(QStringLiteral("A = 1 AND B = 2")), expected);
      // AND binds tighter than OR: with A = 1 and B = 0 this is true, while grouping the OR first
      // would make it false.
      EXPECT_EQ(Passes(QStringLiteral("A = 1 OR B = 2 AND A = 0")), a == 1 || (b == 2 && a == 0));
      EXPECT_EQ(Passes(QStringLiteral("NOT A = 1")), a != 1);
    }
}

TEST_F(ExprTest, IntegerLiteralsAre64Bit) {
  for (qint64 id : {3000000000LL, 3000000001LL, -1294967296LL /* the low 32 bits of 3000000000 */}) {
    Record = {{"id", id}};
    EXPECT_EQ(Passes(QStringLiteral("id = 3000000000")), id == 3000000000LL);
  }
  // The sum leaves the 64-bit range and must come out as 2^63, not wrap round to the negative end.
  EXPECT_EQ(Eval(QStringLiteral("9223372036854775807 + 1")).toDouble(), 9223372036854775808.0);
  EXPECT_EQ(ErrorCode(QStringLiteral("99999999999999999999 = 1")), 201);
  try {
    Eval(QStringLiteral("x = 99999999999999999999"));
    FAIL();
  } catch (const EExprError& e) {
    // Positions count from 1: the number starts after the four characters "x = ".
    EXPECT_EQ(e.Message(), QStringLiteral("Error: 201 (99999999999999999999) at position 5"));
    EXPECT_EQ(e.Position(), 5);
  }
  Expr.OnCustomError = [](int code, const QString& data) {
    return QStringLiteral("bad number %1 %2").arg(code).arg(data);
  };
  EXPECT_EQ(Expr.ErrorStr(201, QStringLiteral("9x")), QStringLiteral("bad number 201 9x"));
}

TEST_F(ExprTest, SyntaxErrorsAndTrailingTextAreErrors) {
  // IN takes a bare list, so in "(1, 2, 3)" the parenthesis opens a nested expression and the
  // first comma stands where ")" is due, hence 27. A line break is mere white space and does not
  // separate two expressions.
  struct TCase {
    const char* Text;
    int Code;
  } cases[] = {
      {"Name = 'x' garbage", 0},
      {"X = 1\nY = 2", 0},
      {"Qty IN (1, 2, 3)", 27},
      {"(A = 1", 27},
      {"A IS 1", 15},
      {"A NOT 1", 16},
      {"Qty BETWEEN 1 OR 2", 11},
      {"A = ", 30},
      {"", 30},
      {"A = %", 30},
      {"A = 'open", 30},
      {"\"\" = 1", 30},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ErrorCode(QString::fromUtf8(c.Text)), c.Code) << c.Text;
  EXPECT_EQ(Expr.ErrorStr(0), QStringLiteral("EOF expected"));
  EXPECT_EQ(Expr.ErrorStr(27), QStringLiteral("\")\" expected"));
  EXPECT_EQ(Expr.ErrorStr(11), QStringLiteral("\"AND\" expected"));
  EXPECT_EQ(Expr.ErrorStr(2), QStringLiteral("int expected"));
  EXPECT_EQ(Expr.ErrorStr(29), QStringLiteral("invalid Factor"));
  EXPECT_EQ(Expr.ErrorStr(30), QStringLiteral("invalid Term"));
  EXPECT_EQ(Expr.ErrorStr(500), QStringLiteral("Error: 500"));
  // No stale value survives a failed text.
  Record = {{"A", 1}};
  // This run has to succeed first, or there would be no old value that could linger.
  EXPECT_TRUE(Passes(QStringLiteral("A = 1")));
  EXPECT_THROW(Eval(QStringLiteral("A = 1 garbage")), EExprError);
  EXPECT_FALSE(Expr.Value().isValid());
}

TEST_F(ExprTest, Operators) {
  Record = {{"Name", QStringLiteral("Alpha")}, {"Qty", 3}, {"Price", 2.5}, {"Empty", QVariant()}};
  // LIKE ignores letter case while "=" heeds it by default. NULL equals NULL and sorts below
  // numbers. AND between integers works on bits: 6 is 110 and 3 is 011, which leaves 010, or 2.
  const char* passing[] = {
      "Name IS NOT NULL",
      "Empty IS NULL",
      "Name NOT LIKE 'x%'",
      "Name LIKE 'al%'",
      "Qty BETWEEN 1 AND 5",
      "Qty IN 1, 2, 3",
      "NOT Qty IN 4, 5",
      "Qty * 2 = 6",
      "7 / 2 = 3.5",
      "Price + 1 = 3.5",
      "-Qty = -3",
      "Name + 'X' = 'AlphaX'",
      "Qty + '2' = 5",
      "Qty = '3'",
      "Name <> 'alpha'",
      "Name > 'Al'",
      "Qty >= 3 and Qty <= 3",
      "TRUE",
      "NOT FALSE",
      "1E2 = 100",
      ".5 = 0.5",
      "Empty = NULL",
      "NULL < 0",
      "FALSE OR Qty < 4",
      "Qty - 1 > 1",
      "(1 + 2) * 3 = 9",
      "1 + 2 * 3 = 7",
      "(6 AND 3) = 2",
  };
  for (const char* text : passing)
    EXPECT_TRUE(Passes(QString::fromUtf8(text))) << text;
  const char* failing[] = {"Empty LIKE '%'", "NULL LIKE 'x'",       "Empty = 1",
                           "Qty IN 4, 5",    "Qty BETWEEN 4 AND 5", "Name = 'alpha'"};
  for (const char* text : failing)
    EXPECT_FALSE(Passes(QString::fromUtf8(text))) << text;
  EXPECT_FALSE(Eval(QStringLiteral("1 + NULL")).isValid());
  EXPECT_FALSE(Eval(QStringLiteral("NOT NULL")).isValid());
  // Unlike comparisons, AND and OR know three values: NULL gives way only where the other operand
  // already settles the result.
  EXPECT_EQ(Eval(QStringLiteral("FALSE AND NULL")), QVariant(false));
  EXPECT_EQ(Eval(QStringLiteral("TRUE OR NULL")), QVariant(true));
  EXPECT_FALSE(Eval(QStringLiteral("TRUE AND NULL")).isValid());
  // Text beside a number is converted to a number, so 'Alpha' raises an error here where '3'
  // compared well above.
  EXPECT_THROW(Eval(QStringLiteral("Name = 1")), EConvertError);
  EXPECT_THROW(Eval(QStringLiteral("1 / 0")), EInvalidOperation);

  Expr.SetCaseInsensitive(true);
  EXPECT_TRUE(Passes(QStringLiteral("Name = 'alpha'")));
}

TEST_F(ExprTest, LikeUndoublesQuotesOnceAndDefersToTheCustomHandler) {
  Record = {{"Name", QStringLiteral("O'Brien")}, {"Two", QStringLiteral("a''b")}};
  EXPECT_TRUE(Passes(QStringLiteral("Name LIKE 'O''%'")));
  // The four quotes stand for two, which matches the record. Undoubling a second time would leave
  // a'b and miss it.
  EXPECT_TRUE(Passes(QStringLiteral("Two LIKE 'a''''b'")));
  EXPECT_FALSE(Passes(QStringLiteral("Two LIKE 'a''b'")));

  QVariant source, pattern;
  // The handler replaces the built-in matching: it gets the pattern without its quotes and a
  // result preset to false. NOT LIKE then negates its answer.
  Expr.OnCustomLike = [&](const QVariant& s, const QVariant& p, bool& result) {
    EXPECT_FALSE(result);
    source = s;
    pattern = p;
    result = true;
  };
  EXPECT_TRUE(Passes(QStringLiteral("Name LIKE 'zzz'")));
  EXPECT_EQ(source.toString(), QStringLiteral("O'Brien"));
  EXPECT_EQ(pattern.toString(), QStringLiteral("zzz"));
  EXPECT_FALSE(Passes(QStringLiteral("Name NOT LIKE 'zzz'")));
  EXPECT_FALSE(Passes(QStringLiteral("Missing LIKE 'zzz'"))); // a NULL never reaches the handler
}

TEST_F(ExprTest, DatesMeetTexts) {
  Record = {{"Day", QDateTime(QDate(2024, 5, 1), QTime(0, 0))}, {"Born", QDate(2024, 5, 1)}};
  EXPECT_TRUE(Passes(QStringLiteral("Day = '2024-05-01 00:00:00.000'")));
  // One millisecond decides this, so the fraction of the text must take part in the comparison.
  EXPECT_TRUE(Passes(QStringLiteral("Day < '2024-05-01 00:00:00.001'")));
  EXPECT_TRUE(Passes(QStringLiteral("'2024-04-30' < Born")));
  EXPECT_TRUE(Passes(QStringLiteral("Day BETWEEN '2024-01-01' AND '2024-12-31T23:59:59'")));
  EXPECT_THROW(Eval(QStringLiteral("Day = '01.05.2024'")), EConvertError);
  EXPECT_THROW(Eval(QStringLiteral("Day = '2024-02-30'")), EConvertError);
  EXPECT_EQ(Expr.DateSeparator(), u'-');
  EXPECT_EQ(Expr.TimeSeparator(), u':');
  Expr.SetDateFormat(QStringLiteral("dd/mm/yyyy"));
  EXPECT_EQ(Expr.DateSeparator(), u'/');
  // The format sets the order of the parts as well as the separator: this is 1 May, and reading
  // the month first would give 5 January.
  EXPECT_TRUE(Passes(QStringLiteral("Born = '01/05/2024'")));
  Expr.SetDateFormat(QStringLiteral("ddmmyyyy")); // no separator in it: the old one stays
  EXPECT_EQ(Expr.DateSeparator(), u'/');
}

TEST_F(ExprTest, NamesReachTheLookupAsWritten) {
  Record = {{"Order Date", 1}, {"a", 2}, {"[ab]cd", 3}};
  EXPECT_TRUE(Passes(QStringLiteral("[Order Date] = \"Order Date\"")));
  EXPECT_EQ(Seen, (QStringList{"[Order Date]", "\"Order Date\""}));
  // Seen grows with every evaluation, so it is emptied before the next exact comparison.
  Seen.clear();
  // x_1$ is not in the record, so the sum is NULL from there on, yet the names after it are still
  // looked up.
  Eval(QStringLiteral("[a] + [ab]cd + x_1$ + [a.b] + [[x]"));
  EXPECT_EQ(Seen, (QStringList{"[a]", "[ab]cd", "x_1$", "[a.b]", "[[x]"}));
  Seen.clear();
  // Only an upper-case E starts an exponent: 1e5 is the number 1 and the name e5, so trailing text.
  EXPECT_EQ(ErrorCode(QStringLiteral("1e5")), 0);
  EXPECT_TRUE(Passes(QStringLiteral("a = 2 aNd a In 2")));
}

TEST_F(ExprTest, CompiledOnceEvaluatedPerRecord) {
  Expr.SetExpression(QStringLiteral("Qty > 10"));
  int passed = 0;
  for (int q = 0; q < 20; ++q) {
    Record = {{"Qty", q}};
    // Setting the same text again between records must not disturb the result: q from 11 to 19
    // passes, which makes nine.
    Expr.SetExpression(QStringLiteral("Qty > 10"));
    Expr.Execute();
    passed += Expr.Value() == QVariant(true);
  }
  EXPECT_EQ(passed, 9);
}

// Deep nesting stops with the filter's own error; long chains and prefix runs are loops, both when
// evaluated and when a syntax error at their end drops the tree built so far. All of it runs on a
// thread with a small stack, the deepest accepted nesting included.
TEST_F(ExprTest, DeepAndLongInputsGiveTheErrorOrTheValue) {
  // Must equal the evaluator's own nesting limit, since the cases sit exactly at it and one level
  // beyond.
  constexpr int cDeepest = 20;
  const auto repeat = [](const char* text, int n) { return QString::fromUtf8(text).repeated(n); };
  // Joins n operands: n - 1 times the term with its operator, then the last one, which may differ
  // to decide the result or break the syntax.
  const auto chain = [](const QString& term, const QString& op, int n, const QString& last) {
    QString text;
    for (int i = 1; i < n; ++i)
      text += term + op;
    return text + last;
  };
  Record = {{"Value", 2}};
  struct TCase {
    QString Text;
    QVariant Value; // invalid: the error below is expected
    // Zero marks a case that expects a value, so error 0 cannot be expected in this table.
    int Code = 0;
    // For nesting this is the first parenthesis too many: "(NOT " has five characters, so the 21st
    // opens at 5 * 20 + 1 = 101. For a missing term it is where the term was due: 100000 times
    // "NOT " fills 400000 characters, so the ")" stands at 400001.
    int Position = 0;
  } cases[] = {
      {repeat("(", 10000) + "1" + repeat(")", 10000), {}, 202, cDeepest + 1},
      {repeat("(", cDeepest + 1) + "1" + repeat(")", cDeepest + 1), {}, 202, cDeepest + 1},
      {repeat("(", cDeepest) + "1" + repeat(")", cDeepest) + " = 1", true},
      {repeat("(NOT ", cDeepest) + "TRUE" + repeat(")", cDeepest), true},
      {repeat("1 + (", cDeepest - 1) + "1" + repeat(")", cDeepest - 1), qint64(cDeepest)},
      {chain("Value = 1", " OR ", 20000, "Value = 2"), true},
      {chain("Value = 2", " AND ", 20000, "Value = 1"), false},
      {chain("Value", " = ", 20000, "Value"), false}, // (2 = 2) = 2 ...
      {repeat("NOT ", 100000) + "TRUE", true},
      {repeat("NOT ", 99999) + "TRUE", false},
      {repeat("- ", 100000) + "Value", 2LL},
      {"Value = " + repeat("- ", 99999) + "1", false},
      {chain("1", "+", 1000000, "1"), 1000000LL},
      {chain("1", "+", 1000000, "+"), {}, 30, 2000000},
      {"Value IN " + chain("1", ", ", 100000, "2"), true},
      {repeat("NOT ", 100000) + ")", {}, 30, 400001},
      {repeat("(NOT ", cDeepest + 1) + "TRUE" + repeat(")", cDeepest + 1), {}, 202, 5 * cDeepest + 1},
  };
  RunOnSmallStack([&] {
    for (const TCase& c : cases) {
      // Texts here run to about two million characters, so failures show only the start and the
      // length.
      const QString shown = c.Text.left(40) + QStringLiteral("... (%1 characters)").arg(c.Text.size());
      if (c.Code) {
        try {
          Eval(c.Text);
          ADD_FAILURE() << qPrintable(shown) << " gave no error";
        } catch (const EExprError& e) {
          EXPECT_EQ(e.ErrorCode(), c.Code) << qPrintable(shown);
          EXPECT_EQ(e.Position(), c.Position) << qPrintable(shown);
          EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" at position %1").arg(c.Position)))
              << qPrintable(e.Message());
        }
      } else {
        EXPECT_EQ(Eval(c.Text), c.Value) << qPrintable(shown);
      }
    }
  });
  // ErrorStr gives code and detail only; the position appears in the message of the thrown error.
  EXPECT_EQ(Expr.ErrorStr(202, QStringLiteral("nesting deeper than 20 levels")),
            QStringLiteral("Error: 202 (nesting deeper than 20 levels)"));
}
