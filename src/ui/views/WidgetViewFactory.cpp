#include "WidgetViewFactory.h"

#include "UI.Application.h"
#include "ViewForm.h"

QObject* TWidgetViewFactory::CreateViewContainer(TViewModel* ViewModel) const {
  auto form = std::make_unique<TViewForm>();
  TViewForm* result = form.get();
  if (ViewModel->IsSplashScreen()) {
    // Handed to the caller: a splash form never becomes the main form.
    form.release();
  } else {
    // Registered before it is named, so the first form is the main form while its placement is
    // applied: it comes back on the monitor it was on, and the later forms follow it there.
    AddApplicationForm(std::move(form));
  }
  if (!ViewModel->IsMainViewModel())
    result->setWindowFlags((result->windowFlags() & ~Qt::WindowMinimizeButtonHint) | Qt::WindowSystemMenuHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  result->SetPersistPlacement(true);
  result->SetName(QString::fromLatin1(ViewModel->metaObject()->className()));
  return result;
}
