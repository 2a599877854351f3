// Copies a generated database into a new file with TSQLiteToSQLiteDb (UseTransaction, PreserveRowID)
// and, on the same source in the same run, through the engine's shell in two ways: ATTACH with
// INSERT INTO ... SELECT (indexes after the rows) and ".dump | sqlite3". Prints the three times, then
// compares our copy with the source table by table (row count, every value with its storage class,
// in key order), index by index (index_xinfo), and triggers and views (their SQL once our writer
// formats both). Peak resident memory is taken over our copy alone.
//
//   bench_transfer [--folder DIR] [--mb N] [--runs R] [--no-dump] [--steps] [--wizard]
//
// With --wizard the copy runs between two databases of an open-database list, configured by the
// transfer wizard's launcher from its default choices, twice per run: through the wizard's window on
// the offscreen platform (every log line, progress report and abort check passing the window's
// handlers) and as the bare service with no handler bound; closing line:
// wizard=<through the wizard / bare service> equal=<yes|no>.
//
// The source (about N MB, default 1024) is made in a new folder under DIR (default the system's
// temporary folder) and removed at the end. Each side runs R times (default 1), the best time counts.
// Closing line: copy=<ours / faster shell route> equal=<yes|no> peak_mb=<n>.

#include "BenchCompare.h"
#include "BenchProcess.h"
#include "ComboBox.h"
#include "DataMigration.SQLiteToSQLiteDb.h"
#include "DataTransferWizard.Form.h"
#include "Memo.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.ParserTools.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "UxGuide.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(message));
  std::exit(2);
}

TSQLite3Driver* Driver() { return SQLite3DriverList().SQLite3Driver(); }

void MakeSource(const QString& file, int megabytes) {
  TDLSQLiteDatabase db;
  db.SetSQLite3Driver(Driver());
  db.SetFileName(file);
  db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  const qint64 bytes = qint64(megabytes) * 1024 * 1024;
  // Rows of about 110, 90 and 70 bytes with their indexes; at most 10 million a table.
  const qint64 orders = std::min<qint64>(bytes * 55 / 100 / 150, 10'000'000);
  const qint64 logs = std::min<qint64>(bytes * 30 / 100 / 120, 10'000'000);
  const qint64 pairs = std::min<qint64>(bytes * 15 / 100 / 110, 10'000'000);
  db.Execute(QStringLiteral(
                 "PRAGMA journal_mode = off; PRAGMA synchronous = off; BEGIN;"
                 "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT);"
                 "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id), amount REAL,"
                 " qty INTEGER, note TEXT, code ANY, data BLOB);"
                 "CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT, level INTEGER, msg TEXT);"
                 "CREATE TABLE kv(k TEXT PRIMARY KEY, v ANY, n INTEGER) WITHOUT ROWID;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                 " INSERT INTO customers SELECT i, 'customer ' || i, CASE i % 3 WHEN 0 THEN NULL ELSE 'city' || (i % 97) END FROM n;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                 " INSERT INTO orders SELECT i * 2, 1 + abs(random()) % 100000, abs(random() % 1000000) / 100.0,"
                 " CASE WHEN i % 11 = 0 THEN NULL ELSE i % 50 END, 'note ' || hex(randomblob(8)),"
                 " CASE i % 4 WHEN 0 THEN i WHEN 1 THEN 'c' || i WHEN 2 THEN i * 0.5 ELSE randomblob(4) END,"
                 " CASE WHEN i % 5 = 0 THEN x'' ELSE randomblob(16) END FROM n;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2)"
                 " INSERT INTO log(at, level, msg) SELECT '2026-01-01 00:00:' || (i % 60), i % 5, 'message ' || hex(randomblob(12)) FROM n;"
                 "DELETE FROM log WHERE id % 1000 = 0;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %3)"
                 " INSERT INTO kv SELECT 'key' || hex(randomblob(6)) || i, CASE i % 3 WHEN 0 THEN i WHEN 1 THEN 'v' || i ELSE"
                 " randomblob(8) END, i % 1000 FROM n;"
                 "CREATE INDEX orders_customer ON orders(customer);"
                 "CREATE INDEX orders_amount ON orders(amount DESC, qty);"
                 "CREATE INDEX orders_note ON orders(note COLLATE NOCASE) WHERE qty IS NOT NULL;"
                 "CREATE INDEX log_level ON log(level, at);"
                 "CREATE INDEX log_msg ON log(msg);"
                 "CREATE INDEX kv_n ON kv(n);"
                 "CREATE UNIQUE INDEX kv_v ON kv(n, k);"
                 "CREATE TRIGGER orders_log AFTER INSERT ON orders BEGIN"
                 " INSERT INTO log(at, level, msg) VALUES (datetime('now'), 0, 'order ' || new.id); END;"
                 "CREATE TRIGGER kv_touch AFTER UPDATE OF v ON kv BEGIN UPDATE kv SET n = n + 1 WHERE k = new.k; END;"
                 "CREATE VIEW big_orders AS SELECT o.id, c.name, o.amount FROM orders o JOIN customers c ON c.id = o.customer"
                 " WHERE o.amount > 9000;"
                 "CREATE VIEW levels AS SELECT level, count(*) AS n FROM log GROUP BY level;"
                 "CREATE TRIGGER levels_del INSTEAD OF DELETE ON levels BEGIN DELETE FROM log WHERE level = old.level; END;"
                 "COMMIT;")
                 .arg(orders)
                 .arg(logs)
                 .arg(pairs));
}

