#pragma once
// The main window's database commands: every road by which a database comes into the window (the
// open and new-file dialogs, the in-memory and demo databases, the recent list, the command line and
// a later start's hand-over), attaching and detaching, closing and renaming; the databases and
// automatic extensions carried from one run to the next; extensions; transactions and savepoints; a
// change of the engine library; the data transfer wizard. Each command's enabling rule lives here too
// (docs/command-states.md). Everything runs on the main thread.
//
// Opening and attaching share one key retry order (see docs/main-window.md): no key; the
// DefaultEncryptionKey setting when the file is encrypted or not a database; then, when the engine has
// keys, the key dialog until the file opens or the user cancels. Keys never reach a log or a message.

#include "CommandStates.h"

#include <QObject>
#include <QString>
#include <QStringList>

class Exception;
class IQuenlorCommandContext;
class TDLSQLiteDatabase;
class TDLSQLiteDatabaseExt;
class TDLTypeMappingsExt;
class TExtensionOptions;

class TQuenlorDatabaseCommands : public QObject {
  Q_OBJECT

public:
  explicit TQuenlorDatabaseCommands(IQuenlorCommandContext& Context, QObject* Parent = nullptr);

  // Enabled of the file, extension, transaction and savepoint commands.
  void UpdateCommandStates(const TCommandTerms& Terms);
  // The schema names of Database other than "main" and "temp".
  static int AttachedDatabaseCount(const TDLSQLiteDatabaseExt* Database);

  // ---- Opening (DatabaseCommands.cpp) --------------------------------------------------------------

  // Opens FileName, or selects it when it is open already, asking for the alias (unless given or the
  // setting UseDefaultAlias is on) and, as the file needs, for a key. Cancelling a dialog opens nothing
  // and raises nothing; other failures pass on.
  void OpenDatabase(const QString& FileName, const QString& Alias = QString(), bool ReadOnly = false);
  // One attempt with Key; an empty Alias is chosen first. False when the alias dialog was cancelled.
  bool OpenDatabaseWithKey(const QString& FileName, const QString& Alias, bool ReadOnly, const QByteArray& Key);
  // Attaches FileName to the current database under an alias chosen as for opening, asking for a key
  // as the file needs.
  void AttachDatabase(const QString& FileName);
  // The file name without folder and last extension ("memory" for ":memory:"), followed by "(n)" with
  // the first n that makes it differ from every used name (letter case and quoting ignored).
  static QString MakeDefaultAlias(const QString& FileName, const QStringList& UsedNames);
  // The default alias, or with UseDefaultAlias off the one the user picks; false when cancelled.
  bool ChooseAlias(const QString& FileName, QString& Alias, const QStringList& UsedNames);
  // The alias dialog: Alias is proposed and may stay although UsedNames holds it; true with the new
  // alias on OK.
  bool PickAlias(QString& Alias, const QStringList& UsedNames);
  // The one database a start's arguments name: exactly one argument other than the switch "-ns" that
  // names an existing file; empty otherwise.
  static QString CommandLineDatabase(const QStringList& Arguments);
  // Arguments that name no single existing file: several files, or a name that is no file, are
  // reported (nothing is opened then); no file named says nothing.
  void ReportCommandLineRefusal(const QStringList& Arguments);
  // The database of this process's command line, made current or opened.
  void OpenCommandLineDatabase();
  // A later start's arguments, handed over by the running instance (also this start's own).
  Q_INVOKABLE void InstanceStarted(QObject* Sender, const QStringList& Arguments);
  // Another program replaced or removed the file of Database (a connection, or none once it is
  // gone): the user is told; a replaced file is opened again when the user agrees.
  void DatabaseFileReplaced(QObject* Database);
  // A vanished file is reported and stays in the list; else OpenDatabase.
  Q_INVOKABLE void OpenRecentDatabase(QObject* Sender, const QString& FileName);

  void acFileNewExecute(QObject* Sender);
  void acFileNewMemoryExecute(QObject* Sender);
  void acFileOpenExecute(QObject* Sender);
  void acFileOpenDemoExecute(QObject* Sender);
  void acFileAttachExecute(QObject* Sender);
  void acFileDetachExecute(QObject* Sender);
  void acFileCloseExecute(QObject* Sender);
  void acFileCloseAllExecute(QObject* Sender);
  void acFileRenameAliasExecute(QObject* Sender);
  // Opens the data transfer wizard on the open databases.
  void acDataTransferWizardExecute(QObject* Sender);

  // ---- Transactions and savepoints (DatabaseCommands.cpp) ------------------------------------------

  void acBeginTransactionExecute(QObject* Sender);
  void acCommitExecute(QObject* Sender);
  void acRollbackExecute(QObject* Sender);
  // The typed name, quoted as a raw name: exactly one savepoint of exactly that name.
  void acSavepointExecute(QObject* Sender);
  // RELEASE / ROLLBACK TO of the savepoint the user picks or types: one statement, the name quoted.
  void ReleaseSavepoint();
  void RollbackToSavepoint();
  void acReleaseSavepointExecute(QObject* Sender);
  void acRollbackToSavepointExecute(QObject* Sender);

