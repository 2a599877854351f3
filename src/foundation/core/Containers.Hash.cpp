/*
 * Files items under their text key by walking one bucket per level down to a list; the nodes on
 * that path are created when an item is first added there. Lookups and removals compute the same
 * path from the key and give up with null or false at the first empty bucket. The container on top
 * rejects null items and keeps the count, while the lists compare keys and delete owned items. An
 * item's key must not change while it is held, because its place is computed anew on each call.
 */
#include "Containers.Hash.h"

#include "SysUtils.h"

#include <algorithm>

THashNode::THashNode(bool ownsObjects, int level) : FOwnsObjects(ownsObjects), FLevel(level) {}

int THashNode::Bucket(const QString& key, int level) {
  const int shift = 2 * (level + 1);
  quint16 hash = 0;
  for (const QChar c : key) {
    // Rotates the 16 bits left by 2, 4, 6 or 8 for levels 0 to 3, so high bits come back in at the
    // bottom. "AB" at level 0 gives 0x41, then 0x104 ^ 0x42 = 0x146, bucket 70; at level 1 it
    // gives 0x410 ^ 0x42 = 0x452, bucket 82.
    hash = static_cast<quint16>((hash << shift) | (hash >> (16 - shift)));
    hash ^= c.unicode();
  }
  return hash & 0xFF;
}

TIndexableObject* THashNode::GetFirst(const QString& key) const {
  const TBaseNode* child = FItemLists[Bucket(key, FLevel)].get();
  return child ? child->GetFirst(key) : nullptr;
}

TIndexableObject* THashNode::GetNext(const QString& key, TIndexableObject* item) const {
  const TBaseNode* child = FItemLists[Bucket(key, FLevel)].get();
  return child ? child->GetNext(key, item) : nullptr;
}

void THashNode::Add(TIndexableObject* item) {
  auto& child = FItemLists[Bucket(item->GetKeyValue(), FLevel)];
  if (!child) {
    // Levels 0 to 2 get a further hash node below them, level 3 gets the list.
    if (FLevel < MaxLevel)
      child = std::make_unique<THashNode>(FOwnsObjects, FLevel + 1);
    else
      child = std::make_unique<TListNode>(FOwnsObjects);
  }
  child->Add(item);
}

bool THashNode::Remove(TIndexableObject* item) {
  const auto& child = FItemLists[Bucket(item->GetKeyValue(), FLevel)];
  return child && child->Remove(item);
}

void THashNode::Clear() {
  for (auto& child : FItemLists)
    child.reset();
}

void THashNode::ForEach(const TIndexedForEachMethod& method, void* data, bool& continueFlag) const {
  for (const auto& child : FItemLists) {
    if (!child)
      continue;
    child->ForEach(method, data, continueFlag);
    if (!continueFlag)
      return;
  }
}

TListNode::TListNode(bool ownsObjects) : FOwnsObjects(ownsObjects) {}

TListNode::~TListNode() { Clear(); }

TIndexableObject* TListNode::GetFirst(const QString& key) const {
  // Different keys can share the buckets of all four levels, so the whole key is compared here.
  const auto it = std::find_if(FList.begin(), FList.end(), [&](auto* item) { return item->GetKeyValue() == key; });
  return it == FList.end() ? nullptr : *it;
}

TIndexableObject* TListNode::GetNext(const QString& key, TIndexableObject* item) const {
  // The item is found by address, so the search for an equal key resumes right behind it.
  auto it = std::find(FList.begin(), FList.end(), item);
  if (it == FList.end())
    return nullptr;
  it = std::find_if(it + 1, FList.end(), [&](auto* other) { return other->GetKeyValue() == key; });
  return it == FList.end() ? nullptr : *it;
}

void TListNode::Add(TIndexableObject* item) { FList.push_back(item); }

bool TListNode::Remove(TIndexableObject* item) {
  const auto it = std::find(FList.begin(), FList.end(), item);
  if (it == FList.end())
    return false;
  FList.erase(it);
  if (FOwnsObjects)
    delete item;
  return true;
}

void TListNode::Clear() {
  std::vector<TIndexableObject*> items;
  // The list is emptied before the first delete, so an item's destructor cannot meet freed
  // pointers in it.
  items.swap(FList);
  if (FOwnsObjects)
    for (TIndexableObject* item : items)
      delete item;
}

void TListNode::ForEach(const TIndexedForEachMethod& method, void* data, bool& continueFlag) const {
  // The method must not add or remove items in this list, which would invalidate the loop's
  // iterators.
  for (TIndexableObject* item : FList) {
    method(item, data, continueFlag);
    if (!continueFlag)
      return;
  }
}

THashContainer::THashContainer(bool ownsObjects) : FHashList(ownsObjects, 0) {}

void THashContainer::Add(TIndexableObject* item) {
  Assert(item != nullptr, QStringLiteral("A keyed container cannot hold a null item"));
  FHashList.Add(item);
  ++FCount;
}

void THashContainer::Remove(TIndexableObject* item) {
  // Only an item that was really there changes the count.
  if (item && FHashList.Remove(item))
    --FCount;
}

void THashContainer::Clear() {
  FHashList.Clear();
  FCount = 0;
}

TIndexableObject* THashContainer::GetFirst(const QString& key) const { return FHashList.GetFirst(key); }

TIndexableObject* THashContainer::GetNext(TIndexableObject* item) const {
  return item ? FHashList.GetNext(item->GetKeyValue(), item) : nullptr;
}

void THashContainer::ForEach(const TIndexedForEachMethod& method, void* data, bool& continueFlag) const {
  FHashList.ForEach(method, data, continueFlag);
}
