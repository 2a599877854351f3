/*
 * Builds an editing form for an object from its view model and keeps the form and the object in
 * step. MakeObjectView creates pages, groups and rows, asking the editor registry which editor
 * draws each property; each editor leaves helpers behind that bind its widgets.
 * TObjectEditorHelper then hands these helpers the buffer, which is a copy of the source when the
 * form has OK, Cancel or Apply buttons and the source itself otherwise. Apply copies the buffer to
 * the source or runs a custom handler, and Cancel copies back. The modules must be started before
 * an editor is registered.
 */
#include "ObjectEditor.Base.h"

#include "MessageDlg.h"
#include "CheckListProperty.h"
#include "DirectoryNameProperty.h"
#include "FieldListProperty.h"
#include "FileNameProperty.h"
#include "PickListProperty.h"
#include "ObjectEditor.Resetable.h"
#include "StringProperty.h"
#include "System.Logging.h"
#include "System.NotifyProperty.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "UI.FormPlacement.h"
#include "UI.UxGuide.Intf.h"

#include <QHash>

namespace {

// The registered property editors, oldest first, and instances made for editor classes that a
// property model names without their being registered.
struct TEditorRegistry {
  std::vector<std::unique_ptr<TPropertyEditor>> Registered;
  // Filled on demand by FindPropertyEditorClass, one instance per class, and kept until the module
  // stops.
  QHash<const QMetaObject*, std::shared_ptr<TPropertyEditor>> Named;
};
// Null before the module starts and after it stops: a lookup then answers null, while registering
// asserts.
std::unique_ptr<TEditorRegistry> GEditors;
std::unique_ptr<TObjectEditor> GEditorClass;

std::unique_ptr<TPropertyEditor> MakeEditor(const QMetaObject* AClass) {
  // Checked before the cast below: once release() has given up ownership, a failed cast would lose
  // the object.
  Assert(AClass != nullptr && AClass->inherits(&TPropertyEditor::staticMetaObject));
  std::unique_ptr<QObject> object = CreateObjectByRtti(AClass);
  return std::unique_ptr<TPropertyEditor>(qobject_cast<TPropertyEditor*>(object.release()));
}

bool SameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

bool IsTrue(const QString& Value) { return SameText(Value, QStringLiteral("True")); }

// The published property of that name (without regard to letter case); false when there is none.
bool FindPublishedProperty(const QMetaObject* AClass, const QString& Name, QMetaProperty& Result) {
  // The first match wins if two names differ only in letter case.
  for (const QMetaProperty& prop : GetPublishedProperties(AClass, false))
    if (SameText(QString::fromLatin1(prop.name()), Name)) {
      Result = prop;
      return true;
    }
  return false;
}

} // namespace

// --- TObjectEditorContext ---

std::unique_ptr<TObjectViewModel> TObjectEditorContext::CreateViewModel(const QMetaObject* /*SourceClass*/) {
  // Null sends TObjectEditor::CreateViewModel on to the class registered for the source, or to the
  // plain view model.
  return nullptr;
}

void TObjectEditorContext::Validate(QObject* /*Source*/, QStringList& Errors) { Errors.clear(); }

void TObjectEditorContext::SetDefault(QObject* /*Source*/) {}

bool TObjectEditorContext::IsValid(QObject* Source) {
  QStringList errors;
  // The base Validate only empties the list, so a context that does not override it accepts each
  // source.
  Validate(Source, errors);
  return errors.isEmpty();
}

// --- TEditorHelper ---

TEditorHelper::TEditorHelper(QObject* Owner) : QObject(Owner) {}

TEditorHelper::~TEditorHelper() { ReleaseSource(); }

// Meant for the destructors of derived helpers, which must detach while their own DetachSource can
// still be reached. The base destructor calls it again, and by then the source is null and nothing
// happens. The flag is set first because TPropertyEditorHelper::SetSource would otherwise insist
// on a PropertyName.
void TEditorHelper::ReleaseSource() {
  FDestroying = true;
  SetSource(nullptr);
}

void TEditorHelper::SetSource(QObject* Value) {
  if (Value == FSource && (Value != nullptr || FSource.isNull()))
    return;
  // DetachSource still sees the old source and AttachSource already the new one; overrides count
  // on this when they remove and add observers.
  DetachSource();
  FSource = Value;
  AttachSource();
}

