/*
 * Checks how TSerializer turns the properties of QObject classes into JSON text or trees and reads
 * them back. The tests fill a fixture object, write it, and either compare the exact text or read
 * it into a second object and compare the getters. For bad input they check both the exception and
 * what the target object holds afterwards, because reading can succeed in part. Enumeration names
 * and classes are looked up in registries that the suite fills once before its first test. The
 * small classes at the top add property kinds and behaviour that the shared fixtures lack.
 */
#include "Data.QuoteTools.h"
#include "DbCommon.TypeMappingExt.h"
#include "ModelFixtures.h"
#include "System.JSON.Serialization.h"
#include "System.Rtti.h"

#include <QCborArray>
#include <gtest/gtest.h>

namespace {

// The kinds that the test item lacks: a plain enumeration known by name, a character, a small
// integer, a date and a time.
class TMoreKinds : public QObject {
  Q_OBJECT
  Q_PROPERTY(TQuoteChars Quotes READ Quotes WRITE SetQuotes)
  Q_PROPERTY(QChar Letter READ Letter WRITE SetLetter)
  Q_PROPERTY(short Small READ Small WRITE SetSmall)
  Q_PROPERTY(QDate Day READ Day WRITE SetDay)
  Q_PROPERTY(QTime Clock READ Clock WRITE SetClock)
  Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)

public:
  // Q_INVOKABLE puts the constructor into the meta-object, which is what lets
  // QMetaObject::newInstance create an object from its class alone.
  Q_INVOKABLE TMoreKinds() = default;
  TQuoteChars Quotes() const { return FQuotes; }
  void SetQuotes(TQuoteChars v) { FQuotes = v; }
  QChar Letter() const { return FLetter; }
  void SetLetter(QChar v) { FLetter = v; }
  short Small() const { return FSmall; }
  void SetSmall(short v) { FSmall = v; }
  QDate Day() const { return FDay; }
  void SetDay(QDate v) { FDay = v; }
  QTime Clock() const { return FClock; }
  void SetClock(QTime v) { FClock = v; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool v) { FFlag = v; }

private:
  // The round trip writes qcBrackets, so a reader that left this property alone would be caught by
  // the differing default.
  TQuoteChars FQuotes = qcDoubleQuotes;
  QChar FLetter;
  short FSmall = 0;
  QDate FDay;
  QTime FClock;
  bool FFlag = false;
};

// Has an int property followed by a QVariant one. The getters return fixed values and the setters
// drop theirs, since the test looks only at the exception raised when the object is written.
class TWithVariant : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Before READ Before WRITE SetBefore)
  Q_PROPERTY(QVariant Anything READ Anything WRITE SetAnything)

public:
  Q_INVOKABLE TWithVariant() = default;
  int Before() const { return 0; }
  void SetBefore(int) {}
  QVariant Anything() const { return QVariant(); }
  void SetAnything(const QVariant&) {}
};

// Writes its own value.
class TSelfWriting : public QObject, public IJSONObjectSerializer {
  Q_OBJECT
  Q_INTERFACES(IJSONObjectSerializer)
  Q_PROPERTY(QString Ignored READ Ignored WRITE SetIgnored)

public:
  Q_INVOKABLE TSelfWriting() = default;
  QString Ignored() const { return FIgnored; }
  void SetIgnored(const QString& v) { FIgnored = v; }
  // Z goes in before A, and the expected text has them in that order. The pairs must therefore
  // keep their order of insertion and not be sorted by key.
  TJSONObject ToJSON() const override {
    TJSONObject result;
    result.insert(QStringLiteral("Z"), Data);
    result.insert(QStringLiteral("A"), 1);
    return result;
  }
  // Takes only Z. A pair named after the property Ignored has no effect, because this method
  // replaces the reading of properties.
  void FromJSON(const TJSONObject& Value) override { Data = Value.value(QStringLiteral("Z")).toString(); }

  // Not a Q_PROPERTY, so it reaches the JSON only through ToJSON and FromJSON.
  QString Data;

private:
  QString FIgnored;
};

class JSONSerializationTest : public ::testing::Test {
protected:
  // Runs once, before the first test of the suite. TMoreKinds needs no registration because it is
  // only read into objects that already exist, so no class has to be found by its name.
  static void SetUpTestSuite() {
    // These names become the text form of the values. qcNone is not among them, and a later test
    // expects that name to be refused.
    RegisterEnumNames<TQuoteChars>({QStringLiteral("qcDoubleQuotes"), QStringLiteral("qcBrackets")});
    // Reading a list or creating an object finds classes by their registered names. TWithVariant
    // must stay out of this list: a later test expects it not to be found.
    RegisterClass<TTestItem>();
    RegisterClass<TTestItemChild>();
    RegisterClass<TTestSibling>();
  }
};

