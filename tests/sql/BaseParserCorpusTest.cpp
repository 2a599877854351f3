// The grammar parser over the public statement corpus: the queries (SELECT, WITH, VALUES) of the
// valid statements parse, and parse again to the same text once written back; the invalid ones are
// refused.

#include "SQLite3.BaseParser.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>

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

// Statements whose main statement after WITH is INSERT, UPDATE or DELETE, which this grammar does
// not read yet.
bool HasDataChangeMain(const QString& statement) {
  static const QRegularExpression dml(QStringLiteral(R"(\)\s*(INSERT|REPLACE|UPDATE|DELETE)\b)"),
                                      QRegularExpression::CaseInsensitiveOption);
  return dml.match(statement).hasMatch();
}

TEST(BaseParserCorpusTest, ValidQueriesParseAndWriteBackStably) {
  const QStringList queries = Queries(ReadCorpus(QStringLiteral("sql-valid.txt")));
  ASSERT_GT(queries.size(), 30000);
  TSQLiteBaseParser parser;
  parser.GenListWhen = glNever;
  int parsed = 0;
  int stable = 0;
  int dataChangeMain = 0;
  QStringList failures;
  for (const QString& query : queries) {
    if (!Parse(parser, query)) {
      if (HasDataChangeMain(query))
        ++dataChangeMain;
      else if (failures.size() < 20)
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
  // The queries with a data-changing main statement wait for the grammar of those statements.
  const double total = queries.size() - dataChangeMain;
  EXPECT_GE(parsed / total, 0.99) << failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GE(stable / total, 0.99) << failures.join(QLatin1Char('\n')).toStdString();
  RecordProperty("parsed", parsed);
  RecordProperty("stable", stable);
  RecordProperty("queries", static_cast<int>(queries.size()));
}

TEST(BaseParserCorpusTest, InvalidQueriesAreRefused) {
  const QStringList queries = Queries(ReadCorpus(QStringLiteral("sql-invalid.txt")));
  ASSERT_GT(queries.size(), 50);
  TSQLiteBaseParser parser;
  parser.GenListWhen = glNever;
  int refused = 0;
  for (const QString& query : queries)
    if (!Parse(parser, query))
      ++refused;
  EXPECT_GE(static_cast<double>(refused) / queries.size(), 0.9);
}

} // namespace
