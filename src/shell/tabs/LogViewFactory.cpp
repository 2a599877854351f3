#include "LogViewFactory.h"

#include "LogView.h"
#include "LogViewModel.h"
#include "SysUtils.h"
#include "System.Collections.h"
#include "System.Services.h"
#include "TabBinding.h"
#include "UI.Settings.Intf.h"

#include <QWidget>

using TabBinding::Event;
using TabBinding::Property;

const QMetaObject* TQuenlorLogViewFactory::ViewModelClass() const { return &TQuenlorLogViewModel::staticMetaObject; }

void TQuenlorLogViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* /*MainViewModel*/,
                                                 QObject* View) const {
  auto* vm = qobject_cast<TQuenlorLogViewModel*>(ViewModel);
  if (!vm)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The log tab's view needs a page"));

  Property(vm, "Title", page, "Caption");
  auto* view = new TQuenlorLogView(page);
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");
  Property(vm, "DataSet", view, "DataSet");
  Property(dynamic_cast<QObject*>(TryGetService<IUISettings>().get()), "ShowCellHints", view, "ShowCellHints");
  Event(view, "OnClear", vm, "Clear");
}

void LogViewFactoryModuleStart() {
  LogViewModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorLogViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorLogViewFactory>();
}
