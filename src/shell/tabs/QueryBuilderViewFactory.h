#pragma once
// The query builder tab's view factory: makes the view on the tab's page and binds it to its
// view model, the open-database list, the main view model's OnLoadIntoSQLBuilder, the main window's
// Cmd::acBuildSQL and Cmd::acBuildAndExecuteSQL commands and the settings.

#include "UI.ViewFactory.h"

class TQuenlorQueryBuilderViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  // ViewModel must be a TQuenlorQueryBuilderViewModel and MainViewModel a TQuenlorMainViewModel (an
  // invalid cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers the factory; runs before the main view's factory module.
void QueryBuilderViewFactoryModuleStart();
