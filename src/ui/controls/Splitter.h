#pragma once
// A splitter bar in the aligned layout: aligned to a side like the control it resizes (the nearest
// control created before it with the same alignment), it changes that control's size when dragged,
// live with rsUpdate, else when the mouse is released.

#include "UI.AlignLayout.h"

#include <QPointer>
#include <QWidget>

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };

class TDroqSplitter : public QWidget {
  Q_OBJECT

public:
  explicit TDroqSplitter(QWidget* Parent = nullptr);

  TAlign Align() const { return ControlAlign(this); }
  // alTop, alBottom, alLeft and alRight; other values are ignored.
  void SetAlign(TAlign Value);
  TResizeStyle ResizeStyle() const { return FLive ? rsUpdate : rsNone; }
  void SetResizeStyle(TResizeStyle Value) { FLive = Value == rsUpdate; }
  // The control this splitter resizes, or null.
  QWidget* ResizedControl() const;
  // The least size it leaves the resized control.
  int MinSize() const { return FMinSize; }
  void SetMinSize(int Value) { FMinSize = Value; }

  QSize sizeHint() const override;

protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  void Resize(const QPoint& GlobalPos);

  bool FLive = true;
  int FMinSize = 30;
  QPointer<QWidget> FControl;
  QPoint FStart;
  int FStartSize = 0;
};
