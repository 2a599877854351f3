// Reads a table through a windowed record store, window by window as the SQL data sets do, and
// compares the time to the first window and to the last record with Python's sqlite3 module fetching
// the same rows, and shows that the records held stay near two windows whatever the table size.
//
//   bench_windows [<database file> <table>]
//
// Without arguments it makes a temporary database with tables of 100,000 and 1,000,000 rows and reads
// both.

#include "../tests/data/SQLiteWindowSource.h"
#include "Data.BufferedData.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Keywords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

// The library is loaded on the first call; later calls find the driver loaded and hand back the
// same object. A failed load throws with the loader's own message, which main prints.
TSQLite3Driver& Driver() {
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary))
    throw std::runtime_error(driver->LastLoadError().toStdString());
  return *driver;
}

// Runs all the statements in sql over a connection of its own, creating the file if it is absent,
// so nothing stays open between calls.
void Exec(const QString& fileName, const QString& sql) {
  TSQLite3Driver& d = Driver();
  sqlite3* db = nullptr;
  int rc = d.sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* error = nullptr;
  if (rc == SQLITE_OK)
    rc = d.sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
  // The text must be copied before the next two calls, because it belongs to SQLite and to the
  // connection. If the open failed, error is still null and the message comes from the handle and
  // rc.
  const QString message = error ? QString::fromUtf8(error) : d.sqlite3drv_get_error_msg(db, rc);
  d.sqlite3_free(error);
  // SQLite can hand out a handle even when the open fails, so the close is unconditional; closing
  // or freeing null does nothing.
  d.sqlite3_close(db);
  if (rc != SQLITE_OK)
    throw std::runtime_error(message.toStdString());
}

// The table's columns as fields, typed by their declared types.
TFieldDefs TableFields(const QString& fileName, const QString& table) {
  // The statement is prepared but never stepped: SQLite knows names and declared types after the
  // prepare, so no row is read.
  TSQLite3Driver& d = Driver();
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  TFieldDefs fields;
  QString quoted = table;
  // replace changes the string in place, hence the copy of table. Doubling the quotes keeps the
  // name one identifier: a"b is sent as "a""b".
  const QString sql = QStringLiteral("SELECT * FROM \"%1\" LIMIT 0").arg(quoted.replace(u'"', QStringLiteral("\"\"")));
  if (d.sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      d.sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
    for (int i = 0, n = d.sqlite3_column_count(statement); i < n; ++i) {
      // A column without a declared type, such as an expression in a view, gives null here, which
      // becomes an empty string and ends up as ftWideString.
      const QString type = QString::fromUtf8(d.sqlite3_column_decltype(statement, i)).toUpper();
      TFieldType fieldType = ftWideString;
      // The order of the tests decides types that match twice: FLOATING POINT contains INT and so
      // becomes ftLargeint. BIGINT gives ftLargeint too, while VARCHAR(20) matches none and stays
      // text.
      if (type.contains(u"INT"))
        fieldType = ftLargeint;
      else if (type.contains(u"REAL") || type.contains(u"FLOA") || type.contains(u"DOUB"))
        fieldType = ftFloat;
      else if (type.contains(u"BLOB"))
        fieldType = ftBlob;
      fields.append({QString::fromUtf8(d.sqlite3_column_name(statement, i)), fieldType, 0});
    }
  }
  // Read before the close, which ends the life of the handle that holds the error.
  const QString error = d.sqlite3drv_get_error_msg(db, d.sqlite3_errcode(db));
  d.sqlite3_finalize(statement);
  d.sqlite3_close(db);
  // A failed open or prepare leaves the list empty, so this one test covers both.
  if (fields.isEmpty())
    throw std::runtime_error(("cannot read the columns of " + table + ": " + error).toStdString());
  return fields;
}

// Takes the process's resident size from the Linux status file. Where that file cannot be opened
// the answer is 0 both times, so the growth is reported as 0 too.
qint64 ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  // A line such as "VmRSS:   5120 kB" loses its six-character label, then its padding, and the
  // first word left is 5120.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// Times are milliseconds from the same timer start, so LastMs includes FirstMs. The zero defaults
// are also the result for an empty table.
struct TFigures {
  double FirstMs = 0;
  double LastMs = 0;
  qint64 Rows = 0;
  int PeakHeld = 0;
  qint64 ResidentGrowthKiB = 0;
};

// With continueReading false the source re-runs its statement per window; with true it reads on in
// the open one.
TFigures ReadThroughWindows(const QString& fileName, const QString& table, bool continueReading) {
  const TFieldDefs fields = TableFields(fileName, table);
  TFigures figures;
  // Taken before the source exists, so the growth covers the source and its store as well as the
  // records.
  const qint64 before = ResidentKiB();
  QElapsedTimer timer;
  // Started after the column lookup, which is therefore not timed, but before the source is built,
  // which is.
  timer.start();
  TSQLiteWindowSource source(fileName, table, fields);
  source.SetContinueReading(continueReading);
  TDLBufferedData& store = source.Store();
  store.SetSmartBuffering(true);
  // Asking for record 0 makes the store fetch its first window, the moment FirstMs measures. Null
  // means there are no records.
  if (!store.GetItems(0))
    return figures;
  figures.FirstMs = timer.nsecsElapsed() / 1e6;
  // Every value of every record is read through its field, as a grid scrolling to the end would.
  QString text;
  qint64 checksum = 0;
  // The end is found by the first null record, not by asking for a count. Rising indexes make the
  // windows follow one another.
  for (int i = 0;; ++i) {
    auto* record = static_cast<TDLSQLiteRecData*>(store.GetItems(i));
    if (!record)
      break;
    for (const TFieldDef& field : fields) {
      record->GetFieldText(field, text);
      checksum += text.size();
    }
    figures.Rows = i + 1;
  }
  figures.LastMs = timer.nsecsElapsed() / 1e6;
  figures.PeakHeld = source.PeakHeld();
  // Measured while the source is still alive, so the records it holds count. The result can be
  // negative if the process shrank.
  figures.ResidentGrowthKiB = ResidentKiB() - before;
  // Lengths cannot add up to a negative sum, so this does not print; it gives the texts read above
  // a use.
  if (checksum < 0)
    std::printf("(checksum %lld)\n", checksum);
  return figures;
}

