// Row counts in the schema tree on a large file: 3,000 tables holding 10 million rows in total, plus
// an attached database of 200 tables, shown in the real tree panel (offscreen) with counts on.
//
//   stall     the longest gap between ticks of a 5-ms timer on the main thread, from the request (counts
//             switched on) to the last count shown, over the cold and the warm pass (goal: under 50 ms)
//   all       the warm pass: from the moment the debounced request is served to the last count shown
//   python    Python's sqlite3 running the same "select count(*)" statements, one per object, over the
//             same files, one after another on one connection (goal: all within 1.5x of it)
//
//   bench_record_counter [TABLES]   makes its data in a temporary folder and runs everything

#include "BenchModules.h"
#include "Binding.Action.h"
#include "Binding.ActionHandlers.Forms.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "MetadataList.h"
#include "RecordCounter.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SchemaTreeView.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "TreeViewAdapter.SQLiteMetadata.h"
#include "UI.ImageTools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

int GTables = 3000;
constexpr qint64 cRows = 10'000'000;
constexpr int cAttachedTables = 200;
constexpr int cAttachedRows = 1000;

void MakeDatabase(const QString& FileName, int Tables, qint64 Rows, const QString& Prefix) {
  TDLSQLiteDatabase maker;
  maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  maker.SetFileName(FileName);
  maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  maker.Execute(QStringLiteral("begin"));
  for (int t = 0; t < Tables; ++t) {
    const qint64 rows = Rows / Tables + (t < Rows % Tables ? 1 : 0);
    maker.Execute(QStringLiteral("create table %1%2(id integer primary key, a integer, b text);"
                                 "with recursive c(x) as (select 1 union all select x + 1 from c where x < %3) "
                                 "insert into %1%2(a, b) select x, 'row' from c;")
                      .arg(Prefix)
                      .arg(t)
                      .arg(rows));
  }
  maker.Execute(QStringLiteral("commit"));
}

// Ticks every 5 ms and keeps the longest gap between two ticks.
class TStallMeter : public QObject {
public:
  TStallMeter() {
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] {
      const qint64 now = FClock.nsecsElapsed();
      Longest = std::max(Longest, now - FLast);
      FLast = now;
      if (OnTick)
        OnTick();
    });
  }
  void Start() {
    FClock.start();
    FLast = 0;
    FTimer.start(5);
  }
  void Stop() { FTimer.stop(); }
  qint64 Longest = 0;
  std::function<void()> OnTick;

private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0;
};

int ObjectCount(const TDLSQLiteMetadata* Db) {
  return Db->Tables()->Count() + Db->Views()->Count() + Db->VirtualTables()->Count();
}

// Runs the event loop until Done; false after Ms.
bool RunUntil(const std::function<bool()>& Done, int Ms) {
  QElapsedTimer clock;
  clock.start();
  while (!Done()) {
    if (clock.elapsed() > Ms)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 2 && args[1].toInt() > 0)
    GTables = args[1].toInt();
  StartTreeBenchModules();

  QElapsedTimer phase;
  phase.start();
  QTemporaryDir dir;
  const QString mainFile = dir.filePath(QStringLiteral("main.db"));
  const QString auxFile = dir.filePath(QStringLiteral("aux.db"));
  MakeDatabase(mainFile, GTables, cRows, QStringLiteral("t"));
  MakeDatabase(auxFile, cAttachedTables, qint64(cAttachedTables) * cAttachedRows, QStringLiteral("a"));
  std::printf("data made in %.1f s: %d tables, %lld rows; attached %d tables\n", phase.nsecsElapsed() / 1e9, GTables,
              static_cast<long long>(cRows), cAttachedTables);

  TMetadataList list;
  list.OpenDatabase(mainFile, QStringLiteral("main"), false, QByteArray());
  TDLSQLiteMetadata* db = list.FindAlias(QStringLiteral("main"));
  db->Database()->Attachments().Attach(auxFile, QStringLiteral("aux"), QByteArray());
  db->Refresh();
  TTreeViewAdapterSQLiteMetadata adapter;
  adapter.SetMetadataList(&list);
  TSchemaTreePanel panel;
  panel.resize(400, 800);
  panel.SetTreeViewAdapter(&adapter);
  panel.RefreshTree();
  panel.show();
  QCoreApplication::processEvents();
  const int objects = ObjectCount(db);

  TStallMeter meter;
  qint64 passStart = -1;
  QElapsedTimer clock;
  meter.OnTick = [&] {
    if (passStart < 0 && adapter.RecordCounter()->MetadataTasks().Count() == 0)
      passStart = clock.nsecsElapsed();
  };
  const auto pass = [&](const char* Name, qint64& Stall) -> double {
    adapter.SetShowRecordCounts(false);
    QCoreApplication::processEvents();
    passStart = -1;
    meter.Longest = 0;
    meter.Start();
    clock.start();
    adapter.SetShowRecordCounts(true);
    if (!RunUntil([&] { return adapter.CountCache().size() >= objects; }, 120000)) {
      std::fprintf(stderr, "%s pass: %lld of %d counts\n", Name, static_cast<long long>(adapter.CountCache().size()),
                   objects);
      std::exit(1);
    }
    const qint64 end = clock.nsecsElapsed();
    meter.Stop();
    Stall = std::max(Stall, meter.Longest);
    const double ms = (end - std::max<qint64>(passStart, 0)) / 1e6;
    std::printf("%s pass: %d counts in %.1f ms after the request was served (%.1f ms after the request), "
                "longest stall %.1f ms\n",
                Name, objects, ms, end / 1e6, meter.Longest / 1e6);
    return ms;
  };
  qint64 stall = 0;
  pass("cold", stall);
  const double all = pass("warm", stall);

  // The peer: the same statements, in Python, on one connection.
  QFile statements(dir.filePath(QStringLiteral("counts.sql")));
  statements.open(QIODevice::WriteOnly);
  for (const TDroqObjectListBase* objectList :
       {static_cast<const TDroqObjectListBase*>(db->Tables()), static_cast<const TDroqObjectListBase*>(db->Views()),
        static_cast<const TDroqObjectListBase*>(db->VirtualTables())})
    for (int i = 0; i < objectList->Count(); ++i)
      statements.write(
          (TRecordCounter::CountSQL(static_cast<TMetadataBaseItem*>(objectList->GetItem(i))->Name()) + QLatin1Char('\n'))
              .toUtf8());
  statements.close();
  const QString script = QStringLiteral(
      "import sqlite3, sys, time\n"
      "c = sqlite3.connect(sys.argv[1])\n"
      "c.execute('attach ? as aux', (sys.argv[2],))\n"
      "sql = open(sys.argv[3]).read().splitlines()\n"
      "best = None\n"
      "for run in range(3):\n"
      "    t = time.perf_counter()\n"
      "    for s in sql:\n"
      "        c.execute(s).fetchone()\n"
      "    e = (time.perf_counter() - t) * 1000\n"
      "    best = e if best is None else min(best, e)\n"
      "print(best)\n");
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, mainFile, auxFile, statements.fileName()});
  python.waitForFinished(600000);
  const double peer = QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble();
  if (peer <= 0) {
    std::fprintf(stderr, "python failed: %s\n", python.readAllStandardError().constData());
    return 1;
  }
  std::printf("python: %d counts in %.1f ms (best of 3)\n", objects, peer);
  std::printf("bench_record_counter: longest stall %.1f ms (goal 50), all counts %.1f ms, python %.1f ms, "
              "ratio %.2f (goal 1.5)\n",
              stall / 1e6, all, peer, all / peer);
  return 0;
}
