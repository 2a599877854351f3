#include "ExtensionsViewFactory.h"

#include "ExtensionViewModels.h"
#include "ExtensionsView.h"
#include "ExtensionsViewModel.h"
#include "MainView.h"
#include "MainViewModel.h"
#include "SysUtils.h"
#include "System.Services.h"
#include "TabBinding.h"
#include "UI.Application.h"
#include "UI.DX.h"
#include "UI.Settings.Intf.h"

#include <QMainWindow>
#include <QWidget>

using TabBinding::Property;

const QMetaObject* TQuenlorExtensionsViewFactory::ViewModelClass() const {
  return &TQuenlorExtensionsViewModel::staticMetaObject;
}

void TQuenlorExtensionsViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                        QObject* View) const {
  auto* vm = qobject_cast<TQuenlorExtensionsViewModel*>(ViewModel);
  auto* main = qobject_cast<TQuenlorMainViewModel*>(MainViewModel);
  if (!vm || !main)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The extensions tab's view needs a page"));
  QObject* settings = dynamic_cast<QObject*>(TryGetService<IUISettings>().get());
  // The main window's commands live on its frame, where the main view built its menus.
  TQuenlorMainViewPanel* mainPanel = TQuenlorMainViewPanel::Current();
  QWidget* commands = mainPanel ? static_cast<QWidget*>(mainPanel->Frame()) : ApplicationMainForm();

  auto* view = new TQuenlorExtensionsView(page);
  Property(vm, "Title", page, "Caption");
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");
  Property(vm, "ExtensionsDataSet", view, "ExtensionsDataSet");
  Property(vm, "FunctionsDataSet", view, "FunctionsDataSet");
  Property(vm, "CollationsDataSet", view, "CollationsDataSet");
  // The extension commands act on the current extension.
  Property(vm, "CurrentExtension", main, "CurrentExtension");
  Property(main->MetadataList(), "CurrentMetadata", vm, "Metadata");
  if (commands)
    InitPopupMenu(main->Actions(), main->ExtensionPopupMenu(), view->ExtensionPopupMenu(), commands);
  Property(settings, "MenuFont", view->ExtensionPopupMenu(), "Font");
}

void ExtensionsViewFactoryModuleStart() {
  ExtensionViewModelsModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorExtensionsViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorExtensionsViewFactory>();
}