// Python's sqlite3 fetching the same rows: the first 512, then the rest.
bool PythonPeer(const QString& fileName, const QString& table, double& firstMs, double& lastMs, qint64& rows) {
  // The clock starts after the imports, so interpreter start-up is not counted, but connecting is.
  // File and table arrive as arguments 1 and 2, not as part of the script text.
  const QString script =
      QStringLiteral("import sqlite3, sys, time\n"
                     "t0 = time.perf_counter()\n"
                     "con = sqlite3.connect(sys.argv[1])\n"
                     "cur = con.execute('SELECT * FROM \"%s\"' % sys.argv[2].replace('\"', '\"\"'))\n"
                     "first = cur.fetchmany(512)\n"
                     "t1 = time.perf_counter()\n"
                     "n = len(first)\n"
                     "while True:\n"
                     "    rows = cur.fetchmany(512)\n"
                     "    if not rows: break\n"
                     "    n += len(rows)\n"
                     "t2 = time.perf_counter()\n"
                     "print((t1 - t0) * 1000, (t2 - t0) * 1000, n)\n");
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, fileName, table});
  // Waits up to ten minutes. A missing python3, a timeout or a failing script all return false and
  // leave the caller's output values as they were.
  if (!python.waitForFinished(600000) || python.exitCode() != 0)
    return false;
  // Python's print puts single spaces between its values, so "1.5 900.2 100000" splits into
  // exactly three parts.
  const QList<QByteArray> parts = python.readAllStandardOutput().trimmed().split(' ');
  if (parts.size() != 3)
    return false;
  firstMs = parts[0].toDouble();
  lastMs = parts[1].toDouble();
  rows = parts[2].toLongLong();
  return true;
}

void Report(const QString& fileName, const QString& table) {
  const TFigures rerun = ReadThroughWindows(fileName, table, false);
  // The second pass takes a new memory baseline, so memory still resident from the first is not
  // counted as its growth.
  const TFigures continued = ReadThroughWindows(fileName, table, true);
  // These stay at -1 when Python gives no result: its detail line is then left out and the summary
  // prints -1.00 and -1.0.
  double pyFirst = -1, pyLast = -1;
  qint64 pyRows = 0;
  const bool peer = PythonPeer(fileName, table, pyFirst, pyLast, pyRows);
  std::printf("%s: %lld rows, windows of %d records\n", qPrintable(table), rerun.Rows, DefaultBufferLimit);
  // The first pair fixes the list's element type, which lets the second be written with plain
  // braces.
  for (const auto& [name, f] : {std::pair{"statement re-run per window", rerun}, {"statement read on", continued}})
    std::printf("  store, %s: first window %.2f ms, last record %.1f ms, at most %d records held, resident memory "
                "%+lld KiB\n",
                name, f.FirstMs, f.LastMs, f.PeakHeld, f.ResidentGrowthKiB);
  if (peer)
    std::printf("  python sqlite3: first window %.2f ms, last record %.1f ms (%lld rows)\n", pyFirst, pyLast, pyRows);
  std::printf("windows %s: first %.2f ms, last %.1f ms (re-run) / %.1f ms (read on), held <= %d records | python "
              "sqlite3: first %.2f ms, last %.1f ms\n",
              qPrintable(table), rerun.FirstMs, rerun.LastMs, continued.LastMs,
              std::max(rerun.PeakHeld, continued.PeakHeld), pyFirst, pyLast);
  // Shows one table's figures before the next, longer run begins, even when the output goes to a
  // pipe.
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SQLiteKeywordsModuleStart();
  SQLite3DriverModuleStart();
  // The destructor stops the modules in reverse order of their start on each return below. Being
  // declared after app, it runs while the application object still exists.
  struct TStop {
    ~TStop() {
      SQLite3DriverModuleStop();
      SQLiteKeywordsModuleStop();
    }
  } stop;
  try {
    if (argc == 3) {
      Report(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
      return 0;
    }
    if (argc != 1) {
      std::fprintf(stderr, "usage: bench_windows [<database file> <table>]\n");
      return 2;
    }
    // The directory and its database are deleted when the try block ends, before the modules stop.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("windows.db"));
    // Both the table name and the row limit come from %1: 100000 makes rows_100000 with ids 1 to
    // 100000. The recursion stops adding at x = limit, and row 3 gets the name "name 3" and the
    // value 1.5.
    for (const int rows : {100000, 1000000})
      Exec(fileName, QStringLiteral("CREATE TABLE rows_%1(id INTEGER PRIMARY KEY, name TEXT, value REAL, note TEXT);"
                                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1)"
                                    " INSERT INTO rows_%1 SELECT x, 'name ' || x, x * 0.5, printf('%%08d', x * 7) "
                                    "FROM c;")
                         .arg(rows));
    Report(fileName, QStringLiteral("rows_100000"));
    Report(fileName, QStringLiteral("rows_1000000"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_windows: %s\n", e.what());
    return 1;
  }
  return 0;
}