void TPropertyEditorHelper::SetSource(QObject* Value) {
  if (!Destroying())
    Assert(!PropertyName.isEmpty(), QStringLiteral("PropertyName is not set"));
  TEditorHelper::SetSource(Value);
}

// --- TObjectEditorHelper ---

TObjectEditorHelper::TObjectEditorHelper(QObject* Owner) : QObject(Owner) {
  FUxGuideNotify = std::make_unique<TUxGuideNotify>();
  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TObjectEditorHelper::GuideChanged));
}

TObjectEditorHelper::~TObjectEditorHelper() {
  FDestroying = true;
  // The guide service may already be gone at shutdown, so it is asked for without insisting on it.
  if (auto guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TObjectEditorHelper::GuideChanged));
  // The child helpers still exist here, since QObject deletes children only after this body, so
  // they can be detached from the buffer before it goes.
  ClearBuffer();
}

QList<TEditorHelper*> TObjectEditorHelper::EditorHelpers() const {
  return findChildren<TEditorHelper*>(QString(), Qt::FindDirectChildrenOnly);
}

void TObjectEditorHelper::SetViewModel(TObjectViewModel* Value) {
  FViewModel = Value;
  if (Value)
    FViewModelSet = true;
}

// Swaps the object the rows are bound to. All helpers let go of the old buffer before it is
// dropped, and get the new one only after this object observes it. The buffer is not owned here;
// CreateBuffer keeps ownership of a copy in FOwnedBuffer.
void TObjectEditorHelper::SetBuffer(QObject* Value) {
  if (Value == FBuffer && (Value != nullptr || FBuffer.isNull()))
    return;
  for (TEditorHelper* helper : EditorHelpers())
    helper->SetSource(nullptr);
  if (auto* old = qobject_cast<TNotifyPropertyChanged*>(FBuffer.data()))
    old->RemoveObserver(TPropertyChangedEvent(this, &TObjectEditorHelper::BufferChangedHandler));
  FBuffer = nullptr;
  if (Value) {
    auto* observable = qobject_cast<TNotifyPropertyChanged*>(Value);
    // A buffer must announce its changes, so an object that is not a TNotifyPropertyChanged is
    // refused. The helpers are already detached by then and FBuffer stays null.
    if (!observable)
      throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    FBuffer = Value;
    observable->AddObserver(TPropertyChangedEvent(this, &TObjectEditorHelper::BufferChangedHandler));
  }
  for (TEditorHelper* helper : EditorHelpers())
    helper->SetSource(FBuffer);
  if (!FDestroying)
    DoBufferChange();
}

void TObjectEditorHelper::CreateBuffer() {
  // Callers drop the old buffer with ClearBuffer first.
  if (!FDestroying)
    Assert(FBuffer.isNull(), QStringLiteral("The working copy exists"));
  // The early SetBuffered call in MakeObjectView ends here, as no view model has been set yet. The
  // buffer is made at the end of that method, when the rows exist.
  if (!FViewModelSet)
    return;
  // With no source the form edits a new object of SourceClass, so the rows have something to show
  // from the start.
  if (FSource.isNull()) {
    if (!SourceClass)
      return;
    std::unique_ptr<QObject> copy = CreateObjectByRtti(SourceClass);
    SetBuffer(copy.get());
    FOwnedBuffer = std::move(copy);
  } else if (FBuffered) {
    std::unique_ptr<QObject> copy = CloneObject(FSource.data());
    SetBuffer(copy.get());
    FOwnedBuffer = std::move(copy);
  } else
    SetBuffer(FSource.data());
  // Defaults go into whatever the rows are bound to, which without buffering is the source itself.
  if (Context && FBuffer)
    Context->SetDefault(FBuffer.data());
}

void TObjectEditorHelper::ClearBuffer() {
  // Order matters: the rows and the observer must let go before the owned copy is destroyed.
  SetBuffer(nullptr);
  FOwnedBuffer.reset();
}

void TObjectEditorHelper::SetBuffered(bool Value) {
  if (Value == FBuffered)
    return;
  // The old buffer was made under the other mode, so it is dropped before the flag changes and
  // built again after.
  ClearBuffer();
  FBuffered = Value;
  CreateBuffer();
}

