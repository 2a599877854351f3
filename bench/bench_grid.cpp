// Data grid benchmark: the grid over bench_dataset's table of a million rows (integer key, text,
// real, a 1 KB blob every 100th row; here with an index on the text column), against Python's
// sqlite3 module doing the same reads on the same file in the same run:
//   open, first screen painted       execute + fetchmany(512)
//   Ctrl+End, last row painted        execute + fetchmany(512) to the end
//   header sort on the indexed column execute ... ORDER BY + fetchmany(512)
//   a text filter in the filter row   execute ... WHERE + fetchmany(512)
// Open is the best of nine runs on each side; sort and filter the best of four rounds of nine, the
// grid's and Python's rounds alternating, Python running the statement text the grid ran; Ctrl+End
// runs once.
// Reopen: the data tab's model shows the table on row 900,000 while another process commits 20
// single-row inserts a second for 10 s; each reopen (median and longest, processor time) against
// Python reading that row's window (LIMIT 512 OFFSET 899,744, best of nine), with the longest stall
// of the main thread and the shortest time between two reopens.
// and the paint of one 1280x1024 screen (median, rows read anew each time; a plain QTableView over
// the data-set adapter beside it), and the peak resident memory of this process. Open and Ctrl+End
// run until the screen is painted (open: until the window's repaint that drew the first cells has
// ended, as for the floor below); for open the time until the grid holds the rows of its first
// screen (the reads alone) is printed beside. Sort and filter are compared on the reads: until the
// grid holds the rows of its first screen (painting them is the paint figure, printed beside). Times
// of the reads are processor times of each process; paints are wall-clock times.
// The open of the grid and of the data tab is also printed in parts: the model's work before the
// data set opens, the open with its first window, the grid's read of its screen's rows, the paint
// of the cells, and the rest (the deferred column build, the header, scroll bars and the frames
// around the cells painted on the way).
// The floor Qt sets: a plain QTableView over a minimal table model that reads the same first 512 rows
// with one prepared statement, same window size and font (best of nine, processor time from the
// read to the end of the first repaint of its window); the grid's and the data tab's open are
// compared with it (goal 1.3), the
// Python read ratio beside.
// Layout: the columns rebuilt over the same fields (header, current record and the first 49 records
// measured; best of nine), and rows as text up to the default limit of 1 MB of cell text (open,
// table built, lines joined; best of five) against the sqlite3 shell printing the same rows with
// -column -header to /dev/null (its processor time, best of five).
//
//   bench_grid [rows]

#include "BenchModules.h"
#include "BenchProcess.h"
#include "DB.DataSource.h"
#include "DataView.h"
#include "DataViewModel.h"
#include "MetadataList.h"
#include "GridCellDelegate.h"
#include "DataGrid.h"
#include "Data.DataSetModel.h"
#include "Grid.DataTools.h"
#include "Data.Fields.h"
#include "PlainTableFloor.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Query.h"
#include "SQLiteDBGrid.h"
#include "Settings.h"
#include "System.Async.h"
#include "System.ScopeGuard.h"
#include "System.TaskPool.h"
#include "UI.ImageTools.h"
#include "UxGuide.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

// Processor time of this process: a busy machine disturbs it far less than the clock.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct TPythonFigures {
  double Open = 0, Full = 0, Sort = 0, Filter = 0;
  qint64 Rows = 0;
  double UnindexedSort = 0;
};

const char* const cFilterValue = "name 5%";
// Runs of open, sort and filter on each side; the best one counts.
constexpr int cRuns = 9;
// Rounds of cRuns sorts and filters, the grid's and Python's alternating.
constexpr int cReadRounds = 4;

