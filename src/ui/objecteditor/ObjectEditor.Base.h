#pragma once
// The toolkit-neutral core of the object editor: the editor context through which a caller takes
// part in an edit, the property-editor protocol and registry, the runtime of one built form (its
// source, working copy, Apply, Cancel, OK and Reset) and the builder TObjectEditor, whose class
// operations a toolkit implements. A class reference of the design is one stateless instance here:
// the object editor class in use is one TObjectEditor instance, and each property-editor class is
// registered as one instance of its QObject class.

#include "ObjectEditor.ViewModel.h"
#include "System.SignalGuard.h"
#include "UI.UxGuideNotify.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class TObjectEditorHelper;

// The caller's part in an edit.
class IObjectEditorContext {
public:
  virtual ~IObjectEditorContext() = default;
  virtual bool GetAcceptSameValue() const = 0;
  virtual void SetAcceptSameValue(bool Value) = 0;
  virtual std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) = 0;
  virtual void Validate(QObject* Source, QStringList& Errors) = 0;
  virtual void SetDefault(QObject* Source) = 0;
  virtual int GetValidatorRows() = 0;
  virtual bool IsValid(QObject* Source) = 0;
};
using IObjectEditorContextPtr = std::shared_ptr<IObjectEditorContext>;

class TObjectEditorContext : public IObjectEditorContext {
public:
  bool AcceptSameValue = false;

  bool GetAcceptSameValue() const override { return AcceptSameValue; }
  void SetAcceptSameValue(bool Value) override { AcceptSameValue = Value; }
  // None: the view-model registry is asked then.
  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override;
  // Clears Errors: no problems.
  void Validate(QObject* Source, QStringList& Errors) override;
  // Initialises every new working copy; nothing in the base.
  void SetDefault(QObject* Source) override;
  // Rows of the validation message box; 0: no box.
  int GetValidatorRows() override { return 0; }
  // Validate into an empty list: true when it stays empty.
  bool IsValid(QObject* Source) final;
};

// The protocol of a property-editor class (class methods: one registered instance answers them).
class TPropertyEditor : public QObject {
  Q_OBJECT

public:
  virtual bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const = 0;
  // Creates the controls and the runtime component that edit the property inside Container.
  virtual void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop,
                                 QObject* Container, TObjectEditorHelper* ObjectEditorHelper) const = 0;
  // True: a separator line between this editor's row and a neighbouring row of the same group.
  virtual bool RequiresSeparators() const { return false; }
};
using TPropertyEditorClass = const TPropertyEditor*;

// The runtime behind one editor, owned by the form runtime; follows its working copy.
class TEditorHelper : public QObject {
  Q_OBJECT

public:
  explicit TEditorHelper(QObject* Owner = nullptr);
  ~TEditorHelper() override;

  QObject* Source() const { return FSource; }
  virtual void SetSource(QObject* Value);

protected:
  // Connects the controls to the new Source; nothing in the base.
  virtual void AttachSource() {}
  // Disconnects them from the old Source; nothing in the base.
  virtual void DetachSource() {}
  bool Destroying() const { return FDestroying; }
  // Subclasses that detach in DetachSource call it from their own destructor.
  void ReleaseSource();

private:
  QPointer<QObject> FSource;
  bool FDestroying = false;
};

class TPropertyEditorHelper : public TEditorHelper {
  Q_OBJECT

public:
  using TEditorHelper::TEditorHelper;
  QString PropertyName;
  // Asserts that PropertyName is set (unless being destroyed).
  void SetSource(QObject* Value) override;
};

// One page of a built form: its name as first written and the container that holds its groups.
struct TEditorPage {
  QString Name;
  QPointer<QObject> Container;
};

// The runtime of one built form.
class TObjectEditorHelper : public QObject, public IUxGuideNotify {
  Q_OBJECT
  Q_INTERFACES(IUxGuideNotify)
  Q_PROPERTY(QObject* Source READ Source WRITE SetSource)
  Q_PROPERTY(QObject* Buffer READ Buffer WRITE SetBuffer)

public:
  explicit TObjectEditorHelper(QObject* Owner = nullptr);
  ~TObjectEditorHelper() override;

