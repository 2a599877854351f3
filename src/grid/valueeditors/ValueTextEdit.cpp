#include "ValueTextEdit.h"

#include "RichEdit.h"

#include <QTextBlock>

QPoint TValueTextEdit::CharCaretPos() const {
  if (document()->isEmpty())
    return QPoint(0, 0);
  const QTextCursor cursor = textCursor();
  const QTextBlock block = cursor.block();
  return QPoint(CharCountToOffset(block.text(), cursor.positionInBlock()), block.blockNumber());
}
