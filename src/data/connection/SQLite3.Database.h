#pragma once
// The connection to one SQLite database file or to ":memory:". It owns the engine connection and all
// that lives as long as it: the keys per schema, the attached databases, the savepoints, the schema
// snapshot, the statement handles and the change counters. Every data set, the schema model
// and the shell reach the database through it, and it reaches the engine only through the driver's
// entry points.
//
// Main thread only. The code is split by concern, all files sharing this header:
//   SQLite3.Database.cpp       construction, opening, creating, closing, errors
//   SQLite3.Database.Exec.cpp  statement handles, the Execute family, parameters, reads, callbacks
//   SQLite3.Database.Pragmas.cpp  the pragma table and the creation parameters
//   SQLite3.Database.Collations.cpp  substitute collations, collation and function lists
//   SQLite3.Database.Transactions.cpp  transactions, savepoints, pending changes
//   SQLite3.Database.Changes.cpp  change detection, change notices, release of stale read locks
//   SQLite3.Database.TableFacts.cpp  the schema snapshot and the facts of a table

#include "DB.Params.h"
#include "Data.QualifiedName.h"
#include "DbCommon.BaseDatabase.h"
#include "SQLite3.DDLCache.h"
#include "SQLite3.Driver.h"
#include "SQLite3.EncryptionKeys.h"
#include "SQLite3.FieldRecords.h"
#include "SQLite3.InfoRecs.h"
#include "SQLite3.OnlineBackup.h"
#include "SQLite3.Pragmas.h"
#include "SQLite3.RecordSet.h"
#include "SQLite3.SQLClasses.h"
#include "SQLite3.SplitSQL.h"
#include "SQLite3.Statement.h"
#include "SQLite3.TableFacts.h"
#include "SQLite3.Types.h"
#include "SQLiteRowSink.h"
#include "TextEncoding.h"

#include <QByteArray>
#include <QFlags>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IAsync;
class TDLSQLiteDatabase;
class TDLTypeMappings;

enum TDatabaseStatus { dsConnected, dsDisconnected, dsUnavailable, dsAccessError };

enum TStringOption { soUseMemo = 0x1, soUseDefaultSize = 0x2 };
Q_DECLARE_FLAGS(TStringOptions, TStringOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStringOptions)

// A statement handle over a script cut into statements. Data sets hold their statement through it.
class TSQLHandle {
public:
  virtual ~TSQLHandle() = default;
  // No statement left to prepare.
  virtual bool Complete() const = 0;
  // The text of the statement last prepared.
  virtual QString CurrentStatement() const = 0;
  // An engine statement exists.
  virtual bool Prepared() const = 0;
};

class TSQLiteSQLHandle : public TSQLHandle {
public:
  // Splits SQL into statements and joins the connection's list of handles.
  TSQLiteSQLHandle(const QString& SQL, TDLSQLiteDatabase* Database);
  ~TSQLiteSQLHandle() override;
  TSQLiteSQLHandle(const TSQLiteSQLHandle&) = delete;
  TSQLiteSQLHandle& operator=(const TSQLiteSQLHandle&) = delete;

  bool Complete() const override { return FNext >= Count(); }
  QString CurrentStatement() const override { return FCurrentText; }
  bool Prepared() const override { return FStatement.Get() != nullptr; }
  // The text the handle was made for.
  const QString& SQL() const { return FSQL; }

  // sqlite3_reset when prepared and the connection is open; the stepped-row count starts again.
  void Reset();
  // Drops the engine statement (a failure ignored) when prepared and the connection is open.
  void Finalize();

  TDLSQLiteDatabase* Database() const { return FDatabase; }
  sqlite3_stmt* Statement() const { return FStatement.Get(); }
  // The statements of the script, each exactly as it stands in it (as SplitSQL cuts them).
  qsizetype Count() const { return static_cast<qsizetype>(FItems.size()); }
  QString Item(qsizetype Index) const { return FSQL.mid(FItems.at(Index).Start, FItems.at(Index).Length); }
  int Current() const { return static_cast<int>(FCurrent); }
  qint64 LastSteppedRecNo() const { return FLastSteppedRecNo; }
  void SetLastSteppedRecNo(qint64 value) { FLastSteppedRecNo = value; }
  // The connection's schema generation when the statement was prepared.
  quint64 PreparedGeneration() const { return FPreparedGeneration; }

private:
  friend class TDLSQLiteDatabase;

  // Makes the statement at Index current.
  void SetCurrent(qsizetype Index);

  TDLSQLiteDatabase* FDatabase;
  // The script, shared with the caller, and where its statements lie: a script of many megabytes is
  // not copied statement by statement before it runs.
  QString FSQL;
  std::vector<TSQLRange> FItems;
  // The text of the current statement; empty before the first Prepare and after the last item.
  QString FCurrentText;
  TSQLiteStatement FStatement;
  qsizetype FCurrent = -1;
  qsizetype FNext = 0;
  qint64 FLastSteppedRecNo = 0;
  quint64 FPreparedGeneration = 0;
};

// The open savepoints, outermost first. A name may occur twice; names compare without letter case.
class TSavepointList : public QStringList {
public:
  void Savepoint(const QString& Name) { append(Name); }
  // Removes the last entry of that name and all after it.
  void Release(const QString& Name);
  // An empty name clears the list; otherwise removes all entries after the last one of that name.
  void Rollback(const QString& Name);
  int IndexOfSavepoint(const QString& Name) const;
};

