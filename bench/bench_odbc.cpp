// Imports a PostgreSQL table through the "PostgreSQL Unicode" ODBC driver into a new SQLite file
// with TOdbcToSQLiteDb, and, in the same run on the same table, through the command-line tools: psql
// "\copy" to CSV, then sqlite3 ".import --csv" into the same declared table. Prints both times, then
// compares counts and a checksum of our copy with the source. Peak resident memory is taken over our
// import alone.
//
//   bench_odbc [--rows N] [--runs R]
//
// The bench starts its own server (initdb, pg_ctl) in a temporary folder on 127.0.0.1 and a free
// port, as the postgres user when run as root, and stops it at the end. N rows (default 1,000,000):
// integer key, bigint, numeric(12,2), text, varchar(20), timestamp, boolean. The best of R runs
// counts. Closing line: odbc=<ours / tools> equal=<yes|no> peak_mb=<n>.

#include "BenchProcess.h"
#include "OdbcDatabase.h"
#include "OdbcMetadata.h"
#include "OdbcToSQLiteDb.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "System.Async.h"
#include "System.TaskPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "bench_odbc: %s\n", qPrintable(message));
  std::exit(2);
}

TSQLite3Driver* Driver() { return SQLite3DriverList().SQLite3Driver(); }

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// Runs a program (as the postgres user when AsPostgres and root), feeding Input; raises on failure.
QString Run(QStringList command, bool AsPostgres, const QByteArray& Input = QByteArray()) {
  if (AsPostgres && ::geteuid() == 0)
    command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                          QStringLiteral("--")} +
              command;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setWorkingDirectory(QDir::tempPath());
  const QString program = command.takeFirst();
  process.start(program, command);
  if (!Input.isEmpty())
    process.write(Input);
  process.closeWriteChannel();
  if (!process.waitForFinished(-1) || process.exitCode() != 0)
    Fail(QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(process.readAll())));
  return QString::fromUtf8(process.readAll());
}

class TServer {
public:
  TServer() : FDir(QDir::tempPath() + QStringLiteral("/bench_odbc-pg-XXXXXX")) {
    const QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (versions.isEmpty())
      Fail(QStringLiteral("no PostgreSQL server binaries under /usr/lib/postgresql"));
    FBin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.last());
    if (::geteuid() == 0) {
      const passwd* user = ::getpwnam("postgres");
      if (!user || ::chown(FDir.path().toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0)
        Fail(QStringLiteral("cannot give the server folder to the postgres user"));
    }
    FData = FDir.filePath(QStringLiteral("data"));
    Run({FBin + QStringLiteral("/initdb"), QStringLiteral("-D"), FData, QStringLiteral("-A"), QStringLiteral("trust"),
         QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
         QStringLiteral("--no-sync"), QStringLiteral("--locale=C")},
        true);
    FPort = FreePort();
    Run({FBin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), FData, QStringLiteral("-o"),
         QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(FPort).arg(FDir.path()),
         QStringLiteral("-l"), FDir.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
         QStringLiteral("start")},
        true);
    FStarted = true;
  }
  ~TServer() {
    if (FStarted)
      Run({FBin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), FData, QStringLiteral("-m"),
           QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
          true);
  }
  QString Psql(const QString& SQL) const {
    return Run({QStringLiteral("/usr/bin/psql"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                QStringLiteral("-p"), QString::number(FPort), QStringLiteral("-U"), QStringLiteral("postgres"),
                QStringLiteral("-At"), QStringLiteral("-f"), QStringLiteral("-")},
               false, SQL.toUtf8())
        .trimmed();
  }
  QString ConnectionString() const {
    // Rows come from a server-side cursor in blocks: the driver never holds the whole table either.
    return QStringLiteral("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=postgres;UID=postgres;"
                          "BoolsAsChar=0;UseDeclareFetch=1;Fetch=5000")
        .arg(FPort);
  }

private:
  QTemporaryDir FDir;
  QString FBin;
  QString FData;
  int FPort = 0;
  bool FStarted = false;
};

