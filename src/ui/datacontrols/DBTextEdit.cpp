#include "DBTextEdit.h"

#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>

TDroqDBTextEdit::TDroqDBTextEdit(QWidget* Parent) : QLineEdit(Parent) {
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBTextEdit::ShowValue);
  connect(&FLink, &TFieldDataLink::StateChange, this, &TDroqDBTextEdit::ShowValue);
  connect(this, &QLineEdit::textEdited, this, [this](const QString& Text) { RunFromSignal([&] { Edited(Text); }); });
  FLink.OnUpdateData = TNotifyEvent(this, &TDroqDBTextEdit::UpdateData);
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
  FPending = false;
  TField* field = FLink.Field();
  setText(field ? field->Text() : QString());
  setReadOnly(!FLink.CanModify());
}

void TDroqDBTextEdit::Edited(const QString& /*Text*/) {
  bool editing = false;
  {
    // Entering edit state shows the stored value again: the typed text is kept on screen and
    // written after it.
    FWriting = true;
    auto done = ScopeExit([this] { FWriting = false; });
    try {
      editing = FLink.Edit();
    } catch (...) {
      FWriting = false;
      ShowValue();
      throw;
    }
  }
  if (!editing) {
    ShowValue();
    return;
  }
  FPending = true;
  try {
    WriteText();
  } catch (const EConvertError&) {
    // Not a value yet: kept in the box, checked when the field is left or the record posted.
  }
}

void TDroqDBTextEdit::WriteText() {
  TField* field = FLink.Field();
  if (!FPending || !field)
    return;
  FWriting = true;
  auto done = ScopeExit([this] { FWriting = false; });
  field->SetText(text());
  FPending = false;
}

void TDroqDBTextEdit::UpdateData(QObject* /*Sender*/) { WriteText(); }

void TDroqDBTextEdit::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  // Left for another field by the user: the text must be a value now. A button (OK, Cancel, the
  // navigator) decides itself: a post checks the text, a cancel drops it.
  const Qt::FocusReason reason = Event->reason();
  if (!FPending || (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
                    reason != Qt::MouseFocusReason && reason != Qt::ShortcutFocusReason))
    return;
  if (qobject_cast<QAbstractButton*>(QApplication::focusWidget()))
    return;
  try {
    WriteText();
  } catch (...) {
    HandleException();
    setFocus(Qt::OtherFocusReason);
    selectAll();
  }
}
