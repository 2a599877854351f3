/*
 * Checks the operations that work on objects through their Qt properties: cloning, copying,
 * comparing, listing differences, and creating objects from a meta-object. Small local classes
 * each provide one special case, such as an unsupported property type or a constructor with the
 * wrong parameter. Expected errors run through FailureOf, which flattens nested exceptions into a
 * list of messages, so a test can check both the place and the cause. Registered classes,
 * converters and comparers last for the whole process.
 */
#include "ModelFixtures.h"
#include "System.Rtti.h"

#include <QPoint>
#include <gtest/gtest.h>

// A text type of its own that converts to and from QString, like the identifier type of a schema.
struct TTestIdent {
  QString Text;
  bool operator==(const TTestIdent& other) const { return Text == other.Text; }
};
// This specializes a Qt template, so it has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(TTestIdent)

namespace {

// The only constructor takes an owner, so creation has to fall back to that form. The object name
// set there proves that this constructor ran.
class TOwnerOnly : public QObject {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TOwnerOnly(QObject* AOwner) : QObject(AOwner) { setObjectName(QStringLiteral("made")); }
};

// An int parameter fits neither the form without parameters nor the one with an owner, so creation
// has to fail.
class TNoSuitableConstructor : public QObject {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TNoSuitableConstructor(int) {}
};

// QPoint serves as the property type that copying and comparing reject. Before is declared ahead
// of Pos so that a test can see how far a copy got before it failed.
class TWithUnsupported : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Before READ Before WRITE SetBefore)
  Q_PROPERTY(QPoint Pos READ Pos WRITE SetPos)

public:
  Q_INVOKABLE TWithUnsupported() = default;
  int Before() const { return FBefore; }
  void SetBefore(int v) { FBefore = v; }
  QPoint Pos() const { return FPos; }
  void SetPos(QPoint v) { FPos = v; }

private:
  int FBefore = 0;
  QPoint FPos;
};

class THolder : public QObject {
  Q_OBJECT
  Q_PROPERTY(TWithUnsupported* Inner READ Inner WRITE SetInner)

public:
  Q_INVOKABLE THolder() = default;
  TWithUnsupported* Inner() const { return FInner; }
  void SetInner(TWithUnsupported* v) { FInner = v; }

private:
  // Not owned: the tests point it at objects on the stack.
  TWithUnsupported* FInner = nullptr;
};

class TWithIdent : public QObject {
  Q_OBJECT
  Q_PROPERTY(TTestIdent Ident READ Ident WRITE SetIdent)

public:
  Q_INVOKABLE TWithIdent() = default;
  TTestIdent Ident() const { return FIdent; }
  void SetIdent(const TTestIdent& v) { FIdent = v; }

private:
  TTestIdent FIdent;
};

// Identifiers compare without regard to letter case.
class TTestIdentComparer : public TPropertyComparer {
public:
  QMetaType GetTypeInfo() const override { return QMetaType::fromType<TTestIdent>(); }
  // Both values are read by property name through the meta-object, so the comparer works for any
  // class that has a property of this type.
  bool SameProperty(const QObject* Source, const QObject* Target, const QString& PropertyName) const override {
    const QByteArray name = PropertyName.toLatin1();
    return Source->property(name).value<TTestIdent>().Text.compare(Target->property(name).value<TTestIdent>().Text,
                                                                   Qt::CaseInsensitive) == 0;
  }
};

// Registering the same comparer twice is an error, as a test below checks, so the flag lets this
// function be called again, for instance when the tests are repeated in one process.
void RegisterIdentType() {
  static bool done = false;
  if (done)
    return;
  done = true;
  QMetaType::registerConverter<TTestIdent, QString>([](const TTestIdent& v) { return v.Text; });
  QMetaType::registerConverter<QString, TTestIdent>([](const QString& v) { return TTestIdent{v}; });
  TPropertyComparer::RegisterComparer<TTestIdentComparer>();
}

