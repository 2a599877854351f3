/*
 * Checks that editor colours follow the application palette, that scheme lists survive copying and
 * JSON, and that the two editor themes agree while no skin is active. The tests work on
 * process-wide state, the application palette and the list behind SharedHighlighters(), so the
 * fixture resets both around each test. The colour test sets a palette, makes an editor with a
 * lexer and reads the resulting colours back from that lexer.
 */
#include "EditorThemes.h"
#include "SQLLexer.h"
#include "SQLHighlighterFactory.Intf.h"
#include "SQLEditor.h"
#include "System.JSON.Serialization.h"
#include "System.Services.h"
#include "UI.Tools.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>
#include <memory>

namespace {

// TColor keeps blue in the high byte and red in the low one, so 0x800000 is the QColor(0, 0, 0x80)
// that the light scheme gives keywords.
constexpr TColor cNavy = 0x800000;

// The palette and the shared schemes outlive a test. Each test therefore starts from the default
// schemes, and TearDown restores both even after a failed assertion.
class EditorThemeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EditorThemesModuleStart(); }
  void SetUp() override {
    Saved = QApplication::palette();
    SharedHighlighters()->SetDefaultHighlighters();
  }
  void TearDown() override {
    QApplication::setPalette(Saved);
    SharedHighlighters()->SetDefaultHighlighters();
  }

  // A memo with the factory's SQL lexer, its look applied.
  std::unique_ptr<TDroqSQLEditor> MakeMemo() {
    auto memo = std::make_unique<TDroqSQLEditor>();
    // The lexer is set before ApplyLook so that the look is applied with this lexer in place; the
    // tests read their colours from it.
    memo->SetHighlighter(GetService<ISQLHighlighterFactory>()->CreateLexer(QStringLiteral("SQL"), memo.get()));
    memo->ApplyLook();
    return memo;
  }
  // Gives null when the memo has no lexer or one of another class.
  static TDroqSQLLexer* LexerOf(const TDroqSQLEditor& Memo) { return qobject_cast<TDroqSQLLexer*>(Memo.lexer()); }
  // Changes the Base and Text roles in a copy of the current palette, then makes that copy the
  // palette of the whole application, so existing editors are affected too.
  static void SetBase(const QColor& Base, const QColor& Text) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, Base);
    palette.setColor(QPalette::Text, Text);
    QApplication::setPalette(palette);
  }

  QPalette Saved;
};

TEST_F(EditorThemeTest, LightAndDarkPalettesPickTheirScheme) {
  SetBase(Qt::white, Qt::black);
  std::unique_ptr<TDroqSQLEditor> memo = MakeMemo();
  TDroqSQLLexer* lexer = LexerOf(*memo);
  const auto style = [](TtkTokenKind Kind) { return TDroqSQLLexer::StyleOf(Kind); };
  EXPECT_EQ(lexer->color(style(tkKey)), QColor(0, 0, 0x80));
  EXPECT_TRUE(lexer->font(style(tkKey)).bold());
  EXPECT_EQ(lexer->color(style(tkComment)), QColor(0x80, 0x80, 0x80));
  EXPECT_TRUE(lexer->font(style(tkComment)).italic());
  EXPECT_EQ(lexer->color(style(tkString)), QColor(0, 0x80, 0));
  EXPECT_EQ(lexer->color(style(tkNumber)), QColor(0, 0x80, 0));
  // These kinds show the palette's text colour, black here and white once the palette is dark.
  for (TtkTokenKind kind : {tkIdentifier, tkSymbol, tkFunction, tkDatatype, tkDelimitedIdentifier, tkUnknown})
    EXPECT_EQ(lexer->color(style(kind)), QColor(Qt::black)) << kind;
  for (int s = 1; s <= cTokenKindCount; ++s)
    EXPECT_EQ(lexer->paper(s), QColor(Qt::white)) << s;

  // A dark palette: "SQL Dark" on the theme's own background, also where the scheme stored another.
  const QColor dark(0x20, 0x24, 0x28);
  SetBase(dark, Qt::white);
  // ApplyLook is not called again: the existing editor has to pick up the dark palette by itself
  // once the pending events have run.
  QApplication::processEvents();
  EXPECT_EQ(lexer->color(style(tkKey)), QColor(0, 0xFF, 0xFF));
  EXPECT_EQ(lexer->color(style(tkString)), QColor(0, 0xFF, 0));
  EXPECT_EQ(lexer->color(style(tkIdentifier)), QColor(Qt::white));
  for (int s = 1; s <= cTokenKindCount; ++s)
    EXPECT_EQ(lexer->paper(s), dark) << s;
  // The area after the text too.
  EXPECT_EQ(memo->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, 32UL), long(QColorToColor(dark)));

  // With only the light scheme, a dark editor shows white text of every kind.
  TDroqSyntaxHighlighterList lightOnly;
  lightOnly.Add(new TDroqSQLiteHighlighter());
  // The scheme is copied out of the shared list before Assign replaces that list's contents.
  CopyHighlighterProperties(SharedHighlighters()->Find(QStringLiteral("SQL")), lightOnly.Items(0));
  SharedHighlighters()->Assign(&lightOnly);
  memo->ApplyLook();
  // The palette is still the dark one, so no style checked may keep a light-scheme colour such as
  // navy. The style of tkNull is left out.
  for (int s = 1; s <= cTokenKindCount; ++s)
    if (s != style(tkNull))
      EXPECT_EQ(lexer->color(s), QColor(Qt::white)) << s;
}

