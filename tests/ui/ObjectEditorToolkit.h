/*
 * Stands in for a real widget toolkit so that the object editor's core can be driven and checked
 * without any windows. The editor class turns each creation request into a QObject under the
 * parent it is handed, so a test can read the result as an object tree, and it also notes most
 * requests as text in call order. Property editors leave a runtime helper under the form's helper
 * and a marker control in the row's container. A modal run is replaced by a callback that receives
 * the form's helper and decides the result. The model classes supply properties whose setters
 * notify on real changes only.
 */
#pragma once
// A small recording toolkit for the object editor's core: containers, rows, labels and groups are
// plain QObjects named after what they stand for, and every class operation writes a line to Log.
// The test edit objects below are observable model classes of every property kind.

#include "Data.Identifier.h"
#include "Dialogs.h"
#include "ObjectEditor.Base.h"
#include "CheckListProperty.h"
#include "DirectoryNameProperty.h"
#include "FileNameProperty.h"
#include "ObjectEditor.Resetable.h"
#include "System.NotifyProperty.h"

#include <QStringList>
#include <functional>
#include <stdexcept>

// Writing the value already held returns early, so a test that counts notifications sees real
// changes only. The property name is stringized from the macro argument, which keeps the notified
// name identical to the setter's suffix: SetAlpha reports "Alpha".
#define TEST_SETTER(Type, Name, Field)                                                                                 \
  void Set##Name(const Type& Value) {                                                                                  \
    if (Field == Value)                                                                                                \
      return;                                                                                                          \
    Field = Value;                                                                                                     \
    NotifyPropertyChanged(QStringLiteral(#Name));                                                                      \
  }

class TEdBase : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(int Alpha READ Alpha WRITE SetAlpha)

public:
  Q_INVOKABLE explicit TEdBase(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  int Alpha() const { return FAlpha; }
  TEST_SETTER(int, Alpha, FAlpha)

private:
  int FAlpha = 0;
};

// Inherits Alpha from the base class, so views of it cover inherited properties too. Q_INTERFACES
// is what lets qobject_cast find IResetable on a plain QObject pointer.
class TEdItem : public TEdBase, public IResetable {
  Q_OBJECT
  Q_INTERFACES(IResetable)
  Q_PROPERTY(QString Beta READ Beta WRITE SetBeta)

public:
  Q_INVOKABLE explicit TEdItem(QObject* parent = nullptr) : TEdBase(parent) {}
  QString Beta() const { return FBeta; }
  TEST_SETTER(QString, Beta, FBeta)
  void Reset() override {
    // Reset goes through the setters, not the fields, so observers hear about it. On a new item
    // Alpha is already 0 and stays silent, while Beta goes from empty to "default" and notifies
    // once.
    SetAlpha(0);
    SetBeta(QStringLiteral("default"));
  }

private:
  QString FBeta;
};

// Ident, File and Folder are declared under type names of their own although their accessors use
// QString; the declaration, not the getter, is what sets them apart from Text.
class TEdKinds : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(TIdentString Ident READ Ident WRITE SetIdent)
  Q_PROPERTY(TFileName File READ File WRITE SetFile)
  Q_PROPERTY(TDirectoryName Folder READ Folder WRITE SetFolder)
  Q_PROPERTY(TColour Colour READ Colour WRITE SetColour)
  Q_PROPERTY(TStyles Styles READ Styles WRITE SetStyles)
  Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
  Q_PROPERTY(int Count READ Count WRITE SetCount)

public:
  enum TColour { clRed, clGreen, clBlue };
  Q_ENUM(TColour)
  enum TStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
  // The enumerators are single bits, so a set is their sum: bold with underline is 1 + 4 = 5.
  Q_DECLARE_FLAGS(TStyles, TStyle)
  Q_FLAG(TStyles)

  Q_INVOKABLE explicit TEdKinds(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QString Text() const { return FText; }
  TEST_SETTER(QString, Text, FText)
  QString Ident() const { return FIdent; }
  TEST_SETTER(QString, Ident, FIdent)
  QString File() const { return FFile; }
  TEST_SETTER(QString, File, FFile)
  QString Folder() const { return FFolder; }
  TEST_SETTER(QString, Folder, FFolder)
  TColour Colour() const { return FColour; }
  TEST_SETTER(TColour, Colour, FColour)
  TStyles Styles() const { return FStyles; }
  TEST_SETTER(TStyles, Styles, FStyles)
  bool Flag() const { return FFlag; }
  TEST_SETTER(bool, Flag, FFlag)
  int Count() const { return FCount; }
  TEST_SETTER(int, Count, FCount)

private:
  QString FText, FIdent, FFile, FFolder;
  TColour FColour = clRed;
  TStyles FStyles;
  bool FFlag = false;
  int FCount = 0;
};

class TRecordingHelper : public TObjectEditorHelper {
  Q_OBJECT

public:
  using TObjectEditorHelper::TObjectEditorHelper;
  // Names are appended in the order the changes arrive and repeats are kept, so a test can check
  // both the sequence and the number of changes.
  void BufferChanged(QObject* /*Sender*/, const QString& PropertyName) override { BufferChanges.append(PropertyName); }
  void MapListBoxToPageControl() override {}
  QStringList BufferChanges;
};

// Edits every property; the runtime of each editor is a TPropertyEditorHelper owned by the form's.
class TRecordingPropertyEditor : public TPropertyEditor {
  Q_OBJECT

public:
  // Q_INVOKABLE exposes the constructor to the meta-object, so an instance can be made from the
  // class alone.
  Q_INVOKABLE TRecordingPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& /*PropInfo*/, TProperty* /*Prop*/) const override { return true; }
  void AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName, TProperty* /*Prop*/,
                         QObject* Container, TObjectEditorHelper* ObjectEditorHelper) const override {
    // The new helper is not kept here: it is handed the form's helper, and tests find it again by
    // its "editor:" name.
    auto* helper = new TPropertyEditorHelper(ObjectEditorHelper);
    helper->PropertyName = PropertyName;
    helper->setObjectName(QStringLiteral("editor:") + PropertyName);
    auto* control = new QObject(Container);
    // metaObject() is virtual, so the control carries the name of the derived editor class that
    // was really chosen, and subclasses need no override of their own.
    control->setObjectName(QString::fromLatin1(metaObject()->className()));
  }
};

