#pragma once
// The extensions tab's view factory: makes the view on the tab's page and binds it by name to its
// view model, the open-database list, the main view model's extension commands and the settings.

#include "UI.ViewFactory.h"

class TQuenlorExtensionsViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // Tab views live in the sheets the main view makes; there is no form of their own.
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  // ViewModel must be a TQuenlorExtensionsViewModel and MainViewModel a TQuenlorMainViewModel (an
  // invalid cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers the factory and the grids' column titles; runs before the main view's factory module.
void ExtensionsViewFactoryModuleStart();
