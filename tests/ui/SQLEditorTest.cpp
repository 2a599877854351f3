/*
 * Drives a TDroqSQLEditor in a small window through its setters, simulated keys and clicks and
 * palette changes, then reads back text, caret, colours and margins. The fixture builds a new
 * window and editor for each test, while the recording highlighter factory is registered once and
 * shared. The current theme is process-wide state too, so TearDown clears it. Tests that depend on
 * focus or painting show the window and wait until it is exposed before they send input.
 */
#include "SQLEditor.h"
#include "EditorTheme.Intf.h"
#include "SQLHighlighterFactory.Intf.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Overrides just the two pure virtual functions of QsciLexer; the empty description tells
// QScintilla that no style number is in use.
class QsciLexerCustomStub : public QsciLexer {
public:
  const char* language() const override { return "Stub"; }
  QString description(int) const override { return QString(); }
};

class TFixedTheme : public IEditorTheme {
public:
  // A TColor holds red in its low byte and blue in the third, so 0x302010 is expected back below
  // as QColor(0x10, 0x20, 0x30).
  TColor Color = 0x302010;
  TColor GetColor() const override { return Color; }
  TColor GetFontColor() const override { return 0xccddee; }
  TColor GetGutterColor() const override { return 0x424140; }
  TColor GetGutterFontColor() const override { return 0x929190; }
  TColor GetGutterBorderColor() const override { return 0x808080; }
  TColor GetRightEdgeColor() const override { return 0x000055; }
  bool GetGutterGradient() const override { return false; }
  TColor GetGutterGradientEndColor() const override { return 0; }
  TColor GetGutterGradientStartColor() const override { return 0; }
};

// Records the lexers the theme is applied to.
class TRecordingFactory : public ISQLHighlighterFactory {
public:
  QsciLexer* CreateLexer(const QString&, QObject*) override { return nullptr; }
  void ApplyEditorThemeToLexer(QsciLexer* Lexer) override { Lexers.append(Lexer); }
  QList<QsciLexer*> Lexers;
};

// At file scope so that a test can read the list the service's object fills. The list keeps raw
// pointers from earlier tests until it is cleared.
TRecordingFactory GFactory;

class TRecordingFactoryService : public TServiceFactoryOf<TRecordingFactory, ISQLHighlighterFactory> {
public:
  std::shared_ptr<TRecordingFactory> CreateService() const override { return Singleton(&GFactory); }
};

class SQLEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The flag outlives the call, so repeating the suite in one process, as with --gtest_repeat,
    // registers the factory just once.
    static bool registered = false;
    if (!registered)
      RegisterServiceFactory<TRecordingFactoryService>();
    registered = true;
  }
  void SetUp() override {
    Window.resize(400, 300);
    new QVBoxLayout(&Window);
    Memo = new TDroqSQLEditor(&Window);
    Window.layout()->addWidget(Memo);
  }
  void TearDown() override { SetCurrentEditorTheme(nullptr); }

  QWidget Window;
  TDroqSQLEditor* Memo = nullptr;
};

// Positions count the characters of the QString text; Scintilla's byte positions never leak out.
TEST_F(SQLEditorTest, PositionsCountCharactersOfTheText) {
  // The text mixes widths: ä and ö are one QChar but two UTF-8 bytes each, the emoji is two QChars
  // (a surrogate pair) and four bytes. The closing quote is thus at character 12 but at byte 16.
  const QString text = QStringLiteral("select 'äö😀';\nselect 2;");
  Memo->SetText(text);
  EXPECT_EQ(Memo->Text(), text);
  EXPECT_EQ(Memo->Lines(), QStringList({QStringLiteral("select 'äö😀';"), QStringLiteral("select 2;")}));
  for (const QString& mark : {QStringLiteral("😀"), QStringLiteral("';"), QStringLiteral("2;")}) {
    const int at = int(text.indexOf(mark));
    Memo->SetCaretPos(at);
    EXPECT_EQ(Memo->CaretPos(), at) << mark.toStdString();
  }
  const int emoji = int(text.indexOf(QStringLiteral("ä")));
  Memo->SetSel(emoji, 4);
  EXPECT_EQ(Memo->SelStart(), emoji);
  EXPECT_EQ(Memo->SelLength(), 4);
  EXPECT_EQ(Memo->SelText(), QStringLiteral("äö😀"));
  Memo->SetCaretPos(int(text.size()) - 1);
  EXPECT_EQ(Memo->CaretLineText(), QStringLiteral("select 2;"));
  // A position past the end is clamped: 24 + 10 ends at 24, the length of the text.
  Memo->SetCaretPos(int(text.size()) + 10);
  EXPECT_EQ(Memo->CaretPos(), int(text.size()));
}

