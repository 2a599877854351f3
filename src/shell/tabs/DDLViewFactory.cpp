#include "DDLViewFactory.h"

#include "DDLView.h"
#include "DDLViewModel.h"
#include "MainViewModel.h"
#include "SchemaView.h"
#include "SchemaViewModel.h"
#include "SynMemo.h"
#include "SyntaxHighlighters.h"
#include "SysUtils.h"
#include "TabBinding.h"

#include <QWidget>

using TabBinding::Cast;

const QMetaObject* TQuenlorDDLViewFactory::ViewModelClass() const { return &TQuenlorDDLViewModel::staticMetaObject; }

void TQuenlorDDLViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                 QObject* View) const {
  auto* vm = Cast<TQuenlorDDLViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<QWidget*>(View);
  Assert(page != nullptr, QStringLiteral("The DDL tab's view needs a page"));
  QObject* list = main->MetadataList();
  QObject* settings = TabBinding::SettingsObject();

  TTabBinder bind;
  bind.Property(vm, "Title", page, "Caption");
  auto* view = bind.Own(new TQuenlorDDLView(page));
  bind.Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  bind.Property(vm, "Selected", view, "Selected");
  bind.Property(view, "ShowFormatted", vm, "ShowFormatted", "OnFormatSQLChange");
  // The check box starts from the stored setting: its state goes to the model once now.
  vm->SetShowFormatted(view->ShowFormatted());
  bind.Property(vm, "DDL", view, "Text");
  bind.Property(settings, "EditorFont", view->SynMemo(), "Font");
  for (const char* name : {"WordWrap", "TabWidth", "SmartTabs"})
    bind.Property(settings, name, view->SynMemo(), name);
  bind.Property(list, "CurrentObject", vm, "CurrentObject");
  bind.Property(list, "CurrentMetadata", vm, "CurrentMetadata");
  bind.Event(list, "AfterRefresh", vm, "MetadataAfterRefresh");
  bind.Event(SharedHighlighters(), "OnChange", view, "HighlightersChange");
  bind.Done();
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

  TTabBinder bind;
  bind.Property(vm, "Title", page, "Caption");
  auto* view = bind.Own(new TQuenlorSchemaView(page));
  bind.Property(view, "Selected", vm, "Selected", "OnSelectedChange");
  bind.Property(vm, "Selected", view, "Selected");
  bind.Property(vm, "Schema", view, "Text");
  bind.Property(TabBinding::SettingsObject(), "EditorFont", view, "Font");
  bind.Property(list, "CurrentMetadata", vm, "CurrentMetadata");
  bind.Event(list, "AfterRefresh", vm, "MetadataAfterRefresh");
  bind.Done();
}

void DDLViewFactoryModuleStart() {
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDDLViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDDLViewFactory>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorSchemaViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorSchemaViewFactory>();
}
