#pragma once
// The connection to one SQLite database file or to ":memory:". It owns the engine connection and all
// that lives as long as it: the keys per schema, the attached databases, the savepoints, the schema
// snapshot, the statement handles and the change counters. Every data set, the schema model
// and the shell reach the database through it, and it reaches the engine only through the driver's
// entry points.
//
// Main thread only. The connection's own code, all files sharing this header:
//   SQLite3.Database.cpp       construction, opening, creating, closing, errors
//   SQLite3.Database.Exec.cpp  statement handles, the Execute family, parameters, reads, callbacks
//   SQLite3.Database.Transactions.cpp  transactions, savepoints, pending changes
//   SQLite3.Database.Changes.cpp  change detection, change notices, release of stale read locks
//   SQLite3.Database.Rows.cpp  stepping a window of rows into a row sink
// The parts it owns by concern, each a class of its own reached through an accessor:
//   Schema()        TSQLiteSchemaReader (SQLite3.SchemaReader.h)    schema objects, table structure,
//                   field definitions, column information
//   Snapshot()      TSQLiteSchemaSnapshot (SQLite3.SchemaSnapshot.h) the schema snapshot, table facts
//   Attachments()   TSQLiteAttachments (SQLite3.Attachments.h)      the schema list, attach, keys
//   Pragmas()       TSQLitePragmas (SQLite3.Pragmas.h)              pragmas, encoding, collations
//   OnlineBackup()  TSQLiteOnlineBackup (SQLite3.OnlineBackup.h)    the online backup

#include "DB.Params.h"
#include "Data.QualifiedName.h"
#include "DbCommon.BaseDatabase.h"
#include "SQLite3.Attachments.h"
#include "SQLite3.DDLCache.h"
#include "SQLite3.Driver.h"
#include "SQLite3.EncryptionKeys.h"
#include "SQLite3.FieldRecords.h"
#include "SQLite3.InfoRecs.h"
#include "SQLite3.OnlineBackup.h"
#include "SQLite3.Pragmas.h"
#include "SQLite3.RecordSet.h"
#include "SQLite3.SQLClasses.h"
#include "SQLite3.SchemaReader.h"
#include "SQLite3.SchemaSnapshot.h"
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
#include <exception>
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

