/*
 * Colours a control by changing the Base role in a copy of its palette, which keeps the other
 * roles, while the edit remembers the TColor it was given.
 */
#include "Edit.h"

#include <QPalette>

void SetControlColor(QWidget* Control, TColor Value) {
  QPalette palette = Control->palette();
  palette.setColor(QPalette::Base, ColorToQColor(Value));
  Control->setPalette(palette);
}

TDroqEdit::TDroqEdit(QWidget* Parent) : QLineEdit(Parent), FColor(QColorToColor(palette().color(QPalette::Base))) {
  connect(this, &QLineEdit::textChanged, this, [this] { emit OnChange(this); });
}

void TDroqEdit::SetColor(TColor Value) {
  FColor = Value;
  SetControlColor(this, Value);
}
