#include "DBTextEdit.h"

#include "System.ScopeGuard.h"

TDroqDBTextEdit::TDroqDBTextEdit(QWidget* Parent) : QLineEdit(Parent) {
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBTextEdit::ShowValue);
  connect(&FLink, &TFieldDataLink::StateChange, this, &TDroqDBTextEdit::ShowValue);
  connect(this, &QLineEdit::textEdited, this, &TDroqDBTextEdit::Edited);
  ShowValue();
}

TAlignment TDroqDBTextEdit::Alignment() const {
  return alignment() & Qt::AlignRight ? taRightJustify : alignment() & Qt::AlignHCenter ? taCenter : taLeftJustify;
}

void TDroqDBTextEdit::SetAlignment(TAlignment Value) {
  setAlignment((Value == taRightJustify ? Qt::AlignRight
                : Value == taCenter     ? Qt::AlignHCenter
                                        : Qt::AlignLeft) |
               Qt::AlignVCenter);
}

void TDroqDBTextEdit::ShowValue() {
  if (FWriting)
    return;
  TField* field = FLink.Field();
  setText(field ? field->Text() : QString());
  setReadOnly(!FLink.CanModify());
}

void TDroqDBTextEdit::Edited(const QString& Text) {
  if (!FLink.Edit()) {
    ShowValue();
    return;
  }
  FWriting = true;
  auto done = ScopeExit([this] { FWriting = false; });
  FLink.Field()->SetText(Text);
}
