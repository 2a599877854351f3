#include "SQLEditor.h"

#include "EditorTheme.Intf.h"
#include "SQLHighlighterFactory.Intf.h"
#include "System.Services.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

// ---- Accessibility ------------------------------------------------------------------------------------

namespace {

// QScintilla's accessible object of an editor counts the characters from the start of the text to
// the caret on every repaint after an edit or a caret move: in a long script each key costs the
// length of the text before it. Qt makes that object on the editor's first edit whether or not an
// assistive technology listens. Until one does, an editor answers a plain editable-text object;
// when one starts or stops listening, the editors' objects are dropped and made again for the new
// state.
bool GAccessibilityActive = false;

QAccessibleInterface* EditorAccessible(const QString& ClassName, QObject* Object) {
  if (GAccessibilityActive || ClassName != QLatin1String(TSQLEditorBase::staticMetaObject.className()) ||
      !Object || !Object->isWidgetType())
    return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(Object), QAccessible::EditableText);
}

class TEditorAccessibility : public QAccessible::ActivationObserver {
public:
  void accessibilityActiveChanged(bool Active) override {
    if (Active == GAccessibilityActive)
      return;
    GAccessibilityActive = Active;
    for (QWidget* widget : QApplication::allWidgets())
      if (qobject_cast<TSQLEditorBase*>(widget))
        if (QAccessibleInterface* object = QAccessible::queryAccessibleInterface(widget))
          QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(object));
  }
};

void FollowAccessibility() {
  static bool following = false;
  if (following)
    return;
  following = true;
  GAccessibilityActive = QAccessible::isActive();
  static TEditorAccessibility observer;
  QAccessible::installActivationObserver(&observer);
  QAccessible::installFactory(EditorAccessible);
}

} // namespace

// ---- TSQLEditorBase -----------------------------------------------------------------------------------

namespace {

// Milliseconds without input after which the caret stops blinking: the desktop's usual 10 seconds.
constexpr int cCaretBlinkTimeoutMs = 10000;

} // namespace

TSQLEditorBase::TSQLEditorBase(QWidget* Parent) : QsciScintilla(Parent) {
  FollowAccessibility();
  setUtf8(true);
  ApplyLook();
  FCaretIdleTimer = new QTimer(this);
  FCaretIdleTimer->setSingleShot(true);
  FCaretIdleTimer->setInterval(cCaretBlinkTimeoutMs);
  connect(FCaretIdleTimer, &QTimer::timeout, this, [this] { StopCaretBlink(); });
  installEventFilter(this);
  if (viewport())
    viewport()->installEventFilter(this);
  FCaretIdleTimer->start();
}

TSQLEditorBase::~TSQLEditorBase() {
  // The viewport outlives this part of the editor: its events must not reach the filter any more.
  removeEventFilter(this);
  if (viewport())
    viewport()->removeEventFilter(this);
  FCaretIdleTimer = nullptr;
}

bool TSQLEditorBase::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
  case QEvent::KeyPress:
  case QEvent::MouseButtonPress:
  case QEvent::FocusIn:
  case QEvent::InputMethod:
    CaretActivity();
    break;
  default:
    break;
  }
  return QsciScintilla::eventFilter(Watched, Event);
}

void TSQLEditorBase::CaretActivity() {
  if (!FCaretIdleTimer)
    return;
  if (FCaretPeriod > 0) {
    SendScintilla(SCI_SETCARETPERIOD, static_cast<unsigned long>(FCaretPeriod));
    FCaretPeriod = 0;
  }
  FCaretIdleTimer->start();
}

void TSQLEditorBase::StopCaretBlink() {
  const int period = static_cast<int>(SendScintilla(SCI_GETCARETPERIOD));
  if (period <= 0)
    return;
  FCaretPeriod = period;
  // A period of 0 keeps the caret shown without blinking.
  SendScintilla(SCI_SETCARETPERIOD, 0UL);
}

void TSQLEditorBase::SetHighlighter(QObject* Value) {
  FHighlighter = Value;
  setLexer(qobject_cast<QsciLexer*>(Value));
  ApplyLook();
}

