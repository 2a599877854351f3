// The base of tree models: selection announcements, the structural observers and the text-change
// handler.

#include "TreeFixtures.h"
#include "UI.TreeViewAdapter.h"

#include <QPointer>

namespace {

// The smallest concrete model: a root with numbered children.
class TListAdapter : public TTreeViewAdapter {
public:
  QObject* GetRoot() const override { return FRoot; }
  void SetRoot(QObject* Value) override { FRoot = Value; }
  // A null item gives an empty text instead of a crash, and GetName inherits that.
  QString GetText(QObject* Item) const override { return Item ? Item->objectName() : QString(); }
  QString GetName(QObject* Item) const override { return GetText(Item); }
  QString GetIconName(QObject*) const override { return QString(); }
  // An index outside the children gives null, because value() returns a default instead of
  // asserting. Parent itself must not be null.
  QObject* GetItem(QObject* Parent, int Index) const override { return Parent->children().value(Index); }
  int GetItemCount(QObject* Parent) const override { return static_cast<int>(Parent->children().size()); }

private:
  // Borrowed from the test and never deleted here.
  QObject* FRoot = nullptr;
};

class TreeViewAdapterTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Modules.emplace();
    StartTreeModules(*Modules);
  }
  static void TearDownTestSuite() { Modules.reset(); }
  // Every test starts with Changes already listening for property names.
  void SetUp() override { Adapter.AddObserver(TPropertyChangedEvent(&Changes, &TChangeRecorder::PropertyChanged)); }

  static inline std::optional<TServiceScope> Modules;

  TListAdapter Adapter;
  TChangeRecorder Changes;
};

TEST_F(TreeViewAdapterTest, ANewAdapterHasNothingAndATextChangeWithoutHandlerDoesNothing) {
  EXPECT_EQ(Adapter.GetSelection()->Count(), 0);
  EXPECT_FALSE(Adapter.GetSelection()->OwnsObjects());
  // The property observer added in SetUp is not part of this count, which covers structural
  // observers only.
  EXPECT_EQ(Adapter.ObserverCount(), 0);
  EXPECT_TRUE(Adapter.GetOnTextChange().IsEmpty());
  QObject item;
  Adapter.DoTextChange(&item);
  // Changes was listening all along, so this also shows that a text change is not announced as a
  // property change.
  EXPECT_TRUE(Changes.Names.isEmpty());
}

TEST_F(TreeViewAdapterTest, SelectionChangesAreAnnouncedButNotTheBracketOfAnUpdate) {
  QObject a, b;
  TDroqSelectionList* selection = Adapter.GetSelection();
  selection->Add(&a);
  EXPECT_EQ(Changes.Names, QStringList{QStringLiteral("Selection")});

  Changes.Names.clear();
  selection->BeginUpdate();
  selection->EndUpdate();
  EXPECT_TRUE(Changes.Names.isEmpty());

  // Inside an update the addition goes out at once, and the update ends with one list change.
  selection->BeginUpdate();
  selection->Add(&b);
  selection->EndUpdate();
  EXPECT_EQ(Changes.CountOf(QStringLiteral("Selection")), 2);

  Changes.Names.clear();
  // Both objects are in the selection at this point, and each way of taking one out announces
  // once: one for Remove plus one for Extract makes 2. They live on the stack, which works because
  // the selection does not own its objects.
  selection->Remove(&a);
  selection->Extract(&b);
  EXPECT_EQ(Changes.CountOf(QStringLiteral("Selection")), 2);
}

