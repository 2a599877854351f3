/*
 * Makes the data view on the given page and connects it with the tab's model, the main model, the
 * metadata list and the settings. The model supplies the data set, while the current object, type
 * mapping changes and the editing state reach it from outside. The bindings go into one binder,
 * which Done completes.
 */
#include "DataViewFactory.h"

#include "Button.h"
#include "DataView.h"
#include "DataViewModel.h"
#include "GridSettingsBinding.h"
#include "MainViewModel.h"
#include "PageControl.h"
#include "SysUtils.h"
#include "ViewBinding.h"
#include "UI.Application.h"

#include <QApplication>
#include <QWidget>

using ViewBinding::Cast;

const QMetaObject* TQuenlorDataViewFactory::ViewModelClass() const { return &TQuenlorDataViewModel::staticMetaObject; }

void TQuenlorDataViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                  QObject* View) const {
  auto* vm = Cast<TQuenlorDataViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<TDroqTabSheet*>(View);
  Assert(page != nullptr, QStringLiteral("The data tab's view needs a page"));
  TMetadataList* list = main->MetadataList();
  TQuenlorSettings* settings = ViewBinding::Settings();

  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(page, Caption));
  auto* view = bind.Own(new TQuenlorDataView(page));
  // Together with the next line this keeps the selection of view and model equal in both
  // directions.
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TQuenlorDataView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));

  bind.Property(DROQ_PROPERTY(vm, DataSet), DROQ_PROPERTY(view, DataSet));
  bind.Property(DROQ_PROPERTY(vm, Unreadable), DROQ_PROPERTY(view, Unreadable));
  bind.Property(DROQ_PROPERTY(list, CurrentObject), DROQ_PROPERTY(vm, CurrentObject));
  bind.Property(DROQ_PROPERTY(main, MetadataList), DROQ_PROPERTY(view, MetadataList));
  // On the table data set itself, which the model keeps for its whole life.
  bind.Property(DROQ_PROPERTY(settings, ShowRowid), DROQ_PROPERTY(vm->DataSet(), ShowRowID));
  // Adds its bindings to the same binder, so it has to run before Done.
  BindGridSettings(bind, settings, vm, view);
  bind.Event(list, &TMetadataList::OnChange, DROQ_METHOD(vm, MetadataChange));
  bind.Event(main, &TQuenlorMainViewModel::OnTypeMappingsChanged, DROQ_METHOD(vm, TypeMappingsChanged));
  // A double-click in the grid goes to the main model, whereas the refresh button below goes to
  // the tab's own model.
  bind.Event(view, &TQuenlorDataView::OnGridDblClick, DROQ_METHOD(main, GridDblClick));
  bind.Event(view->RefreshButton(), &TDroqButton::OnClick, DROQ_METHOD(vm, Refresh));

  // What the model may not look at itself.
  bind.Property(DROQ_PROPERTY(main, IsGridEditing), DROQ_PROPERTY(vm, GridEditing));
  // Without a main form the model's active state is never set here.
  if (QWidget* mainForm = ApplicationMainForm()) {
    // Compares the active window with the main form, so the state is false while a dialog or
    // another application is in front.
    const auto active = [vm, mainForm] { vm->SetMainFormActive(QApplication::activeWindow() == mainForm); };
    // Called once now because focusChanged reports only later changes.
    active();
    bind.Connect(qApp, &QApplication::focusChanged, vm, active);
  }
  bind.Done();
}

void DataViewFactoryModuleStart() {
  // A factory that is already registered for this model stays in place.
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDataViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDataViewFactory>();
}
