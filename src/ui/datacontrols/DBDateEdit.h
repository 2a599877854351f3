#pragma once
// Data-aware date, date-and-time and time boxes: text boxes that show the field's text and write what
// the user types as the field's text, so the field reads it as the grid's cells do (a text that is no
// date of the box's kind is refused with the field's message, never read as another date). The date
// boxes drop a calendar down. A null value shows the box empty.

#include "DBTextEdit.h"
#include "DateDropDown.h"

enum TDateEditKind { ckDate, ckDateTime };

class TDroqDBDateEdit : public TDroqDBTextEdit {
  Q_OBJECT

public:
  explicit TDroqDBDateEdit(QWidget* Parent = nullptr) : TDroqDBDateEdit(Parent, true) {}

  TDateEditKind Kind() const { return FKind; }
  void SetKind(TDateEditKind Value);
  // The calendar's drop-down; null in a time box.
  TDateDropDown* DropDown() const { return FDropDown; }

protected:
  TDroqDBDateEdit(QWidget* Parent, bool Calendar);

private:
  TDateEditKind FKind = ckDate;
  TDateDropDown* FDropDown = nullptr;
};

class TDroqDBTimeEdit : public TDroqDBDateEdit {
  Q_OBJECT

public:
  explicit TDroqDBTimeEdit(QWidget* Parent = nullptr) : TDroqDBDateEdit(Parent, false) {}
};
