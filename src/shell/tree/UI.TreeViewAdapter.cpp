/*
 * Carries news from a tree model to its consumers: structural notices go to a list of observers,
 * text changes to a single handler. Changes of the selection list take a third path and come out
 * as a property change. The constructor hooks that list and the destructor unhooks it.
 */
#include "UI.TreeViewAdapter.h"

#include "Binding.Converters.Interfaces.h"

TTreeViewAdapter::TTreeViewAdapter(QObject* parent)
    : TNotifyPropertyChanged(parent), FSelection(std::make_unique<TDroqSelectionList>()) {
  FSelection->AddObserver(TDroqCollectionNotifyEvent(this, &TTreeViewAdapter::SelectionChanged));
}

TTreeViewAdapter::~TTreeViewAdapter() {
  // Unhooked before the list is freed, so nothing it sends while going away reaches a
  // half-destroyed adapter.
  FSelection->RemoveObserver(TDroqCollectionNotifyEvent(this, &TTreeViewAdapter::SelectionChanged));
  FSelection.reset();
  FObservers.clear();
}

void TTreeViewAdapter::AddObserver(const TDroqCollectionNotifyEvent& Event) { FObservers.append(Event); }

void TTreeViewAdapter::RemoveObserver(const TDroqCollectionNotifyEvent& Event) {
  const qsizetype index = FObservers.indexOf(Event);
  if (index >= 0)
    FObservers.removeAt(index);
}

void TTreeViewAdapter::NotifyObservers(QObject* Item, TDroqCollectionNotification Action) {
  // A copy: an observer that goes away during the notice (a dead target is skipped) cannot disturb the
  // loop.
  const QList<TDroqCollectionNotifyEvent> observers = FObservers;
  for (const TDroqCollectionNotifyEvent& observer : observers)
    observer(this, Item, Action);
}

void TTreeViewAdapter::DoTextChange(QObject* Item) {
  if (!FOnTextChange.IsEmpty())
    FOnTextChange(this, Item);
}

void TTreeViewAdapter::SelectionChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action) {
  Q_UNUSED(Sender);
  Q_UNUSED(Item);
  // The brackets themselves change no content: three changes between them give three
  // announcements, not five.
  if (Action == vnBeginUpdate || Action == vnEndUpdate)
    return;
  NotifyPropertyChanged(QStringLiteral("Selection"));
}

void TreeViewAdapterModuleStart() { RegisterBindingInterface<ITreeViewAdapter>(); }
