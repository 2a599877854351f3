#pragma once
// Hooks on the events of a control (a widget) or of a bare window (a QWindow) without deriving from
// it. Any number of owners register a hook to run before or after the object's own handling; the
// hooks of one object run in registration order, each chain in turn. One event filter per hooked
// object runs the chains: Qt would call separate filters newest first.
//
//   RegisterControlHook(tree, TControlHook(this, &TMyView::TreeHook), hoBeforeMsg);
//   bool TMyView::TreeHook(QEvent* Event) { return Event->type() == QEvent::Wheel && FLocked; }
//
// A before-hook answering true ends the event: no later hook and not the object's own handling either.
// An event sent to the object from inside a hook passes the chains again (a nested level) and the
// outer pass then goes on where it was; hooks added or removed meanwhile keep every pass consistent.
// The hooks of a destroyed object are freed later, from the event loop, never inside its event.

#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

class QEvent;
#include <QWidget>
#include <QWindow>
class TControlHooks;

enum THookOrder : std::uint8_t { hoBeforeMsg, hoAfterMsg };

// A bound hook method: a target object and one of its member functions taking the event and answering
// whether it handled it. The target is held weakly; a hook whose target has died answers false.
class TControlHook {
public:
  TControlHook() = default;

  template <class C, class M>
  TControlHook(C* Target, bool (M::*Method)(QEvent*))
      : FTargetPtr(static_cast<M*>(Target)), FTargetId(static_cast<const QObject*>(Target)), FTarget(Target),
        FInvoke(&Invoke<M>) {
    static_assert(std::is_base_of_v<QObject, C>, "hook targets are QObjects");
    static_assert(std::is_base_of_v<M, C>, "the method must belong to the target's class");
    static_assert(sizeof(Method) <= sizeof(FMethod), "unexpected member-function pointer size");
    std::memcpy(FMethod.data(), &Method, sizeof(Method));
  }

  // A hook without code: registering it does nothing.
  bool IsEmpty() const { return FInvoke == nullptr; }
  // The same code bound to the same object.
  bool operator==(const TControlHook& Other) const {
    return FTargetId == Other.FTargetId && FInvoke == Other.FInvoke && FMethod == Other.FMethod;
  }
  bool operator()(QEvent* Event) const {
    if (!FInvoke || FTarget.isNull())
      return false;
    return FInvoke(FTargetPtr, FMethod, Event);
  }

private:
  using TBytes = std::array<unsigned char, sizeof(void (QObject::*)())>;

  template <class M> static bool Invoke(void* Target, const TBytes& Bytes, QEvent* Event) {
    bool (M::*method)(QEvent*);
    std::memcpy(&method, Bytes.data(), sizeof(method));
    return (static_cast<M*>(Target)->*method)(Event);
  }

  void* FTargetPtr = nullptr;
  const QObject* FTargetId = nullptr;
  QPointer<QObject> FTarget;
  bool (*FInvoke)(void*, const TBytes&, QEvent*) = nullptr;
  TBytes FMethod{};
};

// One registered hook, linked to the next of its chain.
struct THookInfo {
  TControlHook Hook;
  std::unique_ptr<THookInfo> Next;
};

// The hooks of one control or window, and the event filter that runs them.
class THookInfos : public QObject {
  Q_OBJECT

public:
  // Nested dispatch deeper than this is an error: a hook that keeps sending events to its own object.
  static constexpr int MaxNesting = 64;

  THookInfos(TControlHooks* Controller, QWidget* Control);
  THookInfos(TControlHooks* Controller, QWindow* Handle);
  ~THookInfos() override;

  // Appends the hook to the chain of Order and puts the filter in place.
  void Add(THookOrder Order, const TControlHook& Hook);
  // Removes the first hook of that chain with the same code and data; the filter goes with the last
  // hook. Answers whether the hook was found.
  bool Delete(THookOrder Order, const TControlHook& Hook);
  // The object has gone: marks it, leaves the controller's list and hands itself to the releaser.
  // Runs once.
  void ControlDestroyed();

  QWidget* Control() const { return FControl; }
  QWindow* Handle() const { return FHandle; }
  bool Hooked() const { return FHooked; }
  bool IsControlDestroyed() const { return FControlDestroyed; }
  // Depth of the dispatch now running (0 outside any event of the object).
  int NestingLevel() const { return FStackCount; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  friend class TControlHooks;
  QObject* Target() const;
  void InstallSubclass();
  void RemoveSubclass();
  bool FilterEvent(QObject* Watched, QEvent* Event);
  void ReleaseSelf();
  void PushLevel();
  void PopLevel();
  // Runs the chain of Order from its first hook with the cursor of the current level; answers true
  // when a hook handled the event or the object went away.
  bool RunChain(THookOrder Order, QEvent* Event);

  std::array<std::unique_ptr<THookInfo>, 2> FFirst;
  std::array<THookInfo*, 2> FLast{};
  // Dispatch cursors, two per nesting level: 2 * level for the before chain, 2 * level + 1 for the after
  // chain; null when a cursor has run past the end of its chain.
  std::vector<THookInfo*> FStack;
  int FStackCount = 0;
  QPointer<QWindow> FHandle;
  QPointer<QWidget> FControl;
  QObject* FTargetId = nullptr;
  bool FControlDestroyed = false;
  bool FHooked = false;
  TControlHooks* FController = nullptr;
};

// Keeps the hooked objects of its owners. A control's record is made on its first registration and
// lives until the control or this object goes.
class TControlHooks : public QObject {
  Q_OBJECT

public:
  explicit TControlHooks(QObject* AOwner = nullptr);
  ~TControlHooks() override;

  // False, changing nothing, for an empty hook or a null object; else the hook is appended to the
  // object's chain of Order and true.
  bool RegisterHook(QWidget* AControl, const TControlHook& Hook, THookOrder Order);
  bool RegisterHook(QWindow* AHandle, const TControlHook& Hook, THookOrder Order);
  // False for an empty hook, a null object or an object never hooked here; else the hook is removed
  // from the chain of Order and true, whether or not the chain held it.
  bool UnRegisterHook(QWidget* AControl, const TControlHook& Hook, THookOrder Order);
  bool UnRegisterHook(QWindow* AHandle, const TControlHook& Hook, THookOrder Order);

  // The record of a hooked object, or null.
  THookInfos* FindHookInfos(const QObject* Target) const;

private:
  friend class THookInfos;
  std::unique_ptr<THookInfos> Extract(THookInfos* Infos);
  template <class T> bool DoRegister(T* Target, const TControlHook& Hook, THookOrder Order);
  template <class T> bool DoUnRegister(T* Target, const TControlHook& Hook, THookOrder Order);

  std::vector<std::unique_ptr<THookInfos>> FHookInfos;
};

// Frees objects later, from the event loop, after the event that let them go has ended.
class TReleaser {
public:
  ~TReleaser();

  static TReleaser& Instance();
  // Takes ownership of Obj and frees it once control is back in the event loop; nothing when Obj is
  // already waiting.
  void Release(QObject* Obj);

private:
  QList<QPointer<QObject>> FReleasing;
};

// The shared hook object, made on first use.
TControlHooks& ControlHooks();
bool RegisterControlHook(QWidget* AControl, const TControlHook& Hook, THookOrder Order);
bool UnRegisterControlHook(QWidget* AControl, const TControlHook& Hook, THookOrder Order);

// Frees the releaser (and what waits in it), then the shared hook object.
void ControlHooksModuleStop();
