// Data-set benchmarks, one named section each; every section prints its figures beside a peer's on
// the same rows and the ratio in a closing line.
//
//   bench_dataset [section ...] [rows]     sections: "memory data set", "sql data set" (all by default)
//
// Section "memory data set": 100,000 rows appended to a memory data set, then every row selected by
// its bookmark and deleted; the deletion must take about as long as building the rows (linear, not
// quadratic, in the number of rows).
//
// Section "sql data set":
// The SQL data set over a table of a million rows (integer key, text, real, a 1 KB blob every 100th
// row), against Python's sqlite3 module reading the same rows in the same run:
//   open and the first window      execute + fetchmany(512)
//   every window to the last row   execute + fetchmany(512) to the end
//   a jump to the last row         LIMIT 512 OFFSET n of the last window
//   a jump back to row 500,000     LIMIT 512 OFFSET n of that window
// and the peak resident memory of this process. Times are processor times of each process.
//

#include "BenchProcess.h"
#include "Data.Fields.h"
#include "Data.MemDataSet.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

namespace {

struct TPythonFigures {
  double First = 0, Full = 0, Last = 0, Middle = 0;
  qint64 Rows = 0;
};

bool RunPython(const QString& fileName, qint64 lastOffset, qint64 middleOffset, TPythonFigures& f) {
  const QString script = QStringLiteral(
      "import sqlite3, sys, time\n"
      "db, last, middle = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
      "con = sqlite3.connect(db)\n"
      "t0 = time.process_time(); cur = con.execute('select * from big'); cur.fetchmany(512); t1 = time.process_time()\n"
      "cur = con.execute('select * from big'); n = 0\n"
      "t2 = time.process_time()\n"
      "cur = con.execute('select * from big')\n"
      "while True:\n"
      "    rows = cur.fetchmany(512)\n"
      "    if not rows: break\n"
      "    n += len(rows)\n"
      "t3 = time.process_time()\n"
      "con.execute('select * from big limit 512 offset ?', (last,)).fetchall(); t4 = time.process_time()\n"
      "con.execute('select * from big limit 512 offset ?', (middle,)).fetchall(); t5 = time.process_time()\n"
      "print((t1 - t0) * 1000, (t3 - t2) * 1000, (t4 - t3) * 1000, (t5 - t4) * 1000, n)\n");
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"), script, fileName, QString::number(lastOffset), QString::number(middleOffset)});
  if (!python.waitForFinished(600000) || python.exitCode() != 0)
    return false;
  const QList<QByteArray> parts = python.readAllStandardOutput().trimmed().split(' ');
  if (parts.size() != 5)
    return false;
  f = {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toLongLong()};
  return true;
}

// Processor time of this process: a busy machine disturbs it far less than the clock.
class TCpuTimer {
public:
  void start() { FStart = Now(); }
  void restart() { FStart = Now(); }
  double Elapsed() const { return Now() - FStart; }

private:
  static double Now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  }
  double FStart = 0;
};

double Ms(const TCpuTimer& timer) { return timer.Elapsed(); }

void MemoryDataSetSection() {
  constexpr int cRows = 100000;
  TDLMemDataSet ds;
  TField* id = ds.CreateField(ftInteger, QStringLiteral("ID"));
  TField* name = ds.CreateField(ftWideString, QStringLiteral("Name"), 30);
  ds.Open();

  QElapsedTimer timer;
  timer.start();
  ds.DisableControls();
  for (int i = 0; i < cRows; ++i) {
    ds.Append();
    id->SetValue(i);
    name->SetValue(QStringLiteral("row %1").arg(i));
    ds.Post();
  }
  ds.EnableControls();
  const qint64 buildMs = timer.elapsed();

  timer.restart();
  QList<TBookmark> selection;
  selection.reserve(cRows);
  ds.DisableControls();
  for (ds.First(); !ds.Eof(); ds.Next())
    selection.append(ds.GetBookmark());
  for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
    const TBookmark& bookmark = *it;
    ds.GotoBookmark(bookmark);
    ds.Delete();
  }
  ds.EnableControls();
  const qint64 deleteMs = timer.elapsed();

  std::printf("memory data set: %d rows\n", cRows);
  std::printf("  build (append and post):        %6lld ms\n", static_cast<long long>(buildMs));
  std::printf("  select all by bookmark, delete:  %6lld ms (rows left: %d)\n", static_cast<long long>(deleteMs),
              ds.RecordCount());
  std::printf("  ratio delete / build: %.2f\n", buildMs > 0 ? double(deleteMs) / double(buildMs) : 0.0);
}

