#pragma once
// The layout procedures of one form. An item whose target has been destroyed is dropped and never
// called.

#include "UI.UxGuideNotify.Intf.h"

#include <QPointer>
#include <memory>
#include <vector>

class TNotifyItem {
public:
  TNotifyItem(QObject* Target, TUxGuideNotifyProc Proc) : FTarget(Target), FTargetId(Target), FProc(Proc) {}
  // Calls Proc (Target) while the target lives; answers whether it still does.
  bool Execute() const;
  const QObject* TargetId() const { return FTargetId; }
  TUxGuideNotifyProc Proc() const { return FProc; }

private:
  QPointer<QObject> FTarget;
  const QObject* FTargetId;
  TUxGuideNotifyProc FProc;
};

class TUxGuideNotify : public QObject, public IUxGuideNotify {
  Q_OBJECT
  Q_INTERFACES(IUxGuideNotify)

public:
  // Observes the layout guide service.
  TUxGuideNotify();
  ~TUxGuideNotify() override;

  // Runs the procedure at once, then keeps it.
  void Add(QObject* Target, TUxGuideNotifyProc Proc) override;
  // Every item with that target and procedure.
  void Remove(QObject* Target, TUxGuideNotifyProc Proc) override;
  // Runs every live item in order (what a change of the guide does).
  void ExecuteAll();
  int Count() const { return int(FItems.size()); }

private:
  void GuideChanged(QObject* Sender, const QString& PropertyName);

  std::vector<std::unique_ptr<TNotifyItem>> FItems;
};