class TDLSQLiteDatabase;

class TDLSQLiteDatabase : public TBaseDatabase {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ GetFileName WRITE SetFileName)
  Q_PROPERTY(int DefaultFieldSize READ GetDefaultFieldSize WRITE SetDefaultFieldSize)
  Q_PROPERTY(bool KeepConnection READ GetKeepConnection WRITE SetKeepConnection)
  Q_PROPERTY(bool LoadExtensionEnabled READ GetLoadExtensionEnabled WRITE SetLoadExtensionEnabled)
  Q_PROPERTY(bool OpenReadOnly READ GetOpenReadOnly WRITE SetOpenReadOnly)
  Q_PROPERTY(bool ShowWaitCursor READ GetShowWaitCursor WRITE SetShowWaitCursor)
  Q_PROPERTY(
      bool AutoInstallGenericCollations READ GetAutoInstallGenericCollations WRITE SetAutoInstallGenericCollations)
  Q_PROPERTY(QString SchemaVersion READ GetSchemaVersion)
  Q_PROPERTY(QString DataVersion READ GetDataVersion)
  Q_PROPERTY(qint64 TotalChanges READ GetTotalChanges)

public:
  explicit TDLSQLiteDatabase(QObject* AOwner = nullptr);
  // Disconnects first (BeforeDisconnect, DoDisconnect, AfterDisconnect run), then frees what it owns;
  // statement handles still alive are detached and touch nothing when freed later.
  ~TDLSQLiteDatabase() override;

  // ---- Opening and closing ---------------------------------------------------------------------

  bool GetConnected() const override { return FDB != nullptr; }
  sqlite3* Handle() const { return FDB; }
  TDatabaseStatus GetStatus() const;
  TDatabaseStatus Status() const { return GetStatus(); }
  // ":memory:" in any letter case, or an existing file.
  bool Exists() const;
  // Creates a new file at FileName and leaves the connection open on it. BeforeConnect and
  // AfterConnect do not fire.
  void CreateDatabase(int AutoVacuum, int PageSize, const QString& Encoding, const QByteArray& EncryptionKey);
  // Raises "Database not connected." unless connected.
  virtual void CheckConnected() const;

  TSQLite3Driver* GetSQLite3Driver() const { return FSQLite3Driver; }
  void SetSQLite3Driver(TSQLite3Driver* value);
  const QString& GetFileName() const { return FFileName; }
  void SetFileName(const QString& value);
  bool GetOpenReadOnly() const { return FOpenReadOnly; }
  void SetOpenReadOnly(bool value);
  int GetDefaultFieldSize() const { return FDefaultFieldSize; }
  void SetDefaultFieldSize(int value) { FDefaultFieldSize = value; }
  bool GetKeepConnection() const { return FKeepConnection; }
  // Kept on: the connection never closes by itself.
  void SetKeepConnection(bool) {}
  TStringOptions GetStringOptions() const { return FStringOptions; }
  // An empty set stores soUseMemo.
  void SetStringOptions(TStringOptions value);
  bool GetLoadExtensionEnabled() const { return FLoadExtensionEnabled; }
  void SetLoadExtensionEnabled(bool value);
  bool GetShowWaitCursor() const { return FShowWaitCursor; }
  void SetShowWaitCursor(bool value) { FShowWaitCursor = value; }
  bool GetAutoInstallGenericCollations() const { return FAutoInstallGenericCollations; }
  void SetAutoInstallGenericCollations(bool value) { FAutoInstallGenericCollations = value; }
  TDLTypeMappings& GetTypeMappings() const { return *FTypeMappings; }
  // Copies the mappings into the connection's own list.
  void SetTypeMappings(const TDLTypeMappings& value);
  bool SupportsDataType(TFieldType DataType) const;

  // ---- Errors ----------------------------------------------------------------------------------

  // An engine error with the connection's alias and file.
  ESQLiteException CreateDatabaseError(const QString& Message, bool IsFatal) const;
  // Returns 0, 100 and 101; raises the engine's error for any other code, with the context.
  int CheckError(int ErrorCode, const QString& SQL = QString(), const TParams* Params = nullptr) const;
  // Adds "Database Alias", "File", "SQL" and one "SQL param n" per parameter, and the "SQL Statement:"
  // block to the message. Key values in SQL are masked.
  void AddErrorContext(ESQLiteException& E, const QString& SQL, const TParams* Params) const;

  // ---- Statements (SQLite3.Database.Exec.cpp) --------------------------------------------------

  // The caller owns the handle.
  std::unique_ptr<TSQLiteSQLHandle> CreateSQLHandle(const QString& SQL);
  // A handle of the connection's own for a one-statement SELECT that row edits run once per posted
  // row, kept prepared by its text (the last few texts): preparing it anew for every row cost more
  // than running it. It comes prepared, reset and ready to bind; the caller resets it after use, so
  // that it holds no read lock. Closing the connection finalizes it like any handle.
  TSQLiteSQLHandle* KeptSelect(const QString& SQL);
  // Prepares the handle's next statement; an item holding only a comment leaves it unprepared.
  void Prepare(TSQLiteSQLHandle* SQLHandle);
  // Runs the prepared statement once (events, bookkeeping); an unprepared handle runs nothing.
  // Params only add their values to the context of an error.
  void ExecuteNext(TSQLiteSQLHandle* SQLHandle, const TParams* Params = nullptr);
  // Runs every statement of the script; the first error stops it, earlier statements stay done.
  void Execute(const QString& SQL, const TParams* Params = nullptr);
  // One nameless parameter per value: integers as large integers, texts as strings, doubles as
  // floats, booleans as Booleans, anything else as NULL.
  void Execute(const QString& SQL, std::initializer_list<QVariant> Values);
  void BindParams(TSQLiteSQLHandle* SQLHandle, const TParams* Params);
  // The engine's parameter names of SQL in position order ("" for a nameless "?"); empty when not
  // connected or when SQL does not prepare.
  void GetParamNames(const QString& SQL, QStringList& ParamNames);
  // The same of a prepared statement, which is not prepared again; empty when it is not prepared.
  void GetParamNames(const TSQLiteSQLHandle* SQLHandle, QStringList& ParamNames) const;
  void CreateParams(const QString& SQL, TParams& Params);
  void CreateParams(const TSQLiteSQLHandle* SQLHandle, TParams& Params) const;
  // The first column of the first row as text; "" when not connected or there is no row.
  QString GetStringValue(const QString& SQL);
  // Appends the first (or ColumnIndex-th, from 0) column of every row.
  void GetValues(const QString& SQL, QStringList& Values);
  void GetColumnValues(const QString& SQL, QStringList& Values, int ColumnIndex);
  std::shared_ptr<IRecordSet> GetRecordSet(const QString& SQL);
  // 0 for a statement that returns no rows.
  qint64 GetRecordCount(const QString& SQL);
  // The rows of a row-returning statement. A SELECT is counted by the engine; an EXPLAIN by stepping
  // it; any other statement (a PRAGMA) is never run a second time and answers -1, not counted.
  qint64 CountRows(const QString& SQL);
  bool HasSQLCursor(const QString& SQL);
  bool IsValidSQL(const QString& SQL);
  // A handle whose first statement is prepared and never stepped; null when SQL does not prepare.
  // Preparing is the whole check: stepping a sorted or grouped SELECT once already does all its work,
  // which the first window would then do again.
  std::unique_ptr<TSQLiteSQLHandle> PrepareValidSelect(const QString& SQL);
  void CheckValidSQL(const QString& SQL);
  bool IsSelectSQL(const QString& SQL) const;
  bool IsSimpleSelect(const QString& SQL) const;
  bool HasOrderBy(const QString& SQL) const;
  // The filter that may go to the engine; empty when it names a field that must be filtered on the
  // client (date, time, GUID, or a column known by another name). Fields: the data set's fields.
  QString FixFilterExpression(const QString& FilterExpression, const TFieldDefs& Fields) const;
  // "a;b" as quoted names joined by ", ".
  QString FormatFieldsList(const QString& Value) const;
  void Interrupt();
  // Resets every statement of the connection, which ends their read locks.
  void ResetHandles();
  qint64 GetChanges() const;
  qint64 GetTotalChanges() const;
  qint64 GetLastInsertRowID() const;

  // ---- Transactions and savepoints --------------------------------------------------------------

  bool GetInTransaction() const override;
  void BeginTransaction() override;
  void Commit() override;
  void Rollback() override;
  int SavepointCount() const { return static_cast<int>(FSavepoints.size()); }
  QString GetSavepoint(int Index) const { return FSavepoints.at(Index); }
  // A transaction is open and changed data or schema since it began. Autocommitted work is done,
  // not pending.
  bool HasPendingChanges();

  // ---- Schema objects (SQLite3.Database.Schema.cpp) ---------------------------------------------
  // Names passed in are SQL text ("s"."t", [t], t; no schema means main), or a TQualifiedName parsed
  // from such a text once by the caller; names handed out are raw names quoted only where needed,
  // qualified where asked. A name is compared exactly (ASCII letters without case, as the engine
  // does) and only ever reaches SQL as a bound value or raw-quoted.
  // Lists are appended to, sorted by the locale without case, ties by the exact text.

  // Plain tables, then virtual (and, when asked, shadow) tables. Marks, when given, receives per
  // appended entry whether it is virtual or a shadow table.
  void GetTableNames(const QString& DatabaseName, QStringList& TableNames, bool SystemTables, bool ShadowTables,
                     bool QualifyTableNames, QList<bool>* Marks = nullptr);
  // Every attached schema, qualified, no shadow tables.
  void GetTableNames(QStringList& List, bool SystemTables);
  void GetViewNames(const QString& DatabaseName, QStringList& ViewNames, bool QualifyViewNames);
  void GetViewNames(QStringList& List);
  void GetIndexNames(const QString& DatabaseName, QStringList& IndexNames, bool SystemIndexes,
                     bool QualifyIndexNames);
  void GetIndexNames(QStringList& List, bool SystemIndexes);
  // The indexes of one table, raw names, in the engine's order.
  void GetIndexNames(const QString& TableName, QStringList& IndexNames);
  void GetTriggerNames(const QString& DatabaseName, QStringList& TriggerNames, bool QualifyTriggerNames);
  void GetTriggerNames(QStringList& List);
  // The triggers of one table stored in its own schema, raw names.
  void GetTriggerNames(const QString& TableName, QStringList& TriggerNames);
  // The temporary triggers acting on the table.
  void GetTemporaryTriggerNames(const QString& TableName, QStringList& TriggerNames);

  bool TableExists(const QString& TableName) override;
  bool TableExists(const TQualifiedName& Table);
  bool ViewExists(const QString& ViewName);
  bool ViewExists(const TQualifiedName& View);
  // True only when an object's stored name equals the argument exactly (a qualified one never does).
  bool ObjectExists(const QString& ObjectName);
  bool IsTemporaryTable(const QString& TableName) const;
  bool IsTemporaryView(const QString& ViewName) const;
  bool IsTempTrigger(const QString& TriggerName);
  bool IsSystemTable(const QString& TableName) const;
  bool IsVirtualTable(const QString& TableName);
  bool IsVirtualTable(const QString& TableName, QString& ModuleName);
  bool IsWithoutRowID(const QString& TableName);
  bool IsWithoutRowID(const TQualifiedName& Table);
  bool IsStrict(const QString& TableName);
  bool IsStrict(const TQualifiedName& Table);
  bool IsFtsVirtualTable(const QString& TableName);
  bool IsFtsShadowTable(const QString& TableName);
  bool IsRtreeShadowTable(const QString& TableName);
  bool CanModifyTable(const QString& TableName);
  bool CanModifyTable(const TQualifiedName& Table);

  // The stored CREATE text; empty when there is none. OwnerName's schema, when given, wins. From the
  // schema snapshot.
  QString GetObjectDDL(const QString& OwnerName, const QString& ObjectName);
  QString GetObjectDDL(const TQualifiedName& Object);
  QString GetTriggerDDL(const QString& OwnerName, const QString& ObjectName, bool IsTemporary);
  // Prefix + 1, 2, ...: the first that names no table of the schema (unqualified).
  QString GetUniqueTableName(const QString& DatabaseName, const QString& Prefix);
  void DropTable(const QString& TableName) override;
  void DropView(const QString& ViewName) override;

  // ---- Table structure (SQLite3.Database.Tables.cpp) --------------------------------------------
  // Column and index names handed out are raw; pass them back raw (IndexName, Fields).

  // The result column names of SQL, prepared and never stepped.
  void GetFieldNamesFromSQL(const QString& SQL, QStringList& List);
  void GetFieldNamesFromTable(const QString& TableName, QStringList& List);
  void GetFieldNamesFromTable(const TQualifiedName& Table, QStringList& List);
  // The stored columns (hidden ones left out), appended.
  void GetDataFieldNamesFromTable(const QString& DatabaseName, const QString& TableName, QStringList& List);
  void GetDataFieldNamesFromTable(const QString& TableName, QStringList& List);
  void GetDataFieldNamesFromTable(const TQualifiedName& Table, QStringList& List);
  void GetFields(const QString& TableName, TFieldRecordArray& FieldRecs);
  // An empty IndexName gives the primary key's columns in key order.
  void GetIndexFields(const QString& TableName, const QString& IndexName, QStringList& Fields);
  void GetIndexFields(const TQualifiedName& Table, const QString& IndexName, QStringList& Fields);
  // The indexes made by CREATE INDEX.
  void GetIndexes(const QString& TableName, QStringList& Indexes);
  // The primary key first, then the indexes by name.
  void GetIndexes(const QString& TableName, TIndexRecordArray& IndexRecs);
  void UpdateIndexDefs(const QString& TableName, TIndexDefs& IndexDefs);
  void UpdateIndexDefs(const TQualifiedName& Table, TIndexDefs& IndexDefs);
  // "rowid", "_rowid_", "oid" minus the table's column names; none for a WITHOUT ROWID table or a view.
  void GetRowIDFields(const QString& TableName, QStringList& List);
  void GetRowIDFields(const TQualifiedName& Table, QStringList& List);
  QString GetRowIDFieldName(const QString& TableName);
  QString GetRowIDFieldName(const TQualifiedName& Table);
  bool IsRowIDField(const QString& TableName, const QString& FieldName);
  bool IsRowIDField(const TQualifiedName& Table, const QString& FieldName);
  // select [rowid as rowid, ] fields or * from the table. Fields may be null.
  QString GetSelectSQL(const QString& TableName, const QStringList* Fields);

  // ---- Field definitions (SQLite3.Database.FieldDefs.cpp) ----------------------------------------

  // One record per result column of the handle's prepared statement. TableName is the table a table
  // data set reads (empty for any other): its columns' NOT NULL carry over and a result column that
  // is none of them is Generated.
  void GetFieldRecs(TSQLiteSQLHandle* SQLHandle, TFieldRecordArray& Fields, const QString& TableName = QString());
  void GetFieldsFromSQL(const QString& SQL, TFieldRecordArray& Fields);
  // Rebuilds FieldDefs from the prepared statement.
  void InitializeFieldDefs(TSQLiteSQLHandle* SQLHandle, TSQLiteFieldDefs& FieldDefs,
                           const QString& TableName = QString());
  // Result column name to declared type ("" when none); the later of two equal names wins.
  void GetDeclaredTypes(TSQLiteSQLHandle* SQLHandle, QHash<QString, QString>& DeclaredTypes);
  void SQLStrToDataType(const QString& DeclaredType, QString& TypeName, QString& Size, QString& Scale) const;
  void SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, QString& Size, QString& Scale) const;
  void SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, int& Size, int& Scale) const;
  QString DataTypeToSQLStr(TFieldType DataType) const;
  QString DataTypeToSQLStr(TFieldType DataType, int Size, int Scale) const;

  // ---- Keys and attached databases ---------------------------------------------------------------
  // (SQLite3.Database.Keys.cpp, SQLite3.Database.Attach.cpp)

  // A copy of the stored key bytes of a schema; empty when none. Schema names compare exactly.
  QByteArray GetEncryptionKeys(const QString& DatabaseName) const { return FEncryptionKeys.value(DatabaseName); }
  // Closed: stores the key. Open: changes the key of that schema in the database first and stores it
  // only once the engine accepted it, so the store always holds the key the file has.
  virtual void SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key);
  // Lines schema=file, in the engine's order (main, temp when it exists, the attached schemas); the
  // file part is empty for in-memory and temporary schemas. Empty while closed.
  void GetDatabases(QStringList& List) const { List = FDatabases; }
  // The schema names of GetDatabases, in order; empty while closed.
  void GetDatabaseNames(QStringList& List) const;
  // True only while connected and the engine reports the schema read-only.
  bool GetDatabaseReadOnly(const QString& Database) const;
  // Attaches FileName under exactly the name Alias, whatever characters either holds (the file is a
  // bound value, the alias a quoted name). Without a key a refused attach is tried once more with an
  // empty key (an engine with keys otherwise applies the key of main); the second error is raised.
  void Attach(const QString& FileName, const QString& Alias, const QByteArray& EncryptionKey);
  void Detach(const QString& Alias);
  // The lines of "pragma integrity_check", each ended by CR LF ("ok" for a sound file).
  QString IntegrityCheck();

  // ---- Backup (SQLite3.OnlineBackup.h) -----------------------------------------------------------

  TSQLiteOnlineBackup& OnlineBackup() const { return *FOnlineBackup; }

  // ---- The schema snapshot and table facts (SQLite3.Database.TableFacts.cpp) ---------------------

  // Every schema's schema table as read at its current schema_version (SQLite3.DDLCache.h): the
  // schema questions above, the table facts and the schema model answer from it. A schema is read
  // again only when its version moved (by this connection or any other) or when the transaction it
  // was read in has ended; reading it also makes the engine take up another connection's change,
  // which it otherwise prepares against its old copy of the schema until one of this connection's
  // statements has run on it. The versions are checked at every call (one kept statement stepped per
  // schema), inside a schema-answer scope only once until a statement runs. A schema table that
  // cannot be read (locked, busy, corrupt) raises the engine's error; the snapshot stays as it was.
  std::shared_ptr<TDDLInternalCache> SchemaSnapshot(const TSnapshotProgress& Progress = {});
  // What a table data set needs of its table, in one call (SQLite3.TableFacts.h), worked out once
  // per schema version: from the stored CREATE texts of the table and its indexes, or, for a view, a
  // virtual table and a text the grammar does not read, from the engine's pragmas. A name that names
  // no table or view gives Exists and IsView false and empty lists. Raises the engine's error when
  // the engine cannot describe the object (a view over a dropped table, a missing module).
  TTableFacts GetTableFacts(const TQualifiedName& Table);

  // Between Begin and End (pairs nest; take them with ScopeExit) the snapshot is checked against the
  // schema versions once, and again only after a statement of this connection ran: the many
  // questions of one open are answered from one snapshot at the cost of one check.
  void BeginSchemaAnswers();
  void EndSchemaAnswers();
  // Moves whenever the snapshot is read anew. A statement prepared before a scope's check, whose
  // generation the check left standing, was compiled against the schema as it still is; one prepared
  // earlier than a move may show columns the engine no longer has.
  quint64 SchemaGeneration() const { return FSchemaGeneration; }
  // The handle holds a statement prepared on this open connection while the generation stood where
  // it stands now: it may be stepped instead of preparing its text again.
  bool PreparedForCurrentSchema(const TSQLiteSQLHandle* Handle) const {
    return Handle && Handle->Prepared() && Handle->Database() == this && FDB &&
           Handle->PreparedGeneration() == FSchemaGeneration;
  }

  // ---- Change detection -------------------------------------------------------------------------

  // schema_version (data_version) of every listed schema, in list order, joined with ",".
  QString GetSchemaVersion();
  QString GetDataVersion();
  double GetLastLockTime() const { return FLastLockTime; }
  // Called by row loading when a statement may still hold a read lock: a second later the 100 ms job
  // resets the connection's statements.
  void NoteReadLock();
  // Compares versions and total changes with those seen last; fires OnChange when one moved.
  void CheckDatabaseChanges();
  // Nested pairs; the outermost enable runs the check. An unmatched enable is ignored.
  void DisableChangeNotifications() { ++FChangeLockCount; }
  void EnableChangeNotifications();
  bool ChangeNotificationsDisabled() const { return FChangeLockCount > 0; }
  // The values seen at the last check.
  QString SchemaVersion() const { return FSchemaVersion; }
  QString DataVersion() const { return FDataVersion; }
  qint64 TotalChanges() const { return FTotalChanges; }

  // ---- Pragmas and collations (SQLite3.Pragmas.h) ------------------------------------------------

  TSQLitePragmas& Pragmas() const { return *FPragmas; }

  // ==== Column information and row loading of the SQL data sets =================================
  //   SQLite3.Database.ColumnInfo.cpp  which table and column each result column comes from, keys
  //   SQLite3.Database.Rows.cpp        stepping a window of rows and handing them to a row sink
  // The records the rows become and the statements that write a row back belong to the data sets
  // (SQLiteRowLoader.h, SQLiteRowEditor.h), which reach the connection only through what is public.

  // One record per result column of SQL (in result order) and one per source table. KeepColumn, when
  // given, answers whether the data set that will show the rows has a field of a column's final name;
  // the records of columns it answers false for are dropped. Prepared, when given, holds SQL prepared
  // already: its columns are read instead of preparing the text again.
  void GetFieldInfoFromSQL(const QString& SQL, TFieldInfoRecs& FieldInfoRecs, TTableInfoRecs& TableInfoRecs,
                           const std::function<bool(const QString& FinalName)>& KeepColumn,
                           const TSQLiteSQLHandle* Prepared = nullptr);
  // The rowid name of the table, else its primary-key columns joined by ";"; empty when it has neither.
  QString GetKeyFieldNames(const QString& TableName);

  // Steps the handle's prepared statement up to row Offset + Limit - 1 and hands Sink every row from
  // Offset on; rows the handle already stepped are not stepped again, rows before Offset are stepped
  // over. BeforeExecute and AfterExecute fire around the window, OnProgress every 100 rows; the end of
  // the result, a stop by OnProgress or an interrupt are told to Sink. Any other engine result
  // finalizes the statement and raises; the rows handed over before it stay with Sink.
  void LoadRows(TSQLiteSQLHandle* SQLHandle, qint64 Offset, qint64 Limit, ISQLiteRowSink& Sink);

  // One statement bound and run once per row, for a writer of many rows (a paste, an import): BeginRuns
  // prepares the handle's statement and fires BeforeExecute once; RunPrepared binds Params, steps once
  // and resets (any result but a row or the end raises with the values, the statement left as it is);
  // EndRuns fires AfterExecute once per statement text, then takes the marks of a transaction the
  // statements began. The caller finalizes its handles.
  void BeginRuns(TSQLiteSQLHandle* SQLHandle);
  void RunPrepared(TSQLiteSQLHandle* SQLHandle, const TParams* Params);
  void EndRuns(const QStringList& Statements);
  // ==== End of the SQL data sets' block ===========================================================

