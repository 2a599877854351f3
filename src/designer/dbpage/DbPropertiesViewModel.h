#pragma once
// The Database tab's view model: the schemas of the current database's connection (main, temp, the
// attached ones) with file, size and object counts; the database and library pragmas of the selected
// schema, edited in place and written by Apply; vacuum, re-index, integrity check, backup and repair.
// Qt Core only; the view binds to it by name (the factory sets the three data sets on the view's data
// sources). See docs/database-tab.md.
//
// Main thread only.

#include "Data.ObjectDataSet.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Repair.h"
#include "System.Collections.h"
#include "System.NotifyProperty.h"
#include "UI.ViewModel.h"

#include <QPointer>
#include <functional>
#include <memory>

class IAsync;
class IDbPropertiesDialogs;

// The settings cache has a TDbItem of its own: the page's rows live in a namespace of their own.
namespace DbProperties {

// One schema of the connection; its properties are the columns of the databases grid, in order.
class TDbItem : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Database READ Database)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QString FileName READ FileName)
  Q_PROPERTY(qint64 FileSize READ FileSize)
  Q_PROPERTY(int Tables READ Tables)
  Q_PROPERTY(int Views READ Views)
  Q_PROPERTY(int Indexes READ Indexes)
  Q_PROPERTY(int Triggers READ Triggers)

public:
  Q_INVOKABLE explicit TDbItem(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}

  QString Database() const { return FDatabase; }
  QString Status() const { return FStatus; }
  QString FileName() const { return FFileName; }
  qint64 FileSize() const { return FFileSize; }
  int Tables() const { return FTables; }
  int Views() const { return FViews; }
  int Indexes() const { return FIndexes; }
  int Triggers() const { return FTriggers; }

  // Filled once by the view model before the item joins the list.
  QString FDatabase, FStatus, FFileName;
  qint64 FFileSize = 0;
  int FTables = 0, FViews = 0, FIndexes = 0, FTriggers = 0;
};

// One pragma and its value as shown; Modified while an edit waits for Apply.
class TPragmaProperty : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name)
  Q_PROPERTY(QString Value READ Value WRITE SetValue)
  Q_PROPERTY(bool Modified READ Modified WRITE SetModified)

public:
  Q_INVOKABLE explicit TPragmaProperty(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  TPragmaProperty(const QString& Name, const QString& Value) : FName(Name), FValue(Value) {}

  QString Name() const { return FName; }
  QString Value() const { return FValue; }
  void SetValue(const QString& Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value);

  // Set by the view model: the value could not be read (another program held the file), and the
  // row shows that instead of a value.
  bool FUnread = false;

private:
  QString FName;
  QString FValue;
  bool FModified = false;
};

// Column titles of the three grids.
class TDbItemViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TDbItemViewModel();
  const QMetaObject* SourceClassType() const override { return &TDbItem::staticMetaObject; }
};

class TPragmaPropertyViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TPragmaPropertyViewModel();
  const QMetaObject* SourceClassType() const override { return &TPragmaProperty::staticMetaObject; }
};

using TDbItemList = TDroqObjectList<TDbItem>;
using TPragmaPropertyList = TDroqObjectList<TPragmaProperty>;

// The four counts of one schema.
struct TObjectCounts {
  int Tables = 0;
  int Views = 0;
  int Indexes = 0;
  int Triggers = 0;
};

} // namespace DbProperties

class TQuenlorDbPropertiesViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(TDLSQLiteMetadata* Metadata READ Metadata WRITE SetMetadata)
  Q_PROPERTY(bool Modified READ Modified WRITE SetModified)
  Q_PROPERTY(bool CanMaintain READ CanMaintain)

