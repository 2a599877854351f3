/*
 * Turns a mouse drag into a new size for a neighbouring control. A press finds that control and
 * records the pointer position and the control's size; moves and the release apply the distance
 * from that start, and the release ends the drag. Sizes and alignments are read and written
 * through the aligned layout's functions.
 */
#include "Splitter.h"

#include "UI.UxGuide.Intf.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TDroqSplitter::TDroqSplitter(QWidget* Parent) : QWidget(Parent) {}

void TDroqSplitter::SetAlign(TAlign Value) {
  if (Value != alTop && Value != alBottom && Value != alLeft && Value != alRight)
    return;
  ::SetAlign(this, Value);
  setCursor(Value == alTop || Value == alBottom ? Qt::SplitVCursor : Qt::SplitHCursor);
}

QSize TDroqSplitter::sizeHint() const {
  const int size = GetUxGuide()->GetDefaultSplitterWidth();
  return QSize(size, size);
}

QWidget* TDroqSplitter::ResizedControl() const {
  QWidget* parent = parentWidget();
  if (!parent)
    return nullptr;
  const TAlign align = Align();
  const QObjectList& children = parent->children();
  // Walks back from the splitter's own place, so of two visible controls with its alignment the
  // one nearer to it in the child list is taken.
  for (qsizetype i = children.indexOf(const_cast<TDroqSplitter*>(this)) - 1; i >= 0; --i) {
    auto* w = qobject_cast<QWidget*>(children[i]);
    if (w && !w->isHidden() && ControlAlign(w) == align)
      return w;
  }
  return nullptr;
}

void TDroqSplitter::mousePressEvent(QMouseEvent* Event) {
  FControl = ResizedControl();
  if (!FControl || Event->button() != Qt::LeftButton)
    return;
  // Global coordinates, because the splitter itself can shift while the control is resized.
  FStart = Event->globalPosition().toPoint();
  FStartSize = AlignSize(FControl);
}

void TDroqSplitter::mouseMoveEvent(QMouseEvent* Event) {
  if (FControl && (Event->buttons() & Qt::LeftButton) && FLive)
    Resize(Event->globalPosition().toPoint());
}

void TDroqSplitter::mouseReleaseEvent(QMouseEvent* Event) {
  if (FControl && Event->button() == Qt::LeftButton)
    Resize(Event->globalPosition().toPoint());
  FControl = nullptr;
}

void TDroqSplitter::Resize(const QPoint& GlobalPos) {
  const QPoint delta = GlobalPos - FStart;
  // Counted from the size at the press, so moves don't add up. At alBottom the control grows
  // upwards: from 100, a move 20 up gives 100 - (-20) = 120.
  int size = FStartSize;
  switch (Align()) {
  case alTop:
    size += delta.y();
    break;
  case alBottom:
    size -= delta.y();
    break;
  case alLeft:
    size += delta.x();
    break;
  case alRight:
    size -= delta.x();
    break;
  default:
    return;
  }
  SetAlignSize(FControl, std::max(size, FMinSize));
}

void TDroqSplitter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  if (Align() == alLeft || Align() == alRight)
    option.state |= QStyle::State_Horizontal;
  style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}
