#include "DataMigration.h"

#include "DataMigration.Options.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLGen.h"
#include "SQLite3.Types.h"
#include "SysUtils.h"
#include "System.AfterCommit.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"

#include <QCoreApplication>

// ---- TDataMigrationService ----------------------------------------------------------------------

TDataMigrationService::TDataMigrationService(QObject* parent) : QObject(parent) { CreateOptions(); }

TDataMigrationService::~TDataMigrationService() = default;

void TDataMigrationService::CreateOptions() {
  const QMetaObject* optionsClass = OptionsClass();
  std::unique_ptr<QObject> made(optionsClass->newInstance());
  auto* options = qobject_cast<TDataMigrationOptions*>(made.get());
  Assert(options != nullptr && options->metaObject() == optionsClass,
         QStringLiteral("Error creating class: expected %1").arg(QString::fromLatin1(optionsClass->className())));
  made.release();
  FOptions.reset(options);
}

void TDataMigrationService::SetSource(QObject* Value) {
  Assert(Value != nullptr && ClassInheritsFrom(Value->metaObject(), SourceClass()));
  FSource = Value;
}

void TDataMigrationService::SetDest(QObject* Value) {
  Assert(Value != nullptr && ClassInheritsFrom(Value->metaObject(), DestClass()));
  FDest = Value;
}

void TDataMigrationService::DoCheckAbort(bool& Aborted) {
  if (!OnCheckAbort.IsEmpty())
    OnCheckAbort(this, Aborted);
}

void TDataMigrationService::DoLog(const QString& Msg) {
  if (!OnLog.IsEmpty())
    OnLog(this, Msg);
}

void TDataMigrationService::DoTransferComplete() {
  if (!OnTransferComplete.IsEmpty())
    OnTransferComplete(this);
}

void TDataMigrationService::DoTransferError(const QString& Error) {
  if (!OnTransferError.IsEmpty())
    OnTransferError(this, Error);
}

void TDataMigrationService::DoProgress(int Position, int Max) {
  if (!OnProgress.IsEmpty())
    OnProgress(this, Position, Max);
}

void TDataMigrationService::DoTableProgress(const QString& TableName, qint64 Records, qint64 Total) {
  if (!OnTableProgress.IsEmpty())
    OnTableProgress(this, TableName, Records, Total);
}

// ---- The run frame of a SQLite destination ----------------------------------------------------

namespace SQLiteDestination {

QString SavepointName() { return QStringLiteral("quenlor_data_transfer"); }

void ExecuteSQL(TDLSQLiteDatabase* Dest, const QString& SQL) { Dest->Execute(SQL); }

void DisableForeignKeys(TDLSQLiteDatabase* Dest) {
  ExecuteSQL(Dest, GetPragmaSQL(QString(), QStringLiteral("foreign_keys"), QStringLiteral("off")));
}

void EnableForeignKeys(TDLSQLiteDatabase* Dest) {
  ExecuteSQL(Dest, GetPragmaSQL(QString(), QStringLiteral("foreign_keys"), QStringLiteral("on")));
}

} // namespace SQLiteDestination

namespace {

bool ForeignKeysOn(TDLSQLiteDatabase* Dest) {
  const TSQLitePragmaOption* pragma = Dest->Pragmas().GetPragmaByName(QStringLiteral("foreign_keys"));
  return pragma && pragma->GetValue(QString()).compare(QStringLiteral("on"), Qt::CaseInsensitive) == 0;
}

// Foreign keys back on after the run. The error of a failing switch, empty when it worked: the run
// itself is done or undone by then, and its outcome is not the switch's.
QString RestoreForeignKeys(TDLSQLiteDatabase* Dest) {
  try {
    SQLiteDestination::EnableForeignKeys(Dest);
  } catch (...) {
    return ExceptionMessage(std::current_exception());
  }
  return QString();
}

// Added to the failure of a run without a transaction of its own that wrote before it failed.
QString StatementsBeforeSaved() {
  return QCoreApplication::translate("TDataMigrationService",
                                     "The statements that ran before it outside a transaction are saved.");
}

// The schema versions, empty when they cannot be read: only a difference counts.
QString SchemaVersionOrEmpty(TDLSQLiteDatabase* Dest) {
  try {
    return Dest->GetSchemaVersion();
  } catch (const Exception&) {
    return QString();
  }
}

// Rolls back the transaction a script began; a second try when the engine refuses the first (busy),
// so that none stays open for a later commit. The error when both fail.
QString RollBackOwnTransaction(TDLSQLiteDatabase* Dest) {
  const QString error = TryTwiceWhenBusy([Dest] {
    if (Dest->GetInTransaction())
      SQLiteDestination::ExecuteSQL(Dest, QStringLiteral("ROLLBACK"));
  });
  return Dest->GetInTransaction() ? error : QString();
}

bool SchemaMoved(TDLSQLiteDatabase* Dest, const QString& Before) {
  const QString now = SchemaVersionOrEmpty(Dest);
  return !Before.isEmpty() && !now.isEmpty() && now != Before;
}

// What the user hears when foreign keys stay off, after the run's own outcome.
QString ForeignKeysStayOff(bool Saved, const QString& Error) {
  return Saved ? cSaved + QCoreApplication::translate("TDataMigrationService",
                                                      "foreign keys are off on this connection, switching them back "
                                                      "on failed: %1")
                              .arg(Error)
               : QCoreApplication::translate("TDataMigrationService",
                                             "Foreign keys are off on this connection, switching them back on "
                                             "failed: %1")
                     .arg(Error);
}

} // namespace