signals:
  // The connection's events, Sender being the connection; they run on the thread that emits them (the
  // main thread). Models connect to them with typed connect; a view model may bind them by name.
  // Texts that reach a handler have their key values masked (see MaskSQLKeys): the statement that runs
  // may carry a key, what is shown never does.
  //
  // A TSQLEvent: before each engine prepare, and before and after each statement ExecuteNext runs.
  void BeforePrepare(QObject* Sender, const QString& SQL);
  void BeforeExecute(QObject* Sender, const QString& SQL);
  void AfterExecute(QObject* Sender, const QString& SQL);
  // A TSQLAfterEvent: after each engine prepare, also a failed one, with the engine's result code.
  void AfterPrepare(QObject* Sender, const QString& SQL, int ErrorCode);
  // After a statement that ran on the main thread; Time as the engine reports it (nanoseconds).
  void OnProfile(QObject* Sender, const QString& SQL, quint64 Time);
  // Every 100 virtual-machine steps and every 100 rows loaded. *Continue starts true; setting it false
  // cancels the running statement (interrupt error) or ends the row loading. Each handler sees what
  // the previous one wrote.
  void OnProgress(QObject* Sender, bool* Continue);
  // The change check saw the schema version, the data version or the total change count move.
  void OnChange(QObject* Sender);
  // An extension library was loaded into the connection.
  void OnLoadExtension(QObject* Sender);

