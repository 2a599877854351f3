/*
 * Checks which notifications an object list sends, which items it frees, and how it copies and
 * types its contents. TListFixture fills a list with three named items and attaches a recorder,
 * which keeps each notification as a text such as "Removed:b". The tests then drive the list and
 * compare the recorded texts, in order, with the expected ones. Ownership is the state that
 * matters throughout: an owning list frees its items and passes on their changes, while a
 * non-owning one does neither. QPointer, which turns null when its object dies, shows what was
 * freed.
 */
#include "ModelFixtures.h"
#include "System.Collections.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The object name is what the recorder prints after the colon, so tests can tell items apart. The
// caller holds a raw pointer until a list or a smart pointer takes it.
TTestItem* NewItem(const QString& name) {
  auto* item = new TTestItem;
  item->setObjectName(name);
  return item;
}

// A list of the items a, b, c with a recorder attached after they were added. The fixture owns the
// items of a list that does not.
struct TListFixture {
  TDroqObjectList<TTestItem> List;
  TRecorder Recorder;
  TTestItem* A = nullptr;
  TTestItem* B = nullptr;
  TTestItem* C = nullptr;
  // Declared after List, so it is destroyed first: the items of a non-owning list are freed while
  // that list still holds their pointers.
  std::vector<std::unique_ptr<TTestItem>> Owned;

  explicit TListFixture(bool owns = true) : List(owns) {
    A = NewItem(QStringLiteral("a"));
    B = NewItem(QStringLiteral("b"));
    C = NewItem(QStringLiteral("c"));
    for (TTestItem* item : {A, B, C}) {
      List.Add(item);
      if (!owns)
        Owned.emplace_back(item);
    }
    List.AddObserver(Recorder.ListEvent());
    // The same event is registered a second time. The expected texts hold each notification once,
    // so a repeated registration must not double the calls.
    List.AddObserver(Recorder.ListEvent());
  }
};

