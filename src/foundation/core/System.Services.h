#pragma once
// Shared services reached by interface rather than by class. Each service has a factory, registered
// when its module starts, that names the interfaces its service class is served as; a caller asks for
// an interface and receives the service of the first factory registered for it. The registry is keyed
// by the interface's type, so asking for an interface nobody serves is a plain lookup.
//
// An interface used here is declared with Q_DECLARE_INTERFACE(IName, "{GUID}"): the GUID names it in
// the error for a missing factory.
//
// The same module holds HandleException, which reports an exception without letting it propagate.

#include "SysUtils.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

class TServiceFactory {
public:
  virtual ~TServiceFactory() = default;

  // One interface the factory serves: its type, and how a pointer to the service class (as void*)
  // becomes a pointer to that interface (as void*), adjusted where the interface is not the first base.
  struct TServedInterface {
    std::type_index Type;
    void* (*FromService)(void* Service);
  };
  virtual std::vector<TServedInterface> ServedInterfaces() const = 0;

private:
  template <class I> friend std::shared_ptr<I> TryGetService();

  // The service as its own class, or null when its object does not exist yet.
  virtual std::shared_ptr<void> CreateServiceObject() const = 0;
};

// Base of every factory: TService is the class that implements the service, TInterfaces the interfaces
// it is served as (each one a base of TService, directly or through an ancestor; the compiler checks).
// A factory answers CreateService with a new object, or with a module's singleton (see Singleton).
template <class TService, class... TInterfaces> class TServiceFactoryOf : public TServiceFactory {
  static_assert(sizeof...(TInterfaces) > 0, "A service factory names the interfaces it serves");
  static_assert((std::is_base_of_v<TInterfaces, TService> && ...),
                "A service class implements every interface it is served as");

public:
  using ClassType = TService;
  virtual std::shared_ptr<TService> CreateService() const = 0;

  std::vector<TServedInterface> ServedInterfaces() const final {
    return {TServedInterface{std::type_index(typeid(TInterfaces)), &As<TInterfaces>}...};
  }

protected:
  // A reference to an object that its module owns: releasing it never frees the object.
  static std::shared_ptr<TService> Singleton(TService* Instance) {
    return Instance ? std::shared_ptr<TService>(Instance, [](TService*) {}) : nullptr;
  }

private:
  std::shared_ptr<void> CreateServiceObject() const final { return CreateService(); }
  template <class I> static void* As(void* Service) { return static_cast<I*>(static_cast<TService*>(Service)); }
};

namespace ServicesDetail {
struct TServing {
  const TServiceFactory* Factory;
  void* (*FromService)(void* Service);
};
// The first factory registered for the interface, or null.
const TServing* Find(const std::type_index& Interface);
[[noreturn]] void RaiseNotFound(const char* IID);
} // namespace ServicesDetail

// Appends a factory; duplicates are allowed, and an interface keeps the factory registered first for
// it. Called from module start-up.
void RegisterServiceFactory(std::unique_ptr<TServiceFactory> Factory);
template <class TFactory> void RegisterServiceFactory() { RegisterServiceFactory(std::make_unique<TFactory>()); }

// The service of the first factory registered for I, or null; that factory's answer is returned as it
// is, also when it is null.
template <class I> std::shared_ptr<I> TryGetService() {
  const ServicesDetail::TServing* serving = ServicesDetail::Find(std::type_index(typeid(I)));
  if (!serving)
    return nullptr;
  const std::shared_ptr<void> service = serving->Factory->CreateServiceObject();
  if (!service)
    return nullptr;
  return std::shared_ptr<I>(service, static_cast<I*>(serving->FromService(service.get())));
}

// As TryGetService, but fails with "Service factory not found for {GUID}" when nothing serves I.
template <class I> std::shared_ptr<I> GetService() {
  std::shared_ptr<I> service = TryGetService<I>();
  if (!service)
    ServicesDetail::RaiseNotFound(qobject_interface_iid<I*>());
  return service;
}

// Receives the exception being handled. The application sets it when it starts (to show the
// exception in a message dialog) and clears it when it ends.
using TExceptionHandler = std::function<void(std::exception_ptr)>;
void SetExceptionHandler(TExceptionHandler Handler);
// Reports the exception being handled at the moment of the call, through the handler when one is set,
// else on the error output. It never throws; call it inside a catch block.
void HandleException();