bool RunPython(const QString& fileName, TPythonFigures& f) {
  const QString script = QStringLiteral(
      "import sqlite3, sys, time\n"
      "con = sqlite3.connect(sys.argv[1])\n"
      "def best(sql, *args):\n"
      "    times = []\n"
      "    for i in range(9):\n"
      "        t = time.process_time(); con.execute(sql, args).fetchmany(512); times.append(time.process_time() - t)\n"
      "    return min(times) * 1000\n"
      "first = best('select * from big')\n"
      "t1 = time.process_time()\n"
      "cur = con.execute('select * from big'); n = 0\n"
      "while True:\n"
      "    rows = cur.fetchmany(512)\n"
      "    if not rows: break\n"
      "    n += len(rows)\n"
      "full = (time.process_time() - t1) * 1000\n"
      "print(first, full, best('select * from big order by name'), best('select * from big where name like ?', sys.argv[2]), n,\n"
      "      best('select * from big order by amount desc'))\n");
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, fileName, QString::fromLatin1(cFilterValue)});
  if (!python.waitForFinished(600000) || python.exitCode() != 0)
    return false;
  const QList<QByteArray> parts = python.readAllStandardOutput().trimmed().split(' ');
  if (parts.size() != 6)
    return false;
  f = {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toLongLong(),
       parts[5].toDouble()};
  return true;
}

// Python's execute + fetchmany(512) of the very statements the grid ran, each the best of Runs.
bool PythonReadsMs(const QString& fileName, const QStringList& statements, int runs, std::vector<double>& best) {
  const QString script = QStringLiteral(
      "import sqlite3, sys, time\n"
      "con = sqlite3.connect(sys.argv[1]); runs = int(sys.argv[2])\n"
      "def best(sql):\n"
      "    times = []\n"
      "    for i in range(runs):\n"
      "        t = time.process_time(); con.execute(sql).fetchmany(512); times.append(time.process_time() - t)\n"
      "    return min(times) * 1000\n"
      "print(' '.join(str(best(sql)) for sql in sys.argv[3:]))\n");
  QProcess python;
  python.start(QStringLiteral("python3"),
               QStringList{QStringLiteral("-c"), script, fileName, QString::number(runs)} + statements);
  if (!python.waitForFinished(600000) || python.exitCode() != 0)
    return false;
  const QList<QByteArray> parts = python.readAllStandardOutput().trimmed().split(' ');
  if (parts.size() != statements.size())
    return false;
  best.clear();
  for (const QByteArray& part : parts)
    best.push_back(part.toDouble());
  return true;
}

// Processor time of the children this process waited for.
double ChildCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The sqlite3 shell printing the first Rows rows as columns to /dev/null; best of five; negative when
// the shell is missing.
double SqliteColumnMs(const QString& fileName, int rows) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    const double t = ChildCpuMs();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-column"), QStringLiteral("-header"), fileName,
                                            QStringLiteral("select * from big limit %1").arg(rows)});
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
      return -1;
    best = std::min(best, ChildCpuMs() - t);
  }
  return best;
}

// Waits without spinning until the grid has built its columns and painted cells since it had painted
// Painted: the deferred column build and the paint arrive as events, and either may already have
// come while the caller waited for the data set (the data tab opens on a deferred call), so the count
// is taken before the open, never after it.
void WaitForFirstScreen(TDataGrid& grid, int painted) {
  while (grid.View()->ColumnCount() == 0 || grid.View()->Delegate()->PaintedCells() == painted)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The processor time of the first paint of a viewport that drew cells, and when it began: the paint
// event is passed on from inside the filter, so its whole handling is timed.
class TPaintClock : public QObject {
public:
  TPaintClock(QWidget* viewport, const TDroqGridCellDelegate* delegate) : FDelegate(delegate) {
    viewport->installEventFilter(this);
  }
  void Reset() { Started = -1, Took = 0; }
  double Started = -1, Took = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || FInside)
      return false;
    FInside = true;
    const int cells = FDelegate->PaintedCells();
    const double started = CpuMs();
    QCoreApplication::sendEvent(watched, event);
    if (Started < 0 && FDelegate->PaintedCells() != cells) {
      Started = started;
      Took = CpuMs() - started;
    }
    FInside = false;
    return true;
  }

private:
  const TDroqGridCellDelegate* FDelegate;
  bool FInside = false;
};

