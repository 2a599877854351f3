// Times of the schema model, one section per subject, each closing with its figures beside a peer's
// on the same data and the ratio:
//
//   generated-sql   a designer keystroke: GeneratedSQL rebuilt after each single property change of a
//                   200-column table, against the time the engine's sqlite3_prepare_v2 and the
//                   grammar parser take for the same CREATE TABLE text (goal: under 5 ms a change)
//   dependency-sort SortMetadataObjects over 2,000 and 4,000 chained views (goal: linear growth,
//                   twice the views in about twice the time)
//
//   connection      listing every table of a generated file (3,000 tables, 3,000 indexes, 500 views,
//                   500 triggers, FTS5 and R*Tree tables) with its fields and indexes through the
//                   connection, against "sqlite3 FILE .schema" and a Python loop over pragma
//                   table_info / index_list on the same file (goal: within 2x of the Python loop)
//
//   model           the schema model on the same generated file: opening it (a full refresh: every
//                   schema table read, every CREATE text parsed into items) against "sqlite3 FILE
//                   .schema" (goal: within 3x); the refresh after one CREATE INDEX against a full
//                   refresh (goal: under a tenth); the whole-schema script of 2,000 and 4,000 chained
//                   views (goal: linear growth)
//   background-count
//                   a row count of each of 3,000 tables through the extended connection's four query
//                   queues, against a Python loop of "select count(*)" on one connection; the main
//                   thread's event loop keeps turning meanwhile (goals: longest gap between its ticks
//                   under 50 ms; the first pass after opening within 1.5x of the Python loop)
//
//   open-database   TMetadataList::OpenDatabase of the same generated file (connection, query-queue
//                   workers, file watches, schema model read whole) against "sqlite3 FILE .schema"
//                   (goal: within 3x)
//
//   summary         the schema tab's summary text (GetSchemaText) of the same generated file, its model
//                   already read, against "sqlite3 FILE .schema" (goal: within 2x; the text is written on
//                   the main thread after every change of the selected database)
//
//   delete-chain    the delete command's work (everything after its question) on 1,000 and on 2,000
//                   tables that form one foreign-key chain, selected from the last child to the first
//                   parent, the schema model refreshed after it; against the sqlite3 shell running the
//                   same DROP statements in the right order in one transaction (goals: 2,000 tables in
//                   at most 2.5x the time of 1,000; at most 3x the shell)
//
// The closing line repeats the ratios with goals of the schema snapshot work: OpenDatabase to
// "sqlite3 .schema", the refresh after one CREATE INDEX to a full refresh, the first background count
// pass to the Python loop.
//
//   bench_schema [SECTION...]     (all sections when none is named)

#include "BenchModules.h"
#include "Binding.Action.h"
#include "Binding.ActionHandlers.Forms.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.DriverHack.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLGen.h"
#include "SchemaObjects.h"
#include "SchemaText.h"
#include "System.Async.h"
#include "System.TaskPool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The ratios of the closing line; negative while their section has not run.
double GOpenRatio = -1;
double GRefreshRatio = -1;
double GCountRatio = -1;
double GSummaryRatio = -1;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// ---- generated-sql ---------------------------------------------------------------------------

std::unique_ptr<TSQLiteTableInfo> WideTable(int Columns) {
  auto table = std::make_unique<TSQLiteTableInfo>();
  table->BeginUpdate();
  table->SetTableName(QStringLiteral("wide"));
  const char* types[] = {"INTEGER", "TEXT", "REAL", "VARCHAR", "BLOB", "NUMERIC"};
  for (int i = 0; i < Columns; ++i) {
    auto field = std::make_unique<TSQLiteFieldInfo>();
    field->SetFieldName(QStringLiteral("column_%1").arg(i));
    field->SetSQLType(QString::fromLatin1(types[i % 6]));
    if (i % 6 == 3)
      field->SetSize(QStringLiteral("100"));
    field->SetNotNull(i % 3 == 0);
    if (i % 5 == 0)
      field->SetDefaultValue(QStringLiteral("0"));
    if (i % 7 == 0)
      field->SetCollateValue(QStringLiteral("NOCASE"));
    table->Fields()->Add(field.release());
  }
  auto key = std::make_unique<TSQLitePrimaryKeyFieldInfo>();
  key->SetFieldName(QStringLiteral("column_0"));
  table->PrimaryKeyColumns()->Add(key.release());
  for (int i = 0; i < 3; ++i) {
    auto index = std::make_unique<TSQLiteIndexInfo>();
    index->SetIndexName(QStringLiteral("ix_%1").arg(i));
    auto column = std::make_unique<TSQLiteIndexFieldInfo>();
    column->SetFieldName(QStringLiteral("column_%1").arg(i + 1));
    index->IndexFields()->Add(column.release());
    table->Indexes()->Add(index.release());
  }
  table->EndUpdate();
  return table;
}