class TRecordingCheckListEditor : public TRecordingPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TRecordingCheckListEditor() = default;
  // qobject_cast answers null for a null model as well as for one of another class, so a property
  // without a check list model is declined.
  bool HandlesProperty(const QMetaProperty& /*PropInfo*/, TProperty* Prop) const override {
    return qobject_cast<TCheckListProperty*>(Prop) != nullptr;
  }
  bool RequiresSeparators() const override { return true; }
};

// Never registered: used only when a property model names it.
class TNamedOnlyEditor : public TRecordingPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TNamedOnlyEditor() = default;
  bool HandlesProperty(const QMetaProperty& /*PropInfo*/, TProperty* /*Prop*/) const override { return false; }
};

class TRecordingEditor : public TObjectEditor {
public:
  // Mutable because the overrides that write to it are const. Lines are only appended, so their
  // order is the order of the calls.
  mutable QStringList Log;
  // Throws from CreatePages when set.
  bool FailPages = false;
  // What the modal form does: gets the runtime, answers the modal result.
  std::function<bool(TObjectEditorHelper*)> OnShow;

  void CreatePageList(QObject* /*Container*/, TObjectEditorHelper* /*EditorHelper*/) const override {
    Log.append(QStringLiteral("page list"));
  }
  void ClearContainer(QObject* Container) const override { qDeleteAll(Container->children()); }
  QObject* CreatePropertyRow(QObject* Group, TProperty* Prop, TPropertyEditorClass EditorClass,
                             TObjectEditorHelper* /*EditorHelper*/) const override {
    // Produces, for example, "row Alpha TRecordingPropertyEditor": the property and the editor
    // class picked for it.
    Log.append(
        QStringLiteral("row %1 %2").arg(Prop->Name(), QString::fromLatin1(EditorClass->metaObject()->className())));
    auto* row = new QObject(Group);
    row->setObjectName(QStringLiteral("row:") + Prop->Name());
    return row;
  }
  void CreatePages(QObject* Container, TObjectEditorHelper* EditorHelper, bool ShowTabs,
                   const IObjectEditorContextPtr& /*Context*/) const override {
    // Thrown before the loop, so a failed build has neither page containers nor page lines in the
    // log.
    if (FailPages)
      throw std::runtime_error("pages failed");
    // Iterates by reference because the container is stored back into the helper's own page; with
    // a copy the assignment would be lost.
    for (TEditorPage& page : EditorHelper->Pages()) {
      auto* pageContainer = new QObject(Container);
      pageContainer->setObjectName(QStringLiteral("page:") + page.Name);
      page.Container = pageContainer;
      // A page named Main gives "page 'Main'", with " tab" added when tabs are shown. The quotes
      // keep an empty page name visible.
      Log.append(QStringLiteral("page '%1'%2").arg(page.Name, ShowTabs ? QStringLiteral(" tab") : QString()));
    }
  }
  QObject* CreateLabel(TProperty* Prop, QObject* Row, TObjectEditorHelper* /*EditorHelper*/) const override {
    auto* label = new QObject(Row);
    // The caption is kept as the object name, since a plain QObject has no text of its own.
    label->setObjectName(Prop->GetValue(QStringLiteral("Label")));
    Log.append(QStringLiteral("label ") + label->objectName());
    return label;
  }
  void AlignLabelList(const QList<QPointer<QObject>>& Labels) const override {
    // The size counts list entries, including pointers whose label has since been deleted.
    Log.append(QStringLiteral("align %1").arg(Labels.size()));
  }
  void SetContainerCaption(QObject* Container, TObjectViewModel* ViewModel) const override {
    // Stored as a dynamic property; a test reads it back with property("Caption").
    Container->setProperty("Caption", ViewModel->Title);
  }
  void ResizeFormContainer(QObject* /*Container*/, TObjectViewModel* /*ViewModel*/) const override {}
  void CreateButtons(QObject* /*Container*/, TObjectEditorHelper* /*EditorHelper*/, bool ShowOk, bool ShowCancel,
                     bool ShowApply, bool ShowReset) const override {
    // Four digits in the order OK, Cancel, Apply, Reset: a form with only the first two logs
    // "buttons 1100".
    Log.append(QStringLiteral("buttons %1%2%3%4")
                   .arg(int(ShowOk))
                   .arg(int(ShowCancel))
                   .arg(int(ShowApply))
                   .arg(int(ShowReset)));
  }
  QObject* CreateGroupContainer(QObject* PageContainer, const QString& GroupName, bool AlignToClient,
                                TObjectEditorHelper* /*EditorHelper*/) const override {
    Log.append(QStringLiteral("group '%1'%2").arg(GroupName, AlignToClient ? QStringLiteral(" client") : QString()));
    auto* group = new QObject(PageContainer);
    group->setObjectName(QStringLiteral("group:") + GroupName);
    return group;
  }
  // The container is passed on as the constructor argument. ShowFormContainer looks for the helper
  // among the form's direct children, so the helper has to sit directly under that container.
  TObjectEditorHelper* CreateHelper(QObject* Container) const override { return new TRecordingHelper(Container); }
  void AddSeparator(QObject* /*Group*/, TObjectEditorHelper* /*EditorHelper*/) const override {
    Log.append(QStringLiteral("separator"));
  }
  std::unique_ptr<QObject> CreateFormContainer(const QString& Name) const override {
    // The caller receives ownership, and the children created under the form go with it.
    auto form = std::make_unique<QObject>();
    form->setObjectName(Name);
    Log.append(QStringLiteral("form ") + Name);
    return form;
  }
  bool ShowFormContainer(QObject* Container) const override {
    // The search is limited to direct children, so helpers nested deeper are not picked up.
    // Without a callback the run answers false, as a cancelled dialog would.
    auto* helper = Container->findChild<TObjectEditorHelper*>(QString(), Qt::FindDirectChildrenOnly);
    return OnShow ? OnShow(helper) : false;
  }
};