// Handlers of the connection's AfterExecute (the connection and the statement's text) and OnProgress
// (the connection and whether to go on).
using TSQLEvent = TMethod<QObject*, const QString&>;
using TProgressEvent = TMethod<QObject*, bool&>;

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
  // A close asked for while a statement runs (from a progress or profile handler, between the steps
  // of a window of rows, or while a statement waits for another program's lock) is refused: the
  // engine would go on with freed statements.
  void SetConnected(bool value) override;
  // The engine is inside a statement of this connection and has called back into the program (see
  // SetConnected): a close now must be refused, and whoever frees the connection asks first.
  bool StatementRunning() const { return FRunningStatements > 0; }
  // Raises the refusal SetConnected gives while a statement runs; nothing otherwise.
  void CheckMayClose() const;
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
  // An operation that runs inside its own savepoint (TSavepointGuard) goes no further once the
  // engine has ended its transaction (a full disk, an I/O error that rolled it back): raises while
  // such an operation runs and no transaction is open. ExecuteNext and RunPrepared ask before every
  // statement; a writer that steps statements of its own asks before each.
  void CheckTransactionHeld() const;

  // ---- Schema objects, table structure, field definitions (SQLite3.SchemaReader.h) ---------------

  TSQLiteSchemaReader& Schema() const { return *FSchemaReader; }
  // The connection's own forms of the base class's questions.
  bool TableExists(const QString& TableName) override { return FSchemaReader->TableExists(TableName); }
  bool TableExists(const TQualifiedName& Table) { return FSchemaReader->TableExists(Table); }
  void DropTable(const QString& TableName) override { FSchemaReader->DropTable(TableName); }
  void DropView(const QString& ViewName) override { FSchemaReader->DropView(ViewName); }

  // ---- Keys and attached databases (SQLite3.Attachments.h) ---------------------------------------

  TSQLiteAttachments& Attachments() const { return *FAttachments; }
  // A copy of the stored key bytes of a schema; empty when none. Schema names compare exactly.
  QByteArray GetEncryptionKeys(const QString& DatabaseName) const { return FEncryptionKeys.value(DatabaseName); }
  // Closed: stores the key. Open: changes the key of that schema in the database first and stores it
  // only once the engine accepted it, so the store always holds the key the file has.
  virtual void SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key) {
    FAttachments->SetEncryptionKeys(DatabaseName, Key);
  }
  // Lines schema=file, in the engine's order (main, temp when it exists, the attached schemas); the
  // file part is empty for in-memory and temporary schemas. Empty while closed.
  void GetDatabases(QStringList& List) const { List = FDatabases; }
  // The schema names of GetDatabases, in order; empty while closed.
  void GetDatabaseNames(QStringList& List) const { List = GetConnected() ? FDatabaseNames : QStringList(); }

  // ---- Backup (SQLite3.OnlineBackup.h) -----------------------------------------------------------

  TSQLiteOnlineBackup& OnlineBackup() const { return *FOnlineBackup; }

  // ---- The schema snapshot and table facts (SQLite3.SchemaSnapshot.h) ----------------------------

  TSQLiteSchemaSnapshot& Snapshot() const { return *FSnapshot; }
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

  // ==== Row loading of the SQL data sets ===========================================================
  //   SQLite3.Database.Rows.cpp        stepping a window of rows and handing them to a row sink
  // Which table and column each result column comes from is the schema reader's
  // (SQLite3.SchemaReader.ColumnInfo.cpp).
  // The records the rows become and the statements that write a row back belong to the data sets
  // (SQLiteRowLoader.h, SQLiteRowEditor.h), which reach the connection only through what is public.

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

  // The connection's events, Sender being the connection, on the main thread. Texts that reach a
  // handler have their key values masked (see MaskSQLKeys): the statement that runs may carry a key,
  // what is shown never does.
  //
  // These are observer lists called directly (as BeforeConnect and AfterConnect), so that a handler's
  // failure returns to the code that ran the statement or the check: a progress handler stops a
  // statement by raising as well as through Continue.
  //
  // After each statement ExecuteNext runs (and around a window of rows, and per text of EndRuns).
  TMethodList<QObject*, const QString&>& AfterExecute() { return FAfterExecute; }
  // Every 100 virtual-machine steps and every 100 rows loaded. Continue starts true; setting it false
  // cancels the running statement (interrupt error) or ends the row loading. Each handler sees what
  // the previous one wrote.
  TMethodList<QObject*, bool&>& OnProgress() { return FOnProgress; }
  // Raises OnProgress as the engine does inside a statement: for work between statements (a script's
  // short ones never reach the engine's callback) and for a wait for another program's lock. Continue
  // false asks the work to stop. Meanwhile the connection counts as running a statement.
  void ReportProgress(bool& Continue);
  // The change check saw the schema version, the data version or the total change count move.
  TMethodList<QObject*>& OnChange() { return FOnChange; }

signals:
  // Notices whose handlers' failures belong to the handlers: models connect with typed connect (a
  // view model may bind them by name), and a slot runs its work inside RunFromSignal.
  //
  // Before each engine prepare, and before each statement ExecuteNext runs.
  void BeforePrepare(QObject* Sender, const QString& SQL);
  void BeforeExecute(QObject* Sender, const QString& SQL);
  // A TSQLAfterEvent: after each engine prepare, also a failed one, with the engine's result code.
  void AfterPrepare(QObject* Sender, const QString& SQL, int ErrorCode);
  // After a statement that ran on the main thread; Time as the engine reports it (nanoseconds).
  void OnProfile(QObject* Sender, const QString& SQL, quint64 Time);
  // An extension library was loaded into the connection.
  void OnLoadExtension(QObject* Sender);

protected:
  // Stops the connection's own periodic work and closes it, reporting a failure (a destructor does not
  // raise). Stopping may run work other parts of the program queued for the main thread, and the
  // close runs a subclass's own disconnect steps, so the most derived destructor calls this first,
  // while the object is whole.
  void CloseForDestruction();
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
  void CapturePragmaKey(const QString& SQL) { FAttachments->CapturePragmaKey(SQL); }
  void RefreshDatabaseList() { FAttachments->RefreshDatabaseList(); }
  void ClearCachedEncoding() { FPragmas->ForgetEncoding(); }

  sqlite3* FDB = nullptr;
  // Lines schema=file of "pragma database_list".
  QStringList FDatabases;
  // The schema names of FDatabases, kept apart: a name may hold "=" itself.
  QStringList FDatabaseNames;

