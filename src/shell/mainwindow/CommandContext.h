#pragma once
// What the main window's command parts share: the window's own parts (commands, open databases, tab
// view models, scheduler), its state as the view last reported it, and the few tab services every
// part uses. The main view model answers it; the command parts receive it when they are made and
// never see the model itself, so nothing they do reaches back past this list.

#include <QStringList>

class IAsync;
class QObject;
class TDLSQLiteMetadata;
class TDroqActionList;
class TDroqSelectionList;
class TField;
class TMetadataList;
class TQuenlorSQLViewModel;
class TSQLiteExtensionInfo;
class TViewModel;
class TViewModelList;

class IQuenlorCommandContext {
public:
  virtual ~IQuenlorCommandContext() = default;

  virtual TDroqActionList* Actions() const = 0;
  virtual TMetadataList* MetadataList() const = 0;
  virtual TViewModelList* ViewModels() const = 0;
  // None once the window is going: nothing may be queued then.
  virtual IAsync* Async() const = 0;

  virtual TDLSQLiteMetadata* CurrentMetadata() const = 0;
  virtual QObject* CurrentObject() const = 0;
  virtual TDroqSelectionList* Selection() const = 0;
  virtual QObject* CurrentGrid() const = 0;
  virtual bool IsGridEditing() const = 0;
  virtual QObject* CurrentDataSet() const = 0;
  virtual TField* CurrentField() const = 0;
  virtual TSQLiteExtensionInfo* CurrentExtension() const = 0;
  virtual QObject* ActiveControl() const = 0;
  virtual TViewModel* SelectedViewModel() const = 0;
  virtual QObject* LastPopupTab() const = 0;
  virtual bool DesignModified() const = 0;
  virtual bool HasSelectedSQL() const = 0;
  virtual bool HasCurrentSQLLine() const = 0;
  virtual bool DblClickOpensRecordEditor() const = 0;
  virtual bool SupportsEncryption() const = 0;
  virtual bool SupportsEncryptionV2() const = 0;

  // The first view model of class Class (a subclass counts), made and appended when there is none;
  // then selected.
  virtual TViewModel* SelectTabViewModel(const QMetaObject* Class) = 0;
  // The first view model of exactly class Class, made and appended when missing.
  virtual TViewModel* GetViewModel(const QMetaObject* Class) = 0;
  // The selected tab's model when it is an SQL tab, else null.
  virtual TQuenlorSQLViewModel* SelectedSQLTab() const = 0;
  // Adds the alias of every open database, in list order.
  virtual void GetAliasNames(QStringList& List) const = 0;
  // Adds the schema names of the current database's connection.
  virtual void GetDatabaseNames(QStringList& List) const = 0;
  virtual void UpdateDatabaseDescription() = 0;

  // Queues one recomputation of the command states for a burst of changes.
  virtual void ScheduleEnableActions() = 0;
  // Recomputes the command states at once.
  virtual void EnableActions() = 0;
};
