/*
 * Shows a byte array in rows of sixteen and edits it in place. Mouse and key handlers work through
 * MoveCaret, ReplaceSelection, TypeDigit and TypeChar on shared state: the bytes in FData, the
 * selection's anchor FSelStart and the caret FSelEnd. Caret indexes run from 0 to the data size
 * inclusive, the last being the place where bytes are appended. An edit that changes the length
 * refreshes the scroll range before it moves the caret, because the scroll bar clamps the row it
 * is given, and raises OnChange last. Painting reads the same state and formats just the rows in
 * view.
 */
#include "HexView.h"
#include "Data.BinaryTools.h"

#include "SysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

namespace {

const QString cMimeType = QStringLiteral("application/x-droq-hex-bytes");
const char cDigits[] = "0123456789ABCDEF";

// The digits of Text as bytes, blanks ignored; false when anything else is in it or a digit is alone.
bool HexTextToBytes(const QString& Text, QByteArray& Bytes) {
  QByteArray result;
  // Holds the first digit of a pair, or -1 between pairs. Blanks are skipped even inside a pair,
  // so "4 1" gives the byte 0x41.
  int high = -1;
  for (QChar c : Text) {
    if (c.isSpace())
      continue;
    const int v = TryHexDigitValue(c);
    if (v < 0)
      return false;
    if (high < 0) {
      high = v;
    } else {
      result.append(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  // Bytes is assigned only on success, so a failed parse leaves the caller's array as it was.
  if (high >= 0 || result.isEmpty())
    return false;
  Bytes = result;
  return true;
}

// "0A 1B ...": the text made in place, without the intermediate arrays of toHex and toUpper.
QString BytesToHexText(const QByteArray& Bytes) {
  if (Bytes.isEmpty())
    return QString();
  // Two digits a byte and a blank between bytes: 2 bytes take 5 characters. For no bytes the
  // length would be -1, hence the early return.
  QString text(3 * Bytes.size() - 1, Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < Bytes.size(); ++i) {
    // A plain char may be signed; without the cast, bytes from 0x80 up could give a negative index
    // into cDigits.
    const auto byte = static_cast<quint8>(Bytes[i]);
    if (i > 0)
      *out++ = QLatin1Char(' ');
    *out++ = QLatin1Char(cDigits[byte >> 4]);
    *out++ = QLatin1Char(cDigits[byte & 0xF]);
  }
  return text;
}

} // namespace

THexView::THexView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  // Column positions are multiples of the width of "0", so the digits line up only in a
  // fixed-width font.
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  const QPalette p = palette();
  FColors.AddressText = p.color(QPalette::ButtonText);
  FColors.AddressBkGnd = p.color(QPalette::Button);
  FColors.BkGnd = p.color(QPalette::Base);
  FColors.DigitTextOdd = p.color(QPalette::Text);
  FColors.DigitTextEven = QColor(0, 0, 160);
  FColors.DigitBkGnd = p.color(QPalette::Base);
  FColors.HorzLines = FColors.VertLines = FColors.LinesHighLight = p.color(QPalette::Mid);
  FColors.InactiveCaretBkGnd = Qt::white;
  FColors.InactiveCaretSelBkGnd = Qt::black;
  FColors.InactiveCaretSelText = Qt::white;
  FColors.InactiveCaretText = Qt::black;
  FColors.SelBkGnd = FColors.SelBkGndFocused = p.color(QPalette::Highlight);
  FColors.SelText = FColors.SelTextFocused = p.color(QPalette::HighlightedText);
  FColors.Separators = p.color(QPalette::Dark);
  FColors.TextText = p.color(QPalette::Text);
  FColors.TextBkgnd = p.color(QPalette::Base);
  UpdateScrollBars();
}

THexView::~THexView() = default;

void THexView::SetData(const QByteArray& Value) {
  FData = Value;
  // The old positions may lie beyond the new data, so the caret and anchor go back to 0 before the
  // view is repainted.
  FSelStart = FSelEnd = THexPosition();
  verticalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
  Changed();
}

void THexView::Clear() { SetData(QByteArray()); }

void THexView::LoadFromFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  // Read in place into one array of the file's size: the bytes are held once, never grown or copied.
  QByteArray bytes(file.size(), Qt::Uninitialized);
  qint64 filled = 0;
  // A read may return fewer bytes than asked for, so the loop goes on until the array is full or
  // the file ends.
  while (filled < bytes.size()) {
    const qint64 count = file.read(bytes.data() + filled, bytes.size() - filled);
    if (count < 0)
      throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
    if (count == 0)
      break;
    filled += count;
  }
  // Cuts off the uninitialized tail when the file ended early: 100 bytes expected and 60 read
  // leaves 60.
  bytes.truncate(filled);
  // A file that grew meanwhile, or one that tells no size (those under /proc), is read to its end.
  const QByteArray rest = file.readAll();
  if (!rest.isEmpty())
    bytes.append(rest);
  // Reached only when reading succeeded; an exception above leaves the view's present data in
  // place.
  SetData(bytes);
}

void THexView::SaveToFile(const QString& FileName) const {
  QFile file(FileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(FData) != FData.size())
    throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
}

void THexView::SetEditArea(TEditArea Value) {
  FEditArea = Value;
  FSelEnd.Digit = 0;
  viewport()->update();
}

void THexView::SetSelection(const THexPosition& Start, const THexPosition& End) {
  const auto clamp = [this](THexPosition p) {
    p.Index = std::clamp<qint64>(p.Index, 0, FData.size());
    // The end position has no byte and so no second digit. The index is clamped first because this
    // test needs it: with 20 bytes, index 25 digit 1 becomes index 20 digit 0.
    p.Digit = p.Index == FData.size() ? 0 : std::clamp(p.Digit, 0, 1);
    return p;
  };
  FSelStart = clamp(Start);
  FSelEnd = clamp(End);
  EnsureCaretVisible();
  viewport()->update();
  emit CaretMoved();
}

void THexView::SetColors(const THexColors& Value) {
  FColors = Value;
  viewport()->update();
}

// This width and the row height below are divisors in hit testing and row counting, so both are
// kept at 1 or more.
int THexView::CharWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))); }
int THexView::RowHeight() const { return std::max(1, fontMetrics().height()); }
// Eight address digits and a gap of two characters.
int THexView::HexLeft() const { return 10 * CharWidth(); }
// Three characters a byte, and one more between the two halves of a row.
int THexView::ByteX(int Column) const { return HexLeft() + (3 * Column + (Column >= 8 ? 1 : 0)) * CharWidth(); }
// ByteX(16) is 10 + 48 + 1 = 59 characters, so the character column starts at 60 and the whole
// content is 77 wide.
int THexView::TextLeft() const { return ByteX(BytesPerRow) + CharWidth(); }
int THexView::ContentWidth() const { return TextLeft() + (BytesPerRow + 1) * CharWidth(); }

