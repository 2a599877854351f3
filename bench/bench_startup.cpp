// Start-up time: from starting the program with a database file as its argument to a settled main
// window whose schema tree shows that database, against a peer SQLite browser (sqlitebrowser) started
// the same way on the same file, each start with a settings folder of its own that nothing wrote before.
//
//   bench_startup [--runs N] [--ours PROGRAM] [<database file>]
//
// Without a file it makes a database of 100 tables (an index and 200 rows each), 20 views and 10
// triggers in a temporary folder. Without a DISPLAY it runs itself again under xvfb-run.
//
// When is a window ready? The peer names the file in its window title once it has opened it and filled
// its structure view: the bench waits for a mapped top-level window whose title holds the file's path.
// Our title does not name the file, so the program is started with PLURN_REPORT_TREE_FILLED set and
// prints one line when its tree first shows a database's objects. From that moment on both are timed alike: the
// window is settled at the start of the first 500 ms in which the process's main thread ran and waited
// for a processor less than 25 ms in all (from /proc/<pid>/schedstat), so painting and whatever else
// follows the signal on the main thread is counted, while a blinking caret is not.
//
// One start of each is made first and not counted (the file and the libraries come into the page
// cache); then the starts alternate, ours first.

#include "BenchDesktop.h"
#include "SQLite3.Driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr qint64 cQuietWindowNs = 500'000'000;
constexpr qint64 cQuietBudgetNs = 25'000'000;
constexpr qint64 cSampleNs = 2'000'000;
// How often the peer's windows are looked at: each look is a round trip to the X server it paints on.
constexpr qint64 cLookNs = 10'000'000;
constexpr qint64 cTimeoutNs = 60'000'000'000;

TSQLite3Driver& Driver() {
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary))
    throw std::runtime_error(driver->LastLoadError().toStdString());
  return *driver;
}

