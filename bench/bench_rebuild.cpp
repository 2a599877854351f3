// Times of a table rebuild through the table designer, each beside the sqlite3 shell on a copy of the
// same file in the same run:
//
//   rebuild      a 1,000,000-row table with two indexes and a trigger, referenced by a 100,000-row
//                table, foreign keys on: one column added in the editor and EditorApply (the script,
//                its two checks, the pragmas read and restored), against "sqlite3 FILE .read" of the
//                same statements and check queries (goal: within 1.2x); the process's peak resident
//                memory after the apply (goal: under 60 MB); making the script from the edited copy
//                (goal: under 5 ms). Each side runs three times alternately on fresh copies and the
//                best of each is compared; the steps are then timed one by one on both sides.
//   index-only   one index added in the editor, which rebuilds the whole table, printed beside a plain
//                CREATE INDEX in the shell (no goal: the price of the full rebuild, shown)
//
// The closing line: bench_rebuild ratios: rebuild R (goal 1.2), peak M MB (goal 60), script T ms (goal 5)

#include "ObjectDesignViewModels.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.DriverHack.h"
#include "SQLite3.Metadata.h"
#include "System.Async.h"
#include "System.Rtti.h"
#include "System.TaskPool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int cRows = 1000000;
constexpr int cChildRows = 100000;

double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// The shell's time for a script on a file, in ms; -1 when it fails.
double Shell(const QString& FileName, const QString& Script) {
  QProcess process;
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral("sqlite3"), {FileName});
  if (!process.waitForStarted())
    return -1;
  process.write(Script.toUtf8());
  process.closeWriteChannel();
  if (!process.waitForFinished(600000) || process.exitCode() != 0) {
    std::fprintf(stderr, "sqlite3: %s\n", process.readAllStandardError().constData());
    return -1;
  }
  return timer.nsecsElapsed() / 1e6;
}

bool MakeFile(const QString& FileName) {
  return Shell(FileName, QStringLiteral("create table t(id integer primary key, a text, b integer, c real);"
                                        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
                                        " insert into t select i, 'name ' || (i * 7919 % %1), i % 1000, i / 3.0 from n;"
                                        "create index ia on t(a); create index ib on t(b);"
                                        "create table log(id); create trigger tr after insert on t begin"
                                        " insert into log values (new.id); end;"
                                        "create table r(id integer primary key, tid integer references t(id));"
                                        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %2)"
                                        " insert into r select i, i * 10 from n;\n")
                             .arg(cRows)
                             .arg(cChildRows)) >= 0;
}

struct TApplied {
  double ApplyMs = -1;
  double ScriptMs = -1;
  // The statements and check queries, as the shell is to run them.
  QString ShellScript;
};

// Opens the file, edits a copy of t with Edit, and applies it through the table designer.
TApplied ApplyThroughDesigner(const QString& FileName, const std::function<void(TSQLiteTableInfo*)>& Edit) {
  TApplied result;
  TDLSQLiteDatabaseExt db;
  db.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  db.SetFileName(FileName);
  TDLSQLiteMetadata model;
  model.SetDatabase(&db);
  db.SetConnected(true);
  db.Execute(QStringLiteral("pragma foreign_keys = on"));
  TMetadataBaseItem* item = nullptr;
  if (!model.FindObject(QStringLiteral("t"), item))
    return result;
  TQuenlorTableDesignViewModel designer;
  designer.SetCurrentMetadata(&model);
  designer.SetCurrentObject(item);
  std::unique_ptr<QObject> copy(CloneObject(item).release());
  auto* target = qobject_cast<TSQLiteTableInfo*>(copy.get());
  designer.SetTarget(target);
  Edit(target);
  QElapsedTimer timer;
  timer.start();
  designer.Editor()->UpdateChangeScript();
  result.ScriptMs = timer.nsecsElapsed() / 1e6;
  result.ShellScript = QStringLiteral("pragma foreign_keys = on;\n");
  for (const TChangeStep& step : designer.Editor()->GetScript())
    result.ShellScript += step.SQL + QStringLiteral(";\n");
  timer.start();
  designer.EditorApply(&designer, item, target);
  result.ApplyMs = timer.nsecsElapsed() / 1e6;
  return result;
}

