#pragma once
// The extensions tab's view model: the extension libraries known for the selected database (the
// driver's automatic extensions and those loaded into its connection) and, for the current one, the
// SQL functions and collations it registers. Each reload also hands the function and collation names
// of the selected connection (the engine's built-in names without one) to every SQL highlighter.
//
// Qt Core only; the view binds to it by name. Main thread only: connection and driver notices queue
// one reload on the view model's own scheduler, however many arrive before it runs.

#include "Data.ObjectDataSet.h"
#include "SQLite3.DriverHackExtensionDetail.h"
#include "SQLite3.Metadata.h"
#include "UI.ViewModel.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>

class IAsync;
class TDLSQLiteDatabaseExt;

// The tab's three data sets, as objects the binding can hand to a view.
class TExtensionInfoDataSet : public QObject, public TDLObjectDataSet<TSQLiteExtensionInfo> {
  Q_OBJECT
};

class TSQLiteFunctionDataSet : public QObject, public TDLObjectDataSet<TSQLiteFunction> {
  Q_OBJECT
};

class TSQLiteCollationDataSet : public QObject, public TDLObjectDataSet<TSQLiteCollation> {
  Q_OBJECT
};

// Tells of every change of the process-wide driver's automatic extensions (the driver itself holds one
// callback only, which this object takes over and still calls).
class TAutoExtensionsNotifier : public QObject {
  Q_OBJECT

signals:
  void OnAutoExtensionsChanged(QObject* Sender);
};

// The notifier, hooked to the driver SQLite3DriverList() serves now.
TAutoExtensionsNotifier* AutoExtensionsNotifier();

class TQuenlorExtensionsViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(TDLSQLiteMetadata* Metadata READ Metadata WRITE SetMetadata)
  Q_PROPERTY(TExtensionInfoDataSet* ExtensionsDataSet READ ExtensionsDataSet)
  Q_PROPERTY(TSQLiteFunctionDataSet* FunctionsDataSet READ FunctionsDataSet)
  Q_PROPERTY(TSQLiteCollationDataSet* CollationsDataSet READ CollationsDataSet)
  Q_PROPERTY(TSQLiteExtensionInfo* CurrentExtension READ CurrentExtension)
  Q_PROPERTY(QString Notice READ Notice)

public:
  Q_INVOKABLE explicit TQuenlorExtensionsViewModel(QObject* parent = nullptr);
  // Drops a queued reload and unhooks every event before anything is freed.
  ~TQuenlorExtensionsViewModel() override;

  // Held weakly: a model that dies reads as none.
  TDLSQLiteMetadata* Metadata() const;
  // Another model: the old connection's events are unhooked, the new one's hooked, and the lists
  // reload at once.
  void SetMetadata(TDLSQLiteMetadata* Value);
  TExtensionInfoDataSet* ExtensionsDataSet() const { return FExtensionsDataSet.get(); }
  TSQLiteFunctionDataSet* FunctionsDataSet() const { return FFunctionsDataSet.get(); }
  TSQLiteCollationDataSet* CollationsDataSet() const { return FCollationsDataSet.get(); }
  // The extension of the upper grid's current row, or none.
  TSQLiteExtensionInfo* CurrentExtension() const { return FCurrentExtension.data(); }
  TExtensionInfoList* Extensions() const { return FExtensions.get(); }
  // What the lists cannot show with the engine in use (empty when they show everything): an engine
  // without sqlite3_create_window_function records no window functions of extensions.
  QString Notice() const { return FNotice; }

  // A connection of the selected database opened: one reload is queued.
  Q_INVOKABLE void DatabaseAfterConnect(QObject* Sender);
  // The selected database's connection closed: the tab empties; another connection: a queued reload.
  Q_INVOKABLE void DatabaseAfterDisconnect(QObject* Sender);
  // An extension was loaded or the automatic ones changed: one reload is queued.
  Q_INVOKABLE void AutoExtensionsChanged(QObject* Sender = nullptr);

  // Reads the extensions again. What cannot be read (an extension that cannot be inspected, a
  // connection closing meanwhile) is left out, and the first error is reported once through the
  // application's handler; nothing propagates.
  void Reload();

  // The names the highlighters get without a connection: the engine's 113 built-in functions, then
  // its three collations.
  static QStringList BuiltInFunctionNames();

private:
  TDLSQLiteDatabaseExt* Database() const;
  void BindDatabase(TDLSQLiteDatabaseExt* Database);
  void UnbindDatabase();
  void SelectCurrentExtension();
  void ShowFunctions();
  void ShowCollations();
  void RefreshFunctionList(TDLSQLiteDatabaseExt* Database);
  void UpdateNotice();

  QPointer<TDLSQLiteMetadata> FMetadata;
  std::unique_ptr<TExtensionInfoList> FExtensions;
  std::unique_ptr<TExtensionInfoDataSet> FExtensionsDataSet;
  std::unique_ptr<TSQLiteFunctionDataSet> FFunctionsDataSet;
  std::unique_ptr<TSQLiteCollationDataSet> FCollationsDataSet;
  std::unique_ptr<TSQLiteExtensionInfo> FDummyExtension;
  QPointer<TSQLiteExtensionInfo> FCurrentExtension;
  std::shared_ptr<IAsync> FAsync;
  bool FDestroying = false;
  QString FNotice;
  // The connection whose events reach this model, and those hooks.
  QPointer<TDLSQLiteDatabaseExt> FBoundDatabase;
  QList<QMetaObject::Connection> FDatabaseHooks;
  QMetaObject::Connection FDriverHook;
};
