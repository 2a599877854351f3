/*
 * Runs registered hooks before and after a widget's or window's own event handling. Registration
 * finds or makes one THookInfos record per object, which owns two linked chains and acts as the
 * object's event filter. Each event opens a nesting level, walks the before chain, and, if
 * after-hooks exist, delivers the event itself and walks the after chain. The cursors of all
 * running levels lie in FStack, where Add and Delete correct them, so chains can change during a
 * pass. When the object dies, its record moves from the controller to TReleaser, but not before
 * the outermost level has ended.
 */
#include "ControlHooks.h"

#include "SysUtils.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

// --- THookInfos ------------------------------------------------------------------------------------

THookInfos::THookInfos(TControlHooks* Controller, QWidget* Control)
    : FControl(Control), FTargetId(Control), FController(Controller) {
  // The weak pointer to the target becomes null when the target dies; FTargetId keeps the bare
  // address, which is used for comparison only.
  connect(Control, &QObject::destroyed, this, &THookInfos::ControlDestroyed);
}

THookInfos::THookInfos(TControlHooks* Controller, QWindow* Handle)
    : FHandle(Handle), FTargetId(Handle), FController(Controller) {
  connect(Handle, &QObject::destroyed, this, &THookInfos::ControlDestroyed);
}

THookInfos::~THookInfos() { RemoveSubclass(); }

QObject* THookInfos::Target() const {
  if (FControl)
    return FControl.data();
  return FHandle.data();
}

void THookInfos::Add(THookOrder Order, const TControlHook& Hook) {
  auto info = std::make_unique<THookInfo>();
  info->Hook = Hook;
  // Taken before the move below empties info. FLast holds it as a non-owning tail pointer, so
  // appending needs no walk through the chain.
  THookInfo* added = info.get();
  if (FLast[Order])
    FLast[Order]->Next = std::move(info);
  else
    FFirst[Order] = std::move(info);
  FLast[Order] = added;
  // A pass that has already run off the end of this chain meets the new hook too.
  for (int level = 0; level < FStackCount; ++level)
    if (!FStack[2 * level + Order])
      FStack[2 * level + Order] = added;
  InstallSubclass();
}

bool THookInfos::Delete(THookOrder Order, const TControlHook& Hook) {
  THookInfo* prev = nullptr;
  THookInfo* info = FFirst[Order].get();
  while (info && !(info->Hook == Hook)) {
    prev = info;
    info = info->Next.get();
  }
  if (!info)
    return false;
  // link is the slot that owns the entry, either the predecessor's Next or the head of the chain.
  // Moving the entry into removed keeps it alive while the tail and the cursors are still compared
  // with info.
  std::unique_ptr<THookInfo>& link = prev ? prev->Next : FFirst[Order];
  std::unique_ptr<THookInfo> removed = std::move(link);
  link = std::move(removed->Next);
  if (FLast[Order] == info)
    FLast[Order] = prev;
  // A cursor waiting on the removed entry would dangle, so it moves to the successor. With the
  // chain A, B, C, while A runs the cursor stands on B; if A removes B, the cursor goes to C.
  for (int level = 0; level < FStackCount; ++level)
    if (FStack[2 * level + Order] == info)
      FStack[2 * level + Order] = link.get();
  removed.reset();
  // The record itself stays in the controller's list with empty chains, and the next Add installs
  // the filter again.
  if (!FFirst[hoBeforeMsg] && !FFirst[hoAfterMsg])
    RemoveSubclass();
  return true;
}

void THookInfos::InstallSubclass() {
  if (FHooked || FControlDestroyed)
    return;
  if (QObject* target = Target()) {
    target->installEventFilter(this);
    FHooked = true;
  }
}

void THookInfos::RemoveSubclass() {
  if (!FHooked || FControlDestroyed)
    return;
  if (QObject* target = Target())
    target->removeEventFilter(this);
  FHooked = false;
}

