#include "DBCheckBox.h"

TDroqDBCheckBox::TDroqDBCheckBox(QWidget* Parent) : QCheckBox(Parent) {
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBCheckBox::ShowValue);
  connect(this, &QCheckBox::clicked, this, &TDroqDBCheckBox::Clicked);
  ShowValue();
}

void TDroqDBCheckBox::ShowValue() {
  TField* field = FLink.Field();
  setChecked(field && !field->IsNull() && field->AsBoolean());
}

void TDroqDBCheckBox::Clicked(bool Checked) {
  if (FLink.Edit())
    FLink.Field()->SetAsBoolean(Checked);
  ShowValue();
}
