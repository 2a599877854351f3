/*
 * Checks the object editor from its attribute strings up to whole modal edits, with recording
 * classes that note each building step as a line of text in a log. A context or the view model
 * registry supplies a view model, MakeObjectView builds pages, groups and rows from it, and the
 * helper it returns is then given a source object. With buttons the helper edits a copy that Apply
 * or Ok writes back; without them it edits the source directly. The recording editor is shared by
 * the whole suite and is reset before each test. Registered view models are shared as well, so a
 * test that registers one also unregisters it.
 */
#include "ObjectEditorToolkit.h"

#include "Button.h"
#include "Labels.h"
#include "MessageDlg.h"
#include "FieldListProperty.h"
#include "PickListProperty.h"
#include "StringProperty.h"
#include "System.Rtti.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// View models for the registry cases.
class TItemViewModel : public TObjectViewModel {
  Q_OBJECT
public:
  // Q_INVOKABLE exposes the constructor to QMetaObject::newInstance, so an instance can be made
  // from a class known only by its meta-object.
  Q_INVOKABLE TItemViewModel() { Add<TProperty>(QStringLiteral("Beta"), QStringLiteral("Label=First")); }
  const QMetaObject* SourceClassType() const override { return &TEdItem::staticMetaObject; }
};

// Serves the same source class as TItemViewModel with another label, so the label alone tells
// which of the two was chosen.
class TSecondItemViewModel : public TObjectViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE TSecondItemViewModel() { Add<TProperty>(QStringLiteral("Beta"), QStringLiteral("Label=Second")); }
  const QMetaObject* SourceClassType() const override { return &TEdItem::staticMetaObject; }
};

// Belongs to TEdBase, to show that a view model registered for a base class is not found for
// TEdItem.
class TEmptyBaseViewModel : public TObjectViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE TEmptyBaseViewModel() = default;
  const QMetaObject* SourceClassType() const override { return &TEdBase::staticMetaObject; }
};

// Counts its live instances: the build must free it whatever happens.
class TCountedViewModel : public TObjectViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE TCountedViewModel() { ++Live; }
  ~TCountedViewModel() override { --Live; }
  const QMetaObject* SourceClassType() const override { return &TEdKinds::staticMetaObject; }
  static inline int Live = 0;
};

// Counts its constructions and names its class without an instance, as a view model does whose
// construction reads the system.
class TCostlyViewModel : public TObjectViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE TCostlyViewModel() { ++Made; }
  // Lets the registration learn the source class without an instance. SourceClassType forwards to
  // it so that the two can never disagree.
  static const QMetaObject* SourceClass() { return &TEdKinds::staticMetaObject; }
  const QMetaObject* SourceClassType() const override { return SourceClass(); }
  static inline int Made = 0;
};

// A context offering a view model built by the test.
class TTestContext : public TObjectEditorContext {
public:
  // Optional: when unset, the view model is returned without any properties.
  std::function<void(TObjectViewModel&)> Fill;
  bool ShowButtons = true;
  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* /*SourceClass*/) override {
    auto viewModel = std::make_unique<TObjectViewModel>();
    // The three buttons go together because they decide how the helper works: with all of them off
    // there is no working copy and edits go straight to the source.
    viewModel->ShowOkButton = viewModel->ShowCancelButton = viewModel->ShowApplyButton = ShowButtons;
    if (Fill)
      Fill(*viewModel);
    return viewModel;
  }
};

// For an unknown name indexOfProperty gives -1, and the result is then an invalid QMetaProperty,
// not an error.
QMetaProperty PropertyOf(const QMetaObject* cls, const char* name) { return cls->property(cls->indexOfProperty(name)); }

