#pragma once
// The object editor on widgets: the builder's class operations (TWidgetObjectEditor), the form runtime
// with its buttons, page switching and Esc handling (TWidgetHelper), the box of validation messages
// (TValidator), the base of the widget property editors (TWidgetPropertyEditor), the layout procedures
// that size every control from the layout guide, and the size a built form needs.
//
// Every control is a QWidget laid out by the aligned layout; a layout procedure is registered with the
// form runtime's IUxGuideNotify and runs again whenever the guide changes.

#include "ObjectEditor.Base.h"
#include "UI.AlignLayout.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

class TDroqButton;
class TDroqMemo;
class TDroqPageControl;
class TDroqTreeList;

// The base of every widget property editor.
class TWidgetPropertyEditor : public TPropertyEditor {
  Q_OBJECT

public:
  // The editor row's height in text-box heights.
  virtual int GetHeightUnits(TProperty* /*Prop*/) const { return 1; }
};

// The runtime of an editor whose one control shows the property: the working copy's property goes to
// the control's property on every change, and comes back on the control's change event.
class TControlPropertyHelper : public TPropertyEditorHelper {
  Q_OBJECT

public:
  using TPropertyEditorHelper::TPropertyEditorHelper;
  ~TControlPropertyHelper() override;

  QPointer<QObject> Control;
  QString ControlProperty;
  QString ChangeEvent;

protected:
  void AttachSource() override;
  void DetachSource() override;
};

// The box of validation messages under the pages.
class TValidator : public TEditorHelper {
  Q_OBJECT

public:
  using TEditorHelper::TEditorHelper;
  ~TValidator() override;

  IObjectEditorContextPtr Context;
  TDroqMemo* Memo() const;
  void SetMemo(TDroqMemo* Value);
  void Validate();

protected:
  void AttachSource() override;
  void DetachSource() override;

private:
  void SourceChanged(QObject* Sender, const QString& PropertyName);
  QPointer<TDroqMemo> FMemo;
};

// The form runtime on widgets.
class TWidgetHelper : public TObjectEditorHelper {
  Q_OBJECT
  Q_PROPERTY(int TabIndex READ TabIndex WRITE SetTabIndex)

public:
  explicit TWidgetHelper(QObject* Owner = nullptr);
  ~TWidgetHelper() override;

  int TabIndex() const { return FTabIndex; }
  void SetTabIndex(int Value);
  QAction* CancelAction() const { return FCancelAction; }

  void BufferChanged(QObject* Sender, const QString& PropertyName) override;
  void MapListBoxToPageControl() override;

  // Esc: closes an open grid cell edit or combo list first, else cancels (and closes a modal form).
  void CancelClick();
  // OK: applies, and closes the modal form only when Apply succeeded; a failure is reported and the
  // dialog keeps the edits.
  void OkClick();
  void FocusFirstEditor();

  // What the builder wires.
  QPointer<TDroqTreeList> PageList;
  QPointer<TDroqPageControl> PageControl;
  QPointer<QWidget> Form;
  QPointer<QWidget> Container;
  QPointer<TDroqButton> OkButton, ApplyButton, CancelButton, ResetButton;
  QPointer<QAction> FCancelAction;
  TValidator* Validator = nullptr;

  // Focus entering and leaving the embedded container.
  void ContainerEnter();
  void ContainerExit();

signals:
  void OnChange(QObject* Sender);

private:
  void FocusChanged(QWidget* Old, QWidget* Now);

  int FTabIndex = 0;
  bool FFocusPending = false;
};

class TWidgetObjectEditor : public TObjectEditor {
public:
  void CreatePageList(QObject* Container, TObjectEditorHelper* EditorHelper) const override;
  void ClearContainer(QObject* Container) const override;
  QObject* CreatePropertyRow(QObject* Group, TProperty* Prop, TPropertyEditorClass EditorClass,
                             TObjectEditorHelper* EditorHelper) const override;
  void CreatePages(QObject* Container, TObjectEditorHelper* EditorHelper, bool ShowTabs,
                   const IObjectEditorContextPtr& Context) const override;
  QObject* CreateLabel(TProperty* Prop, QObject* Row, TObjectEditorHelper* EditorHelper) const override;
  void AlignLabelList(const QList<QPointer<QObject>>& Labels) const override;
  void SetContainerCaption(QObject* Container, TObjectViewModel* ViewModel) const override;
  void ResizeFormContainer(QObject* Container, TObjectViewModel* ViewModel) const override;
  void CreateButtons(QObject* Container, TObjectEditorHelper* EditorHelper, bool ShowOk, bool ShowCancel,
                     bool ShowApply, bool ShowReset) const override;
  QObject* CreateGroupContainer(QObject* PageContainer, const QString& GroupName, bool AlignToClient,
                                TObjectEditorHelper* EditorHelper) const override;
  TObjectEditorHelper* CreateHelper(QObject* Container) const override;
  void FinishGroup(QObject* Group, const QList<QObject*>& Rows) const override;
  void AddSeparator(QObject* Group, TObjectEditorHelper* EditorHelper) const override;
  std::unique_ptr<QObject> CreateFormContainer(const QString& Name) const override;
  bool ShowFormContainer(QObject* Container) const override;
};

// Layout procedures shared with the property editors.
// Edit boxes, spin edits, combo boxes: centred vertically in their row at text-box height.
void LayoutCentered(QObject* Target);
// "..." buttons: centred, as wide as high.
void LayoutSquareButton(QObject* Target);
// Controls as high as a text box (check boxes of a check list, radio buttons).
void LayoutTextBoxHeight(QObject* Target);

// The size last given with SetAlignSize (-1: none; the size hint counts).
int AssignedAlignSize(const QWidget* Control);

// The offset at which aligned children of Container start.
QPoint GetAlignOrigin(QWidget* Container);
int GetNonClientWidth(QWidget* Container);
int GetNonClientHeight(QWidget* Container);
// The pixels a control needs to show its aligned content.
int GetRequiredWidth(QWidget* C);
int GetRequiredHeight(QWidget* C);

// The widget a class operation received; a consistency check that it is one.
QWidget* AsWinControl(QObject* Container);
// "True" without regard to letter case.
bool AttributeIsTrue(TProperty* Prop, const QString& Key);

// Makes TWidgetObjectEditor the object editor class in use.
void WidgetObjectEditorModuleStart();
void WidgetObjectEditorModuleStop();
