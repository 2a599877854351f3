#include "DBCheckBox.h"

#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"

TDroqDBCheckBox::TDroqDBCheckBox(QWidget* Parent) : QCheckBox(Parent) {
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBCheckBox::ShowValue);
  connect(this, &QCheckBox::clicked, this, [this](bool Checked) { RunFromSignal([&] { Clicked(Checked); }); });
  ShowValue();
}

void TDroqDBCheckBox::ShowValue() {
  if (FWriting)
    return;
  TField* field = FLink.Field();
  setChecked(field && !field->IsNull() && field->AsBoolean());
}

void TDroqDBCheckBox::Clicked(bool Checked) {
  // Entering edit state shows the stored value again: the click is written before the box shows
  // the value once more (the stored one when the click was not taken).
  auto show = ScopeExit([this] {
    FWriting = false;
    ShowValue();
  });
  FWriting = true;
  if (FLink.Edit())
    FLink.Field()->SetAsBoolean(Checked);
}