void TObjectEditorHelper::SetSource(QObject* Value) {
  if (!FDestroying)
    Assert(SourceClass != nullptr, QStringLiteral("SourceClass is not set"));
  if (Value == FSource && (Value != nullptr || FSource.isNull()))
    return;
  Assert(
      !Value || Value->metaObject()->inherits(SourceClass),
      QStringLiteral("The source is not a %1").arg(QString::fromLatin1(SourceClass ? SourceClass->className() : "")));
  ClearBuffer();
  FSource = Value;
  CreateBuffer();
  // The empty name reports that all properties may have changed, not a single one.
  BufferChanged(FBuffer, QString());
}

QObject* TObjectEditorHelper::GetContainer(const QString& Page) const {
  for (const TEditorPage& page : FPages)
    if (SameText(page.Name, Page))
      return page.Container;
  return nullptr;
}

void TObjectEditorHelper::AlignLabels() {
  // The editor that built the form aligns its labels; the global one stands in if none was set.
  const TObjectEditor* editor = Editor ? Editor : TObjectEditor::EditorClass();
  if (!editor)
    return;
  for (const QList<QPointer<QObject>>& labels : FLabelLists) {
    // Labels deleted since the form was built have become null pointers and are left out.
    QList<QPointer<QObject>> live;
    for (const QPointer<QObject>& label : labels)
      if (!label.isNull())
        live.append(label);
    editor->AlignLabelList(live);
  }
}

void TObjectEditorHelper::GuideChanged(QObject* /*Sender*/, const QString& /*PropertyName*/) { AlignLabels(); }

void TObjectEditorHelper::Apply() {
  // Without buffering the edits are already in the source.
  if (FBuffer.isNull() || !FBuffered)
    return;
  if (CustomApplyChanges) {
    DoBeforeApplyChanges();
    {
      // The after-event runs at the end of this block even if the handler throws, and before the
      // copy is refreshed below.
      auto after = ScopeExit([this] { DoAfterApplyChanges(); });
      DoApplyChanges();
    }
    // The handler changed the source; the copy follows it.
    if (FSource && FBuffer)
      CopyPublishedProperties(FSource.data(), FBuffer.data());
  } else if (FSource)
    CopyPublishedProperties(FBuffer.data(), FSource.data());
  QObject* source = FSource.data();
  // Setting the same source again would return at once, so it goes through null to get a fresh
  // copy and bind the rows anew. If there is no source, both calls do nothing and the buffer
  // stays.
  SetSource(nullptr);
  SetSource(source);
}

void TObjectEditorHelper::Cancel(QObject* /*Sender*/) {
  // Copies back only if something differs, which spares the rows a needless refresh. Without
  // buffering nothing is undone, but the cancel event is still raised.
  if (FSource && FBuffer && FBuffered && !SameObjectProperties(FSource.data(), FBuffer.data())) {
    CopyPublishedProperties(FSource.data(), FBuffer.data());
    BufferChanged(FBuffer, QString());
  }
  DoCancelChanges();
}

void TObjectEditorHelper::Reset() {
  if (!FSource || !FBuffer || !FBuffered)
    return;
  auto* resetable = qobject_cast<IResetable*>(FBuffer.data());
  if (!resetable)
    return;
  if (MessageDlg(QStringLiteral("Reset to default values?"), mtWarning, {mbYes, mbNo}) != mrYes)
    return;
  // Only the working copy is reset; the source keeps its values until Apply, and Cancel can still
  // bring them back.
  resetable->Reset();
  BufferChanged(FBuffer, QString());
}

// --- TObjectEditor ---

void GetPageNames(TObjectViewModel* ViewModel, QList<TEditorPage>& Pages) {
  // Pages come in the order in which properties first name them, in that first spelling.
  // Properties on "General", "Data" and "general" give two pages, "General" and "Data"; a property
  // without a page gives one with an empty name. The containers stay null here.
  Pages.clear();
  for (int i = 0; i < ViewModel->Properties()->Count(); ++i) {
    const QString page = ViewModel->Properties()->Items(i)->GetValue(QStringLiteral("Page"));
    bool known = false;
    for (const TEditorPage& p : Pages)
      known = known || SameText(p.Name, page);
    if (!known)
      Pages.append(TEditorPage{page, nullptr});
  }
}