TEST_F(SQLEditorTest, EveryNewParentRestoresTheOptionSet) {
  Memo->SetSmartTabs(false);
  Memo->SetWantTabs(false);
  Memo->SetOptions(Memo->Options() & ~TSQLEditorOptions(eoTabsToSpaces | eoAutoIndent));
  EXPECT_FALSE(Memo->SmartTabs());
  QWidget other;
  Memo->setParent(&other);
  EXPECT_EQ(Memo->Options(), TDroqSQLEditor::DefaultOptions);
  EXPECT_TRUE(Memo->SmartTabs());
  EXPECT_TRUE(Memo->WantTabs());
  // These two ask QScintilla's own settings, so the new parent must bring those back as well as
  // the option flags.
  EXPECT_FALSE(Memo->indentationsUseTabs());
  EXPECT_TRUE(Memo->autoIndent());
  // Losing the parent changes nothing.
  Memo->SetSmartTabs(false);
  Memo->setParent(nullptr);
  EXPECT_FALSE(Memo->SmartTabs());
  // Window owns the editor again from here; left without a parent it would not be deleted with the
  // window.
  Memo->setParent(&Window);
  EXPECT_TRUE(Memo->SmartTabs());
}

// The editor keeps Tab: it inserts spaces (smart tabs line up with the words above) and the focus stays.
TEST_F(SQLEditorTest, TabKeyStaysInTheEditor) {
  auto* next = new QLineEdit(&Window);
  Window.layout()->addWidget(next);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  Memo->setFocus();
  Memo->SetText(QStringLiteral("select  a,   b\n"));
  // The caret goes to the empty line after the break. In the line above, a starts at column 8 and
  // b at column 13, which are the stops the first two Tabs reach; from 13 the next multiple of 4
  // is 16.
  Memo->SetCaretPos(int(Memo->Text().size()));
  QTest::keyClick(Memo, Qt::Key_Tab);
  EXPECT_TRUE(Memo->hasFocus());
  EXPECT_EQ(Memo->Lines().last(), QString(8, QLatin1Char(' ')));
  QTest::keyClick(Memo, Qt::Key_Tab);
  EXPECT_EQ(Memo->Lines().last(), QString(13, QLatin1Char(' ')));
  // Past the words above, Tab goes to the next tab stop, still as spaces.
  Memo->SetTabWidth(4);
  QTest::keyClick(Memo, Qt::Key_Tab);
  EXPECT_EQ(Memo->Lines().last(), QString(16, QLatin1Char(' ')));
  EXPECT_TRUE(Memo->hasFocus());
}

TEST_F(SQLEditorTest, RightClickTakesTheFocus) {
  auto* other = new QLineEdit(&Window);
  Window.layout()->addWidget(other);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  // The focus is put elsewhere first, so that the click has to move it.
  other->setFocus();
  QTest::mouseClick(Memo->viewport(), Qt::RightButton, {}, QPoint(20, 10));
  EXPECT_TRUE(Memo->hasFocus());
}