int THexView::TopRow() const { return verticalScrollBar()->value(); }

void THexView::SetTopRow(int Value) { verticalScrollBar()->setValue(Value); }

int THexView::VisibleRowCount() const { return viewport()->height() / RowHeight(); }

void THexView::UpdateScrollBars() {
  const qint64 rows = RowCount();
  const int visible = std::max(1, VisibleRowCount());
  // The last scroll position puts the final row at the bottom. 100 bytes make 7 rows; with 5
  // visible the range is 0 to 2.
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<qint64>(0, rows - visible)));
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setRange(0, std::max(0, ContentWidth() - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(CharWidth());
}

void THexView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  UpdateScrollBars();
}

void THexView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  // The row height and column widths come from the font, so the scroll ranges must be worked out
  // again.
  if (Event->type() == QEvent::FontChange)
    UpdateScrollBars();
}

void THexView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  // The selection colours and the caret's shape depend on the focus, so both focus handlers
  // repaint.
  viewport()->update();
}

void THexView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  viewport()->update();
}

void THexView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const int cw = CharWidth();
  const int rh = RowHeight();
  const int ascent = fontMetrics().ascent();
  const int dx = -horizontalScrollBar()->value();
  const QRect area = viewport()->rect();
  painter.fillRect(area, FColors.BkGnd);
  painter.fillRect(QRect(dx, 0, HexLeft() - cw, area.height()), FColors.AddressBkGnd);
  // The digit and character backgrounds start half a character before their columns, where the
  // separator lines are drawn.
  painter.fillRect(QRect(dx + HexLeft() - cw / 2, 0, TextLeft() - HexLeft(), area.height()), FColors.DigitBkGnd);
  painter.fillRect(QRect(dx + TextLeft() - cw / 2, 0, (BytesPerRow + 1) * cw, area.height()), FColors.TextBkgnd);
  painter.setPen(FColors.Separators);
  painter.drawLine(dx + HexLeft() - cw / 2, 0, dx + HexLeft() - cw / 2, area.height());
  painter.drawLine(dx + TextLeft() - cw / 2, 0, dx + TextLeft() - cw / 2, area.height());

  const bool focused = hasFocus();
  const QColor selBack = focused ? FColors.SelBkGndFocused : FColors.SelBkGnd;
  const QColor selText = focused ? FColors.SelTextFocused : FColors.SelText;
  const qint64 selFrom = SelectionStart();
  const qint64 selTo = selFrom + SelectionLength();
  const qint64 size = FData.size();
  const char* data = FData.constData();
  const qint64 first = TopRow();
  // The bound is inclusive, which adds the partly visible bottom row: height 100 with rows of 16
  // has 6 whole rows, and 7 are drawn.
  const qint64 last = std::min<qint64>(RowCount() - 1, first + area.height() / rh);
  char address[17];
  for (qint64 row = first; row <= last; ++row) {
    const int y = static_cast<int>(row - first) * rh;
    const qint64 offset = row * BytesPerRow;
    // Writes the highest four bits first: row 26 has offset 416 and shows as 000001A0.
    for (int i = 0; i < 8; ++i)
      address[i] = cDigits[(offset >> (4 * (7 - i))) & 0xF];
    painter.setPen(FColors.AddressText);
    painter.drawText(dx, y + ascent, QString::fromLatin1(address, 8));
    // The last row may be short, or empty when the size is a multiple of 16; that empty row gives
    // the caret a place behind the data.
    for (int column = 0; column < BytesPerRow && offset + column < size; ++column) {
      const qint64 index = offset + column;
      const auto byte = static_cast<quint8>(data[index]);
      const bool selected = index >= selFrom && index < selTo;
      const int hx = dx + ByteX(column);
      const int tx = dx + TextLeft() + column * cw;
      if (selected) {
        painter.fillRect(QRect(hx, y, 2 * cw, rh), selBack);
        painter.fillRect(QRect(tx, y, cw, rh), selBack);
      }
      const char hex[2] = {cDigits[byte >> 4], cDigits[byte & 0xF]};
      painter.setPen(selected ? selText : (column % 2 ? FColors.DigitTextEven : FColors.DigitTextOdd));
      painter.drawText(hx, y + ascent, QString::fromLatin1(hex, 2));
      painter.setPen(selected ? selText : FColors.TextText);
      // Bytes outside printable ASCII show as a dot: 0x41 is "A", while 0x0A and 0xE9 are dots.
      painter.drawText(tx, y + ascent, QString(QChar(byte >= 32 && byte < 127 ? byte : '.')));
    }
  }

  // The caret: a bar before the digit or character in the edit area, a frame around the byte in the other.
  const qint64 caretRow = FSelEnd.Index / BytesPerRow;
  // Drawn after the bytes so that the caret lies over them.
  if (caretRow >= first && caretRow <= last) {
    const int column = static_cast<int>(FSelEnd.Index % BytesPerRow);
    const int y = static_cast<int>(caretRow - first) * rh;
    const QRect digitRect(dx + ByteX(column) + FSelEnd.Digit * cw, y, cw, rh);
    const QRect charRect(dx + TextLeft() + column * cw, y, cw, rh);
    const QRect& edit = FEditArea == eaDigits ? digitRect : charRect;
    const QRect& other = FEditArea == eaDigits ? charRect : digitRect;
    painter.setPen(focused ? FColors.DigitTextOdd : FColors.InactiveCaretText);
    // An outline drawn with a one-pixel pen extends one pixel past the rectangle's size, so it is
    // shrunk to stay inside the cell.
    painter.drawRect(other.adjusted(0, 0, -1, -1));
    // With focus, insert mode gives a solid bar two pixels wide and overwrite mode a translucent
    // block that leaves the digit readable.
    if (focused)
      painter.fillRect(QRect(edit.left(), edit.top(), FInsertMode ? 2 : edit.width(), edit.height()),
                       QColor(0, 0, 0, FInsertMode ? 255 : 60));
    else
      painter.drawRect(edit.adjusted(0, 0, -1, -1));
  }
}

