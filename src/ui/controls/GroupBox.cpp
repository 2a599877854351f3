/*
 * Switches the size policy between Fixed and Preferred, and raises OnResize once the base class
 * has handled a resize.
 */
#include "GroupBox.h"

#include <QLayout>

void TDroqGroupBox::SetAutoSize(bool Value) {
  FAutoSize = Value;
  setSizePolicy(Value ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                Value ? QSizePolicy::Fixed : QSizePolicy::Preferred);
  updateGeometry();
}

void TDroqGroupBox::resizeEvent(QResizeEvent* Event) {
  QGroupBox::resizeEvent(Event);
  emit OnResize(this);
}
