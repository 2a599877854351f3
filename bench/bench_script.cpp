// Writes a generated database as an SQL script and runs scripts into new files, each beside the
// engine's shell on the same data in the same run:
//   export: TSQLiteToSQLiteScript (UTF-8, comments, PreserveRowID) against "sqlite3 DB .dump > FILE";
//   import: TSQLiteScriptToSQLite of the shell's dump (UseTransaction off: the dump has its own)
//           against "sqlite3 NEW '.read FILE'", with the peak resident memory of our import;
//   our script: our export run by our import, and by "sqlite3 NEW '.read FILE'", each against the
//           shell's ".read" of its own dump of the same data (the layout of the rows and indexes
//           decides most of an import's time);
//   round trip: our export read back by the shell, compared with the source table by table (every
//           value with its storage class, in key order), index by index, and views and triggers.
//
//   bench_script [--folder DIR] [--mb N] [--runs R]
//
// The source (about N MB, default 110, which the shell dumps to about 100 MB) is made in a new folder under DIR
// (default the system's temporary folder) and removed at the end. Each side runs R times (default 1),
// the best time counts. Closing line: export=<ratio> import=<ratio> script_import=<ratio>
// script_read=<ratio> roundtrip=<yes|no> import_peak_mb=<n>; script_import (our script by our import
// against the shell's .read of .dump) is the one to keep within 1.2.

#include "BenchCompare.h"
#include "BenchProcess.h"
#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.SQLiteToSQLiteDb.h"
#include "DataMigration.SQLiteToSQLiteScript.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.ParserTools.h"
#include "System.Async.h"
#include "System.TaskPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "bench_script: %s\n", qPrintable(message));
  std::exit(2);
}

TSQLite3Driver* Driver() { return SQLite3DriverList().SQLite3Driver(); }

void MakeSource(const QString& file, int megabytes) {
  TDLSQLiteDatabase db;
  db.SetSQLite3Driver(Driver());
  db.SetFileName(file);
  db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  const qint64 bytes = qint64(megabytes) * 1024 * 1024;
  // Rows of about 110, 90 and 70 bytes with their indexes; at most 10 million a table.
  const qint64 orders = std::min<qint64>(bytes * 55 / 100 / 150, 10'000'000);
  const qint64 logs = std::min<qint64>(bytes * 30 / 100 / 120, 10'000'000);
  const qint64 pairs = std::min<qint64>(bytes * 15 / 100 / 110, 10'000'000);
  db.Execute(
      QStringLiteral(
          "PRAGMA journal_mode = off; PRAGMA synchronous = off; BEGIN;"
          "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT);"
          "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id), amount REAL,"
          " qty INTEGER, note TEXT, code ANY, data BLOB);"
          "CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT, level INTEGER, msg TEXT);"
          "CREATE TABLE kv(k TEXT PRIMARY KEY, v ANY, n INTEGER) WITHOUT ROWID;"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
          " INSERT INTO customers SELECT i, 'customer ' || i, CASE i % 3 WHEN 0 THEN NULL ELSE 'city' || (i % 97) END "
          "FROM n;"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
          " INSERT INTO orders SELECT i * 2, 1 + abs(random()) % 100000, abs(random() % 1000000) / 100.0,"
          " CASE WHEN i % 11 = 0 THEN NULL ELSE i % 50 END, 'note ' || hex(randomblob(8)),"
          " CASE i % 4 WHEN 0 THEN i WHEN 1 THEN 'c' || i WHEN 2 THEN i * 0.5 ELSE randomblob(4) END,"
          " CASE WHEN i % 5 = 0 THEN x'' ELSE randomblob(16) END FROM n;"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2)"
          " INSERT INTO log(at, level, msg) SELECT '2026-01-01 00:00:' || (i % 60), i % 5, 'message ' || "
          "hex(randomblob(12)) FROM n;"
          "DELETE FROM log WHERE id % 1000 = 0;"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %3)"
          " INSERT INTO kv SELECT 'key' || hex(randomblob(6)) || i, CASE i % 3 WHEN 0 THEN i WHEN 1 THEN 'v' || i ELSE"
          " randomblob(8) END, i % 1000 FROM n;"
          "CREATE INDEX orders_customer ON orders(customer);"
          "CREATE INDEX orders_amount ON orders(amount DESC, qty);"
          "CREATE INDEX orders_note ON orders(note COLLATE NOCASE) WHERE qty IS NOT NULL;"
          "CREATE INDEX log_level ON log(level, at);"
          "CREATE INDEX log_msg ON log(msg);"
          "CREATE INDEX kv_n ON kv(n);"
          "CREATE UNIQUE INDEX kv_v ON kv(n, k);"
          "CREATE TRIGGER orders_log AFTER INSERT ON orders BEGIN"
          " INSERT INTO log(at, level, msg) VALUES (datetime('now'), 0, 'order ' || new.id); END;"
          "CREATE TRIGGER kv_touch AFTER UPDATE OF v ON kv BEGIN UPDATE kv SET n = n + 1 WHERE k = new.k; END;"
          "CREATE VIEW big_orders AS SELECT o.id, c.name, o.amount FROM orders o JOIN customers c ON c.id = o.customer"
          " WHERE o.amount > 9000;"
          "CREATE VIEW levels AS SELECT level, count(*) AS n FROM log GROUP BY level;"
          "CREATE TRIGGER levels_del INSTEAD OF DELETE ON levels BEGIN DELETE FROM log WHERE level = old.level; END;"
          "COMMIT;")
          .arg(orders)
          .arg(logs)
          .arg(pairs));
}

