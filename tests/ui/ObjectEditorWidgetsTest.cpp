// The object editor on widgets, on the offscreen platform: forms built from view models, the runtime's
// buttons and Esc, the property editors, the field chooser, the object-list and radio editors.

#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "Button.h"
#include "CheckBox.h"
#include "ClipTools.h"
#include "ComboBox.h"
#include "Data.Identifier.h"
#include "Data.ObjectDataSet.h"
#include "Dialogs.h"
#include "Edit.h"
#include "Labels.h"
#include "ListBox.h"
#include "Memo.h"
#include "CheckListProperty.h"
#include "DirectoryNameProperty.h"
#include "FieldListProperty.h"
#include "PickListProperty.h"
#include "StringProperty.h"
#include "CheckListPropertyEditor.h"
#include "ColorPropertyEditor.h"
#include "FieldListPropertyEditor.h"
#include "IntegerPropertyEditor.h"
#include "ObjectEditorWidgetsModules.h"
#include "ObjectListPropertyEditor.h"
#include "RadioPropertyEditor.h"
#include "SelectFields.h"
#include "PageControl.h"
#include "RadioButton.h"
#include "SpinEdit.h"
#include "StandInListGrid.h"
#include "SQLEditor.h"
#include "System.Collections.h"
#include "System.NotifyProperty.h"
#include "System.Services.h"
#include "TreeList.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>
#include <gtest/gtest.h>

