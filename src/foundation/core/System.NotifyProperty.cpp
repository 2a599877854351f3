/*
 * Stores the observers of a model object and calls each with the sender and property name when a
 * change is announced. The tie to an observer runs both ways: registering one also hooks
 * ObjectDestroyed to the target's death, and the destructor takes back the hooks for targets still
 * in FWatchedTargets.
 */
#include "System.NotifyProperty.h"

#include "System.SmartReferences.h"

TNotifyPropertyChanged::TNotifyPropertyChanged(QObject* parent) : TValidObject(parent) {}

TNotifyPropertyChanged::~TNotifyPropertyChanged() {
  const TNotifyEvent destroyed(this, &TNotifyPropertyChanged::ObjectDestroyed);
  for (const QObject* target : FWatchedTargets)
    RemoveTargetDestroyObserver(target, destroyed);
}

void TNotifyPropertyChanged::AddObserver(const TPropertyChangedEvent& Event) {
  if (Event.IsEmpty())
    return;
  // Add comes first, so a repeated live event ends here without touching the watch.
  if (!FOnPropertyChanged.Add(Event) || !UseSmartReferences())
    return;
  // Each observable hears of its own observers' deaths only.
  QObject* target = Event.Target();
  // One hook per target is enough, however many methods it registers, because ObjectDestroyed
  // drops its entries by target rather than by event.
  if (target && !FWatchedTargets.contains(target)) {
    FWatchedTargets.append(target);
    AddTargetDestroyObserver(target, TNotifyEvent(this, &TNotifyPropertyChanged::ObjectDestroyed));
  }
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

void TNotifyPropertyChanged::ObjectDestroyed(QObject* Sender) {
  FOnPropertyChanged.RemoveTarget(Sender);
  // Its registration went with it; a new object at the same address must be watched anew.
  FWatchedTargets.removeOne(Sender);
}
