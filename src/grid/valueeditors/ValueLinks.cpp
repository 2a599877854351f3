/*
 * Finds addresses in the text of a value editor and opens the one that is clicked. An event filter
 * on the control's viewport remembers where a button went down; on a left release close to that
 * point it hands the text of the clicked block to LinkAt. An address found there goes to
 * OpenValueLink, which asks the user first unless the scheme is http, https or mailto.
 */
#include "ValueLinks.h"

#include "MessageDlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <functional>
#include <QDesktopServices>
#include <QUrl>

QString LinkAt(const QString& Line, int Position) {
  if (Position < 0 || Position >= Line.size())
    return {};
  const auto ends = [](QChar C) {
    return C.isSpace() || C == QLatin1Char('<') || C == QLatin1Char('>') || C == QLatin1Char('"') ||
           C == QLatin1Char('\'');
  };
  if (ends(Line[Position]))
    return {};
  // Grows the word both ways from Position up to a delimiter or the end of the line.
  int start = Position;
  while (start > 0 && !ends(Line[start - 1]))
    --start;
  int end = Position;
  while (end < Line.size() && !ends(Line[end]))
    ++end;
  QString word = Line.mid(start, end - start);
  while (!word.isEmpty() && QStringLiteral(".,;:!?)]}").contains(word.back()))
    word.chop(1);
  // Without a colon the index is -1. "note:" fails here too, since its colon was dropped above as
  // punctuation.
  const int colon = static_cast<int>(word.indexOf(QLatin1Char(':')));
  if (colon < 1 || colon + 1 >= word.size())
    return {};
  if (!word[0].isLetter() || word[0].unicode() >= 0x80)
    return {};
  // What stands before the colon must be ASCII letters, digits, "+", "-" or "." after a first
  // letter, so "a/b:c" is no address.
  for (int i = 1; i < colon; ++i) {
    const QChar c = word[i];
    if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
                                 c == QLatin1Char('.')))
      return {};
  }
  // The character at Position may be among the punctuation dropped above; a click there is not on
  // the address.
  if (Position >= start + word.size())
    return {};
  // StrictMode rejects a malformed address instead of repairing it.
  const QUrl url(word, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() ? word : QString();
}

bool IsTrustedLinkScheme(const QString& Url) {
  const QString scheme = QUrl(Url).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

void OpenValueLink(const QString& Url) {
  if (!IsTrustedLinkScheme(Url) &&
      MessageDlg(QCoreApplication::translate("TfrmMemoView", "Open \"%1\"?").arg(Url), mtConfirmation, {mbYes, mbNo}) !=
          mrYes)
    return;
  QDesktopServices::openUrl(QUrl(Url));
}

namespace {

// The filter is a child of the control and is deleted with it, so nobody has to keep the pointer.
class TLinkClicks : public QObject {
public:
  TLinkClicks(QAbstractScrollArea* Edit, std::function<QTextCursor(const QPoint&)> CursorAt)
      : QObject(Edit), FCursorAt(std::move(CursorAt)) {
    Edit->viewport()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonPress) {
      FPressPos = static_cast<QMouseEvent*>(Event)->position().toPoint();
    } else if (Event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(Event);
      const QPoint pos = mouse->position().toPoint();
      if (mouse->button() == Qt::LeftButton && (pos - FPressPos).manhattanLength() < QApplication::startDragDistance()) {
        const QTextCursor cursor = FCursorAt(pos);
        const QTextBlock block = cursor.block();
        // The cursor counts from the start of the document, LinkAt from the start of the block.
        const QString url = LinkAt(block.text(), cursor.position() - block.position());
        if (!url.isEmpty())
          OpenValueLink(url);
      }
    }
    // The event goes on to the control, so caret and selection work as usual.
    return QObject::eventFilter(Watched, Event);
  }

private:
  std::function<QTextCursor(const QPoint&)> FCursorAt;
  QPoint FPressPos;
};

} // namespace

void OpenLinksOnClick(QTextEdit* Edit) {
  new TLinkClicks(Edit, [Edit](const QPoint& Pos) { return Edit->cursorForPosition(Pos); });
}

void OpenLinksOnClick(QPlainTextEdit* Edit) {
  new TLinkClicks(Edit, [Edit](const QPoint& Pos) { return Edit->cursorForPosition(Pos); });
}
