#pragma once
// The lists that carry open databases, chosen columns and automatic extensions to the next run.

#include "ColumnsCache.h"
#include "DbCache.h"
#include "SQLite3.ExtensionsExt.h"
#include "System.Services.h"

#include <memory>

class IQuenlorDbCacheSettings {
public:
  virtual ~IQuenlorDbCacheSettings() = default;
  virtual void SetDbCache(TDbCache* Value) = 0;
  // The settings' own lists, changed in place by their users.
  virtual TDbCache* DbCache() const = 0;
  virtual void SetAutoExtensions(TExtensionListExt* Value) = 0;
  virtual TExtensionListExt* AutoExtensions() const = 0;
  virtual TColumnsCache* ColumnsCache() const = 0;
  virtual void SetColumnsCache(TColumnsCache* Value) = 0;
};
Q_DECLARE_INTERFACE(IQuenlorDbCacheSettings, "{C486D268-AA75-439B-94D6-74246D607EEE}")

inline std::shared_ptr<IQuenlorDbCacheSettings> GetDbCacheSettings() { return GetService<IQuenlorDbCacheSettings>(); }
