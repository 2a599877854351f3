// Runs a script of N INSERT statements in one transaction through the SQL tab's model (from setting
// its SQL to OnQueryStopped: split, dot-command and result tests, parameters, prepare, step, events,
// the schema model's refresh at the end) and, on the same file in the same run, through the engine's
// shell (sqlite3 DB ".read FILE") as a child process, each into a fresh database file; prints the
// times, the time of cutting the script apart, the peak resident memory of this process and, in a
// closing line, the ratio of ours to the shell's.
//
// The same script also runs through the main window's execute command: the program's modules, the main
// view model with its open-database list, the SQL tab on the open database, the after-execute notice
// of every statement reaching the main view model as the window binds it (command states scheduled,
// change notices), timed to the end of the queued work.
//
//   bench_sqlscript [--folder DIR] [--rows N] [--runs R]
//
// Files go to DIR (default a new folder in /dev/shm when there is one); it is removed at the end. The
// script holds no row-returning statement, so every piece is tested for being the result. Each side
// runs R times (default 5) and the best wall time and the best processor time of each count.

#include "AppFolders.h"
#include "MainViewModel.h"
#include "DatabaseCommands.h"
#include "ObjectCommands.h"
#include "SQLCommands.h"
#include "MetadataList.h"
#include "SQLScript.h"
#include "SQLViewModel.h"
#include "Startup.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "System.Async.h"
#include "System.TaskPool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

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

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

struct TTime {
  double Wall = 0;
  double Cpu = 0;
};

void KeepBest(TTime& best, const TTime& time) {
  best.Wall = best.Wall == 0 ? time.Wall : std::min(best.Wall, time.Wall);
  best.Cpu = best.Cpu == 0 ? time.Cpu : std::min(best.Cpu, time.Cpu);
}

TTime RunOurs(TSQLite3Driver* driver, const QString& dbName, const QString& script, qint64& rows) {
  TDLSQLiteDatabaseExt database;
  database.SetSQLite3Driver(driver);
  database.SetFileName(dbName);
  database.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  TDLSQLiteMetadata metadata;
  metadata.SetDatabase(&database);
  TQuenlorSQLViewModel model;
  model.SetMetadata(&metadata);
  double stoppedCpu = 0;
  qint64 stoppedAt = 0;
  QElapsedTimer timer;
  QObject::connect(&model, &TQuenlorSQLViewModel::OnQueryStopped, [&] {
    stoppedAt = timer.nsecsElapsed();
    stoppedCpu = CpuSeconds();
  });
  const double cpu = CpuSeconds();
  timer.start();
  model.SetSQL(script);
  model.ExecuteSQL();
  rows = database.GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
  return {stoppedAt / 1e9, stoppedCpu - cpu};
}

// The program's window model, made once: its modules, its settings in a folder of their own.
std::unique_ptr<TProgramModules> GModules;

TQuenlorMainViewModel* WindowModel(const QString& folder) {
  static TQuenlorMainViewModel* model = nullptr;
  if (model)
    return model;
  QDir dir(folder);
  for (const char* sub : {"user", "common", "bin"})
    dir.mkpath(QLatin1String(sub));
  SetSpecialFolderOverride(dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("common")));
  SetApplicationExeName(dir.filePath(QStringLiteral("bin/plurn")));
  GModules = std::make_unique<TProgramModules>();
  GModules->Start();
  model = new TQuenlorMainViewModel();
  // As the window binds them.
  QObject::connect(model->MetadataList(), &TMetadataList::AfterExecute, model,
                   [](QObject* sender, const QString& sql) { model->ObjectCommands()->AfterExecuteSQL(sender, sql); });
  return model;
}

TTime RunWindow(TQuenlorMainViewModel* window, const QString& dbName, const QString& script, qint64& rows) {
  {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    maker.SetFileName(dbName);
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  }
  window->DatabaseCommands()->OpenDatabase(dbName, QStringLiteral("bench"));
  TDLSQLiteMetadata* metadata = window->MetadataList()->FindAlias(QStringLiteral("bench"));
  TQuenlorSQLViewModel* tab = window->SQLCommands()->GetEmptySQLTab();
  tab->SetMetadata(metadata);
  // What the window tells the model when the tab shows.
  window->SetSelectedViewModel(tab);
  QObject::connect(tab, &TQuenlorSQLViewModel::OnQueryStarted, window, &TQuenlorMainViewModel::QueryStarted);
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  tab->SetSQL(script);
  window->SQLCommands()->acExecuteSQLExecute(nullptr);
  // The queued work of the run (command states, status texts) belongs to it.
  QCoreApplication::processEvents();
  const TTime time{timer.nsecsElapsed() / 1e9, CpuSeconds() - cpu};
  rows = metadata->Database()->GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
  tab->SetSQL(QString());
  tab->SetSaved(true);
  window->DatabaseCommands()->acFileCloseAllExecute(nullptr);
  return time;
}

