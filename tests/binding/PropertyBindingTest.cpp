/*
 * Runs TPropertyBinding against small model objects and checks what reaches the target. Add copies
 * the source value at once and again on each change notice, passing through a converter when the
 * two types differ; Remove ends such a link, and Persist links a property to a stored setting
 * instead of another object. Most checks depend on order: a value set before Add tests the first
 * copy, one set after it tests the notice path. The persistence tests reach their settings object
 * through a global pointer and a service factory. Converters and the binding module are started in
 * the test program's main before any test runs.
 */
#include "BaseSettings.h"
#include "Binding.Converters.EnumToOrdinal.h"
#include "Binding.Properties.h"
#include "BindingFixtures.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class PropertyBindingTest : public ::testing::Test {
protected:
  // Each test gets a new binder because the fixture is built anew for each one. The locals of a
  // test body die before this member, so the binder outlives the objects it links and has to cope
  // with their destruction. It is held by pointer so that a test can replace it midway.
  std::unique_ptr<TPropertyBinding> Binding = std::make_unique<TPropertyBinding>();
};

TEST_F(PropertyBindingTest, AddCopiesAtOnceAndFollowsChanges) {
  TModel a, b;
  a.SetText(QStringLiteral("Log"));
  // The two spellings name the same property, so this also shows that property names are matched
  // without regard to case.
  Binding->Add(&a, QStringLiteral("text"), &b, QStringLiteral("TEXT"));
  EXPECT_EQ(b.Text(), QStringLiteral("Log"));
  a.SetText(QStringLiteral("SQL"));
  EXPECT_EQ(b.Text(), QStringLiteral("SQL"));
  // A notice of another property updates nothing.
  b.SetText(QString());
  // b was emptied by hand while a still holds SQL, so a copy triggered by the notice for X would
  // bring SQL back and fail the check.
  a.SetX(3);
  EXPECT_TRUE(b.Text().isEmpty());
}

TEST_F(PropertyBindingTest, EqualValuesAreNotWritten) {
  TModel a, b;
  a.SetX(4);
  b.SetX(4);
  // Clears the count left by b's own SetX, so that whatever is counted from here on was written by
  // the binder. Zero after Add means it compared 4 with 4 and did not call the setter.
  b.SetterCalls = 0;
  Binding->Add(&a, QStringLiteral("X"), &b, QStringLiteral("X"));
  EXPECT_EQ(b.SetterCalls, 0);
}

TEST_F(PropertyBindingTest, TwoWayBindingWritesOncePerChangeAndStops) {
  TModel a, b;
  Binding->Add(&a, QStringLiteral("X"), &b, QStringLiteral("X"));
  Binding->Add(&b, QStringLiteral("X"), &a, QStringLiteral("X"));
  a.SetterCalls = b.SetterCalls = 0;
  // The notice from a writes 5 into b, and b's own notice runs the reverse binding, which finds a
  // already at 5 and writes nothing. Without that comparison the two bindings would call each
  // other without end.
  a.SetX(5);
  EXPECT_EQ(b.X(), 5);
  EXPECT_EQ(b.SetterCalls, 1);
  EXPECT_EQ(a.SetterCalls, 1); // the caller's own call; the echo found A equal
  b.SetX(7);
  EXPECT_EQ(a.X(), 7);

  // A target that changes what it is given answers with another value: one round, then it stops.
  TModel wide, narrow;
  Binding->Add(&wide, QStringLiteral("X"), &narrow, QStringLiteral("Limited"));
  Binding->Add(&narrow, QStringLiteral("Limited"), &wide, QStringLiteral("X"));
  wide.SetterCalls = narrow.SetterCalls = 0;
  // Limited caps at 10. The 50 reaches narrow, which keeps 10 and sends notice; the reverse
  // binding writes 10 into wide, whose notice finds narrow already at 10. That makes one write to
  // narrow and two to wide, the caller's included.
  wide.SetX(50);
  EXPECT_EQ(narrow.Limited(), 10);
  EXPECT_EQ(wide.X(), 10);
  EXPECT_EQ(narrow.SetterCalls, 1);
  EXPECT_EQ(wide.SetterCalls, 2);
}

