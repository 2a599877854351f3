#pragma once
// A linked stack of objects. An owning stack deletes the objects still on it when it is cleared or
// deleted; an object taken off by Pop always goes to the caller.

#include <memory>

template <typename T> class TLIFO {
public:
  explicit TLIFO(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
  ~TLIFO() { Clear(); }
  TLIFO(const TLIFO&) = delete;
  TLIFO& operator=(const TLIFO&) = delete;

  void Push(T* object) {
    FLast = std::make_unique<TLIFOItem>(object, std::move(FLast));
    ++FCount;
  }

  // The top object, taken off the stack (null when empty).
  T* Pop() {
    if (!FLast)
      return nullptr;
    T* object = FLast->Object;
    FLast = std::move(FLast->Below);
    --FCount;
    return object;
  }

  T* Peek() const { return FLast ? FLast->Object : nullptr; }
  bool Empty() const { return FCount == 0; }
  int Count() const { return FCount; }

  void Clear() {
    while (!Empty()) {
      T* object = Pop();
      if (FOwnsObjects)
        delete object;
    }
  }

private:
  struct TLIFOItem {
    TLIFOItem(T* object, std::unique_ptr<TLIFOItem> below) : Object(object), Below(std::move(below)) {}
    T* Object;
    std::unique_ptr<TLIFOItem> Below;
  };

  std::unique_ptr<TLIFOItem> FLast;
  bool FOwnsObjects;
  int FCount = 0;
};
