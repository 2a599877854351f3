/*
 * Checks a hash tree of keyed objects and a stack, both of which either own their objects or
 * borrow them. TKeyed raises a counter when destroyed, so the tests can tell exactly which
 * operations free an object. For the tree they also fix the bucket numbers, the order of items
 * with equal keys and the order of a full walk. Callbacks get their state either by lambda capture
 * or through the untyped data pointer.
 */
#include "Containers.Hash.h"
#include "Containers.LIFO.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Counts its deletions so that ownership can be checked.
class TKeyed : public TIndexableObject {
public:
  TKeyed(const QString& key, int* deleted = nullptr) : FKey(key), FDeleted(deleted) {}
  ~TKeyed() override {
    // Without a counter the object dies uncounted. A counter that is given must outlive the
    // object, as it is written to here.
    if (FDeleted)
      ++*FDeleted;
  }
  QString GetKeyValue() const override { return FKey; }

private:
  QString FKey;
  int* FDeleted;
};

// Collects keys in walking order. With the default of -1 the size never matches, so the walk runs
// to its end.
QStringList VisitedKeys(const THashContainer& container, int stopAfter = -1) {
  QStringList keys;
  bool more = true;
  container.ForEach(
      [&](TIndexableObject* item, void*, bool& continueFlag) {
        // The key is stored before the check, so the item that stops the walk is still part of the
        // result.
        keys.append(item->GetKeyValue());
        if (keys.size() == stopAfter)
          continueFlag = false;
      },
      nullptr, more);
  return keys;
}

// The plain function form of the callback. It leaves the continue flag alone, and the container
// has to hand the data pointer through unchanged.
void CountItem(TIndexableObject*, void* data, bool&) { ++*static_cast<int*>(data); }

} // namespace

TEST(ContainersTest, BucketsRotateByTwiceTheLevelPlusOne) {
  struct TCase {
    QString Key;
    int Level;
    int Bucket;
  };
  // For each character a 16-bit value is rotated left by 2 * (level + 1) bits and combined with
  // the character by exclusive or; the bucket is taken from its low bits. "AB" at level 0 gives
  // 0x146, hence 0x46; at level 1 it gives 0x452, hence 0x52. In the last case 0x8001 rotated by 2
  // becomes 0x0006.
  const QList<TCase> cases = {
      {QString(), 0, 0},
      {QStringLiteral("A"), 0, 0x41},
      {QStringLiteral("AB"), 0, 0x46},              // 0x41 << 2 = 0x104, ^ 0x42
      {QStringLiteral("AB"), 3, 0x42},              // 0x41 << 8 = 0x4100, ^ 0x42
      {QStringLiteral("AB"), 1, 0x52},              // 0x41 << 4 = 0x410, ^ 0x42
      {QString(QChar(0x8001)) + QChar(0), 0, 0x06}, // the high bits come round to the low end
  };
  for (const TCase& c : cases)
    EXPECT_EQ(THashNode::Bucket(c.Key, c.Level), c.Bucket) << c.Key.toStdString() << " level " << c.Level;
}

TEST(ContainersTest, FindsByExactKeyInInsertionOrder) {
  THashContainer container(true);
  EXPECT_EQ(container.GetFirst(QStringLiteral("a")), nullptr);
  for (int bucket = 0; bucket < THashNode::BucketCount; ++bucket)
    EXPECT_EQ(container.Root().Child(bucket), nullptr); // looking up makes no node

  auto* first = new TKeyed(QStringLiteral("Key"));
  auto* other = new TKeyed(QStringLiteral("Other"));
  auto* second = new TKeyed(QStringLiteral("Key"));
  container.Add(first);
  // Placed between the two items named "Key", so that GetNext has to go by key and not simply by
  // the order of adding.
  container.Add(other);
  container.Add(second);
  EXPECT_EQ(container.GetCount(), 3);
  EXPECT_EQ(container.GetItem(QStringLiteral("Key")), first);
  EXPECT_EQ(container.GetNext(first), second);
  EXPECT_EQ(container.GetNext(second), nullptr);
  // Keys are compared with regard to case.
  EXPECT_EQ(container.GetFirst(QStringLiteral("key")), nullptr);
  EXPECT_EQ(container.GetFirst(QStringLiteral("KEY")), nullptr);

  // It has a matching key but was not added. GetNext looks for the object itself, so an equal key
  // is not enough to continue from.
  TKeyed stranger(QStringLiteral("Key"));
  EXPECT_EQ(container.GetNext(&stranger), nullptr);
}