class ObjectEditorTest : public ::testing::Test {
protected:
  // The modules start before the recording classes are put in place, and the teardown goes
  // backwards: the editor class is taken out before the modules stop.
  static void SetUpTestSuite() {
    ObjectEditorModulesStart();
    DialogsModuleStart();
    TObjectEditor::RegisterPropertyEditor<TRecordingPropertyEditor>();
    TObjectEditor::RegisterPropertyEditor<TRecordingCheckListEditor>();
    TObjectEditor::SetEditorClass(std::make_unique<TRecordingEditor>());
  }
  static void TearDownTestSuite() {
    TObjectEditor::SetEditorClass(nullptr);
    DialogsModuleStop();
    ObjectEditorModulesStop();
  }
  // One editor instance serves all the tests. Without this reset, log lines of an earlier test
  // would be counted in the next, and OnShow could still hold references to locals of a test that
  // has ended.
  void SetUp() override {
    Editor().Log.clear();
    Editor().FailPages = false;
    Editor().OnShow = nullptr;
  }
  // The registered editor is handed out as const, but the tests need to change its log and
  // switches. The downcast is valid only while the suite's TRecordingEditor is the registered one.
  static TRecordingEditor& Editor() {
    return const_cast<TRecordingEditor&>(static_cast<const TRecordingEditor&>(*TObjectEditor::EditorClass()));
  }
  // Builds the form of TEdItem with a view model filled by the test.
  TRecordingHelper* Build(QObject& container, const std::function<void(TObjectViewModel&)>& fill, bool buttons = true,
                          const QMetaObject* cls = &TEdItem::staticMetaObject) {
    // The properties that fill adds are looked up in cls, so a test using the properties of
    // TEdKinds must pass that class too. The cast of the result relies on the recording editor
    // making recording helpers.
    auto context = std::make_shared<TTestContext>();
    context->Fill = fill;
    context->ShowButtons = buttons;
    return static_cast<TRecordingHelper*>(Editor().MakeObjectView(cls, &container, context));
  }
  QStringList Rows() const { return Editor().Log.filter(QStringLiteral("row ")); }
};

// ---- Attributes ----

TEST_F(ObjectEditorTest, AttributeStringsReadByTheirKeys) {
  struct Case {
    QString Text, Key, Expected;
  };
  // The rules behind the cases: a blank after a comma belongs to the key, so only " Label" finds
  // Size. Keys ignore case, the first "=" ends the key, and the first of two equal keys wins. An
  // entry without "=" has an empty value, and double quotes keep a comma inside one entry.
  const Case cases[] = {
      {QStringLiteral("Page=General, Label=Size"), QStringLiteral("Label"), QString()},
      {QStringLiteral("Page=General, Label=Size"), QStringLiteral(" Label"), QStringLiteral("Size")},
      {QStringLiteral("Label=A=B"), QStringLiteral("Label"), QStringLiteral("A=B")},
      {QStringLiteral("LABEL=Size"), QStringLiteral("Label"), QStringLiteral("Size")},
      {QStringLiteral("label=Size"), QStringLiteral("LABEL"), QStringLiteral("Size")},
      {QStringLiteral("Group=A,Group=B"), QStringLiteral("Group"), QStringLiteral("A")},
      {QStringLiteral("Label"), QStringLiteral("Label"), QString()},
      {QStringLiteral("\"Label=Days, hours\",Page=P"), QStringLiteral("Label"), QStringLiteral("Days, hours")},
      {QStringLiteral("Label=Days to check for updates (0 = never)"), QStringLiteral("Label"),
       QStringLiteral("Days to check for updates (0 = never)")},
      {QString(), QStringLiteral("Page"), QString()},
  };
  for (const Case& c : cases) {
    TProperty prop;
    prop.SetProperties(c.Text);
    EXPECT_EQ(prop.GetValue(c.Key), c.Expected) << c.Text.toStdString() << " / " << c.Key.toStdString();
  }
}

TEST_F(ObjectEditorTest, SetValueReplacesAppendsAndRemoves) {
  TProperty prop;
  prop.SetProperties(QStringLiteral("label=A,Page=P"));
  // Matches the key without regard to case and replaces the entry where it stands, with the new
  // spelling of the key: label=A turns into LABEL=B and stays first. An unknown key is appended,
  // and an empty value removes the entry.
  prop.SetValue(QStringLiteral("LABEL"), QStringLiteral("B"));
  prop.SetValue(QStringLiteral("Group"), QStringLiteral("G"));
  EXPECT_EQ(prop.Attributes(),
            (QStringList{QStringLiteral("LABEL=B"), QStringLiteral("Page=P"), QStringLiteral("Group=G")}));
  prop.SetValue(QStringLiteral("page"), QString());
  EXPECT_EQ(prop.Attributes(), (QStringList{QStringLiteral("LABEL=B"), QStringLiteral("Group=G")}));
}

