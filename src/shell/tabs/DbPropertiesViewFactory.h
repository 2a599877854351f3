#pragma once
// The Database tab's view factory: makes TQuenlorDbPropertiesView on the tab's page and binds it to
// its view model, the open-database list and the main window's commands.

#include "WidgetViewFactory.h"

class TQuenlorDbPropertiesViewFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // ViewModel must be a TQuenlorDbPropertiesViewModel and MainViewModel a TQuenlorMainViewModel (an
  // invalid cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers the factory, the page's dialogs and its column titles; runs before the main view's
// factory module.
void DbPropertiesViewFactoryModuleStart();
void DbPropertiesViewFactoryModuleStop();
