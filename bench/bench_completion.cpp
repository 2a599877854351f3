// The code completion's two costs, on generated data in one run:
//  * the caret's context (GetCaretContext) at every caret position of a 2,000-line script, beside the
//    engine's own sqlite3_complete over the same text before the caret (the peer: the least any
//    reader of "is the statement before the caret finished" must do);
//  * the whole proposal list at the end of a 5 MB script against a schema of 5,000 tables, names
//    read from the real connection: the first invocation after the text changed (statement bounds
//    found again) and a repeated one.
//
//   bench_completion [--lines N] [--tables T]

#include "CompletionContext.h"
#include "CompletionLookups.h"
#include "CompletionProposal.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A script of about Lines lines in the shapes people write: queries with joins, inserts, updates,
// table definitions and a trigger.
QString MakeScript(int Lines) {
  QString script;
  int line = 0;
  for (int i = 0; line < Lines; ++i) {
    switch (i % 5) {
    case 0:
      script +=
          QStringLiteral("SELECT c.id, c.name, o.total\n  FROM customers c\n  JOIN orders o ON o.customer = c.id\n"
                         "  WHERE o.total > %1 AND c.name LIKE 'a%%'\n  ORDER BY o.total DESC;\n")
              .arg(i);
      line += 5;
      break;
    case 1:
      script +=
          QStringLiteral("INSERT INTO orders(id, customer, total) VALUES (%1, %2, %3.5);\n").arg(i).arg(i % 7).arg(i);
      line += 1;
      break;
    case 2:
      script += QStringLiteral("UPDATE customers\n  SET name = 'n%1'\n  WHERE id = %1;\n").arg(i);
      line += 3;
      break;
    case 3:
      script +=
          QStringLiteral("CREATE TABLE t%1 (\n  id INTEGER PRIMARY KEY,\n  ref INTEGER REFERENCES customers(id),\n"
                         "  note TEXT NOT NULL\n);\n")
              .arg(i);
      line += 5;
      break;
    default:
      script += QStringLiteral("-- a comment; with a semicolon\nDELETE FROM orders WHERE id IN (SELECT id FROM t%1);\n")
                    .arg(i - 1);
      line += 2;
      break;
    }
  }
  return script;
}

double Percentile(std::vector<double> Values, double P) {
  std::sort(Values.begin(), Values.end());
  return Values[static_cast<std::size_t>(P * static_cast<double>(Values.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int lines = 2000, tables = 5000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--lines"))
      lines = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--tables"))
      tables = std::atoi(argv[++i]);
  }
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
    std::fprintf(stderr, "no engine library\n");
    return 1;
  }

  // ---- The context at every caret position ----
  const QString script = MakeScript(lines);
  std::string utf8 = script.toStdString(); // ASCII: byte and character positions agree
  TCompletionContext context;
  std::vector<double> ours, engine;
  ours.reserve(static_cast<std::size_t>(script.size()) + 1);
  engine.reserve(ours.capacity());
  QElapsedTimer timer;
  std::size_t checksum = 0;
  for (int pos = 0; pos <= script.size(); ++pos) {
    qsizetype start = pos;
    while (start > 0 && (script.at(start - 1).isLetterOrNumber() || script.at(start - 1) == u'_'))
      --start;
    timer.start();
    checksum += context.GetCaretContext(script, pos, script.mid(start, pos - start)).count();
    ours.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

    const char saved = utf8[static_cast<std::size_t>(pos)];
    utf8[static_cast<std::size_t>(pos)] = 0;
    timer.start();
    checksum += static_cast<std::size_t>(driver->sqlite3_complete(utf8.c_str()));
    engine.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    utf8[static_cast<std::size_t>(pos)] = saved;
  }
  const double oursMedian = Percentile(ours, 0.5), engineMedian = Percentile(engine, 0.5);
  std::printf("context: %lld caret positions of a %d-line script (%lld characters)\n",
              static_cast<long long>(ours.size()), lines, static_cast<long long>(script.size()));
  std::printf("  GetCaretContext   median %.4f ms  p99 %.4f ms  max %.4f ms\n", oursMedian, Percentile(ours, 0.99),
              Percentile(ours, 1.0));
  std::printf("  sqlite3_complete  median %.4f ms  p99 %.4f ms  max %.4f ms\n", engineMedian, Percentile(engine, 0.99),
              Percentile(engine, 1.0));

  // ---- The proposal list against a large schema ----
  QTemporaryDir dir;
  TDLSQLiteDatabase database;
  database.SetSQLite3Driver(driver);
  database.SetFileName(dir.filePath(QStringLiteral("big.db")));
  database.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  QString ddl = QStringLiteral("BEGIN;");
  for (int i = 0; i < tables; ++i)
    ddl += QStringLiteral("CREATE TABLE table_%1(id INTEGER PRIMARY KEY, name TEXT, value REAL);").arg(i);
  ddl += QStringLiteral("COMMIT;");
  database.Execute(ddl);
  TCompletionProposal proposal;
  ConnectCompletionLookups(&proposal, [&database] { return &database; });
  QString big = MakeScript(lines);
  while (big.size() < 5 * 1024 * 1024)
    big += big.left(5 * 1024 * 1024 - big.size());
  big += QStringLiteral("\nSELECT * FROM ");
  timer.start();
  proposal.CompletionProposalExecute(big, static_cast<int>(big.size()), QString());
  const double first = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const std::size_t items = proposal.Items().size();
  timer.start();
  proposal.CompletionProposalExecute(big, static_cast<int>(big.size()), QString());
  const double again = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  std::printf("proposals: %.1f MB script, %d tables: %zu items; first %.1f ms (bounds found), again %.1f ms\n",
              static_cast<double>(big.size()) / (1024.0 * 1024.0), tables, items, first, again);
  std::printf("(checksum %zu)\n", checksum);
  std::printf("bench_completion: context median %.4f ms (goal 1), ratio %.2f; proposals %.1f ms (goal 100)\n",
              oursMedian, engineMedian > 0 ? oursMedian / engineMedian : 0.0, std::max(first, again));
  return 0;
}