TTime RunShell(const QString& dbName, const QString& scriptName) {
  const std::string db = dbName.toStdString();
  const std::string read = (QStringLiteral(".read ") + scriptName).toStdString();
  char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>(db.c_str()), const_cast<char*>(read.c_str()),
                  nullptr};
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "bench_sqlscript: cannot start sqlite3\n");
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_sqlscript: sqlite3 failed\n");
    std::exit(2);
  }
  return {timer.nsecsElapsed() / 1e9,
          usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
}

} // namespace

int main(int argc, char** argv) {
  // The window model needs a GUI application; nothing is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString folder;
  int rows = 200000;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--folder") == 0)
      folder = QString::fromLocal8Bit(argv[i + 1]);
    else if (std::strcmp(argv[i], "--rows") == 0)
      rows = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (folder.isEmpty())
    folder = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  QTemporaryDir dir(folder + QStringLiteral("/bench_sqlscript-XXXXXX"));
  if (!dir.isValid()) {
    std::fprintf(stderr, "bench_sqlscript: cannot make a folder in %s\n", qPrintable(folder));
    return 2;
  }
  // The program's modules first (they choose the driver class); they start the task pool, the
  // scheduler and the schema models the model run needs too.
  TQuenlorMainViewModel* windowModel = WindowModel(dir.filePath(QStringLiteral("program")));
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
    std::fprintf(stderr, "bench_sqlscript: %s\n", qPrintable(driver->LastLoadError()));
    return 2;
  }

  const QString scriptName = dir.filePath(QStringLiteral("script.sql"));
  QString script;
  {
    const QByteArray bytes = InsertScript(rows);
    QFile file(scriptName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      std::fprintf(stderr, "bench_sqlscript: cannot write %s\n", qPrintable(scriptName));
      return 2;
    }
    script = QString::fromUtf8(bytes);
  }
  const double megabytes = script.size() / 1048576.0;

  TTime ours, shell, split, window;
  qint64 inserted = 0;
  qint64 windowRows = 0;
  int pieces = 0;
  for (int i = 0; i < runs; ++i) {
    const QString oursName = dir.filePath(QStringLiteral("ours.db"));
    const QString shellName = dir.filePath(QStringLiteral("shell.db"));
    QFile::remove(oursName);
    QFile::remove(shellName);
    {
      const double cpu = CpuSeconds();
      QElapsedTimer timer;
      timer.start();
      QStringList list;
      SplitScript(script, list);
      KeepBest(split, {timer.nsecsElapsed() / 1e9, CpuSeconds() - cpu});
      pieces = static_cast<int>(list.size());
    }
    KeepBest(ours, RunOurs(driver, oursName, script, inserted));
    KeepBest(shell, RunShell(shellName, scriptName));
    const QString windowName = dir.filePath(QStringLiteral("window.db"));
    QFile::remove(windowName);
    KeepBest(window, RunWindow(windowModel, windowName, script, windowRows));
    QFile::remove(windowName);
    QFile::remove(oursName);
    QFile::remove(shellName);
  }
  if (inserted != rows || windowRows != rows) {
    std::fprintf(stderr, "bench_sqlscript: %lld rows inserted, %d expected\n", static_cast<long long>(std::min(inserted, windowRows)), rows);
    return 2;
  }
  const double peak = PeakMegabytes();
  std::printf("%d INSERTs in one transaction (%.1f MB as UTF-8 file, %d pieces): model %.3f s (cpu %.3f), of which "
              "cutting the script %.3f s (cpu %.3f); sqlite3 .read %.3f s (cpu %.3f); cpu ratio %.2f\n",
              rows, megabytes, pieces, ours.Wall, ours.Cpu, split.Wall, split.Cpu, shell.Wall, shell.Cpu,
              ours.Cpu / shell.Cpu);
  std::printf("main window's execute command: %.3f s (cpu %.3f)\n", window.Wall, window.Cpu);
  std::printf("bench_sqlscript ratios: script %.2f (goal 1.3), peak %.0f MB (goal 300), window %.2f (goal 1.3)\n",
              ours.Wall / shell.Wall, peak, window.Wall / shell.Wall);
  std::fflush(stdout);
  // The model and the modules go while the application still exists.
  delete windowModel;
  GModules.reset();
  return 0;
}
