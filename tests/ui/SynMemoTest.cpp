/*
 * Puts TDroqSynMemo through checks of positions, options, Tab, focus, colours and gutter, each in
 * a window of its own that the fixture builds. The theme reaches the memo as a service: the
 * factory passes on GTheme, which is null until the look test points it at a local theme. That
 * theme also records the highlighters it is applied to, so one object supplies the colours and
 * shows the calls.
 */
#include "SynMemo.h"
#include "EditorTheme.Intf.h"
#include "System.Services.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The unnamed namespace keeps this type apart from the TFixedTheme in SQLEditorTest.cpp, should
// both end up in one program.
class TFixedTheme : public IEditorTheme {
public:
  QColor Color = QColor(0x10, 0x20, 0x30);
  QColor GetColor() const override { return Color; }
  QColor GetFontColor() const override { return QColor(0xee, 0xdd, 0xcc); }
  bool GetGutterGradient() const override { return false; }
  QColor GetGutterGradientEndColor() const override { return Qt::black; }
  QColor GetGutterGradientStartColor() const override { return Qt::black; }
  QColor GetGutterColor() const override { return QColor(0x40, 0x41, 0x42); }
  QColor GetGutterFontColor() const override { return QColor(0x90, 0x91, 0x92); }
  QColor GetGutterBorderColor() const override { return Qt::gray; }
  QColor GetRightEdgeColor() const override { return QColor(0x55, 0x00, 0x00); }
  void ApplyEditorThemeToHighlighter(QObject* Highlighter) override { Highlighters.append(Highlighter); }
  QList<QObject*> Highlighters;
};

TFixedTheme* GTheme = nullptr;

class TFixedThemeFactory : public TServiceFactoryOf<TFixedTheme, IEditorTheme> {
public:
  std::shared_ptr<TFixedTheme> CreateService() const override { return Singleton(GTheme); }
};

class SynMemoTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static bool registered = false;
    if (!registered)
      RegisterServiceFactory<TFixedThemeFactory>();
    registered = true;
  }
  void SetUp() override {
    Window.resize(400, 300);
    new QVBoxLayout(&Window);
    Memo = new TDroqSynMemo(&Window);
    Window.layout()->addWidget(Memo);
  }
  // Puts the next test back in the state without a theme, which the look test relies on at its
  // start.
  void TearDown() override { GTheme = nullptr; }

  QWidget Window;
  TDroqSynMemo* Memo = nullptr;
};

// Positions count the characters of the QString text; Scintilla's byte positions never leak out.
TEST_F(SynMemoTest, PositionsCountCharactersOfTheText) {
  const QString text = QStringLiteral("select 'äö😀';\nselect 2;");
  Memo->SetText(text);
  EXPECT_EQ(Memo->Text(), text);
  EXPECT_EQ(Memo->Lines(), QStringList({QStringLiteral("select 'äö😀';"), QStringLiteral("select 2;")}));
  for (const QString& mark : {QStringLiteral("😀"), QStringLiteral("';"), QStringLiteral("2;")}) {
    // The marks are at 10, 12 and 22; counted in UTF-8 bytes they would be at 12, 16 and 26, so a
    // mix-up of the two shows at once.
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
  Memo->SetCaretPos(int(text.size()) + 10);
  EXPECT_EQ(Memo->CaretPos(), int(text.size()));
}

TEST_F(SynMemoTest, EveryNewParentRestoresTheOptionSet) {
  Memo->SetSmartTabs(false);
  Memo->SetWantTabs(false);
  Memo->SetOptions(Memo->Options() & ~TSynEditorOptions(eoTabsToSpaces | eoAutoIndent));
  EXPECT_FALSE(Memo->SmartTabs());
  // Destroyed when the test ends, along with any children it still has, so the memo must have left
  // it by then.
  QWidget other;
  Memo->setParent(&other);
  EXPECT_EQ(Memo->Options(), TDroqSynMemo::DefaultOptions);
  EXPECT_TRUE(Memo->SmartTabs());
  EXPECT_TRUE(Memo->WantTabs());
  EXPECT_FALSE(Memo->indentationsUseTabs());
  EXPECT_TRUE(Memo->autoIndent());
  // Losing the parent changes nothing.
  Memo->SetSmartTabs(false);
  Memo->setParent(nullptr);
  EXPECT_FALSE(Memo->SmartTabs());
  Memo->setParent(&Window);
  EXPECT_TRUE(Memo->SmartTabs());
}

// The editor keeps Tab: it inserts spaces (smart tabs line up with the words above) and the focus stays.
TEST_F(SynMemoTest, TabKeyStaysInTheEditor) {
  auto* next = new QLineEdit(&Window);
  Window.layout()->addWidget(next);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  Memo->setFocus();
  Memo->SetText(QStringLiteral("select  a,   b\n"));
  // The text ends in a break, so the caret starts at column 0 of an empty line. The words above
  // start at columns 0, 8 and 13: Tab goes to 8, then 13, then by the width of 4 to 16.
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

TEST_F(SynMemoTest, RightClickTakesTheFocus) {
  auto* other = new QLineEdit(&Window);
  Window.layout()->addWidget(other);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  other->setFocus();
  // Sent to the viewport, since in a scroll area that child receives the mouse events, not the
  // memo itself.
  QTest::mouseClick(Memo->viewport(), Qt::RightButton, {}, QPoint(20, 10));
  EXPECT_TRUE(Memo->hasFocus());
}

TEST_F(SynMemoTest, LookFollowsTheEditorTheme) {
  // Without a theme the palette's colours.
  Memo->ApplyLook();
  EXPECT_EQ(Memo->paper(), QApplication::palette(Memo).color(QPalette::Base));
  TFixedTheme theme;
  GTheme = &theme;
  QObject highlighter;
  Memo->SetHighlighter(&highlighter);
  // Emptied after SetHighlighter, so that only the palette change below can fill it.
  theme.Highlighters.clear();
  // A skin change reaches every open editor, gutter included.
  const QPalette saved = QApplication::palette();
  QPalette changed = saved;
  changed.setColor(QPalette::Window, Qt::darkGreen);
  QApplication::setPalette(changed);
  // Palette changes can reach widgets through posted events, so these are delivered before the
  // colours are read.
  QApplication::processEvents();
  EXPECT_EQ(Memo->paper(), theme.Color);
  EXPECT_EQ(Memo->color(), theme.GetFontColor());
  EXPECT_EQ(Memo->GutterColor(), theme.GetGutterColor());
  EXPECT_EQ(Memo->GutterFontColor(), theme.GetGutterFontColor());
  EXPECT_EQ(Memo->RightEdgeColor(), theme.GetRightEdgeColor());
  EXPECT_TRUE(theme.Highlighters.contains(&highlighter));
  QApplication::setPalette(saved);
  // The highlighter is a local and goes before the memo does, so the memo lets go of it first.
  Memo->SetHighlighter(nullptr);
}

TEST_F(SynMemoTest, GutterHasRoomForItsDigits) {
  Memo->SetGutterVisible(true);
  Memo->SetShowLineNumbers(true);
  Memo->SetDigitCount(10);
  // One digit is measured in the memo's own font; the gutter may be wider than ten of them, so the
  // check is a lower bound.
  const int digit = QFontMetrics(Memo->Font()).horizontalAdvance(QLatin1Char('9'));
  EXPECT_GE(Memo->GutterWidth(), 10 * digit);
  EXPECT_EQ(Memo->marginWidth(0), Memo->GutterWidth());
  Memo->SetGutterVisible(false);
  EXPECT_EQ(Memo->marginWidth(0), 0);
}

} // namespace