void THexView::EnsureCaretVisible() {
  const qint64 row = FSelEnd.Index / BytesPerRow;
  const int visible = std::max(1, VisibleRowCount());
  // Scrolls no further than needed. With 10 visible rows and top row 0, a caret in row 12 makes
  // row 3 the top, so row 12 becomes the last whole row.
  if (row < TopRow())
    SetTopRow(static_cast<int>(row));
  else if (row >= TopRow() + visible)
    SetTopRow(static_cast<int>(row - visible + 1));
}

void THexView::MoveCaret(const THexPosition& To, bool Extend) {
  THexPosition p = To;
  // Callers may pass an index outside the data, as the Right key does at the end; it is brought
  // into range here.
  p.Index = std::clamp<qint64>(p.Index, 0, FData.size());
  if (p.Index == FData.size())
    p.Digit = 0;
  // Moving the anchor along with the caret empties the selection; with Extend the anchor stays and
  // the selection spans the two.
  FSelEnd = p;
  if (!Extend)
    FSelStart = p;
  EnsureCaretVisible();
  viewport()->update();
  emit CaretMoved();
}

bool THexView::HitTest(const QPoint& Pos, THexPosition& Result, TEditArea& Area) const {
  const int cw = CharWidth();
  const int x = Pos.x() + horizontalScrollBar()->value();
  // A point above the view counts as its top row. One below it gives a later row, which MoveCaret
  // then scrolls into view.
  const qint64 row = TopRow() + std::max(0, Pos.y()) / RowHeight();
  int column = -1;
  int digit = 0;
  if (x >= TextLeft()) {
    Area = eaText;
    column = std::min(BytesPerRow - 1, (x - TextLeft()) / cw);
  } else if (x >= HexLeft() - cw / 2) {
    Area = eaDigits;
    // Searches from the right for the first column starting at or before x. The blank behind a
    // byte counts as its low digit: with characters 8 wide, x = 100 is 20 past byte 0, and 20 / 8
    // = 2 is limited to 1.
    for (int c = BytesPerRow - 1; c >= 0; --c)
      if (x >= ByteX(c)) {
        column = c;
        digit = std::min(1, (x - ByteX(c)) / cw);
        break;
      }
    if (column < 0)
      column = 0;
  } else {
    // The address column is no place for the caret; Result and Area stay unset, so callers must
    // test the return value.
    return false;
  }
  // A click behind the last byte lands on the end position.
  Result.Index = std::min<qint64>(row * BytesPerRow + column, FData.size());
  Result.Digit = Result.Index == FData.size() ? 0 : digit;
  return true;
}

