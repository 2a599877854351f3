#pragma once
// Calls that run a little later, once after a pause, or periodically, always on the main thread, for
// objects that own no timer or thread. Waiting happens on background threads (the task pool for single
// jobs, a thread of its own for each repeating job); the job itself is handed to the main thread's
// queue. Each owner holds its own scheduler; releasing it stops and discards everything it still had
// pending.

#include <QThread>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <typeindex>

// A shared closure: copies are the same job, two closures made apart are different jobs even when
// their code is the same.
template <class R> class TCallableRef {
public:
  TCallableRef() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TCallableRef>>>
  TCallableRef(F&& f) : FFunc(std::make_shared<const std::function<R()>>(std::forward<F>(f))) {}

  R operator()() const { return (*FFunc)(); }
  explicit operator bool() const { return FFunc && *FFunc; }
  bool operator==(const TCallableRef& other) const { return FFunc == other.FFunc; }

private:
  std::shared_ptr<const std::function<R()>> FFunc;
};

// A method of an object: equal to another when routine and object are the same.
template <class R> class TMethodRef {
public:
  TMethodRef() = default;
  template <class T, class B> TMethodRef(T* object, R (B::*method)()) : FObject(object), FClass(typeid(B)) {
    static_assert(std::is_base_of_v<B, T>);
    static_assert(sizeof(method) <= sizeof(FCode));
    std::memcpy(FCode.data(), &method, sizeof(method));
    FCall = [object, method] { return (object->*method)(); };
  }

  R operator()() const { return FCall(); }
  explicit operator bool() const { return static_cast<bool>(FCall); }
  bool operator==(const TMethodRef& other) const {
    return FObject == other.FObject && FClass == other.FClass && FCode == other.FCode;
  }

private:
  const void* FObject = nullptr;
  std::type_index FClass = typeid(void);
  std::array<unsigned char, 2 * sizeof(void*)> FCode{};
  std::function<R()> FCall;
};

using TThreadProcedure = TCallableRef<void>;
using TThreadBoolFunction = TCallableRef<bool>;
using TThreadMethod = TMethodRef<void>;
using TThreadBoolMethod = TMethodRef<bool>;

enum TTaskOption {
  toAlways,      // scheduled even when an equal call is already pending
  toIfNotQueued, // dropped when an equal call is already pending in this scheduler
};

// Thread names the thread on whose behalf a call is queued (none: the requesting thread); the call
// itself always runs on the main thread. StopAllTasks, turning Active off and releasing the last
// reference belong on the main thread.
class IAsync {
public:
  virtual ~IAsync() = default;
  virtual void DoLater(const TThreadProcedure& proc, TTaskOption taskOption = toAlways, QThread* thread = nullptr) = 0;
  virtual void DoLater(const TThreadMethod& method, TTaskOption taskOption = toAlways, QThread* thread = nullptr) = 0;
  virtual void DoAfter(const TThreadProcedure& proc, int delay, TTaskOption taskOption = toAlways,
                       QThread* thread = nullptr) = 0;
  virtual void DoAfter(const TThreadMethod& method, int delay, TTaskOption taskOption = toAlways,
                       QThread* thread = nullptr) = 0;
  // Runs Func every Delay milliseconds until it answers false or the scheduler stops.
  virtual void DoEvery(const TThreadBoolFunction& func, int delay, QThread* thread = nullptr) = 0;
  virtual void DoEvery(const TThreadBoolMethod& method, int delay, QThread* thread = nullptr) = 0;
  virtual void StopAllTasks() = 0;
  virtual bool GetActive() = 0;
  virtual void SetActive(bool value) = 0;
};

std::shared_ptr<IAsync> CreateAsync();

// Start clears the module-ended flag; stop sets it, so that no scheduler performs anything more and
// every wait ends at once.
void AsyncModuleStart();
void AsyncModuleStop();