// Properties of the base class come before those of the derived one, so Extra is last. The
// read-only Computed is written too, as "a!" from the name "a". The date that was never set gives
// 0, and the null Ref gives {}.
TEST_F(JSONSerializationTest, TextIsOneAsciiLineWithTypeFirstAndPropertiesInDeclarationOrder) {
  TTestItemChild item;
  item.SetName(QStringLiteral("a"));
  item.SetCount(3);
  item.SetKind(TTestItem::kView);
  // The two flags combine to 1 | 2 = 3, but the text carries their names, joined by a comma
  // without a blank.
  item.SetOptions(TTestItem::oFirst | TTestItem::oSecond);
  item.SetRatio(0.5);
  item.SetLines({QStringLiteral("x"), QStringLiteral("k=v")});
  item.SetExtra(QStringLiteral("e"));
  EXPECT_EQ(TSerializer::ObjectToJSONText(&item),
            QStringLiteral(R"({"Type":"TTestItemChild","Value":{"Name":"a","Count":3,"Kind":"kView",)"
                           R"("Options":"oFirst,oSecond","Ratio":0.5,"When":0,)"
                           R"("Lines":{"Type":"TStringList","Value":{"Items":["x","k=v"]}},"Ref":{},)"
                           R"("Computed":"a!","Extra":"e"}})"));

  // No object at all, and an empty set.
  EXPECT_EQ(TSerializer::ObjectToJSONText(nullptr), QStringLiteral("{}"));
  // A set without flags is written as an empty string. The pair itself is not left out.
  TTestItem empty;
  EXPECT_TRUE(TSerializer::ObjectToJSONText(&empty).contains(QStringLiteral(R"("Options":"",)")));
}

TEST_F(JSONSerializationTest, AwkwardTextComesBackUnchangedFromPlainAscii) {
  // The last symbol lies above U+FFFF, so QString holds it as two UTF-16 units. Both must be
  // escaped for the text to stay ASCII.
  const QString awkward = QStringLiteral("tab\there \"quoted\" back\\slash\nnew line caf\u00e9 \u20ac \U0001F600 /");
  TTestItem item;
  item.SetName(awkward);
  // The second line is a null string. QString compares null and empty as equal, so the check below
  // holds whichever of the two comes back.
  item.SetLines({awkward, QString()});
  const QString text = TSerializer::ObjectToJSONText(&item);
  // The range 0x20 to 0x7E shuts out control characters as well, so the text also stays on one
  // line.
  for (const QChar ch : text)
    ASSERT_TRUE(ch.unicode() >= 0x20 && ch.unicode() < 0x7F) << "character " << int(ch.unicode());
  EXPECT_TRUE(text.contains(QLatin1String(R"(tab\u0009here \"quoted\" back\\slash\u000anew line caf\u00e9 \u20ac )")))
      << text.toStdString();

  TTestItem read;
  TSerializer::JSONToObject(text, &read);
  EXPECT_EQ(read.Name(), awkward);
  EXPECT_EQ(read.Lines(), item.Lines());
}

