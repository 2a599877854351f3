#include "ExtensionsViewFactory.h"

#include "Binding.Exceptions.h"
#include "ExtensionViewModels.h"
#include "ExtensionsView.h"
#include "ExtensionsViewModel.h"
#include "MainViewModel.h"
#include "SysUtils.h"
#include "System.Logging.h"
#include "TabBinding.h"
#include "UI.DX.h"

#include <QWidget>

using TabBinding::Cast;

const QMetaObject* TQuenlorExtensionsViewFactory::ViewModelClass() const {
  return &TQuenlorExtensionsViewModel::staticMetaObject;
}

void TQuenlorExtensionsViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                        QObject* View) const {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorExtensionsViewFactory.BindViewModelToView"));
  auto* vm = Cast<TQuenlorExtensionsViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The extensions tab's view needs a page"));
  QWidget* commands = TabBinding::CommandsWindow();
  if (!commands)
    throw EBindingException(QStringLiteral("The extensions tab's popup needs the main window's actions"));

  TTabBinder bind;
  bind.Property(vm, "Title", page, "Caption");
  auto* view = bind.Own(new TQuenlorExtensionsView(page));
  bind.Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  bind.Property(vm, "Selected", view, "Selected");
  bind.Property(vm, "ExtensionsDataSet", view, "ExtensionsDataSet");
  bind.Property(vm, "FunctionsDataSet", view, "FunctionsDataSet");
  bind.Property(vm, "CollationsDataSet", view, "CollationsDataSet");
  // The extension commands act on the current extension.
  bind.Property(vm, "CurrentExtension", main, "CurrentExtension");
  bind.Property(main->MetadataList(), "CurrentMetadata", vm, "Metadata");
  InitPopupMenu(main->Actions(), main->ExtensionPopupMenu(), view->ExtensionPopupMenu(), commands);
  // The popup's font as the window's menus have it.
  bind.Property(TabBinding::SettingsObject(), "MenuFont", view->ExtensionPopupMenu(), "Font");
  bind.Done();
}

void ExtensionsViewFactoryModuleStart() {
  ExtensionViewModelsModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorExtensionsViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorExtensionsViewFactory>();
}
