#include "SQLViewFactory.h"

#include "Binding.Action.h"
#include "Binding.Properties.h"
#include "DBGrid.DX.h"
#include "MainView.h"
#include "MainViewModel.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "SysUtils.h"
#include "System.Collections.h"
#include "System.Services.h"
#include "TabBinding.h"
#include "UI.Application.h"
#include "UI.DX.h"
#include "UI.Settings.Intf.h"

#include <QApplication>
#include <QMainWindow>
#include <QMetaMethod>

namespace {

using TabBinding::Event;
using TabBinding::Property;

} // namespace

const QMetaObject* TQuenlorSQLViewFactory::ViewModelClass() const { return &TQuenlorSQLViewModel::staticMetaObject; }

void TQuenlorSQLViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                 QObject* View) const {
  auto* vm = qobject_cast<TQuenlorSQLViewModel*>(ViewModel);
  if (!vm)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  auto* main = qobject_cast<TQuenlorMainViewModel*>(MainViewModel);
  if (!main)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The SQL tab's view needs a page"));
  QObject* list = main->MetadataList();
  QObject* settings = dynamic_cast<QObject*>(TryGetService<IUISettings>().get());
  // The main window's commands live on its frame, where the main view built its menus.
  TQuenlorMainViewPanel* mainPanel = TQuenlorMainViewPanel::Current();
  QWidget* mainForm = ApplicationMainForm();
  QWidget* commands = mainPanel ? static_cast<QWidget*>(mainPanel->Frame()) : mainForm;

  Property(vm, "Title", page, "Caption");
  auto* view = new TQuenlorSQLView(page);
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");

  // 1.
  Property(vm, "SQL", view, "SQL");
  Property(view, "SQL", vm, "SQL", "OnChange");
  Property(view, "SelectedSQL", vm, "SelectedSQL", "OnChange");
  Property(view, "CurrentSQLLine", vm, "CurrentSQLLine", "OnChange");
  // 2.
  Property(vm, "DataSet", view, "DataSet");
  Property(vm, "FileNameCaption", view, "FileNameCaption");
  Property(vm, "FileNameHint", view, "FileNameHint");
  // 3.
  TabBinding::LinkButton(view->ExecuteButton(), commands, "acExecuteSQL");
  // 4.
  if (commands)
    InitPopupMenu(main->Actions(), main->SQLPopupMenu(), view->SQLPopupMenu(), commands);
  Property(settings, "MenuFont", view->SQLPopupMenu(), "Font");
  // 5.
  Property(list, "CurrentMetadata", vm, "Metadata");
  Property(main, "MetadataList", view, "MetadataList");
  // 6.
  for (const char* name :
       {"SQL", "SelectedSQL", "CurrentSQLLine", "QueryStatus", "RecordNumberStatus", "RowsAffectedStatus"})
    Property(vm, name, main, name);
  // 7.
  for (const char* name : {"ShowFilter", "CellSelect", "CellAutoHeight", "ImmediateEditor", "ShowCellHints"})
    Property(settings, name, view, name);
  // 8.
  Property(settings, "ShowImages", vm, "ShowImages");
  Property(settings, "ShowImages", view, "ShowImages");
  Property(settings, "NumTimeType", vm, "NumTimeType");
  Property(settings, "MaxBlobSize", vm, "MaxBlobSize");
  Property(settings, "ShowEditButtons", view, "ShowEditButtons");
  Property(settings, "ShowRecordNumbers", vm, "ShowRecordNumbers");
  Property(settings, "ShowRecordCounts", vm, "ShowRecordCount");
  // 9.
  for (const char* name : {"ShowNullValues", "ShowHyperlinks", "ShowResults"})
    Property(settings, name, view, name);
  // 10.
  for (const char* name : {"WordWrap", "TabWidth", "SmartTabs"})
    Property(settings, name, view->SynMemo(), name);
  // 11.
  for (const char* name : {"MaxTextSize", "EditorFont", "HighlightSuspiciousValues", "HorzAlignment", "VertAlignment"})
    Property(settings, name, view, name);
  // 12.
  Event(list, "OnChange", vm, "MetadataChange");
  Event(view, "OnDropFile", vm, "DropFile");
  Event(main, "OnTypeMappingsChanged", vm, "TypeMappingsChanged");
  Event(vm, "OnGetCurrentSQLStatement", view, "GetCurrentSQLStatement");
  Event(view, "OnGridDblClick", main, "GridDblClick");
  Event(view, "OnOpenRecentSQLScript", main, "OpenRecentSQLScript");
  Event(vm, "OnShowSQLResults", view, "ShowSQLResults");
  Event(vm, "OnQueryStarted", main, "QueryStarted");
  Event(vm, "OnQueryStarted", view, "QueryStarted");
  Event(vm, "OnQueryStopped", view, "QueryStopped");
  Event(view, "OnQueryAborted", vm, "QueryAborted");
  // What the model may not look at itself.
  Property(main, "IsGridEditing", vm, "GridEditing");
  if (mainForm) {
    const auto active = [vm, mainForm] { vm->SetMainFormActive(QApplication::activeWindow() == mainForm); };
    active();
    QObject::connect(qApp, &QApplication::focusChanged, vm, active);
  }
  // 13.
  view->AfterBinding();
}

void SQLViewFactoryModuleStart() {
  SQLViewModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorSQLViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorSQLViewFactory>();
}