// A write of the current value returns before notifying: SetCount(3) on an object whose Count is 3
// does nothing. The stringized name must match the declared property, which it does as long as the
// macro's Name argument is the property's name.
#define WIDGET_SETTER(Type, Name, Field)                                                                                  \
  void Set##Name(const Type& Value) {                                                                                  \
    if (Field == Value)                                                                                                \
      return;                                                                                                          \
    Field = Value;                                                                                                     \
    NotifyPropertyChanged(QStringLiteral(#Name));                                                                      \
  }

namespace {

// The object edited by most tests. Its properties differ in type so that each leads to another
// kind of editor, and the getters let a test see exactly when an edit has reached the source.
class TWidgetEdit : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(QString Notes READ Notes WRITE SetNotes)
  Q_PROPERTY(TIdentString Ident READ Ident WRITE SetIdent)
  Q_PROPERTY(TColorValue Colour READ Colour WRITE SetColour)
  Q_PROPERTY(int Count READ Count WRITE SetCount)
  Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
  Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
  Q_PROPERTY(TStyles Styles READ Styles WRITE SetStyles)
  Q_PROPERTY(TMode Mode READ Mode WRITE SetMode)
  Q_PROPERTY(QString Choice READ Choice WRITE SetChoice)
  Q_PROPERTY(QStringList Fields READ Fields WRITE SetFields)

public:
  // Single bits, so a set reads as a sum: stA with stC is 5, and adding stB makes 7.
  enum TStyle { stA = 1, stB = 2, stC = 4 };
  Q_DECLARE_FLAGS(TStyles, TStyle)
  Q_FLAG(TStyles)
  enum TMode { mdOne, mdTwo, mdThree };
  Q_ENUM(TMode)

  Q_INVOKABLE explicit TWidgetEdit(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QString Text() const { return FText; }
  WIDGET_SETTER(QString, Text, FText)
  QString Notes() const { return FNotes; }
  WIDGET_SETTER(QString, Notes, FNotes)
  QString Ident() const { return FIdent; }
  WIDGET_SETTER(QString, Ident, FIdent)
  TColorValue Colour() const { return FColour; }
  WIDGET_SETTER(TColorValue, Colour, FColour)
  int Count() const { return FCount; }
  WIDGET_SETTER(int, Count, FCount)
  qint64 Big() const { return FBig; }
  WIDGET_SETTER(qint64, Big, FBig)
  bool Flag() const { return FFlag; }
  WIDGET_SETTER(bool, Flag, FFlag)
  TStyles Styles() const { return FStyles; }
  WIDGET_SETTER(TStyles, Styles, FStyles)
  TMode Mode() const { return FMode; }
  WIDGET_SETTER(TMode, Mode, FMode)
  QString Choice() const { return FChoice; }
  WIDGET_SETTER(QString, Choice, FChoice)
  QStringList Fields() const { return FFields; }
  WIDGET_SETTER(QStringList, Fields, FFields)

private:
  QString FText, FNotes, FIdent, FChoice;
  TColorValue FColour;
  int FCount = 0;
  qint64 FBig = 0;
  bool FFlag = false;
  TStyles FStyles;
  TMode FMode = mdOne;
  QStringList FFields;
};

// The element type of the edited lists. It has a registered view model for the suite, so a dialog
// for a single item can be opened as well as a grid of them.
class TListItem : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(int Size READ Size WRITE SetSize)

public:
  Q_INVOKABLE explicit TListItem(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QString Name() const { return FName; }
  WIDGET_SETTER(QString, Name, FName)
  bool Active() const { return FActive; }
  WIDGET_SETTER(bool, Active, FActive)
  int Size() const { return FSize; }
  WIDGET_SETTER(int, Size, FSize)

private:
  QString FName;
  bool FActive = false;
  // Deliberately not zero, so that a row which never received a Size can be told from one that was
  // given 0.
  int FSize = 7;
};

// Shares only Name with TListItem: Colour has no counterpart there, and Size and Active are
// missing here. That makes it the copy source for pasting between unlike classes.
class TOtherItem : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(QString Colour READ Colour WRITE SetColour)

public:
  Q_INVOKABLE explicit TOtherItem(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QString Name() const { return FName; }
  WIDGET_SETTER(QString, Name, FName)
  QString Colour() const { return FColour; }
  WIDGET_SETTER(QString, Colour, FColour)

private:
  QString FName, FColour;
};

class TListOwner : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(TDroqObjectListBase* Items READ Items)

public:
  Q_INVOKABLE explicit TListOwner(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  // Hands out a borrowed pointer. The list belongs to the owner object and is valid only as long
  // as that lives.
  TDroqObjectListBase* Items() const { return FItems.get(); }
  // Public, so tests can add and read typed items directly, without going through the property.
  std::unique_ptr<TDroqObjectList<TListItem>> FItems = std::make_unique<TDroqObjectList<TListItem>>();
};

class TOtherOwner : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(TDroqObjectListBase* Items READ Items)

public:
  Q_INVOKABLE explicit TOtherOwner(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  TDroqObjectListBase* Items() const { return FItems.get(); }
  std::unique_ptr<TDroqObjectList<TOtherItem>> FItems = std::make_unique<TDroqObjectList<TOtherItem>>();
};

class TListItemViewModel : public TObjectViewModel {
  Q_OBJECT
public:
  // Invokable so that the registry can create the model from its class alone. The order of the Add
  // calls is the order of the properties.
  Q_INVOKABLE TListItemViewModel() {
    Add<TStringProperty>(QStringLiteral("Name"), QStringLiteral("Label=Name"));
    Add<TProperty>(QStringLiteral("Active"), QStringLiteral("Label=Active"));
    Add<TProperty>(QStringLiteral("Size"), QStringLiteral("Label=Size"));
  }
  // Ties the model to TListItem; this is the class it is registered for.
  const QMetaObject* SourceClassType() const override { return &TListItem::staticMetaObject; }
};

// A context whose view model the test fills.
class TWidgetContext : public TObjectEditorContext {
public:
  std::function<void(TObjectViewModel&)> Fill;
  bool ShowButtons = true;
  // The number of text lines reserved for validation messages.
  int Rows = 0;
  std::function<void(QObject*, QStringList&)> OnValidate;
  // The class the filled view model is for; others get their registered one.
  const QMetaObject* For = nullptr;
  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override {
    // Declining with null matters for nested dialogs. When a list owner is being edited, For is
    // the owner's class, so a request for TListItem gets null here and its registered view model
    // is used instead of the owner's Fill.
    if (!Fill || (For && SourceClass != For))
      return nullptr;
    auto viewModel = std::make_unique<TObjectViewModel>();
    // One switch drives all three buttons, so a view either has the full set or none of them.
    viewModel->ShowOkButton = viewModel->ShowCancelButton = viewModel->ShowApplyButton = ShowButtons;
    (void)SourceClass;
    Fill(*viewModel);
    return viewModel;
  }
  int GetValidatorRows() override { return Rows; }
  void Validate(QObject* Source, QStringList& Errors) override {
    // Cleared first, because messages from the previous round would otherwise stay after the
    // mistake was corrected.
    Errors.clear();
    if (OnValidate)
      OnValidate(Source, Errors);
  }
};

// Runs Action on the modal window once the modal loop runs.
void OnModal(std::function<void(QWidget*)> Action) {
  // The call that opens the dialog blocks, so OnModal has to be called before it; the zero timer
  // then fires inside the dialog's own event loop. If no modal window is active yet, the action
  // queues itself again for the next turn. Action is captured by value because OnModal has
  // returned by the time it runs.
  QTimer::singleShot(0, [Action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      OnModal(Action);
      return;
    }
    Action(modal);
  });
}

// Searches the whole subtree. A missing object records a failure with its name but does not end
// the test, and the result is then null.
template <class T> T* Find(QObject* Root, const QString& Name) {
  T* found = Root->findChild<T*>(Name);
  EXPECT_NE(found, nullptr) << Name.toStdString();
  return found;
}

// Starts the modules once for the whole suite, and gives each test a fresh error list and a
// container of its own.
class ObjectEditorWidgetsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // A main form gives the guide measured metrics.
    MainForm = new QWidget();
    // The guide needs the form before CheckModified, which is where its metrics are brought up to
    // date; the layout tests compare against those numbers.
    GetUxGuide()->SetMainForm(MainForm);
    GetUxGuide()->CheckModified();
    PropertyConvertersModuleStart();
    PropertyBindingModuleStart();
    ObjectEditorModulesStart();
    DialogsModuleStart();
    ObjectEditorWidgetsModulesStart();
    RegisterObjectViewModel<TListItemViewModel>();
  }
  static void TearDownTestSuite() {
    // Taken down in the reverse order of the start, beginning with the view model that was
    // registered last.
    UnregisterObjectViewModel(&TListItemViewModel::staticMetaObject);
    ObjectEditorWidgetsModulesStop();
    DialogsModuleStop();
    ObjectEditorModulesStop();
    PropertyBindingModuleStop();
    PropertyConvertersModuleStop();
    // The guide lets go of the form before it is deleted, so it is never left pointing at a
    // destroyed widget.
    GetUxGuide()->SetMainForm(nullptr);
    delete MainForm;
  }
  static inline QWidget* MainForm = nullptr;
  void SetUp() override {
    Errors.clear();
    // Errors that would otherwise be shown to a user are collected as text. The handler captures
    // this, so TearDown has to remove it before the fixture is destroyed.
    SetExceptionHandler([this](std::exception_ptr E) {
      try {
        // Rethrown only to find out its type. Exception is tried first, so that its text comes
        // from Message().
        std::rethrow_exception(E);
      } catch (const Exception& e) {
        Errors.append(e.Message());
      } catch (const std::exception& e) {
        Errors.append(QString::fromUtf8(e.what()));
      }
    });
  }
  void TearDown() override { SetExceptionHandler(nullptr); }

  // An embedded view of Source's class, built into a fresh container.
  TWidgetHelper* Build(const QMetaObject* Class, const std::shared_ptr<TWidgetContext>& Context) {
    // Replacing the container deletes the previous one with its widgets, so pointers taken from an
    // earlier Build must not be used after this line.
    Container = std::make_unique<QWidget>();
    Container->resize(600, 500);
    // Limits Fill to this class. Build therefore writes to the context, and a context reused for
    // another class would change its target.
    Context->For = Class;
    auto* helper =
        static_cast<TWidgetHelper*>(TObjectEditor::EditorClass()->MakeObjectView(Class, Container.get(), Context));
    return helper;
  }

  // Returned as a shared pointer to the concrete type, so a test can still set validators or
  // AcceptSameValue before it calls Build.
  static std::shared_ptr<TWidgetContext> Context(std::function<void(TObjectViewModel&)> Fill, bool Buttons = true) {
    auto context = std::make_shared<TWidgetContext>();
    context->Fill = std::move(Fill);
    context->ShowButtons = Buttons;
    return context;
  }

  // Messages passed to the exception handler during the current test, in order.
  QStringList Errors;
  std::unique_ptr<QWidget> Container;
};

// Three cases separate two conditions: the page list needs both ShowList and a second page, while
// the tab bar depends on the number of pages alone.
TEST_F(ObjectEditorWidgetsTest, PageListOnlyWithShowListAndSeveralPages) {
  struct TCase {
    bool ShowList;
    QString SecondPage;
    bool Expected;
  };
  for (const TCase& c : {TCase{true, QStringLiteral("Two"), true}, TCase{true, QString(), false},
                         TCase{false, QStringLiteral("Two"), false}}) {
    auto context = Context([&](TObjectViewModel& V) {
      V.ShowList = c.ShowList;
      V.Add<TStringProperty>(QStringLiteral("Text"), QStringLiteral("Label=Text,Page=One"));
      // An empty SecondPage puts Count on page One next to Text, which leaves the view with a
      // single page.
      V.Add<TProperty>(QStringLiteral("Count"),
                       QStringLiteral("Label=Count,Page=") + (c.SecondPage.isEmpty() ? "One" : c.SecondPage));
    });
    TWidgetHelper* helper = Build(&TWidgetEdit::staticMetaObject, context);
    EXPECT_EQ(Container->findChild<TDroqTreeList*>() != nullptr, c.Expected);
    // The container is never shown, so isVisible() would be false in all cases. isVisibleTo asks
    // whether the bar would appear if its page control did.
    EXPECT_EQ(helper->PageControl->tabBar()->isVisibleTo(helper->PageControl), c.SecondPage.size() > 0);
  }
}

