#pragma once
// Takes the service registry back to an earlier state: a mark counts the factories registered so far,
// and rolling back to it removes every factory registered since, so each interface is served again by
// the factory that served it at the mark. Tests use it to leave the services as they found them.
// Services already handed out stay valid only as long as their factory's objects do.

#include <cstddef>

using TServiceFactoryMark = std::size_t;

TServiceFactoryMark ServiceFactoryMark();
// Removes the factories registered after Mark; a mark beyond the registered factories changes nothing.
void RollBackServiceFactories(TServiceFactoryMark Mark);
