#pragma once
// The event type of statements handed on as text: (QObject* Sender, const QString& SQL).

#include "Binding.Action.h"

const TEventType& SQLEventType();

class TSQLEventSourceInfo : public TActionSourceInfo {
  Q_OBJECT

public:
  using TActionSourceInfo::TActionSourceInfo;

public slots:
  void EventHandler(QObject* Sender, const QString& SQL) { CallHandlers(Sender, SQL); }
};

// Registers the event type with the engine that every caller uses (after ActionHandlersFormsModuleStart).
void ActionHandlersDataModuleStart();