TEST_F(ObjectEditorWidgetsTest, LabelsOneWidthClientRowFillsAndGuideChangeRelays) {
  auto context = Context([](TObjectViewModel& V) {
    // The labels differ strongly in length on purpose: if each were sized to its own text, the
    // equal widths checked below could not come about.
    V.Add<TStringProperty>(QStringLiteral("Text"), QStringLiteral("Label=T"));
    V.Add<TProperty>(QStringLiteral("Count"), QStringLiteral("Label=A much longer label"));
    V.Add<TStringProperty>(QStringLiteral("Notes"), QStringLiteral("Label=Notes,MultiLine=True,AlignToClient=True"));
  });
  TWidgetHelper* helper = Build(&TWidgetEdit::staticMetaObject, context);
  const QList<TDroqLabel*> labels = Container->findChildren<TDroqLabel*>(QRegularExpression(QStringLiteral("^lbl")));
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(AssignedAlignSize(labels[0]), AssignedAlignSize(labels[1]));
  EXPECT_EQ(AssignedAlignSize(labels[1]), AssignedAlignSize(labels[2]));
  // The common width has to come from the longest caption, so it must exceed even a part of that
  // caption.
  EXPECT_GT(AssignedAlignSize(labels[0]), labels[0]->fontMetrics().horizontalAdvance(QStringLiteral("A much longer")));

  QWidget* textRow = Find<QWidget>(Container.get(), QStringLiteral("rowText"));
  QWidget* notesRow = Find<QWidget>(Container.get(), QStringLiteral("rowNotes"));
  EXPECT_EQ(ControlAlign(notesRow), alClient);
  EXPECT_EQ(ControlAlign(textRow), alTop);
  // The group of the client row fills the page; the other rows keep their heights.
  EXPECT_EQ(ControlAlign(notesRow->parentWidget()), alClient);

  // A change of the guide runs every layout procedure again.
  SetAlignSize(textRow, 1);
  // The row has just been given a wrong size of 1. It can only get back to text box height plus
  // spacing if the layout procedures really run again.
  helper->UxGuideNotify()->ExecuteAll();
  const int rowHeight = AssignedAlignSize(textRow);
  EXPECT_EQ(rowHeight, GetUxGuide()->GetTextBoxHeight() + GetUxGuide()->GetSpacingRelatedControlsVert());
  // Made much taller than needed and then shown, so that there is spare height to hand out; the
  // alignment takes effect once events are processed.
  Container->resize(600, 900);
  Container->show();
  QApplication::processEvents();
  // The spare height goes to the client row, while the top-aligned rows keep theirs.
  EXPECT_GT(notesRow->height(), 10 * rowHeight);
  EXPECT_GT(GetRequiredHeight(Container.get()), 2 * rowHeight);
  EXPECT_GE(GetRequiredWidth(Container.get()), 50 * GetUxGuide()->GetHorzBaseUnits());
}

// Covers the button states with and without AcceptSameValue, first in a form meant to be modal and
// then in an embedded view, where Cancel follows other rules.
TEST_F(ObjectEditorWidgetsTest, OkFollowsModifiedUnlessSameValueAccepted) {
  for (bool accept : {false, true}) {
    auto context = Context([](TObjectViewModel& V) { V.Add<TStringProperty>(QStringLiteral("Text"), QString()); });
    context->AcceptSameValue = accept;
    // A form container, unlike the plain widget used by Build, makes this a modal-style view. That
    // is why Cancel is enabled before anything has changed.
    auto form = TObjectEditor::EditorClass()->CreateFormContainer(QStringLiteral("TWidgetEdit_Editor"));
    auto* helper = static_cast<TWidgetHelper*>(
        TObjectEditor::EditorClass()->MakeObjectView(&TWidgetEdit::staticMetaObject, form.get(), context));
    TWidgetEdit source;
    helper->SetSource(&source);
    // With AcceptSameValue the unchanged object may be confirmed at once; without it OK waits for
    // a change. Apply waits for a change in both cases.
    EXPECT_EQ(helper->OkButton->isEnabled(), accept);
    EXPECT_TRUE(helper->CancelButton->isEnabled()) << "a modal form can always be cancelled";
    EXPECT_FALSE(helper->ApplyButton->isEnabled());
    Find<TDroqEdit>(form.get(), QStringLiteral("edtText"))->setText(QStringLiteral("x"));
    EXPECT_TRUE(helper->OkButton->isEnabled());
    EXPECT_TRUE(helper->ApplyButton->isEnabled());
    EXPECT_EQ(source.Text(), QString()) << "the source changes only on Apply";
  }
  // Embedded: Cancel only after a change.
  auto context = Context([](TObjectViewModel& V) { V.Add<TStringProperty>(QStringLiteral("Text"), QString()); });
  TWidgetHelper* helper = Build(&TWidgetEdit::staticMetaObject, context);
  TWidgetEdit source;
  helper->SetSource(&source);
  EXPECT_FALSE(helper->CancelButton->isEnabled());
  Find<TDroqEdit>(Container.get(), QStringLiteral("edtText"))->setText(QStringLiteral("x"));
  EXPECT_TRUE(helper->CancelButton->isEnabled());
  // In an embedded view there is no window to close, so cancelling drops the pending text and the
  // editor shows the source's empty value again.
  helper->CancelClick();
  EXPECT_EQ(Find<TDroqEdit>(Container.get(), QStringLiteral("edtText"))->text(), QString());
}

