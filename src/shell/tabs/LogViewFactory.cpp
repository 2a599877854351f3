/*
 * Puts the log view on its tab page and binds it to the log's model. The model supplies the title
 * and the data set, and the view sends back only its selection and the request to clear.
 */
#include "LogViewFactory.h"

#include "DataGrid.h"
#include "LogView.h"
#include "LogViewModel.h"
#include "PageControl.h"
#include "Settings.h"
#include "SysUtils.h"
#include "ViewBinding.h"

#include <QWidget>

using ViewBinding::Cast;

const QMetaObject* TQuenlorLogViewFactory::ViewModelClass() const { return &TQuenlorLogViewModel::staticMetaObject; }

void TQuenlorLogViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* /*MainViewModel*/,
                                                 QObject* View) const {
  auto* vm = Cast<TQuenlorLogViewModel>(ViewModel);
  // The cast gives null for an object of another class as well as for no page, and either fails
  // the assert before the view is made.
  auto* page = qobject_cast<TDroqTabSheet*>(View);
  Assert(page != nullptr, QStringLiteral("The log tab's view needs a page"));

  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(page, Caption));
  auto* view = bind.Own(new TQuenlorLogView(page));
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TQuenlorLogView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));
  bind.Property(DROQ_PROPERTY(vm, DataSet), DROQ_PROPERTY(view, DataSet));
  // The log's grid keeps its other choices off: only the hints follow the settings.
  bind.Property(DROQ_PROPERTY(ViewBinding::Settings(), ShowCellHints), DROQ_PROPERTY(view->Grid(), ShowCellHints));
  // The view only raises the event; the emptying is left to the model's Clear.
  bind.Event(view, &TQuenlorLogView::OnClear, DROQ_METHOD(vm, Clear));
  bind.Done();
}

void LogViewFactoryModuleStart() {
  LogViewModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorLogViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorLogViewFactory>();
}
