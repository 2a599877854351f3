/*
 * Passes edits on as OnChange and keeps the tab stop in step with the font.
 */
#include "Memo.h"

#include <QFontMetrics>

TDroqMemo::TDroqMemo(QWidget* Parent) : QPlainTextEdit(Parent) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] { emit OnChange(this); });
  UpdateTabStop();
}

void TDroqMemo::SetText(const QString& Value) {
  // setPlainText clears the undo history and resets the caret, so an equal text is left alone.
  if (Value != toPlainText())
    setPlainText(Value);
}

// An empty text gives one empty line, not an empty list.
QStringList TDroqMemo::Lines() const { return toPlainText().split(QLatin1Char('\n')); }

void TDroqMemo::SetFont(const QFont& Value) {
  setFont(Value);
  UpdateTabStop();
}

void TDroqMemo::SetWordWrap(bool Value) {
  setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TDroqMemo::UpdateTabStop() {
  // The distance is in pixels: with a space 4 wide, 2 * 4 = 8.
  setTabStopDistance(TabWidth() * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
}
