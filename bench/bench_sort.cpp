// Header sort benchmark: a table of many narrow rows (20 million by default: integer key, a text that is
// not indexed, an integer) shown as the data tab shows it (the table data set in the SQLite grid,
// 1280x1024), freshly opened, then sorted by the text column as a header click sorts it, until the
// first sorted screen is painted; against a plain C loop over the same engine on the same file doing
// what a reader that takes the sorted result a window at a time does for its first screen
// (ORDER BY name LIMIT 512). Wall-clock, best of three on each side, the sides alternating; the file is
// read once before so that both find it in the page cache. The file lives in a temporary folder that
// goes with the program.
//
//   bench_sort [rows]

#include "BenchDatabase.h"
#include "BenchModules.h"
#include "DataGrid.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTableView>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int cRuns = 3;

double PeerMs(TSQLite3Driver* d, const QByteArray& file, QByteArray& firstName) {
  return PeerLoopMs(d, file, [&](sqlite3* db) {
    sqlite3_stmt* window = nullptr;
    d->sqlite3_prepare_v2(db, "select * from big order by name limit 512", -1, &window, nullptr);
    bool first = true;
    while (d->sqlite3_step(window) == SQLITE_ROW) {
      d->sqlite3_column_int64(window, 0);
      const auto* name = reinterpret_cast<const char*>(d->sqlite3_column_text(window, 1));
      d->sqlite3_column_int64(window, 2);
      if (first)
        firstName = QByteArray(name ? name : "");
      first = false;
    }
    d->sqlite3_finalize(window);
  });
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20000000;
  TGridBenchModules modules;

  // Names in no particular order of the key, so that the sort moves every row.
  TBigTableBench bench("bench_sort", QStringLiteral("sort.db"), rows, QStringLiteral("printf('name %09d', (i * 7919) % %1)").arg(rows));
  if (!bench.Db)
    return 1;
  TDLSQLiteDatabase& db = *bench.Db;
  const QString& file = bench.File;
  TSQLite3Driver* driver = BenchDriver();
  TDLTable& table = bench.Tab->Table;
  TDataSource& source = bench.Tab->Source;
  TSQLiteDBGrid& grid = bench.Tab->Grid;
  grid.SetSorting(true);
  grid.show();

  double best = 1e300, peer = 1e300, own = 1e300;
  QString firstShown;
  QByteArray peerFirst;
  for (int run = 0; run < cRuns; ++run) {
    table.Close();
    table.Open();
    QApplication::processEvents();
    grid.View()->viewport()->repaint();
    TDroqGridColumn* name = nullptr;
    for (int i = 0; i < grid.View()->ColumnCount(); ++i)
      if (grid.View()->Columns(i)->FieldName() == QLatin1String("name"))
        name = grid.View()->Columns(i);
    if (!name) {
      std::fprintf(stderr, "bench_sort: no name column\n");
      return 1;
    }
    QElapsedTimer timer;
    timer.start();
    // What a click on the header does: the mark, then the data grid's sort of its data set.
    grid.View()->SetColumnSort(name, soAscending, false);
    ApplyGridSortOrder(&grid);
    QApplication::processEvents();
    grid.View()->viewport()->repaint();
    best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    firstShown = grid.CellText(0, grid.View()->model()->columnCount() > 1 ? 1 : 0);
    grid.View()->ClearSorting();
    peer = std::min(peer, PeerMs(driver, file.toUtf8(), peerFirst));
    // The data set's own part: its sort on a fresh open, without the grid.
    source.SetDataSet(nullptr);
    table.Close();
    table.Open();
    QElapsedTimer alone;
    alone.start();
    table.SetOrderClause(QStringLiteral("order by [name]"));
    own = std::min(own, double(alone.nsecsElapsed()) / 1e6);
    source.SetDataSet(&table);
  }
  std::printf("bench_sort: %lld rows (id, unindexed text, integer), 1280x1024 grid, best of %d\n", rows, cRuns);
  std::printf("  data tab grid, header sort until painted  %9.1f ms   (first %s)\n", best, qPrintable(firstShown));
  std::printf("    of which the data set's sort           %9.1f ms\n", own);
  std::printf("  C loop: ORDER BY name LIMIT 512           %9.1f ms   (first %s)\n", peer, peerFirst.constData());
  std::printf("bench_sort: first sorted screen ratio %.2f (goal 1.0)\n", best / peer);
  table.Close();
  return 0;
}