public:
  Q_INVOKABLE explicit TQuenlorDbPropertiesViewModel(QObject* parent = nullptr);
  // Drops the deferred calls still pending, then frees the data sets and their lists.
  ~TQuenlorDbPropertiesViewModel() override;

  // Held weakly: a model that dies reads as none. A new one schedules LoadDatabases.
  TDLSQLiteMetadata* Metadata() const;
  void SetMetadata(TDLSQLiteMetadata* Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value);
  // Backup and Repair work on the current database's file: without one they have nothing to act on.
  bool CanMaintain() const { return FCanMaintain; }

  TDLObjectDataSet<DbProperties::TDbItem>* DbDataSet() const { return FDbDataSet.get(); }
  TDLObjectDataSet<DbProperties::TPragmaProperty>* DbPropertiesDataSet() const { return FDbPropertiesDataSet.get(); }
  TDLObjectDataSet<DbProperties::TPragmaProperty>* LibPropertiesDataSet() const { return FLibPropertiesDataSet.get(); }

  // Handed to the repair dialog: the shell closes the database before an in-place repair replaces its
  // file and reopens it afterwards. Without both the dialog offers no repair in place.
  TRepairNotify BeforeRepair;
  TRepairNotify AfterRepair;

  // The dialogs in use: the registry's (IDbPropertiesDialogs) unless set.
  void SetDialogs(std::shared_ptr<IDbPropertiesDialogs> Value) { FDialogs = std::move(Value); }

  // Commands, bound by name; Sender is the action or view that gave the command (unused).
  Q_INVOKABLE void Refresh(QObject* Sender = nullptr);
  Q_INVOKABLE void Apply(QObject* Sender = nullptr);
  Q_INVOKABLE void Cancel(QObject* Sender = nullptr);
  Q_INVOKABLE void EditDbProperties(QObject* Sender = nullptr);
  Q_INVOKABLE void EditLibProperties(QObject* Sender = nullptr);
  Q_INVOKABLE void Vacuum(QObject* Sender = nullptr);
  Q_INVOKABLE void Reindex(QObject* Sender = nullptr);
  Q_INVOKABLE void IntegrityCheck(QObject* Sender = nullptr);
  Q_INVOKABLE void Backup(QObject* Sender = nullptr);
  Q_INVOKABLE void Repair(QObject* Sender = nullptr);
  // The view's Stop, confirmed by the user, for the statement the window waits on.
  Q_INVOKABLE void WorkAborted(QObject* Sender = nullptr);
  // Bound to the open-database list's OnChange and AfterExecute.
  Q_INVOKABLE void MetadataChange(QObject* Sender);
  Q_INVOKABLE void AfterExecuteSQL(QObject* Sender, const QString& SQL);

  // The databases list anew; the first row's scroll schedules LoadPragmas. A schema that cannot be
  // counted shows 0 and the first such error of the load is reported.
  void LoadDatabases();
  // Both pragma lists anew for the selected schema, each grid's row kept.
  void LoadPragmas();
  // The objects of one schema's schema table, automatic indexes and internal tables included. Raises
  // the engine's error.
  DbProperties::TObjectCounts CountObjects(const QString& Schema);
  // Asks for a new value of the current row's pragma; nothing for a read-only one.
  void EditPragma(TDLObjectDataSet<DbProperties::TPragmaProperty>* DataSet);
  // Writes every modified row; a value that does not fit the pragma is refused before anything runs.
  void WritePragmas(DbProperties::TPragmaPropertyList* List);
  // Schedules LoadDatabases when the connection's schema version moved since the last load.
  void ReloadIfSchemaChanged();
  void DbDataSetAfterScroll();

  // How long a load that met another program's lock waits before it tries again.
  static constexpr int LockRetryMs = 1000;
  // What a pragma row shows while another program's lock keeps its value from being read.
  static QString LockedValueText();

  // The schema of the selected databases row; empty when there is none.
  QString SelectedSchema() const;

private:
  TDLSQLiteDatabase* Connection() const;
  std::shared_ptr<IDbPropertiesDialogs> Dialogs() const;
  void Schedule(void (TQuenlorDbPropertiesViewModel::*Method)());
  void RunStatement(const QString& SQL, const QString& Action, const QString& Done);
  // Runs Work (a statement on the connection) as long work the window waits on, under the busy
  // cursor, with the view's Stop, and, with ReadSchemaAfter, reads the schema model again afterwards;
  // false when the user stopped it (the engine's answer to the stop is no error). A failure names the
  // user's Action ("vacuum the database").
  bool RunLongWork(TDLSQLiteDatabase* Database, const QString& Action, const std::function<void()>& Work,
                   bool ReadSchemaAfter = true);

  void UpdateCanMaintain();

  QPointer<QObject> FMetadata;
  bool FModified = false;
  // The user stopped the current long work.
  bool FWorkAborted = false;
  bool FCanMaintain = false;
  QString FSchemaVersion;
  std::shared_ptr<IDbPropertiesDialogs> FDialogs;
  // Freed in this order: each data set before its list.
  std::unique_ptr<DbProperties::TPragmaPropertyList> FLibProperties;
  std::unique_ptr<TDLObjectDataSet<DbProperties::TPragmaProperty>> FLibPropertiesDataSet;
  std::unique_ptr<DbProperties::TPragmaPropertyList> FDbProperties;
  std::unique_ptr<TDLObjectDataSet<DbProperties::TPragmaProperty>> FDbPropertiesDataSet;
  std::unique_ptr<DbProperties::TDbItemList> FDbItems;
  std::unique_ptr<TDLObjectDataSet<DbProperties::TDbItem>> FDbDataSet;
  std::shared_ptr<IAsync> FAsync;

signals:
  // Around Vacuum, Reindex and Check: the view offers Stop while the window waits on the statement
  // that runs on Connection.
  void OnLongWorkStarted(QObject* Sender, TDLSQLiteDatabase* Connection);
  void OnLongWorkStopped(QObject* Sender);
};

// Registers the column-title view models of the page's rows.
void DbPropertiesViewModelModuleStart();
void DbPropertiesViewModelModuleStop();