// Prepares Text Count times; the median in milliseconds, or -1 without an engine.
double EnginePrepareTime(const QString& Text, int Count) {
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(DefaultSQLiteLibrary())) {
    std::fprintf(stderr, "engine not loaded: %s\n", qPrintable(driver->LastLoadError()));
    return -1;
  }
  sqlite3* db = nullptr;
  driver->sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const QByteArray text = Text.toUtf8();
  std::vector<double> times;
  QElapsedTimer timer;
  for (int i = 0; i < Count; ++i) {
    sqlite3_stmt* stmt = nullptr;
    timer.start();
    driver->sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr);
    driver->sqlite3_finalize(stmt);
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  driver->sqlite3_close(db);
  return Median(times);
}

void BenchGeneratedSQL() {
  constexpr int columns = 200;
  constexpr int changes = 400;
  auto table = WideTable(columns);
  // Each change is one property of one column, as the object editor sets it: a rename, a type, a
  // NOT NULL flag or a default, spread over the table.
  std::vector<std::function<void(int)>> edits = {
      [&](int i) { table->Fields()->Items(i % columns)->SetFieldName(QStringLiteral("renamed_%1").arg(i)); },
      [&](int i) {
        table->Fields()->Items(i % columns)->SetSQLType(i % 2 ? QStringLiteral("TEXT") : QStringLiteral("INT"));
      },
      [&](int i) { table->Fields()->Items(i % columns)->SetNotNull(i % 4 < 2); },
      [&](int i) { table->Fields()->Items(i % columns)->SetDefaultValue(QString::number(i)); },
  };
  // One untimed change first: the first rebuild also pays for first-use set-up (keyword list,
  // allocator), which no later keystroke does.
  edits[3](0);
  std::vector<double> times;
  QElapsedTimer timer;
  for (int i = 0; i < changes; ++i) {
    timer.start();
    edits[i % edits.size()](i * 7);
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  const double perChange = Median(times);
  const double worst = *std::max_element(times.begin(), times.end());
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const double p99 = sorted[sorted.size() * 99 / 100];

  const QString createTable = GetCreateTableSQL(table.get(), false);
  const double engine = EnginePrepareTime(createTable, 50);
  std::vector<double> parseTimes;
  for (int i = 0; i < 20; ++i) {
    timer.start();
    ParseStatement(createTable);
    parseTimes.push_back(timer.nsecsElapsed() / 1e6);
  }
  const double parser = Median(parseTimes);
  std::printf("generated-sql: %d-column table, %d single changes, script %lld characters\n", columns, changes,
              static_cast<long long>(table->GeneratedSQL().size()));
  std::printf("generated-sql: GeneratedSQL per change %.3f ms (median), %.3f ms (99th percentile), %.3f ms "
              "(worst), goal < 5 ms: %s\n",
              perChange, p99, worst, p99 < 5 ? "met" : "NOT met");
  std::printf("generated-sql: peer engine sqlite3_prepare_v2 of the CREATE TABLE %.3f ms, grammar parser %.3f ms; "
              "ratio to engine %.1f, to parser %.2f\n",
              engine, parser, engine > 0 ? perChange / engine : 0.0, parser > 0 ? perChange / parser : 0.0);
}

// ---- dependency-sort -------------------------------------------------------------------------

// Count views where view k reads view k + 1: name order is the reverse of the order needed.
std::unique_ptr<TBaseViewInfoList> ViewChain(int Count) {
  auto list = std::make_unique<TBaseViewInfoList>();
  for (int k = 0; k < Count; ++k) {
    auto view = std::make_unique<TSQLiteViewInfo>();
    view->SetViewName(QStringLiteral("v%1").arg(k, 5, 10, QLatin1Char('0')));
    list->Add(view.release());
  }
  for (int k = 0; k + 1 < Count; ++k)
    list->Items(k)->References()->Add(list->Items(k + 1));
  return list;
}

double SortTime(int Count, bool& Ordered) {
  std::vector<double> times;
  for (int run = 0; run < 21; ++run) {
    auto views = ViewChain(Count);
    QElapsedTimer timer;
    timer.start();
    const bool acyclic = SortMetadataObjects(*views);
    times.push_back(timer.nsecsElapsed() / 1e6);
    Ordered = acyclic && views->Items(0)->ViewName() == QStringLiteral("v%1").arg(Count - 1, 5, 10, QLatin1Char('0'));
  }
  // The fastest run: the machine is shared, and the least disturbed run shows the growth best.
  return *std::min_element(times.begin(), times.end());
}

void BenchDependencySort() {
  bool ordered2000 = false, ordered4000 = false;
  const double time2000 = SortTime(2000, ordered2000);
  const double time4000 = SortTime(4000, ordered4000);
  std::printf("dependency-sort: 2000 chained views %.3f ms (%s), 4000 %.3f ms (%s), fastest of 21 runs\n", time2000,
              ordered2000 ? "ordered" : "WRONG ORDER", time4000, ordered4000 ? "ordered" : "WRONG ORDER");
  std::printf("dependency-sort: growth ratio 4000/2000 = %.2f (linear: about 2)\n",
              time2000 > 0 ? time4000 / time2000 : 0.0);
}

// ---- connection ------------------------------------------------------------------------------

void MakeSchemaFile(TDLSQLiteDatabase& Db) {
  QString script = QStringLiteral("begin;\n");
  for (int i = 0; i < 3000; ++i) {
    script += QStringLiteral("create table tab_%1(id integer primary key, name varchar(40) not null, amount "
                             "decimal(10,2), created datetime default current_timestamp, note text);\n")
                  .arg(i);
    script += QStringLiteral("create index ix_%1 on tab_%1(name, amount);\n").arg(i);
  }
  for (int i = 0; i < 500; ++i) {
    script += QStringLiteral("create view view_%1 as select id, name from tab_%1;\n").arg(i);
    script += QStringLiteral("create trigger trg_%1 after insert on tab_%1 begin select 1; end;\n").arg(i);
  }
  for (int i = 0; i < 10; ++i) {
    script += QStringLiteral("create virtual table fts_%1 using fts5(title, body);\n").arg(i);
    script += QStringLiteral("create virtual table rt_%1 using rtree(id, x0, x1, y0, y1);\n").arg(i);
  }
  script += QStringLiteral("commit;\n");
  Db.Execute(script);
}

// Lists every table with its fields and indexes; answers the number of columns seen.
// The generated schema of MakeSchemaFile in a new file; the engine it was made with, or none when no
// engine loads.
TSQLite3Driver* CreateSchemaFile(const QString& FileName) {
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(DefaultSQLiteLibrary())) {
    std::fprintf(stderr, "engine not loaded: %s\n", qPrintable(driver->LastLoadError()));
    return nullptr;
  }
  TDLSQLiteDatabase maker;
  maker.SetSQLite3Driver(driver);
  maker.SetFileName(FileName);
  maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  MakeSchemaFile(maker);
  return driver;
}

