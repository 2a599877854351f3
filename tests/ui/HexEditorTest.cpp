/*
 * Drives the hex editor with keys, mouse clicks, the clipboard and files, and checks the bytes and
 * the caret after each step. A position is a byte index and a digit, 0 for the high and 1 for the
 * low one; the index may equal the size, which is the place behind the last byte. The digit column
 * and the character column edit the same bytes, and the tests switch between them where typing,
 * copying or pasting differs. The clipboard is shared by the whole process, so a test that pastes
 * fills it first.
 */
#include "HexEditor.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class HexEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The scrolling test needs more rows than fit into view, so this height must stay well below
    // that of 63 rows.
    Editor.resize(600, 300);
    Editor.show();
    Editor.setFocus();
  }
  void Type(const char* keys) { QTest::keyClicks(&Editor, QString::fromLatin1(keys)); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&Editor, key, modifiers); }
  THexPosition Pos(qint64 index, int digit) { return THexPosition{index, digit}; }

  TDroqHexEditor Editor;
};

} // namespace

TEST_F(HexEditorTest, TypingDigitsMovesByDigit) {
  Editor.SetAsBytes(QByteArray::fromHex("0011"));
  // The spy is created after the bytes are set, so it counts the typed changes alone.
  QSignalSpy changes(&Editor, &THexView::OnChange);
  Type("AB");
  EXPECT_EQ(Editor.AsBytes(), QByteArray::fromHex("AB11"));
  // A replaced the high digit of byte 0 and B the low one, after which the caret moved on to byte
  // 1.
  EXPECT_EQ(Editor.SelEnd(), Pos(1, 0));
  Type("c");
  EXPECT_EQ(Editor.AsBytes(), QByteArray::fromHex("AbC1"));
  EXPECT_EQ(Editor.SelEnd(), Pos(1, 1));
  // One change for each of the digits A, B and c.
  EXPECT_EQ(changes.count(), 3);
  Type("xz"); // not digits
  EXPECT_EQ(Editor.AsBytes(), QByteArray::fromHex("ABC1"));
  Key(Qt::Key_Left);
  EXPECT_EQ(Editor.SelEnd(), Pos(1, 0));
  Key(Qt::Key_Left);
  EXPECT_EQ(Editor.SelEnd(), Pos(0, 1));
  // At the end a digit adds a byte; in insert mode one is inserted.
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Editor.SelEnd(), Pos(2, 0));
  Type("7");
  // The typed digit becomes the high one of a new byte whose low digit is 0.
  EXPECT_EQ(Editor.AsBytes(), QByteArray::fromHex("ABC170"));
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Insert);
  Type("5");
  EXPECT_EQ(Editor.AsBytes(), QByteArray::fromHex("50ABC170"));
  // The new byte 50 pushed the others back, and the caret waits on its low digit, so a second
  // digit would complete this byte.
  EXPECT_EQ(Editor.SelEnd(), Pos(0, 1));
}

TEST_F(HexEditorTest, CharacterColumnAndDeleting) {
  Editor.SetAsBytes(QByteArray("abcd"));
  Key(Qt::Key_Tab);
  EXPECT_EQ(Editor.EditArea(), THexView::eaText);
  Type("XY");
  EXPECT_EQ(Editor.AsBytes(), QByteArray("XYcd"));
  // The caret stands at index 2 after XY, so Delete removes c, the byte at the caret, while
  // Backspace below removes Y, the byte before it.
  Key(Qt::Key_Delete);
  EXPECT_EQ(Editor.AsBytes(), QByteArray("XYd"));
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Editor.AsBytes(), QByteArray("Xd"));
  EXPECT_EQ(Editor.SelEnd(), Pos(1, 0));
}

