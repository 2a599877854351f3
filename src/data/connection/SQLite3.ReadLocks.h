#pragma once
// Reading a database that another program writes without holding the main thread: a read that meets
// another connection's lock gives up at once instead of waiting out the busy timeout (seconds at
// every check), and a piece of work that must not meet a lock halfway holds the read locks of every
// schema for its whole length, taken up front or not at all.

#include "SQLite3.Database.h"

#include <QPointer>
#include <vector>

// The connection's busy timeout, read without an event; -1 when it cannot be read.
int BusyTimeout(TDLSQLiteDatabase* Database);

// Turns the connection's busy wait off for its lifetime (the engine's timeout and a stoppable wait
// alike) and puts it back afterwards.
class TBusyWaitOff {
public:
  explicit TBusyWaitOff(TDLSQLiteDatabase* Database);
  ~TBusyWaitOff();
  TBusyWaitOff(const TBusyWaitOff&) = delete;
  TBusyWaitOff& operator=(const TBusyWaitOff&) = delete;

private:
  TDLSQLiteDatabase* FDatabase;
  int FTimeout;
  class TStoppableBusyWait* FStoppable;
};

// Runs Read with the connection's busy wait off, and puts it back afterwards.
template <class F> void WithoutBusyWait(TDLSQLiteDatabase* Database, F&& Read) {
  TBusyWaitOff off(Database);
  Read();
}

// The busy wait of work the user watches and can stop (a run of the SQL tab): while one lives, a
// statement of the connection that meets another connection's lock waits as long as the busy timeout
// says, in short slices, and between them raises the connection's OnProgress as a long statement does:
// the window paints and offers Stop, and a stop ends the wait at once (the statement fails with the
// engine's busy answer). Afterwards the engine's own timeout is back, unless a statement meanwhile set
// one of its own. A connection without a busy timeout gets none. Main thread only.
class TStoppableBusyWait {
public:
  explicit TStoppableBusyWait(TDLSQLiteDatabase* Database);
  ~TStoppableBusyWait();
  TStoppableBusyWait(const TStoppableBusyWait&) = delete;
  TStoppableBusyWait& operator=(const TStoppableBusyWait&) = delete;

  // Whether the connection is waiting for another connection's lock in such a wait now.
  static bool Waiting(const TDLSQLiteDatabase* Database);
  // Whether the connection has such a wait now (one of a run or of the program's own write).
  static bool Active(const TDLSQLiteDatabase* Database);

  // The owner's next statement begins: from now on until the next call, every wait of the connection
  // belongs to it, whatever the connection runs for it meanwhile (its result's column reads, each
  // window of its rows), and the timeout runs once from its first wait. Without a call a wait
  // belongs to the statement the connection began last.
  void BeginStatement();

private:
  friend class TBusyWaitOff;
  static TStoppableBusyWait* Of(const TDLSQLiteDatabase* Database);
  static int Callback(void* Data, int Count);

  // Held weakly: a connection freed meanwhile is left alone.
  QPointer<TDLSQLiteDatabase> FDatabase;
  const TDLSQLiteDatabase* FKey;
  TStoppableBusyWait* FOuter = nullptr;
  int FTimeout = 0;
  int FSuspended = 0;
  bool FWaiting = false;
  // When the waiting statement first waited, and which statement that is (StatementStarts).
  qint64 FStarted = 0;
  quint64 FStatement = 0;
  // Whether the owner says where its statements begin (BeginStatement).
  bool FOwnerStatements = false;
  // The waiting statement's wait was stopped.
  bool FStopped = false;
};

// Steps a read of every schema of the connection and keeps the statements open: while they live the
// connection holds its read locks, so the statements run meanwhile cannot meet another connection's
// lock. False, holding nothing, when another connection holds a lock now.
using TReadLocks = std::vector<TSQLiteStatement>;
bool TakeReadLocks(TDLSQLiteDatabase* Database, TReadLocks& Held);
void ReleaseReadLocks(TReadLocks& Held);

// Busy or locked: another connection holds the database for a moment.
bool IsPassingCode(int Code);

// ---- The connection's own reads inside a transaction ----
// The connection's bookkeeping (the marks of a transaction, the change check, the schema snapshot's
// check) reads schema and data versions. Inside a transaction that holds no lock yet, such a read
// would begin the transaction's read: the engine then refuses the user's first write at once where
// another connection holds the write lock (it cannot wait on an upgrade without risking a deadlock),
// and in WAL mode the read pins a snapshot that another connection's commit makes stale. These keep
// per connection what the bookkeeping needs to leave such a transaction alone.

// Whether reading Schema now would begin a read of Database's open transaction that none of its
// statements asked for: a transaction is taken to hold its locks once a statement of it ran other
// than a deferred BEGIN, SAVEPOINT, RELEASE, ROLLBACK (TO), COMMIT or END. The temporary schema is
// the connection's own and never meets another connection's lock.
bool ReadWouldBeginTransaction(const TDLSQLiteDatabase* Database, const QString& Schema);
// After a statement of Database ran (scUnknown: the connection is outside a transaction now).
void NoteTransactionLocks(const TDLSQLiteDatabase* Database, TSQLCommand Command, const QString& SQL);
// The value a version read of Schema gave last (Which: 0 schema_version, 1 data_version); -1 when
// never read.
qint64 SeenVersion(const TDLSQLiteDatabase* Database, int Which, const QString& Schema);
void NoteSeenVersion(const TDLSQLiteDatabase* Database, int Which, const QString& Schema, qint64 Value);
// Counts the statements Database begins at the top (a script's statements, runs of rows, windows of
// rows): a wait for another connection's lock belongs to the statement that began last.
void NoteStatementStart(const TDLSQLiteDatabase* Database);
quint64 StatementStarts(const TDLSQLiteDatabase* Database);

// The text of one box about an action of the user's (Action as in "Could not back up the database")
// that failed with Failure: for the engine's busy or locked answer, "Could not <Action>: the
// database is locked by another program", else "Could not <Action>:", with the failure's own
// message on the lines below, without the program's statement that met it. A text that already names
// the action is kept as it is; a lock told as another action's (a step of this one) is told as this one.
QString CouldNotMessage(const QString& Action, const Exception& Failure);
// Gives the exception being handled that text (only where it is the busy or locked answer, when
// OnlyWhenLocked), and raises it again.
[[noreturn]] void RaiseCouldNot(const QString& Action, bool OnlyWhenLocked = false);
