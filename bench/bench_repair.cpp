// Repairs a generated sound database into a new file through TSQLiteRepair and, on the same file in
// the same run, through the engine's shell (sqlite3 SRC .dump | sqlite3 DST); prints both times, then
// does the same for a source twice as large to see that the time grows in step with the rows.
//
//   bench_repair [--folder DIR] [--rows N]
//
// The source holds N rows (default 1,000,000) over three tables with an index each, made in a new
// folder under DIR (default the system's temporary folder), removed at the end with the copies.
// Closing line: repair=<ours / shell's on N rows> linear=<ours on 2N / ours on N>.

#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Repair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "bench_repair: %s\n", qPrintable(message));
  std::exit(2);
}

void MakeSource(TSQLite3Driver* driver, const QString& file, qint64 rows) {
  TDLSQLiteDatabase db;
  db.SetSQLite3Driver(driver);
  db.SetFileName(file);
  db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  const qint64 third = rows / 3;
  const QString script =
      QStringLiteral(
          "begin;"
          "create table customers(id integer primary key, name text, city text, score real);"
          "create table orders(id integer primary key autoincrement, customer int, total real, note text);"
          "create table items(order_id int, line int, sku text, qty int, data blob, primary key (order_id, line)) "
          "without rowid;"
          "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
          "insert into customers select i, 'customer ' || i, 'city ' || (i % 97), i * 0.37 from n;"
          "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
          "insert into orders(customer, total, note) select i % 5000, i * 1.5, printf('order %d of the year', i) from n;"
          "with recursive n(i) as (select 1 union all select i + 1 from n where i < %2) "
          "insert into items select i / 4, i % 4, 'sku-' || (i % 1000), i % 7, randomblob(16) from n;"
          "create index customers_city on customers(city);"
          "create index orders_customer on orders(customer);"
          "create index items_sku on items(sku);"
          "commit;")
          .arg(third)
          .arg(rows - 2 * third);
  char* error = nullptr;
  if (driver->sqlite3_exec(db.Handle(), script.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
    Fail(QString::fromUtf8(error));
}

double RunOurs(TSQLite3Driver* driver, const QString& source, const QString& target) {
  TSQLiteRepair repair;
  bool ok = false;
  QElapsedTimer timer;
  repair.FCallback = [&](const QString& line, bool&) {
    ok = line == QLatin1String("Repair successful!");
    if (!line.startsWith(u'\b') && line != QLatin1String(" "))
      std::printf("  %7.2f s  %s\n", timer.nsecsElapsed() / 1e9, qPrintable(line));
  };
  repair.FPreserveRowID = true;
  timer.start();
  repair.SQLiteRepair(driver, source, target, QByteArray(), false);
  const double seconds = timer.nsecsElapsed() / 1e9;
  if (!ok)
    Fail(QStringLiteral("the repair did not succeed"));
  return seconds;
}

double RunShell(const QString& source, const QString& target) {
  QProcess dump;
  QProcess load;
  dump.setStandardOutputProcess(&load);
  QElapsedTimer timer;
  timer.start();
  dump.start(QStringLiteral("sqlite3"), {source, QStringLiteral(".dump")});
  load.start(QStringLiteral("sqlite3"), {target});
  if (!dump.waitForFinished(-1) || !load.waitForFinished(-1) || load.exitCode() != 0)
    Fail(QStringLiteral("the shell failed: ") + QString::fromUtf8(load.readAllStandardError()));
  return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString folder;
  qint64 rows = 1'000'000;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--folder"))
      folder = args[i + 1];
    else if (args[i] == QLatin1String("--rows"))
      rows = args[i + 1].toLongLong();
  }
  QTemporaryDir dir(folder.isEmpty() ? QString() : folder + QStringLiteral("/bench_repair-XXXXXX"));
  if (!dir.isValid())
    Fail(QStringLiteral("no temporary folder"));
  TSQLite3Driver driver;
  if (!driver.sqlite3drv_load_library(cSystemSQLiteLibrary))
    Fail(driver.LastLoadError());

  double ours[2] = {};
  double shell = 0;
  for (int size = 0; size < 2; ++size) {
    const qint64 n = rows * (size + 1);
    const QString source = dir.filePath(QStringLiteral("source%1.db").arg(size));
    MakeSource(&driver, source, n);
    ours[size] = RunOurs(&driver, source, dir.filePath(QStringLiteral("ours%1.db").arg(size)));
    std::printf("%lld rows: repair %.2f s\n", static_cast<long long>(n), ours[size]);
    if (size == 0) {
      shell = RunShell(source, dir.filePath(QStringLiteral("shell.db")));
      std::printf("%lld rows: sqlite3 .dump | sqlite3 %.2f s\n", static_cast<long long>(n), shell);
      QFile::remove(dir.filePath(QStringLiteral("shell.db")));
    }
    QFile::remove(dir.filePath(QStringLiteral("ours%1.db").arg(size)));
    QFile::remove(source);
  }
  std::printf("repair=%.2f linear=%.2f\n", ours[0] / shell, ours[1] / ours[0]);
  return 0;
}
