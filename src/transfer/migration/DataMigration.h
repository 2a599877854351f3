#pragma once
// Data migration services: an object that knows one kind of source and one kind of destination,
// holds an options object of its own class, reports through six events and does the whole job in
// one call to Execute. Class references are QMetaObjects; a null QMetaObject is "no class", one step
// above the root class, which every class inherits from.
//
// Calling order of every caller:
//   auto service = CreateDataMigrationService(&TSQLiteToSQLiteDb::staticMetaObject);
//   service->InitGlobalOptions();
//   ...set the typed source and destination, InitDetailOptions or add TObjectOption objects...
//   ...change options, assign events..., service->Execute();

#include "System.Events.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class TDLSQLiteDatabase;

// (Sender, Error).
using TTransferErrorEvent = TMethod<QObject*, const QString&>;
// (Sender, Aborted): set Aborted to stop the run.
using TCheckAbortEvent = TMethod<QObject*, bool&>;
// (Sender, Position, Max): overall progress of a run.
using TMigrationProgressEvent = TMethod<QObject*, int, int>;
// (Sender, TableName, Records, Total).
using TTableProgressEvent = TMethod<QObject*, const QString&, qint64, qint64>;
// (Sender, Msg): one line per step.
using TLogEvent = TMethod<QObject*, const QString&>;

class TDataMigrationOptions : public QObject {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TDataMigrationOptions(QObject* parent = nullptr) : QObject(parent) {}
};

class TDataMigrationService : public QObject {
  Q_OBJECT

public:
  // Makes the options object from OptionsClass.
  Q_INVOKABLE explicit TDataMigrationService(QObject* parent = nullptr);
  ~TDataMigrationService() override;

  // The class of the options object.
  virtual const QMetaObject* OptionsClass() const { return &TDataMigrationOptions::staticMetaObject; }
  virtual void InitGlobalOptions() {}
  virtual void InitDetailOptions() {}
  virtual void Execute() {}
  // The classes Source and Dest must be instances of; null for none.
  virtual const QMetaObject* SourceClass() const { return nullptr; }
  virtual const QMetaObject* DestClass() const { return nullptr; }

  QObject* Source() const { return FSource; }
  // Asserts that Value is an instance of SourceClass (any object when there is none); null fails.
  void SetSource(QObject* Value);
  QObject* Dest() const { return FDest; }
  void SetDest(QObject* Value);
  TDataMigrationOptions* Options() const { return FOptions.get(); }

  TLogEvent OnLog;
  TMigrationProgressEvent OnProgress;
  TTableProgressEvent OnTableProgress;
  TNotifyEvent OnTransferComplete;
  TTransferErrorEvent OnTransferError;
  TCheckAbortEvent OnCheckAbort;

protected:
  // Construction finishes in the constructor of the class that overrides OptionsClass.
  void CreateOptions();

  void DoCheckAbort(bool& Aborted);
  void DoLog(const QString& Msg);
  void DoTransferComplete();
  void DoTransferError(const QString& Error);
  void DoProgress(int Position, int Max);
  void DoTableProgress(const QString& TableName, qint64 Records, qint64 Total);

  // The run frame of every service with a SQLite destination: the destination's change notices held
  // for the run, its foreign keys off (refused inside a transaction, where the engine ignores the
  // switch) and back on afterwards on every path, Body inside the savepoint "quenlor_data_transfer"
  // when UseTransaction (released on success, rolled back on an abort or a failure: to the savepoint
  // and then released inside a caller's transaction, else the whole transaction); without it, a
  // transaction Body began itself (a script's own BEGIN) is rolled back on an abort or a failure; then
  // OnTransferComplete. A failure is reported once through OnTransferError and raised again unless
  // HideExceptions. Aborted is read after Body.
  void RunSQLiteDestination(TDLSQLiteDatabase* Dest, bool UseTransaction, bool HideExceptions, const bool& Aborted,
                            const std::function<void()>& Body);

private:
  QPointer<QObject> FSource;
  QPointer<QObject> FDest;
  std::unique_ptr<TDataMigrationOptions> FOptions;
};

// The statements every service sends to a SQLite destination.
namespace SQLiteDestination {
void ExecuteSQL(TDLSQLiteDatabase* Dest, const QString& SQL);
// PRAGMA foreign_keys = 'off' / 'on'.
void DisableForeignKeys(TDLSQLiteDatabase* Dest);
void EnableForeignKeys(TDLSQLiteDatabase* Dest);
// The name of the savepoint of a run.
QString SavepointName();
} // namespace SQLiteDestination

// ---- The registry of service classes -------------------------------------------------------------

// The registered classes in registration order; TDataMigrationService itself first.
const QList<const QMetaObject*>& DataMigrationServices();
// A class already registered is ignored; a class whose source and destination classes equal those of
// a registered one raises "Data migration Service already registered".
void RegisterDataMigrationService(const QMetaObject* ServiceClass);
// The registered class that covers the pair with the smallest summed class distance (the first
// registered on a tie); null and -1 when none.
void FindDataMigrationService(const QMetaObject* SourceClass, const QMetaObject* DestClass,
                              const QMetaObject*& Service, int& Distance);
// Parent steps from AClass up to Ancestor; a null Ancestor is one step above the root class.
int ClassDistance(const QMetaObject* AClass, const QMetaObject* Ancestor);
// AClass is Ancestor or descends from it; everything descends from null.
bool ClassInheritsFrom(const QMetaObject* AClass, const QMetaObject* Ancestor);
// A new service of a registered (or any) service class.
std::unique_ptr<TDataMigrationService> CreateDataMigrationService(const QMetaObject* ServiceClass);

// Registers the services of this library, once.
void DataMigrationModuleStart();
