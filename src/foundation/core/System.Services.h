#pragma once
// Shared services reached by interface rather than by class. Each service has a factory, registered
// when its module starts; a caller asks for an interface and receives the service of the first
// factory whose service class implements it (directly or through an ancestor).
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

class TServiceFactory {
public:
  virtual ~TServiceFactory() = default;

private:
  template <class I> friend std::shared_ptr<I> TryGetService();

  // The service as its own class, or null when its object does not exist yet.
  virtual std::shared_ptr<void> CreateServiceObject() const = 0;
  // Throws the pointer as a pointer to the service class: a handler for a pointer to an interface
  // catches it exactly when the class implements that interface, and receives it adjusted.
  [[noreturn]] virtual void ThrowAsServiceClass(void* Service) const = 0;
};

// Base of every factory: TService is the class that implements the service. A factory answers
// CreateService with a new object, or with a module's singleton (see Singleton).
template <class TService> class TServiceFactoryOf : public TServiceFactory {
public:
  using ClassType = TService;
  virtual std::shared_ptr<TService> CreateService() const = 0;

protected:
  // A reference to an object that its module owns: releasing it never frees the object.
  static std::shared_ptr<TService> Singleton(TService* Instance) {
    return Instance ? std::shared_ptr<TService>(Instance, [](TService*) {}) : nullptr;
  }

private:
  std::shared_ptr<void> CreateServiceObject() const final { return CreateService(); }
  [[noreturn]] void ThrowAsServiceClass(void* Service) const final { throw static_cast<TService*>(Service); }
};

namespace ServicesDetail {
qsizetype FactoryCount();
const TServiceFactory& Factory(qsizetype Index);
[[noreturn]] void RaiseNotFound(const char* IID);
} // namespace ServicesDetail

// Appends a factory; duplicates are allowed. Called from module start-up.
void RegisterServiceFactory(std::unique_ptr<TServiceFactory> Factory);
template <class TFactory> void RegisterServiceFactory() { RegisterServiceFactory(std::make_unique<TFactory>()); }

// The service of the first factory whose class implements I, or null; that factory's answer is
// returned as it is, also when it is null.
template <class I> std::shared_ptr<I> TryGetService() {
  for (qsizetype i = 0; i < ServicesDetail::FactoryCount(); ++i) {
    const TServiceFactory& factory = ServicesDetail::Factory(i);
    try {
      factory.ThrowAsServiceClass(nullptr);
    } catch (I*) {
      const std::shared_ptr<void> service = factory.CreateServiceObject();
      if (!service)
        return nullptr;
      try {
        factory.ThrowAsServiceClass(service.get());
      } catch (I* converted) {
        return std::shared_ptr<I>(service, converted);
      }
    } catch (...) {
      // This factory's class does not implement I.
    }
  }
  return nullptr;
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
