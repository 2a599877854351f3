#include "QueryBuilderViewFactory.h"

#include "MainView.h"
#include "MainViewModel.h"
#include "QueryBuilderView.h"
#include "QueryBuilderViewModel.h"
#include "SysUtils.h"
#include "System.Services.h"
#include "TabBinding.h"
#include "UI.Application.h"
#include "UI.DX.h"
#include "UI.Settings.Intf.h"

#include <QMainWindow>
#include <QWidget>

using TabBinding::Event;
using TabBinding::Property;

const QMetaObject* TQuenlorQueryBuilderViewFactory::ViewModelClass() const {
  return &TQuenlorQueryBuilderViewModel::staticMetaObject;
}

void TQuenlorQueryBuilderViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                          QObject* View) const {
  auto* vm = qobject_cast<TQuenlorQueryBuilderViewModel*>(ViewModel);
  auto* main = qobject_cast<TQuenlorMainViewModel*>(MainViewModel);
  if (!vm || !main)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The query builder tab's view needs a page"));
  QObject* settings = dynamic_cast<QObject*>(TryGetService<IUISettings>().get());
  TMetadataList* list = main->MetadataList();

  Property(vm, "Title", page, "Caption");
  auto* view = new TQuenlorQueryBuilderView(page);
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");

  // The main window's commands live on its frame, where the main view built its menus.
  TQuenlorMainViewPanel* mainPanel = TQuenlorMainViewPanel::Current();
  QWidget* commands = mainPanel ? static_cast<QWidget*>(mainPanel->Frame()) : ApplicationMainForm();
  if (commands) {
    view->SetQueryBuilderBuildSQL(GetActionList(commands)->FindAction(QStringLiteral("acBuildSQL")));
    view->SetQueryBuilderBuildAndExecuteSQL(
        GetActionList(commands)->FindAction(QStringLiteral("acBuildAndExecuteSQL")));
  }

  Property(view, "SQL", vm, "SQL", "OnSQLChange");
  Property(vm, "Layout", view, "Layout");
  Property(view, "Layout", vm, "Layout", "OnLayoutChange");
  Event(main, "OnLoadIntoSQLBuilder", view, "LoadIntoSQLBuilder");
  Property(list, "CurrentMetadata", vm, "CurrentMetadata");
  Property(list, "CurrentMetadata", view, "CurrentMetadata");
  for (const char* font : {"GridFont", "TreeFont", "TableFont"})
    Property(settings, "ApplicationFont", view->QueryBuilder(), font);
  Property(settings, "QuoteChars", view, "QuoteChars");
  Property(settings, "Capitalization", view, "Capitalization");
  Event(list, "AfterRefresh", view, "MetadataAfterRefresh");
}

void QueryBuilderViewFactoryModuleStart() {
  QueryBuilderViewModelModuleStart();
  QueryBuilderViewModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorQueryBuilderViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorQueryBuilderViewFactory>();
}
