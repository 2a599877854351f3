#include "DataViewFactory.h"

#include "Button.h"
#include "DataView.h"
#include "DataViewModel.h"
#include "MainViewModel.h"
#include "SysUtils.h"
#include "TabBinding.h"
#include "UI.Application.h"

#include <QApplication>
#include <QWidget>

using TabBinding::Cast;

const QMetaObject* TQuenlorDataViewFactory::ViewModelClass() const { return &TQuenlorDataViewModel::staticMetaObject; }

void TQuenlorDataViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                  QObject* View) const {
  auto* vm = Cast<TQuenlorDataViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The data tab's view needs a page"));
  QObject* list = main->MetadataList();
  QObject* settings = TabBinding::SettingsObject();

  TTabBinder bind;
  bind.Property(vm, "Title", page, "Caption");
  auto* view = bind.Own(new TQuenlorDataView(page));
  bind.Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  bind.Property(vm, "Selected", view, "Selected");

  bind.Property(vm, "DataSet", view, "DataSet");
  bind.Property(list, "CurrentObject", vm, "CurrentObject");
  bind.Property(main, "MetadataList", view, "MetadataList");
  // On the table data set itself, which the model keeps for its whole life.
  bind.Property(settings, "ShowRowID", vm->DataSet(), "ShowRowID");
  for (const char* name : {"ShowFilter", "CellSelect", "CellAutoHeight", "ImmediateEditor", "ShowCellHints"})
    bind.Property(settings, name, view, name);
  bind.Property(settings, "ShowImages", vm, "ShowImages");
  bind.Property(settings, "ShowImages", view, "ShowImages");
  for (const char* name : {"NumTimeType", "MaxBlobSize"})
    bind.Property(settings, name, vm, name);
  bind.Property(settings, "ShowEditButtons", view, "ShowEditButtons");
  bind.Property(settings, "ShowRecordNumbers", vm, "ShowRecordNumbers");
  bind.Property(settings, "ShowRecordCounts", vm, "ShowRecordCount");
  for (const char* name : {"ShowNullValues", "ShowHyperlinks", "ShowResults", "MaxTextSize", "EditorFont",
                           "HighlightSuspiciousValues", "HorzAlignment", "VertAlignment"})
    bind.Property(settings, name, view, name);
  bind.Event(list, "OnChange", vm, "MetadataChange");
  bind.Event(main, "OnTypeMappingsChanged", vm, "TypeMappingsChanged");
  bind.Event(view, "OnGridDblClick", main, "GridDblClick");
  bind.Event(view->RefreshButton(), "OnClick", vm, "Refresh");

  // What the model may not look at itself.
  bind.Property(main, "IsGridEditing", vm, "GridEditing");
  if (QWidget* mainForm = ApplicationMainForm()) {
    const auto active = [vm, mainForm] { vm->SetMainFormActive(QApplication::activeWindow() == mainForm); };
    active();
    QObject::connect(qApp, &QApplication::focusChanged, vm, active);
  }
  bind.Done();
}

void DataViewFactoryModuleStart() {
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDataViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDataViewFactory>();
}
