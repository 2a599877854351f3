// Backs up a generated database through TDLSQLiteDatabase::Backup and, on the same file in the same
// run, through the engine's shell (sqlite3 SRC ".backup DST"); prints both times, how often the
// progress callback ran, and in a closing line the ratio of ours to the shell's.
//
//   bench_backup [--folder DIR] [--mb N] [--runs R]
//
// The source (about N MB, default 500: rows of 1000 random bytes) is made in a new folder under DIR
// (default the system's temporary folder) and removed at the end with the copies. Each side runs R
// times (default 2), alternating, each into a new file; the best time of each counts. Ours also
// reports the callback's rate and the longest gap between two calls, the time the user interface
// would wait at worst; each gap over 100 ms is listed with the pages left at its end.

#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "bench_backup: %s\n", qPrintable(message));
  std::exit(2);
}

struct TOurRun {
  double Seconds = 0;
  int Calls = 0;
  double LongestGapMs = 0;
};

TOurRun RunOurs(TDLSQLiteDatabase& db, const QString& target) {
  TOurRun run;
  QElapsedTimer total;
  QElapsedTimer gap;
  total.start();
  gap.start();
  const int result = db.OnlineBackup().Backup(target, [&](int remaining, int, bool&) {
    if (gap.nsecsElapsed() > 100'000'000)
      std::printf("  a gap of %.0f ms before the call with %d pages left\n", gap.nsecsElapsed() / 1e6, remaining);
    ++run.Calls;
    run.LongestGapMs = std::max(run.LongestGapMs, gap.nsecsElapsed() / 1e6);
    gap.restart();
  });
  run.Seconds = total.nsecsElapsed() / 1e9;
  if (result != SQLITE_OK)
    Fail(QStringLiteral("Backup answered %1").arg(result));
  return run;
}

double RunShell(const QString& source, const QString& target) {
  QProcess shell;
  QElapsedTimer timer;
  timer.start();
  shell.start(QStringLiteral("sqlite3"), {source, QStringLiteral(".backup '%1'").arg(target)});
  if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
    Fail(QStringLiteral("sqlite3 .backup failed: %1").arg(QString::fromLocal8Bit(shell.readAllStandardError())));
  return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString folder = QDir::tempPath();
  int megabytes = 500;
  int runs = 2;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--folder"))
      folder = args[i + 1];
    else if (args[i] == QLatin1String("--mb"))
      megabytes = args[i + 1].toInt();
    else if (args[i] == QLatin1String("--runs"))
      runs = std::max(1, args[i + 1].toInt());
    else
      Fail(QStringLiteral("unknown option %1").arg(args[i]));
  }

  QTemporaryDir dir(folder + QStringLiteral("/bench_backup-XXXXXX"));
  if (!dir.isValid())
    Fail(QStringLiteral("cannot make a folder in %1").arg(folder));
  const QString source = dir.filePath(QStringLiteral("source.db"));

  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->sqlite3drv_load_library(cSystemSQLiteLibrary))
    Fail(driver->LastLoadError());
  TDLSQLiteDatabase db;
  db.SetSQLite3Driver(driver);
  db.SetFileName(source);
  QElapsedTimer timer;
  timer.start();
  db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  const qint64 rows = qint64(megabytes) * 1024 * 1024 / 1040;
  db.Execute(QStringLiteral("create table big(id integer primary key, v blob); "
                            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                            "insert into big(v) select randomblob(1000) from n")
                 .arg(rows));
  const double sizeMb = QFile(source).size() / 1048576.0;
  std::printf("source: %.0f MB, %s pages, made in %.1f s\n", sizeMb,
              qPrintable(db.GetStringValue(QStringLiteral("pragma page_count"))), timer.nsecsElapsed() / 1e9);

  TOurRun best;
  double bestShell = 0;
  for (int i = 0; i < runs; ++i) {
    const QString ours = dir.filePath(QStringLiteral("ours%1.db").arg(i));
    const TOurRun run = RunOurs(db, ours);
    std::printf("Backup:            %7.2f s  %5d callbacks  %5.1f per second  longest gap %.0f ms\n", run.Seconds,
                run.Calls, run.Calls / run.Seconds, run.LongestGapMs);
    if (i == 0 || run.Seconds < best.Seconds)
      best = run;
    QFile::remove(ours);

    const QString theirs = dir.filePath(QStringLiteral("shell%1.db").arg(i));
    const double shell = RunShell(source, theirs);
    std::printf("sqlite3 .backup:   %7.2f s\n", shell);
    if (i == 0 || shell < bestShell)
      bestShell = shell;
    QFile::remove(theirs);
  }
  db.SetConnected(false);
  std::printf("backup of %.0f MB: ours %.2f s (callback %.1f/s, longest gap %.0f ms), sqlite3 .backup %.2f s, "
              "ratio %.2f\n",
              sizeMb, best.Seconds, best.Calls / best.Seconds, best.LongestGapMs, bestShell, best.Seconds / bestShell);
  return 0;
}
