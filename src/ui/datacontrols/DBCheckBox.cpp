/*
 * Keeps a check box and a Boolean field in step, both ways.
 */
#include "DBCheckBox.h"

#include "System.SignalGuard.h"

TDroqDBCheckBox::TDroqDBCheckBox(QWidget* Parent) : QCheckBox(Parent) {
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBCheckBox::ShowValue);
  // Unlike toggled, clicked stays silent when ShowValue calls setChecked, so showing a record
  // writes nothing back.
  connect(this, &QCheckBox::clicked, this, [this](bool Checked) {
    RunFromSignal([&] { FLink.WriteValue([Checked](TField* Field) { Field->SetAsBoolean(Checked); }); });
  });
  ShowValue();
}

void TDroqDBCheckBox::ShowValue() {
  TField* field = FLink.Field();
  setChecked(field && !field->IsNull() && field->AsBoolean());
}
