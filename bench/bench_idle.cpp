// Work while idle: the processor time a program spends per second while its window shows a database
// and nobody touches it, against a peer SQLite browser (sqlitebrowser) on the same file, each started
// with the file as its argument and a settings folder of its own that nothing wrote before.
//
//   bench_idle [--seconds N] [--ours PROGRAM] [<database file>]
//
// Without a file it makes a database with a table of 1,000 rows in a temporary folder. Without a
// DISPLAY it runs itself again under xvfb-run.
//
// Our program is measured three ways: as it opens (the real program, started with
// PLURN_REPORT_TREE_FILLED set so that it says when its tree shows the database), and with the table's
// data tab or an empty SQL tab shown. For the last two this bench starts itself as the program: the
// same modules and main window, plus one look every 50 ms until the database is open, which then
// shows the tab, says so and stops. The peer is ready once its window title names the file. From
// the ready moment each process gets 12 seconds to settle; then the processor time of all its
// threads (from /proc/<pid>/task/*/schedstat) is read over the measuring time.

#include "BenchDesktop.h"
#include "DatabaseCommands.h"
#include "MainViewModel.h"
#include "MetadataList.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "Startup.h"
#include "ViewCommands.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr qint64 cTimeoutMs = 60000;
// Past the 10 seconds after which a caret stops blinking, as desktop text fields do (the peer's too,
// where its toolkit does so): what is measured is the idle window a user comes back to.
constexpr int cSettleMs = 12000;
const char* const cTabShown = "Plurn: tab shown";

TSQLite3Driver& Driver() {
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary))
    throw std::runtime_error(driver->LastLoadError().toStdString());
  return *driver;
}

void MakeDatabase(const QString& FileName) {
  const QByteArray script =
      "begin;"
      "create table items(id integer primary key, name text not null, amount real, added text, note text);"
      "create index items_name on items(name);"
      "with recursive r(i) as (select 1 union all select i + 1 from r where i < 1000) "
      "insert into items(name, amount, added, note) "
      "select 'item ' || i, i * 0.25, date('2020-01-01', '+' || i || ' days'), 'note ' || i from r;"
      "commit;";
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

// Nanoseconds all live threads of the process have run; -1 once it is gone.
qint64 ProcessRunNs(qint64 Pid) {
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(Pid));
  if (!tasks.exists())
    return -1;
  qint64 total = 0;
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
    if (file.open(QIODevice::ReadOnly))
      total += file.readAll().trimmed().split(' ').value(0).toLongLong();
  }
  return total;
}

// The program's window with the database of Arguments open and then the tab Tab ("data": the first
// table's rows, "sql": an empty SQL tab) shown. Answers the exit code of the event loop.
int BeTheProgram(int argc, char** argv, const QString& Tab, const QString& Database) {
  TDroqApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Plurn"));
  TProgramModules modules;
  modules.Start();
  auto* model = qobject_cast<TQuenlorMainViewModel*>(
      StartMainWindow({QCoreApplication::applicationFilePath(), QStringLiteral("-ns")}));
  if (!model)
    return 1;
  // The command line here is the bench's: the database is opened as the Open command would.
  model->DatabaseCommands()->OpenDatabase(Database);
  QTimer look;
  look.setInterval(50);
  QObject::connect(&look, &QTimer::timeout, [&] {
    TMetadataList* list = model->MetadataList();
    TDLSQLiteMetadata* metadata = list ? list->CurrentMetadata() : nullptr;
    TBaseTableInfo* table = nullptr;
    if (!metadata || !metadata->FindTable(QStringLiteral("items"), table))
      return;
    look.stop();
    if (Tab == QLatin1String("data")) {
      list->SetCurrentItem(table);
      model->ViewCommands()->acViewDataTabExecute(nullptr);
    } else {
      model->ViewCommands()->acViewSQLTabExecute(nullptr);
    }
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible())
        window->activateWindow();
    std::printf("%s\n", cTabShown);
    std::fflush(stdout);
  });
  look.start();
  return QApplication::exec();
}

struct TProgram {
  QString Name;
  QString Path;
  QStringList Arguments;
  // What the program prints once it is ready; empty: its window title names the file.
  QByteArray ReadyLine;
};

