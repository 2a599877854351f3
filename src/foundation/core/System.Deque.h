#pragma once
// A double-ended queue of object pointers, optionally owning them, with an observer of additions,
// removals and extractions. Not thread-safe.

#include <functional>

enum class TCollectionNotification { cnAdded, cnRemoved, cnExtracted };

template <class T> class TDeque {
public:
  using TValueNotify = std::function<void(TDeque* sender, T* value, TCollectionNotification action)>;

  explicit TDeque(bool ownsValues) : FOwnsValues(ownsValues) {}
  virtual ~TDeque() { Clear(); }
  TDeque(const TDeque&) = delete;
  TDeque& operator=(const TDeque&) = delete;

  void PushFront(T* value) {
    auto* item = new TDequeItem{FFront, nullptr, value};
    (FFront ? FFront->FPrev : FBack) = item;
    FFront = item;
    ++FCount;
    Notify(value, TCollectionNotification::cnAdded);
  }

  void PushBack(T* value) {
    auto* item = new TDequeItem{nullptr, FBack, value};
    (FBack ? FBack->FNext : FFront) = item;
    FBack = item;
    ++FCount;
    Notify(value, TCollectionNotification::cnAdded);
  }

  // Take the end value out without freeing it; nullptr when the deque is empty.
  T* ExtractFront() { return Take(true, TCollectionNotification::cnExtracted); }
  T* ExtractBack() { return Take(false, TCollectionNotification::cnExtracted); }
  // Take the end value out; an owning deque frees it and answers nullptr, so that no caller is
  // handed a freed object.
  T* RemoveFront() { return Take(true, TCollectionNotification::cnRemoved); }
  T* RemoveBack() { return Take(false, TCollectionNotification::cnRemoved); }

  void Clear() {
    while (FCount > 0)
      RemoveFront();
  }

  int Count() const { return FCount; }
  bool OwnsValues() const { return FOwnsValues; }
  void SetOnValueNotify(TValueNotify value) { FOnValueNotify = std::move(value); }

protected:
  virtual void Notify(T* value, TCollectionNotification action) {
    if (FOnValueNotify)
      FOnValueNotify(this, value, action);
    if (action == TCollectionNotification::cnRemoved && FOwnsValues)
      delete value;
  }

private:
  struct TDequeItem {
    TDequeItem* FNext;
    TDequeItem* FPrev;
    T* FData;
  };

  T* Take(bool front, TCollectionNotification action) {
    TDequeItem* item = front ? FFront : FBack;
    if (!item)
      return nullptr;
    if (front) {
      FFront = item->FNext;
      (FFront ? FFront->FPrev : FBack) = nullptr;
    } else {
      FBack = item->FPrev;
      (FBack ? FBack->FNext : FFront) = nullptr;
    }
    --FCount;
    T* value = item->FData;
    delete item;
    T* result = action == TCollectionNotification::cnRemoved && FOwnsValues ? nullptr : value;
    Notify(value, action);
    return result;
  }

  TDequeItem* FFront = nullptr;
  TDequeItem* FBack = nullptr;
  int FCount = 0;
  TValueNotify FOnValueNotify;
  bool FOwnsValues;
};
