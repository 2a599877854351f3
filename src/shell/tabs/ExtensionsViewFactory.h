#pragma once
// The extensions tab's view factory: makes the view on the tab's page and binds it to its
// view model, the open-database list, the main view model's extension commands and the settings.

#include "WidgetViewFactory.h"

class TQuenlorExtensionsViewFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // ViewModel must be a TQuenlorExtensionsViewModel and MainViewModel a TQuenlorMainViewModel (an
  // invalid cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers the factory and the grids' column titles; runs before the main view's factory module.
void ExtensionsViewFactoryModuleStart();
