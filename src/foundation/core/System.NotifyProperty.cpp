#include "System.NotifyProperty.h"

#include "System.SmartReferences.h"

TNotifyPropertyChanged::TNotifyPropertyChanged(QObject* parent) : TValidObject(parent) {}

TNotifyPropertyChanged::~TNotifyPropertyChanged() {
  if (FDestroyObserverAdded)
    RemoveDestroyObserver(TNotifyEvent(this, &TNotifyPropertyChanged::ObjectDestroyed));
}

void TNotifyPropertyChanged::AddObserver(const TPropertyChangedEvent& Event) {
  if (Event.IsEmpty())
    return;
  const bool smart = UseSmartReferences();
  if (smart && !FDestroyObserverAdded) {
    AddDestroyObserver(TNotifyEvent(this, &TNotifyPropertyChanged::ObjectDestroyed));
    FDestroyObserverAdded = true;
  }
  if (FOnPropertyChanged.Add(Event) && smart)
    TrackObject(Event.Target());
}

void TNotifyPropertyChanged::RemoveObserver(const TPropertyChangedEvent& Event) {
  if (!IsValidObject(this, QString(), QStringLiteral("TNotifyPropertyChanged.RemoveObserver")))
    return;
  FOnPropertyChanged.Remove(Event);
}

void TNotifyPropertyChanged::NotifyPropertyChanged(const QString& PropertyName) {
  if (!FOnPropertyChanged.IsEmpty())
    NotifyPropertyChanged(this, PropertyName);
}

void TNotifyPropertyChanged::NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) {
  FOnPropertyChanged.Call(Sender, PropertyName);
}

void TNotifyPropertyChanged::ObjectDestroyed(QObject* Sender) { FOnPropertyChanged.RemoveTarget(Sender); }