  QList<TEditorPage>& Pages() { return FPages; }
  QObject* Source() const { return FSource; }
  void SetSource(QObject* Value);
  QObject* Buffer() const { return FBuffer; }
  void SetBuffer(QObject* Value);
  // Set during a build; none afterwards (the build frees the view model).
  TObjectViewModel* ViewModel() const { return FViewModel; }
  void SetViewModel(TObjectViewModel* Value);
  bool Buffered() const { return FBuffered; }
  void SetBuffered(bool Value);
  const QMetaObject* SourceClass = nullptr;
  bool CustomApplyChanges = false;
  IObjectEditorContextPtr Context;
  // The builder that made this runtime (its AlignLabelList aligns the labels).
  const class TObjectEditor* Editor = nullptr;

  // IUxGuideNotify, through the owned list.
  void Add(QObject* Target, TUxGuideNotifyProc Proc) override { FUxGuideNotify->Add(Target, Proc); }
  void Remove(QObject* Target, TUxGuideNotifyProc Proc) override { FUxGuideNotify->Remove(Target, Proc); }
  TUxGuideNotify* UxGuideNotify() const { return FUxGuideNotify.get(); }

  // The label lists, one per page, in page order.
  void AddLabelList(const QList<QPointer<QObject>>& Labels) { FLabelLists.append(Labels); }
  const QList<QList<QPointer<QObject>>>& LabelLists() const { return FLabelLists; }

  // Registered on the working copy; a toolkit updates its buttons here.
  virtual void BufferChanged(QObject* Sender, const QString& PropertyName) = 0;
  // Connects the page list to the pages after the build.
  virtual void MapListBoxToPageControl() = 0;

  // The container of the page of that name (without regard to letter case), or none.
  QObject* GetContainer(const QString& Page) const;
  void AlignLabels();
  void Apply();
  void Cancel(QObject* Sender = nullptr);
  void Ok() { Apply(); }
  void Reset();
  // The first working copy (or a new one after the source changed).
  void CreateBuffer();
  void ClearBuffer();

  // Apply learns of a failed or cancelled apply from these: it then keeps the user's edits.
  void DoBeforeApplyChanges() { EmitRaising(this, [this] { emit BeforeApplyChanges(this, FSource, FBuffer); }); }
  void DoApplyChanges() { EmitRaising(this, [this] { emit OnApplyChanges(this, FSource, FBuffer); }); }
  void DoAfterApplyChanges() { EmitRaising(this, [this] { emit AfterApplyChanges(this, FSource, FBuffer); }); }
  void DoBufferChange() { emit OnBufferChange(this); }
  void DoCancelChanges() { emit OnCancelChanges(this); }

signals:
  void OnBufferChange(QObject* Sender);
  void OnApplyChanges(QObject* Sender, QObject* Source, QObject* Target);
  void BeforeApplyChanges(QObject* Sender, QObject* Source, QObject* Target);
  void AfterApplyChanges(QObject* Sender, QObject* Source, QObject* Target);
  void OnCancelChanges(QObject* Sender);

protected:
  bool Destroying() const { return FDestroying; }

private:
  void GuideChanged(QObject* Sender, const QString& PropertyName);
  void BufferChangedHandler(QObject* Sender, const QString& PropertyName) { BufferChanged(Sender, PropertyName); }
  // The editor runtimes that this runtime owns.
  QList<TEditorHelper*> EditorHelpers() const;

  QList<TEditorPage> FPages;
  QPointer<QObject> FSource;
  QPointer<QObject> FBuffer;
  std::unique_ptr<QObject> FOwnedBuffer; // the working copy when this runtime made it
  TObjectViewModel* FViewModel = nullptr;
  bool FViewModelSet = false;
  bool FBuffered = false;
  std::unique_ptr<TUxGuideNotify> FUxGuideNotify;
  QList<QList<QPointer<QObject>>> FLabelLists;
  bool FDestroying = false;
};

// The builder. Its class operations (the virtual ones) are a toolkit's; MakeObjectView and
// EditObject build through them. The object editor class in use is set when the toolkit's module
// starts.
class TObjectEditor {
public:
  virtual ~TObjectEditor() = default;

