/*
 * Gives the ODBC tests a private driver manager configuration and a throwaway PostgreSQL server.
 * TOdbcTestConfig writes its ini files to a folder of its own and points the environment there,
 * which has to happen before ODBC is used. TPgServer::Get starts at most one server per process,
 * with its data and socket in a temporary folder, and remembers the reason when that fails. ODBC
 * code then connects with ConnectionString(), while Run and Query reach the same server through
 * psql, independently of the ODBC driver.
 */
#include "OdbcFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

TOdbcTestConfig& TOdbcTestConfig::Instance() {
  static TOdbcTestConfig config;
  return config;
}

TOdbcTestConfig::TOdbcTestConfig() {
  QFile drivers(FDir.filePath(QStringLiteral("odbcinst.ini")));
  if (drivers.open(QIODevice::WriteOnly | QIODevice::Text))
    drivers.write("[ODBC]\nTrace=No\n\n"
                  "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\nSetup=libsqlite3odbc.so\n\n"
                  "[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode version)\nDriver=psqlodbcw.so\n"
                  "Debug=0\nCommLog=0\n");
  drivers.close();
  // Opening and closing creates an empty file, to which AddDsn later appends its sections.
  QFile sources(FDir.filePath(QStringLiteral("odbc.ini")));
  if (sources.open(QIODevice::WriteOnly | QIODevice::Text))
    sources.close();
  QDir(FDir.path()).mkpath(QStringLiteral("ODBCDataSources"));
  // unixODBC looks for its system files in this folder; ODBCINSTINI names the driver file within
  // it.
  qputenv("ODBCSYSINI", FDir.path().toLocal8Bit());
  qputenv("ODBCINSTINI", "odbcinst.ini");
  // User DSNs of the account running the tests stay out of the lists.
  qputenv("ODBCINI", FDir.filePath(QStringLiteral("user-odbc.ini")).toLocal8Bit());
}

QString TOdbcTestConfig::FileDsnFolder() const { return FDir.filePath(QStringLiteral("ODBCDataSources")); }

// Appends a section and does not look for an existing one of the same name, so each name should be
// added once. The multi-argument arg() replaces all places in one pass, so a "%1" inside a value
// stays as it is.
void TOdbcTestConfig::AddDsn(const QString& Name, const QString& Driver, const QString& Database) {
  QFile sources(FDir.filePath(QStringLiteral("odbc.ini")));
  if (sources.open(QIODevice::Append | QIODevice::Text))
    sources.write(QStringLiteral("[%1]\nDriver=%2\nDatabase=%3\n\n").arg(Name, Driver, Database).toUtf8());
}

// ---- PostgreSQL ----------------------------------------------------------------------------------

namespace {

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads. The port is
// released again on return, so another process may take it before the server does; Start therefore
// retries. Answers 0 on failure.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int port = 0;
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// Walks the version folders from the last name to the first and takes the first with both initdb
// and pg_ctl. A folder with only client programs is passed over. Empty when none fits.
QString FindPgBin() {
  const QStringList versions =
      QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (qsizetype i = versions.size() - 1; i >= 0; --i) {
    const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.at(i));
    if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
      return bin;
  }
  return QString();
}

} // namespace

// Only the first call tries to start the server; later calls get the same server or the same
// failure at once. The pointer stays owned by the static here, and Reason is written only when the
// answer is null.
TPgServer* TPgServer::Get(QString* Reason) {
  static std::unique_ptr<TPgServer> server;
  static QString failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    TOdbcTestConfig::Instance();
    std::unique_ptr<TPgServer> made(new TPgServer());
    if (made->Start(&failure))
      server = std::move(made);
  }
  if (!server && Reason)
    *Reason = failure;
  return server.get();
}

// PostgreSQL refuses to run as root, so a root account goes through runuser: "initdb -D x" becomes
// "runuser -u postgres -- initdb -D x". The "--" keeps runuser from reading the program's options
// as its own.
QStringList TPgServer::AsUser(const QString& Program, const QStringList& Arguments) const {
  if (!FRoot)
    return QStringList{Program} + Arguments;
  return QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                     Program} +
         Arguments;
}

