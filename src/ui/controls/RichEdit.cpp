/*
 * Turns the cursor's UTF-16 offset within its block into a character count by stepping over
 * grapheme boundaries.
 */
#include "RichEdit.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>

int CharCountToOffset(const QString& Line, int Column) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Line);
  int count = 0;
  qsizetype offset = 0;
  // A column inside a character counts it whole: for an "e" with a combining accent, columns 1 and
  // 2 both give 1.
  while (offset < Column && offset < Line.size()) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0)
      break;
    offset = next;
    ++count;
  }
  return count;
}

QPoint TDroqRichEdit::CharCaretPos() const {
  if (document()->isEmpty())
    return QPoint(0, 0);
  const QTextCursor cursor = textCursor();
  const QTextBlock block = cursor.block();
  return QPoint(CharCountToOffset(block.text(), cursor.positionInBlock()), block.blockNumber());
}
