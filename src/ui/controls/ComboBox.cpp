/*
 * Wraps QComboBox so that style, text and items can be set in any order. SetText chooses between
 * free text and an index lookup by whether the box is editable, and SetItems relies on it to
 * restore the text after a refill. FDroppedDown is set by showPopup and cleared by a timer after
 * hidePopup.
 */
#include "ComboBox.h"

#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

TDroqComboBox::TDroqComboBox(QWidget* Parent) : QComboBox(Parent) {
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::currentTextChanged, this, [this] { emit OnChange(this); });
}

void TDroqComboBox::SetStyle(TComboBoxStyle Value) {
  setEditable(Value != csDropDownList);
  if (isEditable()) {
    setInsertPolicy(QComboBox::NoInsert);
    // Becoming editable creates a new line edit with its own completer, so the stored choice must
    // be applied again.
    SetAutoComplete(FAutoComplete);
  }
}

void TDroqComboBox::SetText(const QString& Value) {
  if (isEditable()) {
    setEditText(Value);
  } else {
    // A text not in the list makes findText return -1, which leaves nothing selected.
    setCurrentIndex(findText(Value));
  }
}

void TDroqComboBox::SetAutoComplete(bool Value) {
  FAutoComplete = Value;
  if (QCompleter* c = completer())
    c->setCompletionMode(Value ? QCompleter::InlineCompletion : QCompleter::UnfilteredPopupCompletion);
}

QStringList TDroqComboBox::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i)
    items.append(itemText(i));
  return items;
}

void TDroqComboBox::SetItems(const QStringList& Value) {
  const QString text = currentText();
  clear();
  addItems(Value);
  SetText(text);
}

void TDroqComboBox::CloseUp(int) { hidePopup(); }

void TDroqComboBox::showPopup() {
  emit OnDropDown(this);
  QComboBox::showPopup();
  FDroppedDown = true;
}

void TDroqComboBox::hidePopup() {
  QComboBox::hidePopup();
  // Cleared only once the event that closed the list has been handled.
  QPointer<TDroqComboBox> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self)
      self->FDroppedDown = false;
  });
}