int SQLDataSetSection(qint64 rows) {
  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("bench.db"));
  try {
    TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
    if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
      std::fprintf(stderr, "bench_dataset: %s\n", qPrintable(driver->LastLoadError()));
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
    }
    const qint64 residentBefore = StatusKiB("VmRSS:");

    TDLSQLiteDatabase db;
    db.SetSQLite3Driver(driver);
    db.SetFileName(fileName);
    db.SetConnected(true);
    TDLSQLDataSet ds;
    ds.SetDatabase(&db);
    ds.SetSQLStr(QStringLiteral("select * from big"));

    TCpuTimer timer;
    timer.start();
    ds.Open();
    const double first = Ms(timer);
    // Window by window to the last row, reading on from the open statement.
    qint64 reached = 0;
    for (int recNo = 1 + DefaultBufferLimit;; recNo += DefaultBufferLimit) {
      if (ds.ValidRecordCount() && recNo > ds.RecordCount())
        break;
      ds.SetRecNo(recNo);
      reached = ds.FieldByName(QStringLiteral("id"))->AsLargeInt();
    }
    ds.Last();
    reached = ds.FieldByName(QStringLiteral("id"))->AsLargeInt();
    const double scroll = Ms(timer);

    // Jumps on a data set that knows its count: each runs the statement again.
    ds.First();
    timer.restart();
    ds.Last();
    const double last = Ms(timer);
    const qint64 lastId = ds.FieldByName(QStringLiteral("id"))->AsLargeInt();
    const qint64 lastOffset = std::max<qint64>(0, rows - DefaultBufferLimit);
    timer.restart();
    ds.SetRecNo(int(rows / 2));
    const double middle = Ms(timer);
    const qint64 middleId = ds.FieldByName(QStringLiteral("id"))->AsLargeInt();
    const qint64 middleOffset = static_cast<TDLBufferedData*>(ds.Recs())->Offset();
    const qint64 peak = StatusKiB("VmHWM:");

    TPythonFigures py;
    if (!RunPython(fileName, lastOffset, middleOffset, py)) {
      std::fprintf(stderr, "bench_dataset: python3 failed\n");
      return 1;
    }
    std::printf("bench_dataset: %lld rows (id, text, real, 1 KB blob every 100th), windows of %d rows\n", rows,
                DefaultBufferLimit);
    std::printf("  open + first window   %9.2f ms   python execute + fetchmany(512) %9.2f ms   ratio %.2f\n", first,
                py.First, first / py.First);
    std::printf(
        "  scroll to last row    %9.1f ms   python full fetch (%lld rows)   %9.1f ms   ratio %.2f  (last id %lld)\n",
        scroll, py.Rows, py.Full, scroll / py.Full, reached);
    std::printf("  jump to last row      %9.1f ms   python LIMIT 512 OFFSET %lld %9.1f ms   ratio %.2f  (id %lld)\n",
                last, lastOffset, py.Last, last / py.Last, lastId);
    std::printf("  jump to row %lld   %9.1f ms   python LIMIT 512 OFFSET %lld %9.1f ms   ratio %.2f  (id %lld)\n",
                rows / 2, middle, middleOffset, py.Middle, middle / py.Middle, middleId);
    std::printf("  peak resident memory  %lld MB (%lld MB before opening)\n", peak / 1024, residentBefore / 1024);
    std::printf(
        "bench_dataset ratios: first window %.2f (goal 1.5), scroll %.2f (goal 1.5), jump to last %.2f (goal 2), "
        "peak %lld MB (goal 120)\n",
        first / py.First, scroll / py.Full, last / py.Last, peak / 1024);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_dataset: %s\n", e.what());
    return 1;
  }
  return 0;
}

} // namespace

// Arguments name the sections to run (all when none is named); a number sets the rows of the SQL
// data-set section (a million by default).
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  DataFieldsModuleStart();
  qint64 rows = 1000000;
  QStringList wanted;
  for (int i = 1; i < argc; ++i) {
    bool isNumber = false;
    const qint64 n = QByteArray(argv[i]).toLongLong(&isNumber);
    if (isNumber)
      rows = n;
    else
      wanted.append(QString::fromLocal8Bit(argv[i]));
  }
  int result = 0;
  if (wanted.isEmpty() || wanted.contains(QStringLiteral("memory data set")))
    MemoryDataSetSection();
  if (wanted.isEmpty() || wanted.contains(QStringLiteral("sql data set")))
    result = SQLDataSetSection(rows);
  return result;
}
