/*
 * Makes the Database tab's view and connects it with its model, the metadata list and the main
 * window's commands. A command runs the same model method whether it comes from a menu, a bar or
 * the page's button. Long work is announced by the model to the view, and an abort travels back
 * from the view to the model. Around a repair, two callbacks close the database and open it again.
 */
#include "DbPropertiesViewFactory.h"
#include "CommandIds.h"

#include "Button.h"
#include "System.SignalGuard.h"
#include "DB.DataSource.h"
#include "DbPropertiesDialogs.h"
#include "DbPropertiesView.h"
#include "DbPropertiesViewModel.h"
#include "MainView.h"
#include "MainViewModel.h"
#include "PageControl.h"
#include "RepairReopen.h"
#include "SQLite3.Database.h"
#include "SysUtils.h"
#include "ViewBinding.h"
#include "UI.Actions.h"
#include "UI.Application.h"
#include "MenuActions.h"

#include <QMainWindow>
#include <QWidget>

using ViewBinding::Cast;

const QMetaObject* TQuenlorDbPropertiesViewFactory::ViewModelClass() const {
  return &TQuenlorDbPropertiesViewModel::staticMetaObject;
}

void TQuenlorDbPropertiesViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                          QObject* View) const {
  auto* vm = Cast<TQuenlorDbPropertiesViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<TDroqTabSheet*>(View);
  Assert(page != nullptr, QStringLiteral("The Database tab's view needs a page"));
  TMetadataList* list = main->MetadataList();
  using TView = TQuenlorDbPropertiesView;

  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(page, Caption));
  auto* view = bind.Own(new TView(page));
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));
  bind.Event(view, &TView::OnEditDbProperties, DROQ_METHOD(vm, EditDbProperties));
  bind.Event(view, &TView::OnEditLibProperties, DROQ_METHOD(vm, EditLibProperties));
  // The data sets are the view model's for its whole life and are no published values: set once.
  view->DbDataSource()->SetDataSet(vm->DbDataSet());
  view->DbPropertiesDataSource()->SetDataSet(vm->DbPropertiesDataSet());
  view->LibPropertiesDataSource()->SetDataSet(vm->LibPropertiesDataSet());
  // The model follows the current database; the event below also tells it of changes in the list
  // itself.
  bind.Property(DROQ_PROPERTY(list, CurrentMetadata), DROQ_PROPERTY(vm, Metadata));
  bind.Event(list, &TMetadataList::OnChange, DROQ_METHOD(vm, MetadataChange));

  // The window's commands run the page, from the menus and bars as from the buttons, which follow
  // their states.
  const struct {
    // Each row ties an action to its button and to the model's method. Method and Handler name the
    // same method, once as text and once as a pointer, so they must be changed together.
    const char* Action;
    TDroqButton* Button;
    const char* Method;
    void (TQuenlorDbPropertiesViewModel::*Handler)(QObject*);
  } commands[] = {
      {Cmd::acIntegrityCheck, view->IntegrityCheckButton(), "IntegrityCheck",
       &TQuenlorDbPropertiesViewModel::IntegrityCheck},
      {Cmd::acVacuum, view->VacuumButton(), "Vacuum", &TQuenlorDbPropertiesViewModel::Vacuum},
      {Cmd::acReindexAllTables, view->ReindexButton(), "Reindex", &TQuenlorDbPropertiesViewModel::Reindex},
      {Cmd::acDatabaseRefresh, view->RefreshButton(), "Refresh", &TQuenlorDbPropertiesViewModel::Refresh},
      {Cmd::acApplyDbProperties, view->ApplyButton(), "Apply", &TQuenlorDbPropertiesViewModel::Apply},
      {Cmd::acCancelDbProperties, view->CancelButton(), "Cancel", &TQuenlorDbPropertiesViewModel::Cancel},
  };
  // Buttons and handlers use the same window, so both refer to the same set of commands.
  QWidget* window = TQuenlorMainViewPanel::CommandsWindow();
  for (const auto& command : commands)
    bind.LinkButton(command.Button, window, command.Action);
  // Apply and Cancel are enabled only while the model has unsaved changes. The state is set on the
  // action, and the linked buttons follow it.
  for (const char* name : {Cmd::acApplyDbProperties, Cmd::acCancelDbProperties})
    bind.Property(DROQ_PROPERTY(vm, Modified),
                  DROQ_PROPERTY(main->Actions()->GetItemByName(QLatin1String(name)), Enabled));
  // Registers the model's method as the handler of each action for this window, so a button needs
  // no click event of its own.
  for (const auto& command : commands)
    bind.Handler(main->Actions(), window, command.Action, vm, command.Method, TNotifyEvent(vm, command.Handler));
  // Lets the model react to SQL that has been run, which need not change the list or the current
  // database.
  bind.Event(list, &TMetadataList::AfterExecute, DROQ_METHOD(vm, AfterExecuteSQL));

  // The page's own tools.
  bind.Event(view, &TView::OnBackup, DROQ_METHOD(vm, Backup));
  bind.Event(view, &TView::OnRepair, DROQ_METHOD(vm, Repair));
  // Backup and Repair are events of the view and not window commands, so their availability comes
  // from the model directly.
  bind.Property(DROQ_PROPERTY(vm, CanMaintain), DROQ_PROPERTY(view, MaintenanceEnabled));
  // Vacuum, Reindex and Check offer the Stop of every statement the window waits on.
  // (A typed connection: the event hands over the connection, a type binding by name does not know.)
  bind.Connect(vm, &TQuenlorDbPropertiesViewModel::OnLongWorkStarted, view,
               [view](QObject* Sender, TDLSQLiteDatabase* Connection) {
                 RunFromSignal([&] { view->LongWorkStarted(Sender, Connection); });
               });
  bind.Event(vm, &TQuenlorDbPropertiesViewModel::OnLongWorkStopped, DROQ_METHOD(view, LongWorkStopped));
  // The way back: the view reports that the user stopped the work, and the model deals with it.
  bind.Event(view, &TView::OnWorkAborted, DROQ_METHOD(vm, WorkAborted));
  // A repair in place closes the database's connection and opens it again on the repaired file.
  auto reopen = std::make_shared<TRepairReopen>();
  // Both callbacks hold the same shared object, so what Close records is there for Reopen, and it
  // lives on after this function returns.
  vm->BeforeRepair = [vm, reopen](QObject*) {
    // With no current database there is nothing to close.
    if (TDLSQLiteMetadata* metadata = vm->Metadata())
      reopen->Close(metadata->Database());
  };
  vm->AfterRepair = [vm, reopen](QObject*) {
    // The order matters: the connection must be open again before the metadata is refreshed, and
    // the page reads its values last, from the refreshed state.
    reopen->Reopen();
    if (TDLSQLiteMetadata* metadata = vm->Metadata())
      metadata->Refresh();
    vm->Refresh();
  };
  bind.Done();
}

void DbPropertiesViewFactoryModuleStart() {
  // The dialogs module is started on each call, while the factory is registered only when the
  // model has none.
  DbPropertiesDialogsModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDbPropertiesViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDbPropertiesViewFactory>();
}

// Ends what the start function began for the dialogs; the factory's registration is not touched
// here.
void DbPropertiesViewFactoryModuleStop() { DbPropertiesDialogsModuleStop(); }
