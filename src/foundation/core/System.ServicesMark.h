#pragma once
// Takes the service registry back to an earlier state: a mark counts the factories registered so far,
// and rolling back to it removes every factory registered since, so each interface is served again by
// the factory that served it at the mark. Tests use it to leave the services as they found them.
// Services already handed out stay valid only as long as their factory's objects do.
//
// A module whose start may run more than once registers its factories with RegisterServiceFactoryOnce:
// a second start adds no copy, and a start after a roll-back that took the factory registers it again.

#include "System.Services.h"

#include <cstddef>
#include <typeinfo>

using TServiceFactoryMark = std::size_t;

TServiceFactoryMark ServiceFactoryMark();
// Removes the factories registered after Mark; a mark beyond the registered factories changes nothing.
void RollBackServiceFactories(TServiceFactoryMark Mark);

// Whether a factory of exactly that class is registered now.
bool ServiceFactoryRegistered(const std::type_info& FactoryClass);
template <class TFactory> void RegisterServiceFactoryOnce() {
  if (!ServiceFactoryRegistered(typeid(TFactory)))
    RegisterServiceFactory<TFactory>();
}