int ListThroughConnection(TDLSQLiteDatabase& Db) {
  QStringList tables;
  Db.Schema().GetTableNames(QStringLiteral("main"), tables, false, false, false);
  int columns = 0;
  TFieldRecordArray fields;
  TIndexRecordArray indexes;
  for (const QString& table : tables) {
    Db.Schema().GetFields(table, fields);
    Db.Schema().GetIndexes(table, indexes);
    columns += static_cast<int>(fields.size());
  }
  return columns;
}

// Milliseconds of a process run; -1 when it cannot run.
double ProcessTime(const QString& Program, const QStringList& Arguments, QByteArray* Output = nullptr) {
  QProcess process;
  QElapsedTimer timer;
  timer.start();
  process.start(Program, Arguments);
  if (!process.waitForStarted() || !process.waitForFinished(120000) || process.exitCode() != 0)
    return -1;
  const double time = timer.nsecsElapsed() / 1e6;
  if (Output)
    *Output = process.readAllStandardOutput();
  return time;
}

void BenchConnection() {
  QTemporaryDir dir;
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(DefaultSQLiteLibrary())) {
    std::fprintf(stderr, "engine not loaded: %s\n", qPrintable(driver->LastLoadError()));
    return;
  }
  const QString file = dir.filePath(QStringLiteral("schema.db"));
  TDLSQLiteDatabase db;
  db.SetSQLite3Driver(driver);
  db.SetFileName(file);
  db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  MakeSchemaFile(db);
  db.SetConnected(false);
  db.SetConnected(true);

  std::vector<double> ours;
  int columns = 0;
  QElapsedTimer timer;
  for (int run = 0; run < 5; ++run) {
    timer.start();
    columns = ListThroughConnection(db);
    ours.push_back(timer.nsecsElapsed() / 1e6);
  }

  std::vector<double> shell;
  for (int run = 0; run < 5; ++run)
    shell.push_back(ProcessTime(QStringLiteral("sqlite3"), {file, QStringLiteral(".schema")}));

  // The loop's own time, printed by the script: the interpreter's start is not part of it.
  const QString script = QStringLiteral("import sqlite3, sys, time\n"
                                        "c = sqlite3.connect(sys.argv[1])\n"
                                        "best = None\n"
                                        "for run in range(5):\n"
                                        "    t = time.perf_counter()\n"
                                        "    n = 0\n"
                                        "    for (name,) in c.execute(\"select name from sqlite_master where type = "
                                        "'table' and name not like 'sqlite!_%' escape '!'\").fetchall():\n"
                                        "        q = '\"' + name.replace('\"', '\"\"') + '\"'\n"
                                        "        n += len(c.execute('pragma table_info(' + q + ')').fetchall())\n"
                                        "        c.execute('pragma index_list(' + q + ')').fetchall()\n"
                                        "    e = (time.perf_counter() - t) * 1000\n"
                                        "    best = e if best is None or e < best else best\n"
                                        "print(best, n)\n");
  QByteArray output;
  const double pythonRun = ProcessTime(QStringLiteral("python3"), {QStringLiteral("-c"), script, file}, &output);
  const QList<QByteArray> parts = output.trimmed().split(' ');
  const double python = pythonRun < 0 || parts.isEmpty() ? -1 : parts.first().toDouble();

  const double best = *std::min_element(ours.begin(), ours.end());
  const double bestShell = *std::min_element(shell.begin(), shell.end());
  std::printf("connection: %d columns of every table with fields and indexes: %.1f ms (fastest of 5)\n", columns, best);
  std::printf("connection: sqlite3 FILE .schema %.1f ms (process, fastest of 5); Python loop over table_info / "
              "index_list %.1f ms (fastest of 5, %s columns)\n",
              bestShell, python, parts.size() > 1 ? parts.at(1).constData() : "?");
  std::printf("connection: ratio to the Python loop %.2f (goal: at most 2), to sqlite3 .schema %.2f\n",
              python > 0 ? best / python : 0.0, bestShell > 0 ? best / bestShell : 0.0);
}

