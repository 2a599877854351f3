#pragma once
// The event types of forms and controls that the action binding serves: the plain notification and
// the two close events. A parameter that handlers may change is a pointer.
//
//   signals: void OnClick(QObject* Sender);                          // TNotifyEvent
//            void OnClose(QObject* Sender, TCloseAction* Action);    // TCloseEvent
//            void OnCloseQuery(QObject* Sender, bool* CanClose);     // TCloseQueryEvent

#include "Binding.Action.h"

// What happens to a form that is being closed.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

const TEventType& NotifyEventType();
const TEventType& CloseEventType();
const TEventType& CloseQueryEventType();

class TNotifyEventSourceInfo : public TActionSourceInfo {
  Q_OBJECT

public:
  using TActionSourceInfo::TActionSourceInfo;

public slots:
  void EventHandler(QObject* Sender) { CallHandlers(Sender); }
};

class TCloseEventSourceInfo : public TActionSourceInfo {
  Q_OBJECT

public:
  using TActionSourceInfo::TActionSourceInfo;

public slots:
  void EventHandler(QObject* Sender, TCloseAction* Action) { CallHandlers(Sender, Action); }
};

class TCloseQueryEventSourceInfo : public TActionSourceInfo {
  Q_OBJECT

public:
  using TActionSourceInfo::TActionSourceInfo;

public slots:
  void EventHandler(QObject* Sender, bool* CanClose) { CallHandlers(Sender, CanClose); }
};

// Registers the three event types with the engine that every caller uses (after ActionBindingModuleStart).
void ActionHandlersFormsModuleStart();