private:
  friend class TSQLiteSQLHandle;
  // The parts by concern run their statements through the connection's own machinery and keep its
  // schema list, key store and snapshot.
  friend class TSQLiteSchemaReader;
  friend class TSQLiteSchemaSnapshot;
  friend class TSQLiteAttachments;

  // The main command of one statement, cheap for the statements that scripts hold by the thousand.
  TSQLCommand MainCommand(const QString& SQL);
  static TSQLCommand ClassifyStatement(const QString& SQL);
  void ApplyMainKey() { FAttachments->ApplyMainKey(); }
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

  // The steps of LoadRows' window, between its events.
  void LoadRowsWindow(TSQLiteSQLHandle* SQLHandle, qint64 Offset, qint64 Limit, ISQLiteRowSink& Sink);

  // ---- Transactions, change detection, collations (private) ----
  friend class TSavepointGuard;
  // After a statement ran: takes the marks of a transaction that has just begun.
  void MarkTransactionStart();
  // Before a statement runs: refuses one that would end the transaction an operation holds.
  void CheckHeldTransactionStays(const QString& SQL, TSQLCommand Command);
  // After a statement ran: raises when the engine ended the transaction the statement ran in (or
  // began) without the statement being one that ends it.
  void CheckTransactionKept(TSQLCommand Command, bool WasInTransaction);
  // The bookkeeping every statement of ExecuteNext and EndRuns ends with, then the failure of an
  // AfterExecute handler, told as one that came after the statement ran.
  void FinishStatement(TSQLCommand Command, bool WasInTransaction, qint64 ChangesBefore);
  // Raises the failure an AfterExecute handler left, if any, as it was.
  void RaiseHandlerFailure();
  // Reads one integer pragma of every listed schema through statements kept prepared.
  QList<qint64> ReadVersionNumbers(int Which);
  QString ReadVersions(int Which);
  // The check after a statement of that kind ran.
  void CheckDatabaseChangesAfter(TSQLCommand Command);
  void CheckChangesAfterStatement(TSQLCommand Command);
  // Tells the views when the versions read now differ from the last ones.
  void NoteVersions(const QString& SchemaVersion, const QString& DataVersion);

  static int ProgressCallback(void* Data);
  static void ProfileCallback(void* Data, const char* SQL, sqlite3_uint64 Time);

  TMethodList<QObject*, const QString&> FAfterExecute;
  TMethodList<QObject*, bool&> FOnProgress;
  TMethodList<QObject*> FOnChange;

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
  // Rollbacks run on this connection: part of its data version (see GetDataVersion).
  qint64 FRollbacks = 0;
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
  // Operations running inside a savepoint of their own (TSavepointGuard), and the position of the
  // outermost one's savepoint in FSavepoints.
  int FTransactionHolds = 0;
  int FHeldSavepoint = -1;
  // What a read after the last statement met and let pass (the statement had run): the reason to
  // give when the engine ended the transaction then.
  QString FReadAfterStatementError;
  // The failure of an AfterExecute handler, kept while the rest of the bookkeeping runs.
  std::exception_ptr FHandlerFailure;
  // Above 0 while the engine runs a statement and calls the connection's handlers back (progress,
  // profile) or a window of rows is between its steps: a close then would free what the statement
  // runs on.
  int FRunningStatements = 0;
  // The list of schemas could not be read after the statement that changed it.
  bool FDatabaseListStale = false;
  // Prepared version reads (schema_version, data_version) per schema of FVersionSchemas.
  QStringList FVersionSchemas;
  std::vector<std::unique_ptr<TSQLiteSQLHandle>> FVersionHandles[2];
  // The last text MainCommand classified (shared, not copied) and its command.
  QString FLastCommandSQL;
  TSQLCommand FLastCommand = scUnknown;
  // ---- The parts owned by concern ----
  std::unique_ptr<TSQLiteSchemaReader> FSchemaReader = std::make_unique<TSQLiteSchemaReader>(*this);
  std::unique_ptr<TSQLiteSchemaSnapshot> FSnapshot = std::make_unique<TSQLiteSchemaSnapshot>(*this);
  std::unique_ptr<TSQLiteAttachments> FAttachments = std::make_unique<TSQLiteAttachments>(*this);
  std::unique_ptr<TSQLitePragmas> FPragmas = std::make_unique<TSQLitePragmas>(*this);
  std::unique_ptr<TSQLiteOnlineBackup> FOnlineBackup = std::make_unique<TSQLiteOnlineBackup>(*this);

  // ---- The schema snapshot's state moved by the statement path ----
  // Statements this connection ran (ExecuteNext): a scope's snapshot check holds until it moves.
  quint64 FStatementSerial = 0;
  std::shared_ptr<TDDLInternalCache> FSchemaSnapshot;
  quint64 FSchemaGeneration = 0;
  static bool IsSchemaCommand(TSQLCommand Command) { return TSQLiteSchemaSnapshot::IsSchemaCommand(Command); }
  void NoteSchemaEdit(const QString& SQL, TSQLCommand Command, const QStringList& Schemas, const QList<qint64>& Before) {
    FSnapshot->NoteSchemaEdit(SQL, Command, Schemas, Before);
  }
};

