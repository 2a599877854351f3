#pragma once
// The editor themes and the SQL colour schemes: the theme gives an editor its background, text,
// gutter and right-edge colours; the scheme of the theme's darkness gives each token kind its colours
// and font style, on the theme's background.

#include "EditorTheme.Intf.h"
#include "SyntaxHighlighters.h"

// Fixed colours: the window colours of the palette, silver lines, a gradient gutter.
class TEditorTheme : public IEditorTheme {
public:
  TColor GetColor() const override;
  TColor GetFontColor() const override;
  TColor GetGutterColor() const override;
  TColor GetGutterFontColor() const override;
  TColor GetGutterBorderColor() const override;
  TColor GetRightEdgeColor() const override;
  bool GetGutterGradient() const override;
  TColor GetGutterGradientEndColor() const override;
  TColor GetGutterGradientStartColor() const override;
};

// The look and feel's colours: with a skin, the palette it sets stands for the skin's painter (content,
// header and grid-line colours) and is blended halfway towards black or white; without one, the
// fixed colours. Never a gutter gradient.
class TPaletteEditorTheme : public TEditorTheme {
public:
  TColor GetColor() const override;
  TColor GetFontColor() const override;
  TColor GetGutterColor() const override;
  TColor GetGutterFontColor() const override;
  TColor GetGutterBorderColor() const override;
  TColor GetRightEdgeColor() const override;
  bool GetGutterGradient() const override;
};

// ApplyBackgroundToHighlighter with the current theme's background.
void ApplyEditorThemeToHighlighter(TDroqSyntaxHighlighter* Highlighter);
// The light "SQL" and the dark "SQL Dark" scheme, in that order.
void AddDefaultSQLSchemes(TDroqSyntaxHighlighterList& List);

// The highlighter classes, the default schemes, the theme and the editors' lexer factory.
void EditorThemesModuleStart();
void EditorThemesModuleStop();
