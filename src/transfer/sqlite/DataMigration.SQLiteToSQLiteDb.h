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
  // A slice of a wait for another program's lock on Sender: the window gets its turn, and a cancel
  // ends the wait.
  void LockWaitProgress(QObject* Sender, bool& Continue);

  TSQLiteStatement FInsert;
  QString FInsertSQL;
  TQualifiedName FInsertTable;
  QStringList FInsertColumns;
};

// A trigger or foreign key of a copied object that names a table or view which is neither copied
// with it nor in the destination: the copy would break every later write to its table.
struct TMissingReference {
  QString Owner;   // the copied table or view, raw
  QString Kind;    // "trigger" or "foreign key"
  QString Name;    // the trigger's name, or the foreign key's columns joined by ", "
  QString Missing; // the name it uses, raw
};

// The triggers and foreign keys of Items (schema items of Source) that name what Dest will lack, in
// the order of Items.
QList<TMissingReference> FindMissingReferences(TDLSQLiteDatabase* Dest, const QList<QObject*>& Items);
// The virtual tables of Items whose rows live only in their full-text index (content=''): their
// rows cannot be read back, so a copy carries their structure only.
QStringList ContentlessTables(const QList<QObject*>& Items);

// The application shell's copy of schema objects from one open database into another: every item
// with structure and rows, rowids kept, in one savepoint; a failure is raised after the destination
// was rolled back. Without KeepMissingReferences the copies leave out the triggers and foreign keys
// that FindMissingReferences lists.
void CopySchemaObjects(TDLSQLiteMetadata* Source, TDLSQLiteDatabase* Dest, const QList<QObject*>& Items,
                       bool KeepMissingReferences = true);
