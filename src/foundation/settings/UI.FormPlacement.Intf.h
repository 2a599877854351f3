#pragma once
// Saved window placements, one line per window keyed by its name.

#include <QObject>
#include <QStringList>

class IPlacementSettings {
public:
  virtual ~IPlacementSettings() = default;
  virtual QStringList Placements() const = 0;
  virtual void SetPlacements(const QStringList& Value) = 0;
};
Q_DECLARE_INTERFACE(IPlacementSettings, "{80B652B5-549C-4CED-9206-6DA064889FBB}")
