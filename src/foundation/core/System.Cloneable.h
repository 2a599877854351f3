#pragma once
// An object that copies more than its published properties when it is copied (lists copy their items,
// schema items their owner link). CopyPublishedProperties calls it after the properties.

#include <QObject>

class ICopyProperties {
public:
  virtual ~ICopyProperties() = default;
  virtual void CopyProperties(const QObject* Source) = 0;
};
Q_DECLARE_INTERFACE(ICopyProperties, "{D19524F9-EC10-4C0F-871C-0AE9AE8A1412}")
