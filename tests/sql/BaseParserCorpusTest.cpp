// The grammar parser over the public statement corpus: the valid statements parse, their queries
// parse again to the same text once written back, the invalid ones are refused, and the formatted
// statements of the runnable share pass the corpus checker.

#include "SQLite3.BaseParser.h"
#include "SQLite3.ParserTools.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The statements of a corpus file: chunks between lines that are exactly "-- ----", without the
// header chunk.
QStringList ReadCorpus(const QString& fileName) {
  QFile file(SharedDir() + QStringLiteral("/corpus/public/") + fileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  QStringList chunks;
  QStringList current;
  for (const QString& line : lines) {
    if (line == QLatin1String("-- ----")) {
      chunks << current.join(QLatin1Char('\n'));
      current.clear();
    } else {
      current << line;
    }
  }
  if (!chunks.isEmpty() && chunks.first().startsWith(QLatin1String("-- sqlite-corpus:")))
    chunks.removeFirst();
  return chunks;
}

// The queries among them: statements whose first word is SELECT, WITH or VALUES.
QStringList Queries(const QStringList& statements) {
  static const QRegularExpression firstWord(QStringLiteral(R"(^(?:\s|--[^\n]*(?:\n|$)|/\*.*?\*/)*([A-Za-z_]+))"),
                                            QRegularExpression::DotMatchesEverythingOption);
  QStringList result;
  for (const QString& s : statements) {
    const QString word = firstWord.match(s).captured(1).toUpper();
    if (word == QLatin1String("SELECT") || word == QLatin1String("WITH") || word == QLatin1String("VALUES"))
      result << s;
  }
  return result;
}

bool Parse(TSQLiteBaseParser& parser, const QString& text) {
  parser.SourceStream() = text;
  parser.Execute();
  return parser.Successful();
}

TEST(BaseParserCorpusTest, ValidQueriesParseAndWriteBackStably) {
  const QStringList queries = Queries(ReadCorpus(QStringLiteral("sql-valid.txt")));
  ASSERT_GT(queries.size(), 30000);
  TSQLiteBaseParser parser;
  parser.GenListWhen = glNever;
  int parsed = 0;
  int stable = 0;
  QStringList failures;
  for (const QString& query : queries) {
    if (!Parse(parser, query)) {
      if (failures.size() < 20)
        failures << query.left(120);
      continue;
    }
    ++parsed;
    const QString written = parser.SQLList().Text();
    if (!Parse(parser, written)) {
      if (failures.size() < 20)
        failures << QStringLiteral("rewritten: ") + written.left(200);
      continue;
    }
    if (parser.SQLList().Text() == written)
      ++stable;
    else if (failures.size() < 20)
      failures << QStringLiteral("unstable: ") + written.left(200);
  }
  const double total = queries.size();
  EXPECT_GE(parsed / total, 0.99) << failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GE(stable / total, 0.99) << failures.join(QLatin1Char('\n')).toStdString();
  RecordProperty("parsed", parsed);
  RecordProperty("stable", stable);
  RecordProperty("queries", static_cast<int>(queries.size()));
}

TEST(BaseParserCorpusTest, ValidStatementsParseAndInvalidOnesAreRefused) {
  TSQLiteBaseParser parser;
  parser.GenListWhen = glNever;
  const QStringList valid = ReadCorpus(QStringLiteral("sql-valid.txt"));
  ASSERT_GT(valid.size(), 50000);
  int parsed = 0;
  for (const QString& statement : valid)
    if (Parse(parser, statement))
      ++parsed;
  EXPECT_GE(static_cast<double>(parsed) / valid.size(), 0.99);

  const QStringList invalid = ReadCorpus(QStringLiteral("sql-invalid.txt"));
  ASSERT_GT(invalid.size(), 100);
  int refused = 0;
  for (const QString& statement : invalid)
    if (!Parse(parser, statement))
      ++refused;
  EXPECT_GE(static_cast<double>(refused) / invalid.size(), 0.9);
  RecordProperty("valid_parsed", parsed);
  RecordProperty("invalid_refused", refused);
}

// The output of "bench_parse --format --quoting none", made here with the same routine, checked by
// the corpus checker: still valid, same program, same literals, same result column names. Names are
// written as the source has them because the checker compares stored schema texts token by token.
// The statements are dealt round-robin into slices that run as separate tests, in parallel: the
// checker alone needs minutes for the whole share, and dealing spreads the few known failures
// (docs/grammar-parser.md) evenly, so each slice is held to the whole share's rate.
constexpr int FormattedSlices = 8;

class FormattedRunnableStatements : public testing::TestWithParam<int> {};

TEST_P(FormattedRunnableStatements, PassTheChecker) {
  const QString corpus = SharedDir() + QStringLiteral("/corpus");
  const QStringList all = ReadCorpus(QStringLiteral("sql-runs.txt"));
  ASSERT_GT(all.size(), 30000);
  const TSQLIdentifierQuoting savedQuoting = SQLIdentifierQuoting;
  SQLIdentifierQuoting = iqNoQuoting;
  const QString separator = QStringLiteral("\n-- ----\n");
  QString originals = QStringLiteral("-- ----\n");
  QString output = originals;
  for (qsizetype i = GetParam(); i < all.size(); i += FormattedSlices) {
    const QString& statement = all.at(i);
    originals += statement + separator;
    try {
      output += FormatSQLScript(statement).trimmed();
    } catch (const Exception&) {
      output += QStringLiteral("ERROR: not parsed");
    }
    output += separator;
  }
  SQLIdentifierQuoting = savedQuoting;

  QTemporaryDir dir;
  auto write = [&dir](const QString& name, const QString& text) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return file.fileName();
  };
  const QString originalsFile = write(QStringLiteral("originals.txt"), originals);
  const QString formattedFile = write(QStringLiteral("formatted.txt"), output);
  QProcess checker;
  checker.start(QStringLiteral("python3"),
                {corpus + QStringLiteral("/roundtrip_check.py"), originalsFile, formattedFile,
                 QStringLiteral("--schema"), corpus + QStringLiteral("/schema.sql"), QStringLiteral("--jobs"),
                 QStringLiteral("1"), QStringLiteral("--show"), QStringLiteral("30")});
  ASSERT_TRUE(checker.waitForFinished(540000));
  const QString report = QString::fromUtf8(checker.readAllStandardOutput());
  const QRegularExpressionMatch counts =
      QRegularExpression(QStringLiteral(R"((\d+) passed, (\d+) failed)")).match(report);
  ASSERT_TRUE(counts.hasMatch()) << report.toStdString() << checker.readAllStandardError().toStdString();
  const double passed = counts.captured(1).toDouble();
  const double failed = counts.captured(2).toDouble();
  RecordProperty("checker_passed", static_cast<int>(passed));
  // What still fails is listed in docs/grammar-parser.md: nearly all of it is statement text that the
  // statement writers lay out in their own fixed form (PRAGMA values, column constraint order).
  EXPECT_GE(passed / (passed + failed), 0.98) << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BaseParserCorpusTest, FormattedRunnableStatements, testing::Range(0, FormattedSlices));

} // namespace