TEST_F(EditorThemeTest, DarknessThresholdAndFind) {
  // The sums match weights of 30, 59 and 11 for red, green and blue: 255*30 + 150*59 = 16500 is
  // not dark, while 239*59 + 218*11 = 16499 is.
  EXPECT_FALSE(IsDarkColor(RGBColor(255, 150, 0))); // 16500
  EXPECT_TRUE(IsDarkColor(RGBColor(0, 239, 218)));  // 16499
  TDroqSyntaxHighlighterList& list = *SharedHighlighters();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(GetSchemeName(list.Items(0)), QStringLiteral("SQL"));
  EXPECT_EQ(GetSchemeName(list.Items(1)), QStringLiteral("SQL Dark"));
  // Names match without regard to case. With false as the second argument Find looks for a light
  // scheme, and it gives null for a name the list does not hold.
  EXPECT_EQ(list.Find(QStringLiteral("sql dark")), list.Items(1));
  EXPECT_EQ(list.Find(QStringLiteral("Sql"), false), list.Items(0));
  EXPECT_EQ(list.Find(QStringLiteral("Pascal"), false), nullptr);
  // Two light schemes: the first in list order wins.
  auto* second = new TDroqSQLiteHighlighter();
  SetHighlighterColors(second, 0xFFFFFF);
  list.Add(second);
  EXPECT_EQ(list.Find(QStringLiteral("SQL"), false), list.Items(0));
}

TEST_F(EditorThemeTest, CopiesShareNothingAndJSONKeepsSchemes) {
  TDroqSyntaxHighlighterList& shared = *SharedHighlighters();
  auto* source = qobject_cast<TDroqSQLiteHighlighter*>(shared.Items(0));
  source->SetSQLDialect(TDroqSQLHighlighter::sqlMySQL);
  TDroqSyntaxHighlighterList copy;
  copy.Assign(&shared);
  ASSERT_EQ(copy.Count(), 2);
  auto* copied = qobject_cast<TDroqSQLiteHighlighter*>(copy.Items(0));
  ASSERT_NE(copied, nullptr);
  // The copy needs attribute objects of its own; with a shared one, the change to 0x123456 below
  // would show in the source as well.
  EXPECT_NE(copied->KeyAttri(), source->KeyAttri());
  EXPECT_EQ(copied->KeyAttri()->Foreground(), cNavy);
  copied->KeyAttri()->SetForeground(0x123456);
  EXPECT_EQ(source->KeyAttri()->Foreground(), cNavy);

  TDroqSyntaxHighlighterList read;
  read.FromJSON(shared.ToJSON());
  ASSERT_EQ(read.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* a = qobject_cast<TDroqSQLiteHighlighter*>(shared.Items(i));
    auto* b = qobject_cast<TDroqSQLiteHighlighter*>(read.Items(i));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SQLDialect(), a->SQLDialect());
    // Attributes are paired by index, so a scheme read from JSON must list them in the same order
    // as the one written.
    for (int k = 0; k < a->Attributes().size(); ++k) {
      EXPECT_EQ(b->Attributes()[k]->Foreground(), a->Attributes()[k]->Foreground());
      EXPECT_EQ(b->Attributes()[k]->Background(), a->Attributes()[k]->Background());
      EXPECT_EQ(b->Attributes()[k]->Style(), a->Attributes()[k]->Style());
    }
  }

  // Another list's form is refused and the list stays; a scheme of an unknown class is skipped.
  TJSONObject other = shared.ToJSON();
  other.insert(QStringLiteral("Type"), QStringLiteral("TOtherList"));
  EXPECT_ANY_THROW(read.FromJSON(other));
  EXPECT_EQ(read.Count(), 2);
  TJSONObject withPascal = shared.ToJSON();
  TJSONArray items = withPascal.value(QStringLiteral("Items")).toArray();
  TJSONObject pascal;
  pascal.insert(QStringLiteral("Type"), QStringLiteral("TSynPasSyn"));
  pascal.insert(QStringLiteral("Value"), TJSONObject());
  // The unknown scheme goes in front, so reading has to go on past it to reach the two known ones.
  items.prepend(pascal);
  withPascal.insert(QStringLiteral("Items"), items);
  read.FromJSON(withPascal);
  EXPECT_EQ(read.Count(), 2);

  TDroqSyntaxHighlighter unrelated;
  try {
    CopyHighlighterProperties(source, &unrelated);
    FAIL() << "copied";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot copy TDroqSQLiteHighlighter to TDroqSyntaxHighlighter"));
  }
}