// With --steps, each log line of our run is printed with the time since the run began.
bool ShowSteps = false;

class TStepPrinter : public QObject {
public:
  QElapsedTimer Timer;
  void Log(QObject*, const QString& Msg) { std::printf("  %8.2f s  %s\n", Timer.nsecsElapsed() / 1e9, qPrintable(Msg)); }
};

double RunOurs(const QString& source, const QString& target) {
  TDLSQLiteDatabaseExt sourceDb;
  sourceDb.SetSQLite3Driver(Driver());
  sourceDb.SetFileName(source);
  TDLSQLiteMetadata model;
  model.SetDatabase(&sourceDb);
  sourceDb.SetConnected(true);
  TDLSQLiteDatabase dest;
  dest.SetSQLite3Driver(Driver());
  dest.SetFileName(target);
  dest.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());

  QElapsedTimer timer;
  timer.start();
  TSQLiteToSQLiteDb service;
  service.InitGlobalOptions();
  service.Options()->PreserveRowID = true;
  service.SetSourceMetadata(&model);
  service.SetDestDatabase(&dest);
  service.InitDetailOptions();
  TStepPrinter printer;
  printer.Timer.start();
  if (ShowSteps) {
    service.OnLog = TLogEvent(&printer, &TStepPrinter::Log);
    QObject::connect(&dest, &TDLSQLiteDatabase::BeforeExecute, &printer,
                     [&printer](QObject*, const QString& SQL) { printer.Log(nullptr, SQL.left(60).simplified()); });
  }
  service.Execute();
  return timer.nsecsElapsed() / 1e9;
}

double RunShell(const QString& command, const QString& script = QString()) {
  QProcess shell;
  QElapsedTimer timer;
  timer.start();
  shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
  if (!script.isEmpty()) {
    shell.write(script.toUtf8());
  }
  shell.closeWriteChannel();
  if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
    Fail(QStringLiteral("%1 failed: %2").arg(command, QString::fromLocal8Bit(shell.readAllStandardError())));
  return timer.nsecsElapsed() / 1e9;
}

