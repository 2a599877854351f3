#include "DesignApply.h"

#include "DataSet.h"
#include "Data.QuoteTools.h"
#include "Grid.StoppableWrite.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLGen.h"
#include "System.AfterCommit.h"
#include "System.ScopeGuard.h"

#include <optional>

namespace {

class ECopyCancelled : public Exception {
public:
  ECopyCancelled() : Exception(QStringLiteral("Cancelled")) {}
};

void CheckRowCount(TDLSQLiteDatabase* Db, const QString& SQL) {
  QStringList newRows;
  Db->GetValues(SQL, newRows);
  if (newRows.isEmpty())
    return;
  QStringList oldRows;
  Db->GetColumnValues(SQL, oldRows, 1);
  throw EDatabaseError(
      QStringLiteral("The rebuilt table would hold %1 rows instead of %2.").arg(newRows.value(0), oldRows.value(0)));
}

// Rows only count when enforcement was on; the engine's own refusal (a key that names no parent key)
// stops the apply either way, or the schema would be left with keys that fail every later check.
void CheckForeignKeys(TDLSQLiteDatabase* Db, const QString& SQL, bool Rows) {
  QStringList tables;
  Db->GetValues(SQL, tables);
  if (tables.isEmpty() || !Rows)
    return;
  QStringList rowids;
  QStringList parents;
  Db->GetColumnValues(SQL, rowids, 1);
  Db->GetColumnValues(SQL, parents, 2);
  const QString table = QuoteRawIdentifier(tables.value(0));
  const QString parent = QuoteRawIdentifier(parents.value(0));
  if (rowids.value(0).isEmpty())
    throw EDatabaseError(
        QStringLiteral("A row of table %1 refers to a row of %2 that does not exist.").arg(table, parent));
  throw EDatabaseError(QStringLiteral("The row with rowid %1 of table %2 refers to a row of %3 that does not exist.")
                           .arg(rowids.value(0), table, parent));
}

// A column the script drops is still named by the table's own CHECK or generated column, an index,
// a view or a trigger: dropped, that text would quietly mean something else.
void CheckDroppedColumns(TDLSQLiteDatabase* Db, const QString& SQL) {
  QStringList columns;
  Db->GetValues(SQL, columns);
  if (columns.isEmpty())
    return;
  QStringList types;
  QStringList names;
  QStringList self;
  Db->GetColumnValues(SQL, types, 1);
  Db->GetColumnValues(SQL, names, 2);
  Db->GetColumnValues(SQL, self, 3);
  const QString user = self.value(0) == QLatin1String("1")
                           ? QStringLiteral("a generated column or a CHECK constraint of the table")
                           : types.value(0) + u' ' + QuoteRawIdentifier(names.value(0));
  throw EDatabaseError(QStringLiteral("Column %1 cannot be dropped: %2 still uses it. Change or remove that first.")
                           .arg(QuoteRawIdentifier(columns.value(0)), user));
}

} // namespace

bool RunChangeScript(TDLSQLiteDatabase* Db, const std::vector<TChangeStep>& Steps, const TDesignRunOptions& Options) {
  const QString savepointSQL = GetSavepointSQL(DesignSavepointName());
  const QString releaseSQL = GetReleaseSQL(DesignSavepointName());
  const bool wasInTransaction = Db->GetInTransaction();
  // The views hear of the change once it is saved: a failing read of the database after the
  // release then cannot pass for a failed apply.
  Db->DisableChangeNotifications();
  auto notices = ScopeExit([Db] { Db->EnableChangeNotifications(); });
  const TStoppableWrite write(Db);
  // The script's own SAVEPOINT and RELEASE open and close the guard: whatever fails between them is
  // undone, and none of the script runs once the engine has ended the transaction.
  std::optional<TSavepointGuard> savepoint;
  bool released = false;
  // What failed once the release ran (a handler after it, a setting the statements after it could
  // not put back): the change is saved all the same.
  QStringList afterRelease;
  try {
    for (const TChangeStep& step : Steps) {
      switch (step.Kind) {
      case TChangeStepKind::Statement:
        if (!savepoint && !released && step.SQL == savepointSQL) {
          savepoint.emplace(Db, DesignSavepointName(), savepointSQL, releaseSQL, Options.Lock);
        } else if (savepoint && !released && step.SQL == releaseSQL) {
          try {
            savepoint->Release();
          } catch (const EAfterStatementError& E) {
            // The release ran: the change is kept, and the settings are still put back.
            afterRelease.append(E.Message().startsWith(cSaved) ? E.Message().mid(cSaved.size()) : E.Message());
          }
          released = true;
        } else if (released) {
          try {
            Db->Execute(step.SQL);
          } catch (const EAfterStatementError& E) {
            afterRelease.append(QStringLiteral("a handler after %1 failed: %2").arg(step.SQL, E.Message()));
          } catch (...) {
            afterRelease.append(QStringLiteral("a setting could not be restored: ") + step.SQL + QStringLiteral(": ") +
                                ExceptionMessage(std::current_exception()));
          }
        } else {
          Db->Execute(step.SQL);
        }
        break;
      case TChangeStepKind::RowCountCheck:
        CheckRowCount(Db, step.SQL);
        break;
      case TChangeStepKind::ForeignKeyCheck:
        CheckForeignKeys(Db, step.SQL, Options.CheckForeignKeys);
        break;
      case TChangeStepKind::DroppedColumnCheck:
        CheckDroppedColumns(Db, step.SQL);
        break;
      case TChangeStepKind::CopyRows:
        if (Options.CopyRows && !Options.CopyRows())
          throw ECopyCancelled();
        break;
      }
    }
  } catch (...) {
    if (savepoint)
      savepoint->Fail();
    try {
      throw;
    } catch (const ECopyCancelled&) {
      return false;
    }
  }
  notices.Dismiss();
  try {
    RefreshAfterCommit([Db] { Db->EnableChangeNotifications(); });
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& E) {
    if (afterRelease.isEmpty())
      throw;
    afterRelease.append(E.Message().startsWith(cSaved) ? E.Message().mid(cSaved.size()) : E.Message());
  }
  if (!afterRelease.isEmpty()) {
    const QString what = afterRelease.join(u'\n');
    throw Exception(wasInTransaction ? QStringLiteral("The change was made in the open transaction; ") + what
                                     : cSaved + what);
  }
  return true;
}

TPragmaKeeper::TPragmaKeeper(TDLSQLiteDatabase* Db, const QString& Schema, const QString& Name)
    : FDb(Db), FSchema(Schema), FName(Name) {
  if (const TSQLitePragmaOption* pragma = Db->Pragmas().GetPragmaByName(Name))
    FValue = pragma->GetValue(Schema);
}

TPragmaKeeper::~TPragmaKeeper() {
  if (FValue.isEmpty())
    return;
  try {
    FDb->Execute(GetPragmaSQL(FSchema, FName, FValue));
  } catch (...) {
    // Restoring runs while an error may be on its way out; that error is the one to report.
  }
}