void THexView::mousePressEvent(QMouseEvent* Event) {
  THexPosition p;
  TEditArea area;
  if (Event->button() != Qt::LeftButton || !HitTest(Event->position().toPoint(), p, area))
    return;
  // Set before the caret moves, so that handlers of CaretMoved already see the new area.
  FEditArea = area;
  MoveCaret(p, Event->modifiers() & Qt::ShiftModifier);
}

void THexView::mouseMoveEvent(QMouseEvent* Event) {
  THexPosition p;
  TEditArea area;
  // The area found is ignored, so a drag across the columns keeps editing where the press began.
  if ((Event->buttons() & Qt::LeftButton) && HitTest(Event->position().toPoint(), p, area))
    MoveCaret(p, true);
}

void THexView::Changed() { emit OnChange(this); }

// Does not look at FReadOnly, and neither do TypeDigit and TypeChar; their callers test it first.
// An empty selection makes this a plain insertion.
void THexView::ReplaceSelection(const QByteArray& Bytes) {
  const qint64 from = SelectionStart();
  FData.replace(from, SelectionLength(), Bytes);
  UpdateScrollBars();
  MoveCaret(THexPosition{from + Bytes.size(), 0}, false);
  Changed();
}

void THexView::DeleteSelection() {
  if (FReadOnly)
    return;
  if (SelectionLength() == 0) {
    if (FSelEnd.Index >= FData.size())
      return;
    // With nothing selected, the byte at the caret is made the selection, so one removal path
    // serves both cases.
    FSelStart = THexPosition{FSelEnd.Index, 0};
    FSelEnd = THexPosition{FSelEnd.Index + 1, 0};
  }
  ReplaceSelection(QByteArray());
}