// ---- model -----------------------------------------------------------------------------------

// Count views where view k reads view k + 1, as the model holds them after a refresh.
double ScriptTime(int Count, int& Length) {
  std::vector<double> times;
  for (int run = 0; run < 7; ++run) {
    TDLSQLiteMetadata model;
    for (int k = 0; k < Count; ++k) {
      auto view = std::make_unique<TSQLiteViewInfo>();
      const QString name = QStringLiteral("v%1").arg(k, 5, 10, QLatin1Char('0'));
      const QString query = k + 1 < Count ? QStringLiteral("SELECT x FROM v%1").arg(k + 1, 5, 10, QLatin1Char('0'))
                                          : QStringLiteral("SELECT 1 AS x");
      view->SetViewName(name);
      view->SetSQL(QStringLiteral("CREATE VIEW ") + name + QStringLiteral(" AS ") + query);
      view->SetAsClause(query);
      model.Views()->Add(view.release());
    }
    QElapsedTimer timer;
    timer.start();
    model.RefreshReferences();
    Length = static_cast<int>(model.BuildDDL().size());
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  return *std::min_element(times.begin(), times.end());
}

void BenchModel() {
  PropertyConvertersModuleStart();
  PropertyBindingModuleStart();
  ActionBindingModuleStart();
  ActionHandlersFormsModuleStart();
  SQLiteMetadataModuleStart();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("schema.db"));
  TSQLite3Driver* driver = CreateSchemaFile(file);
  if (!driver)
    return;
  TDLSQLiteDatabaseExt db;
  db.SetSQLite3Driver(driver);
  db.SetFileName(file);
  TDLSQLiteMetadata model;
  model.SetDatabase(&db);
  QElapsedTimer timer;
  timer.start();
  db.SetConnected(true);
  const double open = timer.nsecsElapsed() / 1e6;

  // A full refresh: the cleared model counts every object as added.
  std::vector<double> full;
  for (int run = 0; run < 3; ++run) {
    model.Clear();
    timer.start();
    model.Refresh();
    full.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::vector<double> incremental;
  for (int run = 0; run < 5; ++run) {
    model.BeginUpdate();
    db.Execute(QStringLiteral("create index bench_ix_%1 on tab_%1(note)").arg(run));
    timer.start();
    model.Refresh();
    incremental.push_back(timer.nsecsElapsed() / 1e6);
    model.EndUpdate();
  }
  std::vector<double> shell;
  for (int run = 0; run < 5; ++run)
    shell.push_back(ProcessTime(QStringLiteral("sqlite3"), {file, QStringLiteral(".schema")}));
  const double bestFull = *std::min_element(full.begin(), full.end());
  const double bestIncremental = *std::min_element(incremental.begin(), incremental.end());
  const double bestShell = *std::min_element(shell.begin(), shell.end());
  std::printf("model: %d tables, %d views, %d virtual tables, %d indexes, %d triggers\n", model.Tables()->Count(),
              model.Views()->Count(), model.VirtualTables()->Count(), model.IndexCount(), model.TriggerCount());
  std::printf("model: opening (connect and first refresh) %.1f ms; full refresh %.1f ms (fastest of 3); sqlite3 FILE "
              ".schema %.1f ms (process, fastest of 5)\n",
              open, bestFull, bestShell);
  std::printf("model: ratio of the full refresh to sqlite3 .schema %.2f (goal: at most 3)\n",
              bestShell > 0 ? bestFull / bestShell : 0.0);
  GRefreshRatio = bestFull > 0 ? bestIncremental / bestFull : 0.0;
  std::printf("model: refresh after one CREATE INDEX %.2f ms (fastest of 5); ratio to the full refresh %.3f (goal: "
              "under 0.1)\n",
              bestIncremental, GRefreshRatio);
  int length2000 = 0, length4000 = 0;
  const double script2000 = ScriptTime(2000, length2000);
  const double script4000 = ScriptTime(4000, length4000);
  std::printf("model: whole-schema script of 2000 chained views %.2f ms (%d characters), 4000 %.2f ms (%d), fastest "
              "of 7\n",
              script2000, length2000, script4000, length4000);
  std::printf("model: script growth ratio 4000/2000 = %.2f (linear: about 2)\n",
              script2000 > 0 ? script4000 / script2000 : 0.0);
  model.SetDatabase(nullptr);
}

// ---- background-count ------------------------------------------------------------------------

TSQLite3Driver* LoadedEngine() {
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(DefaultSQLiteLibrary()))
    std::fprintf(stderr, "engine not loaded: %s\n", qPrintable(driver->LastLoadError()));
  return driver->DriverLoaded() ? driver : nullptr;
}