// The messages of an error and of the errors nested in it, outermost first.
QStringList MessageChain(std::exception_ptr e) {
  QStringList chain;
  while (e) {
    try {
      std::rethrow_exception(e);
    } catch (const Exception& ex) {
      chain.append(ex.Message());
      // The loop ends here unless the error carries another one. In that case rethrow_if_nested
      // throws it, and the handler below makes it the next to unpack.
      e = nullptr;
      try {
        std::rethrow_if_nested(ex);
      } catch (...) {
        e = std::current_exception();
      }
    }
  }
  return chain;
}

// An empty list means that the call did not throw, so a comparison with expected messages then
// fails by itself.
template <class F> QStringList FailureOf(F f) {
  try {
    f();
  } catch (...) {
    return MessageChain(std::current_exception());
  }
  return {};
}

std::unique_ptr<TTestItem> FilledItem(TTestItem* ref) {
  auto item = std::make_unique<TTestItem>();
  item->SetName(QStringLiteral("n"));
  item->SetCount(4);
  item->SetKind(TTestItem::kView);
  item->SetOptions(TTestItem::oFirst | TTestItem::oSecond);
  item->SetRatio(0.5);
  item->SetWhen(QDateTime(QDate(2024, 2, 29), QTime(12, 0)));
  item->SetLines({QStringLiteral("a"), QStringLiteral("b")});
  item->SetRef(ref);
  // The setters above have filled the log. Clearing it leaves only the writes that a later copy
  // makes into this item.
  item->WriteLog.clear();
  return item;
}

// The names a copy is expected to write, in order. Computed is a published property of the class
// too, but copying does not write it, so it is not listed.
const QStringList DeclarationOrder = {"Name", "Count", "Kind", "Options", "Ratio", "When", "Lines", "Ref"};

TEST(RttiTest, CloneCopiesReadWritePropertiesInDeclarationOrderAndSharesObjects) {
  TTestItem other;
  const auto item = FilledItem(&other);
  const std::unique_ptr<QObject> clone = CloneObject(item.get());
  auto* copy = qobject_cast<TTestItem*>(clone.get());
  ASSERT_NE(copy, nullptr);
  // Comparing the complete log shows that each setter ran exactly once and in this order, and that
  // creating the clone logged no write of its own.
  EXPECT_EQ(copy->WriteLog, DeclarationOrder);
  // The pointer is copied, not the object behind it, so the original and the clone share it.
  EXPECT_EQ(copy->Ref(), &other);
  EXPECT_EQ(copy->Kind(), TTestItem::kView);
  EXPECT_EQ(copy->Options(), TTestItem::oFirst | TTestItem::oSecond);
  EXPECT_EQ(copy->When(), item->When());
  EXPECT_EQ(copy->Lines(), item->Lines());
  EXPECT_TRUE(SameObjectProperties(item.get(), copy));

  // Comparing and listing the differences follow the same order.
  copy->SetRatio(2);
  copy->SetName(QStringLiteral("m"));
  // One line containing a line break has the same joined text as the two lines "a" and "b", yet it
  // must count as a difference.
  copy->SetLines({QStringLiteral("a\nb")});
  QStringList changed;
  GetChangedProperties(item.get(), copy, changed);
  // The values were changed in the order Ratio, Name, Lines, but the result follows the
  // declaration.
  EXPECT_EQ(changed, (QStringList{"Name", "Ratio", "Lines"}));
  EXPECT_FALSE(SameObjectProperties(item.get(), copy));
}