  virtual void CreatePageList(QObject* Container, TObjectEditorHelper* EditorHelper) const = 0;
  virtual void ClearContainer(QObject* Container) const = 0;
  virtual QObject* CreatePropertyRow(QObject* Group, TProperty* Prop, TPropertyEditorClass EditorClass,
                                     TObjectEditorHelper* EditorHelper) const = 0;
  virtual void CreatePages(QObject* Container, TObjectEditorHelper* EditorHelper, bool ShowTabs,
                           const IObjectEditorContextPtr& Context) const = 0;
  virtual QObject* CreateLabel(TProperty* Prop, QObject* Row, TObjectEditorHelper* EditorHelper) const = 0;
  virtual void AlignLabelList(const QList<QPointer<QObject>>& Labels) const = 0;
  virtual void SetContainerCaption(QObject* Container, TObjectViewModel* ViewModel) const = 0;
  virtual void ResizeFormContainer(QObject* Container, TObjectViewModel* ViewModel) const = 0;
  virtual void CreateButtons(QObject* Container, TObjectEditorHelper* EditorHelper, bool ShowOk, bool ShowCancel,
                             bool ShowApply, bool ShowReset) const = 0;
  virtual QObject* CreateGroupContainer(QObject* PageContainer, const QString& GroupName, bool AlignToClient,
                                        TObjectEditorHelper* EditorHelper) const = 0;
  virtual TObjectEditorHelper* CreateHelper(QObject* Container) const = 0;
  virtual void FinishGroup(QObject* /*Group*/, const QList<QObject*>& /*Rows*/) const {}
  virtual void AddSeparator(QObject* Group, TObjectEditorHelper* EditorHelper) const = 0;
  virtual std::unique_ptr<QObject> CreateFormContainer(const QString& Name) const = 0;
  // Shows it modally; true on OK.
  virtual bool ShowFormContainer(QObject* Container) const = 0;

  // Builds the editing controls for SourceClass into Container; the runtime is owned by Container.
  // The view model is freed also when a stage fails.
  TObjectEditorHelper* MakeObjectView(const QMetaObject* SourceClass, QObject* Container,
                                      const IObjectEditorContextPtr& Context) const;
  // A modal edit in a form named after Source's stored class name + "_Editor"; true when the user
  // confirmed.
  bool EditObject(QObject* Source, const IObjectEditorContextPtr& Context) const;
  void CreatePropertyEditors(TObjectEditorHelper* EditorHelper, const QString& Page) const;
  void CreateGroupEditors(TObjectEditorHelper* EditorHelper, const QString& Page, const QString& Group,
                          QList<QPointer<QObject>>& Labels) const;

  // The context's view model, else one of the registered class for SourceClass, else a plain one.
  static std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass,
                                                           IObjectEditorContext* Context);
  static void RegisterAttribute(TPropertyClass AttributeClass) { RegisterPropertyClass(AttributeClass); }
  static void RegisterPropertyEditor(const QMetaObject* PropertyEditorClass);
  template <class E> static void RegisterPropertyEditor() { RegisterPropertyEditor(&E::staticMetaObject); }
  static void UnregisterPropertyEditor(const QMetaObject* PropertyEditorClass);
  // Prop's EditorClass when set; else the last registered editor that handles the property; none.
  static TPropertyEditorClass FindPropertyEditorClass(const QMetaObject* SourceClass, const QMetaProperty& PropInfo,
                                                      TProperty* Prop);

  // The object editor class in use (none until a toolkit's module starts).
  static const TObjectEditor* EditorClass();
  static void SetEditorClass(std::unique_ptr<TObjectEditor> Value);
};

// Page names in order of first occurrence, compared without regard to letter case.
void GetPageNames(TObjectViewModel* ViewModel, QList<TEditorPage>& Pages);
void GetGroupNames(TObjectViewModel* ViewModel, const QString& Page, QStringList& Groups);

// The property-kind and property-editor registries, with TProperty as the first kind.
void ObjectEditorBaseModuleStart();
void ObjectEditorBaseModuleStop();
// Every module of the object editor's model and core, in their order.
void ObjectEditorModulesStart();
void ObjectEditorModulesStop();
