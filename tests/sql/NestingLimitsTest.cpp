// Every kind of nesting the parser and the writer recurse on is bounded, and the deepest text each
// accepts is read and written on a thread with the small stack the limits are measured against (in
// the sanitizer build too, whose frames are far larger).

#include "SQLite3.BaseParser.h"
#include "SQLite3.InfoRecs.h"
#include "SQLite3.Parser.h"
#include "SQLite3.ParserTools.h"
#include "SmallStack.h"
#include "SysUtils.h"

#include <gtest/gtest.h>
#include <functional>
#include <iostream>

namespace {

struct TNestingKind {
  const char* Name;
  std::function<QString(int)> Text; // the text nested Depth levels deep
};

QString Nested(const char* Open, const char* Inner, const char* Close, int Depth) {
  return QString::fromLatin1(Open).repeated(Depth) + QLatin1String(Inner) + QString::fromLatin1(Close).repeated(Depth);
}

const TNestingKind cKinds[] = {
    {"parentheses", [](int d) { return QStringLiteral("SELECT ") + Nested("(", "1", ")", d); }},
    {"sub-selects", [](int d) { return QStringLiteral("SELECT ") + Nested("(SELECT ", "1", ")", d); }},
    {"FROM sub-queries", [](int d) { return QStringLiteral("SELECT * FROM ") + Nested("(SELECT * FROM ", "t", ")", d); }},
    {"parenthesised joins", [](int d) { return QStringLiteral("SELECT * FROM ") + Nested("(", "a JOIN b", ")", d); }},
    {"common table expressions",
     [](int d) { return Nested("WITH c AS (", "SELECT 1", ") SELECT * FROM c", d); }},
    {"function calls", [](int d) { return QStringLiteral("SELECT ") + Nested("abs(", "1", ")", d); }},
    {"CASE", [](int d) { return QStringLiteral("SELECT ") + Nested("CASE WHEN 1 THEN ", "1", " END", d); }},
    {"IN sub-selects", [](int d) { return QStringLiteral("SELECT ") + Nested("1 IN (SELECT ", "1", ")", d); }},
    {"EXISTS", [](int d) { return QStringLiteral("SELECT ") + Nested("EXISTS (SELECT ", "1", ")", d); }},
    {"BETWEEN bounds", [](int d) { return QStringLiteral("SELECT ") + Nested("1 BETWEEN (", "1", ") AND 2", d); }},
    {"window definitions",
     [](int d) { return QStringLiteral("SELECT ") + Nested("sum(1) OVER (ORDER BY ", "1", ")", d); }},
    {"IN lists", [](int d) { return QStringLiteral("SELECT ") + Nested("1 IN (2, ", "1", ")", d); }},
    {"CAST", [](int d) { return QStringLiteral("SELECT ") + Nested("CAST(", "1", " AS INT)", d); }},
    {"trigger bodies",
     [](int d) {
       return QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = ") +
              Nested("(SELECT ", "1", ")", d) + QStringLiteral("; END");
     }},
    {"views over FROM sub-queries",
     [](int d) { return QStringLiteral("CREATE VIEW v AS SELECT * FROM ") + Nested("(SELECT * FROM ", "t", ")", d); }},
    {"INSERT from sub-selects",
     [](int d) { return QStringLiteral("INSERT INTO t SELECT ") + Nested("(SELECT ", "1", ")", d); }},
    {"DELETE conditions", [](int d) { return QStringLiteral("DELETE FROM t WHERE ") + Nested("(", "1", ")", d); }},
    {"CHECK constraints",
     [](int d) { return QStringLiteral("CREATE TABLE t(a CHECK (") + Nested("(", "a", ")", d) + QStringLiteral("))"); }},
};

bool Parses(const QString& Text) {
  TSQLiteBaseParser parser;
  parser.SourceStream() = Text;
  parser.Execute();
  return parser.Successful();
}

// The deepest nesting of a kind the parser accepts (the parser's limit holds on any stack).
int DeepestAccepted(const TNestingKind& Kind) {
  int good = 1, bad = 20000;
  if (Parses(Kind.Text(bad)))
    return bad;
  while (bad - good > 1) {
    const int middle = (good + bad) / 2;
    (Parses(Kind.Text(middle)) ? good : bad) = middle;
  }
  return good;
}

bool Writes(const QString& Text) {
  try {
    FormatSQLScript(Text);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The deepest nesting of a kind the writer writes, at most Accepted.
int DeepestWritten(const TNestingKind& Kind, int Accepted) {
  int good = 0, bad = Accepted + 1;
  while (bad - good > 1) {
    const int middle = (good + bad) / 2;
    (Writes(Kind.Text(middle)) ? good : bad) = middle;
  }
  return good;
}

} // namespace

TEST(NestingLimitsTest, TheDeepestAcceptedTextIsReadAndWrittenOnASmallStack) {
  for (const TNestingKind& kind : cKinds) {
    SCOPED_TRACE(kind.Name);
    ASSERT_TRUE(Parses(kind.Text(1)));
    const int deepest = DeepestAccepted(kind);
    std::cout << "[ depth    ] " << kind.Name << ": " << deepest << " read";
    // Far more than the engine itself reads, far less than the text could ask for.
    EXPECT_GE(deepest, 20);
    EXPECT_LT(deepest, 20000);
    const QString text = kind.Text(deepest);
    RunOnSmallStack([&] {
      EXPECT_TRUE(Parses(text));
      EXPECT_FALSE(Parses(kind.Text(deepest + 1)));
      // The front end (which tries again on the compacted text) and the writer: written, or refused
      // with the writer's own message.
      TSQLiteParser parser;
      parser.SetSQL(text);
      EXPECT_TRUE(parser.GetSuccessful());
      // The questions asked of a statement walk its model too.
      QStringList tables;
      parser.GetTableNames(tables);
      TFieldInfoRecs fields;
      TTableInfoRecs sources;
      parser.GetFieldInfo(fields, sources);
      try {
        const QString written = FormatSQLScript(text);
        EXPECT_FALSE(written.isEmpty());
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nesting too deep to write"));
      }
    });
    // The deepest text the writer writes, written there too.
    const int written = DeepestWritten(kind, deepest);
    std::cout << ", " << written << " written" << std::endl;
    EXPECT_GE(written, 10);
    const QString writable = kind.Text(written);
    RunOnSmallStack([&] { EXPECT_FALSE(FormatSQLScript(writable).isEmpty()); });
  }
}

// A text nested beyond the parser's limit says so.
TEST(NestingLimitsTest, NestingBeyondTheLimitIsAnErrorOfItsOwn) {
  TSQLiteParser parser;
  parser.SetSQL(QStringLiteral("SELECT ") + Nested("(", "1", ")", 5000));
  EXPECT_FALSE(parser.GetSuccessful());
  EXPECT_TRUE(parser.GetErrorMessage().contains(QStringLiteral("nesting too deep"))) << qPrintable(parser.GetErrorMessage());
}

// Texts nested beyond the limits, as users met them: each is refused with the parser's or the
// writer's own message on the small stack, never a crash.
TEST(NestingLimitsTest, TextsBeyondTheLimitsAreRefusedOnASmallStack) {
  const QString texts[] = {
      QStringLiteral("SELECT ") + Nested("(SELECT ", "1", ")", 330),
      QStringLiteral("SELECT ") + Nested("(", "1", ")", 990),
      QStringLiteral("SELECT * FROM ") + Nested("(SELECT * FROM ", "t", ")", 150),
      QStringLiteral("SELECT ") + Nested("CASE WHEN 1 THEN ", "1", " END", 330),
      QStringLiteral("SELECT ") + Nested("abs(", "1", ")", 990),
      QStringLiteral("SELECT ") + Nested("1 IN (2, ", "1", ")", 990),
      Nested("WITH c AS (", "SELECT 1", ") SELECT * FROM c", 330),
      QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = ") + Nested("(SELECT ", "1", ")", 330) +
          QStringLiteral("; END"),
  };
  RunOnSmallStack([&] {
    for (const QString& text : texts) {
      SCOPED_TRACE(text.left(60).toStdString());
      TSQLiteParser parser;
      parser.SetSQL(text);
      QStringList tables;
      parser.GetTableNames(tables);
      try {
        FormatSQLScript(text);
        ADD_FAILURE() << "written";
      } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nesting too deep"), Qt::CaseInsensitive))
            << qPrintable(e.Message());
      }
    }
  });
}