namespace {

bool IsStopAnswer(const std::exception_ptr& Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const ESQLiteException& E) {
    return IsBusyAnswer(E) || IsInterruptError(E);
  } catch (...) {
    return false;
  }
}

} // namespace

void TDataMigrationService::RunSQLiteDestination(TDLSQLiteDatabase* Dest, bool UseTransaction, bool HideExceptions,
                                                 const bool& Aborted, const std::function<void()>& Body) {
  using namespace SQLiteDestination;
  Assert(Dest != nullptr);
  Dest->DisableChangeNotifications();
  auto enableNotifications = ScopeExit([Dest] {
    // After a run that failed, the check may meet the lock that failed it: the run changed nothing,
    // and its own error is the one the user hears.
    try {
      Dest->EnableChangeNotifications();
    } catch (const ESQLiteException& E) {
      if (!IsBusyAnswer(E))
        throw;
    }
  });
  // What the user must hear about a run that committed.
  QString savedNote;
  try {
    const bool foreignKeysWereOn = ForeignKeysOn(Dest);
    if (foreignKeysWereOn) {
      if (Dest->GetInTransaction())
        throw Exception(
            QCoreApplication::translate("TDataMigrationService", "Active transaction on destination database, transfer aborted"));
      DisableForeignKeys(Dest);
    }
    try {
      if (UseTransaction) {
        // An abort, a failing body and a failing release (the commit) all leave the destination in
        // the transaction state it had: the run is undone, back to the savepoint inside the caller's
        // transaction, else whole.
        TSavepointGuard savepoint(Dest, SavepointName());
        try {
          Body();
        } catch (...) {
          savepoint.Fail();
          throw;
        }
        if (!Aborted) {
          try {
            savepoint.Release();
          } catch (const EAfterStatementError& E) {
            // The release ran and the run is kept: what failed is a handler after it.
            savedNote = E.Message();
          }
        }
      } else {
        // A script may begin a transaction of its own: a failed or stopped run rolls back what it
        // began, so no half-run script waits for a later commit. So does a script that never ends
        // the transaction it began (cut off, or its COMMIT inside a comment): nothing of that
        // transaction is in the file, and it must not hold the database locked for others.
        const bool wasInTransaction = Dest->GetInTransaction();
        const auto ownTransactionOpen = [Dest, wasInTransaction] {
          return !wasInTransaction && Dest->GetInTransaction();
        };
        // Statements outside a transaction are saved as they run (as in the engine's shell): a run
        // that fails says whether any are in the file.
        const qint64 changesBefore = Dest->GetTotalChanges();
        const QString schemaBefore = SchemaVersionOrEmpty(Dest);
        try {
          Body();
        } catch (...) {
          // The run's error is the one to report; what the rollback meets is added to it.
          const QString rollbackError = ownTransactionOpen() ? RollBackOwnTransaction(Dest) : QString();
          if (!rollbackError.isEmpty()) {
            try {
              throw;
            } catch (Exception& E) {
              E.SetMessage(E.Message() + u'\n' +
                           QCoreApplication::translate("TDataMigrationService",
                                                       "The script's transaction could not be rolled back: ") +
                           rollbackError);
            } catch (...) {
            }
          }
          if (!Dest->GetInTransaction() && !wasInTransaction &&
              (Dest->GetTotalChanges() != changesBefore || SchemaMoved(Dest, schemaBefore))) {
            try {
              throw;
            } catch (Exception& E) {
              E.SetMessage(E.Message() + u'\n' + StatementsBeforeSaved());
            } catch (...) {
            }
          }
          throw;
        }
        if (ownTransactionOpen()) {
          const QString rollbackError = RollBackOwnTransaction(Dest);
          if (!rollbackError.isEmpty())
            throw Exception(QCoreApplication::translate("TDataMigrationService",
                                                        "The script began a transaction and did not end it, and "
                                                        "rolling it back failed: ") +
                            rollbackError);
          if (!Aborted)
            throw Exception(QCoreApplication::translate(
                "TDataMigrationService",
                "The script began a transaction and did not end it: the transaction was rolled back."));
        }
      }
    } catch (...) {
      if (foreignKeysWereOn) {
        const QString error = RestoreForeignKeys(Dest);
        if (!error.isEmpty()) {
          try {
            throw;
          } catch (Exception& E) {
            E.SetMessage(E.Message() + u'\n' + ForeignKeysStayOff(false, error));
          } catch (...) {
          }
        }
      }
      throw;
    }
    // The run is committed: a switch that fails now is told as what it is, not as a failed run.
    if (foreignKeysWereOn) {
      const QString error = RestoreForeignKeys(Dest);
      if (!error.isEmpty()) {
        const QString note = ForeignKeysStayOff(true, error);
        savedNote = savedNote.isEmpty() ? note : savedNote + u'\n' + note.mid(cSaved.size());
      }
    }
    DoTransferComplete();
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    // A wait for another program's lock that the user stopped ends in the engine's busy (or
    // interrupt) answer: the run is aborted, not failed.
    if (Aborted && IsStopAnswer(failure)) {
      DoTransferComplete();
      return;
    }
    // Another program's lock, met by any statement of the run (its commit too), is told as such.
    try {
      RaiseCouldNot(QCoreApplication::translate("TDataMigrationService", "transfer the data"), /*OnlyWhenLocked=*/true);
    } catch (...) {
      failure = std::current_exception();
    }
    DoTransferError(ExceptionMessage(failure));
    if (!HideExceptions)
      std::rethrow_exception(failure);
    return;
  }
  // The run is committed: the views that follow the destination's changes read it again, and their
  // failure is theirs.
  enableNotifications.Dismiss();
  try {
    RefreshAfterCommit([Dest] { Dest->EnableChangeNotifications(); });
  } catch (Exception& E) {
    if (!savedNote.isEmpty())
      E.SetMessage(savedNote + u'\n' + E.Message());
    throw;
  }
  if (!savedNote.isEmpty())
    throw Exception(savedNote);
}

