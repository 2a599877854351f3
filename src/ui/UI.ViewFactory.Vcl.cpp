/*
 * Creates the form that will hold a view model's view, named after the view model's class and set
 * to persist its placement. Ownership then depends on whether it is a splash screen.
 */
#include "UI.ViewFactory.Vcl.h"

#include "UI.Application.h"
#include "UI.ViewForm.Vcl.h"

QObject* TViewFactoryVcl::CreateViewContainer(TViewModel* ViewModel) const {
  auto form = std::make_unique<TViewForm>();
  TViewForm* result = form.get();
  if (!ViewModel->IsMainViewModel())
    form->setWindowFlags((form->windowFlags() & ~Qt::WindowMinimizeButtonHint) | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  form->SetPersistPlacement(true);
  form->SetName(QString::fromLatin1(ViewModel->metaObject()->className()));
  if (ViewModel->IsSplashScreen()) {
    // Handed to the caller: a splash form never becomes the main form.
    form.release();
  } else {
    // The form is moved away here, which is why the raw pointer was taken beforehand.
    AddApplicationForm(std::move(form));
  }
  return result;
}
