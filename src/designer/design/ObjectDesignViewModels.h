#pragma once
// The three designers of the Design tab, one per kind of schema item (table, view, virtual table).
// Each follows the selected object, owns the editor that keeps the edited copy's change script, and
// applies that script to the database inside the schema model's update lock: the whole change
// happens, or the database, the pragmas and the copy stay as they were. Qt Core only.
// See docs/change-scripts.md.
//
// Main thread only.

#include "DesignApply.h"
#include "SQLite3.Editor.Table.h"
#include "SQLite3.Editor.View.h"
#include "SQLite3.Editor.VirtualTable.h"
#include "SQLite3.Metadata.h"
#include "UI.ViewModel.h"

#include <QPointer>
#include <array>

class TQuenlorObjectDesignViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(QObject* CurrentObject READ CurrentObject WRITE SetCurrentObject)
  Q_PROPERTY(const QMetaObject* SourceClass READ SourceClass)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)
  Q_PROPERTY(bool Modified READ Modified WRITE SetModified)

public:
  explicit TQuenlorObjectDesignViewModel(QObject* parent = nullptr);

  // The object selected in the main window, of any class or none; held weakly.
  QObject* CurrentObject() const { return FCurrentObject.data(); }
  void SetCurrentObject(QObject* Value);
  // The class of item this designer edits.
  virtual const QMetaObject* SourceClass() const = 0;
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TDLSQLiteMetadata* CurrentMetadata() const { return FCurrentMetadata.data(); }
  void SetCurrentMetadata(TDLSQLiteMetadata* Value);
  // The editor's Modified.
  bool Modified() const { return FModified; }
  void SetModified(bool Value);

  // The stored item (CurrentObject when it is of SourceClass) and the edited copy, untyped.
  QObject* SourceObject() const { return FSource.data(); }
  QObject* TargetObject() const { return FTarget.data(); }

  // Asks the view to show its first page.
  Q_INVOKABLE void ResetTab();
  // Runs the edited copy's change script; Source is null for a new item.
  Q_INVOKABLE virtual void EditorApply(QObject* Sender, QObject* Source, QObject* Target) = 0;

  // The schema model the current copy was made for (its item's, else the one current when the copy
  // came); none once that database is closed.
  TDLSQLiteMetadata* FormMetadata() const { return FFormMetadata.data(); }

signals:
  void OnResetTab(QObject* Sender);
  // The database the copy was made for was closed: the view drops the copy for a fresh one.
  void OnCloseForm(QObject* Sender);

protected:
  void StoreSource(QObject* Value);
  void StoreTarget(QObject* Value);
  // The editor was handed a new source or target.
  virtual void SourceChanged() = 0;
  virtual void TargetChanged() = 0;
  void ObserveEditor(TSQLiteBaseEditor* Editor);
  // The schema model the copy was made for; none when no database was open then. Raises when that
  // database has been closed since: a copy never applies to another database.
  TDLSQLiteMetadata* ModelOf(QObject* Target) const;
  // ModelOf, when its database is open; else null: there is nothing to apply to.
  TDLSQLiteMetadata* OpenModelOf(QObject* Target) const;
  // Runs Steps on Model's database with Model's notices held. Once it ran, the re-read of the schema
  // that ends the hold is a refresh after a commit: its failure never reads as a failed apply. A
  // failure is raised as the failed design of the item Name. A cancelled row copy rolled everything
  // back and raises EAbort: returned as a success, it would have the object editor copy the stored
  // item back over the user's edits. A new item (no Source) is then shown as applied.
  void ApplyDesign(TDLSQLiteMetadata* Model, const std::vector<TChangeStep>& Steps, const TDesignRunOptions& Options,
                   const QString& Name, QObject* Source, QObject* Target);
  // A new item (Target) was made. The window shows it by selecting it, which hands the designer the
  // stored item; when its database is not the current one nothing does, and the applied copy would
  // stay "modified" (a second Apply would make it again): the form is then closed for a fresh one.
  void NewItemApplied(QObject* Target);

private:
  void EditorPropertyChanged(QObject* Sender, const QString& PropertyName);

  QPointer<QObject> FCurrentObject;
  QPointer<QObject> FSource;
  QPointer<QObject> FTarget;
  QPointer<TDLSQLiteMetadata> FCurrentMetadata;
  QPointer<TDLSQLiteMetadata> FFormMetadata;
  bool FFormHadMetadata = false;
  QMetaObject::Connection FFormClosed;
  bool FVisible = false;
  bool FModified = false;
};

