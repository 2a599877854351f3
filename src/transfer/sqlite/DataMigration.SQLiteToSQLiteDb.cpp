#include "DataMigration.SQLiteToSQLiteDb.h"

#include "OdbcToSQLiteDb.h"

#include "Data.QuoteTools.h"
#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.SQLiteToSQLiteScript.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SysUtils.h"

TSQLiteToSQLiteDb::TSQLiteToSQLiteDb(QObject* parent) : TSQLiteToSQLite(parent) {}

TSQLiteToSQLiteDb::~TSQLiteToSQLiteDb() { FinishInserts(); }

const QMetaObject* TSQLiteToSQLiteDb::DestClass() const { return &TDLSQLiteDatabase::staticMetaObject; }

TDLSQLiteDatabase* TSQLiteToSQLiteDb::DestDatabase() const {
  auto* database = qobject_cast<TDLSQLiteDatabase*>(Dest());
  Assert(database != nullptr, QStringLiteral("Invalid class typecast"));
  return database;
}

void TSQLiteToSQLiteDb::Execute() {
  const bool settled = SortObjectOptions();
  FAborted = false;
  RunSQLiteDestination(DestDatabase(), Options()->UseTransaction, Options()->HideExceptions, FAborted,
                       [this, settled] { TransferObjects(settled); });
}

void TSQLiteToSQLiteDb::ExecuteSQL(const QString& SQL) { SQLiteDestination::ExecuteSQL(DestDatabase(), SQL); }

void TSQLiteToSQLiteDb::InsertRecord(const TSourceRow& Row, const TQualifiedName& Table, const QStringList& Columns) {
  TDLSQLiteDatabase* dest = DestDatabase();
  TSQLite3Driver* driver = dest->GetSQLite3Driver();
  if (!FInsert || FInsertTable != Table || FInsertColumns != Columns) {
    FinishInserts();
    QStringList marks;
    for (int i = 0; i < Columns.size(); ++i)
      marks.append(QStringLiteral("?"));
    FInsertSQL = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(Table.Quoted(), JoinRawIdentifierList(Columns, true), marks.join(QStringLiteral(", ")));
    FInsert = PrepareEngineStatement(dest, FInsertSQL);
    FInsertTable = Table;
    FInsertColumns = Columns;
  }
  for (int i = 0; i < Row.ColumnCount; ++i) {
    const int rc = driver->sqlite3_bind_value(FInsert, i + 1, Row.Value(i));
    if (rc != SQLITE_OK)
      dest->CheckError(rc, FInsertSQL);
  }
  // No row goes in once the engine ended the run's transaction: it would be saved on its own.
  dest->CheckTransactionHeld();
  const int rc = driver->sqlite3_step(FInsert);
  const int resetRc = driver->sqlite3_reset(FInsert);
  if (rc != SQLITE_DONE)
    dest->CheckError(resetRc != SQLITE_OK ? resetRc : rc, FInsertSQL);
}

void TSQLiteToSQLiteDb::FinishInserts() {
  // A connection closed meanwhile kept the engine's connection for the statements still open: the
  // finalize frees both.
  FInsert.Finalize();
}

bool TSQLiteToSQLiteDb::DestTriggerExists(const TQualifiedName& Trigger) {
  const QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE type = 'trigger' AND name = %2")
                          .arg(QuoteRawQualifiedName(Trigger.SchemaOrMain(), QStringLiteral("sqlite_master")),
                               sqlwriting::StringLiteral(Trigger.Name));
  return DestDatabase()->GetStringValue(sql).toLongLong() > 0;
}

bool TSQLiteToSQLiteDb::DestHasSchema(const QString& Schema) {
  const QString sql = QStringLiteral("SELECT count(*) FROM pragma_database_list WHERE name = %1 COLLATE NOCASE")
                          .arg(sqlwriting::StringLiteral(Schema));
  return DestDatabase()->GetStringValue(sql).toLongLong() > 0;
}

void CopySchemaObjects(TDLSQLiteMetadata* Source, TDLSQLiteDatabase* Dest, const QList<QObject*>& Items) {
  TSQLiteToSQLiteDb service;
  service.InitGlobalOptions();
  TSQLiteToSQLiteOptions* options = service.Options();
  options->EmptyDestination = false;
  options->DropDestination = false;
  options->IncludeDBProperties = false;
  options->UseTransaction = true;
  options->PreserveRowID = true;
  service.SetDestDatabase(Dest);
  service.SetSourceMetadata(Source);
  for (QObject* item : Items) {
    auto option = std::make_unique<TObjectOption>();
    option->SetSource(item);
    options->ObjectOptions()->Add(option.release());
  }
  service.Execute();
}

void DataMigrationModuleStart() {
  static bool started = false;
  if (started)
    return;
  started = true;
  RegisterDataMigrationService(&TSQLiteToSQLiteDb::staticMetaObject);
  RegisterDataMigrationService(&TSQLiteToSQLiteScript::staticMetaObject);
  RegisterDataMigrationService(&TSQLiteScriptToSQLite::staticMetaObject);
  RegisterDataMigrationService(&TBaseDatabaseToSQLite::staticMetaObject);
}