// The shell script of the ATTACH route: tables, their rows (rowids kept), then indexes, the
// sequence numbers, views and triggers, in one transaction.
QString AttachScript(TDLSQLiteDatabase& source, const QString& sourceFile) {
  QStringList tables, indexes, others;
  source.GetValues(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                   tables);
  QString script = QStringLiteral("PRAGMA foreign_keys = off;\nATTACH '%1' AS src;\nBEGIN;\n").arg(sourceFile);
  for (const QString& table : tables) {
    script += source.GetStringValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table)) + ";\n";
    const bool withoutRowID = source.Schema().IsWithoutRowID(table);
    script += withoutRowID ? QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%1;\n").arg(table)
                           : QStringLiteral("INSERT INTO main.%1(rowid, *) SELECT rowid, * FROM src.%1;\n").arg(table);
  }
  // "(rowid, *)" is no SQL: name the columns.
  for (const QString& table : tables) {
    QStringList columns;
    source.Schema().GetDataFieldNamesFromTable(table, columns);
    script.replace(QStringLiteral("INSERT INTO main.%1(rowid, *) SELECT rowid, * FROM src.%1;").arg(table),
                   QStringLiteral("INSERT INTO main.%1(rowid, %2) SELECT rowid, %2 FROM src.%1;").arg(table, columns.join(", ")));
  }
  source.GetValues(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"), indexes);
  for (const QString& sql : indexes)
    script += sql + ";\n";
  script += QStringLiteral("INSERT INTO main.sqlite_sequence SELECT * FROM src.sqlite_sequence;\n");
  source.GetValues(QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('view', 'trigger') ORDER BY type DESC, name"), others);
  for (const QString& sql : others)
    script += sql + ";\n";
  return script + QStringLiteral("COMMIT;\n");
}

// The same copy as RunOurs between two databases of an open-database list (the source current, the
// target the other one), configured by the wizard's launcher from its default choices: through the
// wizard's window with its six handlers, or as the bare service with no handler bound.
double RunOnList(const QString& source, const QString& target, bool throughWizard) {
  {
    TDLSQLiteDatabase dest;
    dest.SetSQLite3Driver(Driver());
    dest.SetFileName(target);
    dest.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  }
  TMetadataList list;
  list.OpenDatabase(target, QStringLiteral("dest"), false, QByteArray());
  list.OpenDatabase(source, QStringLiteral("source"), false, QByteArray());
  TDataTransferWizardForm form;
  form.SetMetadataList(&list);
  form.show();
  form.FTargetSQLiteDatabaseComboBox->setEditText(QStringLiteral("dest"));
  form.FillObjectsTree();
  QElapsedTimer timer;
  if (throughWizard) {
    timer.start();
    form.ExecuteTransfer();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!form.FInProgressLog->toPlainText().contains(QStringLiteral("Data transfer complete")))
      Fail(QStringLiteral("the wizard's run did not complete:\n") + form.FInProgressLog->toPlainText());
    return seconds;
  }
  timer.start();
  TSQLiteToSQLiteDb service;
  form.ConfigureSQLiteTransfer(&service);
  service.OnLog = TLogEvent();
  service.OnProgress = TMigrationProgressEvent();
  service.OnTableProgress = TTableProgressEvent();
  service.OnTransferComplete = TNotifyEvent();
  service.OnTransferError = TTransferErrorEvent();
  service.OnCheckAbort = TCheckAbortEvent();
  service.Execute();
  return timer.nsecsElapsed() / 1e9;
}

int WizardMain(const QString& folder, int megabytes, int runs) {
  UxGuideModuleStart();
  MetadataListModuleStart();
  QTemporaryDir dir(folder + QStringLiteral("/bench_transfer-XXXXXX"));
  if (!dir.isValid())
    Fail(QStringLiteral("cannot make a folder in %1").arg(folder));
  const QString source = dir.filePath(QStringLiteral("source.db"));
  MakeSource(source, megabytes);
  std::printf("source: %.0f MB\n", QFile(source).size() / 1048576.0);
  double bare = 0, wizard = 0;
  const QString copy = dir.filePath(QStringLiteral("bare.db"));
  const QString wizardCopy = dir.filePath(QStringLiteral("wizard.db"));
  for (int i = 0; i < runs; ++i) {
    QFile::remove(copy);
    const double b = RunOnList(source, copy, false);
    std::printf("bare service:                 %7.2f s\n", b);
    bare = i == 0 ? b : std::min(bare, b);
    QFile::remove(wizardCopy);
    const double w = RunOnList(source, wizardCopy, true);
    std::printf("through the wizard's window:  %7.2f s\n", w);
    wizard = i == 0 ? w : std::min(wizard, w);
  }
  const bool equal = CompareDatabaseFiles(source, wizardCopy);
  std::printf("copy through the wizard %.2f s, bare service %.2f s\n", wizard, bare);
  std::printf("wizard=%.2f equal=%s\n", wizard / bare, equal ? "yes" : "no");
  return equal ? 0 : 1;
}


} // namespace

