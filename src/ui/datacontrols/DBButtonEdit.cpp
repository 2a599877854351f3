/*
 * Lays out a data-aware text box with the buttons added after it and turns each button's click
 * into one signal carrying its index.
 */
#include "DBButtonEdit.h"

#include <QHBoxLayout>

TDroqDBButtonEdit::TDroqDBButtonEdit(QWidget* Parent) : QWidget(Parent), FEdit(new TDroqDBTextEdit(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FEdit, 1);
  setFocusProxy(FEdit);
}

int TDroqDBButtonEdit::AddButton(const QString& Caption) {
  auto* button = new QToolButton(this);
  button->setText(Caption);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Taken before the append, so the first button gets 0.
  const int index = static_cast<int>(FButtons.size());
  FButtons.append(button);
  layout()->addWidget(button);
  connect(button, &QToolButton::clicked, this, [this, index] { emit OnButtonClick(this, index); });
  return index;
}