TEST_F(HexEditorTest, SelectionCopyAndPaste) {
  Editor.SetAsBytes(QByteArray::fromHex("0102030405"));
  EXPECT_FALSE(Editor.CanCopy());
  Key(Qt::Key_Right);
  Key(Qt::Key_Right); // byte 1, digit 0
  // With Shift the caret moves by whole bytes: two presses take the end from byte 1 to byte 3. The
  // end is exclusive, so bytes 1 and 2 are selected.
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Editor.SelStart(), Pos(1, 0));
  EXPECT_EQ(Editor.SelectionStart(), 1);
  EXPECT_EQ(Editor.SelectionLength(), 2);
  ASSERT_TRUE(Editor.CanCopy());
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("02 03"));
  // Pasting replaces the selection; at the end it appends.
  Key(Qt::Key_End, Qt::ControlModifier);
  ASSERT_TRUE(Editor.CanPaste());
  Key(Qt::Key_V, Qt::ControlModifier);
  // End without Shift dropped the selection, so 02 03 is added behind the five bytes.
  EXPECT_EQ(Editor.AsBytes(), QByteArray::fromHex("01020304050203"));
  // Text from elsewhere: digits in the digit column, else its UTF-8 bytes.
  QApplication::clipboard()->setText(QStringLiteral("de ad"));
  // Bytes 0 and 1 are replaced by DE AD; byte 2, where the selection ends, stays.
  Editor.SetSelection(Pos(0, 0), Pos(2, 0));
  Editor.Paste();
  EXPECT_EQ(Editor.AsBytes(), QByteArray::fromHex("DEAD0304050203"));
  QApplication::clipboard()->setText(QStringLiteral("hi!"));
  // The text holds no hex digits, so its three bytes replace all seven even though the digit
  // column is active.
  Editor.SetSelection(Pos(0, 0), Pos(7, 0));
  Editor.Paste();
  EXPECT_EQ(Editor.AsBytes(), QByteArray("hi!"));
}

TEST_F(HexEditorTest, TextOfACopyIsCappedTheBytesAreNot) {
  const qint64 cap = THexView::MaxCopyTextSize;
  QByteArray bytes(cap + 1, Qt::Uninitialized);
  // Steps of 7 make neighbouring bytes differ, so a copy that is shifted by one byte is noticed:
  // bytes 1, 2 and 3 are 07, 0E and 15.
  for (qint64 i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);
  Editor.SetAsBytes(bytes);
  const QString bytesFormat = QStringLiteral("application/x-droq-hex-bytes");

  // Up to the cap the text comes too: digits in the digit column, the bytes as characters in the other.
  Editor.SetSelection(Pos(1, 0), Pos(cap + 1, 0));
  Editor.Copy();
  const QString digits = QApplication::clipboard()->text();
  // Two digits and a space for each byte, without a space after the last one.
  ASSERT_EQ(digits.size(), 3 * cap - 1);
  EXPECT_EQ(digits.left(9), QStringLiteral("07 0E 15 "));
  // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts.
  EXPECT_TRUE(digits == QString::fromLatin1(bytes.mid(1).toHex(' ').toUpper()));
  Editor.SetEditArea(THexView::eaText);
  Editor.Copy();
  EXPECT_TRUE(QApplication::clipboard()->text() == QString::fromLatin1(bytes.mid(1)));

  // One byte more: the editor's own bytes only, which still paste back whole.
  Editor.SetSelection(Pos(0, 0), Pos(cap + 1, 0));
  Editor.Copy();
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_FALSE(mime->hasText());
  EXPECT_TRUE(mime->data(bytesFormat) == bytes);
  // A second editor has to take the bytes from the clipboard, as it holds none of its own.
  TDroqHexEditor other;
  other.Paste();
  EXPECT_TRUE(other.AsBytes() == bytes);
}

TEST_F(HexEditorTest, ReadOnlyRefusesEveryChange) {
  const QByteArray bytes = QByteArray::fromHex("A1B2C3");
  Editor.SetAsBytes(bytes);
  Editor.SetReadOnly(true);
  // These are valid digits, so the refusal to paste can come only from the read-only state.
  QApplication::clipboard()->setText(QStringLiteral("00"));
  EXPECT_FALSE(Editor.CanPaste());
  Type("ff");
  Key(Qt::Key_Delete);
  Key(Qt::Key_V, Qt::ControlModifier);
  // Selecting is still possible, so the cut below has bytes it could remove.
  Editor.SetSelection(Pos(0, 0), Pos(3, 0));
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Editor.AsBytes(), bytes);
  EXPECT_TRUE(Editor.CanCopy()); // copying still works
}

