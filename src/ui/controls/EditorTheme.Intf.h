#pragma once
// The colours of the current editor theme, as the code editors paint them. The theme list serves it;
// without a service the editors take the colours of the application palette.

#include <QColor>
#include <QObject>

class IEditorTheme {
public:
  virtual ~IEditorTheme() = default;

  virtual QColor GetColor() const = 0;
  virtual QColor GetFontColor() const = 0;
  virtual bool GetGutterGradient() const = 0;
  virtual QColor GetGutterGradientEndColor() const = 0;
  virtual QColor GetGutterGradientStartColor() const = 0;
  virtual QColor GetGutterColor() const = 0;
  virtual QColor GetGutterFontColor() const = 0;
  virtual QColor GetGutterBorderColor() const = 0;
  virtual QColor GetRightEdgeColor() const = 0;
  // Gives an editor's highlighter the theme's colours of its token kinds.
  virtual void ApplyEditorThemeToHighlighter(QObject* Highlighter) = 0;
};
Q_DECLARE_INTERFACE(IEditorTheme, "{7D3A5C1E-2B64-4F0A-9E3D-5A8C1B2F6E47}")
