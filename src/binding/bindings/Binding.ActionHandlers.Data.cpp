/*
 * Builds the SQL event's type once and registers the class that handles it.
 */
#include "Binding.ActionHandlers.Data.h"

const TEventType& SQLEventType() {
  static const TEventType type = TEventType::Of<QObject*, QString>(QStringLiteral("TSQLEvent"));
  return type;
}

void ActionHandlersDataModuleStart() { RegisterEventHandler<TSQLEventSourceInfo>(SQLEventType()); }
