#pragma once
// Bound methods (a target object plus one of its member functions) and the observer lists that hold
// them. Observers are always QObjects: each bound method keeps a weak reference to its target, so a
// target that has died is never called, whatever the list that still holds it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <cstring>
#include <memory>
#include <type_traits>

template <class... Args> class TMethod {
public:
  TMethod() = default;

  // Method may belong to Target's class or to one of its ancestors.
  template <class C, class M>
  TMethod(C* Target, void (M::*Method)(Args...))
      : FTargetPtr(static_cast<M*>(Target)), FTargetId(static_cast<const QObject*>(Target)), FTarget(Target),
        FInvoke(&Invoke<M>) {
    static_assert(std::is_base_of_v<QObject, C>, "observers are QObjects");
    static_assert(std::is_base_of_v<M, C>, "the method must belong to the target's class");
    static_assert(sizeof(Method) <= sizeof(FMethod), "unexpected member-function pointer size");
    std::memcpy(FMethod.data(), &Method, sizeof(Method));
  }

  // The target's identity; it stays after the target died, to find the entries of a dead target.
  const QObject* TargetId() const { return FTargetId; }
  // The target while it lives, else null.
  QObject* Target() const { return FTarget.data(); }
  bool IsAlive() const { return !FTarget.isNull(); }
  bool IsEmpty() const { return FInvoke == nullptr; }

  // Two bound methods are the same when both the routine and the target object are the same.
  bool operator==(const TMethod& Other) const {
    return FTargetId == Other.FTargetId && FInvoke == Other.FInvoke && FMethod == Other.FMethod;
  }

  // Calls the method unless its target has died.
  void operator()(Args... args) const {
    if (FInvoke && !FTarget.isNull())
      FInvoke(FTargetPtr, FMethod, args...);
  }

private:
  using TBytes = std::array<unsigned char, sizeof(void (QObject::*)())>;

  template <class M> static void Invoke(void* Target, const TBytes& Bytes, Args... args) {
    void (M::*method)(Args...);
    std::memcpy(&method, Bytes.data(), sizeof(method));
    (static_cast<M*>(Target)->*method)(args...);
  }

  void* FTargetPtr = nullptr;
  const QObject* FTargetId = nullptr;
  QPointer<QObject> FTarget;
  void (*FInvoke)(void*, const TBytes&, Args...) = nullptr;
  TBytes FMethod{};
};

// The platform's plain event: a bound method taking the sender.
using TNotifyEvent = TMethod<QObject*>;

// An observer list in registration order without duplicates. A notification calls the observers
// registered when it begins; one removed meanwhile (also by an earlier observer of the same
// notification) is skipped, and so is one whose target has died.
template <class... Args> class TMethodList {
  struct TEntry {
    TMethod<Args...> Event;
    bool Removed = false;
  };

public:
  using TEvent = TMethod<Args...>;

  // The observers of one or more lists as they stand when it is taken.
  class TSnapshot {
  public:
    // The first list is shared, not copied: a list changed meanwhile detaches from the snapshot.
    void Append(const TMethodList& List) {
      if (FEntries.isEmpty())
        FEntries = List.FEntries;
      else
        FEntries.append(List.FEntries);
    }
    void Call(Args... args) const {
      for (const auto& entry : FEntries)
        if (!entry->Removed)
          entry->Event(args...);
    }

  private:
    QList<std::shared_ptr<TEntry>> FEntries;
  };

  TMethodList() = default;
  TMethodList(const TMethodList&) = delete;
  TMethodList& operator=(const TMethodList&) = delete;
  // A notification that is running when the list goes away calls nobody further.
  ~TMethodList() { Clear(); }

  // Appends Event unless the same live event is registered; answers whether it was appended.
  bool Add(const TEvent& Event) {
    for (qsizetype i = FEntries.size() - 1; i >= 0; --i)
      if (FEntries[i]->Event.IsAlive() && FEntries[i]->Event == Event)
        return false;
    FEntries.append(std::make_shared<TEntry>(TEntry{Event}));
    return true;
  }

  // Deletes every entry equal to Event.
  void Remove(const TEvent& Event) {
    RemoveIf([&](const TEvent& e) { return e == Event; });
  }

  // Deletes every entry whose target is Target, living or not.
  void RemoveTarget(const QObject* Target) {
    RemoveIf([&](const TEvent& e) { return e.TargetId() == Target; });
  }

  void Clear() {
    for (const auto& entry : FEntries)
      entry->Removed = true;
    FEntries.clear();
  }

  bool IsEmpty() const { return FEntries.isEmpty(); }
  qsizetype Count() const { return FEntries.size(); }

  void Call(Args... args) const {
    TSnapshot snapshot;
    snapshot.Append(*this);
    snapshot.Call(args...);
  }

private:
  template <class Pred> void RemoveIf(Pred pred) {
    for (qsizetype i = FEntries.size() - 1; i >= 0; --i)
      if (pred(FEntries[i]->Event)) {
        FEntries[i]->Removed = true;
        FEntries.removeAt(i);
      }
  }

  QList<std::shared_ptr<TEntry>> FEntries;
};