class TQuenlorTableDesignViewModel : public TQuenlorObjectDesignViewModel {
  Q_OBJECT
  Q_PROPERTY(TSQLiteTableInfo* Source READ Source WRITE SetSource)
  Q_PROPERTY(TSQLiteTableInfo* Target READ Target WRITE SetTarget)

public:
  Q_INVOKABLE explicit TQuenlorTableDesignViewModel(QObject* parent = nullptr);
  ~TQuenlorTableDesignViewModel() override;

  const QMetaObject* SourceClass() const override { return &TSQLiteTableInfo::staticMetaObject; }
  TSQLiteTableInfo* Source() const { return qobject_cast<TSQLiteTableInfo*>(SourceObject()); }
  void SetSource(TSQLiteTableInfo* Value) { StoreSource(Value); }
  TSQLiteTableInfo* Target() const { return qobject_cast<TSQLiteTableInfo*>(TargetObject()); }
  void SetTarget(TSQLiteTableInfo* Value) { StoreTarget(Value); }
  TSQLiteTableEditor* Editor() const { return FEditor.get(); }

  // Refused inside an open transaction with foreign keys on when another table refers to the
  // rebuilt one: the engine would then point those tables at the dropped old table.
  Q_INVOKABLE void EditorApply(QObject* Sender, QObject* Source, QObject* Target) override;

protected:
  void SourceChanged() override;
  void TargetChanged() override;

private:
  std::unique_ptr<TSQLiteTableEditor> FEditor;
};

class TQuenlorViewDesignViewModel : public TQuenlorObjectDesignViewModel {
  Q_OBJECT
  Q_PROPERTY(TSQLiteViewInfo* Source READ Source WRITE SetSource)
  Q_PROPERTY(TSQLiteViewInfo* Target READ Target WRITE SetTarget)

public:
  Q_INVOKABLE explicit TQuenlorViewDesignViewModel(QObject* parent = nullptr);
  ~TQuenlorViewDesignViewModel() override;

  const QMetaObject* SourceClass() const override { return &TSQLiteViewInfo::staticMetaObject; }
  TSQLiteViewInfo* Source() const { return qobject_cast<TSQLiteViewInfo*>(SourceObject()); }
  void SetSource(TSQLiteViewInfo* Value) { StoreSource(Value); }
  TSQLiteViewInfo* Target() const { return qobject_cast<TSQLiteViewInfo*>(TargetObject()); }
  void SetTarget(TSQLiteViewInfo* Value) { StoreTarget(Value); }
  TSQLiteViewEditor* Editor() const { return FEditor.get(); }

  Q_INVOKABLE void EditorApply(QObject* Sender, QObject* Source, QObject* Target) override;

protected:
  void SourceChanged() override;
  void TargetChanged() override;

private:
  std::unique_ptr<TSQLiteViewEditor> FEditor;
};

class TQuenlorVirtualTableDesignViewModel : public TQuenlorObjectDesignViewModel {
  Q_OBJECT
  Q_PROPERTY(TSQLiteVirtualTableInfo* Source READ Source WRITE SetSource)
  Q_PROPERTY(TSQLiteVirtualTableInfo* Target READ Target WRITE SetTarget)

public:
  Q_INVOKABLE explicit TQuenlorVirtualTableDesignViewModel(QObject* parent = nullptr);
  ~TQuenlorVirtualTableDesignViewModel() override;

  const QMetaObject* SourceClass() const override { return &TSQLiteVirtualTableInfo::staticMetaObject; }
  TSQLiteVirtualTableInfo* Source() const { return qobject_cast<TSQLiteVirtualTableInfo*>(SourceObject()); }
  void SetSource(TSQLiteVirtualTableInfo* Value) { StoreSource(Value); }
  TSQLiteVirtualTableInfo* Target() const { return qobject_cast<TSQLiteVirtualTableInfo*>(TargetObject()); }
  void SetTarget(TSQLiteVirtualTableInfo* Value) { StoreTarget(Value); }
  TSQLiteVirtualTableEditor* Editor() const { return FEditor.get(); }

  // Runs the first half, offers the positional mapping of the old columns to the new ones through
  // the field-mapping service and copies the rows, then runs the second half, which drops the old
  // table. Cancelling the mapping rolls everything back and raises EAbort, so that the edited copy
  // keeps the user's edits.
  Q_INVOKABLE void EditorApply(QObject* Sender, QObject* Source, QObject* Target) override;

protected:
  void SourceChanged() override;
  void TargetChanged() override;

private:
  bool CopyRows(TDLSQLiteDatabase* Db, const QString& OldTableName, const QString& NewTableName);

  std::unique_ptr<TSQLiteVirtualTableEditor> FEditor;
};
