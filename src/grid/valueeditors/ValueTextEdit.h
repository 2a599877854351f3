#pragma once
// The text control of the text value editor. A plain-text control rather than the rich-text box:
// values run to many megabytes, and the rich-text box lays out and repaints far more per typed key
// (about 100 ms a key on 10 MB against under 10 ms here). Its caret position is told in characters,
// as the rich-text box tells it.
//
// The control lays out a line whole, and a line of millions of characters takes it minutes: a value's
// line longer than MaxShownLine characters is shown in pieces of that length, one under the other.
// The breaks between the pieces are the control's own: the value read back has none of them, and the
// caret position counts along the whole line.

#include <QPlainTextEdit>
#include <QPoint>

class TValueTextEdit : public QPlainTextEdit {
  Q_OBJECT

public:
  static constexpr int MaxShownLine = 4096;

  explicit TValueTextEdit(QWidget* Parent = nullptr) : QPlainTextEdit(Parent) {}

  // Shows Value, long lines in pieces.
  void SetValueText(const QString& Value);
  // The value shown, with LineBreak between its lines and nothing between the pieces of a long one.
  QString ValueText(const QString& LineBreak) const;
  // (character column, line), both from 0 and along the value's lines; (0, 0) for an empty text.
  QPoint CharCaretPos() const;

private:
  // A block's state when it goes on the line of the block before it.
  static constexpr int cContinuedLine = 1;
  // Some line was shown in pieces.
  bool FHasPieces = false;
};