TEST_F(ObjectEditorTest, EditorClassMustBeAPropertyEditor) {
  TProperty prop;
  prop.SetEditorClass(&TRecordingPropertyEditor::staticMetaObject);
  try {
    prop.SetEditorClass(&TEdItem::staticMetaObject);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Invalid Value parameter in TAttribute.SetEditorClass"));
  }
  // The refused class left the earlier one in place. Null is accepted and clears it.
  EXPECT_EQ(prop.EditorClass(), &TRecordingPropertyEditor::staticMetaObject);
  prop.SetEditorClass(nullptr);
  EXPECT_EQ(prop.EditorClass(), nullptr);
}

// ---- View models and kinds ----

TEST_F(ObjectEditorTest, EmptyViewModelTakesThePublishedPropertiesAncestorsFirst) {
  // Carries no Q_OBJECT, which a local class cannot have. That is enough here because the tests
  // make it directly and not through the registry.
  struct TItemOnly : TObjectViewModel {
    const QMetaObject* SourceClassType() const override { return &TEdItem::staticMetaObject; }
  } empty;
  empty.AddPublishedProperties();
  ASSERT_EQ(empty.Properties()->Count(), 2);
  EXPECT_EQ(empty.Properties()->Items(0)->Name(), QStringLiteral("Alpha"));
  EXPECT_EQ(empty.Properties()->Items(0)->Attributes(), QStringList{QStringLiteral("Label=Alpha")});
  EXPECT_EQ(empty.Properties()->Items(1)->Attributes(), QStringList{QStringLiteral("Label=Beta")});
  EXPECT_EQ(empty.Properties()->Items(1)->Owner(), &empty);

  TItemOnly own;
  TProperty* beta = own.Add<TProperty>(QStringLiteral("Beta"), QString());
  EXPECT_TRUE(beta->Attributes().isEmpty()); // not initialised: no label
  EXPECT_EQ(own.GetPropertyByName(QStringLiteral("beta")), beta);
  // The builder fills only an empty view model.
  QObject container;
  // Only Beta gets a row although TEdItem also has Alpha: one entry is enough to keep the
  // published properties out.
  auto* helper = Build(container, [](TObjectViewModel& vm) { vm.Add<TProperty>(QStringLiteral("Beta"), QString()); });
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(Rows(), QStringList{QStringLiteral("row Beta TRecordingPropertyEditor")});
}

TEST_F(ObjectEditorTest, ViewModelRegistryFirstRegisteredWinsExactClassOnly) {
  RegisterObjectViewModel<TEmptyBaseViewModel>();
  EXPECT_EQ(FindObjectViewModelClass(&TEdItem::staticMetaObject), nullptr); // not for a descendant
  RegisterObjectViewModel<TItemViewModel>();
  // A second registration for the same source class does not replace the first, as the lookup and
  // the label First below show.
  RegisterObjectViewModel<TSecondItemViewModel>();
  EXPECT_EQ(FindObjectViewModelClass(&TEdItem::staticMetaObject), &TItemViewModel::staticMetaObject);
  EXPECT_EQ(FindObjectViewModelClass(&TEdBase::staticMetaObject), &TEmptyBaseViewModel::staticMetaObject);
  EXPECT_EQ(FindObjectViewModelClass(&TEdKinds::staticMetaObject), nullptr);
  auto viewModel = TObjectEditor::CreateViewModel(&TEdItem::staticMetaObject, nullptr);
  EXPECT_EQ(viewModel->GetPropertyByName(QStringLiteral("Beta"))->GetValue(QStringLiteral("Label")),
            QStringLiteral("First"));
  // A class with nothing registered gets a plain TObjectViewModel, not null.
  auto plain = TObjectEditor::CreateViewModel(&TEdKinds::staticMetaObject, nullptr);
  EXPECT_EQ(plain->metaObject(), &TObjectViewModel::staticMetaObject);
  // The registry outlives this test, so an entry left behind would be found by later tests that
  // look up the same classes.
  UnregisterObjectViewModel(&TItemViewModel::staticMetaObject);
  UnregisterObjectViewModel(&TSecondItemViewModel::staticMetaObject);
  UnregisterObjectViewModel(&TEmptyBaseViewModel::staticMetaObject);
}