// The values set here differ from the defaults, so a property that was skipped in either direction
// shows up as a difference.
TEST_F(JSONSerializationTest, EveryKindComesBack) {
  TTestItem inner;
  TTestItem item;
  item.SetName(QStringLiteral("n"));
  item.SetCount(-7);
  item.SetKind(TTestItem::kTable);
  item.SetOptions(TTestItem::oSecond);
  // One third has no exact binary form, and the check below compares without tolerance. The number
  // must be written with enough digits to give back the very same double; 17 significant ones
  // always suffice.
  item.SetRatio(1.0 / 3.0);
  // The 500 milliseconds would be lost if the moment were written in whole seconds.
  item.SetWhen(QDateTime(QDate(2024, 1, 31), QTime(12, 30, 45, 500)));
  // Ref holds just the pointer, so the name and count given to inner afterwards are still part of
  // what is written.
  item.SetRef(&inner);
  inner.SetName(QStringLiteral("inner"));
  inner.SetCount(2);

  TMoreKinds more;
  more.SetQuotes(qcBrackets);
  more.SetLetter(QChar(0x20AC));
  more.SetSmall(-300);
  more.SetDay(QDate(1999, 12, 31));
  more.SetClock(QTime(8, 5, 3, 7));
  more.SetFlag(true);
  const QString moreText = TSerializer::ObjectToJSONText(&more);
  EXPECT_TRUE(moreText.contains(QLatin1String(R"("Quotes":"qcBrackets")"))) << moreText.toStdString();

  TTestItem innerCopy;
  TTestItem copy;
  // Attached before the read, because the nested form is read into the object that Ref already
  // points to.
  copy.SetRef(&innerCopy);
  TSerializer::JSONToObject(TSerializer::ObjectToJSONText(&item), &copy);
  EXPECT_EQ(copy.Name(), item.Name());
  EXPECT_EQ(copy.Count(), -7);
  EXPECT_EQ(copy.Kind(), TTestItem::kTable);
  EXPECT_EQ(copy.Options(), TTestItem::TOptions(TTestItem::oSecond));
  EXPECT_EQ(copy.Ratio(), 1.0 / 3.0);
  EXPECT_EQ(copy.When(), item.When());
  // Read into the object the property already refers to.
  EXPECT_EQ(copy.Ref(), &innerCopy);
  EXPECT_EQ(innerCopy.Name(), QStringLiteral("inner"));
  EXPECT_EQ(innerCopy.Count(), 2);

  TMoreKinds moreCopy;
  TSerializer::JSONToObject(moreText, &moreCopy);
  EXPECT_EQ(moreCopy.Quotes(), qcBrackets);
  EXPECT_EQ(moreCopy.Letter(), QChar(0x20AC));
  EXPECT_EQ(moreCopy.Small(), -300);
  EXPECT_EQ(moreCopy.Day(), QDate(1999, 12, 31));
  EXPECT_EQ(moreCopy.Clock(), QTime(8, 5, 3, 7));
  EXPECT_TRUE(moreCopy.Flag());
}

// Three outcomes are kept apart. Text that cannot be parsed is ignored without an exception, valid
// JSON that is not an object raises EInvalidCast, and an object with a wrong outer form raises an
// exception with its own message. In each case the item keeps its name.
TEST_F(JSONSerializationTest, TextThatIsNoObjectForm) {
  TTestItem item;
  item.SetName(QStringLiteral("kept"));
  for (const char* text : {"", "not json", "{\"Type\":", "   "}) {
    EXPECT_NO_THROW(TSerializer::JSONToObject(QString::fromLatin1(text), &item)) << text;
    EXPECT_EQ(item.Name(), QStringLiteral("kept"));
  }
  for (const char* text : {"[1]", "1", "\"s\""})
    EXPECT_THROW(TSerializer::JSONToObject(QString::fromLatin1(text), &item), EInvalidCast) << text;

  // Each row breaks one part of the outer form. The second shows that the name of a derived class
  // does not match a target of its base class.
  const struct {
    const char* Text;
    const char* Message;
  } cases[] = {
      {R"({"Value":{}})", "Field [Type] not found in JSONToObject"},
      {R"({"Type":"TTestItemChild","Value":{}})", "Class type mismatch in JSONToObject"},
      {R"({"Type":"TTestItem"})", "Field [Value] not found in JSONToObject"},
  };
  for (const auto& c : cases) {
    // Caught by hand and not with EXPECT_THROW, because the message has to be compared too. The
    // line after the call is reached only if nothing was thrown.
    try {
      TSerializer::JSONToObject(QString::fromLatin1(c.Text), &item);
      ADD_FAILURE() << c.Text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
    }
  }
  // "Value" is present here but is an array, which is a failed cast and not a missing field.
  EXPECT_THROW(TSerializer::JSONToObject(QStringLiteral(R"({"Type":"TTestItem","Value":[]})"), &item), EInvalidCast);
  EXPECT_EQ(item.Name(), QStringLiteral("kept"));

  // Letter case of the type does not matter; pairs that name nothing are ignored, absent ones keep
  // their values.
  item.SetCount(5);
  TSerializer::JSONToObject(QStringLiteral(R"({"Type":"ttestITEM","Value":{"Name":"new","Unknown":1}})"), &item);
  EXPECT_EQ(item.Name(), QStringLiteral("new"));
  EXPECT_EQ(item.Count(), 5);
}

