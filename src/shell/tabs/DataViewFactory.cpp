#include "DataViewFactory.h"

#include "Button.h"
#include "DataView.h"
#include "DataViewModel.h"
#include "MainViewModel.h"
#include "SysUtils.h"
#include "System.Services.h"
#include "TabBinding.h"
#include "UI.Application.h"
#include "UI.Settings.Intf.h"

#include <QApplication>
#include <QWidget>

using TabBinding::Event;
using TabBinding::Property;

namespace {

template <class T> T* Cast(QObject* Object) {
  auto* result = qobject_cast<T*>(Object);
  if (!result)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return result;
}

} // namespace

const QMetaObject* TQuenlorDataViewFactory::ViewModelClass() const { return &TQuenlorDataViewModel::staticMetaObject; }

void TQuenlorDataViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                  QObject* View) const {
  auto* vm = Cast<TQuenlorDataViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The data tab's view needs a page"));
  QObject* list = main->MetadataList();
  QObject* settings = dynamic_cast<QObject*>(TryGetService<IUISettings>().get());

  auto* view = new TQuenlorDataView(page);
  Property(vm, "Title", page, "Caption");
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");
  Property(vm, "DataSet", view, "DataSet");
  Property(list, "CurrentObject", vm, "CurrentObject");
  Property(main, "MetadataList", view, "MetadataList");

  Property(settings, "ShowRowID", vm->DataSet(), "ShowRowID");
  for (const char* name : {"ShowFilter", "CellSelect", "CellAutoHeight", "ImmediateEditor", "ShowCellHints"})
    Property(settings, name, view, name);
  Property(settings, "ShowImages", view, "ShowImages");
  Property(settings, "ShowImages", vm, "ShowImages");
  for (const char* name : {"ShowEditButtons", "ShowNullValues", "ShowHyperlinks", "ShowResults", "MaxTextSize",
                           "EditorFont", "HighlightSuspiciousValues", "HorzAlignment", "VertAlignment"})
    Property(settings, name, view, name);
  for (const char* name : {"NumTimeType", "MaxBlobSize", "ShowRecordNumbers"})
    Property(settings, name, vm, name);
  Property(settings, "ShowRecordCounts", vm, "ShowRecordCount");

  Event(list, "OnChange", vm, "MetadataChange");
  Event(main, "OnTypeMappingsChanged", vm, "TypeMappingsChanged");
  Event(view, "OnGridDblClick", main, "GridDblClick");
  Event(view->RefreshButton(), "OnClick", vm, "Refresh");

  // What the model may not look at itself.
  Property(main, "IsGridEditing", vm, "GridEditing");
  if (QWidget* mainForm = ApplicationMainForm()) {
    const auto active = [vm, mainForm] { vm->SetMainFormActive(QApplication::activeWindow() == mainForm); };
    active();
    QObject::connect(qApp, &QApplication::focusChanged, vm, active);
  }
}

void DataViewFactoryModuleStart() {
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDataViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDataViewFactory>();
}