TEST_F(TreeViewAdapterTest, ObserversAreCalledInOrderAsOftenAsAddedAndRemovedOneAtATime) {
  TNoticeRecorder first, second;
  Adapter.AddObserver(TDroqCollectionNotifyEvent(&first, &TNoticeRecorder::Notify));
  Adapter.AddObserver(TDroqCollectionNotifyEvent(&second, &TNoticeRecorder::Notify));
  // Registering the same event again adds a second entry instead of being dropped, so the single
  // notice below reaches first twice and second once.
  Adapter.AddObserver(TDroqCollectionNotifyEvent(&first, &TNoticeRecorder::Notify));
  QObject item;
  Adapter.NotifyObservers(&item, vnModified);
  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(first.Notices.size(), 2);
  EXPECT_EQ(second.Notices.size(), 1);
  EXPECT_EQ(first.Notices[0].Sender, &Adapter);
  EXPECT_EQ(first.Notices[0].Item, &item);
  EXPECT_EQ(first.Notices[0].Action, vnModified);

  // One of the two registrations goes; the other still hears.
  Adapter.RemoveObserver(TDroqCollectionNotifyEvent(&first, &TNoticeRecorder::Notify));
  // Cleared so that the next count holds only what the remaining registration receives.
  first.Notices.clear();
  Adapter.NotifyObservers(nullptr, vnListModified);
  EXPECT_EQ(first.Notices.size(), 1);
  EXPECT_EQ(Adapter.ObserverCount(), 2);

  // Unknown events are ignored; a dead observer is never called.
  TNoticeRecorder stranger;
  Adapter.RemoveObserver(TDroqCollectionNotifyEvent(&stranger, &TNoticeRecorder::Notify));
  EXPECT_EQ(Adapter.ObserverCount(), 2);
  {
    // Destroyed at the closing brace while still registered, so the next notice has to pass over
    // it.
    TNoticeRecorder shortLived;
    Adapter.AddObserver(TDroqCollectionNotifyEvent(&shortLived, &TNoticeRecorder::Notify));
  }
  Adapter.NotifyObservers(nullptr, vnListModified);
  // One notice from the earlier list change plus this one makes 2, so the dead observer did not
  // keep the live one from being called.
  EXPECT_EQ(first.Notices.size(), 2);
}

TEST_F(TreeViewAdapterTest, TextChangesReachTheOneHandlerWithTheAdapterAsSender) {
  TChangeRecorder texts;
  Adapter.SetOnTextChange(TTextChangeEvent(&texts, &TChangeRecorder::TextChanged));
  EXPECT_FALSE(Adapter.GetOnTextChange().IsEmpty());
  QObject item;
  Adapter.DoTextChange(&item);
  ASSERT_EQ(texts.Items.size(), 1);
  EXPECT_EQ(texts.Senders[0], &Adapter);
  EXPECT_EQ(texts.Items[0], &item);

  // An empty event detaches the handler. The next text change then goes nowhere, and the recorder
  // stays at the one item it already had.
  Adapter.SetOnTextChange(TTextChangeEvent());
  Adapter.DoTextChange(&item);
  EXPECT_EQ(texts.Items.size(), 1);
}

TEST_F(TreeViewAdapterTest, DestroyingTheAdapterLeavesTheSelectedObjectsAlive) {
  QObject a;
  // The QPointer turns null as soon as its object is deleted. As b is a child of a, deleting
  // either of them would show up in the one check at the end.
  QPointer<QObject> b = new QObject(&a);
  {
    // A local adapter instead of the fixture's, so that its destruction happens inside the test
    // and can be followed by a check.
    TListAdapter adapter;
    adapter.GetSelection()->Add(&a);
    adapter.GetSelection()->Add(b);
  }
  EXPECT_FALSE(b.isNull());
}

TEST_F(TreeViewAdapterTest, TheInterfaceReachesTheModelsAnswers) {
  QObject root;
  auto* x = new QObject(&root);
  x->setObjectName(QStringLiteral("x"));
  Adapter.SetRoot(&root);
  // The cast gives null if the class does not declare the interface to Qt's meta-object system,
  // hence the assertion before the first call through it.
  ITreeViewAdapter* adapter = qobject_cast<ITreeViewAdapter*>(&Adapter);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->GetRoot(), &root);
  EXPECT_EQ(adapter->GetItemCount(&root), 1);
  EXPECT_EQ(adapter->GetText(adapter->GetItem(&root, 0)), QStringLiteral("x"));
  // The shorter accessors on the class have to agree with what the interface returned for the same
  // root.
  EXPECT_EQ(Adapter.ItemCount(&root), 1);
  EXPECT_EQ(Adapter.Items(&root, 0), x);
}

} // namespace
