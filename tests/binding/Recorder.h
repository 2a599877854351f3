#pragma once
// Observers that the binding tests hang on model objects: they record what they hear.

#include "System.NotifyProperty.h"

#include <QObject>
#include <QStringList>

class TNoticeRecorder : public QObject {
public:
  // Starts listening to Source's property notices.
  void Watch(TNotifyPropertyChanged* Source) {
    Source->AddObserver(TPropertyChangedEvent(this, &TNoticeRecorder::PropertyChanged));
  }
  void PropertyChanged(QObject* Sender, const QString& PropertyName) {
    Senders.append(Sender);
    Names.append(PropertyName);
  }

  QList<QObject*> Senders;
  QStringList Names;
};
