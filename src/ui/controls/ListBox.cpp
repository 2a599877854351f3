/*
 * Copies the row texts out and in as a whole, and reports a resize once QListWidget has handled
 * it.
 */
#include "ListBox.h"

QStringList TDroqListBox::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i)
    items.append(item(i)->text());
  return items;
}

void TDroqListBox::SetItems(const QStringList& Value) {
  // addItems appends, so the old rows must go first.
  clear();
  addItems(Value);
}

void TDroqListBox::resizeEvent(QResizeEvent* Event) {
  QListWidget::resizeEvent(Event);
  emit OnResize(this);
}
