/*
 * Builds the Design tab in two levels: a container view on the tab's page, and inside it one panel
 * per designer, each bound to a model of its own. The tab's factory makes the container and passes
 * each designer's model to InitializeView, which leads to that designer's factory; those three
 * factories share the template BindDesigner. The open-database list supplies the current database
 * and object, and edits travel from a panel to its designer's model. The start function must have
 * registered the factories before a tab is bound.
 */
#include "DesignViewFactory.h"

#include "DesignViewModel.h"
#include "MainViewModel.h"
#include "MetadataList.h"
#include "ObjectDesignView.h"
#include "PageControl.h"
#include "SQLiteEditorContexts.h"
#include "SQLiteViewModels.h"
#include "Settings.h"
#include "SysUtils.h"
#include "System.Logging.h"
#include "ViewBinding.h"

#include <QWidget>

using ViewBinding::Cast;

namespace {

// One designer's panel, with the designer's context (TContext) and its model (TModel).
template <class TModel, class TContext>
void BindDesigner(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* Container, const char* Identifier) {
  // The casts and the assert come before the binder and the panel, so a wrong argument is found
  // before anything has been made. qobject_cast gives null both for a null Container and for one
  // that is not a QWidget.
  auto* vm = Cast<TModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* container = qobject_cast<QWidget*>(Container);
  Assert(container != nullptr, QStringLiteral("A designer's view needs the Design tab's container"));
  TMetadataList* list = main->MetadataList();
  using TView = TQuenlorObjectDesignView;

  TViewBinder bind;
  auto* view = bind.Own(new TView(container));
  // Selected runs both ways: the panel's value goes to the model on OnSelectedChange, and the next
  // binding brings the model's value back.
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));
  view->SetSourceClass(vm->SourceClass());
  // This shared_ptr ends with the function, and the CurrentMetadata binding below gets only the
  // raw pointer, so the view must hold its share for as long as that binding lives.
  const auto context = std::make_shared<TContext>();
  view->SetContext(context);
  // Decided at compile time: for the view and virtual table contexts the branch is not
  // instantiated, so those two designers get neither binding.
  if constexpr (std::is_same_v<TContext, TSQLiteTableEditorContext>) {
    // Only the table's pick lists read the open database; the setting rebuilds only its form.
    bind.Property(DROQ_PROPERTY(list, CurrentMetadata), DROQ_PROPERTY(context.get(), CurrentMetadata));
    bind.Property(DROQ_PROPERTY(ViewBinding::Settings(), ShowConstraintNames), DROQ_PROPERTY(view, ShowConstraintNames));
  }
  // Source goes only from the model to the panel and Target only from the panel to the model, on
  // OnChange, so an edit does not write over the Source.
  bind.Property(DROQ_PROPERTY(vm, Source), DROQ_PROPERTY(view, Source));
  bind.Property(DROQ_PROPERTY(view, Target), DROQ_PROPERTY(vm, Target), &TView::OnChange);
  bind.Property(DROQ_PROPERTY(vm, Visible), DROQ_PROPERTY(view, Visible));
  // Applying has two receivers: the list gets the events before and after, and the designer's
  // model gets the apply itself.
  bind.Event(view, &TView::BeforeApplyChanges, DROQ_METHOD(list, EditorBeforeApplyChanges));
  bind.Event(view, &TView::OnApplyChanges, DROQ_METHOD(vm, EditorApply));
  bind.Event(view, &TView::AfterApplyChanges, DROQ_METHOD(list, EditorAfterApplyChanges));
  view->SetIdentifier(QLatin1String(Identifier));
  // Unlike the binding to the context, this one is made for all three designers.
  bind.Property(DROQ_PROPERTY(list, CurrentMetadata), DROQ_PROPERTY(vm, CurrentMetadata));
  bind.Event(vm, &TModel::OnResetTab, DROQ_METHOD(view, ResetTab));
  bind.Event(vm, &TModel::OnCloseForm, DROQ_METHOD(view, CloseForm));
  bind.Done();
}

} // namespace