// A failing pair does not end the read. The failures are gathered and raised once at the end, with
// the type of the first and one message per line: "Count" gives the first line and "Kind" the
// second. "Computed" has no setter and is passed over without adding a line.
TEST_F(JSONSerializationTest, AKeyThatCannotBeReadIsSkippedAndTheRestIsRead) {
  TTestItem item;
  try {
    TSerializer::JSONToObject(QStringLiteral(R"({"Type":"TTestItem","Value":{"Name":"read","Count":"x",)"
                                             R"("Kind":"kFuture","Options":"oFirst","Ratio":2.5,"Computed":"y"}})"),
                              &item);
    ADD_FAILURE() << "no failure raised";
  } catch (const EInvalidCast& e) {
    // The first failure, with the others after it.
    EXPECT_EQ(e.Message(), QStringLiteral("Invalid class typecast\nInvalid property element: kFuture"));
  }
  EXPECT_EQ(item.Name(), QStringLiteral("read"));
  // The refused values leave the defaults in place, while the pairs after them are read.
  EXPECT_EQ(item.Count(), 0);
  EXPECT_EQ(item.Kind(), TTestItem::kNone);
  EXPECT_EQ(item.Options(), TTestItem::TOptions(TTestItem::oFirst));
  EXPECT_EQ(item.Ratio(), 2.5);

  // Numbers that do not fit the property are refused, not cut.
  TMoreKinds more;
  // A short ends at 32767, so cutting 40000 to 16 bits would give 40000 - 65536 = -25536. 1.5
  // would lose its fraction, and true is no number.
  for (const char* value : {"40000", "1.5", "true"}) {
    EXPECT_ANY_THROW(TSerializer::JSONToObject(
        QStringLiteral(R"({"Type":"TMoreKinds","Value":{"Small":%1,"Flag":true}})").arg(QLatin1String(value)), &more))
        << value;
    EXPECT_EQ(more.Small(), 0);
    EXPECT_TRUE(more.Flag());
    // Put back to false so that the next round proves anew that the pair after the refused one is
    // read.
    more.SetFlag(false);
  }
  EXPECT_THROW(TSerializer::JSONToObject(QStringLiteral(R"({"Type":"TMoreKinds","Value":{"Quotes":"qcNone"}})"), &more),
               EPropertyConvertError);
  // Set names in any case, with brackets and blanks.
  TSerializer::JSONToObject(QStringLiteral(R"({"Type":"TTestItem","Value":{"Options":"[ ofirst , oSecond ]"}})"),
                            &item);
  // Before this read only oFirst was set, so oSecond must come from the text.
  EXPECT_EQ(item.Options(), TTestItem::oFirst | TTestItem::oSecond);
}

TEST_F(JSONSerializationTest, ObjectPropertiesAndNoObject) {
  // A property that refers to no object is written as {} and reads back as none.
  TTestItem item;
  const QString text = TSerializer::ObjectToJSONText(&item);
  TTestItem copy;
  EXPECT_NO_THROW(TSerializer::JSONToObject(text, &copy));
  EXPECT_EQ(copy.Ref(), nullptr);

  // {} cannot be read into an object that exists.
  TTestItem inner;
  copy.SetRef(&inner);
  copy.SetName(QStringLiteral("old"));
  try {
    // Ref now points to inner, so {} is taken as the form of inner and fails for want of "Type".
    // "Name" comes after it and is still read, which the last check confirms.
    TSerializer::JSONToObject(QStringLiteral(R"({"Type":"TTestItem","Value":{"Ref":{},"Name":"new"}})"), &copy);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Field [Type] not found in JSONToObject"));
  }
  EXPECT_EQ(copy.Name(), QStringLiteral("new"));
}

// Each item is written with its own "Type", so a list of TTestItem gets a TTestItemChild back as
// that class, with its Extra.
TEST_F(JSONSerializationTest, ListsAreEmptiedAndRefilledByItemClass) {
  TTestItemList list;
  auto* first = new TTestItem;
  first->SetName(QStringLiteral("one"));
  list.Add(first);
  auto* second = new TTestItemChild;
  second->SetExtra(QStringLiteral("two"));
  list.Add(second);
  const TJSONObject tree = TSerializer::ObjectToJSON(&list);
  EXPECT_EQ(tree.value(QStringLiteral("Value")).toMap().value(QStringLiteral("Items")).toArray().size(), 2);

  TTestItemList copy;
  // This item must be gone after the read: two items are expected, not three.
  copy.Add(new TTestItem);
  TSerializer::JSONToObject(tree, &copy);
  // ASSERT ends the test here on a wrong count, since the lines below index into the list.
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(0)->Name(), QStringLiteral("one"));
  // qobject_cast proves the real class of the item, which the static_cast in the next line relies
  // on.
  ASSERT_TRUE(qobject_cast<TTestItemChild*>(copy.Items(1)));
  EXPECT_EQ(static_cast<TTestItemChild*>(copy.Items(1))->Extra(), QStringLiteral("two"));

  // No "Items": the list is emptied.
  TSerializer::JSONToObject(QStringLiteral(R"({"Type":"TTestItemList","Value":{}})"), &copy);
  EXPECT_EQ(copy.Count(), 0);

  // Only the list's item class or a descendant is made; the other items are still read.
  try {
    // TTestSibling is registered but does not descend from TTestItem, TNoSuchClass is not
    // registered, and the third item is good. The exception comes after all three were tried and
    // joins the two messages in item order.
    TSerializer::JSONToObject(QStringLiteral(R"({"Type":"TTestItemList","Value":{"Items":[)"
                                             R"({"Type":"TTestSibling","Value":{"Name":"s"}},)"
                                             R"({"Type":"TNoSuchClass","Value":{}},)"
                                             R"({"Type":"TTestItem","Value":{"Name":"ok"}}]}})"),
                              &copy);
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Class TTestSibling is not a TTestItem\nClass TNoSuchClass not found"));
  }
  // The refused items leave no gap and no null entry, so the good one has index 0.
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0)->Name(), QStringLiteral("ok"));
}