TEST(RttiTest, CopyingNeedsTheSourceClassOrADescendant) {
  const auto item = FilledItem(nullptr);
  TTestSibling sibling;
  sibling.SetName(QStringLiteral("keep"));
  EXPECT_EQ(FailureOf([&] { CopyPublishedProperties(item.get(), &sibling); }),
            QStringList{"Cannot copy TTestItem to TTestSibling"});
  // The classes are checked before the first write, so a refused copy leaves the target as it was.
  EXPECT_EQ(sibling.Name(), QStringLiteral("keep"));

  TTestItemChild child;
  child.SetExtra(QStringLiteral("own"));
  child.WriteLog.clear();
  CopyPublishedProperties(item.get(), &child);
  // Only the source's properties are written. Extra belongs to the descendant and keeps its value.
  EXPECT_EQ(child.WriteLog, DeclarationOrder);
  EXPECT_EQ(child.Count(), 4);
  EXPECT_EQ(child.Extra(), QStringLiteral("own"));
  EXPECT_EQ(FailureOf([&] { CopyPublishedProperties(&child, item.get()); }),
            QStringList{"Cannot copy TTestItemChild to TTestItem"});
}

TEST(RttiTest, UnsupportedPropertyTypesFailWithTheirPlace) {
  TWithUnsupported a, b;
  a.SetBefore(3);
  EXPECT_EQ(FailureOf([&] { CopyPublishedProperties(&a, &b); }),
            (QStringList{"Can not copy property TWithUnsupported.Pos", "Unsupported property type: Pos"}));
  EXPECT_EQ(b.Before(), 3); // the properties before it were copied
  // The failed copy has made Before equal on both sides, so the comparison gets past it and fails
  // at Pos.
  EXPECT_EQ(FailureOf([&] { SameObjectProperties(&a, &b); }),
            (QStringList{"Can not compare property TWithUnsupported.Pos", "Unsupported property type"}));
  // Compared through an object property, the inner failure stays inside the outer one.
  THolder holderA, holderB;
  holderA.SetInner(&a);
  holderB.SetInner(&b);
  EXPECT_EQ(FailureOf([&] { SameObjectProperties(&holderA, &holderB); }),
            (QStringList{"Can not compare property THolder.Inner", "Can not compare property TWithUnsupported.Pos",
                         "Unsupported property type"}));
}

TEST(RttiTest, ObjectsAndListsCompareByContent) {
  EXPECT_TRUE(SameObjectProperties(nullptr, nullptr));
  TTestItem a, b;
  EXPECT_FALSE(SameObjectProperties(&a, nullptr));
  EXPECT_TRUE(SameObjectProperties(&a, &b));
  TTestItemChild child;
  EXPECT_FALSE(SameObjectProperties(&a, &child));
  QStringList changed;
  GetChangedProperties(&a, &child, changed);
  GetChangedProperties(&a, &a, changed);
  GetChangedProperties(&a, nullptr, changed);
  // ClassType is not a property name but stands for a difference that lies above the properties.
  // After the three calls the list holds it just once.
  EXPECT_EQ(changed, QStringList{"ClassType"});

  // Referenced objects compare by their properties, not by identity.
  TTestItem refA, refB;
  a.SetRef(&refA);
  b.SetRef(&refB);
  EXPECT_TRUE(SameObjectProperties(&a, &b));
  // Neither a nor b changes here; the difference lies one level down, in the referenced object.
  refB.SetCount(1);
  EXPECT_FALSE(SameObjectProperties(&a, &b));

  // Lists: equal items in the same order are equal; another count or order is not.
  TTestItemList listA, listB;
  for (TTestItemList* list : {&listA, &listB})
    for (int i = 0; i < 2; ++i) {
      list->Add(new TTestItem);
      // Different counts make the two items distinguishable. With equal items, the exchange below
      // would go unnoticed.
      list->Items(i)->SetCount(i);
    }
  EXPECT_TRUE(SameObjectProperties(&listA, &listB));
  listB.Exchange(0, 1);
  EXPECT_FALSE(SameObjectProperties(&listA, &listB));
  listB.Delete(0);
  EXPECT_FALSE(SameObjectProperties(&listA, &listB));
  // A typed list without a meta-object of its own is another class than one with it.
  TDroqObjectList<TTestItem> plain;
  EXPECT_FALSE(SameObjectProperties(&plain, &listA));
}