// Python's own time for the loop, without the interpreter's start; -1 when it fails.
double PythonCountLoop(const QString& FileName) {
  const QString code =
      QStringLiteral("import sqlite3, sys, time\n"
                     "c = sqlite3.connect(sys.argv[1])\n"
                     "names = [r[0] for r in c.execute(\"select name from sqlite_master where type = 'table'\")]\n"
                     "start = time.perf_counter()\n"
                     "total = 0\n"
                     "for n in names:\n"
                     "    total += c.execute('select count(*) from \"%s\"' % n).fetchone()[0]\n"
                     "print(time.perf_counter() - start, total)\n");
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), code, FileName});
  if (!python.waitForFinished(600000) || python.exitCode() != 0)
    return -1;
  return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char(' ')).value(0).toDouble() * 1000;
}

void BenchBackgroundCount() {
  constexpr int tables = 3000;
  TSQLite3Driver* driver = LoadedEngine();
  if (!driver)
    return;
  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("tables.db"));
  qint64 expectedRows = 0;
  {
    sqlite3* db = nullptr;
    driver->sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString script = QStringLiteral("begin;");
    for (int t = 0; t < tables; ++t) {
      const int rows = 50 + (t % 10) * 50;
      expectedRows += rows;
      script += QStringLiteral("create table t%1(a integer primary key, b text);"
                               "insert into t%1(b) select printf('row %%d of %1', value) from "
                               "(with recursive n(value) as (select 1 union all select value + 1 from n "
                               "limit %2) select value from n);")
                    .arg(t)
                    .arg(rows);
    }
    script += QStringLiteral("commit;");
    char* error = nullptr;
    if (driver->sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
      std::fprintf(stderr, "background-count: %s\n", error ? error : "failed");
    driver->sqlite3_free(error);
    driver->sqlite3_close(db);
  }

  // The file is read once before either side is timed, so both find it in the page cache.
  PythonCountLoop(fileName);

  TDLSQLiteDatabaseExt db;
  db.SetSQLite3Driver(driver);
  db.SetFileName(fileName);
  db.SetConnected(true);
  QStringList names;
  db.GetValues(QStringLiteral("select name from sqlite_master where type = 'table'"), names);

  // The first pass starts right after the connection opened, as the record counter does: the
  // workers read the schema and every page cold. The second pass finds them warm.
  struct TPass {
    double Total = 0;
    double HandedIn = 0;
    qint64 Rows = 0;
    qint64 LongestGap = 0;
  };
  const auto countAll = [&] {
    TPass pass;
    QEventLoop loop;
    int handled = 0;
    QElapsedTimer tick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { pass.LongestGap = std::max(pass.LongestGap, tick.restart()); });
    QElapsedTimer timer;
    timer.start();
    tick.start();
    ticker.start();
    for (const QString& name : names)
      db.RunAsyncTask(
          std::make_unique<TQueryTask>(QStringLiteral("select count(*) from ") + name, [&](TThreadTask* sender) {
            pass.Rows += static_cast<TQueryTask*>(sender)->Result().toLongLong();
            if (++handled == names.size())
              loop.quit();
          }));
    pass.HandedIn = timer.nsecsElapsed() / 1e6;
    if (handled < names.size())
      loop.exec();
    pass.Total = timer.nsecsElapsed() / 1e6;
    pass.LongestGap = std::max(pass.LongestGap, tick.elapsed());
    return pass;
  };
  const TPass cold = countAll();
  const TPass warm = countAll();
  db.SetConnected(false);

  const double python = PythonCountLoop(fileName);
  std::printf("background-count: %lld tables, %lld and %lld rows counted (%s); handing in all tasks took %.1f ms\n",
              static_cast<long long>(names.size()), static_cast<long long>(cold.Rows),
              static_cast<long long>(warm.Rows),
              cold.Rows == expectedRows && warm.Rows == expectedRows ? "right" : "WRONG", cold.HandedIn);
  const qint64 longestGap = std::max(cold.LongestGap, warm.LongestGap);
  std::printf("background-count: longest gap between main-thread ticks %lld ms, goal < 50 ms: %s\n",
              static_cast<long long>(longestGap), longestGap < 50 ? "met" : "NOT met");
  GCountRatio = python > 0 ? cold.Total / python : 0.0;
  std::printf("background-count: four query queues, first pass after opening %.1f ms, second pass %.1f ms; "
              "peer Python loop on one connection %.1f ms; ratio %.2f (first, goal: at most 1.5), %.2f (second)\n",
              cold.Total, warm.Total, python, GCountRatio, python > 0 ? warm.Total / python : 0.0);
}