// The parts of an open, each the best of the runs: before the data set's open (the data tab's model:
// its deferred reopen, the fields), the data set's open with its first window, the grid's read of the
// rows its screen shows, the paint that drew the cells, and the rest (the deferred column build and
// the other events on the way).
struct TOpenParts {
  double Before = 1e9, Open = 1e9, Events = 1e9, Read = 1e9, Paint = 1e9;
  void Take(double before, double open, double events, double read, double paint) {
    Before = std::min(Before, before);
    Open = std::min(Open, open);
    Events = std::min(Events, events);
    Read = std::min(Read, read);
    Paint = std::min(Paint, paint);
  }
  QString Text() const {
    return QStringLiteral("before the open %1, data set open with its first window %2, screen rows read %3, "
                          "column build and other events %4, paint %5")
        .arg(Before, 0, 'f', 2)
        .arg(Open, 0, 'f', 2)
        .arg(Read, 0, 'f', 2)
        .arg(Events, 0, 'f', 2)
        .arg(Paint, 0, 'f', 2);
  }
};

// Times the start and end of each open of a data set.
struct TOpenClock {
  explicit TOpenClock(TDataSet* ds) {
    ds->BeforeOpen = [this](TDataSet*) { Started = CpuMs(); };
    ds->AfterOpen = [this](TDataSet*) { Opened = CpuMs(); };
  }
  double Started = 0, Opened = 0;
};

// Has the grid read the rows its screen shows, as a paint would.
void ReadScreen(TDataGrid& grid) {
  TDroqGridDBTableView* view = grid.View();
  const int first = std::max(view->rowAt(0), 0);
  int last = view->rowAt(view->viewport()->height() - 1);
  if (last < 0)
    last = grid.DataController()->rowCount() - 1;
  for (int row = first; row <= last; ++row)
    grid.DataController()->RowValues(row);
}

// The median of Count paints of the view's whole viewport, its rows read anew for each.
double MedianPaintMs(QAbstractItemView* view, const std::function<void()>& beforePaint, int count = 31) {
  std::vector<double> times;
  QElapsedTimer timer;
  for (int i = 0; i < count; ++i) {
    beforePaint();
    timer.start();
    view->viewport()->repaint();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// ---- Reopen ------------------------------------------------------------------------------------------

TQuenlorSettings* GSettings = nullptr;

class TBenchSettingsFactory
    : public TServiceFactoryOf<TQuenlorSettings, IQuenlorBaseSettings, IQuenlorDbCacheSettings> {
public:
  std::shared_ptr<TQuenlorSettings> CreateService() const override { return Singleton(GSettings); }
};

struct TReopenFigures {
  int Reopens = 0;
  int RowKept = 0;
  double Median = 0, Longest = 0;
  double Python = 0;
  double Stall = 0;
  double ShortestGap = 0;
};

constexpr int cCurrentRow = 900000;

bool RunReopen(const QString& fileName, TReopenFigures& f) {
  QProcess window;
  window.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sqlite3, sys, time\n"
                               "con = sqlite3.connect(sys.argv[1]); times = []\n"
                               "for i in range(9):\n"
                               "    t = time.process_time()\n"
                               "    con.execute('select * from big limit 512 offset %1').fetchall()\n"
                               "    times.append(time.process_time() - t)\n"
                               "print(min(times) * 1000)\n")
                    .arg(cCurrentRow - 256),
                fileName});
  if (!window.waitForFinished(600000) || window.exitCode() != 0)
    return false;
  f.Python = window.readAllStandardOutput().trimmed().toDouble();

  TQuenlorSettings settings;
  settings.SetAutoRefreshData(true);
  GSettings = &settings;
  TMetadataList list;
  list.OpenDatabase(fileName, QStringLiteral("bench"), false, QByteArray());
  TBaseTableInfo* table = nullptr;
  if (!list.CurrentMetadata()->FindTable(QStringLiteral("big"), table))
    return false;
  TQuenlorDataViewModel model;
  model.SetMainFormActive(true);
  model.SetCurrentObject(table);
  TDLTable* data = model.DataSet();
  while (!data->Active())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  data->Last();
  data->SetRecNo(cCurrentRow);

  std::vector<double> costs;
  QList<qint64> finished;
  QElapsedTimer clock;
  clock.start();
  double started = 0;
  data->BeforeRefresh = [&](TDataSet*) { started = CpuMs(); };
  data->AfterRefresh = [&](TDataSet* ds) {
    costs.push_back(CpuMs() - started);
    finished.append(clock.elapsed());
    if (ds->FieldByName(QStringLiteral("id"))->AsInteger() == cCurrentRow)
      ++f.RowKept;
  };

  // The main thread's longest stall: the largest gap between ticks of a 2 ms timer.
  qint64 lastTick = clock.elapsed();
  qint64 longestGap = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
  });
  ticker.start(2);

  QProcess writer;
  writer.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sqlite3, sys, time\n"
                               "con = sqlite3.connect(sys.argv[1])\n"
                               "for i in range(200):\n"
                               "    con.execute(\"insert into big(name, amount) values('new', 1)\"); con.commit()\n"
                               "    time.sleep(0.05)\n"),
                fileName});
  while (writer.state() != QProcess::NotRunning || clock.elapsed() < 2000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // The last change reaches the model.
  const qint64 end = clock.elapsed() + 1000;
  while (clock.elapsed() < end)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ticker.stop();
  data->BeforeRefresh = nullptr;
  data->AfterRefresh = nullptr;
  GSettings = nullptr;
  if (writer.exitCode() != 0 || costs.empty())
    return false;

  f.Reopens = int(costs.size());
  std::sort(costs.begin(), costs.end());
  f.Median = costs[costs.size() / 2];
  f.Longest = costs.back();
  f.Stall = double(longestGap - 2);
  f.ShortestGap = 1e9;
  for (qsizetype i = 1; i < finished.size(); ++i)
    f.ShortestGap = std::min(f.ShortestGap, double(finished[i] - finished[i - 1]));
  return true;
}