// ---- The tab ------------------------------------------------------------------------------------------

const QMetaObject* TQuenlorDesignViewFactory::ViewModelClass() const {
  return &TQuenlorDesignViewModel::staticMetaObject;
}

void TQuenlorDesignViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                    QObject* View) const {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorDesignViewFactory.BindViewModelToView"));
  auto* vm = Cast<TQuenlorDesignViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<TDroqTabSheet*>(View);
  Assert(page != nullptr, QStringLiteral("The Design tab's view needs a page"));

  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(page, Caption));
  // The container has to exist first, because the designers' factories take it as their View and
  // pass it to the panels as parent.
  auto* view = bind.Own(new TQuenlorDesignView(page));
  // The designers' factories put their panels into the container; this binder undoes theirs too.
  TViewFactory::InitializeView(vm->TableDesignViewModel(), view);
  TViewFactory::InitializeView(vm->ViewDesignViewModel(), view);
  // All three calls must come before the loop below, which looks only among the container's direct
  // children; a panel put in later would get no cancel handler from it.
  TViewFactory::InitializeView(vm->VirtualTableDesignViewModel(), view);
  // A designer's Cancel shows the object the window follows again (or no designer).
  for (auto* panel : view->findChildren<TQuenlorObjectDesignView*>(QString(), Qt::FindDirectChildrenOnly))
    bind.Event(panel, &TQuenlorObjectDesignView::OnCancelChanges, DROQ_METHOD(vm, CancelChanges));
  bind.Property(DROQ_PROPERTY(main->MetadataList(), CurrentObject), DROQ_PROPERTY(vm, CurrentObject));
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TQuenlorDesignView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));
  bind.Property(DROQ_PROPERTY(vm, Modified), DROQ_PROPERTY(main, DesignModified));
  bind.Done();
}

// ---- The designers ------------------------------------------------------------------------------------

const QMetaObject* TQuenlorTableDesignViewFactory::ViewModelClass() const {
  return &TQuenlorTableDesignViewModel::staticMetaObject;
}

void TQuenlorTableDesignViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                         QObject* View) const {
  BindDesigner<TQuenlorTableDesignViewModel, TSQLiteTableEditorContext>(ViewModel, MainViewModel, View, "TableDesign");
}

const QMetaObject* TQuenlorViewDesignViewFactory::ViewModelClass() const {
  return &TQuenlorViewDesignViewModel::staticMetaObject;
}

void TQuenlorViewDesignViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                        QObject* View) const {
  BindDesigner<TQuenlorViewDesignViewModel, TSQLiteViewEditorContext>(ViewModel, MainViewModel, View, "ViewDesign");
}

const QMetaObject* TQuenlorVirtualTableDesignViewFactory::ViewModelClass() const {
  return &TQuenlorVirtualTableDesignViewModel::staticMetaObject;
}

void TQuenlorVirtualTableDesignViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                                QObject* View) const {
  BindDesigner<TQuenlorVirtualTableDesignViewModel, TSQLiteVirtualTableEditorContext>(ViewModel, MainViewModel, View,
                                                                                      "VirtualTableDesign");
}

// ---- Module -------------------------------------------------------------------------------------------

void DesignViewFactoryModuleStart() {
  SQLiteViewModelsModuleStart();
  ObjectDesignViewModuleStart();
  // Each factory is looked up by its model's class before it is registered, so a second start adds
  // none twice, and if one alone is missing just that one is added.
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDesignViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDesignViewFactory>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorTableDesignViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorTableDesignViewFactory>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorViewDesignViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorViewDesignViewFactory>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorVirtualTableDesignViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorVirtualTableDesignViewFactory>();
}

// No factory registration is removed here; the checks in the start function let it run again
// whether or not they are still there.
void DesignViewFactoryModuleStop() { ObjectDesignViewModuleStop(); }