TEST_F(HexEditorTest, LoadSaveAndClear) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("in.bin"));
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A zero byte and a CR LF pair show whether the file is handled as raw bytes: text handling
  // could stop at the first or alter the second.
  const QByteArray bytes = QByteArray::fromHex("00FF10200D0A");
  file.write(bytes);
  file.close();
  Editor.LoadFromFile(source);
  EXPECT_EQ(Editor.AsBytes(), bytes);
  // After loading, the caret is at the start, so 9 replaces the high digit of 00.
  Type("9");
  const QString target = dir.filePath(QStringLiteral("out.bin"));
  Editor.SaveToFile(target);
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray::fromHex("90FF10200D0A"));
  Editor.Clear();
  EXPECT_TRUE(Editor.AsBytes().isEmpty());
  // Without bytes there is still one row.
  EXPECT_EQ(Editor.GetRowCount(), 1);
  EXPECT_THROW(Editor.LoadFromFile(dir.filePath(QStringLiteral("missing.bin"))), EInOutError);
  // The folder does not exist, and saving must not create it silently.
  EXPECT_THROW(Editor.SaveToFile(dir.filePath(QStringLiteral("no/such/folder.bin"))), EInOutError);
}

TEST_F(HexEditorTest, RowsAndScrolling) {
  const QByteArray bytes(1000, '\x5A');
  Editor.SetAsBytes(bytes);
  EXPECT_EQ(Editor.AsBytes().constData(), bytes.constData()); // shared, not copied
  // A row holds 16 bytes: 1000 / 16 = 62.5, so the last of the 63 rows is half full.
  EXPECT_EQ(Editor.GetRowCount(), 63);
  // The division drops a row that is only partly visible.
  EXPECT_EQ(Editor.GetVisibleRowCount(), Editor.viewport()->height() / Editor.RowHeight());
  Editor.SetTopRow(10);
  EXPECT_EQ(Editor.GetTopRow(), 10);
  // The caret scrolls into view.
  Key(Qt::Key_End, Qt::ControlModifier);
  // The caret is in row 62, which becomes the lowest visible row.
  EXPECT_EQ(Editor.GetTopRow(), 63 - Editor.GetVisibleRowCount());
  Type("1");
  EXPECT_EQ(bytes.size(), 1000); // the caller's array is untouched by edits
  // The digit was typed behind the last byte and added one, which made the editor detach from the
  // shared array.
  EXPECT_EQ(Editor.AsBytes().size(), 1001);
}

TEST_F(HexEditorTest, ClickPlacesTheCaretOnTheDigitUnderTheMouse) {
  Editor.SetAsBytes(QByteArray(64, '\0'));
  const int cw = Editor.fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int rh = Editor.RowHeight();
  // Row 1, column 9 (after the gap in the middle of the row), low digit.
  const int x = 10 * cw + (3 * 9 + 1) * cw + cw + cw / 2;
  // In character cells, x is 10 before the first digit, 27 for the nine bytes to the left, 1 for
  // the gap, 1 for the high digit and a half to hit the middle of the low one. The y value is the
  // middle of row 1.
  QTest::mouseClick(Editor.viewport(), Qt::LeftButton, {}, QPoint(x, rh + rh / 2));
  // Row 1, column 9 is byte 16 + 9 = 25.
  EXPECT_EQ(Editor.SelEnd(), Pos(25, 1));
  EXPECT_EQ(Editor.EditArea(), THexView::eaDigits);
  // Shift keeps the start at byte 25 and moves the end to row 3, byte 3 x 16 + 9 = 57, so 57 - 25
  // = 32 bytes are selected.
  QTest::mouseClick(Editor.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 3 * rh + rh / 2));
  EXPECT_EQ(Editor.SelectionStart(), 25);
  EXPECT_EQ(Editor.SelectionLength(), 32);
}

TEST(HexEditorColorsTest, EvenDigitsMixTowardsTheContrast) {
  // Three parts of the first colour and one of the second, rounded down: 255 / 4 = 63.75 gives 63,
  // and below 3 x 200 / 4 gives 150.
  EXPECT_EQ(MixColors3To1(QColor(0, 0, 0), QColor(255, 255, 255)), QColor(63, 63, 63));
  EXPECT_EQ(MixColors3To1(QColor(200, 100, 40), QColor(0, 0, 0)), QColor(150, 75, 30));
}