void TSQLEditorBase::ApplyLook() {
  ApplyEditorTheme();
  if (auto* lexer = qobject_cast<QsciLexer*>(FHighlighter.data()))
    if (std::shared_ptr<ISQLHighlighterFactory> factory = TryGetService<ISQLHighlighterFactory>())
      factory->ApplyEditorThemeToLexer(lexer);
  update();
  if (viewport())
    viewport()->update();
}

void TSQLEditorBase::ApplyEditorTheme() {
  if (FApplyingLook)
    return;
  FApplyingLook = true;
  const std::shared_ptr<IEditorTheme> theme = CurrentEditorTheme();
  const QPalette palette = QApplication::palette(this);
  const auto themed = [&theme](TColor (IEditorTheme::*Get)() const, const QColor& Fallback) {
    return theme ? ColorToQColor(((*theme).*Get)()) : Fallback;
  };
  const QColor color = themed(&IEditorTheme::GetColor, palette.color(QPalette::Base));
  const QColor fontColor = themed(&IEditorTheme::GetFontColor, palette.color(QPalette::Text));
  FGutterGradient = theme ? theme->GetGutterGradient() : false;
  FGutterGradientEndColor = themed(&IEditorTheme::GetGutterGradientEndColor, palette.color(QPalette::Window));
  FGutterGradientStartColor = themed(&IEditorTheme::GetGutterGradientStartColor, palette.color(QPalette::Window));
  FGutterColor = themed(&IEditorTheme::GetGutterColor, palette.color(QPalette::Window));
  FGutterFontColor = themed(&IEditorTheme::GetGutterFontColor, palette.color(QPalette::PlaceholderText));
  FGutterBorderColor = themed(&IEditorTheme::GetGutterBorderColor, palette.color(QPalette::Mid));
  FRightEdgeColor = themed(&IEditorTheme::GetRightEdgeColor, palette.color(QPalette::Mid));
  setPaper(color);
  setColor(fontColor);
  // The margins have one background: a gradient shows as its start colour.
  setMarginsBackgroundColor(FGutterGradient ? FGutterGradientStartColor : FGutterColor);
  setMarginsForegroundColor(FGutterFontColor);
  setEdgeColor(FRightEdgeColor);
  setCaretForegroundColor(fontColor);
  FApplyingLook = false;
}

void TSQLEditorBase::changeEvent(QEvent* Event) {
  QsciScintilla::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange)
    ApplyLook();
}

// ---- TDroqSQLEditor ---------------------------------------------------------------------------------

TDroqSQLEditor::TDroqSQLEditor(QWidget* Parent) : TSQLEditorBase(Parent), FFont(font()) {
  setEolMode(QsciScintilla::EolUnix);
  setMarginWidth(1, 0);
  setTabWidth(2);
  connect(this, &QsciScintilla::textChanged, this, [this] {
    UpdateGutter();
    emit OnChange(this);
  });
  FOptions = DefaultOptions;
  SetOptions(DefaultOptions);
  UpdateGutter();
  // The window's commands carry these keys (comment the lines, the font sizes); the editor's own
  // bindings of them (word part left, zoom) would keep them from the commands.
  for (const int key : {Qt::CTRL | Qt::Key_Slash, Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Minus})
    while (QsciCommand* command = standardCommands()->boundTo(key)) {
      if (command->key() == key)
        command->setKey(0);
      if (command->alternateKey() == key)
        command->setAlternateKey(0);
    }
}

void TDroqSQLEditor::SetText(const QString& Value) {
  if (Value != text())
    setText(Value);
}

QStringList TDroqSQLEditor::Lines() const {
  QString value = text();
  if (value.isEmpty())
    return {};
  value.remove(QLatin1Char('\r'));
  return value.split(QLatin1Char('\n'));
}

void TDroqSQLEditor::SetFont(const QFont& Value) {
  FFont = Value;
  if (QsciLexer* lexer = this->lexer())
    lexer->setFont(Value);
  else
    setFont(Value);
  setMarginsFont(Value);
  UpdateGutter();
}