void THexView::TypeDigit(int Value) {
  if (SelectionLength() > 0)
    ReplaceSelection(QByteArray());
  // Read after the selection is removed, since that moves the caret.
  const qint64 index = FSelEnd.Index;
  // A new byte takes the digit as its high half and the caret goes to the low one: typing 4 then 1
  // gives 0x40, then 0x41. In insert mode that second digit therefore overwrites rather than
  // inserts.
  if (index == FData.size() || (FInsertMode && FSelEnd.Digit == 0)) {
    FData.insert(index, static_cast<char>(Value << 4));
    UpdateScrollBars();
    MoveCaret(THexPosition{index, 1}, false);
  } else {
    auto byte = static_cast<quint8>(FData.at(index));
    // Replaces one half and keeps the other: typing A on 0x3C gives 0xAC at the high digit and
    // 0x3A at the low one.
    byte = FSelEnd.Digit == 0 ? static_cast<quint8>((byte & 0x0F) | Value << 4)
                              : static_cast<quint8>((byte & 0xF0) | Value);
    FData[index] = static_cast<char>(byte);
    MoveCaret(FSelEnd.Digit == 0 ? THexPosition{index, 1} : THexPosition{index + 1, 0}, false);
  }
  Changed();
}

void THexView::TypeChar(char Value) {
  if (SelectionLength() > 0)
    ReplaceSelection(QByteArray());
  const qint64 index = FSelEnd.Index;
  // At the end there is no byte to overwrite, so both modes insert.
  if (index == FData.size() || FInsertMode) {
    FData.insert(index, Value);
    UpdateScrollBars();
  } else {
    FData[index] = Value;
  }
  MoveCaret(THexPosition{index + 1, 0}, false);
  // Typing over a selection raises OnChange twice, first for the removal and then for the new
  // character.
  Changed();
}

