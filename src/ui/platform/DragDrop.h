#pragma once
// Lets a control accept files dropped from the desktop (local file URLs) and reports their names.
//
//   auto* drop = new TDragDrop(this);                 // owned by the view
//   drop->SetDropTarget(FTreeView);
//   connect(drop, &TDragDrop::OnDrop, this, &TMyView::FilesDropped);
//   drop->SetAcceptDrag(true);
//
//   void TMyView::FilesDropped(QObject* Sender, const QPoint& Point, const QStringList& Files);
//
// The drop is caught by a before-hook on the target (its viewport for a scroll area), so the target's
// own drag and drop of other data goes on as before. AcceptDrag may be set before the target: it takes
// effect when the target is set.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

class QDropEvent;
class QEvent;
#include <QWidget>

class TDragDrop : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool AcceptDrag READ AcceptDrag WRITE SetAcceptDrag)
  Q_PROPERTY(QWidget* DropTarget READ DropTarget WRITE SetDropTarget)

public:
  Q_INVOKABLE explicit TDragDrop(QObject* AOwner = nullptr);
  ~TDragDrop() override;

  bool AcceptDrag() const { return FAcceptDrag; }
  void SetAcceptDrag(bool Value);
  QWidget* DropTarget() const { return FDropTarget; }
  void SetDropTarget(QWidget* Value);

  // The names of the last drop.
  const QStringList& Files() const { return FFiles; }
  // A list (not owned) that receives a copy of the names of every drop; null for none.
  QStringList* TargetStrings() const { return FTargetStrings; }
  void SetTargetStrings(QStringList* Value) { FTargetStrings = Value; }

signals:
  // Sender, the drop point in the receiving widget, the dropped file names in the order given.
  void OnDrop(QObject* Sender, const QPoint& Point, const QStringList& Files);

private:
  // The widget that receives the drag events: the viewport of a scroll area, else the target.
  QWidget* EventWidget() const;
  void HookTarget();
  void UnhookTarget();
  void DragAcceptFiles(bool Value);
  bool DropHook(QEvent* Event);
  void WMDropFiles(QDropEvent* Event);
  void TargetDestroyed();

  bool FAcceptDrag = false;
  QStringList FFiles;
  bool FIsHooked = false;
  QStringList* FTargetStrings = nullptr;
  QPointer<QWidget> FDropTarget;
  // The widget whose drops this object switched on, and whether it accepted drops before.
  QPointer<QWidget> FAcceptingWidget;
  bool FWidgetAcceptedDrops = false;
  QMetaObject::Connection FTargetConnection;
};