protected:
  // Stops the connection's own periodic work. Stopping may run work other parts of the program queued
  // for the main thread, so the most derived destructor calls this first, while the object is whole.
  void StopScheduledWork();
  void DoConnect() override;
  void DoDisconnect() override;
  // Opens the engine connection and prepares it; Create makes a new file.
  virtual void OpenHandle(bool Create);
  virtual void DoBeforePrepare(const QString& SQL);
  virtual void DoAfterPrepare(const QString& SQL, int ErrorCode);
  virtual void DoLoadExtension();
  virtual void DoAfterExecute(const QString& SQL);
  virtual void DoBeforeExecute(const QString& SQL);
  virtual void DoChange();
  virtual void DoOnProgress(bool& Continue);

  // Prepares SQL (events around it) and answers the engine's result; the Checked form raises.
  int PrepareStatement(const QString& SQL, TSQLiteStatement& Statement);
  void PrepareStatementChecked(const QString& SQL, TSQLiteStatement& Statement);
  // SQL as the engine parses it, UTF-8 with its terminator. The engine ends a text at a NUL
  // character: a text holding one (a name with NUL, say) raises before anything is prepared, instead
  // of running only its beginning.
  QByteArray EngineSQL(const QString& SQL) const;

  // Hooks of the open sequence and of the statement bookkeeping whose full behaviour belongs to
  // other mechanisms of the connection; see the comments at their definitions.
  void InstallCollationCallbacks() { FPragmas->InstallCollationCallbacks(); }
  void CapturePragmaKey(const QString& SQL);
  void RefreshDatabaseList();
  void ClearCachedEncoding() { FPragmas->ForgetEncoding(); }

  sqlite3* FDB = nullptr;
  // Lines schema=file of "pragma database_list".
  QStringList FDatabases;
  // The schema names of FDatabases, kept apart: a name may hold "=" itself.
  QStringList FDatabaseNames;