// Settings files hold the schemes under these class names; a scheme read from a file written by an
// earlier build must come back whole, colours included.
TEST_F(EditorThemeTest, SchemesKeepTheClassNamesSettingsFilesHold) {
  TDroqSyntaxHighlighterList& shared = *SharedHighlighters();
  // A colour other than the default navy shows that the value read back comes from the form and
  // not from the defaults.
  qobject_cast<TDroqSQLiteHighlighter*>(shared.Items(0))->KeyAttri()->SetForeground(0x123456);
  const TJSONObject form = shared.ToJSON();
  // An item holds its class name under Type and its properties under Value; an attribute inside
  // Value has a Type of its own.
  const TJSONObject scheme = form.value(QStringLiteral("Items")).toArray().at(0).toMap();
  const TJSONObject key = scheme.value(QStringLiteral("Value")).toMap().value(QStringLiteral("KeyAttri")).toMap();
  EXPECT_EQ(scheme.value(QStringLiteral("Type")).toString(), QStringLiteral("TDroqSynSQLiteSyn")); // StoredClassName
  EXPECT_EQ(key.value(QStringLiteral("Type")).toString(), QStringLiteral("TSynHighlighterAttributes")); // StoredClassName

  TDroqSyntaxHighlighterList read;
  read.FromJSON(form);
  ASSERT_EQ(read.Count(), 2);
  auto* first = qobject_cast<TDroqSQLiteHighlighter*>(read.Items(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->KeyAttri()->Foreground(), 0x123456);
}

TEST_F(EditorThemeTest, WithoutASkinTheLookAndFeelThemeIsTheFixedOne) {
  const TEditorTheme fixed;
  const TPaletteEditorTheme dx;
  // The themes are expected to agree just without a skin, so the comparison stops here if one is
  // active.
  ASSERT_FALSE(SkinPainterActive());
  EXPECT_EQ(dx.GetColor(), fixed.GetColor());
  EXPECT_EQ(dx.GetFontColor(), fixed.GetFontColor());
  EXPECT_EQ(dx.GetGutterColor(), fixed.GetGutterColor());
  EXPECT_EQ(dx.GetGutterFontColor(), fixed.GetGutterFontColor());
  EXPECT_EQ(dx.GetGutterBorderColor(), fixed.GetGutterBorderColor());
  EXPECT_EQ(dx.GetRightEdgeColor(), fixed.GetRightEdgeColor());
  EXPECT_EQ(dx.GetGutterGradientStartColor(), fixed.GetGutterGradientStartColor());
  EXPECT_EQ(dx.GetGutterGradientEndColor(), fixed.GetGutterGradientEndColor());
  // The gradient flag is the one difference checked: both themes give the same start and end
  // colours, yet TPaletteEditorTheme reports no gradient.
  EXPECT_TRUE(fixed.GetGutterGradient());
  EXPECT_FALSE(dx.GetGutterGradient());
}

} // namespace

namespace {

// Run by hand under a real display server (xvfb-run): the editor in a light and a dark palette,
// saved to $DROQ_SCREENSHOT_FILE with "-light" and "-dark" before the extension.
TEST_F(EditorThemeTest, DISABLED_Screenshot) {
  const QString file = qEnvironmentVariable("DROQ_SCREENSHOT_FILE", QStringLiteral("/tmp/highlight.png"));
  for (const bool dark : {false, true}) {
    SetBase(dark ? QColor(0x20, 0x24, 0x28) : QColor(Qt::white), dark ? QColor(Qt::white) : QColor(Qt::black));
    std::unique_ptr<TDroqSQLEditor> memo = MakeMemo();
    memo->resize(640, 200);
    // The sample mixes keywords, a function, a string, a number, a bracketed name, a parameter and
    // both comment forms, with the block comment running over a line end.
    memo->SetText(QStringLiteral("-- a comment\nSELECT name, count(*), 'text', 12.5\n  FROM [table] /* block\n"
                                 "  comment */ WHERE x = @v;\n"));
    memo->show();
    QApplication::processEvents();
    QString name = file;
    // The suffix goes in before the last dot, so /tmp/highlight.png gives /tmp/highlight-light.png
    // and /tmp/highlight-dark.png.
    name.insert(name.lastIndexOf(QLatin1Char('.')), dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    EXPECT_TRUE(memo->grab().save(name));
  }
}

} // namespace
