#include "DbPropertiesViewFactory.h"

#include "Button.h"
#include "DB.DataSource.h"
#include "DbPropertiesDialogs.h"
#include "DbPropertiesView.h"
#include "DbPropertiesViewModel.h"
#include "MainView.h"
#include "MainViewModel.h"
#include "RepairReopen.h"
#include "SQLite3.Database.h"
#include "SysUtils.h"
#include "TabBinding.h"
#include "UI.Actions.h"
#include "UI.Application.h"
#include "UI.DX.h"

#include <QMainWindow>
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

const QMetaObject* TQuenlorDbPropertiesViewFactory::ViewModelClass() const {
  return &TQuenlorDbPropertiesViewModel::staticMetaObject;
}

void TQuenlorDbPropertiesViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                          QObject* View) const {
  auto* vm = Cast<TQuenlorDbPropertiesViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The Database tab's view needs a page"));
  QObject* list = main->MetadataList();

  auto* view = new TQuenlorDbPropertiesView(page);
  Property(vm, "Title", page, "Caption");
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");
  Event(view, "OnEditDbProperties", vm, "EditDbProperties");
  Event(view, "OnEditLibProperties", vm, "EditLibProperties");
  Event(view, "OnBackup", vm, "Backup");
  Event(view, "OnRepair", vm, "Repair");
  // The data sets are the view model's for its whole life and are no published values: set once.
  view->DbDataSource()->SetDataSet(vm->DbDataSet());
  view->DbPropertiesDataSource()->SetDataSet(vm->DbPropertiesDataSet());
  view->LibPropertiesDataSource()->SetDataSet(vm->LibPropertiesDataSet());
  Property(list, "CurrentMetadata", vm, "Metadata");
  Event(list, "OnChange", vm, "MetadataChange");
  Event(list, "AfterExecute", vm, "AfterExecuteSQL");

  // The window's commands run the page and the buttons follow them.
  const struct {
    const char* Action;
    TDroqButton* Button;
    void (TQuenlorDbPropertiesViewModel::*Method)(QObject*);
  } commands[] = {
      {"acIntegrityCheck", view->IntegrityCheckButton(), &TQuenlorDbPropertiesViewModel::IntegrityCheck},
      {"acVacuum", view->VacuumButton(), &TQuenlorDbPropertiesViewModel::Vacuum},
      {"acReindexAllTables", view->ReindexButton(), &TQuenlorDbPropertiesViewModel::Reindex},
      {"acDatabaseRefresh", view->RefreshButton(), &TQuenlorDbPropertiesViewModel::Refresh},
      {"acApplyDbProperties", view->ApplyButton(), &TQuenlorDbPropertiesViewModel::Apply},
      {"acCancelDbProperties", view->CancelButton(), &TQuenlorDbPropertiesViewModel::Cancel},
  };
  TQuenlorMainViewPanel* mainPanel = TQuenlorMainViewPanel::Current();
  QWidget* frame = mainPanel ? static_cast<QWidget*>(mainPanel->Frame()) : ApplicationMainForm();
  for (const auto& command : commands) {
    const TNotifyEvent execute(vm, command.Method);
    if (TDroqAction* action = main->Actions()->GetItemByName(QLatin1String(command.Action)))
      action->SetOnExecute(execute);
    // The window's actions were made from the commands before the tabs: they take the handler too.
    if (TMenuAction* action = frame ? GetActionList(frame)->FindAction(QLatin1String(command.Action)) : nullptr)
      action->SetOnExecute(execute);
    TabBinding::LinkButton(command.Button, frame, command.Action);
  }
  for (const char* name : {"acApplyDbProperties", "acCancelDbProperties"})
    Property(vm, "Modified", main->Actions()->GetItemByName(QLatin1String(name)), "Enabled");

  // A repair in place closes the database's connection and opens it again on the repaired file.
  auto reopen = std::make_shared<TRepairReopen>();
  vm->BeforeRepair = [vm, reopen](QObject*) {
    if (TDLSQLiteMetadata* metadata = vm->Metadata())
      reopen->Close(metadata->Database());
  };
  vm->AfterRepair = [vm, reopen](QObject*) {
    reopen->Reopen();
    if (TDLSQLiteMetadata* metadata = vm->Metadata())
      metadata->Refresh();
    vm->Refresh();
  };
}

void DbPropertiesViewFactoryModuleStart() {
  DbPropertiesDialogsModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDbPropertiesViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDbPropertiesViewFactory>();
}

void DbPropertiesViewFactoryModuleStop() { DbPropertiesDialogsModuleStop(); }
