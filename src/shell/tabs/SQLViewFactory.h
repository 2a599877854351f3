#pragma once
// The SQL tab's view factory: makes a TQuenlorSQLView on the tab's page and binds it to the
// tab's model, the main view model, the open-database list and the settings.

#include "WidgetViewFactory.h"

class TQuenlorSQLViewFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // ViewModel must be a TQuenlorSQLViewModel and MainViewModel a TQuenlorMainViewModel (an invalid
  // cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers the factory; runs before the main view's factory module.
void SQLViewFactoryModuleStart();