void GetGroupNames(TObjectViewModel* ViewModel, const QString& Page, QStringList& Groups) {
  Groups.clear();
  for (int i = 0; i < ViewModel->Properties()->Count(); ++i) {
    TProperty* prop = ViewModel->Properties()->Items(i);
    // The groups of one page only: a group name used on two pages gives a group on each.
    if (!SameText(prop->GetValue(QStringLiteral("Page")), Page))
      continue;
    const QString group = prop->GetValue(QStringLiteral("Group"));
    if (!Groups.contains(group, Qt::CaseInsensitive))
      Groups.append(group);
  }
}

// Three sources in order: the context, the view model class registered for the source class, and
// the plain TObjectViewModel.
std::unique_ptr<TObjectViewModel> TObjectEditor::CreateViewModel(const QMetaObject* SourceClass,
                                                                 IObjectEditorContext* Context) {
  auto log = TLogging::BeginProc(QStringLiteral("TObjectEditor.CreateViewModel"),
                                 QString::fromLatin1(SourceClass ? SourceClass->className() : ""));
  std::unique_ptr<TObjectViewModel> result;
  if (Context)
    result = Context->CreateViewModel(SourceClass);
  if (!result) {
    TObjectViewModelClass viewModelClass = FindObjectViewModelClass(SourceClass);
    std::unique_ptr<QObject> object =
        CreateObjectByRtti(viewModelClass ? viewModelClass : &TObjectViewModel::staticMetaObject);
    result.reset(qobject_cast<TObjectViewModel*>(object.release()));
  }
  return result;
}

// Builds the whole form in a fixed order, logging a numbered stage after each step. The view model
// lives only during this call, so whatever the form needs later must be in the helper by the end.
// No source is set yet; the caller does that on the returned helper.
TObjectEditorHelper* TObjectEditor::MakeObjectView(const QMetaObject* SourceClass, QObject* Container,
                                                   const IObjectEditorContextPtr& Context) const {
  Assert(SourceClass != nullptr, QStringLiteral("No source class"));
  Assert(Container != nullptr, QStringLiteral("No container"));
  const QString className = QString::fromLatin1(SourceClass->className());
  auto log = TLogging::BeginProc(QStringLiteral("TObjectEditor.MakeObjectView"), className);
  auto stage = [&className](int n) {
    TLogging::Log(QStringLiteral("TObjectEditor.MakeObjectView %1 %2").arg(className).arg(n, 2, 10, QLatin1Char('0')));
  };
  // A container used before is emptied first, so that its old rows do not stay beside the new
  // ones.
  ClearContainer(Container);
  stage(1);
  std::unique_ptr<TObjectViewModel> viewModel = CreateViewModel(SourceClass, Context.get());
  stage(2);
  // A view model that declares no properties gets the published ones of its class.
  if (viewModel->Properties()->Count() == 0)
    viewModel->AddPublishedProperties();
  stage(3);
  Assert(viewModel->ShowList || viewModel->ShowTabs, QStringLiteral("The view model shows neither list nor tabs"));
  SetContainerCaption(Container, viewModel.get());
  stage(4);
  TObjectEditorHelper* helper = CreateHelper(Container);
  Assert(helper != nullptr);
  helper->Editor = this;
  stage(5);
  helper->Context = Context;
  stage(6);
  // Any button that can accept or discard edits calls for a working copy. The Reset button does
  // not count, and by the test below it appears only together with one of these three.
  helper->SetBuffered(viewModel->ShowOkButton || viewModel->ShowCancelButton || viewModel->ShowApplyButton);
  stage(7);
  helper->SourceClass = SourceClass;
  stage(8);
  // The runtime keeps only the fact that a view model was set: the view model dies with this build.
  auto forget = ScopeExit([helper] { helper->SetViewModel(nullptr); });
  helper->SetViewModel(viewModel.get());
  stage(9);
  if (viewModel->ShowOkButton || viewModel->ShowCancelButton || viewModel->ShowApplyButton) {
    CreateButtons(Container, helper, viewModel->ShowOkButton, viewModel->ShowCancelButton, viewModel->ShowApplyButton,
                  viewModel->ShowResetButton);
  }
  stage(10);
  // Names first, then the page containers, then the rows, because CreateGroupEditors looks up its
  // container by page name.
  GetPageNames(viewModel.get(), helper->Pages());
  stage(11);
  // A single page needs no list to choose from.
  if (viewModel->ShowList && helper->Pages().size() > 1)
    CreatePageList(Container, helper);
  stage(12);
  CreatePages(Container, helper, viewModel->ShowTabs, Context);
  stage(13);
  const QList<TEditorPage> pages = helper->Pages();
  for (const TEditorPage& page : pages)
    CreatePropertyEditors(helper, page.Name);
  stage(14);
  helper->AlignLabels();
  stage(15);
  helper->MapListBoxToPageControl();
  stage(16);
  // Comes after the rows, so that SetBuffer finds their helpers and binds them all at once.
  helper->CreateBuffer();
  stage(17);
  ResizeFormContainer(Container, viewModel.get());
  stage(18);
  return helper;
}

