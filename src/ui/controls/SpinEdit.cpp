/*
 * A number box that starts with the range 0..100 and reports value changes with itself as sender.
 */
#include "SpinEdit.h"

TDroqSpinEdit::TDroqSpinEdit(QWidget* Parent)
    : QSpinBox(Parent), FColor(QColorToColor(palette().color(QPalette::Base))) {
  setRange(0, 100);
  connect(this, &QSpinBox::valueChanged, this, [this] { emit OnChange(this); });
}

void TDroqSpinEdit::SetColor(TColor Value) {
  FColor = Value;
  SetControlColor(this, Value);
}
