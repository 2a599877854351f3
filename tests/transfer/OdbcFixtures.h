#pragma once
// What the ODBC tests need around them: a driver file of their own (through ODBCSYSINI, with the
// drivers' communication logs off) and, for the PostgreSQL cases, a server started in a temporary
// folder on 127.0.0.1 and a free port (as the postgres user when the tests run as root), stopped when
// the test program ends.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The driver file and a folder for file DSNs, set up once for the test program before any ODBC call.
class TOdbcTestConfig {
public:
  static TOdbcTestConfig& Instance();
  QString Folder() const { return FDir.path(); }
  // The folder of file DSNs.
  QString FileDsnFolder() const;
  // Adds a system DSN to odbc.ini of the folder.
  void AddDsn(const QString& Name, const QString& Driver, const QString& Database);

private:
  TOdbcTestConfig();
  QTemporaryDir FDir;
};

class TPgServer {
public:
  // The shared server, started on first use; null with Reason set when it cannot run here.
  static TPgServer* Get(QString* Reason);
  ~TPgServer();

  int Port() const { return FPort; }
  // The ODBC connection string of the "PostgreSQL Unicode" driver for the test database.
  QString ConnectionString() const;
  // Runs SQL through psql; false (and Output holding the error) on failure.
  bool Run(const QString& SQL, QString* Output = nullptr) const;
  // Output rows of a query through psql (unaligned, fields separated by "|").
  QStringList Query(const QString& SQL) const;

private:
  TPgServer() = default;
  bool Start(QString* Reason);
  QStringList AsUser(const QString& Program, const QStringList& Arguments) const;
  bool Exec(const QString& Program, const QStringList& Arguments, QString* Output, int TimeoutMs = 120000) const;

  QString FBin;
  QString FData;
  std::unique_ptr<QTemporaryDir> FDir;
  int FPort = 0;
  bool FRoot = false;
  bool FStarted = false;
};
