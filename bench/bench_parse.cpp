// Parses every statement of a file with the grammar parser and prints, per statement, "ok" or
// "error: " and the parser's message; then a closing line with the counts and the time, beside the
// time the engine's sqlite3_prepare_v2 takes for the same statements.
//
//   bench_parse FILE [--schema SCRIPT]
//   bench_parse --format FILE [--quoting always|if-needed|none]
//   bench_parse --shapes [SCALE]
//
// With --format each statement is written back formatted (FormatSQLScript), or as one line "ERROR: "
// and the parser's messages when it does not parse, each followed by a line "-- ----" (the corpus
// format, so that the corpus checker can compare the output with the file); then the closing line.
// --quoting sets the writer's name quoting (always, the setting in force at start, by default); the
// corpus checker compares stored schema texts token by token, where a newly quoted name counts as a
// change, so it is run on the output of "--quoting none".
//
// --shapes builds long statements of the shapes that once made formatting quadratic (a long IN list,
// a long chain of BETWEEN terms, a long line full of errors) and prints, for each, the time of the
// bare parse beside the time of FormatSQLScript (parse and write, or parse and the error listing) and
// their ratio; SCALE (default 1) multiplies the sizes.
//
// FILE holds statements separated by lines that are exactly "-- ----"; a first chunk whose first line
// starts with "-- sqlite-corpus:" is a header and is skipped. With --schema the engine prepares the
// statements in an in-memory database made from SCRIPT.

#include "SQLite3.BaseParser.h"
#include "SQLite3.Driver.h"
#include "SQLite3.ParserTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

QStringList ReadStatements(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  QStringList chunks;
  QStringList current;
  bool any = false;
  for (const QString& line : lines) {
    if (line == QLatin1String("-- ----")) {
      chunks << current.join(QLatin1Char('\n'));
      current.clear();
      any = false;
    } else {
      current << line;
      any = any || !line.isEmpty();
    }
  }
  if (any)
    chunks << current.join(QLatin1Char('\n'));
  if (!chunks.isEmpty() && chunks.first().startsWith(QLatin1String("-- sqlite-corpus:")))
    chunks.removeFirst();
  return chunks;
}

QString OneLineMessage(const TSQLiteBaseParser& parser) {
  QStringList parts;
  for (const TParseError& e : parser.ErrorList())
    parts << QStringLiteral("%1:%2 %3").arg(e.Line).arg(e.Col).arg(parser.ErrorStr(e.ErrorCode, e.Data));
  return parts.join(QStringLiteral("; "));
}

// An in-memory database made from the schema script (none when the script name is empty).
sqlite3* OpenDatabase(TSQLite3Driver* driver, const QByteArray& schema) {
  sqlite3* db = nullptr;
  if (driver->sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return db;
  if (!schema.isEmpty()) {
    char* message = nullptr;
    if (driver->sqlite3_exec(db, schema.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::fprintf(stderr, "schema: %s\n", message ? message : "?");
      driver->sqlite3_free(message);
    }
  }
  return db;
}

// Prepares every statement once; answers the time in milliseconds, or -1 without an engine. A
// PRAGMA can change the database while it is prepared (a new temp_store drops the TEMP schema), so
// the database is made again, untimed, after any statement that names one.
double EngineTime(const QStringList& statements, const QString& schemaFile, int& prepared) {
  prepared = 0;
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(DefaultSQLiteLibrary())) {
    std::fprintf(stderr, "engine not loaded: %s\n", qPrintable(driver->LastLoadError()));
    return -1;
  }
  QByteArray schema;
  if (!schemaFile.isEmpty()) {
    QFile file(schemaFile);
    if (file.open(QIODevice::ReadOnly))
      schema = file.readAll();
  }
  sqlite3* db = OpenDatabase(driver, schema);
  qint64 nanoseconds = 0;
  QElapsedTimer timer;
  for (const QString& statement : statements) {
    const QByteArray text = statement.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    timer.start();
    const int rc = driver->sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr);
    driver->sqlite3_finalize(stmt);
    nanoseconds += timer.nsecsElapsed();
    if (rc == SQLITE_OK)
      ++prepared;
    if (statement.contains(QLatin1String("pragma"), Qt::CaseInsensitive)) {
      driver->sqlite3_close(db);
      db = OpenDatabase(driver, schema);
    }
  }
  driver->sqlite3_close(db);
  // Unloaded here: left to the process's exit, the unload would run after the keyword list is gone.
  driver->sqlite3drv_unload_library();
  return static_cast<double>(nanoseconds) / 1e6;
}

// The messages of a parser listing on one line: "line:col message" for every marker line.
QString ListingMessages(const QString& listing) {
  QStringList parts;
  int lineNumber = 0;
  for (const QString& line : listing.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("*****"))) {
      const qsizetype caret = line.indexOf(QLatin1Char('^'));
      if (caret < 0) {
        parts << QStringLiteral("%1: %2").arg(lineNumber).arg(line.mid(7));
        continue;
      }
      parts << QStringLiteral("%1:%2 %3").arg(lineNumber).arg(caret - 6).arg(line.mid(caret + 2));
      continue;
    }
    bool isNumber = false;
    const int number = line.left(5).trimmed().toInt(&isNumber);
    if (isNumber && line.mid(5, 2) == QLatin1String("  "))
      lineNumber = number;
  }
  return parts.join(QStringLiteral("; "));
}