TEST_F(ObjectEditorTest, EachKindComesFromThePropertyType) {
  const QMetaObject* cls = &TEdKinds::staticMetaObject;
  struct Case {
    const char* Property;
    const QMetaObject* Kind;
  };
  // Flag and Count have no kind of their own and fall back to TProperty. File and Folder are told
  // apart from ordinary text by their types.
  const Case cases[] = {
      {"Text", &TStringProperty::staticMetaObject},     {"Ident", &TStringProperty::staticMetaObject},
      {"File", &TFileNameProperty::staticMetaObject},   {"Folder", &TDirectoryNameProperty::staticMetaObject},
      {"Colour", &TPickListProperty::staticMetaObject}, {"Styles", &TCheckListProperty::staticMetaObject},
      {"Flag", &TProperty::staticMetaObject},           {"Count", &TProperty::staticMetaObject}};
  for (const Case& c : cases)
    EXPECT_EQ(FindPropertyClass(PropertyOf(cls, c.Property)), c.Kind) << c.Property;

  auto pick = CreatePropertyModel(PropertyOf(cls, "Colour"));
  auto* pickList = qobject_cast<TPickListProperty*>(pick.get());
  ASSERT_NE(pickList, nullptr);
  EXPECT_EQ(pickList->EditorType(), TPickListProperty::plRadioGroup);
  EXPECT_EQ(pickList->Items(),
            (QStringList{QStringLiteral("clRed"), QStringLiteral("clGreen"), QStringLiteral("clBlue")}));
  // Fewer display values than items is allowed: index 0 shows Red, and index 2, which has none,
  // falls back to the item's own name.
  pickList->SetDisplayValues({QStringLiteral("Red")});
  EXPECT_EQ(pickList->GetDisplayValue(0), QStringLiteral("Red"));
  EXPECT_EQ(pickList->GetDisplayValue(2), QStringLiteral("clBlue"));

  auto check = CreatePropertyModel(PropertyOf(cls, "Styles"));
  auto* checkList = qobject_cast<TCheckListProperty*>(check.get());
  ASSERT_NE(checkList, nullptr);
  EXPECT_EQ(checkList->Items(),
            (QStringList{QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline")}));
  EXPECT_TRUE(checkList->DisplayValues().isEmpty());
  // A model made from the property itself starts with a label, unlike one added to a view model
  // with an empty attribute string.
  EXPECT_EQ(check->GetValue(QStringLiteral("Label")), QStringLiteral("Styles"));

  TStringProperty text;
  // Neither the key nor the value depends on case.
  text.SetProperties(QStringLiteral("multiline=TRUE"));
  EXPECT_TRUE(text.MultiLine());
}

// ---- Building ----

TEST_F(ObjectEditorTest, PagesInOrderOfFirstOccurrenceRowsOnlyForEditableProperties) {
  QObject container;
  // Four entries give three pages but two rows. Missing is not a property of TEdItem, yet its page
  // is still made. The page general joins General and the name beta finds Beta, as case is
  // ignored. The last entry is kept out of the editor but still brings in the page Hidden.
  auto* helper = Build(container, [](TObjectViewModel& vm) {
    vm.Add<TProperty>(QStringLiteral("Alpha"), QStringLiteral("Page=General,Label=Size"));
    vm.Add<TProperty>(QStringLiteral("Missing"), QStringLiteral("Page=Other,Label=Ghost"));
    vm.Add<TProperty>(QStringLiteral("beta"), QStringLiteral("Page=general,Label=Name,Group=G"));
    vm.Add<TProperty>(QStringLiteral("Beta"), QStringLiteral("Page=Hidden,ShowInEditor=false"));
  });
  ASSERT_EQ(helper->Pages().size(), 3);
  EXPECT_EQ(helper->Pages()[0].Name, QStringLiteral("General"));
  EXPECT_EQ(helper->Pages()[1].Name, QStringLiteral("Other"));
  EXPECT_EQ(helper->GetContainer(QStringLiteral("GENERAL")), helper->Pages()[0].Container.data());
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("row Alpha TRecordingPropertyEditor"),
                                 QStringLiteral("row beta TRecordingPropertyEditor")}));
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("page list")));
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("group 'G'")));
  // Every group gets its container, empty or not; labels of one page align together.
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("group ''")));
  EXPECT_EQ(Editor().Log.filter(QStringLiteral("label ")),
            (QStringList{QStringLiteral("label Size"), QStringLiteral("label Name")}));
  // One line for each page with its number of labels: two on General, none on Other and none on
  // Hidden.
  EXPECT_EQ(Editor().Log.filter(QStringLiteral("align ")),
            (QStringList{QStringLiteral("align 2"), QStringLiteral("align 0"), QStringLiteral("align 0")}));
  // The buffered runtime works on a fresh instance until a source comes.
  EXPECT_TRUE(helper->Buffered());
  ASSERT_NE(qobject_cast<TEdItem*>(helper->Buffer()), nullptr);
  // The view model is needed only while the form is built, so the finished helper no longer has
  // one.
  EXPECT_EQ(helper->ViewModel(), nullptr);
}