private:
  friend class TSQLiteSQLHandle;

  // The main command of one statement, cheap for the statements that scripts hold by the thousand.
  TSQLCommand MainCommand(const QString& SQL);
  static TSQLCommand ClassifyStatement(const QString& SQL);
  void ApplyMainKey();
  // The file of the schema is on disk and readable without a key.
  bool SchemaFileIsPlain(const QString& DatabaseName) const;
  void RunProbes();
  // Steps a prepared statement through its rows; any result but a row or the end raises.
  void StepRows(sqlite3_stmt* Statement, const QString& SQL, const std::function<void()>& OnRow);
  // Appends the parameter names of a prepared statement (none for null).
  void StatementParamNames(sqlite3_stmt* Statement, QStringList& ParamNames) const;
  void AddHandle(TSQLiteSQLHandle* Handle) { FSQLHandles.push_back(Handle); }
  void RemoveHandle(TSQLiteSQLHandle* Handle);
  bool ReleaseStaleLocks();
  // Notes that row loading left a read lock now, and starts the check that releases it once stale.
  void SetLastLockTimeNow();

  // ---- Transactions, change detection, collations (private) ----
  // After a statement ran: takes the marks of a transaction that has just begun.
  void MarkTransactionStart();
  // Reads one integer pragma of every listed schema through statements kept prepared.
  QList<qint64> ReadVersionNumbers(int Which);
  QString ReadVersions(int Which);
  // The check after a statement of that kind ran.
  void CheckDatabaseChangesAfter(TSQLCommand Command);
  void CheckChangesAfterStatement(TSQLCommand Command);

  static int ProgressCallback(void* Data);
  static void ProfileCallback(void* Data, const char* SQL, sqlite3_uint64 Time);

  TSQLite3Driver* FSQLite3Driver = nullptr;
  bool FCorruptedFile = false;
  int FDefaultFieldSize = 50;
  QString FFileName;
  bool FKeepConnection = true;
  TStringOptions FStringOptions = soUseMemo;
  std::unique_ptr<TDLTypeMappings> FTypeMappings;
  // Rows loaded since the last progress report of row loading.
  int FStepCounter = 0;
  bool FLoadExtensionEnabled = false;
  TSavepointList FSavepoints;
  // Not owned: a handle removes itself when freed; the connection detaches those left at its end.
  std::vector<TSQLiteSQLHandle*> FSQLHandles;
  // The kept SELECTs of row edits, the most recently used last; destroyed before FSQLHandles.
  std::vector<std::unique_ptr<TSQLiteSQLHandle>> FKeptSelects;
  // When row loading last left a statement holding a read lock (date-time number); 0 for none.
  double FLastLockTime = 0;
  bool FOpenReadOnly = false;
  bool FShowWaitCursor = true;
  // True while OpenHandle runs; change checks wait meanwhile.
  bool FOpening = false;
  // Runs ReleaseStaleLocks every 100 ms while a read lock may be pending.
  std::shared_ptr<IAsync> FAsync;
  bool FStaleLockCheck = false;
  // Above 0 while the change check reads the versions: those statements are not reported.
  int FProfileMuted = 0;
  bool FAutoInstallGenericCollations = false;
  QString FSchemaVersion;
  QString FDataVersion;
  qint64 FTotalChanges = 0;
  qint64 FCommittedChanges = 0;
  QString FCommittedSchemaVersion;
  int FChangeLockCount = 0;
  // Key bytes per schema name, compared exactly.
  TEncryptionKeyStore FEncryptionKeys;
  bool FDestroying = false;
  // The statement ExecuteNext is running; ResetHandles leaves it alone.
  TSQLiteSQLHandle* FExecutingHandle = nullptr;
  // ---- Pragmas, transactions, change detection (fields) ----
  // The marks of the open transaction have been taken.
  bool FTransactionMarked = false;
  // The list of schemas could not be read after the statement that changed it.
  bool FDatabaseListStale = false;
  // Prepared version reads (schema_version, data_version) per schema of FVersionSchemas.
  QStringList FVersionSchemas;
  std::vector<std::unique_ptr<TSQLiteSQLHandle>> FVersionHandles[2];
  // The last text MainCommand classified (shared, not copied) and its command.
  QString FLastCommandSQL;
  TSQLCommand FLastCommand = scUnknown;
  // ---- The parts owned by concern ----
  std::unique_ptr<TSQLitePragmas> FPragmas = std::make_unique<TSQLitePragmas>(*this);
  std::unique_ptr<TSQLiteOnlineBackup> FOnlineBackup = std::make_unique<TSQLiteOnlineBackup>(*this);

  // ---- Schema objects: internals (SQLite3.Database.Schema.cpp) ----------------------------------
  // Schema and name below are raw.
  bool DatabaseExists(const QString& Schema) const;
  QStringList SchemaNames() const;
  // Runs SQL as exactly one statement with its texts bound to ?1, ?2, ...
  void QueryRows(const QString& SQL, const QStringList& Values, const std::function<void(sqlite3_stmt*)>& OnRow);
  QStringList QueryColumn(const QString& SQL, const QStringList& Values = QStringList());
  // Execute of a generated statement that must be exactly one.
  void ExecuteOne(const QString& SQL);
  void GetObjectNames(const QString& DatabaseName, const QString& Type, bool SystemObjects, bool Qualify,
                      QStringList& Names);
  QString ObjectDDL(const QString& Schema, const QString& Name);
  bool IsVirtualTableRaw(const QString& Schema, const QString& Name, QString* ModuleName);
  bool IsFtsShadowTableRaw(const QString& Schema, const QString& Name);
  bool IsRtreeShadowTableRaw(const QString& Schema, const QString& Name);
  bool TableExistsRaw(const QString& Schema, const QString& Name);

  // The object a raw name stands for in the snapshot's schema (main when empty): its type ("table",
  // "view", "index"; empty when nothing but a trigger has the name) and its stored SQL (the
  // trigger's when only a trigger has the name).
  struct TObjectRow {
    QString Kind;
    QString DDL;
  };
  TObjectRow ObjectRow(const QString& Schema, const QString& Name);
  // The table's (else the view's) row in a snapshot (raw names, Schema empty for main); null when the
  // schema holds neither.
  static const TDDLItem* TableRow(const TDDLInternalCache& Snapshot, const QString& Schema, const QString& Name);
  // The facts of a table or view (raw names, Schema empty for main); null when there is none. Kept
  // in the snapshot's row once worked out.
  std::shared_ptr<const TTableFacts> FactsOf(const QString& Schema, const QString& Name);
  // The facts asked of the engine's pragmas and "select *", for what the stored text cannot tell.
  void ReadFactsFromEngine(const TDDLItem& Row, TTableFacts& Facts);
  // The snapshot's schemas: the listed ones, and temp once the engine made it.
  QStringList SnapshotSchemaNames();
  // SchemaSnapshot's check, whatever the scope.
  std::shared_ptr<TDDLInternalCache> CheckSchemaSnapshot(const TSnapshotProgress& Progress);
  // Statements this connection ran (ExecuteNext): a scope's snapshot check holds until it moves.
  quint64 FStatementSerial = 0;
  quint64 FSnapshotCheckedSerial = 0;
  std::shared_ptr<TDDLInternalCache> FSchemaSnapshot;
  quint64 FSchemaGeneration = 0;
  // The snapshot was read inside a transaction: a rollback may have taken its versions back.
  bool FSnapshotInTransaction = false;
  // This connection's schema statements since the snapshot was read, per schema (as listed): the
  // versions they took it from and to, and the tables whose rows they touched. Whole: not known,
  // the schema is read whole.
  struct TSchemaEdits {
    qint64 From = -1;
    qint64 To = -1;
    QStringList Tables;
    bool Whole = false;
  };
  QHash<QString, TSchemaEdits> FSchemaEdits;
  static bool IsSchemaCommand(TSQLCommand Command);
  // The tables whose rows in a schema table a statement touches (raw names); empty when it cannot
  // tell.
  QStringList TablesTouchedBy(const QString& SQL, TSQLCommand Command);
  // After a schema statement ran, from the versions before it: what it changed.
  void NoteSchemaEdit(const QString& SQL, TSQLCommand Command, const QStringList& Schemas, const QList<qint64>& Before);
  int FSchemaAnswersDepth = 0;
};

