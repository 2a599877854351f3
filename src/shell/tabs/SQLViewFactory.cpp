/*
 * Puts the SQL view on its tab page and wires it to the tab's model, the main model, the
 * open-database list and the settings. The view reports flags and events to the tab's model, which
 * passes the selection flags and the statuses on to the main model. When the tab's model needs the
 * text itself, it raises a get event that the view answers. Query and refresh events from the
 * model drive the view in turn.
 */
#include "SQLViewFactory.h"
#include "CommandIds.h"

#include "GridSettingsBinding.h"
#include "MainViewModel.h"
#include "PageControl.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "SQLEditor.h"
#include "SyntaxHighlighters.h"
#include "SysUtils.h"
#include "MainView.h"
#include "ViewBinding.h"
#include "UI.Application.h"
#include "MenuActions.h"

#include <QApplication>
#include <QMenu>

using ViewBinding::Cast;

const QMetaObject* TQuenlorSQLViewFactory::ViewModelClass() const { return &TQuenlorSQLViewModel::staticMetaObject; }

void TQuenlorSQLViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                 QObject* View) const {
  auto* vm = Cast<TQuenlorSQLViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<TDroqTabSheet*>(View);
  Assert(page != nullptr, QStringLiteral("The SQL tab's view needs a page"));
  TMetadataList* list = main->MetadataList();
  TQuenlorSettings* settings = ViewBinding::Settings();
  QWidget* commands = TQuenlorMainViewPanel::CommandsWindow();
  using TView = TQuenlorSQLView;
  using TModel = TQuenlorSQLViewModel;

  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(page, Caption));
  auto* view = bind.Own(new TView(page));
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));

  // The text is pushed only from the model to the view; the way back is through the flags and the
  // get events below.
  bind.Property(DROQ_PROPERTY(vm, SQL), DROQ_PROPERTY(view, SQL));
  // A keystroke carries only the flags; the texts are asked of the editor when a command reads them.
  // The flags go first: EditorSQLChange reads HasSQL.
  bind.Property(DROQ_PROPERTY(view, HasSQL), DROQ_PROPERTY(vm, HasSQL), &TView::OnChange);
  // The three flags share one OnChange. When text gets selected, HasSelectedSQL goes to the tab's
  // model here and on to the main model by a later binding.
  bind.Property(DROQ_PROPERTY(view, HasSelectedSQL), DROQ_PROPERTY(vm, HasSelectedSQL), &TView::OnChange);
  bind.Property(DROQ_PROPERTY(view, HasCurrentSQLLine), DROQ_PROPERTY(vm, HasCurrentSQLLine), &TView::OnChange);
  bind.Event(view, &TView::OnSQLChange, DROQ_METHOD(vm, EditorSQLChange));
  bind.Event(vm, &TModel::OnGetSQL, DROQ_METHOD(view, GetSQL));
  bind.Event(vm, &TModel::OnGetSelectedSQL, DROQ_METHOD(view, GetSelectedSQL));
  bind.Event(vm, &TModel::OnGetCurrentSQLLine, DROQ_METHOD(view, GetCurrentSQLLine));
  bind.Property(DROQ_PROPERTY(vm, DataSet), DROQ_PROPERTY(view, DataSet));
  bind.Property(DROQ_PROPERTY(vm, FileNameCaption), DROQ_PROPERTY(view, FileNameCaption));
  bind.Property(DROQ_PROPERTY(vm, FileNameHint), DROQ_PROPERTY(view, FileNameHint));
  bind.LinkButton(view->ExecuteButton(), commands, Cmd::acExecuteSQL);
  InitPopupMenu(main->Actions(), main->SQLPopupMenu(), view->SQLPopupMenu(), commands);
  bind.Property(DROQ_PROPERTY(list, CurrentMetadata), DROQ_PROPERTY(vm, Metadata));
  bind.Property(DROQ_PROPERTY(main, MetadataList), DROQ_PROPERTY(view, MetadataList));
  bind.Property(DROQ_PROPERTY(vm, HasSelectedSQL), DROQ_PROPERTY(main, HasSelectedSQL));
  bind.Property(DROQ_PROPERTY(vm, HasCurrentSQLLine), DROQ_PROPERTY(main, HasCurrentSQLLine));
  bind.Property(DROQ_PROPERTY(vm, QueryStatus), DROQ_PROPERTY(main, QueryStatus));
  bind.Property(DROQ_PROPERTY(vm, RecordNumberStatus), DROQ_PROPERTY(main, RecordNumberStatus));
  bind.Property(DROQ_PROPERTY(vm, RowsAffectedStatus), DROQ_PROPERTY(main, RowsAffectedStatus));
  // This covers the grid, the model's loading and the text pane; the SQL editor's WordWrap,
  // TabWidth and SmartTabs are outside the template and are bound after it.
  BindGridSettings(bind, settings, vm, view);
  TDroqSQLEditor* memo = view->SQLEditor();
  bind.Property(DROQ_PROPERTY(settings, WordWrap), DROQ_PROPERTY(memo, WordWrap));
  bind.Property(DROQ_PROPERTY(settings, TabWidth), DROQ_PROPERTY(memo, TabWidth));
  bind.Property(DROQ_PROPERTY(settings, SmartTabs), DROQ_PROPERTY(memo, SmartTabs));
  bind.Event(list, &TMetadataList::OnChange, DROQ_METHOD(vm, MetadataChange));
  bind.Event(view, &TView::OnDropFile, DROQ_METHOD(vm, DropFile));
  bind.Event(main, &TQuenlorMainViewModel::OnTypeMappingsChanged, DROQ_METHOD(vm, TypeMappingsChanged));
  bind.Event(vm, &TModel::OnGetCurrentSQLStatement, DROQ_METHOD(view, GetCurrentSQLStatement));
  bind.Event(view, &TView::OnGridDblClick, DROQ_METHOD(main, GridDblClick));
  bind.Event(view, &TView::OnOpenRecentSQLScript, DROQ_METHOD(main, OpenRecentSQLScript));
  bind.Event(vm, &TModel::OnShowSQLResults, DROQ_METHOD(view, ShowSQLResults));
  bind.Event(SharedHighlighters(), &TDroqSyntaxHighlighterList::OnChange, DROQ_METHOD(view, HighlightersChange));
  // The start of a query goes to both the main model and the view, the stop only to the view. An
  // abort runs the other way, from the view to the tab's model.
  bind.Event(vm, &TModel::OnQueryStarted, DROQ_METHOD(main, QueryStarted));
  bind.Event(vm, &TModel::OnQueryStarted, DROQ_METHOD(view, QueryStarted));
  bind.Event(vm, &TModel::OnQueryStopped, DROQ_METHOD(view, QueryStopped));
  bind.Event(view, &TView::OnQueryAborted, DROQ_METHOD(vm, QueryAborted));
  bind.Event(vm, &TModel::OnRefreshStarted, DROQ_METHOD(view, RefreshStarted));
  bind.Event(vm, &TModel::OnRefreshStopped, DROQ_METHOD(view, RefreshStopped));

  // The popup's font as the window's menus have it; what the model may not look at itself.
  bind.Property(DROQ_PROPERTY(settings, MenuFont),
                ViewBinding::QtProperty(view->SQLPopupMenu(), "Font", &QWidget::setFont));
  // Unlike the statuses above, this value comes down from the main model to the tab's model.
  bind.Property(DROQ_PROPERTY(main, IsGridEditing), DROQ_PROPERTY(vm, GridEditing));
  // Without a main form the model is told no active state from here, and nothing is connected to
  // focusChanged.
  if (QWidget* mainForm = ApplicationMainForm()) {
    // True only when the main form itself is the active window. With a dialog in front,
    // activeWindow gives the dialog and the model is told false; with no window of the application
    // active it gives null, which is false too.
    const auto active = [vm, mainForm] { vm->SetMainFormActive(QApplication::activeWindow() == mainForm); };
    // Called once by hand, because focusChanged reports only later moves and the model would hear
    // nothing until the first of them.
    active();
    bind.Connect(qApp, &QApplication::focusChanged, vm, active);
  }
  // Runs after all the bindings above, so the view is wired by then, and before Done.
  view->AfterBinding();
  bind.Done();
}

void SQLViewFactoryModuleStart() {
  SQLViewModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorSQLViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorSQLViewFactory>();
}