double RunShell(const QString& command) {
  QProcess shell;
  QElapsedTimer timer;
  timer.start();
  shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
  shell.closeWriteChannel();
  if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
    Fail(QStringLiteral("%1 failed: %2").arg(command, QString::fromLocal8Bit(shell.readAllStandardError())));
  return timer.nsecsElapsed() / 1e9;
}

double ExportOurs(const QString& source, const QString& script) {
  TDLSQLiteDatabaseExt sourceDb;
  sourceDb.SetSQLite3Driver(Driver());
  sourceDb.SetFileName(source);
  TDLSQLiteMetadata model;
  model.SetDatabase(&sourceDb);
  sourceDb.SetConnected(true);
  QFile file(script);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    Fail(QStringLiteral("cannot write %1").arg(script));

  QElapsedTimer timer;
  timer.start();
  TSQLiteToSQLiteScript service;
  service.InitGlobalOptions();
  TSQLiteToSQLiteScriptOptions* options = service.Options();
  options->Encoding = &TEncoding::UTF8();
  options->IncludeComments = true;
  options->PreserveRowID = true;
  service.SetSourceMetadata(&model);
  service.SetDestStream(&file);
  service.InitDetailOptions();
  service.Execute();
  file.close();
  return timer.nsecsElapsed() / 1e9;
}

