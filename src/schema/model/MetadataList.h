#pragma once
// The databases the main window has open: per database one connection and one schema model bound to
// it; the current database, the current tree item and the schema object behind it; re-selection of
// the current object by name after every refresh; the designers' apply bracket; and the layout text
// per alias (ILayoutCache). See docs/open-database-list.md.
//
// File names are compared as paths of this system: canonical (links and ".." resolved), letter case
// significant.
//
// Main thread only.

#include "LayoutCache.Intf.h"
#include "SQLite3.Metadata.h"
#include "System.Collections.h"
#include "System.NotifyProperty.h"

#include <QHash>
#include <QPointer>
#include <memory>

class TDLSQLiteDatabaseList : public TDroqObjectList<TDLSQLiteDatabase> {
public:
  TDLSQLiteDatabaseList() = default;
  explicit TDLSQLiteDatabaseList(bool AOwnsObjects) : TDroqObjectList<TDLSQLiteDatabase>(AOwnsObjects) {}
};

class TMetadataList : public TDroqObjectList<TDLSQLiteMetadata>, public ILayoutCache, public INotifyPropertyChanged {
  Q_OBJECT
  Q_INTERFACES(INotifyPropertyChanged ILayoutCache)
  Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)
  Q_PROPERTY(QObject* CurrentItem READ CurrentItem WRITE SetCurrentItem)
  Q_PROPERTY(QObject* CurrentObject READ CurrentObject WRITE SetCurrentObject)

public:
  // Becomes the process-wide instance.
  TMetadataList();
  // Frees the models without list notifications and without property notices.
  ~TMetadataList() override;

  // The process-wide list, or null.
  static TMetadataList* Instance();

  // Opens FileName, or only selects it when it is open already. On return the database is open, its
  // schema read, the list sorted and the database current. Any failure passes on and leaves the list
  // as it was.
  void OpenDatabase(const QString& FileName, const QString& Alias, bool OpenReadOnly, const QByteArray& EncryptionKey);
  // A close is refused (the connection's error, nothing let go) while the engine is inside a statement
  // of a database it would close: a run, a refresh or a lock wait pumping the window.
  void CloseCurrentDatabase();
  void CloseAllDatabases();
  // A statement of some open database is running (TDLSQLiteDatabase::StatementRunning).
  bool StatementRunning() const;

  TDLSQLiteDatabaseList* Databases() const { return FDatabases.get(); }

  TDLSQLiteMetadata* CurrentMetadata() const { return FCurrentMetadata; }
  void SetCurrentMetadata(TDLSQLiteMetadata* Value);
  // What the schema tree selected: a model, one of its lists, a schema item, or none.
  QObject* CurrentItem() const { return FCurrentItem; }
  void SetCurrentItem(QObject* Value);
  // The table, view or virtual table behind CurrentItem, a model for one of its lists, or none.
  QObject* CurrentObject() const { return FCurrentObject; }
  void SetCurrentObject(QObject* Value);

  // The model whose connection has the file FileName.
  Q_INVOKABLE TDLSQLiteMetadata* GetMetadata(const QString& FileName) const;
  // The first model with the alias, letter case ignored.
  Q_INVOKABLE TDLSQLiteMetadata* FindAlias(const QString& Alias) const;
  Q_INVOKABLE TDLSQLiteMetadata* FindAliasByFileName(const QString& FileName) const;
  // With the setting SortDatabases on: the models by alias, letter case ignored, then vnListModified.
  Q_INVOKABLE void AlphaSort();
  Q_INVOKABLE void GetCurrentItemName(QString& AliasName, QString& ItemName) const;
  Q_INVOKABLE void SelectItem(const QString& AliasName, const QString& ItemName);

  // ILayoutCache
  QString GetLayout(const QString& Alias) override;
  void SetLayout(const QString& Alias, const QString& Value) override;

  // INotifyPropertyChanged, through the list's own notifier.
  void NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) override;
  void AddObserver(const TPropertyChangedEvent& Event) override;
  void RemoveObserver(const TPropertyChangedEvent& Event) override;
  using TDroqObjectListBase::AddObserver;
  using TDroqObjectListBase::RemoveObserver;

  void NotifyObservers(QObject* Item, TDroqCollectionNotification Action) override;

  // The object a tree item stands for, and the model it belongs to.
  QObject* GetSchemaObject(QObject* Item) const;
  TDLSQLiteMetadata* GetItemMetadata(QObject* Item) const;

  // The name the next refresh re-selects; empty when none.
  QString SavedItemName() const { return FSavedItemName; }

  // The handlers of every model's and connection's events (typed connections).
  Q_INVOKABLE void MetadataBeforeRefresh(QObject* Sender);
  Q_INVOKABLE void MetadataAfterRefresh(QObject* Sender);
  Q_INVOKABLE void MetadataRenameAlias(QObject* Sender);
  Q_INVOKABLE void DatabaseAfterExecute(QObject* Sender, const QString& SQL);
  Q_INVOKABLE void DatabaseChange(QObject* Sender);

  // Bound by name to a designer's apply events: one refresh for all its statements, then the applied
  // object (Target) selected again.
  Q_INVOKABLE void EditorBeforeApplyChanges(QObject* Sender, QObject* Source, QObject* Target);
  Q_INVOKABLE void EditorAfterApplyChanges(QObject* Sender, QObject* Source, QObject* Target);

signals:
  void AfterExecute(QObject* Sender, const QString& SQL);
  void AfterRefresh(QObject* Sender);
  void OnChange(QObject* Sender);
  // The main file of an open database's connection was replaced or removed by another program;
  // Sender is the connection.
  void OnFileReplaced(QObject* Sender);

private:
  void ObjectDestroying(QObject* Sender);
  void SettingsChanged(QObject* Sender, const QString& PropertyName);
  // Takes a half-opened model and its connection out again.
  void Discard(TDLSQLiteMetadata* Metadata, TDLSQLiteDatabaseExt* Database);
  // The current item as text, to tell whether a refresh changed it; null when it cannot be read now.
  QString ItemJSON() const;

  std::unique_ptr<TDLSQLiteDatabaseList> FDatabases;
  std::unique_ptr<TNotifyPropertyChanged> FNotifier;
  QHash<QString, QString> FLayouts;
  // The alias each model had when it was last seen, to carry its layout over a rename.
  QHash<const TDLSQLiteMetadata*, QString> FAliases;
  TDLSQLiteMetadata* FCurrentMetadata = nullptr;
  QObject* FCurrentItem = nullptr;
  QObject* FCurrentObject = nullptr;
  QString FSavedItemName;
  QString FCurrentItemJson;
  // The model whose item died while it was the current item, until that model's refresh ends.
  QPointer<TDLSQLiteMetadata> FItemDiedIn;
  bool FDestroying = false;
  QPointer<QObject> FSettings;
};

// The service factory of ILayoutCache: the process-wide list.
class TLayoutCacheServiceFactory : public TServiceFactoryOf<TMetadataList, ILayoutCache> {
public:
  std::shared_ptr<TMetadataList> CreateService() const override;
};

// Registers the layout-cache service factory.
void MetadataListModuleStart();
