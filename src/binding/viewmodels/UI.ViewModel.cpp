#include "UI.ViewModel.h"

TViewModel::TViewModel(QObject* parent) : TNotifyPropertyChanged(parent) {}

void TViewModel::SetTitle(const QString& Value) {
  if (FTitle == Value)
    return;
  FTitle = Value;
  NotifyPropertyChanged(QStringLiteral("Title"));
}

void TViewModel::SetSelected(bool Value) {
  if (FSelected == Value)
    return;
  FSelected = Value;
  NotifyPropertyChanged(QStringLiteral("Selected"));
}

TViewModelList::TViewModelList(bool AOwnsObjects)
    : TDroqObjectList<TViewModel>(AOwnsObjects), FNotifier(std::make_unique<TNotifyPropertyChanged>()) {}

TViewModelList::~TViewModelList() {
  // The items die with the base class without notifications; the selection must not outlive them.
  FSelected = nullptr;
}

void TViewModelList::SetSelected(TViewModel* ViewModel) {
  if (FSelected == ViewModel)
    return;
  FSelected = ViewModel;
  for (int i = 0; i < Count(); ++i)
    Items(i)->SetSelected(Items(i) == ViewModel);
  FNotifier->NotifyPropertyChanged(this, QStringLiteral("Selected"));
}

void TViewModelList::NotifyObservers(QObject* Item, TDroqCollectionNotification Action) {
  TDroqObjectList<TViewModel>::NotifyObservers(Item, Action);
  // Only a change of the content may change the selection; an item's own change of "Selected" is
  // handled in ItemPropertyChanged (rescanning there would see a half-done switch of selection).
  if (Action != vnAdded && Action != vnRemoved && Action != vnExtracted && Action != vnListModified)
    return;
  // A removed or extracted item is still in the list while it is announced, but no longer counts.
  const QObject* leaving = (Action == vnRemoved || Action == vnExtracted) ? Item : nullptr;
  TViewModel* selected = nullptr;
  for (int i = 0; i < Count() && !selected; ++i)
    if (Items(i) != leaving && Items(i)->Selected())
      selected = Items(i);
  SetSelected(selected);
}

void TViewModelList::ItemPropertyChanged(QObject* Sender, const QString& PropertyName) {
  TDroqObjectList<TViewModel>::ItemPropertyChanged(Sender, PropertyName);
  if (PropertyName.compare(QLatin1String("Selected"), Qt::CaseInsensitive) != 0)
    return;
  auto* viewModel = qobject_cast<TViewModel*>(Sender);
  if (viewModel && viewModel->Selected() && IndexOf(viewModel) >= 0)
    SetSelected(viewModel);
}