void THookInfos::ControlDestroyed() {
  if (FControlDestroyed)
    return;
  FControlDestroyed = true;
  // The object is half gone: its filter list goes with it.
  FHooked = false;
  // A running dispatch still stands on this record (a hook may have run a nested event loop, which
  // would process a deferred delete at once): it leaves when the outermost level ends.
  if (FStackCount == 0)
    ReleaseSelf();
}

// Extract takes ownership away from the controller, and the releaser defers the deletion because
// methods of this record are still on the call stack. Clearing FController makes a second call do
// nothing.
void THookInfos::ReleaseSelf() {
  if (FController) {
    std::unique_ptr<THookInfos> self = FController->Extract(this);
    FController = nullptr;
    if (self)
      TReleaser::Instance().Release(self.release());
  }
}

void THookInfos::PushLevel() {
  // Refused before the count goes up, so a failed push leaves nothing to pop.
  if (FStackCount >= MaxNesting)
    throw EInvalidOperation(QStringLiteral("Hook nesting too deep"));
  if (static_cast<int>(FStack.size()) < 2 * (FStackCount + 1))
    FStack.resize(2 * (FStackCount + 1));
  // The vector does not shrink, so these slots may hold pointers from an earlier pass at this
  // depth, possibly to entries deleted since.
  FStack[2 * FStackCount] = nullptr;
  FStack[2 * FStackCount + 1] = nullptr;
  ++FStackCount;
}

void THookInfos::PopLevel() {
  --FStackCount;
  if (FStackCount == 0 && FControlDestroyed)
    ReleaseSelf();
}

bool THookInfos::RunChain(THookOrder Order, QEvent* Event) {
  // An index rather than a reference, because a nested event may resize FStack. At the second
  // level (FStackCount 2) the after chain uses 2 * 1 + 1 = 3.
  const int cursor = 2 * (FStackCount - 1) + Order;
  FStack[cursor] = FFirst[Order].get();
  while (THookInfo* info = FStack[cursor]) {
    // Moves on before the call, so a hook that removes itself leaves the cursor on a live entry.
    // The loop rereads the slot afterwards and so sees changes made by the hook or by nested
    // events.
    FStack[cursor] = info->Next.get();
    // The hook may remove itself: call a copy, not the entry.
    const TControlHook hook = info->Hook;
    // A destroyed object counts as handled, since the event must not travel on to it.
    if (hook(Event) || FControlDestroyed)
      return true;
  }
  return false;
}

bool THookInfos::FilterEvent(QObject* Watched, QEvent* Event) {
  PushLevel();
  // Pairs the pop with the push on each way out, including an exception from a hook. It is set up
  // only after PushLevel has succeeded.
  auto pop = ScopeExit([this] { PopLevel(); });
  if (RunChain(hoBeforeMsg, Event))
    return true;
  // Without after-hooks the event goes on its ordinary way, through older filters to the object.
  if (!FFirst[hoAfterMsg])
    return false;
  // The after-hooks must follow the object's own handling, so the filter runs that handling itself and
  // ends the event there.
  Watched->event(Event);
  // The object's own handling can end in its destruction, for instance through a nested event
  // loop; the after-hooks are then skipped.
  if (FControlDestroyed)
    return true;
  // The answer is not needed: the object has already handled the event, so it ends here either
  // way. A true from an after-hook only stops the after-hooks behind it.
  RunChain(hoAfterMsg, Event);
  return true;
}

bool THookInfos::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != Target() || FControlDestroyed)
    return false;
  // Nothing may cross Qt's event loop; a failed hook ends the event and is reported.
  try {
    return FilterEvent(Watched, Event);
  } catch (...) {
    HandleException();
    return true;
  }
}

// --- TControlHooks ----------------------------------------------------------------------------------

TControlHooks::TControlHooks(QObject* AOwner) : QObject(AOwner) {}

TControlHooks::~TControlHooks() {
  // Without a controller ReleaseSelf does nothing, so no record can call Extract while the list is
  // being cleared.
  for (const auto& infos : FHookInfos)
    infos->FController = nullptr;
  FHookInfos.clear();
}

