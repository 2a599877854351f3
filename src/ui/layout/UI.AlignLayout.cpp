/*
 * Docks child widgets one after another against the edges of a rectangle that shrinks with each of
 * them. Alignment and fixed size are kept as dynamic properties on the child itself, where the
 * free functions write them and the layout reads them back. SetAlign creates the parent's layout
 * on demand, and PlacementOrder gives setGeometry and sizeHint the same sequence, so the hint
 * matches the placement.
 */
#include "UI.AlignLayout.h"

#include "SysUtils.h"
#include "UI.Tools.h"

#include <QWidgetItem>
#include <algorithm>

namespace {

const char* const cAlign = "DroqAlign";
const char* const cAlignSize = "DroqAlignSize";

QSize HintOf(const QWidget* w) {
  QSize hint = w->sizeHint();
  if (!hint.isValid())
    hint = w->minimumSizeHint();
  if (!hint.isValid())
    hint = QSize(0, 0);
  return hint.expandedTo(w->minimumSize()).boundedTo(w->maximumSize()).expandedTo(QSize(0, 0));
}

// The child's height (top, bottom) or width (left, right).
int SizeAlong(const QWidget* w, TAlign align) {
  // An unset property is an invalid QVariant whose toInt is 0, so isValid is what tells "not set"
  // from a real size of 0. A negative value falls through to the hint.
  const QVariant stored = w->property(cAlignSize);
  if (stored.isValid() && stored.toInt() >= 0)
    return stored.toInt();
  const QSize hint = HintOf(w);
  return (align == alTop || align == alBottom) ? hint.height() : hint.width();
}

} // namespace

TAlignLayout::TAlignLayout(QWidget* Parent) : QLayout(Parent) { setContentsMargins(0, 0, 0, 0); }

// The layout owns its items, but a widget item does not own its widget, so the children survive
// this.
TAlignLayout::~TAlignLayout() {
  while (!FItems.isEmpty())
    delete FItems.takeLast();
}

void TAlignLayout::addItem(QLayoutItem* Item) { FItems.append(Item); }

QLayoutItem* TAlignLayout::itemAt(int Index) const {
  return Index >= 0 && Index < FItems.size() ? FItems[Index] : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int Index) {
  return Index >= 0 && Index < FItems.size() ? FItems.takeAt(Index) : nullptr;
}

QList<QWidget*> TAlignLayout::PlacementOrder() const {
  QList<QWidget*> widgets;
  // isHidden is used rather than isVisible because a child of a parent not yet shown is not
  // visible, though it still needs a place.
  for (QLayoutItem* item : FItems)
    if (QWidget* w = item->widget(); w && !w->isHidden() && ControlAlign(w) != alNone)
      widgets.append(w);
  // Creation order is the order of the parent's children.
  if (QWidget* parent = parentWidget()) {
    const QObjectList& children = parent->children();
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&](QWidget* a, QWidget* b) { return children.indexOf(a) < children.indexOf(b); });
  }
  // Sorts by the numeric order of TAlign, so its declaration order decides who docks first.
  // Stability keeps the creation order within a kind.
  std::stable_sort(widgets.begin(), widgets.end(),
                   [](QWidget* a, QWidget* b) { return ControlAlign(a) < ControlAlign(b); });
  return widgets;
}