TEST_F(ObjectEditorTest, OnePageWithoutListSeparatorsAroundCheckListsNamedEditorClass) {
  QObject container;
  Build(
      container,
      [](TObjectViewModel& vm) {
        vm.Add<TProperty>(QStringLiteral("Text"), QString());
        vm.Add<TProperty>(QStringLiteral("Count"), QString());
        vm.Add<TCheckListProperty>(QStringLiteral("Styles"), QString());
        vm.Add<TCheckListProperty>(QStringLiteral("Styles"), QStringLiteral("AlignToClient=True"));
        // The class named here takes precedence over the registered editor that the other plain
        // properties get.
        vm.Add<TProperty>(QStringLiteral("Flag"), QString())->SetEditorClass(&TNamedOnlyEditor::staticMetaObject);
      },
      true, &TEdKinds::staticMetaObject);
  EXPECT_FALSE(Editor().Log.contains(QStringLiteral("page list")));
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("page '' tab")));
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("group '' client")));
  QStringList sequence = Editor().Log.filter(QRegularExpression(QStringLiteral("^(row|separator)")));
  // A separator stands on each side of a check list, but two neighbouring check lists share one,
  // which makes three for the two lists and not four.
  EXPECT_EQ(sequence, (QStringList{QStringLiteral("row Text TRecordingPropertyEditor"),
                                   QStringLiteral("row Count TRecordingPropertyEditor"), QStringLiteral("separator"),
                                   QStringLiteral("row Styles TRecordingCheckListEditor"), QStringLiteral("separator"),
                                   QStringLiteral("row Styles TRecordingCheckListEditor"), QStringLiteral("separator"),
                                   QStringLiteral("row Flag TNamedOnlyEditor")}));
}

TEST_F(ObjectEditorTest, ViewModelRegistryTakesAStaticSourceClassWithoutMakingAnInstance) {
  // The counter is static and keeps its value between tests, so it starts from zero here.
  TCostlyViewModel::Made = 0;
  RegisterObjectViewModel<TCostlyViewModel>();
  EXPECT_EQ(TCostlyViewModel::Made, 0);
  EXPECT_EQ(FindObjectViewModelClass(&TEdKinds::staticMetaObject), &TCostlyViewModel::staticMetaObject);
  auto viewModel = TObjectEditor::CreateViewModel(&TEdKinds::staticMetaObject, nullptr);
  EXPECT_EQ(viewModel->metaObject(), &TCostlyViewModel::staticMetaObject);
  // Neither the registration nor the lookup made an instance. The single one comes from
  // CreateViewModel.
  EXPECT_EQ(TCostlyViewModel::Made, 1);
  UnregisterObjectViewModel(&TCostlyViewModel::staticMetaObject);
}

TEST_F(ObjectEditorTest, ViewModelIsFreedWhenAStageFails) {
  RegisterObjectViewModel<TCountedViewModel>();
  // Makes the build throw at the page stage, when the view model already exists, so only cleanup
  // on the error path can bring Live back to 0.
  Editor().FailPages = true;
  QObject container;
  EXPECT_THROW(Editor().MakeObjectView(&TEdKinds::staticMetaObject, &container, nullptr), std::runtime_error);
  EXPECT_EQ(TCountedViewModel::Live, 0);
  Editor().FailPages = false;
  // The same container can be used again after the failed build. Live is 0 after a successful
  // build as well, since the view model does not outlast it.
  EXPECT_NE(Editor().MakeObjectView(&TEdKinds::staticMetaObject, &container, nullptr), nullptr);
  EXPECT_EQ(TCountedViewModel::Live, 0);
  UnregisterObjectViewModel(&TCountedViewModel::staticMetaObject);
  // A view model without list and tabs is refused.
  EXPECT_THROW(Build(container, [](TObjectViewModel& vm) { vm.ShowList = vm.ShowTabs = false; }), EAssertionFailed);
}