THookInfos* TControlHooks::FindHookInfos(const QObject* Target) const {
  // A new object may get the address of a destroyed one whose record is still waiting for its
  // dispatch to end. Skipping destroyed records gives the new object a record of its own.
  for (const auto& infos : FHookInfos)
    if (infos->FTargetId == Target && !infos->FControlDestroyed)
      return infos.get();
  return nullptr;
}

std::unique_ptr<THookInfos> TControlHooks::Extract(THookInfos* Infos) {
  const auto it = std::find_if(FHookInfos.begin(), FHookInfos.end(), [&](const auto& p) { return p.get() == Infos; });
  if (it == FHookInfos.end())
    return nullptr;
  std::unique_ptr<THookInfos> result = std::move(*it);
  FHookInfos.erase(it);
  return result;
}

template <class T> bool TControlHooks::DoRegister(T* Target, const TControlHook& Hook, THookOrder Order) {
  if (Hook.IsEmpty() || !Target)
    return false;
  THookInfos* infos = FindHookInfos(Target);
  // The type of Target selects the widget or the window constructor of THookInfos.
  if (!infos) {
    FHookInfos.push_back(std::make_unique<THookInfos>(this, Target));
    infos = FHookInfos.back().get();
  }
  infos->Add(Order, Hook);
  return true;
}

template <class T> bool TControlHooks::DoUnRegister(T* Target, const TControlHook& Hook, THookOrder Order) {
  if (Hook.IsEmpty() || !Target)
    return false;
  THookInfos* infos = FindHookInfos(Target);
  if (!infos)
    return false;
  infos->Delete(Order, Hook);
  return true;
}

bool TControlHooks::RegisterHook(QWidget* AControl, const TControlHook& Hook, THookOrder Order) {
  return DoRegister(AControl, Hook, Order);
}

bool TControlHooks::RegisterHook(QWindow* AHandle, const TControlHook& Hook, THookOrder Order) {
  return DoRegister(AHandle, Hook, Order);
}

bool TControlHooks::UnRegisterHook(QWidget* AControl, const TControlHook& Hook, THookOrder Order) {
  return DoUnRegister(AControl, Hook, Order);
}

bool TControlHooks::UnRegisterHook(QWindow* AHandle, const TControlHook& Hook, THookOrder Order) {
  return DoUnRegister(AHandle, Hook, Order);
}

// --- TReleaser -------------------------------------------------------------------------------------

namespace {
std::unique_ptr<TReleaser> GReleaser;
std::unique_ptr<TControlHooks> GControlHooks;
} // namespace

TReleaser::~TReleaser() {
  // The list is taken out of the member first, so the loop walks a copy that nothing else changes.
  // Objects freed meanwhile show up as null pointers, and deleting null does nothing.
  const QList<QPointer<QObject>> waiting = std::exchange(FReleasing, {});
  for (const QPointer<QObject>& obj : waiting)
    delete obj.data();
}

TReleaser& TReleaser::Instance() {
  if (!GReleaser)
    GReleaser = std::make_unique<TReleaser>();
  return *GReleaser;
}

void TReleaser::Release(QObject* Obj) {
  if (!Obj)
    return;
  // Drops the entries of objects already freed, so the list holds only those still waiting.
  FReleasing.removeAll(QPointer<QObject>());
  if (FReleasing.contains(Obj))
    return;
  FReleasing.append(Obj);
  Obj->deleteLater();
}

TControlHooks& ControlHooks() {
  if (!GControlHooks)
    GControlHooks = std::make_unique<TControlHooks>();
  return *GControlHooks;
}

bool RegisterControlHook(QWidget* AControl, const TControlHook& Hook, THookOrder Order) {
  return ControlHooks().RegisterHook(AControl, Hook, Order);
}

bool UnRegisterControlHook(QWidget* AControl, const TControlHook& Hook, THookOrder Order) {
  return ControlHooks().UnRegisterHook(AControl, Hook, Order);
}

void ControlHooksModuleStop() {
  // A record waiting in the releaser has already left the controller's list, so the two resets do
  // not free the same record twice. A later call to either accessor would create its object anew.
  GReleaser.reset();
  GControlHooks.reset();
}