void THexView::keyPressEvent(QKeyEvent* Event) {
  // The standard shortcuts are matched before the switch because some platforms bind them to
  // Insert and Delete with a modifier, which the cases below would take.
  if (Event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  if (Event->matches(QKeySequence::Paste)) {
    if (!FReadOnly)
      Paste();
    return;
  }
  if (Event->matches(QKeySequence::Cut)) {
    if (CanCopy() && !FReadOnly) {
      Copy();
      DeleteSelection();
    }
    return;
  }
  if (Event->matches(QKeySequence::SelectAll)) {
    FSelStart = THexPosition();
    MoveCaret(THexPosition{FData.size(), 0}, true);
    return;
  }
  const bool extend = Event->modifiers() & Qt::ShiftModifier;
  const bool control = Event->modifiers() & Qt::ControlModifier;
  const qint64 index = FSelEnd.Index;
  // A whole number of rows, so paging keeps the column.
  const qint64 page = static_cast<qint64>(std::max(1, VisibleRowCount())) * BytesPerRow;
  const qint64 rowStart = index - index % BytesPerRow;
  switch (Event->key()) {
  case Qt::Key_Left:
    // Without Shift the caret steps by digit: from the low digit of byte 5 to its high digit, then
    // to the low digit of byte 4. With Shift it steps by whole bytes.
    if (FEditArea == eaDigits && FSelEnd.Digit == 1 && !extend)
      MoveCaret(THexPosition{index, 0}, false);
    else if (index > 0)
      MoveCaret(THexPosition{index - 1, FEditArea == eaDigits && !extend ? 1 : 0}, extend);
    return;
  case Qt::Key_Right:
    if (FEditArea == eaDigits && FSelEnd.Digit == 0 && !extend && index < FData.size())
      MoveCaret(THexPosition{index, 1}, false);
    else
      MoveCaret(THexPosition{index + 1, 0}, extend);
    return;
  case Qt::Key_Up:
    if (index >= BytesPerRow)
      MoveCaret(THexPosition{index - BytesPerRow, FSelEnd.Digit}, extend);
    return;
  case Qt::Key_Down:
    // Where the row below is too short, the caret goes to the end: with 20 bytes, index 10 moves
    // to 20.
    MoveCaret(THexPosition{std::min<qint64>(index + BytesPerRow, FData.size()), FSelEnd.Digit}, extend);
    return;
  case Qt::Key_PageUp:
    // Stops in the first row at the same column: index 37 with a page of 160 goes to 5.
    MoveCaret(THexPosition{std::max<qint64>(index - page, index % BytesPerRow), FSelEnd.Digit}, extend);
    return;
  case Qt::Key_PageDown:
    MoveCaret(THexPosition{std::min<qint64>(index + page, FData.size()), FSelEnd.Digit}, extend);
    return;
  case Qt::Key_Home:
    MoveCaret(THexPosition{control ? 0 : rowStart, 0}, extend);
    return;
  case Qt::Key_End:
    // End stops on the row's last byte, or behind the data in a shorter last row; with Ctrl it
    // goes behind all the data.
    MoveCaret(THexPosition{control ? FData.size() : std::min<qint64>(rowStart + BytesPerRow - 1, FData.size()), 0},
              extend);
    return;
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
    SetEditArea(FEditArea == eaDigits ? eaText : eaDigits);
    return;
  case Qt::Key_Insert:
    FInsertMode = !FInsertMode;
    viewport()->update();
    return;
  case Qt::Key_Delete:
    DeleteSelection();
    return;
  case Qt::Key_Backspace:
    if (FReadOnly)
      return;
    if (SelectionLength() == 0) {
      if (index == 0)
        return;
      // Selects the byte before the caret so that ReplaceSelection removes it.
      FSelStart = THexPosition{index - 1, 0};
      FSelEnd = THexPosition{index, 0};
    }
    ReplaceSelection(QByteArray());
    return;
  default:
    break;
  }
  const QString text = Event->text();
  // This test for read-only is the one TypeDigit and TypeChar rely on.
  if (FReadOnly || text.size() != 1 || control || (Event->modifiers() & Qt::AltModifier)) {
    QAbstractScrollArea::keyPressEvent(Event);
    return;
  }
  if (FEditArea == eaDigits) {
    const int value = TryHexDigitValue(text[0]);
    if (value >= 0)
      TypeDigit(value);
  } else if (text[0].unicode() >= 32 && text[0].unicode() < 256) {
    // Characters up to 255 are stored as one Latin-1 byte, so typing U+00E9 writes 0xE9, while
    // pasting it as text writes its two UTF-8 bytes.
    TypeChar(static_cast<char>(text[0].unicode()));
  }
}

bool THexView::CanPaste() const {
  if (FReadOnly)
    return false;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  return mime && (mime->hasFormat(cMimeType) || (mime->hasText() && !mime->text().isEmpty()));
}

void THexView::Copy() {
  if (!CanCopy())
    return;
  // A selection of all the data shares it; any other is one copy of the selected bytes.
  const QByteArray bytes = FData.mid(SelectionStart(), SelectionLength());
  auto mime = std::make_unique<QMimeData>();
  mime->setData(cMimeType, bytes);
  // The text costs up to six bytes a byte; past the cap only the editor's own bytes go, which paste
  // back whole.
  if (bytes.size() <= MaxCopyTextSize)
    mime->setText(FEditArea == eaDigits ? BytesToHexText(bytes) : QString::fromLatin1(bytes));
  // The clipboard takes ownership of the object, hence release.
  QApplication::clipboard()->setMimeData(mime.release());
}

void THexView::Paste() {
  if (FReadOnly)
    return;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime)
    return;
  QByteArray bytes;
  if (mime->hasFormat(cMimeType)) {
    bytes = mime->data(cMimeType);
  } else if (mime->hasText()) {
    const QString text = mime->text();
    // Text that is not complete digit pairs is pasted as characters even in the digit column: "12
    // 3" becomes the four bytes 31 32 20 33.
    if (FEditArea != eaDigits || !HexTextToBytes(text, bytes))
      bytes = text.toUtf8();
  }
  // With nothing to paste the selection survives. With nothing selected the bytes are inserted, in
  // overwrite mode too.
  if (!bytes.isEmpty())
    ReplaceSelection(bytes);
}
