#pragma once
// How the main window is made and bound: TQuenlorMainViewFactory makes the main form, the panel on it,
// the bars from the view model's menu descriptions and a tab per tab view model, and binds view model
// and view by name (13 events, 40 properties; docs/main-window.md lists them). TViewModelEvents keeps
// the tabs in line with the view model's list of tab view models for the rest of the run.
//
// Until the designers and the data grid bring their tab views, each tab view model without a factory
// of its own gets an empty panel in its sheet (RegisterTabPlaceholderFactories).

#include "MainView.h"
#include "WidgetViewFactory.h"
#include "UI.ViewModel.h"

#include <QPointer>


class TViewModelEvents : public QObject {
  Q_OBJECT
  Q_PROPERTY(TQuenlorMainViewPanel* MainViewPanel READ MainViewPanel WRITE SetMainViewPanel)

public:
  TQuenlorMainViewPanel* MainViewPanel() const { return FMainViewPanel.data(); }
  void SetMainViewPanel(TQuenlorMainViewPanel* Value) { FMainViewPanel = Value; }

  // Observer of the tab view models: a new one gets its tab, a removed one loses it.
  void ViewModelsNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  // An SQL tab view model gets a tab inside the "SQL" tab, any other a main tab; its factory builds
  // the view in it.
  void ViewModelAdded(TViewModel* ViewModel);

private:
  QPointer<TQuenlorMainViewPanel> FMainViewPanel;
};

// The one instance (made when the module starts).
TViewModelEvents* ViewModelEvents();

class TQuenlorMainViewFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  QObject* CreateViewContainer(TViewModel* ViewModel) const override;
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;

  static void Initialize(TQuenlorMainViewPanel* Panel, TViewModel* MainViewModel);
};

// A tab view model's placeholder view: an empty panel filling the sheet, the sheet's caption bound to
// the view model's Title, Selected bound both ways; MarkDesignTab marks the sheet ("Tag" = 1) as the
// design and DDL views do, so it stays reachable while a design has unapplied changes.
class TTabPlaceholderViewFactory : public TViewFactory {
public:
  TTabPlaceholderViewFactory(const QMetaObject* ViewModelClass, bool MarkDesignTab)
      : FClass(ViewModelClass), FMarkDesignTab(MarkDesignTab) {}
  const QMetaObject* ViewModelClass() const override { return FClass; }
  // Tab views live in the sheets the main view makes; there is no form of their own.
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;

private:
  const QMetaObject* FClass;
  bool FMarkDesignTab;
};

// Registers the main view factory, the main view's services and, for every tab view model class that
// has no factory yet, its placeholder. Modules of real tab views start before it.
void MainViewFactoryModuleStart();
void MainViewFactoryModuleStop();
