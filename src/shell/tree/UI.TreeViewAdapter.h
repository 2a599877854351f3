#pragma once
// The base of tree models: it owns the selection list, the structural observers and the text-change
// handler, and leaves the structural questions (root, children, text, name, picture) to its
// descendants. The owner frees an adapter; consumers only refer to it.
//
// Main thread only. Observers are not added or removed while a notice is being delivered.

#include "System.NotifyProperty.h"
#include "UI.TreeViewAdapter.Intf.h"

#include <QList>
#include <memory>

class TTreeViewAdapter : public TNotifyPropertyChanged, public ITreeViewAdapter {
  Q_OBJECT
  Q_INTERFACES(ITreeViewAdapter)
  Q_PROPERTY(QObject* Root READ GetRoot WRITE SetRoot)
  Q_PROPERTY(TDroqSelectionList* Selection READ GetSelection)

public:
  explicit TTreeViewAdapter(QObject* parent = nullptr);
  // The objects in the selection stay alive.
  ~TTreeViewAdapter() override;

  using TNotifyPropertyChanged::AddObserver;
  using TNotifyPropertyChanged::RemoveObserver;
  using TNotifyPropertyChanged::NotifyPropertyChanged;

  // ITreeViewAdapter; the structural questions stay abstract here.
  TDroqSelectionList* GetSelection() const override { return FSelection.get(); }
  // Adding the same event twice makes it called twice.
  void AddObserver(const TDroqCollectionNotifyEvent& Event) override;
  // Removes the first registration equal to Event; an unknown event is ignored.
  void RemoveObserver(const TDroqCollectionNotifyEvent& Event) override;
  TTextChangeEvent GetOnTextChange() const override { return FOnTextChange; }
  void SetOnTextChange(const TTextChangeEvent& Event) override { FOnTextChange = Event; }

  QObject* Items(QObject* Parent, int Index) const { return GetItem(Parent, Index); }
  int ItemCount(QObject* Parent) const { return GetItemCount(Parent); }
  int ObserverCount() const { return static_cast<int>(FObservers.size()); }

  // Calls every observer, in the order added, with (this, Item, Action).
  void NotifyObservers(QObject* Item, TDroqCollectionNotification Action);
  // Raises the text-change event for Item, when a handler is set.
  virtual void DoTextChange(QObject* Item);

private:
  // Every change of the selection except the bracket of an update is announced as "Selection".
  void SelectionChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

  std::unique_ptr<TDroqSelectionList> FSelection;
  QList<TDroqCollectionNotifyEvent> FObservers;
  TTextChangeEvent FOnTextChange;
};

// Lets a tree model be bound by name into an ITreeViewAdapter property (the main view model's
// TreeViewAdapter into the view's). Once, when the module starts.
void TreeViewAdapterModuleStart();