bool TPgServer::Exec(const QString& Program, const QStringList& Arguments, QString* Output, int TimeoutMs) const {
  QStringList command = AsUser(Program, Arguments);
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  // The command may run as the postgres user, who may have no access to the tests' current folder.
  process.setWorkingDirectory(QDir::tempPath());
  // takeFirst removes the program from the list, and the second parameter is a reference to that
  // same list, so only the arguments remain in it.
  process.start(command.takeFirst(), command);
  const bool finished = process.waitForFinished(TimeoutMs);
  if (Output)
    *Output = QString::fromUtf8(process.readAll());
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Reason must not be null, since each failure writes to it.
bool TPgServer::Start(QString* Reason) {
  FBin = FindPgBin();
  if (FBin.isEmpty()) {
    *Reason = QStringLiteral("no PostgreSQL server binaries under /usr/lib/postgresql");
    return false;
  }
  if (!QFile::exists(QStringLiteral("/usr/bin/psql"))) {
    *Reason = QStringLiteral("psql is not installed");
    return false;
  }
  // Has to be set before the first Exec, because AsUser decides by it.
  FRoot = ::geteuid() == 0;
  FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/plurn-pg-XXXXXX"));
  FData = FDir->filePath(QStringLiteral("data"));
  if (FRoot) {
    const passwd* user = ::getpwnam("postgres");
    if (!user) {
      *Reason = QStringLiteral("running as root and there is no postgres user");
      return false;
    }
    // A QTemporaryDir is open to its owner only, so without the change of owner the postgres user
    // could not create the data folder in it.
    if (::chown(FDir->path().toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0) {
      *Reason = QStringLiteral("could not give the temporary folder to the postgres user");
      return false;
    }
  }
  QString output;
  if (!Exec(FBin + QStringLiteral("/initdb"),
            {QStringLiteral("-D"), FData, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
             QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync"),
             QStringLiteral("--locale=C")},
            &output)) {
    *Reason = QStringLiteral("initdb failed: ") + output;
    return false;
  }
  // Each attempt picks a new port, in case the last one was taken in the meantime.
  for (int attempt = 0; attempt < 3 && !FStarted; ++attempt) {
    FPort = FreePort();
    // Durability is switched off for speed, as the data is thrown away after the run. The socket
    // goes to the temporary folder, not the system's usual place.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                           "-c synchronous_commit=off -c full_page_writes=off")
                                .arg(FPort)
                                .arg(FDir->path());
    FStarted = Exec(FBin + QStringLiteral("/pg_ctl"),
                    {QStringLiteral("-D"), FData, QStringLiteral("-o"), options, QStringLiteral("-l"),
                     FDir->filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("start")},
                    &output);
  }
  if (!FStarted)
    *Reason = QStringLiteral("pg_ctl start failed: ") + output;
  return FStarted;
}

// The body runs before the members are destroyed, so the server has stopped before FDir removes
// its files. An object whose start failed has nothing to stop.
TPgServer::~TPgServer() {
  if (FStarted)
    Exec(FBin + QStringLiteral("/pg_ctl"),
         {QStringLiteral("-D"), FData, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
          QStringLiteral("stop")},
         nullptr);
}

// The server was set up with trust authentication and does not check the password. UseDeclareFetch
// makes the driver read through a cursor, 2000 rows at a time.
QString TPgServer::ConnectionString() const {
  return QStringLiteral("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=postgres;UID=postgres;"
                        "PWD=secret-pass;BoolsAsChar=0;UseDeclareFetch=1;Fetch=2000")
      .arg(FPort);
}

bool TPgServer::Run(const QString& SQL, QString* Output) const {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  // ON_ERROR_STOP turns an SQL error into a failing exit code, and -X ignores the account's
  // psqlrc. With -At and -F the output is bare rows, such as "1|a".
  process.start(QStringLiteral("/usr/bin/psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                 QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(FPort),
                 QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres"),
                 QStringLiteral("-At"), QStringLiteral("-F"), QStringLiteral("|"), QStringLiteral("-f"),
                 QStringLiteral("-")});
  process.write(SQL.toUtf8());
  // psql reads the script from standard input and would wait for more without this end of input.
  process.closeWriteChannel();
  const bool ok = process.waitForFinished(300000) && process.exitCode() == 0;
  if (Output)
    *Output = QString::fromUtf8(process.readAll());
  return ok;
}

// A failure comes back as a single row with psql's message, so a comparison with expected rows
// shows the cause. "1|a\n2|b\n" splits into three parts, and the empty last one is dropped; no
// output gives an empty list.
QStringList TPgServer::Query(const QString& SQL) const {
  QString output;
  if (!Run(SQL, &output))
    return {QStringLiteral("psql failed: ") + output};
  QStringList rows = output.split(u'\n');
  if (!rows.isEmpty() && rows.last().isEmpty())
    rows.removeLast();
  return rows;
}