TEST(RttiTest, CloningAnOwningListClonesItsItems) {
  TTestItemList list;
  list.Add(new TTestItem);
  list.Items(0)->SetName(QStringLiteral("x"));
  const std::unique_ptr<QObject> clone = CloneObject(&list);
  auto* copy = qobject_cast<TTestItemList*>(clone.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->Count(), 1);
  // Unlike a reference property, which is shared, the items of an owning list become new objects
  // with the same content.
  EXPECT_NE(copy->Items(0), list.Items(0));
  EXPECT_EQ(copy->Items(0)->Name(), QStringLiteral("x"));
  // A typed list without its own meta-object cannot be recreated from it.
  TDroqObjectList<TTestItem> plain;
  // Both names in the message read the same because the template has no meta-object of its own and
  // reports that of its base class.
  EXPECT_EQ(FailureOf([&] { CloneObject(&plain); }),
            QStringList{"Error creating class: expected TDroqObjectListBase actual TDroqObjectListBase"});
}

TEST(RttiTest, CreationFindsAParameterlessOrOwnerConstructor) {
  const auto owned = CreateObjectByRtti(&TOwnerOnly::staticMetaObject);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->objectName(), QStringLiteral("made"));
  // The owner constructor is called with a null owner, so the caller alone holds the new object.
  EXPECT_EQ(owned->parent(), nullptr);
  EXPECT_EQ(FailureOf([] { CreateObjectByRtti(&TNoSuitableConstructor::staticMetaObject); }),
            QStringList{"Constructor not found for class TNoSuitableConstructor"});

  // Registering a class a second time is allowed and the lookup still finds it, unlike a comparer,
  // which may be registered only once.
  RegisterClass<TTestItemChild>();
  RegisterClass<TTestItemChild>();
  const QMetaObject* found = GetClass(QStringLiteral("TTestItemChild"));
  ASSERT_EQ(found, &TTestItemChild::staticMetaObject);
  EXPECT_NE(qobject_cast<TTestItemChild*>(CreateObjectByRtti(found).get()), nullptr);
  EXPECT_EQ(GetClass(QStringLiteral("TUnknown")), nullptr);
}

TEST(RttiTest, RegisteredComparersDecideForTheirType) {
  RegisterIdentType();
  TWithIdent a, b;
  a.SetIdent({QStringLiteral("Name")});
  b.SetIdent({QStringLiteral("NAME")});
  // The comparer decides here: the type's own equality operator would tell "Name" from "NAME".
  EXPECT_TRUE(SameObjectProperties(&a, &b));
  b.SetIdent({QStringLiteral("Other")});
  QStringList changed;
  GetChangedProperties(&a, &b, changed);
  EXPECT_EQ(changed, QStringList{"Ident"});
  // A text type of its own is copied like a string.
  CopyPublishedProperties(&a, &b);
  EXPECT_EQ(b.Ident().Text, QStringLiteral("Name"));
  EXPECT_EQ(FailureOf([] { TPropertyComparer::RegisterComparer<TTestIdentComparer>(); }),
            QStringList{"Property comparer already registered"});
  // No comparer is registered for int, so it gets the same fallback object as an invalid type. The
  // addresses are compared to show that.
  EXPECT_EQ(&TPropertyComparer::GetComparer(QMetaType::fromType<int>()), &TPropertyComparer::GetComparer(QMetaType()));
}

TEST(RttiTest, PropertyTypeInfoOfPublishedPropertiesOnly) {
  TTestItem item;
  EXPECT_EQ(GetPropertyTypeInfo(&item, QStringLiteral("Count")), QMetaType::fromType<int>());
  EXPECT_EQ(GetPropertyTypeInfo(&item, QStringLiteral("Computed")), QMetaType::fromType<QString>());
  // Properties inherited from QObject itself do not count as published, so objectName gives an
  // invalid type just as an unknown name does.
  EXPECT_FALSE(GetPropertyTypeInfo(&item, QStringLiteral("objectName")).isValid());
  EXPECT_FALSE(GetPropertyTypeInfo(&item, QStringLiteral("Missing")).isValid());
}

} // namespace

#include "RttiTest.moc"
