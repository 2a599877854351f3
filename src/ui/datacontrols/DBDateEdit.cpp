/*
 * Creates the calendar drop-down for date boxes and tells it whether the kind includes a time.
 */
#include "DBDateEdit.h"

TDroqDBDateEdit::TDroqDBDateEdit(QWidget* Parent, bool Calendar) : TDroqDBTextEdit(Parent) {
  if (Calendar)
    FDropDown = new TDateDropDown(this, false);
}

void TDroqDBDateEdit::SetKind(TDateEditKind Value) {
  FKind = Value;
  if (FDropDown)
    FDropDown->SetWithTime(Value == ckDateTime);
}