// ---- open-database -------------------------------------------------------------------------------

void BenchOpenDatabase() {
  StartBindingBenchModules();
  SQLiteMetadataModuleStart();
  MetadataListModuleStart();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("schema.db"));
  TSQLite3Driver* driver = CreateSchemaFile(file);
  if (!driver)
    return;
  // The three are timed in turns, run by run: on a shared machine whose load comes and goes, each
  // side's fastest run then comes from the same stretch of time.
  std::vector<double> open;
  std::vector<double> bare;
  std::vector<double> shell;
  int tables = 0;
  for (int run = 0; run < 5; ++run) {
    {
      TMetadataList list;
      QElapsedTimer timer;
      timer.start();
      list.OpenDatabase(file, QStringLiteral("schema"), false, QByteArray());
      open.push_back(timer.nsecsElapsed() / 1e6);
      tables = list.CurrentMetadata()->Tables()->Count();
    }
    {
      TDLSQLiteDatabaseExt db;
      db.SetSQLite3Driver(driver);
      db.SetFileName(file);
      TDLSQLiteMetadata model;
      model.SetDatabase(&db);
      QElapsedTimer timer;
      timer.start();
      db.SetConnected(true);
      bare.push_back(timer.nsecsElapsed() / 1e6);
      model.SetDatabase(nullptr);
    }
    shell.push_back(ProcessTime(QStringLiteral("sqlite3"), {file, QStringLiteral(".schema")}));
  }
  const double bestOpen = *std::min_element(open.begin(), open.end());
  const double bestShell = *std::min_element(shell.begin(), shell.end());
  std::printf("open-database: OpenDatabase of %d tables (connection, workers, watches, schema model) %.1f ms (fastest "
              "of 5); sqlite3 FILE .schema %.1f ms (process, fastest of 5)\n",
              tables, bestOpen, bestShell);
  const double bestBare = *std::min_element(bare.begin(), bare.end());
  std::printf("open-database: of which a bare connection and model connecting %.1f ms (fastest of 5); the list's own "
              "share %.1f ms\n",
              bestBare, bestOpen - bestBare);
  GOpenRatio = bestShell > 0 ? bestOpen / bestShell : 0.0;
  std::printf("open-database: ratio to sqlite3 .schema %.2f (goal: at most 3)\n", GOpenRatio);
}