TEST(CollectionsTest, EachOperationSendsItsNotifications) {
  struct TCase {
    const char* Name;
    std::function<void(TListFixture&)> Run;
    QStringList Expected;
  };
  // Remove and Delete differ: Remove reports just the removed item, while Delete adds
  // ListModified. Replacing an item through SetItems reports nothing at all. Clear empties from
  // the end, hence c, b, a, and sends ListModified before EndUpdate if there was something to
  // remove.
  const QList<TCase> cases = {
      {"Add", [](TListFixture& f) { f.List.Add(NewItem(QStringLiteral("d"))); }, {"Added:d"}},
      {"Insert", [](TListFixture& f) { f.List.Insert(0, NewItem(QStringLiteral("d"))); }, {"Added:d"}},
      {"Remove", [](TListFixture& f) { EXPECT_EQ(f.List.Remove(f.B), 1); }, {"Removed:b"}},
      {"Delete", [](TListFixture& f) { f.List.Delete(0); }, {"Removed:a", "ListModified"}},
      {"Extract", [](TListFixture& f) { delete f.List.Extract(f.C); }, {"Extracted:c"}},
      {"Exchange", [](TListFixture& f) { f.List.Exchange(0, 2); }, {"ListModified"}},
      {"SetItems", [](TListFixture& f) { f.List.SetItems(1, NewItem(QStringLiteral("d"))); }, {}},
      {"Clear",
       [](TListFixture& f) { f.List.Clear(); },
       {"BeginUpdate", "Removed:c", "Removed:b", "Removed:a", "ListModified", "EndUpdate"}},
      {"Clear empty",
       [](TListFixture& f) {
         f.List.Clear();
         // Drops what the first Clear reported, so that the expected texts cover the Clear of an
         // already empty list.
         f.Recorder.Calls.clear();
         f.List.Clear();
       },
       {"BeginUpdate", "EndUpdate"}},
      {"Empty update",
       [](TListFixture& f) {
         // An update with no change inside still reports its begin and end, but no ListModified.
         f.List.BeginUpdate();
         f.List.EndUpdate();
       },
       {"BeginUpdate", "EndUpdate"}},
      {"Unbalanced EndUpdate", [](TListFixture& f) { f.List.EndUpdate(); }, {}},
      {"Item change", [](TListFixture& f) { f.B->SetName(QStringLiteral("x")); }, {"Modified:b"}},
      // The nested updates hold back the item change and the deletion's list change; additions and
      // removals go out at once, and only the outermost EndUpdate reports.
      {"Nested updates",
       [](TListFixture& f) {
         f.List.BeginUpdate();
         // The second BeginUpdate just deepens the nesting and reports nothing, so "BeginUpdate"
         // is expected once.
         f.List.BeginUpdate();
         f.List.Add(NewItem(QStringLiteral("d")));
         f.A->SetName(QStringLiteral("x"));
         f.List.Delete(0);
         f.List.EndUpdate();
         // A marker written straight into the record. ListModified and EndUpdate must come after
         // it, which proves that the inner EndUpdate stayed silent.
         f.Recorder.Calls.append(QStringLiteral("inner end"));
         f.List.EndUpdate();
       },
       {"BeginUpdate", "Added:d", "Removed:a", "inner end", "ListModified", "EndUpdate"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh fixture for each case, since the cases change the list and add to the record.
    TListFixture f;
    c.Run(f);
    EXPECT_EQ(f.Recorder.Calls, c.Expected);
  }
}

TEST(CollectionsTest, OnlyAnOwningListPassesOnItemChanges) {
  TListFixture owning;
  auto outsider = std::unique_ptr<TTestItem>(NewItem(QStringLiteral("o")));
  TListFixture sharing(false);
  sharing.List.Add(outsider.get());
  // The sharing list holds this item but does not own it, so no "Modified:o" may follow "Added:o".
  outsider->SetName(QStringLiteral("x"));
  EXPECT_EQ(sharing.Recorder.Calls, QStringList{QStringLiteral("Added:o")});

  // After Extract the item is alive and no longer reported.
  std::unique_ptr<TTestItem> extracted(owning.List.Extract(owning.A));
  extracted->SetName(QStringLiteral("x"));
  EXPECT_EQ(owning.Recorder.Calls, QStringList{QStringLiteral("Extracted:a")});
  EXPECT_EQ(owning.List.Count(), 2);

  // Removing or extracting an object that is not there still notifies, and answers -1 / null.
  owning.Recorder.Calls.clear();
  EXPECT_EQ(owning.List.Remove(outsider.get()), -1);
  // The outsider survives both calls: an owning list frees what it finds in itself, not what it is
  // merely handed.
  EXPECT_EQ(owning.List.Extract(outsider.get()), nullptr);
  EXPECT_EQ(owning.Recorder.Calls, (QStringList{QStringLiteral("Removed:o"), QStringLiteral("Extracted:o")}));
  EXPECT_EQ(owning.List.Count(), 2);
}

TEST(CollectionsTest, OwningListsFreeDeletedAndReplacedItemsButNeverExtractedOnes) {
  auto list = std::make_unique<TDroqObjectList<TTestItem>>();
  // A QPointer does not keep its object alive. It turns null on deletion, so items can be asked
  // afterwards which objects are gone.
  QList<QPointer<TTestItem>> items;
  for (int i = 0; i < 6; ++i) {
    items.append(NewItem(QString::number(i)));
    list->Add(items.last());
  }
  // Positions shift with each step. Delete(0) frees item 0 and Remove frees item 1; after item 2
  // is extracted the list holds 3, 4, 5, so index 0 now means item 3.
  list->Delete(0);
  list->Remove(items[1]);
  std::unique_ptr<TTestItem> extracted(list->Extract(items[2]));
  list->SetItems(0, list->Items(0)); // its own place: kept
  list->SetItems(0, extracted.get());
  // The list took ownership in SetItems, so the smart pointer must let go, or item 2 would be
  // freed twice.
  extracted.release();
  EXPECT_TRUE(items[0].isNull());
  EXPECT_TRUE(items[1].isNull());
  EXPECT_FALSE(items[2].isNull());
  EXPECT_TRUE(items[3].isNull()); // replaced
  list.reset();
  for (const auto& item : items)
    EXPECT_TRUE(item.isNull());

  // A list that does not own its items leaves them alone.
  TTestItem shared;
  {
    TDroqObjectList<TTestItem> sharing(false);
    sharing.Add(&shared);
    // The same object may be listed twice. Delete(0) takes out one entry and Clear the other;
    // shared lives on the stack, so a list that deleted it would corrupt the program.
    sharing.Add(&shared);
    sharing.Delete(0);
    sharing.Clear();
  }
  QString msg;
  EXPECT_TRUE(shared.CheckValid(QString(), QString(), msg));
}

TEST(CollectionsTest, IndexesOutsideTheListFail) {
  TListFixture f;
  EXPECT_THROW(f.List.Items(3), EListError);
  EXPECT_THROW(f.List.Delete(-1), EListError);
  EXPECT_THROW(f.List.Exchange(0, 3), EListError);
  // With three items, 3 is the position just behind the last one, and 4 lies beyond even that. The
  // null item does not matter, because the index is refused first.
  EXPECT_THROW(f.List.Insert(4, nullptr), EListError);
  try {
    f.List.GetItem(7);
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (7)"));
  }
  // A refused index must leave no trace: the range is checked before an observer hears of the
  // operation.
  EXPECT_TRUE(f.Recorder.Calls.isEmpty());
}

TEST(CollectionsTest, CopyFromClonesForAnOwningSourceAndSharesOtherwise) {
  TListFixture source;
  source.A->SetCount(7);
  // C belongs to the source list. The copy of B must point to this same C and not to the clone of
  // C.
  source.B->SetRef(source.C);
  TTestItemList target;
  target.Add(NewItem(QStringLiteral("old")));
  TRecorder recorder;
  target.AddObserver(recorder.ListEvent());
  // The old content goes first, then one clone per source item is added, all inside one update.
  // The clones report an empty name because the object names a, b and c have not been carried over
  // when Added is sent.
  target.CopyFrom(&source.List);
  ASSERT_EQ(target.Count(), 3);
  EXPECT_TRUE(target.OwnsObjects());
  EXPECT_NE(target.Items(0), source.A);
  EXPECT_EQ(target.Items(0)->Count(), 7);
  EXPECT_EQ(target.Items(1)->Ref(), source.C); // a clone is shallow
  EXPECT_EQ(recorder.Calls, (QStringList{QStringLiteral("BeginUpdate"), QStringLiteral("Removed:old"),
                                         QStringLiteral("Added:"), QStringLiteral("Added:"), QStringLiteral("Added:"),
                                         QStringLiteral("ListModified"), QStringLiteral("EndUpdate")}));

  // A non-owning source makes the target non-owning and sharing the same objects.
  TListFixture sharing(false);
  target.CopyFrom(&sharing.List);
  EXPECT_FALSE(target.OwnsObjects());
  EXPECT_EQ(target.Items(2), sharing.C);
  // Copying a list onto itself must not empty it before it is read.
  target.CopyFrom(&target);
  EXPECT_EQ(target.Count(), 3);
  // target was declared before sharing and so outlives it. Clearing drops the borrowed pointers
  // while their objects still exist.
  target.Clear();

  // Copying from something that is not such a list fails before anything changes.
  target.Add(source.A);
  TTestItem item;
  EXPECT_THROW(target.CopyProperties(&item), EInvalidCast);
  EXPECT_EQ(target.Count(), 1);
}

TEST(CollectionsTest, TypedListAcceptsOnlyItsItemClassOrADescendant) {
  TDroqObjectList<TTestItem> list;
  EXPECT_EQ(list.GetItemClass(), &TTestItem::staticMetaObject);
  // A sibling class and null are both ignored without an error, and the item class stays
  // TTestItem. A descendant, set below, is accepted.
  list.SetItemClass(&TTestSibling::staticMetaObject);
  list.SetItemClass(nullptr);
  EXPECT_EQ(list.GetItemClass(), &TTestItem::staticMetaObject);
  list.SetItemClass(&TTestItemChild::staticMetaObject);
  EXPECT_EQ(list.GetItemClass(), &TTestItemChild::staticMetaObject);
  EXPECT_EQ(TDroqObjectListBase().GetItemClass(), &QObject::staticMetaObject);

  // Plain objects: nothing to subscribe to, still owned.
  TDroqObjectList<QObject> plain;
  QPointer<QObject> object = new QObject;
  EXPECT_EQ(plain.Add(object), 0);
  // The untyped interface works on the same list: its Add continues at index 1, and its Clear
  // frees the object that was added through the typed one.
  IObjectList& untyped = plain;
  EXPECT_EQ(untyped.Add(new QObject), 1);
  untyped.Clear();
  EXPECT_TRUE(object.isNull());
}

TEST(CollectionsTest, ObserverRemovingAnotherDuringANotificationIsSafe) {
  TListFixture f;
  TRecorder second;
  f.List.AddObserver(second.ListEvent());
  // The first observer removes the second while "Removed:a" is being delivered. The second must
  // miss even that notification, so the list may not go on calling from a copy taken before the
  // delivery began.
  f.Recorder.OnCall = [&] { f.List.RemoveObserver(second.ListEvent()); };
  f.List.Delete(0);
  EXPECT_EQ(f.Recorder.Calls, (QStringList{QStringLiteral("Removed:a"), QStringLiteral("ListModified")}));
  EXPECT_TRUE(second.Calls.isEmpty());
}

} // namespace
