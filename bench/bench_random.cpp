// Random rows and set cells.
//
// Random rows: GenerateRandomRows fills an 8-column table (integer primary key, integer, text(20),
// text, real, date, datetime, boolean) with N rows (default 1,000,000) on the offscreen platform,
// its dialog shown; beside it, in the same run, Python's sqlite3 executemany inserts N rows drawn
// with random into the same table in another file, in one transaction, the key left to the engine
// on both sides (the generator numbers a row-id key through the engine). The rows per second count
// the rows that went in.
//
// Set cells: 10,000 selected rows x 2 columns of a grid over a table of 20,000 rows set to NULL by
// SetSelectedCellsValue, beside the sqlite3 shell running one UPDATE ... WHERE rowid IN (...) of the
// same rows (the shell process' wall-clock time, its start included).
//
//   bench_random [rows]
//
// Closing lines: the ratios (random rows as Python's rows per second over ours, so 1.5 means Python
// is one and a half times as fast), then rows_per_s=<n> set_cells_ms=<n>.

#include "DB.DataSource.h"
#include "DataGrid.h"
#include "Data.Fields.h"
#include "GenerateRandomData.h"
#include "GridTools.h"
#include "Labels.h"
#include "SQLite3.Database.h"
#include "SQLite3.Table.h"
#include "UxGuide.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QString cColumns = QStringLiteral("(id integer primary key, n integer, t20 text(20), t text, r real, d date, "
                                        "dt datetime, b boolean)");

[[noreturn]] void Fail(const QString& Message) {
  std::fprintf(stderr, "bench_random: %s\n", qPrintable(Message));
  std::exit(2);
}

void Create(TDLSQLiteDatabase& Db, const QString& File) {
  Db.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  Db.SetFileName(File);
  Db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
}

// Rows per second of Python's executemany.
double PythonRowsPerSecond(const QString& File, qint64 Rows) {
  const QString script = QStringLiteral(
      "import random, sqlite3, string, sys, time\n"
      "con = sqlite3.connect(sys.argv[1]); n = int(sys.argv[2])\n"
      "con.execute('create table t %1')\n"
      "letters = string.ascii_lowercase\n"
      "def rows():\n"
      "    for i in range(n):\n"
      "        yield (None, random.randrange(1000000), ''.join(random.choices(letters, k=20)),\n"
      "               ''.join(random.choices(letters, k=50)), random.randrange(1000000) / 100,\n"
      "               45000 - random.randrange(30000), 45000 - random.randrange(30000) + random.randrange(86400) / 86400,\n"
      "               random.randrange(2))\n"
      "start = time.perf_counter()\n"
      "with con:\n"
      "    con.executemany('insert into t values (?, ?, ?, ?, ?, ?, ?, ?)', rows())\n"
      "print(n / (time.perf_counter() - start))\n")
                             .arg(cColumns);
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, File, QString::number(Rows)});
  if (!python.waitForFinished(600000) || python.exitCode() != 0)
    Fail(QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError()));
  return python.readAllStandardOutput().trimmed().toDouble();
}

double ShellUpdateMs(const QString& File, const QString& Update) {
  QElapsedTimer clock;
  clock.start();
  QProcess shell;
  shell.start(QStringLiteral("sqlite3"), {File, Update});
  if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
    Fail(QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(shell.readAllStandardError()));
  return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  DataFieldsModuleStart();
  UxGuideModuleStart();
  const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary))
    Fail(driver->LastLoadError());
  QTemporaryDir dir;
  try {
    // ---- Random rows ----
    const double python = PythonRowsPerSecond(dir.filePath(QStringLiteral("python.db")), rows);
    TDLSQLiteDatabase db;
    Create(db, dir.filePath(QStringLiteral("random.db")));
    db.Execute(QStringLiteral("create table t ") + cColumns);
    TfrmGenerateRandomData form;
    form.SetDatabase(&db);
    form.SetTableName(TQualifiedName({}, QStringLiteral("t")));
    form.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    form.GenerateRandomRows(form.TableName(), &db, int(rows));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const qint64 inserted = db.GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
    const double ours = double(inserted) / seconds;
    std::printf("random rows: %lld of %lld rows in %.2f s, %.0f rows/s; python executemany %.0f rows/s\n", inserted,
                rows, seconds, ours, python);
    std::printf("  %s\n", qPrintable(form.ProgressLabel()->Caption()));

    // ---- Set cells ----
    constexpr int cTableRows = 20000;
    constexpr int cSelected = 10000;
    TDLSQLiteDatabase cells;
    const QString cellsFile = dir.filePath(QStringLiteral("cells.db"));
    Create(cells, cellsFile);
    cells.Execute(QStringLiteral("create table s(id integer primary key, a text, b integer, c text)"));
    cells.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                 "insert into s select i, 'a' || i, i, 'c' || i from n")
                      .arg(cTableRows));
    TDLTable table;
    table.SetDatabase(&cells);
    table.SetTableName(QStringLiteral("s"));
    table.Open();
    table.Last();
    table.First();
    TDataSource source;
    source.SetDataSet(&table);
    TDataGrid grid;
    grid.resize(800, 600);
    grid.SetCellSelect(true);
    grid.SetDataSource(&source);
    grid.show();
    for (int i = 0; i < 200 && grid.View()->ColumnCount() == 0; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (grid.View()->ColumnCount() == 0)
      Fail(QStringLiteral("the grid has no columns"));
    int columnA = -1, columnB = -1;
    for (int i = 0; i < grid.View()->ColumnCount(); ++i) {
      if (grid.View()->Columns(i)->FieldName() == QLatin1String("a"))
        columnA = i;
      if (grid.View()->Columns(i)->FieldName() == QLatin1String("b"))
        columnB = i;
    }
    // Every other row of the first 20,000: 10,000 separate ranges.
    QItemSelection selection;
    for (int row = 0; row < 2 * cSelected; row += 2)
      selection.select(grid.DataController()->index(row, columnA), grid.DataController()->index(row, columnB));
    grid.View()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    QList<TBookmark> bookmarks;
    GetSelectedBookmarks(&grid, bookmarks);
    if (bookmarks.size() != cSelected)
      Fail(QStringLiteral("%1 rows selected").arg(bookmarks.size()));
    clock.restart();
    SetSelectedCellsValue(&grid, &cells, QVariant());
    const double setMs = double(clock.nsecsElapsed()) / 1e6;
    const qint64 nulls =
        cells.GetStringValue(QStringLiteral("select count(*) from s where a is null and b is null")).toLongLong();
    QStringList ids;
    for (int i = 0; i < cSelected; ++i)
      ids << QString::number(2 * i + 1);
    cells.Execute(QStringLiteral("update s set a = 'x', b = 1"));
    const double shellMs =
        ShellUpdateMs(cellsFile, QStringLiteral("update s set a = NULL, b = NULL where rowid in (%1);")
                                     .arg(ids.join(QLatin1Char(','))));
    std::printf("set cells: %d rows x 2 columns in %.0f ms (%lld rows NULL); sqlite3 shell UPDATE ... IN (...) "
                "%.0f ms\n",
                cSelected, setMs, nulls, shellMs);
    std::printf("ratio: random rows python/ours=%.2f (goal 1.5 at most) set cells ours/shell=%.2f\n", python / ours,
                setMs / shellMs);
    std::printf("rows_per_s=%.0f set_cells_ms=%.0f\n", ours, setMs);
  } catch (const std::exception& E) {
    Fail(QString::fromUtf8(E.what()));
  }
  return 0;
}
