// Runs a script of N INSERT statements in one transaction (default 100,000) through a connection of
// the open-database list, with the SQL log closed and with it open (every statement becomes a row,
// the cap of 20,000 rows trims as it goes), and through the engine's shell (sqlite3 DB ".read FILE");
// each into a fresh database file. Our two runs take turns R times (default 5), a closed run and
// then an open one; the ratio is the median of the R pairs' ratios: on a machine shared with other
// work, the speed of the machine moves between pairs far more than within one. Prints the times, the
// process's peak memory after the first closed run and after all runs and, in a closing line, the
// open/closed ratio and the memory the log added.
//
//   bench_sql_log [--folder DIR] [--rows N] [--repeat R] [--open-only | --closed-only]
//
// --open-only or --closed-only runs only the script with the log open or closed, once, for a profiler.

#include "Data.Fields.h"
#include "LogViewModel.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "System.Async.h"
#include "System.TaskPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

QByteArray InsertScript(int rows) {
  QByteArray script;
  script.reserve(rows * 90);
  script += "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, value REAL, note TEXT);\nBEGIN;\n";
  for (int i = 1; i <= rows; ++i)
    script += "INSERT INTO t(id, name, value, note) VALUES (" + QByteArray::number(i) + ", 'name " +
              QByteArray::number(i) + "', " + QByteArray::number(i * 1.5) + ", 'a note of row " +
              QByteArray::number(i % 977) + "');\n";
  script += "COMMIT;\n";
  return script;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Milliseconds of Execute on a fresh file; with a log, the log follows the list and shows its rows.
double RunOurs(const QString& fileName, const QString& script, bool withLog, int& logged) {
  QFile::remove(fileName);
  QFile(fileName).open(QIODevice::WriteOnly);
  TMetadataList list;
  list.OpenDatabase(fileName, QStringLiteral("bench"), false, QByteArray());
  std::unique_ptr<TQuenlorLogViewModel> log;
  if (withLog) {
    log = std::make_unique<TQuenlorLogViewModel>();
    log->SetMetadataList(&list);
  }
  QElapsedTimer timer;
  timer.start();
  list.CurrentMetadata()->Database()->Execute(script);
  const double ms = timer.nsecsElapsed() / 1e6;
  if (log) {
    log->ShowNewRows();
    logged = log->DataSet()->RecordCount();
    log.reset();
  }
  return ms;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString folder;
  int rows = 100000;
  int repeat = 5;
  bool openOnly = false, closedOnly = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--open-only") == 0)
      openOnly = true;
    else if (std::strcmp(argv[i], "--closed-only") == 0)
      closedOnly = true;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--folder") == 0)
      folder = QString::fromLocal8Bit(argv[++i]);
    else if (std::strcmp(argv[i], "--rows") == 0)
      rows = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--repeat") == 0)
      repeat = std::max(1, std::atoi(argv[++i]));
  }
  if (folder.isEmpty())
    folder = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  QTemporaryDir dir(folder + QStringLiteral("/bench_sql_log-XXXXXX"));
  if (!dir.isValid()) {
    std::fprintf(stderr, "bench_sql_log: cannot make a folder in %s\n", qPrintable(folder));
    return 2;
  }
  TaskPoolModuleStart();
  AsyncModuleStart();
  DataFieldsModuleStart();
  SQLiteMetadataModuleStart();
  MetadataListModuleStart();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
    std::fprintf(stderr, "bench_sql_log: %s\n", qPrintable(driver->LastLoadError()));
    return 2;
  }

  const QByteArray bytes = InsertScript(rows);
  const QString scriptName = dir.filePath(QStringLiteral("script.sql"));
  {
    QFile file(scriptName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      std::fprintf(stderr, "bench_sql_log: cannot write %s\n", qPrintable(scriptName));
      return 2;
    }
  }
  const QString script = QString::fromUtf8(bytes);

  int logged = 0;
  if (openOnly || closedOnly) {
    std::printf("log %s: %.1f ms\n", openOnly ? "open" : "closed",
                RunOurs(dir.filePath(QStringLiteral("one.db")), script, openOnly, logged));
    return 0;
  }
  // A closed run first: the process's peak after it is the base the open runs are measured against.
  // Both roads are warmed first (the log's with a short script, which leaves the peak alone): what
  // is compared is the steady cost per statement, not the first run's one-time set-up.
  RunOurs(dir.filePath(QStringLiteral("warm.db")), script, false, logged);
  RunOurs(dir.filePath(QStringLiteral("warmlog.db")), QString::fromUtf8(InsertScript(std::min(rows, 2000))), true,
          logged);
  QList<double> closedTimes, openTimes;
  double closedPeak = 0;
  for (int i = 0; i < repeat; ++i) {
    closedTimes << RunOurs(dir.filePath(QStringLiteral("closed.db")), script, false, logged);
    if (i == 0)
      closedPeak = PeakMegabytes();
    openTimes << RunOurs(dir.filePath(QStringLiteral("open.db")), script, true, logged);
  }
  const double openPeak = PeakMegabytes();
  QList<double> ratios;
  for (int i = 0; i < repeat; ++i)
    ratios << openTimes[i] / closedTimes[i];
  std::sort(ratios.begin(), ratios.end());
  const double ratio = repeat % 2 == 1 ? ratios[repeat / 2] : (ratios[repeat / 2 - 1] + ratios[repeat / 2]) / 2;
  const auto timesText = [](const QList<double>& times, int decimals = 1) {
    QStringList texts;
    for (double time : times)
      texts << QString::number(time, 'f', decimals);
    return texts.join(QStringLiteral(", "));
  };

  QElapsedTimer timer;
  timer.start();
  const QString shellName = dir.filePath(QStringLiteral("shell.db"));
  const int shellCode =
      QProcess::execute(QStringLiteral("sqlite3"), {shellName, QStringLiteral(".read ") + scriptName});
  const double shell = timer.nsecsElapsed() / 1e6;

  std::printf("%d INSERT statements in one transaction (%.1f MB of script)\n", rows, bytes.size() / 1048576.0);
  std::printf("  log closed: %s ms, peak memory %.1f MB\n", qPrintable(timesText(closedTimes)), closedPeak);
  std::printf("  log open:   %s ms, peak memory %.1f MB, %d rows kept\n", qPrintable(timesText(openTimes)), openPeak,
              logged);
  std::printf("  open/closed by pair, sorted: %s\n", qPrintable(timesText(ratios, 2)));
  std::printf("  sqlite3 .read: %6.1f ms%s\n", shell, shellCode == 0 ? "" : " (failed)");
  std::printf("bench_sql_log: log open/closed ratio %.2f (goal 1.5), memory +%.1f MB (goal 50), shell %.0f ms\n",
              ratio, std::max(0.0, openPeak - closedPeak), shell);
  AsyncModuleStop();
  TaskPoolModuleStop();
  return 0;
}