double ImportOurs(const QString& script, const QString& target) {
  TDLSQLiteDatabase dest;
  dest.SetSQLite3Driver(Driver());
  dest.SetFileName(target);
  dest.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  QFile file(script);
  if (!file.open(QIODevice::ReadOnly))
    Fail(QStringLiteral("cannot read %1").arg(script));

  QElapsedTimer timer;
  timer.start();
  TSQLiteScriptToSQLite service;
  service.InitGlobalOptions();
  service.Options()->UseTransaction = false;
  service.Options()->Encoding = &TEncoding::UTF8();
  service.SetSourceStream(&file);
  service.SetDestDatabase(&dest);
  service.Execute();
  return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString folder = QDir::tempPath();
  int megabytes = 110;
  int runs = 1;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (i + 1 >= args.size())
      Fail(QStringLiteral("option %1 needs a value").arg(args[i]));
    if (args[i] == QLatin1String("--folder"))
      folder = args[++i];
    else if (args[i] == QLatin1String("--mb"))
      megabytes = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--runs"))
      runs = std::max(1, args[++i].toInt());
    else
      Fail(QStringLiteral("unknown option %1").arg(args[i]));
  }

  TaskPoolModuleStart();
  AsyncModuleStart();
  SQLiteMetadataModuleStart();
  DataMigrationModuleStart();
  if (!Driver()->sqlite3drv_load_library(cSystemSQLiteLibrary))
    Fail(Driver()->LastLoadError());

  QTemporaryDir dir(folder + QStringLiteral("/bench_script-XXXXXX"));
  if (!dir.isValid())
    Fail(QStringLiteral("cannot make a folder in %1").arg(folder));
  const QString source = dir.filePath(QStringLiteral("source.db"));
  const QString shellDump = dir.filePath(QStringLiteral("shell.sql"));
  const QString ourScript = dir.filePath(QStringLiteral("ours.sql"));
  QElapsedTimer timer;
  timer.start();
  MakeSource(source, megabytes);
  std::printf("source: %.0f MB, made in %.1f s\n", QFile(source).size() / 1048576.0, timer.nsecsElapsed() / 1e9);

  double exportOurs = 0, exportShell = 0, importOurs = 0, importShell = 0, scriptOurs = 0, scriptShell = 0;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    const double d = RunShell(QStringLiteral("sqlite3 '%1' .dump > '%2'").arg(source, shellDump));
    std::printf("sqlite3 .dump > FILE:          %7.2f s  (%.0f MB)\n", d, QFile(shellDump).size() / 1048576.0);
    exportShell = i == 0 ? d : std::min(exportShell, d);

    const double e = ExportOurs(source, ourScript);
    std::printf("TSQLiteToSQLiteScript:         %7.2f s  (%.0f MB)\n", e, QFile(ourScript).size() / 1048576.0);
    exportOurs = i == 0 ? e : std::min(exportOurs, e);

    const QString ourCopy = dir.filePath(QStringLiteral("imported.db"));
    QFile::remove(ourCopy);
    ResetPeak();
    const double m = ImportOurs(shellDump, ourCopy);
    peak = std::max(peak, PeakMb());
    std::printf("TSQLiteScriptToSQLite:         %7.2f s  peak %ld MB\n", m, PeakMb());
    importOurs = i == 0 ? m : std::min(importOurs, m);
    QFile::remove(ourCopy);

    const QString shellCopy = dir.filePath(QStringLiteral("read.db"));
    QFile::remove(shellCopy);
    const double r = RunShell(QStringLiteral("sqlite3 '%1' \".read '%2'\"").arg(shellCopy, shellDump));
    std::printf("sqlite3 NEW \".read FILE\":      %7.2f s\n", r);
    importShell = i == 0 ? r : std::min(importShell, r);
    QFile::remove(shellCopy);

    const QString scriptCopy = dir.filePath(QStringLiteral("script.db"));
    QFile::remove(scriptCopy);
    const double o = ImportOurs(ourScript, scriptCopy);
    std::printf("TSQLiteScriptToSQLite, ours:   %7.2f s\n", o);
    scriptOurs = i == 0 ? o : std::min(scriptOurs, o);
    QFile::remove(scriptCopy);
    const double q = RunShell(QStringLiteral("sqlite3 '%1' \".read '%2'\"").arg(scriptCopy, ourScript));
    std::printf("sqlite3 NEW \".read OURS\":      %7.2f s\n", q);
    scriptShell = i == 0 ? q : std::min(scriptShell, q);
    QFile::remove(scriptCopy);
  }

  const QString roundTrip = dir.filePath(QStringLiteral("roundtrip.db"));
  RunShell(QStringLiteral("sqlite3 -bail '%1' \".read '%2'\"").arg(roundTrip, ourScript));
  timer.restart();
  const bool equal = CompareDatabaseFiles(source, roundTrip);
  std::printf("round trip compared in %.1f s\n", timer.nsecsElapsed() / 1e9);
  std::printf("export: ours %.2f s, shell %.2f s; import: ours %.2f s, shell %.2f s; our script: ours %.2f s,"
              " shell %.2f s\n",
              exportOurs, exportShell, importOurs, importShell, scriptOurs, scriptShell);
  std::printf("export=%.2f import=%.2f script_import=%.2f script_read=%.2f roundtrip=%s import_peak_mb=%ld\n",
              exportOurs / exportShell, importOurs / importShell, scriptOurs / importShell, scriptShell / importShell,
              equal ? "yes" : "no", peak);
  return equal ? 0 : 1;
}