// An exception while applying must leave the dialog open with the typed text still in it, report
// the message once and leave the source alone. A second run then shows the normal path.
TEST_F(ObjectEditorWidgetsTest, FailedApplyKeepsTheDialogAndTheEdits) {
  auto context = Context([](TObjectViewModel& V) { V.Add<TStringProperty>(QStringLiteral("Text"), QString()); });
  TWidgetEdit source;
  int attempts = 0;
  bool stillOpen = false;
  QString kept;
  // Queued before EditObject, which does not return until the dialog is closed.
  OnModal([&](QWidget* Form) {
    auto* helper = Form->findChild<TWidgetHelper*>();
    // Applying is routed to the handler below, which throws and so plays the part of a rejected
    // save.
    helper->CustomApplyChanges = true;
    QObject::connect(helper, &TObjectEditorHelper::OnApplyChanges, helper, [&](QObject*, QObject*, QObject*) {
      ++attempts;
      throw Exception(QStringLiteral("Name is taken"));
    });
    Form->findChild<TDroqEdit*>(QStringLiteral("edtText"))->setText(QStringLiteral("edited"));
    Form->findChild<TDroqButton*>(QStringLiteral("btnOK"))->click();
    // Gives a pending close the chance to happen, so that the visibility check below means
    // something.
    QApplication::processEvents();
    stillOpen = Form->isVisible();
    kept = Form->findChild<TDroqEdit*>(QStringLiteral("edtText"))->text();
    // OK did not close the form, so Cancel has to end the modal loop; otherwise EditObject would
    // not return.
    Form->findChild<TDroqButton*>(QStringLiteral("btnCancel"))->click();
  });
  EXPECT_FALSE(TObjectEditor::EditorClass()->EditObject(&source, context));
  // One attempt only: the click on OK tried to apply and the later Cancel did not.
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(kept, QStringLiteral("edited"));
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Name is taken")});
  EXPECT_EQ(source.Text(), QString());

  // A new dialog without the custom handler, so OK writes the text to the source and EditObject
  // answers true.
  OnModal([](QWidget* Form) {
    Form->findChild<TDroqEdit*>(QStringLiteral("edtText"))->setText(QStringLiteral("done"));
    Form->findChild<TDroqButton*>(QStringLiteral("btnOK"))->click();
  });
  EXPECT_TRUE(TObjectEditor::EditorClass()->EditObject(&source, context));
  EXPECT_EQ(source.Text(), QStringLiteral("done"));
}

TEST_F(ObjectEditorWidgetsTest, ValidatorMessagesShowAndDisableOk) {
  auto context = Context([](TObjectViewModel& V) { V.Add<TStringProperty>(QStringLiteral("Text"), QString()); });
  context->Rows = 3;
  // With unchanged values accepted, a disabled OK can only be the work of the validator.
  context->AcceptSameValue = true;
  context->OnValidate = [](QObject* Source, QStringList& Errors) {
    // The object passed in holds the pending edits: typing "x" clears the message although nothing
    // has been applied. An empty Text gives one message, any other text gives none.
    if (Source->property("Text").toString().isEmpty())
      Errors.append(QStringLiteral("Text is required"));
  };
  TWidgetHelper* helper = Build(&TWidgetEdit::staticMetaObject, context);
  auto* memo = Find<TDroqMemo>(Container.get(), QStringLiteral("mmoValidator"));
  // The memo's height is set by a layout procedure, so these run once before it is compared with
  // three text lines.
  helper->UxGuideNotify()->ExecuteAll();
  EXPECT_EQ(AssignedAlignSize(memo), 3 * GetUxGuide()->GetTextBoxHeight());
  TWidgetEdit source;
  helper->SetSource(&source);
  EXPECT_EQ(memo->Text(), QStringLiteral("Text is required"));
  // isHidden reports the explicit state of the memo itself, which works although the container was
  // never shown.
  EXPECT_FALSE(memo->isHidden());
  EXPECT_FALSE(helper->OkButton->isEnabled());
  Find<TDroqEdit>(Container.get(), QStringLiteral("edtText"))->setText(QStringLiteral("x"));
  EXPECT_TRUE(memo->isHidden());
  EXPECT_TRUE(helper->OkButton->isEnabled());
}

// Cancel works from the inside out: an open drop-down or an active cell edit takes the first call,
// and only a call with neither of them open cancels the changes. The counter tells the two apart.
TEST_F(ObjectEditorWidgetsTest, EscClosesAnOpenListOrACellEditFirst) {
  auto context = Context([](TObjectViewModel& V) {
    auto* mode = V.Add<TPickListProperty>(QStringLiteral("Mode"), QString());
    mode->SetItems({QStringLiteral("mdOne"), QStringLiteral("mdTwo"), QStringLiteral("mdThree")});
    mode->SetEditorType(TPickListProperty::plDropDownList);
  });
  TWidgetHelper* helper = Build(&TWidgetEdit::staticMetaObject, context);
  int cancels = 0;
  QObject::connect(helper, &TObjectEditorHelper::OnCancelChanges, helper, [&] { ++cancels; });
  TWidgetEdit source;
  helper->SetSource(&source);
  // The drop-down list can only open on a visible combo box.
  Container->show();
  auto* combo = Find<TDroqComboBox>(Container.get(), QStringLiteral("cmbMode"));
  combo->showPopup();
  ASSERT_TRUE(combo->IsDroppedDown());
  // Closes the list and nothing else, so the counter stays at 0; the same call a few lines on
  // finds no open list and raises it to 1.
  helper->CancelClick();
  EXPECT_EQ(cancels, 0);
  QApplication::processEvents();
  EXPECT_FALSE(combo->view()->isVisible());
  helper->CancelClick();
  EXPECT_EQ(cancels, 1);

  // A cell being edited in a grid.
  auto listContext = Context([](TObjectViewModel& V) { V.Add<TProperty>(QStringLiteral("Items"), QString()); }, false);
  // Replaces the first container, so the combo and the first helper are gone from here on. The
  // counter keeps its value of 1.
  TWidgetHelper* listHelper = Build(&TListOwner::staticMetaObject, listContext);
  QObject::connect(listHelper, &TObjectEditorHelper::OnCancelChanges, listHelper, [&] { ++cancels; });
  TListOwner owner;
  owner.FItems->Add(new TListItem());
  listHelper->SetSource(&owner);
  Container->show();
  auto* grid = Container->findChild<TStandInListGrid*>();
  ASSERT_NE(grid, nullptr);
  QApplication::processEvents();
  ASSERT_EQ(grid->model()->rowCount(), 1);
  ASSERT_GE(grid->model()->columnCount(), 2);
  // Takes the second column of the only row; the check above makes sure that it exists.
  const QModelIndex cell = grid->model()->index(0, 1);
  grid->setCurrentIndex(cell);
  grid->edit(cell);
  QApplication::processEvents();
  // Held in a QPointer because the grid may destroy the cell editor when editing ends. The last
  // check accepts a deleted editor as well as a hidden one.
  QPointer<QWidget> editor = QApplication::focusWidget();
  ASSERT_NE(editor.data(), nullptr);
  // Proves that the focus really is in a cell editor of this grid; without that the cancel below
  // would test nothing.
  ASSERT_TRUE(grid->isAncestorOf(editor));
  listHelper->CancelClick();
  QApplication::processEvents();
  EXPECT_EQ(cancels, 1) << "only the cell edit ends";
  EXPECT_TRUE(editor.isNull() || !editor->isVisible());
}