// 3 for a file that begins "SQLite format 3", 2 when "SQLite 2" occurs in its first 50 bytes, else 0
// (also for a missing or unreadable file).
int GetSQLiteFileVersion(const QString& FileName);

// Five lines at most, trimmed; "..." right after the last kept line when lines were cut.
QString ShortenSQL(const QString& SQL);

// One operation's savepoint, opened inside the guard that undoes it. Whatever fails once the guard
// exists (the SAVEPOINT itself, the work, the RELEASE that commits) leaves the connection's
// transaction state as it was before: the work since the savepoint is rolled back and the savepoint
// dropped inside a transaction the caller had open, else the whole transaction the savepoint began is
// rolled back. A guard that goes without Release undoes the work as well.
//
//   TSavepointGuard savepoint(database, QStringLiteral("quenlor_set_cells"));
//   try {
//     ... the work ...
//     savepoint.Release();
//   } catch (...) {
//     savepoint.Fail();
//     throw;
//   }
class TSavepointGuard {
public:
  // Name as it stands in the statements (quoted when it needs quotes).
  TSavepointGuard(TDLSQLiteDatabase* Database, const QString& Name);
  ~TSavepointGuard();
  TSavepointGuard(const TSavepointGuard&) = delete;
  TSavepointGuard& operator=(const TSavepointGuard&) = delete;

  // RELEASE: the work is kept (committed when the savepoint began the transaction). When the
  // release fails the work is undone and the release's error raised.
  void Release();
  // Inside a catch handler: undoes the work, and adds to the error being handled what the user must
  // know besides: that the engine itself rolled back the transaction that was open before (a full
  // disk ends it whole, with the changes made in it before this operation), or that the undo failed.
  void Fail() noexcept;
  bool WasInTransaction() const { return FWasInTransaction; }

private:
  // Best effort; the error of the undo, empty when it succeeded or had nothing to do.
  QString Undo() noexcept;

  TDLSQLiteDatabase* FDatabase;
  QString FName;
  bool FWasInTransaction;
  bool FBegun = false;
  bool FDone = false;
};

// Added to an error when the engine ended the transaction that was open before the operation.
inline const QString cEngineRolledBackTransaction =
    QStringLiteral("The open transaction was rolled back by the engine: the changes made in it before were lost too.");
