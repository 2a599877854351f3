/*
 * Describes three form events by name and parameter types, each description built on first use and
 * then shared. The start function pairs each one with the source info class whose EventHandler
 * slot takes the same parameters.
 */
#include "Binding.ActionHandlers.Forms.h"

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

void ActionHandlersFormsModuleStart() {
  RegisterEventHandler<TNotifyEventSourceInfo>(NotifyEventType());
  RegisterEventHandler<TCloseEventSourceInfo>(CloseEventType());
  RegisterEventHandler<TCloseQueryEventSourceInfo>(CloseQueryEventType());
}
