#pragma once
// Imports tables of an ODBC data source into an open SQLite database: each table is created from the
// source's column list (names, declared types, sizes, NOT NULL with IncludeConstraints), its indexes
// made, its rows copied, all inside the run frame of a SQLite destination.
//
// Order per table: drop, create, empty, rows, then its indexes (one sort each instead of an index
// insert per row). Rows go from the fetched blocks straight into one INSERT prepared per table, each value bound by
// its kind (integer, double, UTF-16 text, bytes, NULL); nothing holds more than one block of rows.
// Two chosen tables that would land in one destination table stop the run before anything is sent.

#include "OdbcMetadata.h"
#include "DataMigration.Options.h"
#include "DataMigration.h"

#include "SQLite3.Database.h"

class TOdbcToSQLiteDbOptions : public TDataMigrationOptions {
  Q_OBJECT
  Q_PROPERTY(bool DropDestination MEMBER DropDestination)
  Q_PROPERTY(bool UseTransaction MEMBER UseTransaction)
  Q_PROPERTY(bool HideExceptions MEMBER HideExceptions)
  Q_PROPERTY(bool RemoveDBOPrefix MEMBER RemoveDBOPrefix)
  Q_PROPERTY(bool IncludeConstraints MEMBER IncludeConstraints)
  Q_PROPERTY(bool EmptyDestination MEMBER EmptyDestination)
  Q_PROPERTY(bool PrefixIndexName MEMBER PrefixIndexName)

public:
  Q_INVOKABLE explicit TOdbcToSQLiteDbOptions(QObject* parent = nullptr) : TDataMigrationOptions(parent) {}

  TObjectOptionList* ObjectOptions() { return &FObjectOptions; }

  bool DropDestination = false;
  bool UseTransaction = false;
  bool HideExceptions = false;
  // A leading "DBO." (any letter case) leaves the destination table's name.
  bool RemoveDBOPrefix = false;
  // Columns keep their NOT NULL; otherwise names and types only.
  bool IncludeConstraints = false;
  bool EmptyDestination = false;
  // Each index is made as <table>_<index>.
  bool PrefixIndexName = false;

private:
  TObjectOptionList FObjectOptions;
};

class TOdbcToSQLiteDb : public TDataMigrationService {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TOdbcToSQLiteDb(QObject* parent = nullptr);
  ~TOdbcToSQLiteDb() override;

  const QMetaObject* OptionsClass() const override { return &TOdbcToSQLiteDbOptions::staticMetaObject; }
  // EmptyDestination, DropDestination, HideExceptions off; UseTransaction on; no object options.
  void InitGlobalOptions() override;
  // One option per table of the source model, in its order.
  void InitDetailOptions() override;
  // The run frame around TransferTables, after the check of destination names.
  void Execute() override;
  const QMetaObject* SourceClass() const override;
  const QMetaObject* DestClass() const override;

  TOdbcToSQLiteDbOptions* Options() const;
  TOdbcMetadata* SourceMetadata() const { return FSourceMetadata; }
  // Also sets Source to the model's database.
  void SetSourceMetadata(TOdbcMetadata* Value);
  TDLSQLiteDatabase* DestDatabase() const;
  void SetDestDatabase(TDLSQLiteDatabase* Value) { SetDest(Value); }

  // The raw destination table name of an item name (SQL text): without a leading "DBO." when
  // RemoveDBOPrefix, unquoted.
  QString DestinationName(const QString& Name) const;
  // Raises, naming both tables, when two options would import into one destination table.
  void CheckDestinationNames() const;

  void TransferTables();

protected:
  virtual void ExecuteSQL(const QString& SQL);
  virtual void DropTable(TOdbcTableInfo* Table);
  virtual void CreateTable(TOdbcTableInfo* Table, bool NamesAndTypesOnly);
  // The table's indexes, made after its rows.
  virtual void CreateIndexes(TOdbcTableInfo* Table);
  virtual void EmptyTable(TOdbcTableInfo* Table);
  // Every row of Source into the destination table DestName (raw).
  virtual void CopyData(TOdbcTableInfo* Source, const QString& DestName);

  bool FAborted = false;

private:
  void Log(const char* Step, const QString& Name);

  TOdbcMetadata* FSourceMetadata = nullptr;
};

// A registered service for any connection as source and SQLite as destination; it does nothing itself.
class TBaseDatabaseToSQLite : public TDataMigrationService {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TBaseDatabaseToSQLite(QObject* parent = nullptr) : TDataMigrationService(parent) {}
  const QMetaObject* SourceClass() const override;
  const QMetaObject* DestClass() const override;
  void Execute() override {}
};