struct TDataTabFigures {
  TOpenParts Parts;
  double Read = 0;
  double Open = 0;
  double End = 0;
  QString LastId;
};

// The data tab as the window makes it: its model, its view and the SQLite grid in the view (edit
// buttons on, so the foreign keys are asked for), over the table. Opened until its first screen is
// painted, then Ctrl+End until the last row is painted.
bool RunDataTab(const QString& fileName, TDataTabFigures& f) {
  TQuenlorSettings settings;
  settings.SetAutoRefreshData(true);
  GSettings = &settings;
  auto reset = ScopeExit([] { GSettings = nullptr; });
  TMetadataList list;
  list.OpenDatabase(fileName, QStringLiteral("tab"), false, QByteArray());
  TBaseTableInfo* table = nullptr;
  if (!list.CurrentMetadata()->FindTable(QStringLiteral("big"), table))
    return false;
  TQuenlorDataViewModel model;
  model.SetMainFormActive(true);
  TQuenlorDataView view;
  view.resize(1280, 1024);
  view.SetMetadataList(&list);
  view.Grid()->SetShowEditButtons(true);
  view.SetDataSet(model.DataSet());
  view.show();
  QApplication::processEvents();
  TSQLiteDBGrid& grid = *view.Grid();
  TDLTable* data = model.DataSet();
  f.Open = 1e9;
  f.Read = 1e9;
  TOpenClock openClock(data);
  TPaintClock paintClock(grid.View()->viewport(), grid.View()->Delegate());
  TScreenClock screen(grid.window(), [&grid] { return grid.View()->Delegate()->PaintedCells(); });
  for (int i = 0; i < cRuns; ++i) {
    model.SetCurrentObject(nullptr);
    while (data->Active())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QApplication::processEvents();
    const int painted = grid.View()->Delegate()->PaintedCells();
    paintClock.Reset();
    screen.Done = -1;
    const double t = CpuMs();
    model.SetCurrentObject(table);
    while (!data->Active())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double active = CpuMs();
    ReadScreen(grid);
    const double read = CpuMs();
    WaitForFirstScreen(grid, painted);
    const double done = screen.Done >= 0 ? screen.Done : CpuMs();
    f.Open = std::min(f.Open, done - t);
    // The reopen runs on a deferred call that may build the columns and even paint before the wait
    // for the open returns.
    const double paint = paintClock.Started < 0 ? 0 : paintClock.Took;
    const double before = openClock.Started - t, opening = openClock.Opened - openClock.Started;
    // The reads alone: the model's work before the open, the open with its first window, and the rows
    // of the screen; the column build and any paint on the way are left out, as for the grid.
    f.Read = std::min(f.Read, before + opening + (read - active));
    f.Parts.Take(before, opening, (done - t) - before - opening - (read - active) - paint, read - active, paint);
  }
  data->BeforeOpen = nullptr;
  data->AfterOpen = nullptr;
  grid.View()->setFocus();
  const double t = CpuMs();
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(grid.View(), &end);
  grid.View()->viewport()->repaint();
  f.End = CpuMs() - t;
  for (int i = 0; i < grid.View()->ColumnCount(); ++i)
    if (grid.View()->Columns(i)->FieldName() == QLatin1String("id"))
      f.LastId = grid.CellText(grid.View()->currentIndex().row(), i);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TGridBenchModules modules;
  SQLiteMetadataItemsModuleStart();
  SQLiteMetadataModuleStart();
  MetadataListModuleStart();
  RegisterServiceFactory<TBenchSettingsFactory>();
  const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("bench.db"));
  try {
    TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
    if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
      std::fprintf(stderr, "bench_grid: %s\n", qPrintable(driver->LastLoadError()));
      return 1;
    }
    {
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(driver);
      maker.SetFileName(fileName);
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      maker.Execute(QStringLiteral("create table big(id integer primary key, name text, amount real, data blob)"));
      maker.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                   "insert into big select i, 'name ' || i, i * 0.5, "
                                   "case when i % 100 = 0 then randomblob(1024) end from n")
                        .arg(rows));
      maker.Execute(QStringLiteral("create index big_name on big(name)"));
    }
    TPythonFigures py;
    if (!RunPython(fileName, py)) {
      std::fprintf(stderr, "bench_grid: python3 failed\n");
      return 1;
    }

    TDLSQLiteDatabase db;
    db.SetSQLite3Driver(driver);
    db.SetFileName(fileName);
    db.SetConnected(true);
    TDLQuery ds;
    ds.SetDatabase(&db);
    ds.SetSQL(QStringLiteral("select * from big"));
    TDataSource source;
    source.SetDataSet(&ds);
    TDataGrid grid;
    grid.resize(1280, 1024);
    grid.SetReadOnly(true);
    grid.SetSorting(true);
    grid.SetShowFilter(true);
    QObject::connect(grid.DataController(), &TDroqGridDBDataController::OnSortingChanged, &grid,
                     [&grid] { ApplyGridSortOrder(&grid); });
    grid.show();
    QApplication::processEvents();

    // Open until the grid holds the rows of its first screen (the reads Python does), then until
    // that screen is painted: the deferred column build and the paint of the whole grid, which the
    // peer has no counterpart for (the paint figure below is its goal).
    grid.SetDataSource(&source);
    double open = 1e9;
    double openPainted = 1e9;
    TOpenParts gridParts;
    TOpenClock openClock(&ds);
    TPaintClock paintClock(grid.View()->viewport(), grid.View()->Delegate());
    TScreenClock screen(&grid, [&grid] { return grid.View()->Delegate()->PaintedCells(); });
    for (int i = 0; i < cRuns; ++i) {
      ds.Close();
      QApplication::processEvents();
      const int painted = grid.View()->Delegate()->PaintedCells();
      paintClock.Reset();
      screen.Done = -1;
      const double t = CpuMs();
      ds.Open();
      const double opened = CpuMs();
      ReadScreen(grid);
      const double read = CpuMs();
      open = std::min(open, read - t);
      WaitForFirstScreen(grid, painted);
      const double done = screen.Done >= 0 ? screen.Done : CpuMs();
      openPainted = std::min(openPainted, done - t);
      const double before = openClock.Started - t, opening = openClock.Opened - openClock.Started;
      gridParts.Take(before, opening, (done - t) - before - opening - (read - opened) - paintClock.Took, read - opened,
                     paintClock.Took);
    }
    ds.BeforeOpen = nullptr;
    ds.AfterOpen = nullptr;

    const double floor = PlainTableFloorMs(driver, db.Handle(), QByteArrayLiteral("select * from big"), grid.size(),
                                           grid.View()->font(), cRuns);
    if (floor <= 0) {
      std::fprintf(stderr, "bench_grid: the plain table floor failed\n");
      return 1;
    }

    // Ctrl+End until the last row is painted.
    grid.View()->setFocus();
    double t = CpuMs();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(grid.View(), &end);
    grid.View()->viewport()->repaint();
    const double last = CpuMs() - t;
    const QString lastId = grid.CellText(grid.View()->currentIndex().row(), 0);

    // One screen: the grid, and a plain table view over the adapter on the same rows.
    TDroqGridDBDataController* controller = grid.DataController();
    const double gridPaint = MedianPaintMs(grid.View(), [controller] { controller->ClearRowCache(); });
    const int visibleRows = grid.View()->rowAt(grid.View()->viewport()->height() - 1) - grid.View()->rowAt(0) + 1;
    double plainPaint = 0;
    {
      TDataSetTableModel model(&ds);
      QTableView plain;
      plain.resize(1280, 1024);
      plain.setModel(&model);
      plain.show();
      plain.scrollToBottom();
      QApplication::processEvents();
      plainPaint = MedianPaintMs(&plain, [] {});
    }

    // A header click on the indexed column, until the first screen is painted.
    TDroqGridColumn* name = nullptr;
    for (int i = 0; i < grid.View()->ColumnCount(); ++i)
      if (grid.View()->Columns(i)->FieldName() == QLatin1String("name"))
        name = grid.View()->Columns(i);
    // Sort and filter take a fraction of a millisecond: each side runs them in rounds, the two sides
    // alternating so that both meet the same load, Python on the statement text the grid ran.
    QString sortSQL, filterSQL;
    QString* seen = nullptr;
    const QMetaObject::Connection seeing =
        QObject::connect(&db, &TDLSQLiteDatabase::BeforeExecute, [&seen](QObject*, const QString& SQL) {
          if (seen && SQL.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            *seen = SQL;
        });
    double sort = 1e9;
    double sortPaint = 0;
    double pySort = 1e9;
    QString firstName, clause;
    QElapsedTimer painting;
    for (int round = 0; round < cReadRounds; ++round) {
      for (int i = 0; i < cRuns; ++i) {
        seen = &sortSQL;
        t = CpuMs();
        grid.View()->SetColumnSort(name, soAscending, false);
        emit controller->OnSortingChanged(controller);
        ReadScreen(grid);
        sort = std::min(sort, CpuMs() - t);
        seen = nullptr;
        painting.start();
        grid.View()->viewport()->repaint();
        sortPaint = double(painting.nsecsElapsed()) / 1e6;
        firstName = grid.CellText(0, name->Index());
        clause = ds.OrderClause();
        grid.View()->SetColumnSort(name, soNone, false);
        emit controller->OnSortingChanged(controller);
      }
      std::vector<double> best;
      if (!PythonReadsMs(fileName, {sortSQL}, cRuns, best))
        throw Exception(QStringLiteral("python3 failed on ") + sortSQL);
      pySort = std::min(pySort, best[0]);
    }

    // A value typed into the filter row, until the first screen is painted.
    // The same on a column without an index, descending: the engine sorts the whole table.
    TDroqGridColumn* amount = nullptr;
    for (int i = 0; i < grid.View()->ColumnCount(); ++i)
      if (grid.View()->Columns(i)->FieldName() == QLatin1String("amount"))
        amount = grid.View()->Columns(i);
    double unindexed = 1e9;
    for (int i = 0; i < 3; ++i) {
      t = CpuMs();
      grid.View()->SetColumnSort(amount, soDescending, false);
      emit controller->OnSortingChanged(controller);
      ReadScreen(grid);
      unindexed = std::min(unindexed, CpuMs() - t);
      grid.View()->SetColumnSort(amount, soNone, false);
      emit controller->OnSortingChanged(controller);
    }

    double filter = 1e9;
    double filterPaint = 0;
    double pyFilter = 1e9;
    QString filterText, filtered;
    for (int round = 0; round < cReadRounds; ++round) {
      for (int i = 0; i < cRuns; ++i) {
        seen = &filterSQL;
        t = CpuMs();
        controller->Filter()->SetValue(QStringLiteral("name"), QString::fromLatin1(cFilterValue));
        ReadScreen(grid);
        filter = std::min(filter, CpuMs() - t);
        seen = nullptr;
        painting.start();
        grid.View()->viewport()->repaint();
        filterPaint = double(painting.nsecsElapsed()) / 1e6;
        filterText = ds.Filter();
        filtered = grid.CellText(0, name->Index());
        controller->Filter()->Clear();
      }
      std::vector<double> best;
      if (!PythonReadsMs(fileName, {filterSQL}, cRuns, best))
        throw Exception(QStringLiteral("python3 failed on ") + filterSQL);
      pyFilter = std::min(pyFilter, best[0]);
    }
    QObject::disconnect(seeing);
    py.Sort = pySort;
    py.Filter = pyFilter;
    // The open of the grid and of the data tab is also printed in parts: the model's work before the
// data set opens, the open with its first window, the grid's read of its screen's rows, the paint
// of the cells, and the rest (the deferred column build, the header, scroll bars and the frames
// around the cells painted on the way).
// Layout: the columns rebuilt over the same fields.
    double columns = 1e9;
    for (int i = 0; i < cRuns; ++i) {
      const int builds = grid.ColumnBuildCount();
      t = CpuMs();
      grid.RefreshColumns();
      while (grid.ColumnBuildCount() == builds)
        QApplication::processEvents();
      columns = std::min(columns, CpuMs() - t);
    }
    const int scanned = grid.WidthScanRecords();

    // Rows as text up to the default limit.
    constexpr qint64 cTextLimit = 1048576;
    double text = 1e9;
    int textRows = 0;
    qsizetype textSize = 0;
    for (int i = 0; i < 5; ++i) {
      TDLQuery query;
      query.SetDatabase(&db);
      query.SetSQL(QStringLiteral("select * from big"));
      t = CpuMs();
      query.Open();
      QStringList lines;
      BuildDataSetText(&query, lines, cTextLimit);
      const QString all = lines.join(u'\n');
      text = std::min(text, CpuMs() - t);
      textRows = int(lines.size()) - 2 - (lines.last().startsWith(QStringLiteral("Could not load")) ? 3 : 0);
      textSize = all.size();
    }
    const double shellText = SqliteColumnMs(fileName, textRows);
    const qint64 peak = StatusKiB("VmHWM:");

    TReopenFigures reopen;
    if (!RunReopen(fileName, reopen)) {
      std::fprintf(stderr, "bench_grid: the reopen run failed\n");
      return 1;
    }

    TDataTabFigures tab;
    if (!RunDataTab(fileName, tab)) {
      std::fprintf(stderr, "bench_grid: the data tab run failed\n");
      return 1;
    }

    std::printf("bench_grid: %lld rows (id, text, real, 1 KB blob every 100th; index on the text), 1280x1024 grid, "
                "%d rows on a screen\n",
                rows, visibleRows);
    std::printf("  open, first painted  %9.2f ms   plain QTableView over one statement %7.2f ms   ratio %.2f  (python "
                "execute + fetchmany(512) %.2f ms, ratio %.2f; read alone %.2f ms, ratio %.2f)\n",
                openPainted, floor, openPainted / floor, py.Open, openPainted / py.Open, open, open / py.Open);
    std::printf("  Ctrl+End, painted    %9.1f ms   python full fetch (%lld rows)  %9.1f ms   ratio %.2f  (last id %s)\n",
                last, py.Rows, py.Full, last / py.Full, qPrintable(lastId));
    std::printf("  paint one screen     %9.2f ms   plain QTableView over the adapter %9.2f ms (medians)\n", gridPaint,
                plainPaint);
    std::printf("  header sort, read    %9.2f ms   python ORDER BY + fetchmany(512)   %9.2f ms   ratio %.2f  (%s: %s; "
                "painted after %.2f ms more; best of %d runs each, alternating; both ran: %s)\n",
                sort, py.Sort, sort / py.Sort, qPrintable(clause), qPrintable(firstName), sortPaint,
                cReadRounds * cRuns, qPrintable(sortSQL.simplified()));
    std::printf("  unindexed sort, read %9.2f ms   python ORDER BY + fetchmany(512)   %9.2f ms   ratio %.2f  "
                "(order by [amount] DESC)\n",
                unindexed, py.UnindexedSort, unindexed / py.UnindexedSort);
    std::printf("  filter row, read     %9.2f ms   python WHERE + fetchmany(512)      %9.2f ms   ratio %.2f  (%s: %s; "
                "painted after %.2f ms more; both ran: %s)\n",
                filter, py.Filter, filter / py.Filter, qPrintable(filterText), qPrintable(filtered), filterPaint,
                qPrintable(filterSQL.simplified()));
    std::printf("  layout: columns rebuilt %7.2f ms   (%d records measured)\n", columns, scanned);
    std::printf("  layout: rows as text %9.2f ms   sqlite3 -column to /dev/null      %9.2f ms   ratio %.2f  (%d rows, "
                "%lld characters)\n",
                text, shellText, text / shellText, textRows, qint64(textSize));
    std::printf("  peak resident memory %lld MB\n", peak / 1024);
    std::printf("  reopen on row %d     %9.2f ms   python LIMIT 512 OFFSET %d      %9.2f ms   ratio %.2f  (%d "
                "reopens, longest %.2f ms, row kept %d times, main thread stalled %.0f ms at most, reopens %.0f ms "
                "apart at least)\n",
                cCurrentRow, reopen.Median, cCurrentRow - 256, reopen.Python, reopen.Median / reopen.Python,
                reopen.Reopens, reopen.Longest, reopen.RowKept, reopen.Stall, reopen.ShortestGap);
    std::printf("  data tab: open, first painted %7.2f ms   plain QTableView floor %9.2f ms   ratio %.2f  (python %.2f "
                "ms, ratio %.2f; read alone %.2f ms, ratio %.2f)\n",
                tab.Open, floor, tab.Open / floor, py.Open, tab.Open / py.Open, tab.Read, tab.Read / py.Open);
    std::printf("  data tab: Ctrl+End, painted %9.1f ms   python full fetch (%lld rows)  %9.1f ms   ratio %.2f  (last id "
                "%s)\n",
                tab.End, py.Rows, py.Full, tab.End / py.Full, qPrintable(tab.LastId));
    std::printf("  open in parts (ms, best of %d each): grid: %s; data tab: %s\n", cRuns, qPrintable(gridParts.Text()),
                qPrintable(tab.Parts.Text()));
    std::printf("bench_grid ratios: open %.2f of the plain-Qt floor (goal 1.3; python %.2f), tabopen %.2f of the floor "
                "(goal 1.3; python %.2f), end %.2f (goal 1.5), paint %.1f ms (goal 16), peak %lld MB "
                "(goal 150), sort %.2f (goal 1.5), filter %.2f (goal 1.5), columns %.2f ms (goal 20), text %.2f "
                "(goal 2), reopen %.2f (goal 2), stall %.0f ms (goal 100), tabend %.2f (goal 1.5)\n",
                openPainted / floor, openPainted / py.Open, tab.Open / floor, tab.Open / py.Open, last / py.Full,
                gridPaint, peak / 1024, sort / py.Sort, filter / py.Filter, columns, text / shellText,
                reopen.Median / reopen.Python, reopen.Stall, tab.End / py.Full);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_grid: %s\n", e.what());
    return 1;
  }
  return 0;
}
