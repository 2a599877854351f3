// SQL tab benchmark: a table of a million rows (integer key, text, real) in a temporary folder. From
// the execute command on "select * from t" to the first rows painted in the SQL tab's result grid
// (offscreen, the real view and model), against Python's sqlite3 module doing execute +
// fetchmany(512) on the same file in the same run; the best of five runs on each side, wall-clock.
// Beside it the floor Qt sets: a plain QTableView over a minimal table model that reads the same
// first 512 rows with one prepared statement, at the result grid's size and font (processor time
// from the read to the end of the first repaint of its window, best of five); the SQL tab's
// processor time, until the window's repaint that drew the first rows has ended, is compared with it
// (goal 1.3), the Python read ratio beside.
// Then the peak resident memory of this process with the result open (the grid holds a window of
// rows, never the whole result).
//
//   bench_sqlview [rows]

#include "BenchProcess.h"
#include "Binding.Action.h"
#include "GridCellDelegate.h"
#include "DataGrid.h"
#include "Data.Fields.h"
#include "MetadataList.h"
#include "PlainTableFloor.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "UI.ImageTools.h"
#include "UxGuide.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int cRuns = 5;

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Python's best time of execute + fetchmany(512), in milliseconds; negative when it failed.
double RunPython(const QString& fileName) {
  const QString script =
      QStringLiteral("import sqlite3, sys, time\n"
                     "con = sqlite3.connect(sys.argv[1])\n"
                     "times = []\n"
                     "for i in range(%1):\n"
                     "    t = time.perf_counter(); rows = con.execute('select * from t').fetchmany(512)\n"
                     "    times.append(time.perf_counter() - t)\n"
                     "print(min(times) * 1000)\n")
          .arg(cRuns);
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, fileName});
  if (!python.waitForFinished(600000) || python.exitCode() != 0)
    return -1;
  return python.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TaskPoolModuleStart();
  AsyncModuleStart();
  DataFieldsModuleStart();
  UxGuideModuleStart();
  ImageToolsModuleStart();
  SQLiteMetadataModuleStart();
  MetadataListModuleStart();
  ActionBindingModuleStart();
  SQLViewModelModuleStart();
  const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("bench.db"));
  double open = 1e9;
  // The command alone: the result open with its first rows, nothing painted yet.
  double command = 1e9;
  // The same in processor time of this process (the scheduler's waits on a busy machine left out).
  double openCpu = 1e9;
  double python = -1;
  try {
    TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
    if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
      std::fprintf(stderr, "bench_sqlview: %s\n", qPrintable(driver->LastLoadError()));
      return 1;
    }
    {
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(driver);
      maker.SetFileName(fileName);
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      maker.Execute(QStringLiteral("create table t(id integer primary key, name text, amount real)"));
      maker.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                   "insert into t select i, 'name ' || i, i * 0.5 from n")
                        .arg(rows));
    }
    python = RunPython(fileName);
    if (python < 0) {
      std::fprintf(stderr, "bench_sqlview: python3 failed\n");
      return 1;
    }

    auto list = std::make_unique<TMetadataList>();
    list->OpenDatabase(fileName, QStringLiteral("bench"), false, QByteArray());
    auto model = std::make_unique<TQuenlorSQLViewModel>();
    model->SetMetadata(list->CurrentMetadata());
    QWidget window;
    window.resize(1280, 1024);
    auto* view = new TQuenlorSQLView(&window);
    view->SetMetadataList(list.get());
    view->SetDataSet(model->DataSet());
    QObject::connect(model.get(), &TQuenlorSQLViewModel::OnQueryStarted, view, &TQuenlorSQLView::QueryStarted);
    QObject::connect(model.get(), &TQuenlorSQLViewModel::OnQueryStopped, view, &TQuenlorSQLView::QueryStopped);
    window.show();
    QApplication::processEvents();
    view->SetSQL(QStringLiteral("select * from t"));
    model->SetSelectedSQL(view->SQL());

    TDataGrid* grid = view->Grid();
    TScreenClock screen(&window, [grid] { return grid->View()->Delegate()->PaintedCells(); });
    for (int i = 0; i < cRuns; ++i) {
      model->DataSet()->Close();
      QApplication::processEvents();
      screen.Done = -1;
      const int painted = grid->View()->Delegate()->PaintedCells();
      QElapsedTimer timer;
      timer.start();
      const double cpuStart = CpuMs();
      model->ExecuteSQL();
      command = std::min(command, double(timer.nsecsElapsed()) / 1e6);
      while (grid->View()->ColumnCount() == 0 || grid->View()->Delegate()->PaintedCells() == painted)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      open = std::min(open, double(timer.nsecsElapsed()) / 1e6);
      openCpu = std::min(openCpu, (screen.Done >= 0 ? screen.Done : CpuMs()) - cpuStart);
    }
    const qint64 shown = grid->DataController()->rowCount();
    TDLSQLiteDatabase* database = list->CurrentMetadata()->Database();
    const double floor = PlainTableFloorMs(driver, database->Handle(), QByteArrayLiteral("select * from t"),
                                           grid->size(), grid->View()->font(), cRuns);
    if (floor <= 0) {
      std::fprintf(stderr, "bench_sqlview: the plain table floor failed\n");
      return 1;
    }
    const double peakMB = double(StatusKiB("VmHWM:")) / 1024.0;

    std::printf("rows in the table                 %lld\n", static_cast<long long>(rows));
    std::printf("rows the grid holds               %lld\n", static_cast<long long>(shown));
    std::printf("execute to first rows painted     %10.2f ms   python execute+fetchmany(512) %10.2f ms\n", open,
                python);
    std::printf("  of it the command (rows loaded)  %10.2f ms\n", command);
    std::printf("  in processor time                %10.2f ms   plain QTableView over one statement %10.2f ms\n",
                openCpu, floor);
    std::printf("peak resident memory              %10.1f MB\n", peakMB);
    std::printf("bench_sqlview ratios: first rows %.2f of the plain-Qt floor (goal 1.3; python %.2f), peak %.0f MB "
                "(goal 150)\n",
                openCpu / floor, python > 0 ? open / python : 0.0, peakMB);
    delete view;
    model.reset();
    list.reset();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_sqlview: %s\n", e.what());
    return 1;
  }
  AsyncModuleStop();
  TaskPoolModuleStop();
  return 0;
}
