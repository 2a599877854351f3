#pragma once
// The SQLite-to-SQLite transfer into another open connection: statements run there, rows are
// inserted there, and the whole run sits in the run frame of a SQLite destination (foreign keys off,
// savepoint "quenlor_data_transfer", change notices held, one error report).
//
// Values arrive as stored: each value of a source row goes as the engine returns it into one INSERT
// per table prepared once, so storage class and bytes never change on the way.

#include "DataMigration.SQLiteToSQLite.h"
#include "SQLite3.Database.h"

class TSQLiteToSQLiteDb : public TSQLiteToSQLite {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TSQLiteToSQLiteDb(QObject* parent = nullptr);
  ~TSQLiteToSQLiteDb() override;

  const QMetaObject* DestClass() const override;
  // Sorts the options, then runs TransferObjects inside the run frame.
  void Execute() override;

  TDLSQLiteDatabase* DestDatabase() const;
  void SetDestDatabase(TDLSQLiteDatabase* Value) { SetDest(Value); }

protected:
  void ExecuteSQL(const QString& SQL) override;
  void InsertRecord(const TSourceRow& Row, const TQualifiedName& Table, const QStringList& Columns) override;
  void FinishInserts() override;
  bool DestTriggerExists(const TQualifiedName& Trigger) override;
  bool DestHasSchema(const QString& Schema) override;

private:
  TSQLiteStatement FInsert;
  QString FInsertSQL;
  TQualifiedName FInsertTable;
  QStringList FInsertColumns;
};

// The application shell's copy of schema objects from one open database into another: every item
// with structure and rows, rowids kept, in one savepoint; a failure is raised after the destination
// was rolled back.
void CopySchemaObjects(TDLSQLiteMetadata* Source, TDLSQLiteDatabase* Dest, const QList<QObject*>& Items);
