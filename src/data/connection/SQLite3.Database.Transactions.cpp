#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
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
  // state right after them is the state the transaction began with.
  if (FTransactionMarked || !GetInTransaction())
    return;
  FTransactionMarked = true;
  FCommittedChanges = GetTotalChanges();
  try {
    FCommittedSchemaVersion = GetSchemaVersion();
  } catch (const Exception&) {
    // The statement that began the transaction ran, and a read after it is no failure of it (a
    // caller would take its savepoint for one that never opened). Without the start's schema
    // version the transaction counts as holding changes, so that nothing in it goes unasked.
    FCommittedChanges = -1;
  }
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

TSavepointGuard::TSavepointGuard(TDLSQLiteDatabase* Database, const QString& Name)
    : FDatabase(Database), FName(Name), FWasInTransaction(Database->GetInTransaction()) {
  const int before = FDatabase->SavepointCount();
  try {
    FDatabase->Execute(QStringLiteral("savepoint ") + FName);
  } catch (...) {
    // Whether the savepoint began is the connection's to say, not the error's.
    FBegun = FDatabase->SavepointCount() > before;
    Fail();
    throw;
  }
  FBegun = true;
}

TSavepointGuard::~TSavepointGuard() {
  if (!FDone)
    Undo();
}

void TSavepointGuard::Release() {
  try {
    FDatabase->Execute(QStringLiteral("release savepoint ") + FName);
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
  try {
    // Nothing began, or the engine ended the transaction itself (a full disk, a conflict clause
    // that rolls back): nothing is left to undo.
    if (!FDatabase->GetConnected() || !FDatabase->GetInTransaction())
      return QString();
    if (!FWasInTransaction) {
      FDatabase->Execute(QStringLiteral("rollback"));
    } else if (FBegun) {
      FDatabase->Execute(QStringLiteral("rollback to savepoint ") + FName);
      // Rolled back to, the savepoint is still open: it must not stay behind in the caller's
      // transaction.
      FDatabase->Execute(QStringLiteral("release savepoint ") + FName);
    }
  } catch (...) {
    return ExceptionMessage(std::current_exception());
  }
  return QString();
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