void TObjectEditor::CreatePropertyEditors(TObjectEditorHelper* EditorHelper, const QString& Page) const {
  auto log =
      TLogging::BeginProc(QStringLiteral("TObjectEditor.CreatePropertyEditors"),
                          QString::fromLatin1(EditorHelper->metaObject()->className()) + QLatin1Char(' ') + Page);
  // Labels are gathered over all groups of the page, so they are aligned with each other across
  // group borders.
  QList<QPointer<QObject>> labels;
  QStringList groups;
  GetGroupNames(EditorHelper->ViewModel(), Page, groups);
  for (const QString& group : groups)
    CreateGroupEditors(EditorHelper, Page, group, labels);
  EditorHelper->AddLabelList(labels);
}

void TObjectEditor::CreateGroupEditors(TObjectEditorHelper* EditorHelper, const QString& Page, const QString& Group,
                                       QList<QPointer<QObject>>& Labels) const {
  TObjectViewModel* viewModel = EditorHelper->ViewModel();
  const QMetaObject* sourceClass = EditorHelper->SourceClass;
  QObject* container = EditorHelper->GetContainer(Page);
  auto inGroup = [&](TProperty* prop) {
    return SameText(prop->GetValue(QStringLiteral("Page")), Page) &&
           SameText(prop->GetValue(QStringLiteral("Group")), Group);
  };
  bool alignToClient = false;
  // A first pass over the group, since the container must know when it is made whether one of its
  // rows wants to fill the space.
  for (int i = 0; i < viewModel->Properties()->Count(); ++i) {
    TProperty* prop = viewModel->Properties()->Items(i);
    alignToClient = alignToClient || (inGroup(prop) && IsTrue(prop->GetValue(QStringLiteral("AlignToClient"))));
  }
  QObject* groupContainer = CreateGroupContainer(container, Group, alignToClient, EditorHelper);
  QList<QObject*> rows;
  TPropertyEditorClass previous = nullptr;
  for (int i = 0; i < viewModel->Properties()->Count(); ++i) {
    TProperty* prop = viewModel->Properties()->Items(i);
    QMetaProperty info;
    // Skips what the source class does not publish, what belongs to another page or group, and
    // what is hidden by ShowInEditor set to "False"; a missing attribute shows the property.
    if (!FindPublishedProperty(sourceClass, prop->Name(), info) || !inGroup(prop) ||
        SameText(prop->GetValue(QStringLiteral("ShowInEditor")), QStringLiteral("False")))
      continue;
    TPropertyEditorClass editorClass = FindPropertyEditorClass(sourceClass, info, prop);
    if (!editorClass)
      continue;
    // One separator between two neighbours if either asks for it, and none before the first row.
    // Skipped properties do not count, as previous changes only when a row is made.
    if (previous && (previous->RequiresSeparators() || editorClass->RequiresSeparators()))
      AddSeparator(groupContainer, EditorHelper);
    QObject* row = CreatePropertyRow(groupContainer, prop, editorClass, EditorHelper);
    if (!prop->GetValue(QStringLiteral("Label")).isEmpty())
      Labels.append(CreateLabel(prop, row, EditorHelper));
    editorClass->AddPropertyEditor(sourceClass, prop->Name(), prop, row, EditorHelper);
    rows.append(row);
    previous = editorClass;
  }
  FinishGroup(groupContainer, rows);
}