// The editor is chosen by property type together with the attributes, and the prefix of the
// control's name (edt, mmo, clb, spn, chk) shows which one was taken.
TEST_F(ObjectEditorWidgetsTest, EachPropertyGetsItsEditor) {
  auto context = Context([](TObjectViewModel& V) {
    V.Add<TStringProperty>(QStringLiteral("Text"), QString());
    V.Add<TStringProperty>(QStringLiteral("Notes"), QStringLiteral("MultiLine=True"));
    // The same attribute gives Notes a memo, but an identifier property with it is left without a
    // row.
    V.Add<TStringProperty>(QStringLiteral("Ident"), QStringLiteral("MultiLine=True"));
    V.Add<TProperty>(QStringLiteral("Colour"), QString());
    // One bad limit and one good one: Min falls back to the smallest int while Max still becomes
    // 50, so each is read on its own.
    V.Add<TProperty>(QStringLiteral("Count"), QStringLiteral("Min=abc,Max=50"));
    V.Add<TProperty>(QStringLiteral("Big"), QString());
    V.Add<TProperty>(QStringLiteral("Flag"), QStringLiteral("Caption=Enabled"));
  });
  Build(&TWidgetEdit::staticMetaObject, context);
  EXPECT_NE(Container->findChild<TDroqEdit*>(QStringLiteral("edtText")), nullptr);
  EXPECT_NE(Container->findChild<TDroqMemo*>(QStringLiteral("mmoNotes")), nullptr);
  EXPECT_EQ(Container->findChild<QWidget*>(QStringLiteral("rowIdent")), nullptr) << "no editor takes it";
  EXPECT_NE(Container->findChild<TColorBox*>(QStringLiteral("clbColour")), nullptr);
  auto* spin = Find<TDroqSpinEdit>(Container.get(), QStringLiteral("spnCount"));
  EXPECT_EQ(spin->minimum(), INT_MIN) << "Min=abc is not a number";
  EXPECT_EQ(spin->maximum(), 50);
  // A 64-bit property gets a spin edit of its own, as its values need not fit an int.
  EXPECT_NE(Container->findChild<TDroqInt64SpinEdit*>(QStringLiteral("spnBig")), nullptr);
  EXPECT_EQ(Find<TDroqCheckBox>(Container.get(), QStringLiteral("chkFlag"))->text(), QStringLiteral("Enabled"));
}

