#pragma once
// Data-aware box for money amounts: the field's text shown, typed amounts written as numbers.

#include "DBTextEdit.h"

class TDroqDBCurrencyEdit : public TDroqDBTextEdit {
  Q_OBJECT

public:
  explicit TDroqDBCurrencyEdit(QWidget* Parent = nullptr) : TDroqDBTextEdit(Parent) { SetAlignment(taRightJustify); }
};
