/*
 * Turns SQL scripts into database files in the test's temporary folder and wires them to a
 * migration service. A script runs through a short-lived connection that is gone before the file
 * is opened again by the connection under test. MakeService hands the service raw pointers to the
 * destination and the source model, so OpenSource and OpenDest come before it, and opening either
 * again calls for a new service. A recorder attached to that service then collects its events as
 * text lines, which tests compare with what the destination holds.
 */
#include "TransferFixtures.h"

#include "Data.QuoteTools.h"
#include "System.Async.h"
#include "System.TaskPool.h"

#include <QFile>

// The service's handlers now point into this object, so the recorder has to live as long as the
// service can still raise an event.
TEventRecorder::TEventRecorder(TDataMigrationService* Service) {
  Service->OnLog = TLogEvent(this, &TEventRecorder::Log);
  Service->OnProgress = TMigrationProgressEvent(this, &TEventRecorder::Progress);
  Service->OnTableProgress = TTableProgressEvent(this, &TEventRecorder::Table);
  Service->OnTransferError = TTransferErrorEvent(this, &TEventRecorder::Error);
  Service->OnTransferComplete = TNotifyEvent(this, &TEventRecorder::Complete);
  Service->OnCheckAbort = TCheckAbortEvent(this, &TEventRecorder::CheckAbort);
}

QStringList TEventRecorder::Matching(const QString& Prefix) const {
  QStringList result;
  for (const QString& line : Lines)
    if (line.startsWith(Prefix))
      result.append(line);
  return result;
}

void TransferTest::SetUpTestSuite() {
  // The flag is per process: suites derived from this fixture enter here again, and the modules
  // must not start twice.
  static bool started = false;
  if (started)
    return;
  started = true;
  TaskPoolModuleStart();
  AsyncModuleStart();
  SQLiteMetadataModuleStart();
  DataMigrationModuleStart();
}

void TransferTest::MakeFile(const QString& Name, const QString& Script) {
  QFile::remove(Path(Name));
  TDLSQLiteDatabase maker;
  maker.SetSQLite3Driver(Engine());
  maker.SetFileName(Path(Name));
  maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  if (!Script.isEmpty())
    maker.Execute(Script);
}

void TransferTest::OpenSource(const QString& Script) {
  MakeFile(QStringLiteral("source.db"), Script);
  Source = std::make_unique<TDLSQLiteDatabaseExt>();
  Source->SetSQLite3Driver(Engine());
  Source->SetFileName(Path(QStringLiteral("source.db")));
  Model = std::make_unique<TDLSQLiteMetadata>();
  Model->SetDatabase(Source.get());
  Source->SetConnected(true);
}

void TransferTest::OpenDest(const QString& Script) {
  // The old connection closes before MakeFile deletes and rebuilds the file under it.
  Dest.reset();
  MakeFile(QStringLiteral("dest.db"), Script);
  Dest = std::make_unique<TDLSQLiteDatabase>();
  Dest->SetSQLite3Driver(Engine());
  Dest->SetFileName(Path(QStringLiteral("dest.db")));
  Dest->SetConnected(true);
  // Hooked up after the connection is open, so neither the script nor the opening shows up in
  // DestStatements.
  QObject::connect(Dest.get(), &TDLSQLiteDatabase::BeforeExecute,
                   [this](QObject*, const QString& SQL) { DestStatements.append(SQL); });
}

std::unique_ptr<TDLSQLiteDatabase> TransferTest::OpenSecond(const QString& Name) {
  auto database = std::make_unique<TDLSQLiteDatabase>();
  database->SetSQLite3Driver(Engine());
  database->SetFileName(Path(Name));
  database->SetConnected(true);
  return database;
}

QObject* TransferTest::SourceItem(const QString& Name) {
  TMetadataBaseItem* item = nullptr;
  // An unknown name marks the test as failed but does not stop it.
  EXPECT_TRUE(Model->FindObject(Name, item)) << Name.toStdString();
  return item;
}

std::unique_ptr<TSQLiteToSQLiteDb> TransferTest::MakeService(const QStringList& Names) {
  auto service = std::make_unique<TSQLiteToSQLiteDb>();
  service->InitGlobalOptions();
  service->Options()->IncludeDBProperties = false;
  service->SetDestDatabase(Dest.get());
  service->SetSourceMetadata(Model.get());
  for (const QString& name : Names) {
    auto option = std::make_unique<TObjectOption>();
    option->SetSource(SourceItem(name));
    service->Options()->ObjectOptions()->Add(option.release());
  }
  return service;
}

QStringList TransferTest::Rows(TDLSQLiteDatabase* Database, const QString& SQL) {
  QStringList rows;
  Database->GetValues(SQL, rows);
  return rows;
}

QStringList TransferTest::Catalog(TDLSQLiteDatabase* Database, const QString& Schema) {
  QStringList rows;
  // An index i on table a reads "index|i|a", and the table itself "table|a|a".
  Database->GetValues(QStringLiteral("SELECT type || '|' || name || '|' || tbl_name FROM %1 "
                                     "ORDER BY type, name")
                          .arg(QuoteRawQualifiedName(Schema, QStringLiteral("sqlite_master"))),
                      rows);
  return rows;
}