TEST_F(SQLEditorTest, LookFollowsTheEditorTheme) {
  // Without a theme the palette's colours.
  Memo->ApplyLook();
  EXPECT_EQ(Memo->paper(), QApplication::palette(Memo).color(QPalette::Base));
  auto theme = std::make_shared<TFixedTheme>();
  SetCurrentEditorTheme(theme);
  // A skin change reaches every open editor, gutter included, and the highlighter of each.
  const QPalette saved = QApplication::palette();
  QPalette changed = saved;
  changed.setColor(QPalette::Window, Qt::darkGreen);
  QApplication::setPalette(changed);
  QApplication::processEvents();
  EXPECT_EQ(Memo->paper(), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(Memo->color(), QColor(0xee, 0xdd, 0xcc));
  QsciLexerCustomStub lexer;
  Memo->SetHighlighter(&lexer);
  // Forgets whatever SetHighlighter led to, so that a hit below can come only from the palette
  // change that follows.
  GFactory.Lexers.clear();
  QApplication::setPalette(saved);
  QApplication::processEvents();
  EXPECT_EQ(Memo->GutterColor(), QColor(0x40, 0x41, 0x42));
  EXPECT_EQ(Memo->GutterFontColor(), QColor(0x90, 0x91, 0x92));
  EXPECT_EQ(Memo->RightEdgeColor(), QColor(0x55, 0x00, 0x00));
  EXPECT_TRUE(GFactory.Lexers.contains(&lexer));
  // The lexer is a local and dies before the fixture's editor, so it is detached first.
  Memo->SetHighlighter(nullptr);
}

TEST_F(SQLEditorTest, GutterHasRoomForItsDigits) {
  Memo->SetGutterVisible(true);
  Memo->SetShowLineNumbers(true);
  Memo->SetDigitCount(10);
  const int digit = QFontMetrics(Memo->Font()).horizontalAdvance(QLatin1Char('9'));
  EXPECT_GE(Memo->GutterWidth(), 10 * digit);
  // Margin 0 is the gutter: it takes the full GutterWidth while visible and shrinks to 0 when
  // hidden.
  EXPECT_EQ(Memo->marginWidth(0), Memo->GutterWidth());
  Memo->SetGutterVisible(false);
  EXPECT_EQ(Memo->marginWidth(0), 0);
}

// Until an assistive technology listens, an edited editor has no accessible text object (the
// library's counts the text from its start on every key); while one listens, the text is there to
// read.
TEST_F(SQLEditorTest, AccessibleTextOnlyWhileAnAssistiveToolListens) {
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  Memo->setFocus();
  QTest::keyClicks(Memo, QStringLiteral("select 1"));
  QApplication::processEvents();
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(Memo);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->role(), QAccessible::EditableText);
  EXPECT_EQ(object->textInterface(), nullptr);

  // A failing ASSERT returns from the test at once; the guard still switches accessibility off for
  // the tests that follow.
  auto stop = ScopeExit([] { QAccessible::setActive(false); });
  QAccessible::setActive(true);
  object = QAccessible::queryAccessibleInterface(Memo);
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->textInterface(), nullptr);
  EXPECT_EQ(object->textInterface()->characterCount(), 8);
  QTest::keyClick(Memo, Qt::Key_2);
  EXPECT_EQ(object->textInterface()->text(0, 9), QStringLiteral("select 12"));

  QAccessible::setActive(false);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Memo)->textInterface(), nullptr);
}

// The region the editor's view is asked to paint, gathered until taken.
class TPaintedRegion : public QObject {
public:
  QRegion Region;

protected:
  // Returning false lets the paint event go on to the view, so watching does not change what is
  // drawn.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint)
      Region += static_cast<QPaintEvent*>(Event)->region();
    return false;
  }
};

// Wrapped, a key repaints the rows of its own line, not the whole view (the widest line is not
// tracked, so the hidden scroll bar never changes); unwrapped, the horizontal scroll bar follows the
// widest line.
TEST_F(SQLEditorTest, AKeyInWrappedLinesRepaintsItsLineAndUnwrappedTheScrollBarFollowsTheWidest) {
  Memo->SetWordWrap(true);
  QString text;
  for (int i = 0; i < 200; ++i)
    text += QStringLiteral("select a, b, c from some_table where d = %1 and e <> 'some text';\n").arg(i);
  Memo->SetText(text);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  Memo->setFocus();
  Memo->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, 3UL);
  // Lets the paints left from showing and moving the caret finish before the filter is installed,
  // so they do not count against the first key.
  QApplication::processEvents();
  TPaintedRegion painted;
  Memo->viewport()->installEventFilter(&painted);
  const int viewHeight = Memo->viewport()->height();
  for (int key = 0; key < 5; ++key) {
    painted.Region = QRegion();
    QTest::keyClick(Memo, Qt::Key_X);
    ASSERT_TRUE(WaitFor([&] { return !painted.Region.isEmpty(); })) << key;
    // The bounding box is compared, so two small strips far apart would fail just as a full
    // repaint does.
    EXPECT_LT(painted.Region.boundingRect().height(), viewHeight / 2) << key;
  }

  Memo->SetWordWrap(false);
  // The UL suffix selects the overload that takes an unsigned long; a plain 0 could also be read
  // as a null pointer for another one.
  Memo->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, 0UL);
  QTest::keyClicks(Memo, QString(300, QLatin1Char('w')));
  EXPECT_TRUE(WaitFor([&] { return Memo->horizontalScrollBar()->maximum() > Memo->viewport()->width(); }));
}

} // namespace
