#include "LogViewFactory.h"

#include "LogView.h"
#include "LogViewModel.h"
#include "SysUtils.h"
#include "TabBinding.h"

#include <QWidget>

using TabBinding::Cast;

const QMetaObject* TQuenlorLogViewFactory::ViewModelClass() const { return &TQuenlorLogViewModel::staticMetaObject; }

void TQuenlorLogViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* /*MainViewModel*/,
                                                 QObject* View) const {
  auto* vm = Cast<TQuenlorLogViewModel>(ViewModel);
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The log tab's view needs a page"));

  TTabBinder bind;
  bind.Property(vm, "Title", page, "Caption");
  auto* view = bind.Own(new TQuenlorLogView(page));
  bind.Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  bind.Property(vm, "Selected", view, "Selected");
  bind.Property(vm, "DataSet", view, "DataSet");
  bind.Property(TabBinding::SettingsObject(), "ShowCellHints", view, "ShowCellHints");
  bind.Event(view, "OnClear", vm, "Clear");
  bind.Done();
}

void LogViewFactoryModuleStart() {
  LogViewModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorLogViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorLogViewFactory>();
}
