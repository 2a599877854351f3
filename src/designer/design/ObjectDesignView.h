#pragma once
// The Design tab's panels. TQuenlorObjectDesignView hosts the object editor's form for one item class
// (table, view or virtual table) built with that designer's context: it hands the editor the stored
// item, publishes the edited copy as Target, sends the editor's apply and cancel on as its own
// events, keeps the chosen page per designer in the key-value settings and rebuilds the form when
// the constraint-name option changes. TQuenlorDesignView is the container that fills the tab. The
// shell's view factories bind both. See docs/designer-forms.md.
//
// Main thread only.

#include "ObjectEditor.Base.h"
#include "ViewPanel.h"

#include <QPointer>

Q_DECLARE_METATYPE(IObjectEditorContextPtr)

class TWidgetHelper;

class TQuenlorObjectDesignView : public TViewPanel {
  Q_OBJECT
  Q_PROPERTY(QObject* Source READ Source WRITE SetSource)
  Q_PROPERTY(QObject* Target READ Target WRITE SetTarget)
  Q_PROPERTY(const QMetaObject* SourceClass READ SourceClass WRITE SetSourceClass)
  Q_PROPERTY(IObjectEditorContextPtr Context READ Context WRITE SetContext)
  Q_PROPERTY(QString Identifier READ Identifier WRITE SetIdentifier)
  Q_PROPERTY(bool ShowConstraintNames READ ShowConstraintNames WRITE SetShowConstraintNames)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

public:
  // Hidden and aligned to the client area of Owner; the form is built once both SourceClass and
  // Context are set and the panel shows, is handed an item or is asked for its form.
  explicit TQuenlorObjectDesignView(QWidget* Owner);
  // Stores the page under Identifier + "_TabIndex"; a failure to store it is logged.
  ~TQuenlorObjectDesignView() override;

  // The stored item being edited (none for a new one). Setting it needs the form; the same item
  // again does nothing.
  QObject* Source() const;
  void SetSource(QObject* Value);
  // The edited copy.
  QObject* Target() const { return FTarget.data(); }
  void SetTarget(QObject* Value);
  const QMetaObject* SourceClass() const { return FSourceClass; }
  void SetSourceClass(const QMetaObject* Value);
  IObjectEditorContextPtr Context() const { return FContext; }
  void SetContext(const IObjectEditorContextPtr& Value);
  // The key of the stored page; setting it restores the page (the first one when the stored text is
  // no page number).
  QString Identifier() const { return FIdentifier; }
  void SetIdentifier(const QString& Value);
  // The descriptors' process-wide switch. A change rebuilds the form at once when the copy equals
  // its item; with unsaved edits the form and the edits stay until the next item is set.
  bool ShowConstraintNames() const;
  void SetShowConstraintNames(bool Value);

  // The form's runtime, built now when it waits; none without SourceClass and Context.
  TWidgetHelper* Editor();

  void setVisible(bool Visible) override;
  // The designer's own flag, as its view model sets it: while another tab shows, the Design tab is
  // hidden and every designer in it reads as not visible on screen, which must not stop the one that
  // was shown from being put away.
  bool Visible() const { return !isHidden(); }

  // Shows the first page.
  Q_INVOKABLE void ResetTab(QObject* Sender);
  // Drops the copy, edits and all, for a fresh one of the current item (an empty one for a new item).
  Q_INVOKABLE void CloseForm(QObject* Sender);

signals:
  void OnChange(QObject* Sender);
  // The form's events: BeforeApplyChanges once the copy passed the context's checks (an apply is
  // refused before anything runs while the context has validation messages for it), the others as
  // the form sends them.
  void BeforeApplyChanges(QObject* Sender, QObject* Source, QObject* Target);
  void OnApplyChanges(QObject* Sender, QObject* Source, QObject* Target);
  void OnCancelChanges(QObject* Sender);
  void AfterApplyChanges(QObject* Sender, QObject* Source, QObject* Target);

private:
  void BuildEditor();
  void EditorBeforeApplyChanges(QObject* Sender, QObject* Source, QObject* Target);
  // The form's runtime as it is: none while it waits to be built.
  TWidgetHelper* Form() const;
  // The copy differs from its item (for a new item: from an empty one).
  bool HasPendingEdits() const;
  void RestoreTabIndex();

  QPointer<TObjectEditorHelper> FEditor;
  QPointer<QObject> FTarget;
  const QMetaObject* FSourceClass = nullptr;
  IObjectEditorContextPtr FContext;
  QString FIdentifier;
  bool FRebuildPending = false;
};

// The Design tab's container of the three designer panels; it marks its tab (tag 1).
class TQuenlorDesignView : public TViewPanel {
  Q_OBJECT

public:
  explicit TQuenlorDesignView(QWidget* Owner);
};

// Registers the event type of the editor's apply events with the action binding (once).
void ObjectDesignViewModuleStart();
// Frees the panels still alive (storing their pages); runs before the bindings and the settings stop.
void ObjectDesignViewModuleStop();
