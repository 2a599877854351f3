#pragma once
// How a view model gets its view: each view-model class has one registered factory, which makes the
// view (a form or a panel) and binds the view model to it by name. Factories register when their
// modules start, before any view exists.
//
//   class TAboutViewFactory : public TWidgetViewFactory {
//     const QMetaObject* ViewModelClass() const override { return &TAboutViewModel::staticMetaObject; }
//     void BindViewModelToView(TViewModel* ViewModel, TViewModel* Main, QObject* View) const override;
//   };
//   TViewFactory::RegisterViewFactoryClass<TAboutViewFactory>();

#include "UI.ViewModel.h"

#include <QMetaObject>
#include <QObject>
#include <memory>

class TViewFactory {
public:
  virtual ~TViewFactory() = default;

  // The view-model class served; only instances of exactly this class use the factory.
  virtual const QMetaObject* ViewModelClass() const = 0;
  // Makes the view of ViewModel and answers it.
  virtual QObject* CreateViewContainer(TViewModel* ViewModel) const = 0;
  // Binds ViewModel (whose ViewContainer is View) to View; MainViewModel is the main window's view
  // model once it exists, else null.
  virtual void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const = 0;

  // Appends a factory; raises "View factory already registered for <class>" when one serves its class.
  static void RegisterViewFactoryClass(std::unique_ptr<TViewFactory> Factory);
  template <class F> static void RegisterViewFactoryClass() { RegisterViewFactoryClass(std::make_unique<F>()); }
  // The oldest factory of exactly that class, or null.
  static const TViewFactory* GetViewFactoryClass(const QMetaObject* ViewModelClass);
  // The view-model class named ClassName that a registered factory serves, or null: a caller can make
  // a view model of a module it does not link against.
  static const QMetaObject* FindViewModelClass(const QString& ClassName);
  // Makes and binds the view of a view model; raises "View factory class not found for <class>".
  static void CreateView(TViewModel* ViewModel, QObject*& View);
  // Binds a view made by someone else (a tab panel a view makes itself).
  static void InitializeView(TViewModel* ViewModel, QObject* View);
  // The first view model initialised whose IsMainViewModel answers true, or null.
  static TViewModel* MainViewModel();
};

// Makes the registry; the stop routine frees the application forms and the factories and forgets the
// main view model.
void ViewFactoryModuleStart();
void ViewFactoryModuleStop();
