/*
 * Supplies the notification and close event types as function-local statics, so every caller gets
 * the same object. The start function registers a source info class for each, with EventHandler
 * parameters that match the type's list.
 */
#include "Binding.ActionHandlers.Vcl.h"

const TEventType& NotifyEventType() {
  static const TEventType type = TEventType::Of<QObject*>(QStringLiteral("TNotifyEvent"));
  return type;
}

const TEventType& CloseEventType() {
  static const TEventType type = TEventType::Of<QObject*, TCloseAction*>(QStringLiteral("TCloseEvent"));
  return type;
}

const TEventType& CloseQueryEventType() {
  static const TEventType type = TEventType::Of<QObject*, bool*>(QStringLiteral("TCloseQueryEvent"));
  return type;
}

void ActionHandlersVclModuleStart() {
  RegisterEventHandler<TNotifyEventSourceInfo>(NotifyEventType());
  RegisterEventHandler<TCloseEventSourceInfo>(CloseEventType());
  RegisterEventHandler<TCloseQueryEventSourceInfo>(CloseQueryEventType());
}