TEST_F(JSONSerializationTest, CreateObjectFromJSONMakesOnlyTheExpectedClass) {
  // The class comes from "Type", not from the template argument, which only sets the base that the
  // result must have. The temporary child lives until the end of the full expression, long enough
  // to be written.
  auto made =
      TSerializer::CreateObjectFromJSON<TTestItem>(TSerializer::ObjectToJSON(std::make_unique<TTestItemChild>().get()));
  EXPECT_TRUE(qobject_cast<TTestItemChild*>(made.get()));

  TTestSibling sibling;
  EXPECT_THROW(TSerializer::CreateObjectFromJSON<TTestItem>(TSerializer::ObjectToJSON(&sibling)), EClassNotFound);
  TJSONObject form;
  form.insert(QStringLiteral("Type"), QStringLiteral("TWithVariant"));
  form.insert(QStringLiteral("Value"), TJSONObject());
  try {
    // Every QObject class descends from the base given here, so only the missing registration can
    // cause the failure.
    TSerializer::CreateObjectFromJSON(form, &QObject::staticMetaObject);
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Class TWithVariant not found"));
  }
}

TEST_F(JSONSerializationTest, UnsupportedKindsAndSelfWritingObjects) {
  TWithVariant object;
  try {
    // A kind that cannot be written raises an exception naming the class, the property and the
    // kind; the property is not left out silently.
    TSerializer::ObjectToJSON(&object);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TSerializer: Unsupported property type: TWithVariant.Anything :tkVariant"));
  }

  TSelfWriting self;
  self.Data = QStringLiteral("d");
  // ToJSON returns only the inner pairs. The serializer still wraps them in "Type" and "Value",
  // and the property Ignored does not appear.
  EXPECT_EQ(TSerializer::ObjectToJSONText(&self), QStringLiteral(R"({"Type":"TSelfWriting","Value":{"Z":"d","A":1}})"));
  TSelfWriting read;
  TSerializer::JSONToObject(QStringLiteral(R"({"Type":"TSelfWriting","Value":{"Z":"back","Ignored":"x"}})"), &read);
  EXPECT_EQ(read.Data, QStringLiteral("back"));
  EXPECT_TRUE(read.Ignored().isEmpty());
}

// The text names TDLTypeMappings and TDLTypeMapping, yet it is read into the Ext list and gives
// Ext items. Writing is not symmetrical: it gives the Ext names, as the last check shows.
TEST_F(JSONSerializationTest, TypeMappingListsAcceptTheirPlainTypeNames) {
  TypeMappingExtModuleStart();
  TDLTypeMappingsExt mappings;
  TSerializer::JSONToObject(QStringLiteral(R"({"Type":"TDLTypeMappings","Value":{"Items":[)"
                                           R"({"Type":"TDLTypeMapping","Value":{"DeclaredType":"INT",)"
                                           R"("DataType":"ftLargeint","DisplayType":"Largeint"}}]}})"),
                            &mappings);
  ASSERT_EQ(mappings.Count(), 1);
  EXPECT_EQ(mappings.Items(0)->DataType(), ftLargeint);
  EXPECT_EQ(TSerializer::ObjectToJSONText(&mappings),
            QStringLiteral(R"({"Type":"TDLTypeMappingsExt","Value":{"Items":[{"Type":"TDLTypeMappingExt","Value":)"
                           R"({"DeclaredType":"INT","DataType":"ftLargeint","DisplayType":"Largeint"}}]}})"));
}

} // namespace

#include "JSONSerializationTest.moc"
