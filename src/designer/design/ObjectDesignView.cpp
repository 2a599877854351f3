#include "ObjectDesignView.h"

#include "Binding.Action.h"
#include "Binding.Properties.h"
#include "KeyValueSettings.Intf.h"
#include "WidgetObjectEditor.h"
#include "SQLiteViewModels.h"
#include "SysUtils.h"
#include "System.Logging.h"
#include "System.Rtti.h"
#include "System.SignalGuard.h"
#include "UI.AlignLayout.h"

#include <QAction>

namespace {

const TEventType& ApplyChangesEventType() {
  static const TEventType type = TEventType::Of<QObject*, QObject*, QObject*>(QStringLiteral("TApplyChangesEvent"));
  return type;
}

// Calls the bound handlers of an apply event: (Sender, Source, Target).
class TApplyChangesEventSourceInfo : public TActionSourceInfo {
  Q_OBJECT

public:
  using TActionSourceInfo::TActionSourceInfo;

public slots:
  void EventHandler(QObject* Sender, QObject* Source, QObject* Target) { CallHandlers(Sender, Source, Target); }
};

QString TabIndexKey(const QString& Identifier) { return Identifier + QStringLiteral("_TabIndex"); }

// The panels alive, for the module's stop.
QList<TQuenlorObjectDesignView*>& LiveViews() {
  static QList<TQuenlorObjectDesignView*> views;
  return views;
}

} // namespace

// ---- TQuenlorObjectDesignView ------------------------------------------------------------------------

TQuenlorObjectDesignView::TQuenlorObjectDesignView(QWidget* Owner) : TViewPanel(Owner) {
  LiveViews().append(this);
  SetAlign(this, alClient);
  setFrameStyle(QFrame::NoFrame);
  setContentsMargins(0, 0, 0, 0);
  hide();
}

TQuenlorObjectDesignView::~TQuenlorObjectDesignView() {
  LiveViews().removeOne(this);
  if (FIdentifier.isEmpty())
    return;
  // A destructor must not throw; a page that could not be stored is worth a line in the log.
  try {
    if (TWidgetHelper* editor = Form())
      GetKeyValueSettings()->SetValues(TabIndexKey(FIdentifier), QString::number(editor->TabIndex()));
  } catch (...) {
    TLogging::Log(QStringLiteral("TQuenlorObjectDesignView: the page of %1 was not stored: %2")
                      .arg(FIdentifier, ExceptionMessage(std::current_exception())));
  }
}

TWidgetHelper* TQuenlorObjectDesignView::Editor() {
  if (!FEditor)
    BuildEditor();
  return Form();
}

TWidgetHelper* TQuenlorObjectDesignView::Form() const { return qobject_cast<TWidgetHelper*>(FEditor.data()); }

void TQuenlorObjectDesignView::setVisible(bool Visible) {
  if (Visible && !FEditor)
    BuildEditor();
  TViewPanel::setVisible(Visible);
}

void TQuenlorObjectDesignView::BuildEditor() {
  if (!FSourceClass || !FContext)
    return;
  const bool first = FEditor.isNull();
  const TObjectEditor* editorClass = TObjectEditor::EditorClass();
  Assert(editorClass != nullptr, QStringLiteral("No object editor class"));
  FEditor = editorClass->MakeObjectView(FSourceClass, this, FContext);
  TPropertyBinding::Instance()->Add(FEditor, QStringLiteral("Buffer"), this, QStringLiteral("Target"),
                                    QStringLiteral("OnBufferChange"));
  // The form's apply and cancel are the panel's own events; an error raised by whoever runs them
  // goes back to the form, which then keeps the user's edits.
  // The form emits these raising: a failure is handed back to it across Qt's dispatch, never thrown
  // through it.
  const TObjectEditorHelper* editor = FEditor.data();
  connect(FEditor, &TObjectEditorHelper::BeforeApplyChanges, this,
          [this, editor](QObject* Sender, QObject* Source, QObject* Target) {
            RunFromSignal([&] { EditorBeforeApplyChanges(Sender, Source, Target); }, editor);
          });
  connect(FEditor, &TObjectEditorHelper::OnApplyChanges, this,
          [this, editor](QObject* Sender, QObject* Source, QObject* Target) {
            RunFromSignal([&] { EmitRaising(this, [&] { emit OnApplyChanges(Sender, Source, Target); }); }, editor);
          });
  connect(FEditor, &TObjectEditorHelper::AfterApplyChanges, this,
          [this, editor](QObject* Sender, QObject* Source, QObject* Target) {
            RunFromSignal([&] { EmitRaising(this, [&] { emit AfterApplyChanges(Sender, Source, Target); }); },
                          editor);
          });
  connect(FEditor, &TObjectEditorHelper::OnCancelChanges, this, &TQuenlorObjectDesignView::OnCancelChanges);
  // Applying runs the designer's script; the editor does not copy the copy onto the stored item.
  FEditor->CustomApplyChanges = true;
  FRebuildPending = false;
  // The page chosen last time comes back with the form, not when the identifier was set.
  if (first)
    RestoreTabIndex();
}