TEST(ContainersTest, OwnershipDecidesWhetherRemovedItemsAreDeleted) {
  int deleted = 0;
  {
    THashContainer owning(true);
    auto* a = new TKeyed(QStringLiteral("a"), &deleted);
    owning.Add(a);
    owning.Add(new TKeyed(QStringLiteral("b"), &deleted));
    owning.Add(new TKeyed(QStringLiteral("c"), &deleted));
    owning.Remove(a);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(owning.GetCount(), 2);
    // An item that is not there changes nothing.
    TKeyed absent(QStringLiteral("b"));
    owning.Remove(&absent);
    EXPECT_EQ(owning.GetCount(), 2);
    owning.Clear();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(owning.GetCount(), 0);
    EXPECT_EQ(owning.GetFirst(QStringLiteral("b")), nullptr);
    // The container can be used again after Clear. This item is left inside so that the destructor
    // has something to free.
    owning.Add(new TKeyed(QStringLiteral("d"), &deleted));
  }
  EXPECT_EQ(deleted, 4); // freed with the container

  deleted = 0;
  TKeyed kept(QStringLiteral("kept"), &deleted);
  {
    // Goes through all three ways an item can leave: Remove, Clear and the destructor of the
    // container. None may delete a borrowed item.
    THashContainer borrowing(false);
    borrowing.Add(&kept);
    borrowing.Remove(&kept);
    borrowing.Add(&kept);
    borrowing.Clear();
    borrowing.Add(&kept);
  }
  // Must be read before kept goes out of scope, since its own destructor would raise the counter
  // too.
  EXPECT_EQ(deleted, 0);
}

TEST(ContainersTest, ForEachWalksBucketsInOrderAndStopsOnRequest) {
  THashContainer container(true);
  // "B" (bucket 0x42) before "A" (0x41); the second "B" follows the first in its leaf.
  for (const char* key : {"B", "A", "B", "C"})
    container.Add(new TKeyed(QString::fromLatin1(key)));
  EXPECT_EQ(VisitedKeys(container), (QStringList{"A", "B", "B", "C"}));
  EXPECT_EQ(VisitedKeys(container, 1), QStringList{"A"});

  int count = 0;
  bool more = true;
  container.ForEach(&CountItem, &count, more);
  EXPECT_EQ(count, 4);
}

TEST(ContainersTest, StackPopsInReverseAndFreesOnlyWhenOwning) {
  int deleted = 0;
  {
    TLIFO<TKeyed> borrowing(false);
    EXPECT_TRUE(borrowing.Empty());
    // An empty stack answers null to Pop and Peek instead of failing.
    EXPECT_EQ(borrowing.Pop(), nullptr);
    EXPECT_EQ(borrowing.Peek(), nullptr);
    TKeyed one(QStringLiteral("1"), &deleted);
    TKeyed two(QStringLiteral("2"), &deleted);
    borrowing.Push(&one);
    borrowing.Push(&two);
    EXPECT_EQ(borrowing.Peek(), &two);
    EXPECT_EQ(borrowing.Pop(), &two);
    EXPECT_EQ(borrowing.Pop(), &one);
    EXPECT_TRUE(borrowing.Empty());
    borrowing.Push(&one);
    borrowing.Push(&two);
    borrowing.Clear();
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(borrowing.Empty());
  }
  // one and two counted their own end when the block closed, which left the counter at 2.
  deleted = 0;
  {
    TLIFO<TKeyed> owning(true);
    owning.Push(new TKeyed(QStringLiteral("a"), &deleted));
    std::unique_ptr<TKeyed> popped(owning.Pop()); // a popped object is the caller's
    owning.Push(new TKeyed(QStringLiteral("b"), &deleted));
    owning.Push(new TKeyed(QStringLiteral("c"), &deleted));
    owning.Clear();
    EXPECT_EQ(deleted, 2);
    owning.Push(new TKeyed(QStringLiteral("d"), &deleted));
  }
  // Clear freed b and c, which makes 2. At the end of the block popped frees a, and then the stack
  // frees d.
  EXPECT_EQ(deleted, 4);
}
