#pragma once
// The rich-text box; its caret position is told in characters (a surrogate pair or a letter with its
// combining marks counts once).

#include <QPoint>
#include <QTextEdit>

class TDroqRichEdit : public QTextEdit {
  Q_OBJECT

public:
  explicit TDroqRichEdit(QWidget* Parent = nullptr) : QTextEdit(Parent) {}

  // (character column, line), both from 0; (0, 0) for an empty text.
  QPoint CharCaretPos() const;
};

// The number of characters from the start of Line up to the UTF-16 offset Column (or the line's end).
int CharCountToOffset(const QString& Line, int Column);
