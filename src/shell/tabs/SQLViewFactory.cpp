#include "SQLViewFactory.h"

#include "MainViewModel.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "SynMemo.h"
#include "SyntaxHighlighters.h"
#include "SysUtils.h"
#include "TabBinding.h"
#include "UI.Application.h"
#include "UI.DX.h"

#include <QApplication>
#include <QMenu>

using TabBinding::Cast;

const QMetaObject* TQuenlorSQLViewFactory::ViewModelClass() const { return &TQuenlorSQLViewModel::staticMetaObject; }

void TQuenlorSQLViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                 QObject* View) const {
  auto* vm = Cast<TQuenlorSQLViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The SQL tab's view needs a page"));
  QObject* list = main->MetadataList();
  QObject* settings = TabBinding::SettingsObject();
  QWidget* commands = TabBinding::CommandsWindow();

  TTabBinder bind;
  bind.Property(vm, "Title", page, "Caption");
  auto* view = bind.Own(new TQuenlorSQLView(page));
  bind.Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  bind.Property(vm, "Selected", view, "Selected");

  bind.Property(vm, "SQL", view, "SQL");
  // A keystroke carries only the flags; the texts are asked of the editor when a command reads them.
  // The flags go first: EditorSQLChange reads HasSQL.
  for (const char* name : {"HasSQL", "HasSelectedSQL", "HasCurrentSQLLine"})
    bind.Property(view, name, vm, name, "OnChange");
  bind.Event(view, "OnSQLChange", vm, "EditorSQLChange");
  bind.Event(vm, "OnGetSQL", view, "GetSQL");
  bind.Event(vm, "OnGetSelectedSQL", view, "GetSelectedSQL");
  bind.Event(vm, "OnGetCurrentSQLLine", view, "GetCurrentSQLLine");
  bind.Property(vm, "DataSet", view, "DataSet");
  bind.Property(vm, "FileNameCaption", view, "FileNameCaption");
  bind.Property(vm, "FileNameHint", view, "FileNameHint");
  bind.LinkButton(view->ExecuteButton(), commands, "acExecuteSQL");
  InitPopupMenu(main->Actions(), main->SQLPopupMenu(), view->SQLPopupMenu(), commands);
  bind.Property(list, "CurrentMetadata", vm, "Metadata");
  bind.Property(main, "MetadataList", view, "MetadataList");
  for (const char* name :
       {"HasSelectedSQL", "HasCurrentSQLLine", "QueryStatus", "RecordNumberStatus", "RowsAffectedStatus"})
    bind.Property(vm, name, main, name);
  for (const char* name : {"ShowFilter", "CellSelect", "CellAutoHeight", "ImmediateEditor", "ShowCellHints"})
    bind.Property(settings, name, view, name);
  bind.Property(settings, "ShowImages", vm, "ShowImages");
  bind.Property(settings, "ShowImages", view, "ShowImages");
  for (const char* name : {"NumTimeType", "MaxBlobSize"})
    bind.Property(settings, name, vm, name);
  bind.Property(settings, "ShowEditButtons", view, "ShowEditButtons");
  bind.Property(settings, "ShowRecordNumbers", vm, "ShowRecordNumbers");
  bind.Property(settings, "ShowRecordCounts", vm, "ShowRecordCount");
  for (const char* name : {"ShowNullValues", "ShowHyperlinks", "ShowResults"})
    bind.Property(settings, name, view, name);
  for (const char* name : {"WordWrap", "TabWidth", "SmartTabs"})
    bind.Property(settings, name, view->SynMemo(), name);
  for (const char* name : {"MaxTextSize", "EditorFont", "HighlightSuspiciousValues", "HorzAlignment", "VertAlignment"})
    bind.Property(settings, name, view, name);
  bind.Event(list, "OnChange", vm, "MetadataChange");
  bind.Event(view, "OnDropFile", vm, "DropFile");
  bind.Event(main, "OnTypeMappingsChanged", vm, "TypeMappingsChanged");
  bind.Event(vm, "OnGetCurrentSQLStatement", view, "GetCurrentSQLStatement");
  bind.Event(view, "OnGridDblClick", main, "GridDblClick");
  bind.Event(view, "OnOpenRecentSQLScript", main, "OpenRecentSQLScript");
  bind.Event(vm, "OnShowSQLResults", view, "ShowSQLResults");
  bind.Event(SharedHighlighters(), "OnChange", view, "HighlightersChange");
  bind.Event(vm, "OnQueryStarted", main, "QueryStarted");
  bind.Event(vm, "OnQueryStarted", view, "QueryStarted");
  bind.Event(vm, "OnQueryStopped", view, "QueryStopped");
  bind.Event(view, "OnQueryAborted", vm, "QueryAborted");

  // The popup's font as the window's menus have it; what the model may not look at itself.
  bind.Property(settings, "MenuFont", view->SQLPopupMenu(), "Font");
  bind.Property(main, "IsGridEditing", vm, "GridEditing");
  if (QWidget* mainForm = ApplicationMainForm()) {
    const auto active = [vm, mainForm] { vm->SetMainFormActive(QApplication::activeWindow() == mainForm); };
    active();
    QObject::connect(qApp, &QApplication::focusChanged, vm, active);
  }
  view->AfterBinding();
  bind.Done();
}

void SQLViewFactoryModuleStart() {
  SQLViewModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorSQLViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorSQLViewFactory>();
}
