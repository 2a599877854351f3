#pragma once
// The base of every window and tab view model, and the list of view models of which exactly one is
// the selected (visible) one. View models know nothing of controls: views bind to their published
// properties by name.

#include "System.Collections.h"
#include "System.NotifyProperty.h"

#include <QPointer>
#include <memory>

class TViewModel : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
  Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)

public:
  Q_INVOKABLE explicit TViewModel(QObject* parent = nullptr);

  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value);

  bool Selected() const { return FSelected; }
  // Subclasses override it to react to becoming the visible tab; they call this one to store and notify.
  virtual void SetSelected(bool Value);

  // The view made for this view model; not owned. Set by the view factory before binding.
  QObject* ViewContainer() const { return FViewContainer.data(); }
  void SetViewContainer(QObject* Value) { FViewContainer = Value; }

  // A view model answering true gets a free-standing form.
  virtual bool IsSplashScreen() const { return false; }
  // The main window's view model answers true; it is handed to every binding.
  virtual bool IsMainViewModel() const { return false; }

private:
  QString FTitle;
  bool FSelected = false;
  // A weak reference: the view may be destroyed before its view model.
  QPointer<QObject> FViewContainer;
};

// An owning list of view models. Selecting one deselects the others; the list announces "Selected"
// through Notifier() (the list itself is not observable), with the list as sender.
class TViewModelList : public TDroqObjectList<TViewModel> {
  Q_OBJECT

public:
  Q_INVOKABLE TViewModelList() : TViewModelList(true) {}
  Q_INVOKABLE explicit TViewModelList(bool AOwnsObjects);
  ~TViewModelList() override;

  TViewModel* Selected() const { return FSelected; }
  void SetSelected(TViewModel* ViewModel);

  TNotifyPropertyChanged* Notifier() const { return FNotifier.get(); }

  void NotifyObservers(QObject* Item, TDroqCollectionNotification Action) override;

protected:
  void ItemPropertyChanged(QObject* Sender, const QString& PropertyName) override;

private:
  TViewModel* FSelected = nullptr;
  std::unique_ptr<TNotifyPropertyChanged> FNotifier;
};
