/*
 * Shows a value in a plain-text control with overlong lines cut into several blocks, and gives
 * back the text and the caret position as if those cuts were not there. SetValueText marks the
 * blocks that continue a line with a user state, which ValueText and CharCaretPos read to join the
 * pieces again. FHasPieces lets both take a shorter way when nothing was cut.
 */
#include "ValueTextEdit.h"

#include "RichEdit.h"

#include <QList>
#include <QTextBlock>

namespace {

// Where the control starts a new block: CR LF, CR, LF and the paragraph separator.
bool IsBlockBreak(QChar C) {
  // These must be the breaks at which the control itself starts a block, or the block numbers
  // counted in SetValueText would mark the wrong blocks.
  return C == u'\n' || C == u'\r' || C == QChar::ParagraphSeparator;
}

} // namespace

void TValueTextEdit::SetValueText(const QString& Value) {
  // The blocks that continue a line, by number, and the text with the pieces' breaks added.
  QList<int> continued;
  QString shown;
  const qsizetype n = Value.size();
  int block = 0;
  qsizetype lineStart = 0;
  qsizetype copied = 0;
  // Runs one step past the last character, so that the last line is handled like one that ends
  // with a break.
  for (qsizetype i = 0; i <= n; ++i) {
    const bool end = i == n || IsBlockBreak(Value.at(i));
    if (!end)
      continue;
    // A first line of 10000 characters becomes pieces of 4096, 4096 and 1808, and blocks 1 and 2
    // are noted as continued.
    if (i - lineStart > MaxShownLine) {
      if (shown.isEmpty())
        shown.reserve(n + n / MaxShownLine + 1);
      shown.append(QStringView(Value).mid(copied, lineStart - copied));
      qsizetype at = lineStart;
      while (i - at > MaxShownLine) {
        qsizetype cut = at + MaxShownLine;
        // A character of two code units stays whole.
        if (Value.at(cut - 1).isHighSurrogate())
          --cut;
        shown.append(QStringView(Value).mid(at, cut - at));
        shown.append(QChar::ParagraphSeparator);
        continued.append(++block);
        at = cut;
      }
      // The last piece is not copied yet; it goes along with the text before the next long line or
      // with the rest at the end.
      copied = at;
    }
    // CR LF is one break, so the LF must not count as another block.
    if (i < n && Value.at(i) == u'\r' && i + 1 < n && Value.at(i + 1) == u'\n')
      ++i;
    ++block;
    lineStart = i + 1;
  }
  FHasPieces = !continued.isEmpty();
  if (!FHasPieces) {
    setPlainText(Value);
    return;
  }
  shown.append(QStringView(Value).mid(copied));
  setPlainText(shown);
  QTextDocument* doc = document();
  // The states can be set only now, because setPlainText builds the blocks anew.
  for (int number : continued)
    doc->findBlockByNumber(number).setUserState(cContinuedLine);
}

QString TValueTextEdit::ValueText(const QString& LineBreak) const {
  QTextDocument* doc = document();
  if (!FHasPieces) {
    // The raw text keeps no-break spaces, which toPlainText would turn into ordinary ones.
    QString text = doc->toRawText();
    // Blocks are separated by U+2029; the last block has none after it.
    if (LineBreak == QLatin1String("\n"))
      text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    else
      text.replace(QChar::ParagraphSeparator, LineBreak);
    return text;
  }
  QString text;
  text.reserve(doc->characterCount());
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    if (block != doc->begin() && block.userState() != cContinuedLine)
      text += LineBreak;
    text += block.text();
  }
  return text;
}

QPoint TValueTextEdit::CharCaretPos() const {
  if (document()->isEmpty())
    return QPoint(0, 0);
  const QTextCursor cursor = textCursor();
  const QTextBlock block = cursor.block();
  int column = CharCountToOffset(block.text(), cursor.positionInBlock());
  if (!FHasPieces)
    return QPoint(column, block.blockNumber());
  // Adds the lengths of the pieces before the caret's block, back to the one that starts the line.
  for (QTextBlock piece = block; piece.userState() == cContinuedLine;) {
    piece = piece.previous();
    if (!piece.isValid())
      break;
    column += CharCountToOffset(piece.text(), int(piece.text().size()));
  }
  int line = 0;
  // Counts the blocks up to the caret's that start a line; continued pieces add nothing.
  for (QTextBlock b = document()->begin(); b.isValid() && b != block; b = b.next())
    if (b.next().isValid() && b.next().userState() != cContinuedLine)
      ++line;
  return QPoint(column, line);
}
