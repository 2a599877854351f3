/*
 * Puts the query builder view on its tab page and links it with the tab's model, the main model,
 * the open-database list and the settings. SQL built in the view goes to the tab's model, while
 * the OnLoadIntoSQLBuilder event comes from the main model straight to the view. Both the tab's
 * model and the view follow the current database.
 */
#include "QueryBuilderViewFactory.h"
#include "CommandIds.h"

#include "MainViewModel.h"
#include "PageControl.h"
#include "QueryBuilderView.h"
#include "QueryBuilderViewModel.h"
#include "Settings.h"
#include "SysUtils.h"
#include "MainView.h"
#include "ViewBinding.h"
#include "UI.Application.h"
#include "MenuActions.h"

#include <QMainWindow>
#include <QWidget>

using ViewBinding::Cast;

const QMetaObject* TQuenlorQueryBuilderViewFactory::ViewModelClass() const {
  return &TQuenlorQueryBuilderViewModel::staticMetaObject;
}

void TQuenlorQueryBuilderViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                          QObject* View) const {
  auto* vm = Cast<TQuenlorQueryBuilderViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<TDroqTabSheet*>(View);
  Assert(page != nullptr, QStringLiteral("The query builder tab's view needs a page"));
  TQuenlorSettings* settings = ViewBinding::Settings();
  TMetadataList* list = main->MetadataList();
  using TView = TQuenlorQueryBuilderView;

  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(page, Caption));
  auto* view = bind.Own(new TView(page));
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));

  // The commands window is optional here: without one the two build actions are not set, and the
  // rest of the binding goes on.
  if (QWidget* commands = TQuenlorMainViewPanel::CommandsWindow()) {
    view->SetQueryBuilderBuildSQL(GetActionList(commands)->FindAction(QLatin1String(Cmd::acBuildSQL)));
    view->SetQueryBuilderBuildAndExecuteSQL(
        GetActionList(commands)->FindAction(QLatin1String(Cmd::acBuildAndExecuteSQL)));
  }

  // SQL is bound in this one direction only. Layout, next, goes both ways, and its way back to the
  // model is driven by OnLayoutChange.
  bind.Property(DROQ_PROPERTY(view, SQL), DROQ_PROPERTY(vm, SQL), &TView::OnSQLChange);
  bind.Property(DROQ_PROPERTY(vm, Layout), DROQ_PROPERTY(view, Layout));
  bind.Property(DROQ_PROPERTY(view, Layout), DROQ_PROPERTY(vm, Layout), &TView::OnLayoutChange);
  bind.Event(main, &TQuenlorMainViewModel::OnLoadIntoSQLBuilder, DROQ_METHOD(view, LoadIntoSQLBuilder));
  bind.Property(DROQ_PROPERTY(list, CurrentMetadata), DROQ_PROPERTY(vm, CurrentMetadata));
  bind.Property(DROQ_PROPERTY(list, CurrentMetadata), DROQ_PROPERTY(view, CurrentMetadata));
  TDroqQueryBuilder* builder = view->QueryBuilder();
  // The builder has separate font properties for grid, tree and tables, so the one setting is
  // bound three times.
  bind.Property(DROQ_PROPERTY(settings, ApplicationFont), DROQ_PROPERTY(builder, GridFont));
  bind.Property(DROQ_PROPERTY(settings, ApplicationFont), DROQ_PROPERTY(builder, TreeFont));
  bind.Property(DROQ_PROPERTY(settings, ApplicationFont), DROQ_PROPERTY(builder, TableFont));
  bind.Property(DROQ_PROPERTY(settings, QuoteChars), DROQ_PROPERTY(view, QuoteChars));
  bind.Property(DROQ_PROPERTY(settings, Capitalization), DROQ_PROPERTY(view, Capitalization));
  // A refresh need not change which database is current, so the two CurrentMetadata bindings may
  // not report it; the view gets it as an event of its own.
  bind.Event(list, &TMetadataList::AfterRefresh, DROQ_METHOD(view, MetadataAfterRefresh));
  bind.Done();
}

void QueryBuilderViewFactoryModuleStart() {
  QueryBuilderViewModelModuleStart();
  QueryBuilderViewModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorQueryBuilderViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorQueryBuilderViewFactory>();
}
