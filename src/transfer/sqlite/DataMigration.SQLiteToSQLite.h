#pragma once
// Copies chosen tables, views and virtual tables of one open SQLite database, with their indexes,
// triggers and rows, to a destination that a descendant supplies: every statement goes through
// ExecuteSQL, every row through InsertRecord.
//
// Order of work (TransferObjects): database properties; structure (tables, virtual tables with
// their rows, views); rows of the tables, each table's indexes right after its rows; triggers last,
// so no trigger fires on copied rows. Foreign keys are off during a run and the engine accepts
// references to tables made later, so every table is created once, cycles included.

#include "DataMigration.Options.h"
#include "DataMigration.h"
#include "Data.QualifiedName.h"
#include "SQLite3.Statement.h"

#include <QHash>
#include <QStringList>
#include <sqlite3.h>

class TDLSQLiteMetadata;
class TSQLiteTableInfo;
class TSQLiteViewInfo;
class TSQLiteVirtualTableInfo;
class TSQLiteTriggerInfo;
class TSQLite3Driver;

class TSQLiteToSQLiteOptions : public TDataMigrationOptions {
  Q_OBJECT
  Q_PROPERTY(bool DropDestination MEMBER DropDestination)
  Q_PROPERTY(bool IncludeDBProperties MEMBER IncludeDBProperties)
  Q_PROPERTY(bool UseTransaction MEMBER UseTransaction)
  Q_PROPERTY(bool HideExceptions MEMBER HideExceptions)
  Q_PROPERTY(bool PreserveRowID MEMBER PreserveRowID)
  Q_PROPERTY(bool EmptyDestination MEMBER EmptyDestination)

public:
  Q_INVOKABLE explicit TSQLiteToSQLiteOptions(QObject* parent = nullptr) : TDataMigrationOptions(parent) {}

  TObjectOptionList* ObjectOptions() { return &FObjectOptions; }

  bool DropDestination = false;
  bool IncludeDBProperties = false;
  bool UseTransaction = false;
  bool HideExceptions = false;
  bool PreserveRowID = true;
  bool EmptyDestination = false;

private:
  TObjectOptionList FObjectOptions;
};

// One source row: the values of a prepared statement's current row, as the engine holds them.
struct TSourceRow {
  TSQLite3Driver* Driver = nullptr;
  sqlite3_stmt* Statement = nullptr;
  int ColumnCount = 0;
  sqlite3_value* Value(int Column) const;
};

class TSQLiteToSQLite : public TDataMigrationService {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TSQLiteToSQLite(QObject* parent = nullptr);
  ~TSQLiteToSQLite() override;

  const QMetaObject* OptionsClass() const override { return &TSQLiteToSQLiteOptions::staticMetaObject; }
  // EmptyDestination, DropDestination, HideExceptions off; IncludeDBProperties, UseTransaction on;
  // no object options. PreserveRowID keeps its value.
  void InitGlobalOptions() override;
  // One option per user table, then virtual table, then view of the source schema.
  void InitDetailOptions() override;
  const QMetaObject* SourceClass() const override;

  TSQLiteToSQLiteOptions* Options() const;
  TDLSQLiteMetadata* SourceMetadata() const { return FSourceMetadata; }
  // Also sets Source to the model's connection.
  void SetSourceMetadata(TDLSQLiteMetadata* Value);
  TDLSQLiteDatabase* SourceDatabase() const;

  // Sorts the options by kind and name, then puts every object after the objects it references.
  // True when that order is free of cycles (and the list not empty).
  bool SortObjectOptions();
  // The driver of a run; Settled is what SortObjectOptions answered.
  void TransferObjects(bool Settled);

  // The resource strings of the log lines.
  static QString StepName(const char* Step);

protected:
  // Sends one statement to the destination.
  virtual void ExecuteSQL(const QString& SQL) { Q_UNUSED(SQL); }
  // Stores Row in Table under Columns (raw names, in the row's order). A descendant may keep what it
  // prepares for one table until FinishInserts.
  virtual void InsertRecord(const TSourceRow& Row, const TQualifiedName& Table, const QStringList& Columns) {
    Q_UNUSED(Row);
    Q_UNUSED(Table);
    Q_UNUSED(Columns);
  }
  // The rows of one table are done (or failed).
  virtual void FinishInserts() {}
  // Whether the destination holds a trigger of that name in the schema.
  virtual bool DestTriggerExists(const TQualifiedName& Trigger) {
    Q_UNUSED(Trigger);
    return false;
  }

  // Whether the destination has a database (main, temp or attached) of that name; an object of a
  // schema it lacks goes into its main database.
  virtual bool DestHasSchema(const QString& Schema) {
    Q_UNUSED(Schema);
    return false;
  }

  virtual void CopyDatabaseProperties();
  virtual void EmptyTable(TSQLiteTableInfo* Item);
  virtual void DropTable(TSQLiteTableInfo* Item);
  // With DeferIndexes the CREATE INDEX statements wait for CreatePendingIndexes (after the rows).
  virtual void CreateTable(TSQLiteTableInfo* Item, bool DeferIndexes);
  virtual void CreateTableTriggers(TSQLiteTableInfo* Item, bool IncludeStructure);
  virtual void DropView(TSQLiteViewInfo* Item);
  virtual void CreateView(TSQLiteViewInfo* Item);
  virtual void CreateViewTriggers(TSQLiteViewInfo* Item, bool IncludeStructure);
  virtual void EmptyVirtualTable(TSQLiteVirtualTableInfo* Item);
  virtual void DropVirtualTable(TSQLiteVirtualTableInfo* Item);
  virtual void CreateVirtualTable(TSQLiteVirtualTableInfo* Item);
  // Copies every row of SourceName into DestName (item names: SQL text quoted only where needed).
  virtual void CopyData(const QString& SourceName, const QString& DestName, bool Autoincrement);
  // The CREATE INDEX statements CreateTable held back for Item.
  virtual void CreatePendingIndexes(TSQLiteTableInfo* Item);
  bool HasPendingIndexes(const TSQLiteTableInfo* Item) const { return FPendingIndexes.contains(Item); }

  void Log(const char* Step, const QString& Name);

  bool FAborted = false;

private:
  void CreateTrigger(const QString& SQL, const QString& OwnerName, const TSQLiteTriggerInfo* Trigger,
                     bool IncludeStructure);

  TDLSQLiteMetadata* FSourceMetadata = nullptr;
  QHash<const TSQLiteTableInfo*, QStringList> FPendingIndexes;
};

// A full-text table (fts4 or fts5) with content='': its text lives only in its index, so its rows
// read back empty and a transfer carries its structure only.
bool IsContentlessFullText(const TSQLiteVirtualTableInfo* Table);
// A name an item holds (SQL text quoted only where needed; a text that is not one well-formed name
// is split as a statement would) as a value, its schema "main" when it names none.
TQualifiedName ItemQualifiedName(const QString& ItemName);
// A statement prepared on the connection's engine handle, outside its list of handles (nothing resets
// it halfway); raises the engine's error. The caller finalizes it.
TSQLiteStatement PrepareEngineStatement(TDLSQLiteDatabase* Database, const QString& SQL);