void MakeDatabase(const QString& FileName) {
  QByteArray script = "begin;";
  for (int t = 0; t < 100; ++t) {
    const QByteArray n = QByteArray::number(t);
    script += "create table t" + n + "(id integer primary key, name text not null, amount real, note text, data blob);";
    script += "create index t" + n + "_name on t" + n + "(name);";
    script += "with recursive r(i) as (select 1 union all select i + 1 from r where i < 200) insert into t" + n +
              "(name, amount, note) select 'name ' || i, i * 0.25, 'note ' || i from r;";
  }
  for (int v = 0; v < 20; ++v)
    script += "create view v" + QByteArray::number(v) + " as select id, name from t" + QByteArray::number(v) + ";";
  for (int t = 0; t < 10; ++t)
    script += "create trigger g" + QByteArray::number(t) + " after insert on t" + QByteArray::number(t) +
              " begin update t" + QByteArray::number(t) + " set note = 'new' where id = new.id; end;";
  script += "commit;";
  TSQLite3Driver& d = Driver();
  sqlite3* db = nullptr;
  int rc = d.sqlite3_open_v2(FileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* error = nullptr;
  if (rc == SQLITE_OK)
    rc = d.sqlite3_exec(db, script.constData(), nullptr, nullptr, &error);
  const QString message = error ? QString::fromUtf8(error) : d.sqlite3drv_get_error_msg(db, rc);
  d.sqlite3_free(error);
  d.sqlite3_close(db);
  if (rc != SQLITE_OK)
    throw std::runtime_error(message.toStdString());
}

// Nanoseconds the process's main thread has run plus waited for a processor; -1 once it is gone.
qint64 MainThreadBusyNs(qint64 Pid) {
  QFile file(QStringLiteral("/proc/%1/schedstat").arg(Pid));
  if (!file.open(QIODevice::ReadOnly))
    return -1;
  const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
  return fields.size() < 2 ? -1 : fields[0].toLongLong() + fields[1].toLongLong();
}

struct TProgram {
  QString Name;
  QString Path;
  bool Ours = false;
};

struct TStart {
  double ReadyMs = 0;
  double SettledMs = 0;
};

// One start in a fresh home folder; nothing when it did not get ready in time.
std::optional<TStart> StartOnce(const TProgram& Program, const QString& Database, TWindowWatch& Watch) {
  QTemporaryDir home;
  QProcessEnvironment environment = FreshHomeEnvironment(home);
  if (Program.Ours)
    environment.insert(QStringLiteral("PLURN_REPORT_TREE_FILLED"), QStringLiteral("1"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setStandardErrorFile(QProcess::nullDevice());
  const QByteArray fileName = QFileInfo(Database).absoluteFilePath().toUtf8();

  QElapsedTimer clock;
  clock.start();
  process.start(Program.Path, {QString::fromUtf8(fileName)});
  if (!process.waitForStarted(10000))
    return std::nullopt;
  const qint64 pid = process.processId();
  // Samples of the main thread's busy time from the moment the window is ready; First is the
  // earliest sample that may still begin a quiet stretch.
  std::vector<std::pair<qint64, qint64>> samples;
  std::size_t first = 0;
  qint64 readyNs = -1;
  qint64 lastLook = -cLookNs;
  QByteArray output;
  std::optional<TStart> result;
  while (!result && clock.nsecsElapsed() < cTimeoutNs) {
    const qint64 now = clock.nsecsElapsed();
    const qint64 busy = MainThreadBusyNs(pid);
    if (busy < 0)
      break;
    if (readyNs < 0) {
      bool ready = false;
      if (Program.Ours) {
        process.waitForReadyRead(0);
        output += process.readAllStandardOutput();
        ready = output.contains("tree filled");
      } else if (now - lastLook >= cLookNs) {
        lastLook = now;
        ready = Watch.HasWindowNaming(fileName);
      }
      if (ready)
        readyNs = now;
    }
    if (readyNs >= 0) {
      samples.emplace_back(now, busy);
      while (now - samples[first].first >= cQuietWindowNs) {
        if (busy - samples[first].second < cQuietBudgetNs) {
          result = TStart{readyNs / 1e6, samples[first].first / 1e6};
          break;
        }
        ++first;
      }
    }
    QThread::usleep(cSampleNs / 1000);
  }
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
  return result;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values.empty() ? 0 : Values[Values.size() / 2];
}

double Min(const std::vector<double>& Values) {
  return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments().mid(1);
  if (const std::optional<int> code = RunAgainOnVirtualDisplay(arguments))
    return *code;
  int runs = 5;
  TProgram ours{QStringLiteral("plurn"), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../plurn")),
                true};
  QString database;
  for (int i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size())
      runs = std::max(1, arguments[++i].toInt());
    else if (arguments[i] == QLatin1String("--ours") && i + 1 < arguments.size())
      ours.Path = arguments[++i];
    else if (!arguments[i].startsWith(QLatin1String("--")) && database.isEmpty())
      database = arguments[i];
    else {
      std::fprintf(stderr, "usage: bench_startup [--runs N] [--ours PROGRAM] [<database file>]\n");
      return 2;
    }
  }
  SQLite3DriverModuleStart();
  struct TStop {
    ~TStop() { SQLite3DriverModuleStop(); }
  } stop;
  try {
    QTemporaryDir folder;
    if (database.isEmpty()) {
      database = folder.filePath(QStringLiteral("startup.db"));
      MakeDatabase(database);
    }
    const TProgram peer{QStringLiteral("sqlitebrowser"), QStandardPaths::findExecutable(QStringLiteral("sqlitebrowser")),
                        false};
    if (!QFileInfo(ours.Path).isExecutable())
      throw std::runtime_error(("our program not found: " + ours.Path).toStdString());
    std::vector<TProgram> programs{ours};
    if (peer.Path.isEmpty())
      std::printf("sqlitebrowser not found: no peer (Debian package sqlitebrowser)\n");
    else
      programs.push_back(peer);
    TWindowWatch watch;
    std::printf("start-up on %s (%lld bytes), %d starts each after one not counted\n", qPrintable(database),
                QFileInfo(database).size(), runs);
    std::vector<std::vector<double>> ready(programs.size()), settled(programs.size());
    for (int run = 0; run <= runs; ++run)
      for (std::size_t p = 0; p < programs.size(); ++p) {
        const std::optional<TStart> start = StartOnce(programs[p], database, watch);
        if (!start) {
          std::printf("  %s: no ready window within %lld s\n", qPrintable(programs[p].Name), cTimeoutNs / 1000000000);
          return 1;
        }
        if (run == 0)
          continue;
        std::printf("  %s start %d: ready %.0f ms, settled %.0f ms\n", qPrintable(programs[p].Name), run,
                    start->ReadyMs, start->SettledMs);
        std::fflush(stdout);
        ready[p].push_back(start->ReadyMs);
        settled[p].push_back(start->SettledMs);
      }
    for (std::size_t p = 0; p < programs.size(); ++p)
      std::printf("%s: ready min %.0f / median %.0f ms, settled min %.0f / median %.0f ms\n",
                  qPrintable(programs[p].Name), Min(ready[p]), Median(ready[p]), Min(settled[p]),
                  Median(settled[p]));
    if (programs.size() > 1)
      std::printf("startup: plurn settled median %.0f ms | sqlitebrowser %.0f ms | ratio %.2f (goal: at most 1.00)\n",
                  Median(settled[0]), Median(settled[1]), Median(settled[0]) / Median(settled[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
