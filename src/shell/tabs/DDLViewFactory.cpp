/*
 * Makes the DDL view or the schema view on the given page and ties it to its view model. Titles
 * and texts run from the model to the page and view, the selection runs both ways, and the current
 * database runs from the metadata list to the model. Each binder creates its view before the
 * bindings that name it and ends with Done.
 */
#include "DDLViewFactory.h"

#include "DDLView.h"
#include "DDLViewModel.h"
#include "MainViewModel.h"
#include "PageControl.h"
#include "SchemaView.h"
#include "SchemaViewModel.h"
#include "Settings.h"
#include "SQLEditor.h"
#include "SyntaxHighlighters.h"
#include "SysUtils.h"
#include "ViewBinding.h"

#include <QWidget>

using ViewBinding::Cast;

const QMetaObject* TQuenlorDDLViewFactory::ViewModelClass() const { return &TQuenlorDDLViewModel::staticMetaObject; }

void TQuenlorDDLViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                 QObject* View) const {
  auto* vm = Cast<TQuenlorDDLViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<TDroqTabSheet*>(View);
  Assert(page != nullptr, QStringLiteral("The DDL tab's view needs a page"));
  TMetadataList* list = main->MetadataList();
  TQuenlorSettings* settings = ViewBinding::Settings();

  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(page, Caption));
  auto* view = bind.Own(new TQuenlorDDLView(page));
  // This line and the next form one two-way link: the view reports through its change event, and
  // the model's value comes back through the second binding.
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TQuenlorDDLView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));
  // Runs one way only, from the check box to the model.
  bind.Property(DROQ_PROPERTY(view, ShowFormatted), DROQ_PROPERTY(vm, ShowFormatted),
                &TQuenlorDDLView::OnFormatSQLChange);
  // The check box starts from the stored setting: its state goes to the model once now.
  vm->SetShowFormatted(view->ShowFormatted());
  // Bound after the check box state has reached the model, so the text is first taken with that
  // state in place.
  bind.Property(DROQ_PROPERTY(vm, DDL), DROQ_PROPERTY(view, Text));
  TDroqSQLEditor* memo = view->SQLEditor();
  // The editor settings go to the SQL editor inside the view, not to the view itself.
  bind.Property(DROQ_PROPERTY(settings, EditorFont), DROQ_PROPERTY(memo, Font));
  bind.Property(DROQ_PROPERTY(settings, WordWrap), DROQ_PROPERTY(memo, WordWrap));
  bind.Property(DROQ_PROPERTY(settings, TabWidth), DROQ_PROPERTY(memo, TabWidth));
  bind.Property(DROQ_PROPERTY(settings, SmartTabs), DROQ_PROPERTY(memo, SmartTabs));
  // The DDL depends on the selected object as well as on its database, so the model follows both.
  bind.Property(DROQ_PROPERTY(list, CurrentObject), DROQ_PROPERTY(vm, CurrentObject));
  bind.Property(DROQ_PROPERTY(list, CurrentMetadata), DROQ_PROPERTY(vm, CurrentMetadata));
  // A refresh may leave the current object and database as they were, so the model hears of it
  // through an event of its own.
  bind.Event(list, &TMetadataList::AfterRefresh, DROQ_METHOD(vm, MetadataAfterRefresh));
  // The highlighters are shared and not part of this view, so their changes have to be passed on
  // to it.
  bind.Event(SharedHighlighters(), &TDroqSyntaxHighlighterList::OnChange, DROQ_METHOD(view, HighlightersChange));
  bind.Done();
}

const QMetaObject* TQuenlorSchemaViewFactory::ViewModelClass() const {
  return &TQuenlorSchemaViewModel::staticMetaObject;
}

// Follows the pattern of the DDL tab with fewer links: the schema text covers a whole database, so
// the current object is not bound, and the font is the only setting taken over, here by the view
// itself.
void TQuenlorSchemaViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel,
                                                    QObject* View) const {
  auto* vm = Cast<TQuenlorSchemaViewModel>(ViewModel);
  auto* main = Cast<TQuenlorMainViewModel>(MainViewModel);
  auto* page = qobject_cast<TDroqTabSheet*>(View);
  Assert(page != nullptr, QStringLiteral("The schema tab's view needs a page"));
  TMetadataList* list = main->MetadataList();

  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(page, Caption));
  auto* view = bind.Own(new TQuenlorSchemaView(page));
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TQuenlorSchemaView::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));
  bind.Property(DROQ_PROPERTY(vm, Schema), DROQ_PROPERTY(view, Text));
  bind.Property(DROQ_PROPERTY(ViewBinding::Settings(), EditorFont), DROQ_PROPERTY(view, Font));
  bind.Property(DROQ_PROPERTY(list, CurrentMetadata), DROQ_PROPERTY(vm, CurrentMetadata));
  bind.Event(list, &TMetadataList::AfterRefresh, DROQ_METHOD(vm, MetadataAfterRefresh));
  bind.Done();
}

void DDLViewFactoryModuleStart() {
  // A factory already registered for the view model is kept, so a repeated call adds nothing.
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorDDLViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorDDLViewFactory>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorSchemaViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorSchemaViewFactory>();
}