void TDroqSQLEditor::SetWordWrap(bool Value) {
  setWrapMode(Value ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
  // The wrap mode keeps the layout of every line of the document, and Scintilla walks all of them on
  // each edit and each styling: a keystroke would cost the document's length. The lines on screen
  // are what a paint and a wrap reuse.
  if (Value)
    SendScintilla(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
  ApplyScrollWidthTracking(false);
}

void TDroqSQLEditor::ApplyScrollWidthTracking(bool Restart) {
  // Wrapped lines need no horizontal scroll bar, and tracking the widest line there changes the
  // hidden bar's range as lines are laid out again after each edit: Scintilla then repaints the whole
  // view on every key instead of the lines the edit touched.
  const bool track = FOptions.testFlag(eoAutoSizeMaxScrollWidth) && !WordWrap();
  if (!Restart && track == (SendScintilla(SCI_GETSCROLLWIDTHTRACKING) != 0))
    return;
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, track);
  if (track)
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
}

void TDroqSQLEditor::SetTabWidth(int Value) { setTabWidth(Value > 0 ? Value : 1); }

void TDroqSQLEditor::SetSmartTabs(bool Value) {
  TSQLEditorOptions options = FOptions;
  options.setFlag(eoSmartTabs, Value);
  SetOptions(options);
}

void TDroqSQLEditor::SetOptions(TSQLEditorOptions Value) {
  FOptions = Value;
  setAutoIndent(Value.testFlag(eoAutoIndent));
  setIndentationsUseTabs(!Value.testFlag(eoTabsToSpaces));
  setTabIndents(Value.testFlag(eoTabIndent));
  setBackspaceUnindents(Value.testFlag(eoSmartTabDelete));
  // Alt with a drag selects a column; without the option no ordinary modifier does.
  SendScintilla(SCI_SETRECTANGULARSELECTIONMODIFIER,
                Value.testFlag(eoAltSetsColumnMode) ? 4UL : 8UL); // SCMOD_ALT, SCMOD_SUPER
  ApplyScrollWidthTracking(true);
  const Qt::ScrollBarPolicy policy =
      Value.testFlag(eoHideShowScrollbars) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
  setHorizontalScrollBarPolicy(policy);
  setVerticalScrollBarPolicy(policy);
}

void TDroqSQLEditor::SetGutterVisible(bool Value) {
  FGutterVisible = Value;
  UpdateGutter();
}

void TDroqSQLEditor::SetShowLineNumbers(bool Value) {
  FShowLineNumbers = Value;
  UpdateGutter();
}

void TDroqSQLEditor::SetDigitCount(int Value) {
  FDigitCount = std::max(Value, 1);
  UpdateGutter();
}

int TDroqSQLEditor::GutterWidth() const {
  if (!FGutterVisible)
    return 0;
  int digits = FShowLineNumbers ? FDigitCount : 1;
  digits = std::max(digits, int(QString::number(lines()).size()));
  return 6 + QFontMetrics(FFont).horizontalAdvance(QLatin1Char('9')) * digits;
}

void TDroqSQLEditor::UpdateGutter() {
  // Setting the margin's kind makes Scintilla drop its style data, re-wrap and repaint the whole
  // document even when the kind stays; this runs on each keystroke, so only a change is passed on.
  const bool numbers = FGutterVisible && FShowLineNumbers;
  if ((SendScintilla(SCI_GETMARGINTYPEN, 0UL) == SC_MARGIN_NUMBER) != numbers)
    setMarginLineNumbers(0, numbers);
  const int width = GutterWidth();
  if (marginWidth(0) != width)
    setMarginWidth(0, width);
}

int TDroqSQLEditor::CharToBytePos(int Chars) const {
  if (Chars <= 0)
    return 0;
  auto* self = const_cast<TDroqSQLEditor*>(this);
  const int length = int(self->SendScintilla(SCI_GETLENGTH));
  if (Chars >= ByteToCharPos(length))
    return length;
  return int(self->SendScintilla(SCI_POSITIONRELATIVECODEUNITS, 0UL, long(Chars)));
}

int TDroqSQLEditor::ByteToCharPos(int Bytes) const {
  if (Bytes <= 0)
    return 0;
  return int(const_cast<TDroqSQLEditor*>(this)->SendScintilla(SCI_COUNTCODEUNITS, 0UL, long(Bytes)));
}

int TDroqSQLEditor::CaretPos() const {
  return ByteToCharPos(int(const_cast<TDroqSQLEditor*>(this)->SendScintilla(SCI_GETCURRENTPOS)));
}

void TDroqSQLEditor::SetCaretPos(int Value) {
  const int pos = CharToBytePos(Value);
  SendScintilla(SCI_GOTOPOS, pos);
}

int TDroqSQLEditor::SelStart() const {
  return ByteToCharPos(int(const_cast<TDroqSQLEditor*>(this)->SendScintilla(SCI_GETSELECTIONSTART)));
}

int TDroqSQLEditor::SelLength() const {
  const int end = ByteToCharPos(int(const_cast<TDroqSQLEditor*>(this)->SendScintilla(SCI_GETSELECTIONEND)));
  return end - SelStart();
}

bool TDroqSQLEditor::HasSelection() const {
  return const_cast<TDroqSQLEditor*>(this)->SendScintilla(SCI_GETSELECTIONEMPTY) == 0;
}

void TDroqSQLEditor::SetSel(int Start, int Length) {
  SendScintilla(SCI_SETSEL, CharToBytePos(Start), long(CharToBytePos(Start + Length)));
}

QString TDroqSQLEditor::CaretLineText() const {
  auto* self = const_cast<TDroqSQLEditor*>(this);
  const int line = int(self->SendScintilla(SCI_LINEFROMPOSITION, self->SendScintilla(SCI_GETCURRENTPOS)));
  QString value = text(line);
  while (value.endsWith(QLatin1Char('\n')) || value.endsWith(QLatin1Char('\r')))
    value.chop(1);
  return value;
}

int TDroqSQLEditor::SmartTabColumn() const {
  int line = 0;
  int index = 0;
  getCursorPosition(&line, &index);
  // index counts bytes of the line: the column is the characters before it.
  const QString current = text(line);
  const int column = int(QString::fromUtf8(current.toUtf8().left(index)).size());
  for (int above = line - 1; above >= 0; --above) {
    QString model = text(above);
    while (model.endsWith(QLatin1Char('\n')) || model.endsWith(QLatin1Char('\r')))
      model.chop(1);
    if (model.trimmed().isEmpty())
      continue;
    if (model.size() <= column)
      return -1;
    int i = column;
    while (i < model.size() && !model.at(i).isSpace())
      ++i;
    while (i < model.size() && model.at(i).isSpace())
      ++i;
    return i < model.size() ? i : -1;
  }
  return -1;
}

bool TDroqSQLEditor::event(QEvent* Event) {
  const bool result = TSQLEditorBase::event(Event);
  // Every new parent restores the option set; settings bound later change it afterwards.
  if (Event->type() == QEvent::ParentChange && parentWidget()) {
    FWantTabs = true;
    SetOptions(DefaultOptions);
  }
  return result;
}

void TDroqSQLEditor::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Tab && Event->modifiers() == Qt::NoModifier && SmartTabs() && !HasSelection() &&
      !isReadOnly()) {
    const int target = SmartTabColumn();
    if (target >= 0) {
      int line = 0;
      int index = 0;
      getCursorPosition(&line, &index);
      const int column = int(QString::fromUtf8(text(line).toUtf8().left(index)).size());
      insert(QString(target - column, QLatin1Char(' ')));
      SendScintilla(SCI_GOTOPOS, SendScintilla(SCI_GETCURRENTPOS) + (target - column));
      return;
    }
  }
  TSQLEditorBase::keyPressEvent(Event);
}

void TDroqSQLEditor::mousePressEvent(QMouseEvent* Event) {
  // A context menu opened by the owner acts on the editor the user clicked.
  if (Event->button() == Qt::RightButton && focusPolicy() != Qt::NoFocus)
    setFocus(Qt::MouseFocusReason);
  TSQLEditorBase::mousePressEvent(Event);
}

void TDroqSQLEditor::resizeEvent(QResizeEvent* Event) {
  TSQLEditorBase::resizeEvent(Event);
  emit OnResize(this);
}

bool TDroqSQLEditor::focusNextPrevChild(bool Next) {
  if (FWantTabs)
    return false;
  return QWidget::focusNextPrevChild(Next);
}

TDroqSQLEditor* NewTabSQLEditor(QWidget* Parent) {
  auto* editor = new TDroqSQLEditor(Parent);
  editor->setObjectName(QStringLiteral("SQLEditor"));
  editor->setFrameShape(QFrame::NoFrame);
  editor->SetGutterVisible(true);
  editor->SetShowLineNumbers(true);
  editor->SetDigitCount(10);
  return editor;
}