int main(int argc, char** argv) {
  bool wizardRun = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--wizard") == 0)
      wizardRun = true;
  if (wizardRun && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QCoreApplication> application =
      wizardRun ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication& app = *application;
  QString folder = QDir::tempPath();
  int megabytes = 1024;
  int runs = 1;
  bool dump = true;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--no-dump")) {
      dump = false;
      continue;
    }
    if (args[i] == QLatin1String("--steps")) {
      ShowSteps = true;
      continue;
    }
    if (args[i] == QLatin1String("--wizard"))
      continue;
    if (i + 1 >= args.size())
      Fail(QStringLiteral("option %1 needs a value").arg(args[i]));
    if (args[i] == QLatin1String("--folder"))
      folder = args[++i];
    else if (args[i] == QLatin1String("--mb"))
      megabytes = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--runs"))
      runs = std::max(1, args[++i].toInt());
    else
      Fail(QStringLiteral("unknown option %1").arg(args[i]));
  }

  TaskPoolModuleStart();
  AsyncModuleStart();
  SQLiteMetadataModuleStart();
  DataMigrationModuleStart();
  if (!Driver()->sqlite3drv_load_library(cSystemSQLiteLibrary))
    Fail(Driver()->LastLoadError());
  if (wizardRun)
    return WizardMain(folder, megabytes, runs);

  QTemporaryDir dir(folder + QStringLiteral("/bench_transfer-XXXXXX"));
  if (!dir.isValid())
    Fail(QStringLiteral("cannot make a folder in %1").arg(folder));
  const QString source = dir.filePath(QStringLiteral("source.db"));
  QElapsedTimer timer;
  timer.start();
  MakeSource(source, megabytes);
  const double sizeMb = QFile(source).size() / 1048576.0;
  std::printf("source: %.0f MB, made in %.1f s\n", sizeMb, timer.nsecsElapsed() / 1e9);

  QString attachScript;
  {
    const auto db = OpenBenchDatabase(source);
    attachScript = AttachScript(*db, source);
  }

  double ours = 0, attach = 0, dumped = 0;
  long peak = 0;
  const QString copy = dir.filePath(QStringLiteral("ours.db"));
  for (int i = 0; i < runs; ++i) {
    QFile::remove(copy);
    ResetPeak();
    const double run = RunOurs(source, copy);
    peak = std::max(peak, PeakMb());
    std::printf("TSQLiteToSQLiteDb:        %7.2f s  peak %ld MB\n", run, PeakMb());
    ours = i == 0 ? run : std::min(ours, run);

    const QString attached = dir.filePath(QStringLiteral("attach.db"));
    QFile::remove(attached);
    const double a = RunShell(QStringLiteral("sqlite3 '%1'").arg(attached), attachScript);
    std::printf("sqlite3 ATTACH + INSERT:  %7.2f s\n", a);
    attach = i == 0 ? a : std::min(attach, a);
    QFile::remove(attached);

    if (dump) {
      const QString dumpedFile = dir.filePath(QStringLiteral("dump.db"));
      QFile::remove(dumpedFile);
      const double d = RunShell(QStringLiteral("sqlite3 '%1' .dump | sqlite3 '%2'").arg(source, dumpedFile));
      std::printf("sqlite3 .dump | sqlite3:  %7.2f s\n", d);
      dumped = i == 0 ? d : std::min(dumped, d);
      QFile::remove(dumpedFile);
    }
  }
  const double peer = dump ? std::min(attach, dumped) : attach;
  timer.restart();
  const bool equal = CompareDatabaseFiles(source, copy);
  std::printf("compared in %.1f s\n", timer.nsecsElapsed() / 1e9);
  std::printf("copy of %.0f MB: ours %.2f s, ATTACH route %.2f s, dump route %s s\n", sizeMb, ours, attach,
              dump ? qPrintable(QString::number(dumped, 'f', 2)) : "-");
  std::printf("copy=%.2f equal=%s peak_mb=%ld\n", ours / peer, equal ? "yes" : "no", peak);
  return equal ? 0 : 1;
}
