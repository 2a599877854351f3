// Runs SQL scripts through TDLSQLiteDatabase::Execute and, on the same files in the same run, through
// the engine's shell (sqlite3 DB ".read FILE") and Python's sqlite3 executescript, each into a fresh
// database file; prints the times and, in a closing line, the ratios of ours to theirs.
//
//   bench_exec [--folder DIR] [--rows N] [--dump-mb M] [--ours-only]
//
// --ours-only runs only Execute on the script of inserts in one transaction, once, for a profiler.
//
// Scripts: N INSERT statements (default 200,000) inside one transaction, the same without one, and a
// dump of about M MB (default 100) in the shell's dump form (one transaction, CREATE TABLE, INSERTs
// with text, numbers, NULLs and blobs). Files go to DIR (default a new folder in /dev/shm when there
// is one, so that commits without a transaction measure statements, not the disk); it is removed at
// the end. Our time covers reading the file, decoding it and Execute; the peers' their whole run
// (Python's wall time is measured inside the interpreter, without its start); ours is also given
// for Execute alone, on the text already held as the SQL tab holds it. Each run gives its wall time
// and its processor time (user + system, of this process or of that child), since the wall time of
// a shared machine varies; the script of inserts in one transaction is run five times
// by each and the best of each kind counts.

#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

void WriteFile(const QString& fileName, const QByteArray& bytes) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "bench_exec: cannot write %s\n", qPrintable(fileName));
    std::exit(2);
  }
}

QByteArray InsertScript(int rows, bool transaction) {
  QByteArray script;
  script.reserve(rows * 90);
  script += "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, value REAL, note TEXT);\n";
  if (transaction)
    script += "BEGIN;\n";
  for (int i = 1; i <= rows; ++i)
    script += "INSERT INTO t(id, name, value, note) VALUES (" + QByteArray::number(i) + ", 'name " +
              QByteArray::number(i) + "', " + QByteArray::number(i * 1.5) + ", 'a note of row " +
              QByteArray::number(i % 977) + "');\n";
  if (transaction)
    script += "COMMIT;\n";
  return script;
}

// The shell's dump form, about Megabytes of it.
QByteArray DumpScript(int megabytes) {
  const qint64 size = qint64(megabytes) * 1024 * 1024;
  QByteArray script;
  script.reserve(size + 4096);
  script += "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n"
            "CREATE TABLE customer(id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT, balance REAL, "
            "notes TEXT, photo BLOB);\n";
  for (int i = 1; script.size() < size; ++i) {
    script += "INSERT INTO customer VALUES(" + QByteArray::number(i) + ",'Customer " + QByteArray::number(i) +
              " O''Neil','City " + QByteArray::number(i % 313) + "'," + QByteArray::number(i * 0.25) + ",";
    script += (i % 5 == 0) ? QByteArray("NULL") : "'Notes; line one -- not a comment " + QByteArray::number(i) + "'";
    script += ",X'" + QByteArray::number(0xA5B4C3D2E1F00000ULL + quint64(i), 16).toUpper() + "');\n";
  }
  script += "COMMIT;\n";
  return script;
}

// Processor time used so far by this process, in seconds.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TTime {
  double Wall = 0;
  double Cpu = 0;
};

struct TOurTimes {
  // Reading and decoding the file, then Execute and closing.
  TTime Total;
  // Execute of the text already held, as the SQL tab holds it.
  TTime Execute;
};

TOurTimes RunOurs(TSQLite3Driver* driver, const QString& dbName, const QString& scriptName) {
  TOurTimes result;
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  TDLSQLiteDatabase db;
  db.SetSQLite3Driver(driver);
  db.SetFileName(dbName);
  db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  QFile file(scriptName);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "bench_exec: cannot read %s\n", qPrintable(scriptName));
    std::exit(2);
  }
  // Mapped rather than read: the bytes are decoded straight from the file's pages.
  const uchar* bytes = file.map(0, file.size());
  const QString text =
      bytes ? QString::fromUtf8(reinterpret_cast<const char*>(bytes), file.size()) : QString::fromUtf8(file.readAll());
  if (bytes)
    file.unmap(const_cast<uchar*>(bytes));
  const double executeCpu = CpuSeconds();
  const qint64 executeStart = timer.nsecsElapsed();
  db.Execute(text);
  db.SetConnected(false);
  result.Execute = {(timer.nsecsElapsed() - executeStart) / 1e9, CpuSeconds() - executeCpu};
  result.Total = {timer.nsecsElapsed() / 1e9, CpuSeconds() - cpu};
  return result;
}

// Runs a program to its end; its wall time and the processor time of that child alone.
TTime RunChild(const char* program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "bench_exec: cannot start %s\n", program);
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_exec: %s failed\n", program);
    std::exit(2);
  }
  return {timer.nsecsElapsed() / 1e9,
          usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
}

TTime RunShell(const QString& dbName, const QString& scriptName) {
  return RunChild("sqlite3", {dbName.toStdString(), (QStringLiteral(".read ") + scriptName).toStdString()});
}