int FormatStatements(const QStringList& statements) {
  int ok = 0;
  QString output;
  QElapsedTimer timer;
  timer.start();
  for (const QString& statement : statements) {
    try {
      output += FormatSQLScript(statement).trimmed();
      ++ok;
    } catch (const Exception& e) {
      output += QStringLiteral("ERROR: ") + ListingMessages(e.Message());
    }
    output += QStringLiteral("\n-- ----\n");
  }
  const double formatMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  std::fputs(output.toUtf8().constData(), stdout);
  std::printf("statements %lld, formatted %d, errors %lld, format %.1f ms\n", static_cast<long long>(statements.size()),
              ok, static_cast<long long>(statements.size() - ok), formatMs);
  return 0;
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

int Shapes(double scale) {
  const auto count = [scale](int n) { return std::max(1, static_cast<int>(n * scale)); };
  QStringList inList;
  for (int i = 0; i <= count(80000); ++i)
    inList << QString::number(i);
  QStringList between;
  for (int i = 0; i < count(100000); ++i)
    between << QStringLiteral("1 BETWEEN 0 AND 2");
  const struct {
    const char* Name;
    QString Text;
  } shapes[] = {
      {"IN list", QStringLiteral("SELECT x IN (") + inList.join(QStringLiteral(", ")) + QStringLiteral(")")},
      {"BETWEEN chain", QStringLiteral("SELECT ") + between.join(QStringLiteral(" AND "))},
      {"errors on one line",
       QStringLiteral("SELECT x") + QStringLiteral(" IS NOT").repeated(count(40000)) + QStringLiteral(" 1")},
  };
  double parseTotal = 0;
  double formatTotal = 0;
  for (const auto& shape : shapes) {
    TSQLiteBaseParser parser;
    parser.GenListWhen = glNever;
    QElapsedTimer timer;
    timer.start();
    parser.SourceStream() = shape.Text;
    parser.Execute();
    const double parseMs = Milliseconds(timer);
    timer.start();
    qsizetype written = 0;
    try {
      written = FormatSQLScript(shape.Text).size();
    } catch (const Exception& e) {
      written = e.Message().size();
    }
    const double formatMs = Milliseconds(timer);
    parseTotal += parseMs;
    formatTotal += formatMs;
    std::printf("%-20s %8lld chars in, %9lld out: parse %9.1f ms, format %9.1f ms (%.1fx)\n", shape.Name,
                static_cast<long long>(shape.Text.size()), static_cast<long long>(written), parseMs, formatMs,
                formatMs / std::max(parseMs, 0.001));
  }
  std::printf("shapes: parse %.1f ms, format %.1f ms, format/parse %.1fx\n", parseTotal, formatTotal,
              formatTotal / std::max(parseTotal, 0.001));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString schemaFile;
  const int schemaAt = static_cast<int>(args.indexOf(QStringLiteral("--schema")));
  if (schemaAt >= 0 && schemaAt + 1 < args.size()) {
    schemaFile = args.at(schemaAt + 1);
    args.remove(schemaAt, 2);
  }
  const int shapesAt = static_cast<int>(args.indexOf(QStringLiteral("--shapes")));
  if (shapesAt >= 0)
    return Shapes(shapesAt + 1 < args.size() ? args.at(shapesAt + 1).toDouble() : 1.0);
  const bool format = args.removeAll(QStringLiteral("--format")) > 0;
  const int quotingAt = static_cast<int>(args.indexOf(QStringLiteral("--quoting")));
  if (quotingAt >= 0 && quotingAt + 1 < args.size()) {
    const QString quoting = args.at(quotingAt + 1);
    SQLIdentifierQuoting = quoting == QLatin1String("none")        ? iqNoQuoting
                           : quoting == QLatin1String("if-needed") ? iqQuoteIfNeeded
                                                                   : iqAlwaysQuote;
    args.remove(quotingAt, 2);
  }
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bench_parse FILE [--schema SCRIPT]\n"
                         "       bench_parse --format FILE [--quoting always|if-needed|none]\n"
                         "       bench_parse --shapes [SCALE]\n");
    return 2;
  }
  const QStringList statements = ReadStatements(args.first());
  if (statements.isEmpty()) {
    std::fprintf(stderr, "no statements in %s\n", qPrintable(args.first()));
    return 2;
  }

  if (format)
    return FormatStatements(statements);

  TSQLiteBaseParser parser;
  parser.GenListWhen = glNever;
  QStringList results;
  results.reserve(statements.size());
  int ok = 0;
  QElapsedTimer timer;
  timer.start();
  for (const QString& statement : statements) {
    parser.SourceStream() = statement;
    parser.Execute();
    if (parser.Successful()) {
      ++ok;
      results << QStringLiteral("ok");
    } else {
      results << QStringLiteral("error: ") + OneLineMessage(parser);
    }
  }
  const double parseMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  for (const QString& line : results)
    std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);

  int prepared = 0;
  const double engineMs = EngineTime(statements, schemaFile, prepared);
  std::printf("statements %lld, parsed %d, errors %lld, parse %.1f ms; engine sqlite3_prepare_v2 %.1f ms "
              "(%d prepared%s)\n",
              static_cast<long long>(statements.size()), ok, static_cast<long long>(statements.size() - ok), parseMs,
              engineMs, prepared, schemaFile.isEmpty() ? "" : ", with schema");
  return 0;
}