// ---- Registry ----------------------------------------------------------------------------------

namespace {

struct TServiceClasses {
  const QMetaObject* Source = nullptr;
  const QMetaObject* Dest = nullptr;
};

QList<const QMetaObject*>& Registry() {
  static QList<const QMetaObject*> list{&TDataMigrationService::staticMetaObject};
  return list;
}

TServiceClasses ClassesOf(const QMetaObject* ServiceClass) {
  const std::unique_ptr<TDataMigrationService> service = CreateDataMigrationService(ServiceClass);
  return {service->SourceClass(), service->DestClass()};
}

} // namespace

const QList<const QMetaObject*>& DataMigrationServices() { return Registry(); }

bool ClassInheritsFrom(const QMetaObject* AClass, const QMetaObject* Ancestor) {
  if (!Ancestor)
    return true;
  for (const QMetaObject* c = AClass; c; c = c->superClass())
    if (c == Ancestor)
      return true;
  return false;
}

int ClassDistance(const QMetaObject* AClass, const QMetaObject* Ancestor) {
  int steps = 0;
  for (const QMetaObject* c = AClass; c != Ancestor; c = c->superClass()) {
    if (!c)
      break;
    ++steps;
  }
  return steps;
}

void FindDataMigrationService(const QMetaObject* SourceClass, const QMetaObject* DestClass,
                              const QMetaObject*& Service, int& Distance) {
  Service = nullptr;
  Distance = -1;
  for (const QMetaObject* candidate : Registry()) {
    const TServiceClasses classes = ClassesOf(candidate);
    if (!ClassInheritsFrom(SourceClass, classes.Source) || !ClassInheritsFrom(DestClass, classes.Dest))
      continue;
    const int distance = ClassDistance(SourceClass, classes.Source) + ClassDistance(DestClass, classes.Dest);
    if (Distance == -1 || distance < Distance) {
      Service = candidate;
      Distance = distance;
    }
  }
}

void RegisterDataMigrationService(const QMetaObject* ServiceClass) {
  Assert(ClassInheritsFrom(ServiceClass, &TDataMigrationService::staticMetaObject));
  if (Registry().contains(ServiceClass))
    return;
  const TServiceClasses classes = ClassesOf(ServiceClass);
  const QMetaObject* found = nullptr;
  int distance = -1;
  FindDataMigrationService(classes.Source, classes.Dest, found, distance);
  if (distance == 0)
    throw Exception(QCoreApplication::translate("TDataMigrationService", "Data migration Service already registered"));
  Registry().append(ServiceClass);
}

std::unique_ptr<TDataMigrationService> CreateDataMigrationService(const QMetaObject* ServiceClass) {
  std::unique_ptr<QObject> made(ServiceClass->newInstance());
  auto* service = qobject_cast<TDataMigrationService*>(made.get());
  Assert(service != nullptr, QStringLiteral("Error creating class: expected %1")
                                 .arg(QString::fromLatin1(ServiceClass->className())));
  made.release();
  return std::unique_ptr<TDataMigrationService>(service);
}

// ---- TObjectOption -----------------------------------------------------------------------------

TObjectOption::~TObjectOption() = default;

void TObjectOption::SetSource(QObject* Value) {
  if (Value == FSource.data() && (Value != nullptr || !FDest))
    return;
  FSource = Value;
  FDest.reset();
  if (Value)
    FDest = CloneObject(Value);
}
