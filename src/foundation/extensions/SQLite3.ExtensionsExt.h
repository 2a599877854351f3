#pragma once
// The automatic extensions kept in the settings from one run to the next.

#include "SQLite3.Extensions.h"

class TExtensionListExt : public TDroqObjectList<TSQLiteExtension> {
  Q_OBJECT

public:
  Q_INVOKABLE TExtensionListExt() = default;

  // Empties the list, then appends a copy of each of Source's extensions (file, entry point, Auto),
  // in order.
  void Assign(const TExtensionList* Source);
};
