#pragma once
// The code editor of the program: the SQL tab's editor, the read-only DDL and schema texts and the
// object editor's memo for a property with a syntax. It is a QsciScintilla that follows the current
// editor theme (TSQLEditorBase) and adds the program's fixed option set, a Text property and focus on a
// right click (TDroqSQLEditor, the class users create).
//
// Scintilla counts positions in UTF-8 bytes; every position this class takes or answers is an index
// into the QString of the text (UTF-16 code units), converted here and nowhere else.

#include <Qsci/qsciscintilla.h>

#include <QFlags>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class TSQLEditorBase : public QsciScintilla {
  Q_OBJECT
  Q_PROPERTY(QColor GutterColor READ GutterColor)
  Q_PROPERTY(QColor GutterFontColor READ GutterFontColor)
  Q_PROPERTY(QColor RightEdgeColor READ RightEdgeColor)

public:
  explicit TSQLEditorBase(QWidget* Parent = nullptr);
  ~TSQLEditorBase() override;

  // The highlighter object (none: plain text). A QsciLexer becomes the editor's lexer.
  QObject* Highlighter() const { return FHighlighter; }
  void SetHighlighter(QObject* Value);

  // The current editor theme's colours onto the editor, then onto its highlighter, then a repaint.
  void ApplyLook();
  void ApplyEditorTheme();

  QColor GutterColor() const { return FGutterColor; }
  QColor GutterFontColor() const { return FGutterFontColor; }
  bool GutterGradient() const { return FGutterGradient; }
  QColor GutterGradientStartColor() const { return FGutterGradientStartColor; }
  QColor GutterGradientEndColor() const { return FGutterGradientEndColor; }
  QColor GutterBorderColor() const { return FGutterBorderColor; }
  QColor RightEdgeColor() const { return FRightEdgeColor; }

protected:
  // A change of the application's style or palette is a change of the look and feel.
  void changeEvent(QEvent* Event) override;
  // A key, a click or the focus makes the caret blink again.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // As the desktop's own text fields do, the caret stops blinking (and stays shown) after a while
  // without input, so that an idle editor repaints nothing.
  void CaretActivity();
  void StopCaretBlink();

  QTimer* FCaretIdleTimer = nullptr;
  int FCaretPeriod = 0;
  QPointer<QObject> FHighlighter;
  QColor FGutterColor;
  QColor FGutterFontColor;
  bool FGutterGradient = false;
  QColor FGutterGradientStartColor;
  QColor FGutterGradientEndColor;
  QColor FGutterBorderColor;
  QColor FRightEdgeColor;
  bool FApplyingLook = false;
};

// The editor options of the program's code editors. Those the widget has a switch for are applied to
// it; the others describe what it does anyway (grouped undo, keeping the caret column, ...).
enum TSQLEditorOption {
  eoAltSetsColumnMode = 0x1,
  eoAutoIndent = 0x2,
  eoAutoSizeMaxScrollWidth = 0x4,
  eoDragDropEditing = 0x8,
  eoDropFiles = 0x10,
  eoEnhanceHomeKey = 0x20,
  eoEnhanceEndKey = 0x40,
  eoGroupUndo = 0x80,
  eoHideShowScrollbars = 0x100,
  eoKeepCaretX = 0x200,
  eoShowScrollHint = 0x400,
  eoSmartTabDelete = 0x800,
  eoSmartTabs = 0x1000,
  eoTabIndent = 0x2000,
  eoTabsToSpaces = 0x4000,
};
Q_DECLARE_FLAGS(TSQLEditorOptions, TSQLEditorOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSQLEditorOptions)

class TDroqSQLEditor : public TSQLEditorBase {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
  Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
  Q_PROPERTY(QFont Font READ Font WRITE SetFont)
  Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
  Q_PROPERTY(bool SmartTabs READ SmartTabs WRITE SetSmartTabs)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(bool WantTabs READ WantTabs WRITE SetWantTabs)

public:
  // The option set every parent change restores.
  static constexpr TSQLEditorOptions DefaultOptions = TSQLEditorOptions(
      eoAltSetsColumnMode | eoAutoIndent | eoAutoSizeMaxScrollWidth | eoDragDropEditing | eoDropFiles |
      eoEnhanceHomeKey | eoEnhanceEndKey | eoGroupUndo | eoHideShowScrollbars | eoKeepCaretX | eoShowScrollHint |
      eoSmartTabDelete | eoSmartTabs | eoTabIndent | eoTabsToSpaces);

  explicit TDroqSQLEditor(QWidget* Parent = nullptr);

  // The editor's characters as they are (no line break added or changed): what is set reads back.
  QString Text() const { return text(); }
  void SetText(const QString& Value);
  QStringList Lines() const;
  void SetLines(const QStringList& Value) { SetText(Value.join(QLatin1Char('\n'))); }
  QFont Font() const { return FFont; }
  // The text's font and the gutter's.
  void SetFont(const QFont& Value);
  int TabWidth() const { return tabWidth(); }
  void SetTabWidth(int Value);
  bool SmartTabs() const { return FOptions.testFlag(eoSmartTabs); }
  void SetSmartTabs(bool Value);
  bool WordWrap() const { return wrapMode() != QsciScintilla::WrapNone; }
  void SetWordWrap(bool Value);
  // The Tab key inserts into the text instead of moving the focus.
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  TSQLEditorOptions Options() const { return FOptions; }
  void SetOptions(TSQLEditorOptions Value);

  bool GutterVisible() const { return FGutterVisible; }
  void SetGutterVisible(bool Value);
  bool ShowLineNumbers() const { return FShowLineNumbers; }
  void SetShowLineNumbers(bool Value);
  // The line numbers the gutter has room for.
  int DigitCount() const { return FDigitCount; }
  void SetDigitCount(int Value);
  int GutterWidth() const;

  // Positions as indexes into Text (UTF-16 code units, from 0).
  int CaretPos() const;
  void SetCaretPos(int Value);
  int SelStart() const;
  int SelLength() const;
  void SetSel(int Start, int Length);
  // Whether anything is selected, as the engine has it. QScintilla's own flag (hasSelectedText) stays
  // set when typing replaces the selection, so it is never asked.
  bool HasSelection() const;
  // The selected characters (empty without a selection).
  QString SelText() const { return HasSelection() ? selectedText() : QString(); }
  // The text of the caret's line, without its line break.
  QString CaretLineText() const;
  int CharToBytePos(int Chars) const;
  int ByteToCharPos(int Bytes) const;

  // The edited class and property, "Class.Property".
  QString FIdent;

signals:
  void OnChange(QObject* Sender);
  void OnResize(QObject* Sender);

protected:
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool focusNextPrevChild(bool Next) override;

private:
  void UpdateGutter();
  // Tracks the widest line for the horizontal scroll bar only while lines are not wrapped; Restart
  // starts the tracking again from nothing.
  void ApplyScrollWidthTracking(bool Restart);
  // With smart tabs: the column the Tab key moves to, from the line above; -1 for none.
  int SmartTabColumn() const;

  TSQLEditorOptions FOptions;
  QFont FFont;
  bool FWantTabs = true;
  bool FGutterVisible = false;
  bool FShowLineNumbers = false;
  int FDigitCount = 4;
};

// The editor of a tab's SQL, on Parent: named "SQLEditor", without a frame, with the gutter and line
// numbers.
TDroqSQLEditor* NewTabSQLEditor(QWidget* Parent);
