/*
 * Stores the horizontal justification and the vertical layout in the single alignment value of
 * QLabel. Each setter replaces its own half and carries the other over by mask, so the two can be
 * set in any order.
 */
#include "Labels.h"

TDroqLabel::TDroqLabel(QWidget* Parent) : QLabel(Parent) {
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TAlignment TDroqLabel::Alignment() const {
  const Qt::Alignment a = alignment();
  return a & Qt::AlignRight ? taRightJustify : a & Qt::AlignHCenter ? taCenter : taLeftJustify;
}

void TDroqLabel::SetAlignment(TAlignment Value) {
  const Qt::Alignment horz = Value == taRightJustify ? Qt::AlignRight
                             : Value == taCenter     ? Qt::AlignHCenter
                                                     : Qt::AlignLeft;
  // With tlCenter in force, taRightJustify gives AlignRight with AlignVCenter. Without the mask
  // the vertical half would be lost and Layout() would answer tlTop.
  setAlignment(horz | (alignment() & Qt::AlignVertical_Mask));
}

TTextLayout TDroqLabel::Layout() const {
  const Qt::Alignment a = alignment();
  return a & Qt::AlignBottom ? tlBottom : a & Qt::AlignVCenter ? tlCenter : tlTop;
}

void TDroqLabel::SetLayout(int Value) {
  Qt::Alignment vert;
  switch (Value) {
  case tlTop:
    vert = Qt::AlignTop;
    break;
  case tlCenter:
    vert = Qt::AlignVCenter;
    break;
  case tlBottom:
    vert = Qt::AlignBottom;
    break;
  default:
    return;
  }
  setAlignment(vert | (alignment() & Qt::AlignHorizontal_Mask));
}

void TDroqLabel::resizeEvent(QResizeEvent* Event) {
  QLabel::resizeEvent(Event);
  emit OnResize(this);
}
