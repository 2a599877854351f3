#pragma once
// The colours of the current editor theme, as the code editors paint them. Colours are stored numbers
// (0x00BBGGRR, or a system colour that the painter resolves through the palette). The SQL editor's
// module sets the theme when it starts; without one the editors take the application palette.

#include "Graphics.h"

#include <memory>

class IEditorTheme {
public:
  virtual ~IEditorTheme() = default;

  virtual TColor GetColor() const = 0;
  virtual TColor GetFontColor() const = 0;
  virtual TColor GetGutterColor() const = 0;
  virtual TColor GetGutterFontColor() const = 0;
  virtual TColor GetGutterBorderColor() const = 0;
  virtual TColor GetRightEdgeColor() const = 0;
  virtual bool GetGutterGradient() const = 0;
  virtual TColor GetGutterGradientEndColor() const = 0;
  virtual TColor GetGutterGradientStartColor() const = 0;
};

// The process-wide theme, read each time colours are applied; null until a module sets one.
std::shared_ptr<IEditorTheme> CurrentEditorTheme();
void SetCurrentEditorTheme(std::shared_ptr<IEditorTheme> Value);
