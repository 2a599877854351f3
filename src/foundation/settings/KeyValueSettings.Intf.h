#pragma once
// Free-form name=value settings: each user owns its names and their text form.

#include "System.Services.h"

#include <QString>
#include <memory>

class IKeyValueSettings {
public:
  virtual ~IKeyValueSettings() = default;
  // Names compare without regard to letter case; a missing name reads as empty.
  virtual QString GetValues(const QString& Key) const = 0;
  // Appends the line when the name is missing; the empty text deletes it.
  virtual void SetValues(const QString& Key, const QString& Value) = 0;
};
Q_DECLARE_INTERFACE(IKeyValueSettings, "{B56ABFF2-A096-40D9-A9E4-49588B8C73BB}")

inline std::shared_ptr<IKeyValueSettings> GetKeyValueSettings() { return GetService<IKeyValueSettings>(); }
