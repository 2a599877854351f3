#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"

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
  FCommittedSchemaVersion = GetSchemaVersion();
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
