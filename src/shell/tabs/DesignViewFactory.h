#pragma once
// The Design tab's view factories: the container of the tab and one panel per designer (table, view,
// virtual table), each bound to its designer's view model, the open-database list, the main
// view model and the settings.

#include "UI.ViewFactory.h"

class TQuenlorDesignViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  // Tab views live in the sheets the main view makes; there is no form of their own.
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  // ViewModel must be a TQuenlorDesignViewModel (an invalid cast otherwise); View is the page. The
  // three designers' factories then put their panels into the container.
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// The three designers' factories. ViewModel must be the designer's view model and MainViewModel a
// TQuenlorMainViewModel (an invalid cast otherwise); View is the Design tab's container.
class TQuenlorTableDesignViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

class TQuenlorViewDesignViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

class TQuenlorVirtualTableDesignViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

// Registers the four factories, the designers' descriptors and the apply event type; runs after the
// object editor's modules and before the main view's factory module.
void DesignViewFactoryModuleStart();
// Frees the designer panels still alive, before the modules they use stop.
void DesignViewFactoryModuleStop();
