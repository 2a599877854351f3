#pragma once
// A hex view and editor of a byte array: an address column, sixteen bytes a row as hexadecimal digits
// and as characters. The caret stands on a byte and, in the digit column, on one of its two digits;
// typing a digit overwrites that digit (or adds a byte at the end, or inserts one in insert mode),
// typing in the character column writes whole bytes. Shift extends the selection, which Copy puts on
// the clipboard (as the editor's own bytes, and up to MaxCopyTextSize bytes also as text) and Paste
// replaces.
//
// Only the rows on screen are ever formatted, and the bytes are shared with the array they came from
// until the first edit, so a view of hundreds of megabytes opens and scrolls at once.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>

struct THexColors {
  QColor AddressText, AddressBkGnd, BkGnd, DigitTextOdd, DigitTextEven, DigitBkGnd, HorzLines, InactiveCaretBkGnd,
      InactiveCaretSelBkGnd, InactiveCaretSelText, InactiveCaretText, LinesHighLight, SelBkGnd, SelBkGndFocused,
      SelText, SelTextFocused, Separators, TextText, TextBkgnd, VertLines;
};

// A place in the data: the byte and, in the digit column, the digit (0 the high one, 1 the low one).
struct THexPosition {
  qint64 Index = 0;
  int Digit = 0;
  bool operator==(const THexPosition&) const = default;
};

class THexView : public QAbstractScrollArea {
  Q_OBJECT

public:
  static constexpr int BytesPerRow = 16;
  // The largest selection that Copy also offers as text (the text takes several times the bytes).
  static constexpr qint64 MaxCopyTextSize = 16 * 1024 * 1024;
  enum TEditArea { eaDigits, eaText };

  explicit THexView(QWidget* Parent = nullptr);
  ~THexView() override;

  const QByteArray& Data() const { return FData; }
  // Replaces the data (shared, not copied, until the first edit); the caret goes to the start.
  void SetData(const QByteArray& Value);
  qint64 Size() const { return FData.size(); }
  void Clear();
  // Raw bytes, read into one array of the file's size; file errors raise EInOutError.
  void LoadFromFile(const QString& FileName);
  void SaveToFile(const QString& FileName) const;

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool InsertMode() const { return FInsertMode; }
  void SetInsertMode(bool Value) { FInsertMode = Value; }
  TEditArea EditArea() const { return FEditArea; }
  void SetEditArea(TEditArea Value);

  THexPosition SelStart() const { return FSelStart; }
  // The caret.
  THexPosition SelEnd() const { return FSelEnd; }
  void SetSelection(const THexPosition& Start, const THexPosition& End);
  // The selected bytes: from the smaller to the larger byte index of SelStart and SelEnd, the larger
  // one excluded.
  qint64 SelectionStart() const { return std::min(FSelStart.Index, FSelEnd.Index); }
  qint64 SelectionLength() const { return std::abs(FSelEnd.Index - FSelStart.Index); }

  bool CanCopy() const { return SelectionLength() > 0; }
  bool CanPaste() const;
  void Copy();
  // Replaces the selection with the clipboard's bytes: the editor's own copies, else digits of a text
  // in the digit column, else the text's UTF-8 bytes.
  void Paste();
  // Deletes the selection, or the byte at the caret.
  void DeleteSelection();

  const THexColors& Colors() const { return FColors; }
  void SetColors(const THexColors& Value);

  int RowHeight() const;
  qint64 RowCount() const { return FData.size() / BytesPerRow + 1; }
  int TopRow() const;
  void SetTopRow(int Value);
  int VisibleRowCount() const;

signals:
  // The data changed.
  void OnChange(QObject* Sender);
  void CaretMoved();

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void changeEvent(QEvent* Event) override;

private:
  int CharWidth() const;
  int HexLeft() const;
  int ByteX(int Column) const;
  int TextLeft() const;
  int ContentWidth() const;
  void UpdateScrollBars();
  void MoveCaret(const THexPosition& To, bool Extend);
  void EnsureCaretVisible();
  bool HitTest(const QPoint& Pos, THexPosition& Result, TEditArea& Area) const;
  void TypeDigit(int Value);
  void TypeChar(char Value);
  // Replaces the selected bytes with Bytes; the caret goes behind them.
  void ReplaceSelection(const QByteArray& Bytes);
  void Changed();

  QByteArray FData;
  THexPosition FSelStart;
  THexPosition FSelEnd;
  TEditArea FEditArea = eaDigits;
  bool FReadOnly = false;
  bool FInsertMode = false;
  THexColors FColors;
};
