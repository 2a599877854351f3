#pragma once
// A list of layout procedures: each sizes or spaces one control from the layout guide's metrics and
// runs once when added and again whenever the guide changes.

#include <QObject>

using TUxGuideNotifyProc = void (*)(QObject* Target);

class IUxGuideNotify {
public:
  virtual ~IUxGuideNotify() = default;
  virtual void Add(QObject* Target, TUxGuideNotifyProc Proc) = 0;
  virtual void Remove(QObject* Target, TUxGuideNotifyProc Proc) = 0;
};
Q_DECLARE_INTERFACE(IUxGuideNotify, "{78A4720C-424A-4BB8-A778-4F6A05120F57}")
