/*
 * Keeps a list of target and procedure pairs and replays it whenever the layout guide reports a
 * change. The constructor subscribes to the guide and the destructor unsubscribes, if the guide
 * can still be found.
 */
#include "UI.UxGuideNotify.h"

#include "UI.UxGuide.Intf.h"

#include <algorithm>

bool TNotifyItem::Execute() const {
  if (FTarget.isNull())
    return false;
  FProc(FTarget.data());
  return true;
}

TUxGuideNotify::TUxGuideNotify() {
  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TUxGuideNotify::GuideChanged));
}

TUxGuideNotify::~TUxGuideNotify() {
  if (auto guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TUxGuideNotify::GuideChanged));
}

void TUxGuideNotify::Add(QObject* Target, TUxGuideNotifyProc Proc) {
  auto item = std::make_unique<TNotifyItem>(Target, Proc);
  // The first run comes before storing, so a target that is already null is not kept.
  if (item->Execute())
    FItems.push_back(std::move(item));
}

void TUxGuideNotify::Remove(QObject* Target, TUxGuideNotifyProc Proc) {
  // Walks backwards so that an erase does not shift the items still to be checked.
  for (auto i = qsizetype(FItems.size()) - 1; i >= 0; --i)
    if (FItems[i]->TargetId() == Target && FItems[i]->Proc() == Proc)
      FItems.erase(FItems.begin() + i);
}

void TUxGuideNotify::ExecuteAll() {
  // A procedure may add or remove items: run those present now, by position.
  for (size_t i = 0; i < FItems.size();) {
    if (FItems[i]->Execute())
      ++i;
    else
      FItems.erase(FItems.begin() + qsizetype(i));
  }
}

void TUxGuideNotify::GuideChanged(QObject* /*Sender*/, const QString& /*PropertyName*/) { ExecuteAll(); }