// Each step of the script on its own, through a connection opened as the designer's is, beside the
// shell's own time for the same statement (".timer on"); then the schema read again once the steps
// have moved its version. Shows where the apply spends what the shell does not.
void StepTimes(const QString& OurFile, const QString& ShellFile, const QString& ShellScript,
               const std::function<void(TSQLiteTableInfo*)>& Edit) {
  TDLSQLiteDatabaseExt db;
  db.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  db.SetFileName(OurFile);
  TDLSQLiteMetadata model;
  model.SetDatabase(&db);
  db.SetConnected(true);
  db.Execute(QStringLiteral("pragma foreign_keys = on"));
  TMetadataBaseItem* item = nullptr;
  if (!model.FindObject(QStringLiteral("t"), item))
    return;
  TQuenlorTableDesignViewModel designer;
  designer.SetCurrentMetadata(&model);
  designer.SetCurrentObject(item);
  std::unique_ptr<QObject> copy(CloneObject(item).release());
  auto* target = qobject_cast<TSQLiteTableInfo*>(copy.get());
  designer.SetTarget(target);
  Edit(target);
  designer.Editor()->UpdateChangeScript();
  const std::vector<TChangeStep> steps = designer.Editor()->GetScript();

  // The shell's time per statement.
  QProcess process;
  process.start(QStringLiteral("sqlite3"), {ShellFile});
  process.waitForStarted();
  process.write((QStringLiteral(".timer on\n") + ShellScript).toUtf8());
  process.closeWriteChannel();
  process.waitForFinished(600000);
  QList<double> shellTimes;
  for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
    if (line.startsWith("Run Time: real "))
      shellTimes.append(line.mid(15).split(' ').value(0).toDouble() * 1000);
  // The shell script begins with its own "pragma foreign_keys = on".
  if (!shellTimes.isEmpty())
    shellTimes.removeFirst();

  QElapsedTimer timer;
  model.BeginUpdate();
  double total = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const TChangeStep& step = steps[i];
    timer.start();
    if (step.Kind == TChangeStepKind::Statement) {
      db.Execute(step.SQL);
    } else {
      QStringList rows;
      db.GetValues(step.SQL, rows);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    total += ms;
    if (ms >= 5 || shellTimes.value(static_cast<qsizetype>(i)) >= 5)
      std::printf("step %2zu %-40.40s ours %7.0f ms, shell %7.0f ms\n", i + 1,
                  qPrintable(step.SQL.simplified()), ms, shellTimes.value(static_cast<qsizetype>(i), -1));
  }
  timer.start();
  model.EndUpdate();
  const double refresh = timer.nsecsElapsed() / 1e6;
  double shellTotal = 0;
  for (double t : shellTimes)
    shellTotal += t;
  std::printf("steps: the script's steps %.0f ms (shell %.0f ms); the schema read again %.0f ms\n", total, shellTotal,
              refresh);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SQLiteMetadataItemsModuleStart();
  SQLite3DriverHackModuleStart();
  TaskPoolModuleStart();
  AsyncModuleStart();
  SQLiteMetadataModuleStart();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(DefaultSQLiteLibrary())) {
    std::fprintf(stderr, "engine not loaded: %s\n", qPrintable(driver->LastLoadError()));
    return 1;
  }
  QTemporaryDir dir;
  const QString original = dir.filePath(QStringLiteral("rebuild.db"));
  if (!MakeFile(original)) {
    std::fprintf(stderr, "could not make the file with sqlite3\n");
    return 1;
  }
  const auto copyOf = [&](const QString& Name) {
    const QString file = dir.filePath(Name);
    QFile::copy(original, file);
    return file;
  };

  // ---- rebuild ----
  // Each side three times, alternately, on fresh copies; the best of each is compared, so that a
  // burst of load on a shared machine weighs on neither side alone.
  const auto addColumn = [](TSQLiteTableInfo* t) {
    auto field = std::make_unique<TSQLiteFieldInfo>();
    field->SetFieldName(QStringLiteral("d"));
    field->SetDefaultValue(QStringLiteral("0"));
    t->Fields()->Add(field.release());
  };
  TApplied added;
  double shell = -1;
  for (int run = 0; run < 3; ++run) {
    const TApplied ours = ApplyThroughDesigner(copyOf(QStringLiteral("ours%1.db").arg(run)), addColumn);
    const double peer = Shell(copyOf(QStringLiteral("shell%1.db").arg(run)), ours.ShellScript);
    std::printf("rebuild run %d: EditorApply %.0f ms, sqlite3 %.0f ms\n", run + 1, ours.ApplyMs, peer);
    if (added.ApplyMs < 0 || (ours.ApplyMs >= 0 && ours.ApplyMs < added.ApplyMs))
      added = ours;
    if (shell < 0 || (peer >= 0 && peer < shell))
      shell = peer;
  }
  const double peak = PeakMB();
  const double ratio = shell > 0 ? added.ApplyMs / shell : -1;
  std::printf("rebuild: %d rows, 2 indexes, a trigger, %d referencing rows; add a column\n", cRows, cChildRows);
  std::printf("rebuild: EditorApply %.0f ms; peer sqlite3 .read of the same script %.0f ms; ratio %.2f (goal 1.2)\n",
              added.ApplyMs, shell, ratio);
  std::printf("rebuild: script from the edited copy %.2f ms (goal 5); peak resident memory %.1f MB (goal 60)\n",
              added.ScriptMs, peak);

  StepTimes(copyOf(QStringLiteral("steps.db")), copyOf(QStringLiteral("steps-shell.db")), added.ShellScript, addColumn);

  // ---- index-only ----
  const TApplied indexed = ApplyThroughDesigner(copyOf(QStringLiteral("ours2.db")), [](TSQLiteTableInfo* t) {
    auto index = std::make_unique<TSQLiteIndexInfo>();
    index->SetIndexName(QStringLiteral("ic"));
    auto column = std::make_unique<TSQLiteIndexFieldInfo>();
    column->SetFieldName(QStringLiteral("c"));
    index->IndexFields()->Add(column.release());
    t->Indexes()->Add(index.release());
  });
  const double createIndex = Shell(copyOf(QStringLiteral("shell2.db")), QStringLiteral("create index ic on t(c);\n"));
  std::printf("index-only: EditorApply (a full rebuild) %.0f ms; peer sqlite3 CREATE INDEX alone %.0f ms; ratio %.1f\n",
              indexed.ApplyMs, createIndex, createIndex > 0 ? indexed.ApplyMs / createIndex : -1.0);

  std::printf("bench_rebuild ratios: rebuild %.2f (goal 1.2), peak %.1f MB (goal 60), script %.2f ms (goal 5)\n", ratio,
              peak, added.ScriptMs);
  return 0;
}
