#pragma once
// The SQL log tab's view factory: makes the log view on the tab's page and binds it to its
// view model and the settings. It does not use the main view model.

#include "WidgetViewFactory.h"

class TQuenlorLogViewFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // ViewModel must be a TQuenlorLogViewModel (an invalid cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers the factory; runs before the main view's factory module.
void LogViewFactoryModuleStart();
