#pragma once
// The DDL and schema tabs' view factories: each makes its view on the tab's page and binds it
// to its view model, the open-database list and the settings.

#include "WidgetViewFactory.h"

class TQuenlorDDLViewFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // ViewModel must be a TQuenlorDDLViewModel and MainViewModel a TQuenlorMainViewModel (an invalid
  // cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

class TQuenlorSchemaViewFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers both factories; runs before the main view's factory module.
void DDLViewFactoryModuleStart();