// Milliseconds of processor time per second over Seconds, after the program is ready and settled;
// nothing when it did not get ready in time.
std::optional<double> IdleOnce(const TProgram& Program, const QString& Database, int Seconds, TWindowWatch& Watch) {
  QTemporaryDir home;
  QProcessEnvironment environment = FreshHomeEnvironment(home);
  environment.insert(QStringLiteral("PLURN_REPORT_TREE_FILLED"), QStringLiteral("1"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setStandardErrorFile(QProcess::nullDevice());
  const QByteArray fileName = QFileInfo(Database).absoluteFilePath().toUtf8();
  process.start(Program.Path, Program.Arguments + QStringList{QString::fromUtf8(fileName)});
  const auto stop = [&process] {
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  };
  if (!process.waitForStarted(10000))
    return std::nullopt;
  const qint64 pid = process.processId();
  QElapsedTimer clock;
  clock.start();
  QByteArray output;
  bool ready = false;
  while (!ready && clock.elapsed() < cTimeoutMs && ProcessRunNs(pid) >= 0) {
    if (Program.ReadyLine.isEmpty()) {
      ready = Watch.HasWindowNaming(fileName);
    } else {
      process.waitForReadyRead(0);
      output += process.readAllStandardOutput();
      ready = output.contains(Program.ReadyLine);
    }
    QThread::msleep(10);
  }
  if (!ready) {
    stop();
    return std::nullopt;
  }
  QThread::msleep(cSettleMs);
  const qint64 before = ProcessRunNs(pid);
  QElapsedTimer measured;
  measured.start();
  QThread::sleep(Seconds);
  const qint64 after = ProcessRunNs(pid);
  const double seconds = measured.nsecsElapsed() / 1e9;
  stop();
  if (before < 0 || after < 0)
    return std::nullopt;
  return (after - before) / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv) {
  // The program mode comes first: it must not make a core application of its own.
  if (argc == 5 && QByteArray(argv[1]) == "--be-program")
    return BeTheProgram(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[4]));
  QCoreApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments().mid(1);
  if (const std::optional<int> code = RunAgainOnVirtualDisplay(arguments))
    return *code;
  int seconds = 10;
  QString ours = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../plurn"));
  QString database;
  for (int i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--seconds") && i + 1 < arguments.size())
      seconds = std::max(1, arguments[++i].toInt());
    else if (arguments[i] == QLatin1String("--ours") && i + 1 < arguments.size())
      ours = arguments[++i];
    else if (!arguments[i].startsWith(QLatin1String("--")) && database.isEmpty())
      database = arguments[i];
    else {
      std::fprintf(stderr, "usage: bench_idle [--seconds N] [--ours PROGRAM] [<database file>]\n");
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
      database = folder.filePath(QStringLiteral("idle.db"));
      MakeDatabase(database);
    }
    if (!QFileInfo(ours).isExecutable())
      throw std::runtime_error(("our program not found: " + ours).toStdString());
    const QString self = QCoreApplication::applicationFilePath();
    const QString tab = QStringLiteral("--be-program");
    std::vector<TProgram> programs{
        {QStringLiteral("plurn as it opens"), ours, {}, "tree filled"},
        {QStringLiteral("plurn, data tab"), self, {tab, QStringLiteral("data"), QStringLiteral("-")}, cTabShown},
        {QStringLiteral("plurn, SQL tab"), self, {tab, QStringLiteral("sql"), QStringLiteral("-")}, cTabShown},
    };
    const QString peerPath = QStandardPaths::findExecutable(QStringLiteral("sqlitebrowser"));
    if (peerPath.isEmpty())
      std::printf("sqlitebrowser not found: no peer (Debian package sqlitebrowser)\n");
    else
      programs.push_back({QStringLiteral("sqlitebrowser"), peerPath, {}, {}});
    TWindowWatch watch;
    std::printf("idle processor time on %s (%lld bytes), %d s each after %d s to settle\n", qPrintable(database),
                QFileInfo(database).size(), seconds, cSettleMs / 1000);
    std::vector<double> figures;
    for (const TProgram& program : programs) {
      const std::optional<double> figure = IdleOnce(program, database, seconds, watch);
      if (!figure) {
        std::printf("  %s: no ready window within %lld s\n", qPrintable(program.Name), cTimeoutMs / 1000);
        return 1;
      }
      std::printf("  %s: %.2f ms/s\n", qPrintable(program.Name), *figure);
      std::fflush(stdout);
      figures.push_back(*figure);
    }
    const double worst = *std::max_element(figures.begin(), figures.begin() + 3);
    if (figures.size() > 3)
      std::printf("idle: plurn at most %.2f ms/s (opening %.2f, data tab %.2f, SQL tab %.2f) | sqlitebrowser %.2f ms/s | "
                  "ratio %.2f (goal: plurn at most 2 ms/s)\n",
                  worst, figures[0], figures[1], figures[2], figures[3], figures[3] > 0 ? worst / figures[3] : 0.0);
    else
      std::printf("idle: plurn at most %.2f ms/s (goal: at most 2 ms/s)\n", worst);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