  // ---- The engine library (DatabaseCommands.cpp) ---------------------------------------------------

  // Value, the name of an existing file, reloads the engine: the open databases are closed, the library
  // loaded (the working one stays when it does not load) and the databases opened again with their
  // keys and attached files, the same tree item selected. Asks first when data would be lost. False
  // when nothing was done (no such file, or the user declined); Loaded tells whether Value is the
  // engine now.
  bool ReloadEngine(const QString& Value, bool& Loaded);
  // The engine library of start-up: the setting's, or the first engine library beside the executable,
  // else the system's; the setting receives a name only when it loaded. A named library that does not
  // load gives way to that default choice, so that the setting names the engine in use; the answer is
  // then the message for the user (which library failed, why, and what is used instead), else empty.
  static QString LoadStartupEngine();
  // Every open connection gets the mappings and its schema is read again; the same tree item stays
  // selected, also when one fails.
  void ApplyTypeMappings(const TDLTypeMappingsExt& Mappings);

  // ---- Reopening and closing (DatabaseCommands.Session.cpp, docs/reopen-and-close.md) -------------

  // DbCache := the open databases (keys only with RememberEncryptionKeys); column layouts of closed
  // databases and dropped tables are pruned.
  void SaveOpenDatabases();
  // Opens the databases of DbCache again, each entry on its own: a missing file is skipped, a failure
  // reported and the next entry follows.
  void RestoreOpenDatabases();
  // AutoExtensions := the driver's automatic extensions, and back.
  void SaveAutoExtensions();
  void LoadAutoExtensions();
  // Rows being edited or inserted in a result or in the data tab (of Database only, when given; a
  // value typed in an open cell editor counts): asks "Apply pending changes?" and posts them or drops
  // them. False when the user cancelled.
  bool ResolvePendingRowEdits(TDLSQLiteDatabase* Database);
  // Connections inside a transaction (Database only, when given): asks "Commit or rollback active
  // transactions?" and commits or rolls each back. False when the user cancelled.
  bool ResolveOpenTransactions(TDLSQLiteDatabase* Database);
  // The text of the box when the COMMIT or ROLLBACK of Database failed: which database, what became
  // of its changes, and which databases (Ended) were committed or rolled back before it.
  static QString TransactionEndFailure(TDLSQLiteDatabase* Database, bool Commit, const QStringList& Ended,
                                       const Exception& Failure);
  // Commits or rolls back Database's transaction, waiting for another program's lock stoppably; a
  // failure says what became of the changes (TransactionEndFailure).
  static void EndTransaction(TDLSQLiteDatabase* Database, bool Commit, const QStringList& Ended = {});
  // The close query's questions about the databases: pending row edits, then open transactions.
  // False when the user cancelled one.
  bool MayCloseDatabases();

  // ---- Extensions (DatabaseCommands.Extensions.cpp) ------------------------------------------------

  void acLoadExtensionExecute(QObject* Sender);
  void acUnloadExtensionExecute(QObject* Sender);
  // Reconnect, then the connection's own (not automatic) extensions loaded again in order.
  void ReloadConnection(TDLSQLiteDatabaseExt* Database);
  // Closes and opens the connection again, its attached databases attached again with the keys it
  // holds. Refused while a transaction is open. A database that does not come back is reported; the
  // others go on.
  void Reconnect(TDLSQLiteDatabaseExt* Database);
  // ReloadConnection of every open database; those that fail are reported together afterwards.
  void ReloadAllConnections();

protected:
  // The savepoint name typed by the user; false when cancelled.
  virtual bool PromptSavepointName(QString& Name);
  // The extension dialog; false when cancelled.
  virtual bool PromptExtensionOptions(TExtensionOptions& Options);
  // The database file chosen in the file dialog, starting in "LastDatabaseFolder", which then holds
  // its folder; empty when cancelled. Title names the dialog after the command when given.
  virtual QString PromptDatabaseFileName(bool FileMustExist, const QString& Title = QString());

private:
  // False when reloading the engine would lose data (an open transaction, an in-memory database with
  // objects) and the user declines.
  bool MayReloadEngine() const;

  IQuenlorCommandContext& FContext;

public:
  // A database of the session that the engine in use could not open after a switch of engine: it
  // stays in the session (written with the open ones at exit, its layout kept under its alias) and
  // opens again at the next switch to an engine that can.
  struct TNotReopened {
    QString FileName;
    QString Alias;
    bool ReadOnly = false;
    QByteArray Key;
    QStringList AttachedSchemas;
    QStringList AttachedFiles;
    QList<QByteArray> AttachedKeys;
    QString Layout;
  };
  const QList<TNotReopened>& NotReopened() const { return FNotReopened; }
  ~TQuenlorDatabaseCommands();

private:
  QList<TNotReopened> FNotReopened;
};
