#include "DDLViewFactory.h"

#include "DDLView.h"
#include "DDLViewModel.h"
#include "MainViewModel.h"
#include "SchemaView.h"
#include "SchemaViewModel.h"
#include "SynMemo.h"
#include "SysUtils.h"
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

QObject* UISettingsObject() { return dynamic_cast<QObject*>(TryGetService<IUISettings>().get()); }

} // namespace

const QMetaObject* TQuenlorDDLViewFactory::ViewModelClass() const { return &TQuenlorDDLViewModel::staticMetaObject; }

void TQuenlorDDLViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                 QObject* View) const {
  auto* vm = Cast<TQuenlorDDLViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The DDL tab's view needs a page"));
  QObject* list = main->MetadataList();
  QObject* settings = UISettingsObject();

  auto* view = new TQuenlorDDLView(page);
  Property(vm, "Title", page, "Caption");
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");
  // The check box starts from the stored setting: its state goes to the model once now.
  Property(view, "ShowFormatted", vm, "ShowFormatted", "OnFormatSQLChange");
  vm->SetShowFormatted(view->ShowFormatted());
  Property(vm, "DDL", view, "Text");
  Property(settings, "EditorFont", view->SynMemo(), "Font");
  for (const char* name : {"WordWrap", "TabWidth", "SmartTabs"})
    Property(settings, name, view->SynMemo(), name);
  Property(list, "CurrentObject", vm, "CurrentObject");
  Property(list, "CurrentMetadata", vm, "CurrentMetadata");
  Event(list, "AfterRefresh", vm, "MetadataAfterRefresh");
  // The shared highlighter list announces no change by name; the memo follows theme and palette
  // changes by itself, and HighlightersChange stays for a list that does.
}

const QMetaObject* TQuenlorSchemaViewFactory::ViewModelClass() const {
  return &TQuenlorSchemaViewModel::staticMetaObject;
}

void TQuenlorSchemaViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                    QObject* View) const {
  auto* vm = Cast<TQuenlorSchemaViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The schema tab's view needs a page"));
  QObject* list = main->MetadataList();

  auto* view = new TQuenlorSchemaView(page);
  Property(vm, "Title", page, "Caption");
  Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  Property(vm, "Selected", view, "Selected");
  Property(vm, "Schema", view, "Text");
  Property(UISettingsObject(), "EditorFont", view, "Font");
  Property(list, "CurrentMetadata", vm, "CurrentMetadata");
  Event(list, "AfterRefresh", vm, "MetadataAfterRefresh");
}

void DDLViewFactoryModuleStart() {
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDDLViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDDLViewFactory>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorSchemaViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorSchemaViewFactory>();
}
