#pragma once
// The Design tab's view model: holds the three designers, shows exactly the one whose item class is
// the selected object's, and forwards the title and the pending-changes flag of the visible one.
// Qt Core only; the views bind to it by name.
//
// Main thread only.

#include "ObjectDesignViewModels.h"

class TQuenlorDesignViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(QObject* CurrentObject READ CurrentObject WRITE SetCurrentObject)
  Q_PROPERTY(QObject* SourceObject READ SourceObject WRITE SetSourceObject)
  Q_PROPERTY(const QMetaObject* SourceClass READ SourceClass WRITE SetSourceClass)
  Q_PROPERTY(TQuenlorTableDesignViewModel* TableDesignViewModel READ TableDesignViewModel)
  Q_PROPERTY(TQuenlorViewDesignViewModel* ViewDesignViewModel READ ViewDesignViewModel)
  Q_PROPERTY(TQuenlorVirtualTableDesignViewModel* VirtualTableDesignViewModel READ VirtualTableDesignViewModel)
  Q_PROPERTY(bool Modified READ Modified WRITE SetModified)

public:
  Q_INVOKABLE explicit TQuenlorDesignViewModel(QObject* parent = nullptr);
  ~TQuenlorDesignViewModel() override;

  // The object selected in the main window; held weakly. Setting it makes it the tab's object, also
  // when it is the same one again.
  QObject* CurrentObject() const { return FCurrentObject.data(); }
  void SetCurrentObject(QObject* Value);
  // The object the tab follows (none while a new item is designed); held weakly.
  QObject* SourceObject() const { return FSourceObject.data(); }
  void SetSourceObject(QObject* Value);
  // The class of item to design: decides which designer is visible (none for any other class).
  const QMetaObject* SourceClass() const { return FSourceClass; }
  void SetSourceClass(const QMetaObject* Value);
  TQuenlorTableDesignViewModel* TableDesignViewModel() const { return FTable.get(); }
  TQuenlorViewDesignViewModel* ViewDesignViewModel() const { return FView.get(); }
  TQuenlorVirtualTableDesignViewModel* VirtualTableDesignViewModel() const { return FVirtualTable.get(); }
  // The visible designer has unapplied changes.
  bool Modified() const { return FModified; }
  void SetModified(bool Value);

  // Forwards to the first visible designer.
  Q_INVOKABLE void ResetTab();
  // A designer's Cancel: the tab shows the selected object again (no designer when nothing is
  // selected).
  Q_INVOKABLE void CancelChanges(QObject* Sender);
  // Any property change of any designer.
  void DesignerChanged(QObject* Sender, const QString& PropertyName);
  // The database of a designer's copy was closed: a new item's designer goes with it.
  void DesignerFormClosed(QObject* Sender);

private:
  // The designers in their fixed order: table, view, virtual table.
  std::array<TQuenlorObjectDesignViewModel*, 3> Designers() const;
  void UpdateTitle();

  QPointer<QObject> FCurrentObject;
  QPointer<QObject> FSourceObject;
  const QMetaObject* FSourceClass = nullptr;
  std::unique_ptr<TQuenlorTableDesignViewModel> FTable;
  std::unique_ptr<TQuenlorViewDesignViewModel> FView;
  std::unique_ptr<TQuenlorVirtualTableDesignViewModel> FVirtualTable;
  bool FModified = false;
};
