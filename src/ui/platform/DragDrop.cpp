#include "DragDrop.h"

#include "ControlHooks.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// The local files among the dropped URLs, in their order.
QStringList LocalFiles(const QMimeData* Data) {
  QStringList files;
  if (!Data || !Data->hasUrls())
    return files;
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile())
      files.append(url.toLocalFile());
  return files;
}

} // namespace

TDragDrop::TDragDrop(QObject* AOwner) : QObject(AOwner) {}

TDragDrop::~TDragDrop() {
  DragAcceptFiles(false);
  UnhookTarget();
}

QWidget* TDragDrop::EventWidget() const {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(FDropTarget.data()))
    return area->viewport();
  return FDropTarget;
}

void TDragDrop::SetAcceptDrag(bool Value) {
  if (FAcceptDrag == Value)
    return;
  FAcceptDrag = Value;
  if (!FDropTarget)
    return;
  DragAcceptFiles(Value);
  if (Value)
    HookTarget();
  else
    UnhookTarget();
}

void TDragDrop::DragAcceptFiles(bool Value) {
  if (Value) {
    QWidget* widget = EventWidget();
    if (!widget || FAcceptingWidget == widget)
      return;
    FAcceptingWidget = widget;
    FWidgetAcceptedDrops = widget->acceptDrops();
    widget->setAcceptDrops(true);
  } else if (FAcceptingWidget) {
    // The target's own setting comes back: it may take drops of other data itself.
    FAcceptingWidget->setAcceptDrops(FWidgetAcceptedDrops);
    FAcceptingWidget = nullptr;
  }
}

void TDragDrop::HookTarget() {
  if (FIsHooked || !FDropTarget)
    return;
  FIsHooked = RegisterControlHook(EventWidget(), TControlHook(this, &TDragDrop::DropHook), hoBeforeMsg);
}

void TDragDrop::UnhookTarget() {
  if (!FIsHooked)
    return;
  FIsHooked = false;
  if (FDropTarget)
    UnRegisterControlHook(EventWidget(), TControlHook(this, &TDragDrop::DropHook), hoBeforeMsg);
}

void TDragDrop::SetDropTarget(QWidget* Value) {
  if (FDropTarget == Value)
    return;
  const bool accept = FAcceptDrag;
  SetAcceptDrag(false);
  QObject::disconnect(FTargetConnection);
  FDropTarget = Value;
  if (Value)
    FTargetConnection = connect(Value, &QObject::destroyed, this, &TDragDrop::TargetDestroyed);
  SetAcceptDrag(accept);
}

void TDragDrop::TargetDestroyed() {
  // The hook record goes with the target.
  FDropTarget = nullptr;
  FAcceptingWidget = nullptr;
  FIsHooked = false;
}

bool TDragDrop::DropHook(QEvent* Event) {
  switch (Event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    auto* drag = static_cast<QDropEvent*>(Event);
    if (LocalFiles(drag->mimeData()).isEmpty())
      return false;
    drag->acceptProposedAction();
    return true;
  }
  case QEvent::Drop: {
    auto* drop = static_cast<QDropEvent*>(Event);
    if (LocalFiles(drop->mimeData()).isEmpty())
      return false;
    drop->acceptProposedAction();
    WMDropFiles(drop);
    return true;
  }
  default:
    return false;
  }
}

void TDragDrop::WMDropFiles(QDropEvent* Event) {
  FFiles = LocalFiles(Event->mimeData());
  if (FTargetStrings)
    *FTargetStrings = FFiles;
  emit OnDrop(this, Event->position().toPoint(), FFiles);
}