// Counts and sums that both engines spell alike; Cents and Flag are each engine's way to a whole number.
QString Checksum(const QString& Cents, const QString& Flag) {
  return QStringLiteral("SELECT count(*) || '|' || sum(id) || '|' || sum(b) || '|' || %1 || '|' || sum(length(s)) ||"
                        " '|' || sum(length(v)) || '|' || count(ts) || '|' || max(ts) || '|' || sum(%2) FROM t")
      .arg(Cents, Flag);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rows = 1000000;
  int runs = 1;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--rows"))
      rows = qMax(1, args[i + 1].toInt());
    else if (args[i] == QLatin1String("--runs"))
      runs = qMax(1, args[i + 1].toInt());
    else
      Fail(QStringLiteral("unknown option %1").arg(args[i]));
  }
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_odbc-XXXXXX"));
  // A driver file of our own, the drivers' communication logs off.
  QFile drivers(dir.filePath(QStringLiteral("odbcinst.ini")));
  if (!drivers.open(QIODevice::WriteOnly))
    Fail(QStringLiteral("cannot write the driver file"));
  drivers.write("[PostgreSQL Unicode]\nDriver=psqlodbcw.so\nDebug=0\nCommLog=0\n");
  drivers.close();
  qputenv("ODBCSYSINI", dir.path().toLocal8Bit());
  qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toLocal8Bit());

  TaskPoolModuleStart();
  AsyncModuleStart();
  SQLiteMetadataModuleStart();
  DataMigrationModuleStart();
  if (!Driver()->sqlite3drv_load_library(cSystemSQLiteLibrary))
    Fail(Driver()->LastLoadError());

  TServer server;
  QElapsedTimer timer;
  timer.start();
  server.Psql(QStringLiteral("CREATE TABLE t(id integer PRIMARY KEY, b bigint, n numeric(12,2), s text, v varchar(20),"
                             " ts timestamp, f boolean);"
                             "INSERT INTO t SELECT i, i * 1000003::bigint, (i %% 100000) / 100.0,"
                             " 'row ' || i || ' ' || repeat('x', i %% 40), 'v' || (i %% 9999),"
                             " timestamp '2020-01-01' + i * interval '1 second', i %% 3 = 0"
                             " FROM generate_series(1, %1) i; ANALYZE t;")
                  .arg(rows)
                  .replace(QStringLiteral("%%"), QStringLiteral("%")));
  std::printf("filled %d rows in %.2f s\n", rows, timer.elapsed() / 1000.0);

  double ours = 1e30, tools = 1e30;
  long peak = 0;
  QString ourSum, ourCreate, peerCount;
  for (int run = 0; run < runs; ++run) {
    const QString file = dir.filePath(QStringLiteral("ours.db"));
    QFile::remove(file);
    TDLSQLiteDatabase dest;
    dest.SetSQLite3Driver(Driver());
    dest.SetFileName(file);
    dest.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    dest.SetConnected(true);
    ResetPeak();
    timer.restart();
    {
      TOdbcDatabase source;
      source.Connection()->SetConnectionString(server.ConnectionString());
      source.SetConnected(true);
      TOdbcMetadata model;
      model.SetTypeMappings(&dest.GetTypeMappings());
      model.SetDatabase(&source);
      model.Refresh();
      TOdbcToSQLiteDb service;
      service.InitGlobalOptions();
      service.SetSourceMetadata(&model);
      service.SetDestDatabase(&dest);
      service.InitDetailOptions();
      service.Execute();
    }
    ours = qMin(ours, timer.elapsed() / 1000.0);
    peak = qMax(peak, PeakMb());
    ourSum = dest.GetStringValue(Checksum(QStringLiteral("CAST(round(sum(n) * 100) AS INTEGER)"), QStringLiteral("f")));
    ourCreate = dest.GetStringValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 't'"));
    dest.SetConnected(false);

    // The tools: CSV out of the server, into the same declared table.
    const QString csv = dir.filePath(QStringLiteral("t.csv"));
    const QString peer = dir.filePath(QStringLiteral("tools.db"));
    QFile::remove(peer);
    QFile::remove(csv);
    timer.restart();
    server.Psql(QStringLiteral("\\copy t TO '%1' CSV").arg(csv));
    Run({QStringLiteral("sqlite3"), peer}, false,
        (ourCreate + QStringLiteral(";\n.import --csv '%1' t\n").arg(csv)).toUtf8());
    tools = qMin(tools, timer.elapsed() / 1000.0);
    peerCount = Run({QStringLiteral("sqlite3"), peer, QStringLiteral("SELECT count(*) FROM t")}, false).trimmed();
  }
  const QString sourceSum = server.Psql(Checksum(QStringLiteral("round(sum(n) * 100)::bigint"), QStringLiteral("f::int")));
  const bool equal = ourSum == sourceSum && peerCount == QString::number(rows);
  std::printf("ours (TOdbcToSQLiteDb):        %8.2f s\n", ours);
  std::printf("psql \\copy + sqlite3 .import: %8.2f s\n", tools);
  std::printf("checksum source %s\n         ours   %s\n", qPrintable(sourceSum), qPrintable(ourSum));
  std::printf("odbc=%.2f equal=%s peak_mb=%ld\n", ours / tools, equal ? "yes" : "no", peak);
  return equal ? 0 : 1;
}
