#pragma once
// An object that the object editor can put back to its default values.

#include <QObject>

class IResetable {
public:
  virtual ~IResetable() = default;
  virtual void Reset() = 0;
};
Q_DECLARE_INTERFACE(IResetable, "{A3B19CCC-6324-4066-AD69-2586659AECA8}")