// ---- summary ---------------------------------------------------------------------------------

void BenchSummary() {
  SQLiteMetadataModuleStart();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("schema.db"));
  TSQLite3Driver* driver = CreateSchemaFile(file);
  if (!driver)
    return;
  TDLSQLiteDatabaseExt db;
  db.SetSQLite3Driver(driver);
  db.SetFileName(file);
  db.SetAliasName(QStringLiteral("schema"));
  TDLSQLiteMetadata model;
  model.SetDatabase(&db);
  db.SetConnected(true);
  std::vector<double> ours;
  qsizetype length = 0;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer timer;
    timer.start();
    length = GetSchemaText(&model).size();
    ours.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::vector<double> shell;
  QByteArray output;
  for (int run = 0; run < 5; ++run)
    shell.push_back(ProcessTime(QStringLiteral("sqlite3"), {file, QStringLiteral(".schema")}, &output));
  const double best = *std::min_element(ours.begin(), ours.end());
  const double bestShell = *std::min_element(shell.begin(), shell.end());
  std::printf("summary: GetSchemaText of %d tables, %d views, %d virtual tables: %.1f ms (fastest of 5), %lld "
              "characters\n",
              model.Tables()->Count(), model.Views()->Count(), model.VirtualTables()->Count(), best,
              static_cast<long long>(length));
  std::printf("summary: peer sqlite3 FILE .schema %.1f ms (process, fastest of 5), %lld bytes\n", bestShell,
              static_cast<long long>(output.size()));
  GSummaryRatio = bestShell > 0 ? best / bestShell : 0.0;
  std::printf("summary: ratio to sqlite3 .schema (goal: at most 2) summary=%.2f\n", GSummaryRatio);
  model.SetDatabase(nullptr);
}

// ---- delete-chain ------------------------------------------------------------------------------

// A file of Count tables, each after the first referencing the one before it.
bool CreateChainFile(const QString& File, int Count) {
  TDLSQLiteDatabase maker;
  maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  maker.SetFileName(File);
  maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  QString script = QStringLiteral("begin; create table t0(id integer primary key);");
  for (int i = 1; i < Count; ++i)
    script += QStringLiteral("create table t%1(id integer primary key, p references t%2(id));").arg(i).arg(i - 1);
  maker.Execute(script + QStringLiteral("commit;"));
  return true;
}

// Milliseconds of the delete command's work on a fresh copy of Source.
double OurDelete(const QString& Source, const QString& File, int Count) {
  QFile::remove(File);
  QFile::copy(Source, File);
  TDLSQLiteDatabaseExt db;
  db.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  db.SetFileName(File);
  TDLSQLiteMetadata model;
  model.SetDatabase(&db);
  db.SetConnected(true);
  // The selection: the last child first.
  QList<QObject*> selection;
  for (int i = Count - 1; i >= 0; --i) {
    TMetadataBaseItem* item = nullptr;
    if (model.FindObject(QStringLiteral("t%1").arg(i), item))
      selection.append(item);
  }
  QElapsedTimer timer;
  timer.start();
  TDropList objects(selection);
  DeleteSchemaObjects(&db, objects);
  const double time = timer.nsecsElapsed() / 1e6;
  if (model.UserTables()->Count() != 0)
    std::fprintf(stderr, "delete chain: %d tables left\n", model.UserTables()->Count());
  model.SetDatabase(nullptr);
  return time;
}