// 3 for a file that begins "SQLite format 3", 2 when "SQLite 2" occurs in its first 50 bytes, else 0
// (also for a missing or unreadable file).
int GetSQLiteFileVersion(const QString& FileName);

// Five lines at most, trimmed; "..." right after the last kept line when lines were cut.
QString ShortenSQL(const QString& SQL);

// What AddErrorContext puts between the engine's message and the statement.
inline constexpr char cStatementBlock[] = "\n\nSQL Statement:\n\n";
// An engine error's message without the statement AddErrorContext appended: a box about an action of
// the user's that the program carried out with statements of its own shows the engine's answer alone.
// Any other failure's message as it is.
QString MessageWithoutStatement(const Exception& Failure);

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
// The lock a savepoint takes when it begins the transaction (outside one the user opened).
enum class TGuardLock {
  // The write lock of every schema at once (BEGIN IMMEDIATE): the work reads before it writes, and
  // a transaction that has read is refused its first write at once where another connection holds
  // the write lock, where one that asks for the lock first waits for it.
  Write,
  // The work writes only the temporary schema, which no other connection shares: the transaction
  // begins deferred, so that another program's lock on the files does not hold it up.
  TempOnly,
};
// TempOnly when every one of Schemas is the temporary schema, else Write (also for none, and for a
// name without its schema, which may be any schema's).
TGuardLock GuardLockFor(const QStringList& Schemas);

class TSavepointGuard {
public:
  // Name as it stands in the statements (quoted when it needs quotes). When the engine ends the
  // transaction right after the SAVEPOINT ran (a read error that rolled it back), the guard raises
  // and no work begins.
  TSavepointGuard(TDLSQLiteDatabase* Database, const QString& Name, TGuardLock Lock = TGuardLock::Write);
  // The same, with the two statements as a script the user was shown spells them.
  TSavepointGuard(TDLSQLiteDatabase* Database, const QString& Name, const QString& SavepointSQL,
                  const QString& ReleaseSQL, TGuardLock Lock = TGuardLock::Write);
  ~TSavepointGuard();
  TSavepointGuard(const TSavepointGuard&) = delete;
  TSavepointGuard& operator=(const TSavepointGuard&) = delete;

  // RELEASE: the work is kept (committed when the savepoint began the transaction). When the
  // release fails the work is undone and the release's error raised. When the release ran and a
  // handler of AfterExecute failed after it, the work is kept and that EAfterStatementError raised
  // ("Saved; ..." where the release committed).
  void Release();
  // While the guard holds its savepoint the connection runs no statement once the engine has ended
  // the transaction, and none that would end it (CheckTransactionHeld).
  // Inside a catch handler: undoes the work, and adds to the error being handled what the user must
  // know besides: that the engine itself rolled back the transaction that was open before (a full
  // disk ends it whole, with the changes made in it before this operation), or that the undo failed.
  void Fail() noexcept;
  bool WasInTransaction() const { return FWasInTransaction; }

private:
  // Best effort; the error of the undo, empty when it succeeded or had nothing to do.
  QString Undo() noexcept;

  void Begin();
  void Hold();
  void Unhold() noexcept;

  TDLSQLiteDatabase* FDatabase;
  QString FName;
  QString FSavepointSQL;
  QString FReleaseSQL;
  TGuardLock FLock;
  bool FWasInTransaction;
  bool FBegun = false;
  bool FDone = false;
  bool FHolding = false;
};

// A statement ran, and a handler of AfterExecute failed after it. Committed: the statement committed
// (or ran in autocommit mode and wrote), and the message begins "Saved; ". Whoever ran the statement
// must not take it for one that failed: a savepoint's release that raises this is released.
class EAfterStatementError : public Exception {
public:
  EAfterStatementError(const QString& Message, bool Committed) : Exception(Message), FCommitted(Committed) {}
  bool Committed() const { return FCommitted; }

private:
  bool FCommitted;
};

// The error of a statement after which the engine had ended the transaction it ran in.
inline const QString cTransactionEndedByEngine = QStringLiteral(
    "The engine rolled the transaction back: nothing of it was saved, and nothing more of it was run.");

// Added to an error when the engine ended the transaction that was open before the operation.
inline const QString cEngineRolledBackTransaction =
    QStringLiteral("The open transaction was rolled back by the engine: the changes made in it before were lost too.");