// A global, because layout procedures are passed as plain function pointers and cannot carry a
// counter of their own. The test resets it before use.
int GLayoutCalls = 0;
void CountLayout(QObject* /*Target*/) { ++GLayoutCalls; }

TEST_F(ObjectEditorTest, LayoutProceduresRunOnGuideChangesUntilTheirControlDies) {
  QObject container;
  auto* helper = Build(container, [](TObjectViewModel& vm) { vm.Add<TProperty>(QStringLiteral("Beta"), QString()); });
  GLayoutCalls = 0;
  // Held by pointer so that the test can destroy it while its layout procedure is still
  // registered.
  auto control = std::make_unique<QObject>();
  QObject other;
  helper->Add(control.get(), &CountLayout);
  helper->Add(&other, &CountLayout);
  EXPECT_EQ(GLayoutCalls, 2); // each runs when added
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  // Drops the align lines written during the build, so that only those caused by the notification
  // are counted.
  Editor().Log.clear();
  guide->NotifyPropertyChanged(dynamic_cast<QObject*>(guide.get()), QStringLiteral("BaseUnits"));
  EXPECT_EQ(GLayoutCalls, 4);
  EXPECT_EQ(Editor().Log.filter(QStringLiteral("align ")).size(), 1); // the labels re-align too
  control.reset();
  guide->NotifyPropertyChanged(dynamic_cast<QObject*>(guide.get()), QStringLiteral("BaseUnits"));
  // Only the procedure of other ran this time, taking the count from 4 to 5. The entry of the
  // destroyed control is gone, which leaves one in the list.
  EXPECT_EQ(GLayoutCalls, 5);
  EXPECT_EQ(helper->UxGuideNotify()->Count(), 1);
  // An entry is identified by its control together with its procedure, so both are needed to
  // remove it.
  helper->Remove(&other, &CountLayout);
  guide->NotifyPropertyChanged(dynamic_cast<QObject*>(guide.get()), QStringLiteral("BaseUnits"));
  EXPECT_EQ(GLayoutCalls, 5);
}

// ---- The working copy ----

class WorkingCopyTest : public ObjectEditorTest {
protected:
  // The base version has to run as well, as it resets the shared editor. The source values differ
  // from those of a new TEdItem, which has Alpha 0 and Beta "default", so a test can tell a copied
  // value from a default.
  void SetUp() override {
    ObjectEditorTest::SetUp();
    Source.SetAlpha(1);
    Source.SetBeta(QStringLiteral("one"));
  }
  // The form is built first and receives its source afterwards. With buttons the helper then works
  // on a copy of Source, without them on Source itself.
  TRecordingHelper* Attach(bool buttons) {
    auto* helper = Build(
        Container,
        [](TObjectViewModel& vm) {
          vm.Add<TProperty>(QStringLiteral("Alpha"), QString());
          vm.Add<TProperty>(QStringLiteral("Beta"), QString());
        },
        buttons);
    helper->SetSource(&Source);
    return helper;
  }
  // Asks for the buffer on every call, so the tests do not keep a pointer to a copy across Apply
  // or SetSource.
  TEdItem* Copy(TObjectEditorHelper* helper) { return qobject_cast<TEdItem*>(helper->Buffer()); }

  QObject Container;
  TEdItem Source;
};

