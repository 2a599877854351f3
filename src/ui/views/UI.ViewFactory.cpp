/*
 * Keeps the registry of view factories and uses it to give a view model its view. CreateView finds
 * the factory by the view model's meta-object, has it make the container and passes that to
 * InitializeView, which stores it in the view model and binds the two. The registry and the
 * remembered main view model are shared by these functions until ViewFactoryModuleStop.
 */
#include "UI.ViewFactory.h"

#include "SysUtils.h"
#include "System.Logging.h"
#include "UI.Application.h"

#include <QPointer>
#include <vector>

namespace {

std::unique_ptr<std::vector<std::unique_ptr<TViewFactory>>> GFactories;
QPointer<TViewModel> GMainViewModel;

// Makes the registry on first use, so a factory may register before ViewFactoryModuleStart has
// run.
std::vector<std::unique_ptr<TViewFactory>>& Factories() {
  if (!GFactories)
    GFactories = std::make_unique<std::vector<std::unique_ptr<TViewFactory>>>();
  return *GFactories;
}

QString ClassName(const QMetaObject* Class) { return QString::fromLatin1(Class->className()); }

const TViewFactory& FindFactory(const TViewModel* ViewModel) {
  const TViewFactory* factory = TViewFactory::GetViewFactoryClass(ViewModel->metaObject());
  if (!factory)
    throw Exception(QStringLiteral("View factory class not found for ") + ClassName(ViewModel->metaObject()));
  return *factory;
}

} // namespace

void TViewFactory::RegisterViewFactoryClass(std::unique_ptr<TViewFactory> Factory) {
  const QMetaObject* served = Factory->ViewModelClass();
  if (GetViewFactoryClass(served))
    throw Exception(QStringLiteral("View factory already registered for ") + ClassName(served));
  Factories().push_back(std::move(Factory));
}

const QMetaObject* TViewFactory::FindViewModelClass(const QString& ClassName) {
  for (const auto& factory : Factories())
    if (QLatin1String(factory->ViewModelClass()->className()) == ClassName)
      return factory->ViewModelClass();
  return nullptr;
}

const TViewFactory* TViewFactory::GetViewFactoryClass(const QMetaObject* ViewModelClass) {
  // Meta-objects are compared by address, so a subclass of a served class finds nothing here.
  for (const auto& factory : Factories())
    if (factory->ViewModelClass() == ViewModelClass)
      return factory.get();
  return nullptr;
}

void TViewFactory::CreateView(TViewModel* ViewModel, QObject*& View) {
  const auto log = TLogging::BeginProc(QStringLiteral("TViewFactory.CreateView ") + ClassName(ViewModel->metaObject()));
  // View is set before the binding starts, so the caller's pointer has already changed when
  // InitializeView throws.
  View = FindFactory(ViewModel).CreateViewContainer(ViewModel);
  InitializeView(ViewModel, View);
}

void TViewFactory::InitializeView(TViewModel* ViewModel, QObject* View) {
  const auto log =
      TLogging::BeginProc(QStringLiteral("TViewFactory.InitializeView ") + ClassName(ViewModel->metaObject()));
  ViewModel->SetViewContainer(View);
  const TViewFactory& factory = FindFactory(ViewModel);
  // Done before the bind call, so the main view model is handed itself as the main one.
  if (!GMainViewModel && ViewModel->IsMainViewModel())
    GMainViewModel = ViewModel;
  factory.BindViewModelToView(ViewModel, GMainViewModel.data(), View);
}

TViewModel* TViewFactory::MainViewModel() { return GMainViewModel.data(); }

void ViewFactoryModuleStart() { Factories(); }

void ViewFactoryModuleStop() {
  // The forms the factories made go before the factories and the modules under them.
  FreeApplicationForms();
  GFactories.reset();
  GMainViewModel = nullptr;
}