void TAlignLayout::setGeometry(const QRect& Rect) {
  QLayout::setGeometry(Rect);
  QRect rest = Rect.marginsRemoved(contentsMargins());
  for (QWidget* w : PlacementOrder()) {
    const QMargins m = ControlMargins(w);
    const TAlign align = ControlAlign(w);
    const int size = align == alClient ? 0 : SizeAlong(w, align);
    QRect r;
    switch (align) {
    case alTop:
      // With rest 100 high from y 0, size 20 and margins of 2, the child covers y 2 to 21 and rest
      // then starts at 24.
      r = QRect(rest.left() + m.left(), rest.top() + m.top(), rest.width() - m.left() - m.right(), size);
      rest.setTop(rest.top() + size + m.top() + m.bottom());
      break;
    case alBottom:
      // QRect::bottom() is the last row inside, hence the + 1. In the same example bottom() is 99,
      // the child starts at 78 and rest ends at row 75.
      r = QRect(rest.left() + m.left(), rest.bottom() + 1 - m.bottom() - size, rest.width() - m.left() - m.right(),
                size);
      rest.setBottom(rest.bottom() - size - m.top() - m.bottom());
      break;
    case alLeft:
      r = QRect(rest.left() + m.left(), rest.top() + m.top(), size, rest.height() - m.top() - m.bottom());
      rest.setLeft(rest.left() + size + m.left() + m.right());
      break;
    case alRight:
      r = QRect(rest.right() + 1 - m.right() - size, rest.top() + m.top(), size, rest.height() - m.top() - m.bottom());
      rest.setRight(rest.right() - size - m.left() - m.right());
      break;
    default:
      // A client child leaves rest unchanged, so several clients get the same area.
      r = rest.marginsRemoved(m);
      break;
    }
    // Once earlier children have used up the space, the computed sizes turn negative; they become
    // empty here.
    r.setWidth(std::max(r.width(), 0));
    r.setHeight(std::max(r.height(), 0));
    w->setGeometry(r);
  }
}

QSize TAlignLayout::sizeHint() const {
  // From the innermost child outwards: each earlier child wraps what comes after it.
  int width = 0;
  int height = 0;
  const QList<QWidget*> order = PlacementOrder();
  // A client hint of 100 x 50 below a top child 20 high, without margins, gives 100 x 70.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    QWidget* w = *it;
    const QMargins m = ControlMargins(w);
    const QSize hint = HintOf(w);
    const int horzMargins = m.left() + m.right();
    const int vertMargins = m.top() + m.bottom();
    switch (ControlAlign(w)) {
    case alTop:
    case alBottom:
      height += SizeAlong(w, alTop) + vertMargins;
      width = std::max(width, hint.width() + horzMargins);
      break;
    case alLeft:
    case alRight:
      width += SizeAlong(w, alLeft) + horzMargins;
      height = std::max(height, hint.height() + vertMargins);
      break;
    default:
      width = std::max(width, hint.width() + horzMargins);
      height = std::max(height, hint.height() + vertMargins);
      break;
    }
  }
  const QMargins outer = contentsMargins();
  return QSize(width + outer.left() + outer.right(), height + outer.top() + outer.bottom());
}

// Just the outer margins count, so the children's sizes do not keep the parent from shrinking.
QSize TAlignLayout::minimumSize() const {
  const QMargins outer = contentsMargins();
  return QSize(outer.left() + outer.right(), outer.top() + outer.bottom());
}

void SetAlign(QWidget* Control, TAlign Align) {
  QWidget* parent = Control->parentWidget();
  Assert(parent != nullptr, QStringLiteral("An aligned control needs a parent"));
  // Stored before the layout is touched, since PlacementOrder picks and sorts children by this
  // property.
  Control->setProperty(cAlign, static_cast<int>(Align));
  auto* layout = qobject_cast<TAlignLayout*>(parent->layout());
  if (!layout) {
    Assert(parent->layout() == nullptr, QStringLiteral("The parent has a layout of another kind"));
    layout = new TAlignLayout(parent);
  }
  if (Align == alNone) {
    layout->removeWidget(Control);
  } else if (layout->indexOf(Control) < 0) {
    layout->addWidget(Control);
  }
  layout->invalidate();
}

// A widget without the property reads as 0, which is alNone.
TAlign ControlAlign(const QWidget* Control) { return static_cast<TAlign>(Control->property(cAlign).toInt()); }

void SetAlignSize(QWidget* Control, int Size) {
  Control->setProperty(cAlignSize, Size);
  if (QWidget* parent = Control->parentWidget(); parent && parent->layout()) {
    parent->layout()->invalidate();
    // The parent's own hint may have changed too, so whatever lays out the parent is told.
    parent->updateGeometry();
  }
}

// Reads the current geometry, not the stored size, so it reflects the last placement.
int AlignSize(const QWidget* Control) {
  const TAlign align = ControlAlign(Control);
  return (align == alTop || align == alBottom) ? Control->height() : Control->width();
}