TEST_F(WorkingCopyTest, SourceChangesOnlyOnApplyOrOk) {
  auto* helper = Attach(true);
  ASSERT_NE(Copy(helper), &Source);
  EXPECT_EQ(Copy(helper)->Beta(), QStringLiteral("one"));
  // The editor runtimes follow the working copy.
  auto* editor = helper->findChild<TPropertyEditorHelper*>(QStringLiteral("editor:Beta"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Source(), helper->Buffer());
  Copy(helper)->SetBeta(QStringLiteral("two"));
  EXPECT_EQ(helper->BufferChanges.last(), QStringLiteral("Beta"));
  EXPECT_EQ(Source.Beta(), QStringLiteral("one"));
  helper->Apply();
  EXPECT_EQ(Source.Beta(), QStringLiteral("two"));
  EXPECT_NE(Copy(helper), &Source);
  // After Apply the property editors must still point at the current buffer, or later typing would
  // miss the working copy.
  EXPECT_EQ(editor->Source(), helper->Buffer());
  Copy(helper)->SetAlpha(5);
  // Ok writes the copy back just as Apply does.
  helper->Ok();
  EXPECT_EQ(Source.Alpha(), 5);
}

TEST_F(WorkingCopyTest, CancelPutsTheSourceValuesBack) {
  auto* helper = Attach(true);
  int cancels = 0;
  QObject::connect(helper, &TObjectEditorHelper::OnCancelChanges, [&](QObject*) { ++cancels; });
  // Clears what was recorded while the source was attached, so that only changes made by Cancel
  // would show.
  helper->BufferChanges.clear();
  helper->Cancel();
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(helper->BufferChanges.isEmpty()); // unchanged copy: only the event
  Copy(helper)->SetBeta(QStringLiteral("typed"));
  helper->Cancel();
  EXPECT_EQ(Copy(helper)->Beta(), QStringLiteral("one"));
  EXPECT_EQ(Source.Beta(), QStringLiteral("one"));
  EXPECT_EQ(cancels, 2);
}

TEST_F(WorkingCopyTest, WithoutButtonsEditsReachTheSourceAtOnce) {
  auto* helper = Attach(false);
  EXPECT_FALSE(helper->Buffered());
  EXPECT_EQ(helper->Buffer(), &Source);
  Copy(helper)->SetBeta(QStringLiteral("direct"));
  EXPECT_EQ(Source.Beta(), QStringLiteral("direct"));
  // With the source as its own buffer, both calls must leave the helper attached to that same
  // object.
  helper->Apply();
  helper->Ok();
  EXPECT_EQ(helper->Buffer(), &Source);
  // Freeing the runtime never frees the source.
  delete helper;
  EXPECT_EQ(Source.Beta(), QStringLiteral("direct"));
}

TEST_F(WorkingCopyTest, CustomApplyRunsBeforeOnAfterAndKeepsEditsOnError) {
  auto* helper = Attach(true);
  // Hands the transfer over to the OnApplyChanges handler: the source gets only what the handler
  // writes, which is why "!" shows up in it below.
  helper->CustomApplyChanges = true;
  QStringList calls;
  bool fail = true;
  QObject::connect(helper, &TObjectEditorHelper::BeforeApplyChanges, [&](QObject*, QObject* source, QObject* target) {
    calls.append(QStringLiteral("Before"));
    EXPECT_EQ(source, &Source);
    EXPECT_EQ(target, helper->Buffer());
  });
  QObject::connect(helper, &TObjectEditorHelper::OnApplyChanges, [&](QObject*, QObject*, QObject* target) {
    calls.append(QStringLiteral("On"));
    if (fail)
      throw EInvalidOperation(QStringLiteral("cannot apply"));
    Source.SetBeta(qobject_cast<TEdItem*>(target)->Beta() + QStringLiteral("!"));
  });
  QObject::connect(helper, &TObjectEditorHelper::AfterApplyChanges,
                   [&](QObject*, QObject*, QObject*) { calls.append(QStringLiteral("After")); });
  Copy(helper)->SetBeta(QStringLiteral("edited"));
  // The error reaches the caller, yet After has still run. The copy keeps the edit, so the user
  // could try again.
  EXPECT_THROW(helper->Apply(), EInvalidOperation);
  EXPECT_EQ(calls, (QStringList{QStringLiteral("Before"), QStringLiteral("On"), QStringLiteral("After")}));
  EXPECT_EQ(Copy(helper)->Beta(), QStringLiteral("edited"));
  EXPECT_EQ(Source.Beta(), QStringLiteral("one"));
  fail = false;
  helper->Apply();
  EXPECT_EQ(Source.Beta(), QStringLiteral("edited!"));
  // After a successful apply the copy shows what the handler stored in the source, "edited!", and
  // not the text that was typed.
  EXPECT_EQ(Copy(helper)->Beta(), QStringLiteral("edited!"));
}

// Must be called before the code that opens the dialog, because that code blocks. The zero timer
// fires once the dialog's own event loop runs, then finds the button by its object name and clicks
// it. Both pointers are kept until then, so text and button must still be alive.
void AnswerWhenModal(const char* button, QString* text) {
  QTimer::singleShot(0, [button, text] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    if (auto* message = qobject_cast<TMessageForm*>(modal))
      *text = message->Message->text();
    auto* b = modal->findChild<TDroqButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr);
    b->click();
  });
}

