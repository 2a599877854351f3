#pragma once
// An abstract container of objects found by a text key.

#include <QString>
#include <functional>

// An item of a keyed container: it answers its own key.
class TIndexableObject {
public:
  virtual ~TIndexableObject() = default;
  virtual QString GetKeyValue() const = 0;
};

// Called for each item; clearing ContinueFlag stops the walk.
using TIndexedForEachProc = void (*)(TIndexableObject* item, void* data, bool& continueFlag);
using TIndexedForEachMethod = std::function<void(TIndexableObject* item, void* data, bool& continueFlag)>;

class TIndexedContainer {
public:
  virtual ~TIndexedContainer() = default;

  virtual int GetCount() const = 0;
  virtual void Add(TIndexableObject* item) = 0;
  virtual void Remove(TIndexableObject* item) = 0;
  virtual void Clear() = 0;
  // The first item with exactly this key (letter case counts), or null.
  virtual TIndexableObject* GetFirst(const QString& key) const = 0;
  // The next item after Item with Item's own key, or null.
  virtual TIndexableObject* GetNext(TIndexableObject* item) const = 0;
  // The caller sets ContinueFlag to true before the call.
  virtual void ForEach(TIndexedForEachProc proc, void* data, bool& continueFlag) const {
    ForEach(TIndexedForEachMethod(proc), data, continueFlag);
  }
  virtual void ForEach(const TIndexedForEachMethod& method, void* data, bool& continueFlag) const = 0;

  TIndexableObject* GetItem(const QString& key) const { return GetFirst(key); }
};
