#pragma once
// Where property bindings keep the values of persisted properties: one line key=value each.

#include "System.Services.h"

#include <QStringList>
#include <memory>

class IPersistedProperties {
public:
  virtual ~IPersistedProperties() = default;
  virtual QStringList StoredProperties() const = 0;
  virtual void SetStoredProperties(const QStringList& Value) = 0;
};
Q_DECLARE_INTERFACE(IPersistedProperties, "{6DF9189A-F474-4132-B69C-AABDA03A3DBF}")

// Null when nothing serves it.
inline std::shared_ptr<IPersistedProperties> GetPersistedProperties() { return TryGetService<IPersistedProperties>(); }
