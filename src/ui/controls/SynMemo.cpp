/*
 * A plain text editor with a gutter widget beside its viewport. The memo works out the gutter's
 * width, reserves a left margin for it and paints its numbers; the gutter only passes its paint
 * events on. Changes of font, block count, size or gutter settings go through UpdateGutter, which
 * keeps margin and gutter equally wide.
 */
#include "SynMemo.h"

#include <QPainter>
#include <QTextBlock>

class TSynGutter : public QWidget {
public:
  explicit TSynGutter(TDroqSynMemo* Memo) : QWidget(Memo), FMemo(Memo) {}
  QSize sizeHint() const override { return {FMemo->GutterWidth(), 0}; }

protected:
  void paintEvent(QPaintEvent* Event) override { FMemo->PaintGutter(Event); }

private:
  TDroqSynMemo* FMemo;
};

TDroqSynMemo::TDroqSynMemo(QWidget* Parent) : QPlainTextEdit(Parent), FGutter(new TSynGutter(this)) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] { emit OnChange(this); });
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutter(); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& Rect, int Dy) {
    // Dy is the vertical scroll distance; when it is 0, only the strip beside the repainted text
    // is drawn again.
    if (Dy)
      FGutter->scroll(0, Dy);
    else
      FGutter->update(0, Rect.y(), FGutter->width(), Rect.height());
  });
  SetTabWidth(FTabWidth);
  UpdateGutter();
}

void TDroqSynMemo::SetText(const QString& Value) {
  // setPlainText resets the cursor and the undo history, so equal text is left alone.
  if (Value != toPlainText())
    setPlainText(Value);
}

QStringList TDroqSynMemo::Lines() const {
  const QString text = toPlainText();
  // Splitting an empty string would give one empty line instead of none.
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TDroqSynMemo::SetFont(const QFont& Value) {
  setFont(Value);
  // The tab stop is held in pixels, so a new font needs it worked out again.
  SetTabWidth(FTabWidth);
  UpdateGutter();
}

void TDroqSynMemo::SetTabWidth(int Value) {
  FTabWidth = Value > 0 ? Value : 1;
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * FTabWidth);
}

void TDroqSynMemo::SetGutterVisible(bool Value) {
  FGutterVisible = Value;
  UpdateGutter();
}

void TDroqSynMemo::SetShowLineNumbers(bool Value) {
  FShowLineNumbers = Value;
  UpdateGutter();
}

void TDroqSynMemo::SetDigitCount(int Value) {
  FDigitCount = Value;
  UpdateGutter();
}

int TDroqSynMemo::GutterWidth() const {
  if (!FGutterVisible)
    return 0;
  int digits = FShowLineNumbers ? FDigitCount : 1;
  for (int n = blockCount(); n >= 10; n /= 10)
    digits = std::max(digits, 2);
  return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void TDroqSynMemo::UpdateGutter() {
  setViewportMargins(GutterWidth(), 0, 0, 0);
  FGutter->setVisible(FGutterVisible);
  const QRect r = contentsRect();
  FGutter->setGeometry(r.left(), r.top(), GutterWidth(), r.height());
}

void TDroqSynMemo::resizeEvent(QResizeEvent* Event) {
  QPlainTextEdit::resizeEvent(Event);
  UpdateGutter();
}

void TDroqSynMemo::PaintGutter(QPaintEvent* Event) {
  QPainter painter(FGutter);
  painter.fillRect(Event->rect(), palette().window());
  if (!FShowLineNumbers)
    return;
  painter.setPen(palette().color(QPalette::PlaceholderText));
  QTextBlock block = firstVisibleBlock();
  // The top edge in viewport coordinates, which fit the gutter because the viewport's top margin
  // is 0.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= Event->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible())
      painter.drawText(0, top, FGutter->width() - 3, height, Qt::AlignRight, QString::number(block.blockNumber() + 1));
    // A wrapped block counts with its full height, so the next number lands beside the next
    // block's first row.
    top += height;
    block = block.next();
  }
}