bool TObjectEditor::EditObject(QObject* Source, const IObjectEditorContextPtr& Context) const {
  Assert(Source != nullptr);
  // The form's name is its stored placement key.
  std::unique_ptr<QObject> container =
      CreateFormContainer(StoredClassName(Source->metaObject()) + QStringLiteral("_Editor"));
  TObjectEditorHelper* helper = MakeObjectView(Source->metaObject(), container.get(), Context);
  // MakeObjectView has already bound the rows to a new object of the class; this replaces it with
  // the real source or a copy of it.
  helper->SetSource(Source);
  return ShowFormContainer(container.get());
}

void TObjectEditor::RegisterPropertyEditor(const QMetaObject* PropertyEditorClass) {
  Assert(GEditors != nullptr, QStringLiteral("The object editor module has not started"));
  // Each call adds an instance, even for a class already listed; unregistering removes them all.
  GEditors->Registered.push_back(MakeEditor(PropertyEditorClass));
}

void TObjectEditor::UnregisterPropertyEditor(const QMetaObject* PropertyEditorClass) {
  if (!GEditors)
    return;
  // Destroys the instances, so pointers that FindPropertyEditorClass gave out for this class must
  // not be used afterwards.
  std::erase_if(GEditors->Registered, [PropertyEditorClass](const std::unique_ptr<TPropertyEditor>& e) {
    return e->metaObject() == PropertyEditorClass;
  });
}

TPropertyEditorClass TObjectEditor::FindPropertyEditorClass(const QMetaObject* /*SourceClass*/,
                                                            const QMetaProperty& PropInfo, TProperty* Prop) {
  if (!GEditors)
    return nullptr;
  // A class named by the property wins outright: HandlesProperty is not asked. A registered
  // instance is preferred, and otherwise one is made and kept for the next lookup. The registry
  // owns the answer in both cases.
  if (Prop && Prop->EditorClass()) {
    const QMetaObject* wanted = Prop->EditorClass();
    for (const auto& editor : GEditors->Registered)
      if (editor->metaObject() == wanted)
        return editor.get();
    std::shared_ptr<TPropertyEditor>& named = GEditors->Named[wanted];
    if (!named)
      named = MakeEditor(wanted);
    return named.get();
  }
  // Newest first, so a special editor registered after a general one takes the properties that
  // both would handle.
  for (auto it = GEditors->Registered.rbegin(); it != GEditors->Registered.rend(); ++it)
    if ((*it)->HandlesProperty(PropInfo, Prop))
      return it->get();
  return nullptr;
}

const TObjectEditor* TObjectEditor::EditorClass() { return GEditorClass.get(); }

// Replaces and destroys the previous editor. Null is allowed; forms without an editor of their own
// then skip label alignment.
void TObjectEditor::SetEditorClass(std::unique_ptr<TObjectEditor> Value) { GEditorClass = std::move(Value); }

void ObjectEditorBaseModuleStart() {
  PropertyKindRegistryStart();
  // A repeated start keeps the editors registered so far.
  if (!GEditors)
    GEditors = std::make_unique<TEditorRegistry>();
  TObjectEditor::RegisterAttribute(&TProperty::staticMetaObject);
}

void ObjectEditorBaseModuleStop() {
  // Destroys registered and named editors alike. Unregister calls that come later find no registry
  // and return.
  GEditors.reset();
  PropertyKindRegistryStop();
}

void ObjectEditorModulesStart() {
  // The view model and the registries come first, since the property kinds started below register
  // themselves there.
  ObjectEditorViewModelModuleStart();
  ObjectEditorBaseModuleStart();
  ObjectEditorStringPropModuleStart();
  ObjectEditorFileNamePropModuleStart();
  ObjectEditorPickListPropModuleStart();
  ObjectEditorCheckListPropModuleStart();
  ObjectEditorDirectoryNamePropModuleStart();
  ObjectEditorFieldListPropModuleStart();
}

void ObjectEditorModulesStop() {
  // The reverse of the start order: the editors and kinds go before the view model module.
  ObjectEditorBaseModuleStop();
  ObjectEditorViewModelModuleStop();
}
