/*
 * Puts the extensions view on its tab page and wires it to the tab's model, the main model, the
 * open-database list and the settings. The current database flows from the list into the tab's
 * model, and the model's three data sets and its notice flow on to the view. The main window's
 * commands window has to exist by then, because the popup menu is set up with it.
 */
#include "ExtensionsViewFactory.h"

#include "Binding.Exceptions.h"
#include "ExtensionViewModels.h"
#include "ExtensionsView.h"
#include "ExtensionsViewModel.h"
#include "MainViewModel.h"
#include "PageControl.h"
#include "Settings.h"
#include "SysUtils.h"
#include "System.Logging.h"
#include "MainView.h"
#include "ViewBinding.h"
#include "MenuActions.h"

#include <QWidget>

using ViewBinding::Cast;

const QMetaObject* TQuenlorExtensionsViewFactory::ViewModelClass() const {
  return &TQuenlorExtensionsViewModel::staticMetaObject;
}

void TQuenlorExtensionsViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                        QObject* View) const {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorExtensionsViewFactory.BindViewModelToView"));
  auto* vm = Cast<TQuenlorExtensionsViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<TDroqTabSheet*>(View);
  Assert(page != nullptr, QStringLiteral("The extensions tab's view needs a page"));
  // Checked before the binder and the view are made, so a missing commands window throws while
  // there is still nothing here to undo.
  QWidget* commands = TQuenlorMainViewPanel::CommandsWindow();
  if (!commands)
    throw EBindingException(QStringLiteral("The extensions tab's popup needs the main window's actions"));

  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(page, Caption));
  auto* view = bind.Own(new TQuenlorExtensionsView(page));
  // The view's direction names the event that reports a change; the model's direction, next, is
  // bound without one.
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TQuenlorExtensionsView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));
  bind.Property(DROQ_PROPERTY(vm, ExtensionsDataSet), DROQ_PROPERTY(view, ExtensionsDataSet));
  bind.Property(DROQ_PROPERTY(vm, FunctionsDataSet), DROQ_PROPERTY(view, FunctionsDataSet));
  bind.Property(DROQ_PROPERTY(vm, CollationsDataSet), DROQ_PROPERTY(view, CollationsDataSet));
  bind.Property(DROQ_PROPERTY(vm, Notice), DROQ_PROPERTY(view, Notice));
  // The extension commands act on the current extension.
  bind.Property(DROQ_PROPERTY(vm, CurrentExtension), DROQ_PROPERTY(main, CurrentExtension));
  bind.Property(DROQ_PROPERTY(main->MetadataList(), CurrentMetadata), DROQ_PROPERTY(vm, Metadata));
  // The popup is the view's own, but it is set up from the main model's extension menu and
  // actions, with the commands window checked above.
  InitPopupMenu(main->Actions(), main->ExtensionPopupMenu(), view->ExtensionPopupMenu(), commands);
  // The popup's font as the window's menus have it.
  bind.Property(DROQ_PROPERTY(ViewBinding::Settings(), MenuFont),
                ViewBinding::QtProperty(view->ExtensionPopupMenu(), "Font", &QWidget::setFont));
  bind.Done();
}

void ExtensionsViewFactoryModuleStart() {
  ExtensionViewModelsModuleStart();
  // A second start finds the model's class already registered and adds nothing.
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorExtensionsViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorExtensionsViewFactory>();
}