TEST_F(PropertyBindingTest, DestroyingEitherEndRemovesItsBindings) {
  TModel source;
  auto target = std::make_unique<TModel>();
  Binding->Add(&source, QStringLiteral("X"), target.get(), QStringLiteral("X"));
  Binding->Add(target.get(), QStringLiteral("Text"), &source, QStringLiteral("Text"));
  EXPECT_EQ(Binding->Count(), 2);
  // target is the written end of the first binding and the source of the second, so one
  // destruction has to drop both. A binding left behind would make the next change of source write
  // through a dangling pointer.
  target.reset();
  EXPECT_EQ(Binding->Count(), 0);
  source.SetX(9); // writes nowhere

  auto dyingSource = std::make_unique<TModel>();
  TModel other;
  Binding->Add(dyingSource.get(), QStringLiteral("X"), &other, QStringLiteral("X"));
  // Here the dying object is a source only, and the surviving target must remain usable
  // afterwards.
  dyingSource.reset();
  EXPECT_EQ(Binding->Count(), 0);
  other.SetX(1);
}

TEST_F(PropertyBindingTest, RemoveEndsOneBindingAndKeepsTheOthersOfTheSource) {
  TModel a, b, c;
  Binding->Add(&a, QStringLiteral("X"), &b, QStringLiteral("X"));
  Binding->Add(&a, QStringLiteral("Text"), &c, QStringLiteral("Text"));
  // The binding was added as X and is removed as x, so removal ignores case as well. The Text
  // binding shares the source a and must go on receiving its notices.
  Binding->Remove(&a, QStringLiteral("x"), &b, QStringLiteral("x"));
  a.SetX(2);
  a.SetText(QStringLiteral("still bound"));
  EXPECT_EQ(b.X(), 0);
  EXPECT_EQ(c.Text(), QStringLiteral("still bound"));
  Binding->Remove(&a, QStringLiteral("Text"), &c, QStringLiteral("Text"));
  EXPECT_EQ(Binding->Count(), 0);
}

TEST_F(PropertyBindingTest, ChangeEventSignalsUpdateEveryBindingOfTheSource) {
  TPlainControl control;
  TModel model;
  // The last argument names the event of the source that triggers the copy. The second binding
  // spells it differently and still hangs on the same event, so a single Edit has to update both
  // targets.
  Binding->Add(&control, QStringLiteral("Value"), &model, QStringLiteral("X"), QStringLiteral("Changed"));
  Binding->Add(&control, QStringLiteral("Value"), &model, QStringLiteral("Limited"), QStringLiteral("changed"));
  control.Edit(12);
  EXPECT_EQ(model.X(), 12);
  EXPECT_EQ(model.Limited(), 10);

  // Released: later changes update nothing; releasing twice is an error.
  Binding->Remove(&control, QStringLiteral("Value"), &model, QStringLiteral("X"), QStringLiteral("Changed"));
  // Removing the X binding released the event for the whole source. The Limited binding therefore
  // stops as well: had it followed, it would now be 3 instead of the 10 left by the capped 12. A
  // second removal with that event throws.
  control.Edit(3);
  EXPECT_EQ(model.Limited(), 10);
  EXPECT_THROW(
      Binding->Remove(&control, QStringLiteral("Value"), &model, QStringLiteral("Limited"), QStringLiteral("Changed")),
      EBindingException);
}