double ShellDelete(const QString& Source, const QString& File, const QString& Script) {
  QFile::remove(File);
  QFile::copy(Source, File);
  return ProcessTime(QStringLiteral("sqlite3"), {File, QStringLiteral(".read ") + Script});
}

void BenchDeleteChain() {
  SQLiteMetadataModuleStart();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(DefaultSQLiteLibrary())) {
    std::fprintf(stderr, "engine not loaded: %s\n", qPrintable(driver->LastLoadError()));
    return;
  }
  QTemporaryDir dir;
  double best[2] = {0, 0};
  double shellBest = 0;
  double shellTimes[2] = {0, 0};
  const int counts[2] = {1000, 2000};
  for (int k = 0; k < 2; ++k) {
    const int count = counts[k];
    const QString source = dir.filePath(QStringLiteral("chain-%1.db").arg(count));
    const QString file = dir.filePath(QStringLiteral("work.db"));
    CreateChainFile(source, count);
    std::vector<double> ours;
    for (int run = 0; run < 5; ++run)
      ours.push_back(OurDelete(source, file, count));
    best[k] = *std::min_element(ours.begin(), ours.end());
    std::printf("delete chain: %d tables, delete command %.1f ms (fastest of 5)\n", count, best[k]);
    {
      const QString script = dir.filePath(QStringLiteral("drop.sql"));
      QFile out(script);
      if (!out.open(QIODevice::WriteOnly))
        return;
      out.write("begin;\n");
      for (int i = count - 1; i >= 0; --i)
        out.write(QStringLiteral("drop table t%1;\n").arg(i).toUtf8());
      out.write("commit;\n");
      out.close();
      std::vector<double> shell;
      for (int run = 0; run < 5; ++run)
        shell.push_back(ShellDelete(source, file, script));
      shellBest = *std::min_element(shell.begin(), shell.end());
      shellTimes[k] = shellBest;
      std::printf("delete chain: peer sqlite3 shell, %d DROP TABLE in one transaction %.1f ms (process, fastest of 5)\n",
                  count, shellBest);
    }
  }
  const double growth = best[0] > 0 ? best[1] / best[0] : 0.0;
  const double shell = shellTimes[1] > 0 ? best[1] / shellTimes[1] : 0.0;
  std::printf("delete chain: the shell's own growth %.2f\n", shellTimes[0] > 0 ? shellTimes[1] / shellTimes[0] : 0.0);
  std::printf("delete chain: growth %.2f (goal 2.5), shell %.2f (goal 3)\n", growth, shell);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SQLiteMetadataItemsModuleStart();
  SQLite3DriverHackModuleStart();
  TaskPoolModuleStart();
  AsyncModuleStart();
  const QStringList wanted = app.arguments().mid(1);
  const std::vector<std::pair<QString, std::function<void()>>> sections = {
      {QStringLiteral("generated-sql"), BenchGeneratedSQL},
      {QStringLiteral("dependency-sort"), BenchDependencySort},
      {QStringLiteral("connection"), BenchConnection},
      {QStringLiteral("model"), BenchModel},
      {QStringLiteral("background-count"), BenchBackgroundCount},
      {QStringLiteral("open-database"), BenchOpenDatabase},
      {QStringLiteral("summary"), BenchSummary},
      {QStringLiteral("delete-chain"), BenchDeleteChain},
  };
  for (const auto& [name, run] : sections)
    if (wanted.isEmpty() || wanted.contains(name))
      run();
  const auto ratio = [](double value, const char* format) {
    return value < 0 ? std::string("not run") : QString::asprintf(format, value).toStdString();
  };
  std::printf("bench_schema: OpenDatabase / sqlite3 .schema %s (goal: at most 3); refresh after one CREATE INDEX / "
              "full refresh %s (goal: under 0.1); first background count pass / Python loop %s (goal: at most "
              "1.5); summary text / sqlite3 .schema %s (goal: at most 2)\n",
              ratio(GOpenRatio, "%.2f").c_str(), ratio(GRefreshRatio, "%.3f").c_str(),
              ratio(GCountRatio, "%.2f").c_str(), ratio(GSummaryRatio, "%.2f").c_str());
  AsyncModuleStop();
  TaskPoolModuleStop();
  return 0;
}
