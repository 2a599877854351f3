#pragma once
// A layout text per database alias, kept while the application runs: the main window stores each
// open database's layout in it, the query builder its own per alias. The open-database list serves it.

#include "System.Services.h"

#include <QObject>
#include <QString>
#include <memory>

class ILayoutCache {
public:
  virtual ~ILayoutCache() = default;
  // The stored text, or empty.
  virtual QString GetLayout(const QString& Alias) = 0;
  // Stores or replaces; aliases are compared exactly.
  virtual void SetLayout(const QString& Alias, const QString& Value) = 0;
};
Q_DECLARE_INTERFACE(ILayoutCache, "{A866EA1B-3556-4C6C-88EC-D117AC9A533B}")

// The open-database list's cache; null while no list exists.
inline std::shared_ptr<ILayoutCache> GetLayoutCacheService() { return TryGetService<ILayoutCache>(); }
