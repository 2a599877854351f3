#pragma once
// The data tab's view factory: makes the data view on the tab's page and binds it by name to the
// tab's view model, the main view model, the open-database list and the settings.

#include "UI.ViewFactory.h"

class TQuenlorDataViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // Tab views live in the sheets the main view makes; there is no form of their own.
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  // ViewModel must be a TQuenlorDataViewModel and MainViewModel a TQuenlorMainViewModel (an invalid
  // cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers the factory; runs before the main view's factory module.
void DataViewFactoryModuleStart();
