/*
 * Ties a line edit to a field through FLink: ShowValue brings field changes into the box, typing
 * goes back through WriteValue, and leaving the box is reported to the link.
 */
#include "DBTextEdit.h"

#include "System.SignalGuard.h"

#include <QFocusEvent>

TDroqDBTextEdit::TDroqDBTextEdit(QWidget* Parent) : QLineEdit(Parent) {
  connect(&FLink, &TFieldDataLink::DataChange, this, [this] { ShowValue(); });
  connect(&FLink, &TFieldDataLink::StateChange, this, [this] { ShowValue(); });
  // textEdited fires for typing but not for setText, so ShowValue can fill the box without writing
  // the text back to the field.
  connect(this, &QLineEdit::textEdited, this, [this] {
    RunFromSignal([this] { FLink.WriteValue([this](TField* Field) { Field->SetText(text()); }); });
  });
  ShowValue();
}

TAlignment TDroqDBTextEdit::Alignment() const {
  return alignment() & Qt::AlignRight ? taRightJustify : alignment() & Qt::AlignHCenter ? taCenter : taLeftJustify;
}

void TDroqDBTextEdit::SetAlignment(TAlignment Value) {
  // Vertical centring is added here because setAlignment replaces both directions at once.
  setAlignment((Value == taRightJustify ? Qt::AlignRight
                : Value == taCenter     ? Qt::AlignHCenter
                                        : Qt::AlignLeft) |
               Qt::AlignVCenter);
}

void TDroqDBTextEdit::ShowValue() {
  TField* field = FLink.Field();
  setText(field ? field->Text() : QString());
  setReadOnly(!FLink.CanModify());
}

void TDroqDBTextEdit::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  FLink.Left(this, Event);
}
