#include "DesignViewFactory.h"

#include "DesignViewModel.h"
#include "MainViewModel.h"
#include "MetadataList.h"
#include "ObjectDesignView.h"
#include "SQLiteEditorContexts.h"
#include "SQLiteViewModels.h"
#include "SysUtils.h"
#include "System.Logging.h"
#include "System.Services.h"
#include "TabBinding.h"
#include "UI.Settings.Intf.h"

#include <QWidget>

using TabBinding::Event;
using TabBinding::Property;

namespace {

template <class T> T* Cast(QObject* Object) {
  auto* result = qobject_cast<T*>(Object);
  if (!result)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return result;
}

// What differs between the three designers.
struct TDesigner {
  const QMetaObject* SourceClass;
  const char* Identifier;
  std::function<IObjectEditorContextPtr()> MakeContext;
  // The table designer's own bindings, made right after its context is set.
  bool BindsMetadataAndSettings = false;
};

void BindDesigner(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* Container, const TDesigner& Designer) {
  auto* vm = Cast<TQuenlorObjectDesignViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* container = qobject_cast<QWidget*>(Container);
  Assert(container != nullptr, QStringLiteral("A designer's view needs the Design tab's container"));
  TMetadataList* list = main->MetadataList();

  auto* view = new TQuenlorObjectDesignView(container);
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");
  view->SetSourceClass(Designer.SourceClass);
  const IObjectEditorContextPtr context = Designer.MakeContext();
  view->SetContext(context);
  if (Designer.BindsMetadataAndSettings) {
    // Only the table's pick lists read the open database; the setting rebuilds only its form.
    Property(list, "CurrentMetadata", dynamic_cast<QObject*>(context.get()), "CurrentMetadata");
    Property(dynamic_cast<QObject*>(TryGetService<IUISettings>().get()), "ShowConstraintNames", view,
             "ShowConstraintNames");
  }
  Property(vm, "Source", view, "Source");
  Property(view, "Target", vm, "Target", "OnChange");
  Property(vm, "Visible", view, "Visible");
  Event(view, "BeforeApplyChanges", list, "EditorBeforeApplyChanges");
  Event(view, "OnApplyChanges", vm, "EditorApply");
  Event(view, "AfterApplyChanges", list, "EditorAfterApplyChanges");
  Event(view, "OnCancelChanges", main, "EditorCancelChanges");
  view->SetIdentifier(QLatin1String(Designer.Identifier));
  Property(list, "CurrentMetadata", vm, "CurrentMetadata");
  Event(vm, "OnResetTab", view, "ResetTab");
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
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The Design tab's view needs a page"));

  Property(vm, "Title", page, "Caption");
  auto* view = new TQuenlorDesignView(page);
  TViewFactory::InitializeView(vm->TableDesignViewModel(), view);
  TViewFactory::InitializeView(vm->ViewDesignViewModel(), view);
  TViewFactory::InitializeView(vm->VirtualTableDesignViewModel(), view);
  Property(main->MetadataList(), "CurrentObject", vm, "SourceObject");
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");
  Property(vm, "Modified", main, "DesignModified");
}

// ---- The designers ------------------------------------------------------------------------------------

const QMetaObject* TQuenlorTableDesignViewFactory::ViewModelClass() const {
  return &TQuenlorTableDesignViewModel::staticMetaObject;
}

void TQuenlorTableDesignViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                         QObject* View) const {
  BindDesigner(ViewModel, MainViewModel, View,
               {&TSQLiteTableInfo::staticMetaObject, "TableDesign",
                [] { return std::make_shared<TSQLiteTableEditorContext>(); }, true});
}

const QMetaObject* TQuenlorViewDesignViewFactory::ViewModelClass() const {
  return &TQuenlorViewDesignViewModel::staticMetaObject;
}

void TQuenlorViewDesignViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                        QObject* View) const {
  BindDesigner(ViewModel, MainViewModel, View, {&TSQLiteViewInfo::staticMetaObject, "ViewDesign", [] {
                                                  return std::make_shared<TSQLiteViewEditorContext>();
                                                }});
}

const QMetaObject* TQuenlorVirtualTableDesignViewFactory::ViewModelClass() const {
  return &TQuenlorVirtualTableDesignViewModel::staticMetaObject;
}

void TQuenlorVirtualTableDesignViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                                QObject* View) const {
  BindDesigner(ViewModel, MainViewModel, View, {&TSQLiteVirtualTableInfo::staticMetaObject, "VirtualTableDesign", [] {
                                                  return std::make_shared<TSQLiteVirtualTableEditorContext>();
                                                }});
}

// ---- Module -------------------------------------------------------------------------------------------

void DesignViewFactoryModuleStart() {
  SQLiteViewModelsModuleStart();
  ObjectDesignViewModuleStart();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDesignViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDesignViewFactory>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorTableDesignViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorTableDesignViewFactory>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorViewDesignViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorViewDesignViewFactory>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorVirtualTableDesignViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorVirtualTableDesignViewFactory>();
}

void DesignViewFactoryModuleStop() { ObjectDesignViewModuleStop(); }
