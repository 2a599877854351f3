#pragma once
// The factory base of every application view: it makes the view model's form. A splash view model's
// form stands alone (the caller owns it); any other is an application form, owned by the application,
// and the first one becomes the main form. The form is named after the view model's class, which is
// also its placement key, so its stored placement is applied before it is first shown.

#include "UI.ViewFactory.h"

class TWidgetViewFactory : public TViewFactory {
public:
  QObject* CreateViewContainer(TViewModel* ViewModel) const override;
};