QObject* TQuenlorObjectDesignView::Source() const { return FEditor ? FEditor->Source() : nullptr; }

void TQuenlorObjectDesignView::SetSource(QObject* Value) {
  if (Value == Source())
    return;
  if (FRebuildPending || !FEditor)
    BuildEditor();
  Assert(!FEditor.isNull(), QStringLiteral("The design view has no form"));
  FEditor->SetSource(Value);
  // Esc and the other commands of the form work only while its designer shows.
  for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    action->setEnabled(!isHidden());
}

void TQuenlorObjectDesignView::SetTarget(QObject* Value) {
  if (Value == FTarget.data())
    return;
  FTarget = Value;
  emit OnChange(this);
}

void TQuenlorObjectDesignView::SetSourceClass(const QMetaObject* Value) {
  if (Value == FSourceClass)
    return;
  FSourceClass = Value;
  // A hidden designer that has no form yet gets it when it shows or is handed an item: three forms
  // built at start-up for a tab that may never be opened would cost more than the rest of the tab.
  if (FEditor || !isHidden())
    BuildEditor();
}

void TQuenlorObjectDesignView::SetContext(const IObjectEditorContextPtr& Value) {
  if (Value == FContext)
    return;
  FContext = Value;
  if (FEditor || !isHidden())
    BuildEditor();
}

void TQuenlorObjectDesignView::SetIdentifier(const QString& Value) {
  if (Value == FIdentifier)
    return;
  FIdentifier = Value;
  RestoreTabIndex();
}

void TQuenlorObjectDesignView::RestoreTabIndex() {
  TWidgetHelper* editor = Form();
  if (FIdentifier.isEmpty() || !editor)
    return;
  bool ok = false;
  int index = GetKeyValueSettings()->GetValues(TabIndexKey(FIdentifier)).toInt(&ok);
  // A stored text that names no page of this form (not a number, out of range) gives the first.
  if (!ok || index < 0 || index >= editor->Pages().size())
    index = 0;
  editor->SetTabIndex(index);
}

bool TQuenlorObjectDesignView::ShowConstraintNames() const { return ::ShowConstraintNames(); }

bool TQuenlorObjectDesignView::HasPendingEdits() const {
  QObject* target = Target();
  if (!target)
    return false;
  if (QObject* source = Source())
    return !SameObjectProperties(source, target);
  const std::unique_ptr<QObject> empty = CreateObjectByRtti(target->metaObject());
  return !SameObjectProperties(empty.get(), target);
}

void TQuenlorObjectDesignView::SetShowConstraintNames(bool Value) {
  if (Value == ::ShowConstraintNames())
    return;
  ::SetShowConstraintNames(Value);
  if (!FEditor)
    return;
  if (HasPendingEdits()) {
    // The form holds unsaved edits: it is rebuilt when the next item arrives.
    FRebuildPending = true;
    return;
  }
  QObject* source = Source();
  const int page = Form() ? Form()->TabIndex() : 0;
  BuildEditor();
  if (source)
    SetSource(source);
  if (TWidgetHelper* editor = Form(); editor && page < editor->Pages().size())
    editor->SetTabIndex(page);
}

void TQuenlorObjectDesignView::EditorBeforeApplyChanges(QObject* Sender, QObject* Source, QObject* Target) {
  // A table without columns or with two columns of one name never reaches the engine.
  if (FContext && Target) {
    QStringList errors;
    FContext->Validate(Target, errors);
    if (!errors.isEmpty())
      throw Exception(errors.join(u'\n'));
  }
  EmitRaising(this, [&] { emit BeforeApplyChanges(Sender, Source, Target); });
}

void TQuenlorObjectDesignView::ResetTab(QObject* /*Sender*/) {
  if (TWidgetHelper* editor = Editor())
    editor->SetTabIndex(0);
}

void TQuenlorObjectDesignView::CloseForm(QObject* /*Sender*/) {
  if (!FEditor)
    return;
  FEditor->ClearBuffer();
  FEditor->CreateBuffer();
}

// ---- TQuenlorDesignView --------------------------------------------------------------------------------

TQuenlorDesignView::TQuenlorDesignView(QWidget* Owner) : TViewPanel(Owner) {
  if (Owner)
    Owner->setProperty("Tag", 1);
  SetAlign(this, alClient);
  setFrameStyle(QFrame::NoFrame);
}

// ---- Module --------------------------------------------------------------------------------------------

void ObjectDesignViewModuleStart() {
  if (!TActionBinding::Instance()->FindEventHandler(ApplyChangesEventType()))
    RegisterEventHandler<TApplyChangesEventSourceInfo>(ApplyChangesEventType());
}

void ObjectDesignViewModuleStop() {
  // The main window's form is freed only after the bindings and the settings have stopped; the
  // panels go now, while their forms can still let go of their bindings and the page can be stored.
  const QList<TQuenlorObjectDesignView*> views = LiveViews();
  for (TQuenlorObjectDesignView* view : views)
    delete view;
}

#include "ObjectDesignView.moc"
