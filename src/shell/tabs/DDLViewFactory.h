#pragma once
// The DDL and schema tabs' view factories: each makes its view on the tab's page and binds it by name
// to its view model, the open-database list and the settings.

#include "UI.ViewFactory.h"

class TQuenlorDDLViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // Tab views live in the sheets the main view makes; there is no form of their own.
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  // ViewModel must be a TQuenlorDDLViewModel and MainViewModel a TQuenlorMainViewModel (an invalid
  // cast otherwise); View is the page.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

class TQuenlorSchemaViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers both factories; runs before the main view's factory module.
void DDLViewFactoryModuleStart();
