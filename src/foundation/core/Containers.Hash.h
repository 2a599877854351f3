#pragma once
// A keyed container as a hash trie of fixed depth: four levels of 256 buckets above lists that keep
// their items in insertion order. Each level hashes the key differently, so keys that share a bucket
// at one level are spread at the next.

#include "Containers.Base.h"

#include <array>
#include <memory>
#include <vector>

class TBaseNode {
public:
  virtual ~TBaseNode() = default;

  virtual TIndexableObject* GetFirst(const QString& key) const = 0;
  virtual TIndexableObject* GetNext(const QString& key, TIndexableObject* item) const = 0;
  virtual void Add(TIndexableObject* item) = 0;
  // Answers whether the item was found (and removed).
  virtual bool Remove(TIndexableObject* item) = 0;
  virtual void Clear() = 0;
  virtual void ForEach(TIndexedForEachProc proc, void* data, bool& continueFlag) const {
    ForEach(TIndexedForEachMethod(proc), data, continueFlag);
  }
  virtual void ForEach(const TIndexedForEachMethod& method, void* data, bool& continueFlag) const = 0;
};

class THashNode : public TBaseNode {
public:
  static constexpr int BucketCount = 256;
  static constexpr int MaxLevel = 3;

  THashNode(bool ownsObjects, int level);

  // The bucket of a key at a level (0 to 3).
  static int Bucket(const QString& key, int level);

  TIndexableObject* GetFirst(const QString& key) const override;
  TIndexableObject* GetNext(const QString& key, TIndexableObject* item) const override;
  void Add(TIndexableObject* item) override;
  bool Remove(TIndexableObject* item) override;
  void Clear() override;
  using TBaseNode::ForEach;
  void ForEach(const TIndexedForEachMethod& method, void* data, bool& continueFlag) const override;

  // The child of a bucket, or null while nothing was added there.
  const TBaseNode* Child(int bucket) const { return FItemLists[bucket].get(); }

private:
  std::array<std::unique_ptr<TBaseNode>, BucketCount> FItemLists;
  bool FOwnsObjects;
  int FLevel;
};

// A leaf: its items in insertion order, deleted with it when the container owns them.
class TListNode : public TBaseNode {
public:
  explicit TListNode(bool ownsObjects);
  ~TListNode() override;
  TListNode(const TListNode&) = delete;
  TListNode& operator=(const TListNode&) = delete;

  TIndexableObject* GetFirst(const QString& key) const override;
  TIndexableObject* GetNext(const QString& key, TIndexableObject* item) const override;
  void Add(TIndexableObject* item) override;
  bool Remove(TIndexableObject* item) override;
  void Clear() override;
  using TBaseNode::ForEach;
  void ForEach(const TIndexedForEachMethod& method, void* data, bool& continueFlag) const override;

private:
  std::vector<TIndexableObject*> FList;
  bool FOwnsObjects;
};

class THashContainer : public TIndexedContainer {
public:
  // An owning container deletes its items when they are removed or cleared and when it is deleted.
  explicit THashContainer(bool ownsObjects);

  int GetCount() const override { return FCount; }
  void Add(TIndexableObject* item) override;
  void Remove(TIndexableObject* item) override;
  void Clear() override;
  TIndexableObject* GetFirst(const QString& key) const override;
  TIndexableObject* GetNext(TIndexableObject* item) const override;
  using TIndexedContainer::ForEach;
  void ForEach(const TIndexedForEachMethod& method, void* data, bool& continueFlag) const override;

  const THashNode& Root() const { return FHashList; }

private:
  THashNode FHashList;
  int FCount = 0;
};
