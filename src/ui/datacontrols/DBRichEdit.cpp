#include "DBRichEdit.h"

#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"

TDroqDBRichEdit::TDroqDBRichEdit(QWidget* Parent) : QTextEdit(Parent) {
  setAcceptRichText(false);
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBRichEdit::ShowValue);
  connect(this, &QTextEdit::textChanged, this, [this] { RunFromSignal([this] { Edited(); }); });
  ShowValue();
}

void TDroqDBRichEdit::ShowValue() {
  if (FWriting)
    return;
  FWriting = true;
  auto done = ScopeExit([this] { FWriting = false; });
  TField* field = FLink.Field();
  setPlainText(field ? field->Text() : QString());
  setReadOnly(!FLink.CanModify());
}

void TDroqDBRichEdit::Edited() {
  if (FWriting)
    return;
  // Entering edit state shows the value again: the typed text is taken first and kept on screen.
  const QString text = toPlainText();
  // The control also reports changes of layout and format alone: only a new text is an edit.
  if (TField* field = FLink.Field(); !field || text == field->Text())
    return;
  bool editing = false;
  {
    FWriting = true;
    auto done = ScopeExit([this] { FWriting = false; });
    try {
      editing = FLink.Edit();
      if (editing)
        FLink.Field()->SetText(text);
    } catch (...) {
      // What the box shows is what is stored: a refused text goes.
      FWriting = false;
      ShowValue();
      throw;
    }
  }
  if (!editing)
    ShowValue();
}