TEST_F(WorkingCopyTest, ResetAsksAndNoChangesNothing) {
  auto* helper = Attach(true);
  Copy(helper)->SetAlpha(9);
  QString question;
  AnswerWhenModal("No", &question);
  helper->Reset();
  EXPECT_EQ(question, QStringLiteral("Reset to default values?"));
  EXPECT_EQ(Copy(helper)->Alpha(), 9);
  // The same question answered with Yes puts the defaults of a new TEdItem into the working copy.
  AnswerWhenModal("Yes", &question);
  helper->Reset();
  EXPECT_EQ(Copy(helper)->Beta(), QStringLiteral("default"));
  EXPECT_EQ(Copy(helper)->Alpha(), 0);
  EXPECT_EQ(Source.Beta(), QStringLiteral("one")); // until Apply
}

TEST_F(WorkingCopyTest, SourceMustBeOfTheEditedClass) {
  auto* helper = Attach(true);
  TEdKinds other;
  EXPECT_THROW(helper->SetSource(&other), EAssertionFailed);
  // An object of the base class is refused just like an unrelated one, since it lacks what the
  // edited class adds.
  TEdBase base;
  EXPECT_THROW(helper->SetSource(&base), EAssertionFailed);
  // An editor runtime must know its property before it gets a source.
  TPropertyEditorHelper unnamed;
  EXPECT_THROW(unnamed.SetSource(&Source), EAssertionFailed);
}

// ---- Modal edits ----

TEST_F(ObjectEditorTest, EditObjectNamesItsFormAndAppliesOnOk) {
  TEdItem item;
  // Takes the place of showing the form: it gets the helper, acts as the user would, and its
  // return value becomes the result of the edit. Without the call to Ok the new text would stay in
  // the copy.
  Editor().OnShow = [](TObjectEditorHelper* helper) {
    qobject_cast<TEdItem*>(helper->Buffer())->SetBeta(QStringLiteral("ok"));
    helper->Ok();
    return true;
  };
  EXPECT_TRUE(Editor().EditObject(&item, nullptr));
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("form TEdItem_Editor")));
  EXPECT_EQ(item.Beta(), QStringLiteral("ok"));
}

TEST_F(ObjectEditorTest, InputQueryEditsATextThroughTheEditorInUse) {
  QStringList labels;
  Editor().OnShow = [&](TObjectEditorHelper* helper) {
    auto* query = qobject_cast<TInputQuery*>(helper->Buffer());
    EXPECT_EQ(query->Value(), QStringLiteral("default")); // the context's SetDefault
    query->SetValue(QStringLiteral("entered"));
    helper->Ok();
    return true;
  };
  // Passed by reference and overwritten on success. The editor starts from the default and not
  // from this old text.
  QString value = QStringLiteral("old");
  EXPECT_TRUE(InputQuery(QStringLiteral("Missing parameter value"), QStringLiteral("Prompt:"), value,
                         QStringLiteral("default"), true, false, true));
  EXPECT_EQ(value, QStringLiteral("entered"));
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("form TInputQuery_Editor")));
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("label Prompt:")));
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("buttons 1100")));
  EXPECT_TRUE(Editor().Log.contains(QStringLiteral("group '' client")));

  // A refused dialog: this form of InputQuery then returns the text it was given.
  Editor().OnShow = [](TObjectEditorHelper*) { return false; };
  EXPECT_EQ(InputQuery(QStringLiteral("C"), QStringLiteral("P"), QStringLiteral("kept"), false, false),
            QStringLiteral("kept"));

  TInputQueryContext context;
  // Turning this off also stops the value from filling its group, so both MultiLine and
  // AlignToClient come out as False.
  context.Multiline = false;
  context.ShowGutter = true;
  auto viewModel = context.CreateViewModel(&TInputQuery::staticMetaObject);
  TProperty* prop = viewModel->GetPropertyByName(QStringLiteral("Value"));
  EXPECT_EQ(prop->GetValue(QStringLiteral("AlignToClient")), QStringLiteral("False"));
  EXPECT_EQ(prop->GetValue(QStringLiteral("ShowGutter")), QStringLiteral("True"));
  EXPECT_EQ(prop->GetValue(QStringLiteral("MultiLine")), QStringLiteral("False"));
  EXPECT_EQ(prop->GetValue(QStringLiteral("Syntax")), QStringLiteral("Text"));
  // For TEdItem the context gives null and not an empty view model.
  EXPECT_EQ(context.CreateViewModel(&TEdItem::staticMetaObject), nullptr);
}

} // namespace

#include "ObjectEditorTest.moc"