TEST_F(PropertyBindingTest, BindingErrorsNameWhatIsWrong) {
  TPlainControl control;
  TModel model;
  // Each row has one faulty name, and the expected text repeats it together with the class it was
  // looked up in. The last two rows are refused for the type of the member, not for being
  // unpublished.
  const struct {
    QString SourceProperty, TargetProperty, ChangeEvent, Message;
  } cases[] = {
      {"Nothing", "X", "", "Property Nothing does not exist in class TPlainControl"},
      {"Value", "Nothing", "", "Property Nothing does not exist in class TModel"},
      {"Value", "X", "OnResize", "TPlainControl.OnResize is not published"},
      {"Value", "X", "Refresh", "TPlainControl.Refresh is not TNotifyEvent"},
      {"Value", "X", "OnChange", "TPlainControl.OnChange is not TNotifyEvent"},
  };
  for (const auto& c : cases) {
    try {
      Binding->Add(&control, c.SourceProperty, &model, c.TargetProperty, c.ChangeEvent);
      // Reached when Add accepts a faulty row; the expected message is printed to tell which row
      // it was.
      ADD_FAILURE() << c.Message.toStdString();
    } catch (const EBindingException& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------------

TEST_F(PropertyBindingTest, EnumerationsAndSetsTravelAsOrdinals) {
  TModel model, numbers;
  model.SetColor(TModel::clBlue);
  // The first copy turns clBlue into 2. The reverse binding added next turns numbers back into
  // colors, so setting 1 gives clGreen.
  Binding->Add(&model, QStringLiteral("Color"), &numbers, QStringLiteral("X"));
  Binding->Add(&numbers, QStringLiteral("X"), &model, QStringLiteral("Color"));
  EXPECT_EQ(numbers.X(), 2);
  numbers.SetX(1);
  EXPECT_EQ(model.Color(), TModel::clGreen);

  model.SetOptions(TModel::opBold | TModel::opUnderline);
  Binding->Add(&model, QStringLiteral("Options"), &numbers, QStringLiteral("Limited"));
  // A set travels as the sum of its bits: 5 is 1 plus 4. It lies below the cap of 10, so Limited
  // passes it on unchanged.
  EXPECT_EQ(numbers.Limited(), 5);
  model.SetFlag(true);
  Binding->Add(&model, QStringLiteral("Flag"), &numbers, QStringLiteral("X"));
  EXPECT_EQ(numbers.X(), 1);
}

TEST_F(PropertyBindingTest, EnumerationsTravelByNameIntoStrings) {
  TModel model, text;
  model.SetColor(TModel::clGreen);
  Binding->Add(&model, QStringLiteral("Color"), &text, QStringLiteral("Text"));
  EXPECT_EQ(text.Text(), QStringLiteral("clGreen"));
  Binding->Add(&text, QStringLiteral("Text"), &model, QStringLiteral("Color"));
  // The conversion runs inside this setter call, by way of the notice. That is why an unknown name
  // makes SetText itself throw, at the place where the source was changed.
  text.SetText(QStringLiteral("clBlue"));
  EXPECT_EQ(model.Color(), TModel::clBlue);
  // A name the enumeration does not know cannot be converted.
  EXPECT_THROW(text.SetText(QStringLiteral("clPurple")), EBindingException);
}

TEST_F(PropertyBindingTest, OrdinalsOutsideTheEnumerationAreRefused) {
  TModel model, numbers, text;
  numbers.SetX(1);
  Binding->Add(&numbers, QStringLiteral("X"), &model, QStringLiteral("Color"));
  EXPECT_EQ(model.Color(), TModel::clGreen);
  // A string of digits is taken as an ordinal, so the text 2 gives clBlue although enumerations
  // are otherwise written to strings by name.
  text.SetText(QStringLiteral("2"));
  Binding->Add(&text, QStringLiteral("Text"), &model, QStringLiteral("Color"));
  EXPECT_EQ(model.Color(), TModel::clBlue);
  // The valid ordinals end at 2, so 3 is the first one past the end and -1 lies below the start.
  // Both routes, number and text, must refuse before writing, which leaves the clBlue set earlier
  // in place.
  for (int ordinal : {3, 7, -1}) {
    EXPECT_THROW(numbers.SetX(ordinal), EBindingException) << ordinal;
    EXPECT_THROW(text.SetText(QString::number(ordinal)), EBindingException) << ordinal;
    EXPECT_EQ(model.Color(), TModel::clBlue) << ordinal;
  }
}

TEST_F(PropertyBindingTest, ObjectsGoByReferenceAndIntoInterfaceProperties) {
  TModel holder, view;
  TGreeter greeter;
  holder.SetObj(&greeter);
  Binding->Add(&holder, QStringLiteral("Obj"), &view, QStringLiteral("Obj"));
  // The same source property feeds a second target whose type is an interface. The converter has
  // to ask the object for IGreeter, an interface that the test program's main registers for
  // binding.
  Binding->Add(&holder, QStringLiteral("Obj"), &view, QStringLiteral("Greeter"));
  EXPECT_EQ(view.Obj(), &greeter);
  // Stops the test here on null, since the next line calls through the pointer.
  ASSERT_NE(view.Greeter(), nullptr);
  EXPECT_EQ(view.Greeter()->Greet(), QStringLiteral("hello"));

  // An object without the interface gives none.
  QObject plain;
  holder.SetObj(&plain);
  EXPECT_EQ(view.Obj(), &plain);
  EXPECT_EQ(view.Greeter(), nullptr);

  // Interface to interface.
  TModel copy;
  // Puts the greeter back first, because plain left view.Greeter() null and the comparison below
  // would then just match null with null.
  holder.SetObj(&greeter);
  Binding->Add(&view, QStringLiteral("Greeter"), &copy, QStringLiteral("Greeter"));
  EXPECT_EQ(copy.Greeter(), view.Greeter());
}

TEST_F(PropertyBindingTest, ALooselyTypedObjectReachesATypedPropertyOfItsClassOnly) {
  TModel holder, view;
  TGreeter greeter;
  Binding->Add(&holder, QStringLiteral("Obj"), &view, QStringLiteral("Typed"));
  holder.SetObj(&greeter);
  EXPECT_EQ(view.Typed(), &greeter);
  // Null fits a property of any class, so it is copied and not refused. It is also the value that
  // the refused object further down must leave untouched.
  holder.SetObj(nullptr);
  EXPECT_EQ(view.Typed(), nullptr);
  // An object of another class is no greeter: the target keeps what it had.
  QObject plain;
  EXPECT_THROW(holder.SetObj(&plain), EBindingException);
  EXPECT_EQ(view.Typed(), nullptr);
}

TEST_F(PropertyBindingTest, AnObjectHandedOnIsClearedWhenItDies) {
  TModel holder, view;
  auto child = std::make_unique<QObject>();
  holder.SetObj(child.get());
  Binding->Add(&holder, QStringLiteral("Obj"), &view, QStringLiteral("Obj"));
  EXPECT_EQ(view.Obj(), child.get());
  // view got this address through the binding alone, so it too must end up null when the object
  // dies, not just the model that was given the object directly.
  child.reset();
  EXPECT_EQ(view.Obj(), nullptr);
}

TEST_F(PropertyBindingTest, StringListsAndStrings) {
  TModel lists, text, copy;
  lists.SetLines({QStringLiteral("a"), QStringLiteral("b")});
  Binding->Add(&lists, QStringLiteral("Lines"), &text, QStringLiteral("Text"));
  // Lines are joined with a break between them and none at the end.
  EXPECT_EQ(text.Text(), QStringLiteral("a\nb"));

  Binding->Add(&text, QStringLiteral("Text"), &copy, QStringLiteral("Lines"));
  EXPECT_EQ(copy.Lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // The final break ends the second line and does not start a third, so the result has two entries
  // and no empty one.
  text.SetText(QStringLiteral("x\ny\n"));
  EXPECT_EQ(copy.Lines(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));

  // Lists whose texts differ only in trailing blanks and line breaks are left alone.
  TModel other;
  other.SetLines({QStringLiteral("a"), QStringLiteral("b"), QString()});
  other.SetterCalls = 0;
  // As text the lists are a, b and an empty line against a and b with two blanks. They differ at
  // the end alone, so they count as equal and the setter is not called.
  lists.SetLines({QStringLiteral("a"), QStringLiteral("b  ")});
  Binding->Add(&lists, QStringLiteral("Lines"), &other, QStringLiteral("Lines"));
  EXPECT_EQ(other.SetterCalls, 0);
  lists.SetLines({QStringLiteral("c")});
  EXPECT_EQ(other.Lines(), QStringList{QStringLiteral("c")});
}

TEST_F(PropertyBindingTest, ConvertersRefusePairsTheyDoNotHandle) {
  TModel a, b;
  const QMetaProperty text = FindPublishedProperty(&a, QStringLiteral("Text"));
  // A QMetaProperty describes a member of the class, not of one object, so x found through a also
  // serves for b in the call below.
  const QMetaProperty x = FindPublishedProperty(&a, QStringLiteral("X"));
  try {
    // Calls the converter directly, without the lookup that would normally pick one fitting the
    // pair. Neither side is an enumeration, so it must throw and name both types.
    TPropertyConverterEnumToOrdinal().UpdateProperty(&a, text, &b, x);
    FAIL() << "no error";
  } catch (const EBindingException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unhandled conversion from QString to int"));
  }
  // The general converter refuses values that do not convert.
  a.SetLines({QStringLiteral("a")});
  EXPECT_THROW(Binding->Add(&a, QStringLiteral("Lines"), &b, QStringLiteral("Ratio")), EBindingException);
  // The newest converter that handles a pair is chosen.
  EXPECT_NE(dynamic_cast<const TPropertyConverterEnumToOrdinal*>(
                FindPropertyConverter(FindPublishedProperty(&a, QStringLiteral("Color")), x)),
            nullptr);
}

// ---------------------------------------------------------------------------------------------------------------------

// The settings object is what serves the persisted properties in the program.
TQuenlorBaseSettings* GSettings = nullptr;

// Serves the settings object of the running test under the three interfaces listed after its
// class.
class TTestSettingsFactory
    : public TServiceFactoryOf<TQuenlorBaseSettings, IQuenlorBaseSettings, IKeyValueSettings, IPersistedProperties> {
public:
  // GSettings is read on each call, because the factory is registered once while every test has
  // its own Settings. The object is a member of the fixture, so the pointer handed out must not
  // delete it.
  std::shared_ptr<TQuenlorBaseSettings> CreateService() const override { return Singleton(GSettings); }
};

class PersistTest : public PropertyBindingTest {
protected:
  static void SetUpTestSuite() {
    // The static local makes the registration run once per process, even if the suite is set up
    // again, as happens when tests are repeated. The comma expression merely gives the call a
    // value to initialize with.
    static const bool registered = (RegisterServiceFactory<TTestSettingsFactory>(), true);
    Q_UNUSED(registered);
  }
  void SetUp() override { GSettings = &Settings; }
  // Cleared before the fixture is destroyed, so the factory cannot hand out a dead settings object
  // between tests.
  void TearDown() override { GSettings = nullptr; }

  // Being a member of the derived fixture, it is destroyed before Binding, which belongs to the
  // base class.
  TQuenlorBaseSettings Settings;
};

TEST_F(PersistTest, RestoredOnPersistAndStoredOnChange) {
  Settings.SetStoredProperties({QStringLiteral("GridHeight=120"), QStringLiteral("Color=clBlue")});
  TModel panel;
  // The key is found although it is stored as GridHeight, so setting names ignore case too.
  Binding->Persist(&panel, QStringLiteral("X"), QStringLiteral("gridheight"));
  Binding->Persist(&panel, QStringLiteral("Color"), QStringLiteral("Color"));
  Binding->Persist(&panel, QStringLiteral("Text"), QStringLiteral("Filter"));
  EXPECT_EQ(panel.X(), 120);
  EXPECT_EQ(panel.Color(), TModel::clBlue);
  EXPECT_TRUE(panel.Text().isEmpty());

  // The entry keeps its place but takes the spelling given to Persist: GridHeight=120 becomes
  // gridheight=80. Filter had no entry yet and is appended at the end.
  panel.SetX(80);
  panel.SetText(QStringLiteral("abc"));
  EXPECT_EQ(Settings.StoredProperties(), (QStringList{QStringLiteral("gridheight=80"), QStringLiteral("Color=clBlue"),
                                                      QStringLiteral("Filter=abc")}));
  // An empty text removes its key.
  panel.SetText(QString());
  EXPECT_EQ(Settings.StoredProperties().size(), 2);
}

TEST_F(PersistTest, AValueThatDoesNotConvertIsSkipped) {
  // The first three values fit neither an integer, a color name nor a boolean. Unlike Add, Persist
  // does not throw for them, and the good Ratio shows that later calls still restore.
  Settings.SetStoredProperties({QStringLiteral("Height=tall"), QStringLiteral("Color=clPurple"),
                                QStringLiteral("Flag=maybe"), QStringLiteral("Ratio=0.5")});
  TModel panel;
  // 7 differs from the 0 a new model starts with, so a skipped value can be told from one that was
  // reset.
  panel.SetX(7);
  Binding->Persist(&panel, QStringLiteral("X"), QStringLiteral("Height"));
  Binding->Persist(&panel, QStringLiteral("Color"), QStringLiteral("Color"));
  Binding->Persist(&panel, QStringLiteral("Flag"), QStringLiteral("Flag"));
  Binding->Persist(&panel, QStringLiteral("Ratio"), QStringLiteral("Ratio"));
  EXPECT_EQ(panel.X(), 7);
  EXPECT_EQ(panel.Color(), TModel::clRed);
  EXPECT_FALSE(panel.Flag());
  EXPECT_EQ(panel.Ratio(), 0.5);
}

TEST_F(PersistTest, AnOrdinalOutsideTheEnumerationIsSkipped) {
  const struct {
    const char* Stored;
    TModel::EColor Expected;
  } cases[] = {{"7", TModel::clGreen}, {"3", TModel::clGreen}, {"-1", TModel::clGreen}, {"2", TModel::clBlue}};
  for (const auto& c : cases) {
    Settings.SetStoredProperties({QStringLiteral("Color=") + QLatin1String(c.Stored)});
    Binding = std::make_unique<TPropertyBinding>();
    TModel panel;
    // clGreen is neither the clRed of a new model nor the clBlue of the last row, so the result
    // tells apart a skipped, a reset and a restored value.
    panel.SetColor(TModel::clGreen);
    Binding->Persist(&panel, QStringLiteral("Color"), QStringLiteral("Color"));
    EXPECT_EQ(panel.Color(), c.Expected) << c.Stored;
  }
}

TEST_F(PersistTest, DestroyingThePersistedSourceEndsItsBinding) {
  auto panel = std::make_unique<TModel>();
  Binding->Persist(panel.get(), QStringLiteral("X"), QStringLiteral("Height"));
  TModel other;
  // This makes panel the target of one binding and the persisted source of another; its
  // destruction must end both.
  Binding->Add(&other, QStringLiteral("X"), panel.get(), QStringLiteral("Limited"));
  panel.reset();
  EXPECT_EQ(Binding->Count(), 0);
  other.SetX(4);
  // A new object, perhaps at the same address, is not taken for the dead one.
  TModel next;
  // If the old binding still answered to this address, the change would store Height=99 and the
  // list would not be empty.
  next.SetX(99);
  EXPECT_TRUE(Settings.StoredProperties().isEmpty());
}

} // namespace
