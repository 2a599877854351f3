#pragma once
// The data tab's view factory: makes the data view on the tab's page and binds it to the
// tab's view model, the main view model, the open-database list and the settings.

#include "WidgetViewFactory.h"

class TQuenlorDataViewFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // ViewModel must be a TQuenlorDataViewModel and MainViewModel a TQuenlorMainViewModel (an invalid
  // cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers the factory; runs before the main view's factory module.
void DataViewFactoryModuleStart();
