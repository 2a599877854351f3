/*
 * Gives the SQL editors their colours and their lexer. Editor colours come from the current theme
 * object: the palette theme reads the application palette at each call while a skin painter is
 * active, and otherwise mostly falls back to the fixed system colours of its base class. A lexer
 * factory, offered as a service, creates the SQL lexer and passes its highlighter on to be given
 * the theme's background. The start routine installs the default schemes, the theme and the
 * service; the stop routine clears the scheme callback and the theme.
 */
#include "EditorThemes.h"

#include "SQLLexer.h"
#include "SQLHighlighterFactory.Intf.h"
#include "System.Services.h"
#include "System.ServicesMark.h"
#include "UI.Tools.h"

#include <QApplication>
#include <QPalette>

namespace {

// The bytes run blue, green, red from the high end, the reverse of HTML notation: clNavy 0x800000
// is blue at 128, and clAqua 0xFFFF00 is full blue plus full green.
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clGreen = 0x008000;
constexpr TColor clLime = 0x00FF00;

// The painter's colours, from the palette the skin sets.
TColor PaletteColor(QPalette::ColorRole Role) { return QColorToColor(QApplication::palette().color(Role)); }
// Asked anew at each call, so a palette change turns the blends below without a new theme object.
bool DarkContent() { return IsDarkColor(PaletteColor(QPalette::Base)); }

class TLexerFactory : public ISQLHighlighterFactory {
public:
  QsciLexer* CreateLexer(const QString& Syntax, QObject* Owner) override {
    // Letter case is ignored, so "sql" works too; for any other syntax name the caller must expect
    // null.
    if (Syntax.compare(QStringLiteral("SQL"), Qt::CaseInsensitive) != 0)
      return nullptr;
    return new TDroqSQLLexer(Owner);
  }
  void ApplyEditorThemeToLexer(QsciLexer* Lexer) override {
    // A null lexer or one of another class fails the cast and is left as it is.
    if (auto* sql = qobject_cast<TDroqSQLLexer*>(Lexer))
      ApplyEditorThemeToHighlighter(sql->Highlighter());
  }
};

TLexerFactory GFactory;

class TLexerFactoryService : public TServiceFactoryOf<TLexerFactory, ISQLHighlighterFactory> {
public:
  std::shared_ptr<TLexerFactory> CreateService() const override { return Singleton(&GFactory); }
};

// Strings and numbers share Literal, both kinds of comment share Comment, and names, symbols and
// blanks take Rest. The foregrounds are set after the background call, so they have the last word.
TDroqSQLiteHighlighter* MakeScheme(TColor Background, TColor Comment, TColor Key, TColor Literal, TColor Rest) {
  auto* scheme = new TDroqSQLiteHighlighter();
  SetHighlighterColors(scheme, Background);
  for (THighlighterAttributes* attribute :
       {scheme->CommentAttri(), scheme->ConditionalCommentAttri()})
    attribute->SetForeground(Comment);
  scheme->KeyAttri()->SetForeground(Key);
  scheme->StringAttri()->SetForeground(Literal);
  scheme->NumberAttri()->SetForeground(Literal);
  for (THighlighterAttributes* attribute :
       {scheme->TableNameAttri(), scheme->VariableAttri(), scheme->IdentifierAttri(), scheme->DataTypeAttri(),
        scheme->FunctionAttri(), scheme->SpaceAttri(), scheme->SymbolAttri(), scheme->DelimitedIdentifierAttri()})
    attribute->SetForeground(Rest);
  return scheme;
}

} // namespace

TColor TEditorTheme::GetColor() const { return clWindow; }
TColor TEditorTheme::GetFontColor() const { return clWindowText; }
TColor TEditorTheme::GetGutterColor() const { return clBtnFace; }
TColor TEditorTheme::GetGutterFontColor() const { return clWindowText; }
TColor TEditorTheme::GetGutterBorderColor() const { return clSilver; }
TColor TEditorTheme::GetRightEdgeColor() const { return clSilver; }
bool TEditorTheme::GetGutterGradient() const { return true; }
TColor TEditorTheme::GetGutterGradientEndColor() const { return clBtnFace; }
TColor TEditorTheme::GetGutterGradientStartColor() const { return clWindow; }

TColor TPaletteEditorTheme::GetColor() const {
  if (!SkinPainterActive())
    return TEditorTheme::GetColor();
  // The blend partner follows the base colour: black on dark content, white on light.
  return BlendColors(PaletteColor(QPalette::Base), DarkContent() ? clBlack : clWhite, 128);
}

TColor TPaletteEditorTheme::GetFontColor() const {
  return SkinPainterActive() ? PaletteColor(QPalette::Text) : TEditorTheme::GetFontColor();
}

TColor TPaletteEditorTheme::GetGutterColor() const {
  if (!SkinPainterActive())
    return TEditorTheme::GetGutterColor();
  return BlendColors(PaletteColor(QPalette::Button), DarkContent() ? clBlack : clWhite, 128);
}

TColor TPaletteEditorTheme::GetGutterFontColor() const {
  if (!SkinPainterActive())
    return TEditorTheme::GetGutterFontColor();
  // The text contrasts with the gutter, which is blended towards black on dark content and towards
  // white on light.
  return DarkContent() ? BlendColors(clWhite, clBlack, 192) : BlendColors(clBlack, clWhite, 192);
}

TColor TPaletteEditorTheme::GetGutterBorderColor() const {
  return SkinPainterActive() ? PaletteColor(QPalette::Mid) : TEditorTheme::GetGutterBorderColor();
}

TColor TPaletteEditorTheme::GetRightEdgeColor() const {
  return SkinPainterActive() ? PaletteColor(QPalette::Mid) : TEditorTheme::GetRightEdgeColor();
}

// False even without a skin, unlike the base class, whose gradient is on.
bool TPaletteEditorTheme::GetGutterGradient() const { return false; }

void ApplyEditorThemeToHighlighter(TDroqSyntaxHighlighter* Highlighter) {
  const std::shared_ptr<IEditorTheme> theme = CurrentEditorTheme();
  // With no current theme, as after the stop routine, the system window colour serves as
  // background.
  ApplyBackgroundToHighlighter(Highlighter, theme ? theme->GetColor() : clWindow);
}

void AddDefaultSQLSchemes(TDroqSyntaxHighlighterList& List) {
  // One scheme for light and one for dark backgrounds; the order is background, comment, key,
  // literal, rest.
  List.Add(MakeScheme(clWhite, clGray, clNavy, clGreen, clBlack));
  List.Add(MakeScheme(clBlack, clSilver, clAqua, clLime, clWhite));
}

void EditorThemesModuleStart() {
  SQLHighlighterModuleStart();
  SetDefaultHighlightersProc(&AddDefaultSQLSchemes);
  SetCurrentEditorTheme(std::make_shared<TEditorTheme>());
  // The look and feel's theme replaces the fixed one.
  SetCurrentEditorTheme(std::make_shared<TPaletteEditorTheme>());
  RegisterServiceFactoryOnce<TLexerFactoryService>();
}

void EditorThemesModuleStop() {
  // Taken down in the reverse order of the start, with the highlighter module last.
  SetCurrentEditorTheme(nullptr);
  SetDefaultHighlightersProc(nullptr);
  SQLHighlighterModuleStop();
}
