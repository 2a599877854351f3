/*
 * Makes a view model from its meta-object, hands it to the caller and has the view factories build
 * its view.
 */
#include "UI.Bootstrap.h"

#include "SysUtils.h"
#include "System.Logging.h"
#include "System.Rtti.h"
#include "UI.ViewFactory.h"

void CreateServiceClasses(const QMetaObject* ViewModelClass, std::unique_ptr<TViewModel>& ViewModel, QObject*& View) {
  const auto log =
      TLogging::BeginProc(QStringLiteral("CreateServiceClasses"), QString::fromLatin1(ViewModelClass->className()));
  std::unique_ptr<QObject> instance = CreateObjectByRtti(ViewModelClass);
  auto* viewModel = qobject_cast<TViewModel*>(instance.get());
  if (!viewModel)
    throw EInvalidOperation(QStringLiteral("Invalid class typecast"));
  // Released after the check, so instance still frees an object of the wrong class.
  instance.release();
  ViewModel.reset(viewModel);
  TViewFactory::CreateView(viewModel, View);
}
