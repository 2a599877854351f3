#pragma once
// What an observable model object offers its observers: they register a bound method and receive the
// name of each published property whose value changed.

#include "System.Events.h"

#include <QObject>
#include <QString>

// (Sender, PropertyName). Two events are the same when both the routine and the target are the same.
using TPropertyChangedEvent = TMethod<QObject*, const QString&>;

class INotifyPropertyChanged {
public:
  virtual ~INotifyPropertyChanged() = default;
  virtual void NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) = 0;
  virtual void AddObserver(const TPropertyChangedEvent& Event) = 0;
  virtual void RemoveObserver(const TPropertyChangedEvent& Event) = 0;
};
Q_DECLARE_INTERFACE(INotifyPropertyChanged, "{0ACCB905-CF8D-4E86-B0E5-552BC7D4DE4F}")
