#pragma once
// The base of every observable model object: it tells its observers the name of each published
// property whose value changed. Observers that die are dropped (smart references) and never called.

#include "System.NotifyProperty.Intf.h"
#include "System.ValidObject.h"

class TNotifyPropertyChanged : public TValidObject, public INotifyPropertyChanged {
  Q_OBJECT
  Q_INTERFACES(INotifyPropertyChanged)

public:
  Q_INVOKABLE explicit TNotifyPropertyChanged(QObject* parent = nullptr);
  ~TNotifyPropertyChanged() override;

  // True: observers are tracked and dropped when they die. A class with many short-lived instances
  // may answer False; its entries of dead observers then stay until removed, but are never called.
  virtual bool UseSmartReferences() const { return true; }

  void AddObserver(const TPropertyChangedEvent& Event) override;
  void RemoveObserver(const TPropertyChangedEvent& Event) override;

  // Setters call this after a change, with the published property's name.
  virtual void NotifyPropertyChanged(const QString& PropertyName);
  void NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) override;

private:
  void ObjectDestroyed(QObject* Sender);

  TMethodList<QObject*, const QString&> FOnPropertyChanged;
  // The observers whose destruction this object watches (UseSmartReferences), to stop watching when
  // it dies first.
  QList<const QObject*> FWatchedTargets;
};
