#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.KeyStatements.h"
#include "SQLite3.Parser.h"
#include "SysUtils.h"

// ---- Savepoint list --------------------------------------------------------------------------------

int TSavepointList::IndexOfSavepoint(const QString& Name) const {
  // Entries are the names as the statements spelled them: "a", [a] and a are one savepoint.
  const QString name = UnquoteIdentifier(Name);
  for (qsizetype i = size() - 1; i >= 0; --i)
    if (UnquoteIdentifier(at(i)).compare(name, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

void TSavepointList::Release(const QString& Name) {
  const int index = IndexOfSavepoint(Name);
  if (index >= 0)
    erase(begin() + index, end());
}

void TSavepointList::Rollback(const QString& Name) {
  if (Name.isEmpty()) {
    clear();
    return;
  }
  const int index = IndexOfSavepoint(Name);
  if (index >= 0)
    erase(begin() + index + 1, end());
}

// ---- Transactions ----------------------------------------------------------------------------------

bool TDLSQLiteDatabase::GetInTransaction() const { return FDB && FSQLite3Driver->sqlite3_get_autocommit(FDB) == 0; }

void TDLSQLiteDatabase::BeginTransaction() {
  CheckConnected();
  if (GetInTransaction())
    throw CreateDatabaseError(QStringLiteral("Transaction already open"), false);
  Execute(QStringLiteral("BEGIN TRANSACTION"));
}

void TDLSQLiteDatabase::Commit() {
  CheckConnected();
  if (!GetInTransaction())
    throw CreateDatabaseError(QStringLiteral("No open transaction"), false);
  Execute(QStringLiteral("COMMIT"));
}

void TDLSQLiteDatabase::Rollback() {
  CheckConnected();
  if (!GetInTransaction())
    throw CreateDatabaseError(QStringLiteral("No open transaction"), false);
  Execute(QStringLiteral("ROLLBACK"));
}

void TDLSQLiteDatabase::MarkTransactionStart() {
  // Only BEGIN and an outermost SAVEPOINT open a transaction, and neither changes anything: the
  // state right after them is the state the transaction began with. The schema version is read as
  // the transaction sees it: a deferred one that holds no lock yet is not made to take one by this
  // read (the versions last read stand for it).
  if (FTransactionMarked || !GetInTransaction())
    return;
  FTransactionMarked = true;
  FCommittedChanges = GetTotalChanges();
  try {
    FCommittedSchemaVersion = GetSchemaVersion();
  } catch (const Exception& E) {
    // The statement that began the transaction ran, and a read after it is no failure of it while
    // the transaction stays open (a caller would take its savepoint for one that never opened).
    // Without the start's schema version the transaction counts as holding changes, so that nothing
    // in it goes unasked. Where the read's error made the engine end the transaction, the statement
    // is failed after all (CheckTransactionKept), with this reason.
    FCommittedChanges = -1;
    FReadAfterStatementError = E.Message();
  }
}

void TDLSQLiteDatabase::CheckTransactionHeld() const {
  if (FTransactionHolds > 0 && FDB && !GetInTransaction())
    throw CreateDatabaseError(cTransactionEndedByEngine, false);
}

void TDLSQLiteDatabase::CheckHeldTransactionStays(const QString& SQL, TSQLCommand Command) {
  if (FTransactionHolds == 0)
    return;
  bool ends = false;
  switch (Command) {
  case scBegin:
  case scCommit:
  case scEnd:
    ends = true;
    break;
  case scRollback:
  case scRelease: {
    // ROLLBACK TO keeps the savepoint it names; RELEASE and a plain ROLLBACK end it. A name the
    // list does not hold is the engine's to refuse.
    const QString name = TSQLiteParser::GetParser(SQL)->GetSavepointName();
    if (name.isEmpty())
      ends = true;
    else {
      const int index = FSavepoints.IndexOfSavepoint(name);
      ends = index >= 0 && (Command == scRelease ? index <= FHeldSavepoint : index < FHeldSavepoint);
    }
    break;
  }
  default:
    break;
  }
  if (ends)
    throw CreateDatabaseError(QStringLiteral("The statement would end the transaction this operation runs in; it was "
                                             "not run:\n") +
                                  ShortenSQL(MaskSQLKeys(SQL)),
                              false);
}

void TDLSQLiteDatabase::CheckTransactionKept(TSQLCommand Command, bool WasInTransaction) {
  if (!FDB || GetInTransaction())
    return;
  switch (Command) {
  case scCommit:
  case scEnd:
  case scRollback:
  case scRelease:
    return;
  case scBegin:
  case scSavepoint:
    break;
  default:
    if (!WasInTransaction)
      return;
    break;
  }
  // The statement ran, or began the transaction, and a read after it (the marks of the transaction,
  // the change check) met an error that made the engine roll everything back: what ran in it is
  // gone, and whoever runs the next statement must not go on in autocommit mode.
  const QString reason = FReadAfterStatementError;
  FReadAfterStatementError.clear();
  throw CreateDatabaseError(reason.isEmpty() ? cTransactionEndedByEngine : reason + u'\n' + cTransactionEndedByEngine,
                            false);
}

bool TDLSQLiteDatabase::HasPendingChanges() {
  if (!GetInTransaction())
    return false;
  // A transaction opened without passing through the statement bookkeeping has no marks: what it
  // holds is unknown, so it counts as pending rather than be lost without a question.
  if (!FTransactionMarked)
    return true;
  return GetTotalChanges() > FCommittedChanges || GetSchemaVersion() != FCommittedSchemaVersion;
}

// ---- One operation's savepoint ---------------------------------------------------------------------

TGuardLock GuardLockFor(const QStringList& Schemas) {
  if (Schemas.isEmpty())
    return TGuardLock::Write;
  for (const QString& schema : Schemas)
    if (UnquoteIdentifier(schema).compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0)
      return TGuardLock::Write;
  return TGuardLock::TempOnly;
}

TSavepointGuard::TSavepointGuard(TDLSQLiteDatabase* Database, const QString& Name, TGuardLock Lock)
    : TSavepointGuard(Database, Name, QStringLiteral("savepoint ") + Name, QStringLiteral("release savepoint ") + Name,
                      Lock) {}

TSavepointGuard::TSavepointGuard(TDLSQLiteDatabase* Database, const QString& Name, const QString& SavepointSQL,
                                 const QString& ReleaseSQL, TGuardLock Lock)
    : FDatabase(Database), FName(Name), FSavepointSQL(SavepointSQL), FReleaseSQL(ReleaseSQL), FLock(Lock),
      FWasInTransaction(Database->GetInTransaction()) {
  Begin();
}

void TSavepointGuard::Begin() {
  const int before = FDatabase->SavepointCount();
  try {
    if (!FWasInTransaction && FLock == TGuardLock::Write) {
      // The work reads before it writes (its checks, the rows it replaces). Once a transaction has
      // read, the engine refuses its first write at once where another connection holds the write
      // lock, rather than wait for it: the write lock is taken first, with the busy wait of any write.
      // (It takes the lock of every schema: work on the temporary schema alone does without.)
      FDatabase->Execute(QStringLiteral("begin immediate"));
    }
    FDatabase->Execute(FSavepointSQL);
  } catch (...) {
    // Whether the savepoint began is the connection's to say, not the error's (a handler that
    // failed after it, or an engine that ended the transaction right after it). The work does not
    // start on a failure, and a savepoint that began goes with it.
    FBegun = FDatabase->SavepointCount() > before;
    Fail();
    throw;
  }
  FBegun = true;
  Hold();
}

void TSavepointGuard::Hold() {
  if (FHolding)
    return;
  FHolding = true;
  if (FDatabase->FTransactionHolds++ == 0)
    FDatabase->FHeldSavepoint = FDatabase->SavepointCount() - 1;
}

void TSavepointGuard::Unhold() noexcept {
  if (!FHolding)
    return;
  FHolding = false;
  if (--FDatabase->FTransactionHolds == 0)
    FDatabase->FHeldSavepoint = -1;
}

TSavepointGuard::~TSavepointGuard() {
  if (!FDone)
    Undo();
  Unhold();
}

void TSavepointGuard::Release() {
  // The release ends what the guard holds: it is the one statement that may.
  Unhold();
  try {
    // The transaction the guard began ends with the work: its commit releases the savepoint too.
    FDatabase->Execute(FWasInTransaction ? FReleaseSQL : QStringLiteral("commit"));
  } catch (EAfterStatementError& E) {
    // The release ran: the work is kept, and only what came after it failed.
    FDone = true;
    if (!E.Committed())
      E.SetMessage(E.Message() + u'\n' + QStringLiteral("The changes are kept in the open transaction."));
    throw;
  } catch (...) {
    Fail();
    throw;
  }
  FDone = true;
}

QString TSavepointGuard::Undo() noexcept {
  if (FDone)
    return QString();
  FDone = true;
  Unhold();
  bool rolledBackTo = false;
  return TryTwiceWhenBusy([this, &rolledBackTo] {
    // Nothing began, or the engine ended the transaction itself (a full disk, a conflict clause
    // that rolls back): nothing is left to undo.
    if (!FDatabase->GetConnected() || !FDatabase->GetInTransaction())
      return;
    if (!FWasInTransaction) {
      FDatabase->Execute(QStringLiteral("rollback"));
    } else if (FBegun) {
      if (!rolledBackTo) {
        FDatabase->Execute(QStringLiteral("rollback to savepoint ") + FName);
        rolledBackTo = true;
      }
      // Rolled back to, the savepoint is still open: it must not stay behind in the caller's
      // transaction.
      FDatabase->Execute(QStringLiteral("release savepoint ") + FName);
    }
  });
}

void TSavepointGuard::Fail() noexcept {
  const QString undoError = Undo();
  QString note;
  if (!undoError.isEmpty())
    note = QStringLiteral("The changes could not be rolled back: ") + undoError;
  else if (FWasInTransaction && FDatabase->GetConnected() && !FDatabase->GetInTransaction())
    note = cEngineRolledBackTransaction;
  if (note.isEmpty() || !std::current_exception())
    return;
  try {
    throw;
  } catch (Exception& E) {
    if (!E.Message().contains(note))
      E.SetMessage(E.Message() + u'\n' + note);
  } catch (...) {
  }
}