// Python's wall time is taken inside the interpreter, without its start.
TTime RunPython(const QString& dbName, const QString& scriptName, const QString& timeName) {
  const char* code = "import sqlite3, sys, time\n"
                     "start = time.perf_counter()\n"
                     "c = sqlite3.connect(sys.argv[1])\n"
                     "c.executescript(open(sys.argv[2], encoding='utf-8').read())\n"
                     "c.close()\n"
                     "open(sys.argv[3], 'w').write(str(time.perf_counter() - start))\n";
  TTime time =
      RunChild("python3", {"-c", code, dbName.toStdString(), scriptName.toStdString(), timeName.toStdString()});
  QFile file(timeName);
  if (file.open(QIODevice::ReadOnly))
    time.Wall = file.readAll().trimmed().toDouble();
  return time;
}

struct TResult {
  const char* Name;
  TTime Ours, Execute, Shell, Python;
};

void KeepBest(TTime& best, const TTime& time) {
  best.Wall = best.Wall == 0 ? time.Wall : std::min(best.Wall, time.Wall);
  best.Cpu = best.Cpu == 0 ? time.Cpu : std::min(best.Cpu, time.Cpu);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString folder;
  int rows = 200000;
  int dumpMb = 100;
  bool oursOnly = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--ours-only") == 0)
      oursOnly = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--folder") == 0)
      folder = QString::fromLocal8Bit(argv[i + 1]);
    else if (std::strcmp(argv[i], "--rows") == 0)
      rows = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--dump-mb") == 0)
      dumpMb = std::atoi(argv[i + 1]);
  }
  if (folder.isEmpty())
    folder = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  QTemporaryDir dir(folder + QStringLiteral("/bench_exec-XXXXXX"));
  if (!dir.isValid()) {
    std::fprintf(stderr, "bench_exec: cannot make a folder in %s\n", qPrintable(folder));
    return 2;
  }
  TSQLite3Driver driver;
  if (!driver.sqlite3drv_load_library(cSystemSQLiteLibrary)) {
    std::fprintf(stderr, "bench_exec: %s\n", qPrintable(driver.LastLoadError()));
    return 2;
  }

  // Each script is made when its turn comes and dropped after it is written, so that the runs share
  // the machine's memory with nothing but themselves.
  struct TScript {
    const char* Name;
    std::function<QByteArray()> Make;
    int Runs;
  };
  const TScript scripts[] = {{"inserts in one transaction", [rows] { return InsertScript(rows, true); }, 5},
                             {"inserts without transaction", [rows] { return InsertScript(rows, false); }, 1},
                             {"dump", [dumpMb] { return DumpScript(dumpMb); }, 1}};
  std::vector<TResult> results;
  int run = 0;
  for (const TScript& script : scripts) {
    const QString scriptName = dir.filePath(QStringLiteral("script%1.sql").arg(run));
    double megabytes = 0;
    {
      const QByteArray text = script.Make();
      megabytes = text.size() / 1048576.0;
      WriteFile(scriptName, text);
    }
    auto dbName = [&](const char* who) { return dir.filePath(QStringLiteral("%1-%2.db").arg(who).arg(run)); };
    TResult result{script.Name, {}, {}, {}, {}};
    for (int i = 0; i < (oursOnly ? 1 : script.Runs); ++i) {
      for (const char* who : {"ours", "shell", "python"})
        QFile::remove(dbName(who));
      const TOurTimes ours = RunOurs(&driver, dbName("ours"), scriptName);
      KeepBest(result.Ours, ours.Total);
      KeepBest(result.Execute, ours.Execute);
      if (oursOnly)
        continue;
      KeepBest(result.Shell, RunShell(dbName("shell"), scriptName));
      KeepBest(result.Python, RunPython(dbName("python"), scriptName, dir.filePath(QStringLiteral("python.time"))));
    }
    std::printf("%-28s %6.1f MB: ours %.3f s (cpu %.3f), of which Execute %.3f s (cpu %.3f); sqlite3 .read %.3f s "
                "(cpu %.3f); python executescript %.3f s\n",
                script.Name, megabytes, result.Ours.Wall, result.Ours.Cpu, result.Execute.Wall, result.Execute.Cpu,
                result.Shell.Wall, result.Shell.Cpu, result.Python.Wall);
    results.push_back(result);
    if (oursOnly)
      return 0;
    for (const char* who : {"ours", "shell", "python"})
      QFile::remove(dbName(who));
    QFile::remove(scriptName);
    ++run;
  }
  if (oursOnly)
    return 0;
  std::printf("bench_exec (%d rows, %d MB dump):", rows, dumpMb);
  // Python's processor time includes its interpreter's start, so it is compared by wall time only.
  for (const TResult& r : results)
    std::printf(" %s: ours/sqlite3 %.2f (cpu %.2f), ours/python %.2f; Execute alone/sqlite3 %.2f (cpu %.2f), "
                "Execute alone/python %.2f;",
                r.Name, r.Ours.Wall / r.Shell.Wall, r.Ours.Cpu / r.Shell.Cpu, r.Ours.Wall / r.Python.Wall,
                r.Execute.Wall / r.Shell.Wall, r.Execute.Cpu / r.Shell.Cpu, r.Execute.Wall / r.Python.Wall);
  std::printf("\n");
  return 0;
}
