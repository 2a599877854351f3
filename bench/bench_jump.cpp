// Ctrl+End benchmark: a table of many narrow rows (20 million by default: integer key, a short text,
// an integer) shown as the data tab shows it (the table data set in the SQLite grid, 1280x1024), freshly
// opened, then Ctrl+End until the last row is painted; against a plain C loop over the same engine on
// the same file doing what a jump needs: count the rows (select count(*)), then read the last window
// of 512 rows (LIMIT 512 OFFSET count - 512). Wall-clock, best of three on each side, the sides
// alternating; the file is read once before so that both find it in the page cache.
//
//   bench_jump [rows]

#include "BenchDatabase.h"
#include "BenchModules.h"
#include "DataGrid.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTableView>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int cRuns = 3;

double PeerMs(TSQLite3Driver* d, const QByteArray& file, qint64& lastId) {
  return PeerLoopMs(d, file, [&](sqlite3* db) {
    sqlite3_stmt* count = nullptr;
    d->sqlite3_prepare_v2(db, "select count(*) from big", -1, &count, nullptr);
    d->sqlite3_step(count);
    const qint64 rows = d->sqlite3_column_int64(count, 0);
    d->sqlite3_finalize(count);
    sqlite3_stmt* window = nullptr;
    d->sqlite3_prepare_v2(db, "select * from big limit 512 offset ?", -1, &window, nullptr);
    d->sqlite3_bind_int64(window, 1, std::max<qint64>(0, rows - 512));
    while (d->sqlite3_step(window) == SQLITE_ROW) {
      lastId = d->sqlite3_column_int64(window, 0);
      d->sqlite3_column_text(window, 1);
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

  TBigTableBench bench("bench_jump", QStringLiteral("jump.db"), rows, QStringLiteral("'name ' || i"));
  if (!bench.Db)
    return 1;
  TDLSQLiteDatabase& db = *bench.Db;
  const QString& file = bench.File;
  TSQLite3Driver* driver = BenchDriver();
  TDLTable& table = bench.Tab->Table;
  TDataSource& source = bench.Tab->Source;
  TSQLiteDBGrid& grid = bench.Tab->Grid;
  grid.show();

  double best = 1e300, peer = 1e300, last = 1e300;
  QString lastShown;
  qint64 peerLast = 0;
  for (int run = 0; run < cRuns; ++run) {
    table.Close();
    table.Open();
    QApplication::processEvents();
    grid.View()->setFocus();
    grid.View()->viewport()->repaint();
    QElapsedTimer timer;
    timer.start();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(grid.View(), &end);
    QApplication::processEvents();
    grid.View()->viewport()->repaint();
    best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    lastShown = grid.CellText(grid.View()->currentIndex().row(), 0);
    peer = std::min(peer, PeerMs(driver, file.toUtf8(), peerLast));
    // The data set's own part: its Last on a fresh open, without the grid.
    source.SetDataSet(nullptr);
    table.Close();
    table.Open();
    QElapsedTimer own;
    own.start();
    table.Last();
    last = std::min(last, double(own.nsecsElapsed()) / 1e6);
    source.SetDataSet(&table);
  }
  std::printf("bench_jump: %lld rows (id, short text, integer), 1280x1024 grid, best of %d\n", rows, cRuns);
  std::printf("  data tab grid, Ctrl+End until painted  %9.1f ms   (last id %s)\n", best, qPrintable(lastShown));
  std::printf("    of which the data set's Last        %9.1f ms\n", last);
  std::printf("  C loop: count(*) + last 512 by OFFSET  %9.1f ms   (last id %lld)\n", peer, peerLast);
  std::printf("bench_jump: Ctrl+End ratio %.2f (goal 1.5)\n", best / peer);
  table.Close();
  return 0;
}