// The same view is built twice. The writable pass checks both directions, from source to controls
// and back; the read-only pass checks the display and the locked state.
TEST_F(ObjectEditorWidgetsTest, EditorsWriteBackAndHonourReadOnly) {
  for (bool readOnly : {false, true}) {
    // In the writable pass this is empty, so the attributes of Notes end in a bare comma, which
    // must be accepted.
    const QString ro = readOnly ? QStringLiteral("ReadOnly=True") : QString();
    auto context = Context(
        [&](TObjectViewModel& V) {
          V.Add<TStringProperty>(QStringLiteral("Text"), ro);
          V.Add<TStringProperty>(QStringLiteral("Notes"), QStringLiteral("MultiLine=True,") + ro);
          V.Add<TProperty>(QStringLiteral("Colour"), ro);
          V.Add<TProperty>(QStringLiteral("Count"), ro);
          V.Add<TProperty>(QStringLiteral("Big"), ro);
          V.Add<TProperty>(QStringLiteral("Flag"), ro);
          auto* mode = V.Add<TPickListProperty>(QStringLiteral("Mode"), ro);
          // The items are the enumerator names, in declaration order, so the combo's index equals
          // the enum value: mdThree is index 2.
          mode->SetItems({QStringLiteral("mdOne"), QStringLiteral("mdTwo"), QStringLiteral("mdThree")});
          mode->SetEditorType(TPickListProperty::plDropDownList);
          auto* choice = V.Add<TPickListProperty>(QStringLiteral("Choice"), ro);
          choice->SetItems({QStringLiteral("alpha"), QStringLiteral("beta")});
          // plDropDown gives an editable combo that takes free text, while the plDropDownList
          // above only allows the listed items.
          choice->SetEditorType(TPickListProperty::plDropDown);
        },
        false);
    TWidgetHelper* helper = Build(&TWidgetEdit::staticMetaObject, context);
    TWidgetEdit source;
    source.SetCount(3);
    // Larger than the int maximum of 2147483647, so a conversion through int anywhere on the way
    // would show.
    source.SetBig(Q_INT64_C(5000000000));
    source.SetMode(TWidgetEdit::mdThree);
    source.SetColour(TColorValue(RGBColor(1, 2, 3)));
    // Differs from the item "beta" only in case. The combo must show the source's own spelling and
    // not swap in the item's.
    source.SetChoice(QStringLiteral("BETA"));
    helper->SetSource(&source);
    auto* text = Find<TDroqEdit>(Container.get(), QStringLiteral("edtText"));
    auto* memo = Find<TDroqMemo>(Container.get(), QStringLiteral("mmoNotes"));
    auto* colour = Find<TColorBox>(Container.get(), QStringLiteral("clbColour"));
    auto* count = Find<TDroqSpinEdit>(Container.get(), QStringLiteral("spnCount"));
    auto* big = Find<TDroqInt64SpinEdit>(Container.get(), QStringLiteral("spnBig"));
    auto* flag = Find<TDroqCheckBox>(Container.get(), QStringLiteral("chkFlag"));
    auto* mode = Find<TDroqComboBox>(Container.get(), QStringLiteral("cmbMode"));
    auto* choice = Find<TDroqComboBox>(Container.get(), QStringLiteral("cmbChoice"));
    // The source shows.
    EXPECT_EQ(count->value(), 3);
    EXPECT_EQ(big->Value(), Q_INT64_C(5000000000));
    EXPECT_EQ(mode->currentIndex(), 2);
    EXPECT_EQ(colour->Selected(), TColorValue(RGBColor(1, 2, 3)));
    EXPECT_EQ(choice->currentText(), QStringLiteral("BETA"));
    EXPECT_FALSE(mode->isEditable());
    EXPECT_TRUE(choice->isEditable());
    // Text and spin edits are made read-only, while the colour box, the check box and the
    // drop-down list are disabled instead. The write-back part is skipped in this pass.
    if (readOnly) {
      EXPECT_TRUE(text->isReadOnly());
      EXPECT_TRUE(memo->isReadOnly());
      EXPECT_TRUE(count->isReadOnly());
      EXPECT_TRUE(big->isReadOnly());
      EXPECT_FALSE(colour->isEnabled());
      EXPECT_FALSE(flag->isEnabled());
      EXPECT_FALSE(mode->isEnabled());
      continue;
    }
    // And changes come back.
    text->setText(QStringLiteral("t"));
    memo->SetText(QStringLiteral("line 1\nline 2"));
    colour->SetSelected(TColorValue(clNone));
    count->setValue(9);
    big->SetValue(Q_INT64_C(-6000000000));
    flag->click();
    mode->setCurrentIndex(1);
    // Not one of the items; an editable combo passes the text on as typed.
    choice->SetText(QStringLiteral("gamma"));
    // The view was built without buttons, so each edit is in the source as soon as it is made,
    // with no Apply in between.
    EXPECT_EQ(source.Text(), QStringLiteral("t"));
    EXPECT_EQ(source.Notes(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(source.Colour(), TColorValue(clNone));
    EXPECT_EQ(source.Count(), 9);
    EXPECT_EQ(source.Big(), Q_INT64_C(-6000000000));
    EXPECT_TRUE(source.Flag());
    EXPECT_EQ(source.Mode(), TWidgetEdit::mdTwo);
    EXPECT_EQ(source.Choice(), QStringLiteral("gamma"));
  }
}

// Checks both directions of the conversion, so a colour can pass through a plain number and come
// back unchanged.
TEST_F(ObjectEditorWidgetsTest, ColourIsStoredAsANumber) {
  QVariant value = QVariant::fromValue(TColorValue(RGBColor(10, 20, 30)));
  ASSERT_TRUE(value.canConvert<int>());
  EXPECT_EQ(value.toInt(), RGBColor(10, 20, 30));
  QVariant back(RGBColor(1, 1, 1));
  // Converts the variant in place, from the number it was made with to a colour value.
  ASSERT_TRUE(back.convert(QMetaType::fromType<TColorValue>()));
  EXPECT_EQ(back.value<TColorValue>(), TColorValue(RGBColor(1, 1, 1)));
}

TEST_F(ObjectEditorWidgetsTest, CheckListShowsTheSetAsBoxes) {
  auto context = Context(
      [](TObjectViewModel& V) {
        // The items are listed in the order of their bits, so box 0 stands for 1, box 1 for 2 and
        // box 2 for 4.
        V.Add<TCheckListProperty>(QStringLiteral("Styles"), QString())
            ->SetItems({QStringLiteral("stA"), QStringLiteral("stB"), QStringLiteral("stC")});
      },
      false);
  TWidgetHelper* helper = Build(&TWidgetEdit::staticMetaObject, context);
  TWidgetEdit source;
  // 1 + 4 = 5, so the first and third boxes are checked and the middle one is not. Clicking the
  // middle one adds 2, and the source then holds 7.
  source.SetStyles(TWidgetEdit::TStyles(TWidgetEdit::stA) | TWidgetEdit::stC);
  helper->SetSource(&source);
  // The runtime of a property editor is found below the form's helper and not among the widgets.
  auto* runtime = helper->findChild<TCheckListHelper*>();
  ASSERT_NE(runtime, nullptr);
  ASSERT_EQ(runtime->CheckBoxes.size(), 3);
  EXPECT_TRUE(runtime->CheckBoxes[0]->isChecked());
  EXPECT_FALSE(runtime->CheckBoxes[1]->isChecked());
  EXPECT_TRUE(runtime->CheckBoxes[2]->isChecked());
  EXPECT_EQ(runtime->Value(), 5);
  runtime->CheckBoxes[1]->click();
  EXPECT_EQ(int(source.Styles()), 7);
}

// Follows a field list from its display text through the chooser and back into the source.
TEST_F(ObjectEditorWidgetsTest, FieldListReadsQuotedOnceAndChoosesFields) {
  auto context = Context(
      [](TObjectViewModel& V) {
        auto* fields = V.Add<TFieldListProperty>(QStringLiteral("Fields"), QStringLiteral("Label=Columns"));
        // The choices come from a callback and not from a fixed list, so the editor can ask for
        // them when it needs them.
        fields->OnGetItems = [](QObject*, QObject*, QStringList& Items) {
          Items = {QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")};
        };
      },
      false);
  TWidgetHelper* helper = Build(&TWidgetEdit::staticMetaObject, context);
  TWidgetEdit source;
  // The middle entry already carries its quotes. Quoting it a second time would change the name,
  // so only the other two get brackets.
  source.SetFields({QStringLiteral("a"), QStringLiteral("\"b c\""), QStringLiteral("d")});
  helper->SetSource(&source);
  auto* edit = Find<TDroqEdit>(Container.get(), QStringLiteral("edtFields"));
  // The configured pair is the brackets; an entry already quoted stays as it is.
  EXPECT_EQ(edit->text(), QStringLiteral("[a], \"b c\", [d]"));
  EXPECT_TRUE(edit->isReadOnly());

  QString caption;
  // The hook is given the chooser's form and does what a user would do. It has to be in place
  // before Choose opens the form.
  SetSelectFieldsHook([&](TfrmSelectFields* Form) {
    caption = Form->windowTitle();
    Form->btnRemoveAllClick();
    // After everything is removed the available list is a, b c, d. Row 2 is therefore d and row 0
    // is a, and the result keeps this order of picking, not the order of the list.
    Form->lbAvailableFields->setCurrentRow(2);
    Form->btnAddClick();
    Form->lbAvailableFields->setCurrentRow(0);
    Form->btnAddClick();
    Form->btnOK->click();
  });
  auto* runtime = helper->findChild<TFieldListHelper*>();
  runtime->Choose();
  // Removed straight away, since the hook refers to local variables of this test.
  SetSelectFieldsHook(nullptr);
  // Built from the Label attribute, "Columns", not from the property name.
  EXPECT_EQ(caption, QStringLiteral("Select Columns"));
  EXPECT_EQ(source.Fields(), (QStringList{QStringLiteral("d"), QStringLiteral("a")}));
  EXPECT_EQ(edit->text(), QStringLiteral("[d], [a]"));
}

TEST_F(ObjectEditorWidgetsTest, FieldChooserMapsBackByFieldName) {
  const QStringList names{QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")};
  // Two fields share the caption "Name" and a third differs only in case, so a caption is not
  // enough to tell which field was picked.
  const QStringList display{QStringLiteral("Name"), QStringLiteral("Name"), QStringLiteral("NAME")};
  // One known field and one that is not in the list; the unknown one must not come back in the
  // result.
  QStringList selected{QStringLiteral("f2"), QStringLiteral("gone")};
  QStringList offered;
  SetSelectFieldsHook([&](TfrmSelectFields* Form) {
    offered = Form->lbAvailableFields->Items();
    EXPECT_EQ(Form->lbSelectedFields->count(), 1) << "an unknown name is dropped";
    // With a single selected row there is nothing above it to move past, so the button is off as
    // well.
    EXPECT_FALSE(Form->btnMoveUp->isEnabled());
    Form->btnAddAllClick();
    EXPECT_FALSE(Form->btnAdd->isEnabled());
    EXPECT_FALSE(Form->btnAddAll->isEnabled());
    Form->btnOK->click();
  });
  EXPECT_TRUE(SelectFields(names, display, selected, QStringLiteral("Select fields")));
  // f2 is already selected, so the captions offered are those of f1 and f3. Both stay, although
  // they differ from each other only in case.
  EXPECT_EQ(offered, (QStringList{QStringLiteral("Name"), QStringLiteral("NAME")}));
  // Each caption leads back to its own field: f1 is added and not f2 again, despite the equal
  // caption.
  EXPECT_EQ(selected, (QStringList{QStringLiteral("f2"), QStringLiteral("f1"), QStringLiteral("f3")}));

  // Remove the last entry, reorder; then Cancel leaves Selected.
  SetSelectFieldsHook([&](TfrmSelectFields* Form) {
    // Row 2 is f3. Once the last row is removed the selection falls to the new last row, 1, and
    // moving that row up takes the selection to 0.
    Form->lbSelectedFields->setCurrentRow(2);
    Form->btnRemoveClick();
    EXPECT_EQ(Form->lbSelectedFields->currentRow(), 1);
    Form->btnMoveUpClick();
    EXPECT_EQ(Form->lbSelectedFields->currentRow(), 0);
    Form->btnCancel->click();
  });
  const QStringList before = selected;
  // The removal and the move were made in the form only; cancelling answers false and leaves the
  // caller's list as it was.
  EXPECT_FALSE(SelectFields(names, display, selected, QStringLiteral("Select fields")));
  SetSelectFieldsHook(nullptr);
  EXPECT_EQ(selected, before);
}

TEST_F(ObjectEditorWidgetsTest, RadioGroupChecksFirstForUnknownAndWritesOnlyOnClick) {
  auto context = Context(
      [](TObjectViewModel& V) {
        auto* choice = V.Add<TPickListProperty>(QStringLiteral("Choice"), QString());
        choice->SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // One caption fewer than there are items: the third button falls back to showing its item,
        // "c".
        choice->SetDisplayValues({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        auto* mode = V.Add<TPickListProperty>(QStringLiteral("Mode"), QStringLiteral("ReadOnly=True"));
        mode->SetItems({QStringLiteral("mdOne"), QStringLiteral("mdTwo"), QStringLiteral("mdThree")});
      },
      false);
  TWidgetHelper* helper = Build(&TWidgetEdit::staticMetaObject, context);
  TWidgetEdit source;
  // Matches no item. The first button is shown as checked, but the source must keep the unknown
  // text until someone clicks.
  source.SetChoice(QStringLiteral("unknown"));
  source.SetMode(TWidgetEdit::mdTwo);
  helper->SetSource(&source);
  const QList<TRadioGroupHelper*> radios = helper->findChildren<TRadioGroupHelper*>();
  ASSERT_EQ(radios.size(), 2);
  // Told apart by property name, so the test does not depend on the order in which the helpers are
  // found.
  TRadioGroupHelper* choice = radios[0]->PropertyName == QStringLiteral("Choice") ? radios[0] : radios[1];
  TRadioGroupHelper* mode = choice == radios[0] ? radios[1] : radios[0];
  EXPECT_EQ(choice->FButtons.Items(0)->text(), QStringLiteral("Alpha"));
  EXPECT_EQ(choice->FButtons.Items(2)->text(), QStringLiteral("c"));
  EXPECT_EQ(choice->Index(), 0);
  EXPECT_EQ(source.Choice(), QStringLiteral("unknown")) << "nothing written without a click";
  // The item is written, not the caption. This is the first point at which the source changes.
  choice->FButtons.Items(2)->click();
  EXPECT_EQ(source.Choice(), QStringLiteral("c"));
  EXPECT_EQ(mode->Index(), 1);
  // A read-only group shows its value, here index 1 for mdTwo, but its buttons cannot be clicked.
  EXPECT_FALSE(mode->FButtons.Items(0)->isEnabled());

  // A group without buttons answers -1 and an empty value, and setting a value on it has no
  // effect.
  TRadioGroupHelper empty;
  EXPECT_EQ(empty.Index(), -1);
  EXPECT_EQ(empty.Value(), QString());
  empty.SetValue(QStringLiteral("x"));
  EXPECT_EQ(empty.Index(), -1);
}

// Adds the list editor to the fixture. Each BuildList replaces the container and points List at
// the new editor, so a test has to go through List again after every build.
class ObjectListTest : public ObjectEditorWidgetsTest {
protected:
  TWidgetHelper* BuildList(QObject* Owner, const QString& Attributes) {
    // The attributes are captured by value because the lambda is stored in the context and runs
    // later, during Build.
    auto context =
        Context([Attributes](TObjectViewModel& V) { V.Add<TProperty>(QStringLiteral("Items"), Attributes); }, false);
    // The class is taken from the object itself, so the same function serves both owner classes.
    TWidgetHelper* helper = Build(Owner->metaObject(), context);
    helper->SetSource(Owner);
    List = helper->findChild<TListPropertyHelper*>();
    EXPECT_NE(List, nullptr);
    return helper;
  }
  static QStringList Names(const TListOwner& Owner) {
    QStringList names;
    for (int i = 0; i < Owner.FItems->Count(); ++i)
      names.append(Owner.FItems->Items(i)->Name());
    return names;
  }
  TListPropertyHelper* List = nullptr;
};

// Goes through the button states with no rows, with matching data on the clipboard, and with the
// optional features switched off.
TEST_F(ObjectListTest, EmptyListEnablesOnlyAddAndInsert) {
  TListOwner owner;
  BuildList(&owner, QStringLiteral("Sortable=True,AllowCopyPaste=True"));
  // Paste depends on the clipboard, which is shared by the whole application, so whatever earlier
  // tests left there has to go.
  QApplication::clipboard()->clear();
  List->UpdateButtons();
  EXPECT_TRUE(List->FAddButton->isEnabled());
  EXPECT_TRUE(List->FInsertButton->isEnabled());
  for (TDroqButton* b : {List->FDeleteButton.data(), List->FModifyButton.data(), List->FCopyButton.data(),
                         List->FMoveUpButton.data(), List->FMoveDownButton.data(), List->FPasteButton.data()})
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  auto mime = std::make_unique<QMimeData>();
  // One byte is enough here, because the button follows the presence of the format and not its
  // content.
  mime->setData(ClipboardFormatMimeType(RegisterClipboardFormat(QStringLiteral("DROQ_TObject_0"))), QByteArray(1, 0));
  // The clipboard takes ownership of the data, hence release().
  QApplication::clipboard()->setMimeData(mime.release());
  List->UpdateButtons();
  EXPECT_TRUE(List->FPasteButton->isEnabled());
  EXPECT_EQ(List->FClipboardFormat, RegisterClipboardFormat(QStringLiteral("DROQ_TObject_0")));

  // Without the attributes: no move, copy or paste buttons, and Copy and Paste do nothing.
  TListOwner plain;
  BuildList(&plain, QString());
  EXPECT_TRUE(List->FMoveUpButton->isHidden());
  EXPECT_TRUE(List->FCopyButton->isHidden());
  EXPECT_TRUE(List->FPasteButton->isHidden());
  // The clipboard still holds the matching format from above, so it is the missing attribute that
  // makes this call do nothing.
  List->PasteClick();
  EXPECT_EQ(plain.FItems->Count(), 0);
}

TEST_F(ObjectListTest, DownOnTheLastRowAddsThroughTheEditor) {
  TListOwner owner;
  BuildList(&owner, QString());
  // Queued first, because KeyDown opens the item's dialog and waits for it.
  OnModal([](QWidget* Form) { Form->findChild<TDroqButton*>(QStringLiteral("btnCancel"))->click(); });
  // Passed by pointer so that the handler can mark the key as used by setting it to 0. An empty
  // list counts as being on the last row.
  int key = Qt::Key_Down;
  List->KeyDown(nullptr, &key, Qt::NoModifier);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(owner.FItems->Count(), 0) << "cancelled: nothing added";

  OnModal([](QWidget* Form) {
    auto* name = Form->findChild<TDroqEdit*>(QStringLiteral("edtName"));
    if (!name) {
      // Lists the widgets of the form, so that the output shows which dialog was opened when the
      // expected editor is absent.
      for (QWidget* w : Form->findChildren<QWidget*>())
        qDebug() << w->metaObject()->className() << w->objectName();
      ADD_FAILURE() << "no name editor in " << Form->metaObject()->className();
      return;
    }
    name->setText(QStringLiteral("first"));
    Form->findChild<TDroqButton*>(QStringLiteral("btnOK"))->click();
  });
  // Set again, because the first call changed it to 0.
  key = Qt::Key_Down;
  List->KeyDown(nullptr, &key, Qt::NoModifier);
  ASSERT_EQ(owner.FItems->Count(), 1);
  EXPECT_EQ(owner.FItems->Items(0)->Name(), QStringLiteral("first"));
}

// Each selected row swaps places with the one above it, the selection travels with the rows, and a
// block that already touches the top stays where it is.
TEST_F(ObjectListTest, MovingUpKeepsTheSelection) {
  TListOwner owner;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    auto* item = new TListItem();
    item->SetName(QString::fromLatin1(name));
    owner.FItems->Add(item);
  }
  BuildList(&owner, QStringLiteral("Sortable=True"));
  // Rows count from 0, so these are b and d. Moving them up turns a b c d e into b a d c e and
  // leaves rows 0 and 2 selected.
  List->Grid()->SelectRows({1, 3});
  List->MoveUpClick();
  EXPECT_EQ(Names(owner), (QStringList{"b", "a", "d", "c", "e"}));
  EXPECT_EQ(List->Grid()->SelectedRows(), (QList<int>{0, 2}));
  // Record numbers count from 1, so 3 is grid row 2, the lower of the two selected rows.
  EXPECT_EQ(List->FObjectDataSet->RecNo(), 3);
  // With the first row among them nothing moves; the rows stay selected.
  List->MoveUpClick();
  EXPECT_EQ(Names(owner), (QStringList{"b", "a", "d", "c", "e"}));
  EXPECT_EQ(List->Grid()->SelectedRows(), (QList<int>{0, 2}));
  // Moving rows 0 and 2 down again undoes the first move exactly.
  List->MoveDownClick();
  EXPECT_EQ(Names(owner), (QStringList{"a", "b", "c", "d", "e"}));
}

// Copies from a list of one class and pastes into a list of another; properties are matched by
// name.
TEST_F(ObjectListTest, PastedRowsKeepMatchingNamesBeforeTheCurrentRow) {
  TOtherOwner other;
  for (const char* name : {"x", "y"}) {
    auto* item = new TOtherItem();
    item->SetName(QString::fromLatin1(name));
    item->SetColour(QStringLiteral("red"));
    other.FItems->Add(item);
  }
  BuildList(&other, QStringLiteral("AllowCopyPaste=True"));
  List->Grid()->SelectRows({0, 1});
  // Leaves both rows on the clipboard, where they outlast this view, which the next BuildList
  // deletes.
  List->CopyClick();

  TListOwner owner;
  for (const char* name : {"a", "b"}) {
    auto* item = new TListItem();
    item->SetName(QString::fromLatin1(name));
    owner.FItems->Add(item);
  }
  BuildList(&owner, QStringLiteral("AllowCopyPaste=True"));
  // Record 2 is b. The rows go in before it and in their own order, which gives a, x, y, b.
  List->FObjectDataSet->SetRecNo(2);
  List->PasteClick();
  EXPECT_EQ(Names(owner), (QStringList{"a", "x", "y", "b"}));
  EXPECT_EQ(owner.FItems->Items(1)->Size(), 7) << "an unmatched property keeps its default";
  // The flag marks a paste in progress and has to be down again afterwards.
  EXPECT_FALSE(List->FPasting);
}

// Covers the two ends of a check in the grid: a cleared value turns into true and is posted, and a
// post that is refused ends in a message without losing the edit.
TEST_F(ObjectListTest, ClearedBooleanBecomesTrueAndFailedPostIsReported) {
  TListOwner owner;
  owner.FItems->Add(new TListItem());
  BuildList(&owner, QString());
  TBaseObjectDataSet* dataSet = List->FObjectDataSet.get();
  dataSet->Edit();
  dataSet->FieldByName(QStringLiteral("Active"))->Clear();
  EXPECT_TRUE(dataSet->FieldByName(QStringLiteral("Active"))->AsBoolean());
  // The change is posted while events are processed; only then is the record back in browse state
  // and the item updated.
  QApplication::processEvents();
  EXPECT_EQ(dataSet->State(), dsBrowse) << "posted at once";
  EXPECT_TRUE(owner.FItems->Items(0)->Active());

  // A post that fails is reported and the record stays in edit state.
  dataSet->BeforePost = [](TDataSet*) { throw Exception(QStringLiteral("Cannot post")); };
  // BeforePost now throws, so every attempt to save this edit fails.
  dataSet->Edit();
  dataSet->FieldByName(QStringLiteral("Active"))->SetAsBoolean(false);
  // Called directly, so the outcome does not depend on event processing. The exception must not
  // come out of this call: it goes to the handler, and the text lands in Errors.
  List->PostCheckedCell();
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Cannot post")});
  EXPECT_EQ(dataSet->State(), dsEdit);
  // The failing handler goes first, then the pending edit is dropped, so the view is not torn down
  // with a record still in edit state.
  dataSet->BeforePost = nullptr;
  dataSet->Cancel();
}

} // namespace

#include "ObjectEditorWidgetsTest.moc"
