#pragma once
// The text control of the text value editor. A plain-text control rather than the rich-text box:
// values run to many megabytes, and the rich-text box lays out and repaints far more per typed key
// (about 100 ms a key on 10 MB against under 10 ms here). Its caret position is told in characters,
// as the rich-text box tells it.

#include <QPlainTextEdit>
#include <QPoint>

class TValueTextEdit : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit TValueTextEdit(QWidget* Parent = nullptr) : QPlainTextEdit(Parent) {}

  // (character column, line), both from 0; (0, 0) for an empty text.
  QPoint CharCaretPos() const;
};
