#pragma once
// A font as the settings keep it: the Qt font of the user interface plus the stored form that the
// settings file has always used (Charset, Color, Height, Name, Orientation, Pitch, Size, Style,
// Quality). Colours are stored as BGR numbers (0x00BBGGRR) or, with the high byte set, as a system
// colour; clWindowText is the window text colour of the current palette.
//
// A font whose name this machine lacks is shown in the system's fixed or general font (Fallback);
// the name itself is kept, so a settings file moved between machines keeps the user's choice.

#include "System.Events.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

using TColor = int;
inline constexpr TColor clBlack = 0;
inline constexpr TColor clWindowText = static_cast<int>(0xFF000008u);
inline constexpr TColor clWindow = static_cast<int>(0xFF000005u);
inline constexpr TColor clBtnFace = static_cast<int>(0xFF00000Fu);

// TColor and QColor; a system colour takes the current application palette's colour.
QColor ColorToQColor(TColor Value);
TColor QColorToColor(const QColor& Value);
// Dark when R * 30 + G * 59 + B * 11 < 16500 (a system colour is resolved first).
bool IsDarkColor(TColor Color);
bool IsDarkColor(const QColor& Color);

class TFont : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  // Pixels at 96 dots per inch, negative for the character height; Size in points follows it.
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Orientation READ Orientation WRITE SetOrientation)
  Q_PROPERTY(TFontPitch Pitch READ Pitch WRITE SetPitch)
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
  Q_PROPERTY(TFontQuality Quality READ Quality WRITE SetQuality)

public:
  enum TFontPitch { fpDefault, fpVariable, fpFixed };
  Q_ENUM(TFontPitch)
  enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
  Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
  Q_FLAG(TFontStyles)
  enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural };
  Q_ENUM(TFontQuality)
  // What stands in for a font this machine lacks.
  enum class TFallback { General, Fixed };

  // The application's default font.
  Q_INVOKABLE explicit TFont(QObject* parent = nullptr);

  // Called once after every change (a whole Assign counts as one).
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }
  TFallback Fallback() const { return FFallback; }
  void SetFallback(TFallback Value) { FFallback = Value; }

  void Assign(const TFont* Source);
  // The font to draw with: the stored name, or the fallback font's family when the name is missing here.
  QFont Font() const;
  // Takes family, point size, styles and pitch of Value; colour, charset and quality stay.
  void SetFont(const QFont& Value);
  QColor QtColor() const { return ColorToQColor(FColor); }

  int Charset() const { return FCharset; }
  void SetCharset(int Value) { Change(FCharset, Value); }
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { Change(FColor, Value); }
  int Height() const;
  void SetHeight(int Value);
  QString Name() const { return FName; }
  void SetName(const QString& Value) { Change(FName, Value); }
  int Orientation() const { return FOrientation; }
  void SetOrientation(int Value) { Change(FOrientation, Value); }
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value) { Change(FPitch, Value); }
  int Size() const { return FSize; }
  void SetSize(int Value) { Change(FSize, Value); }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value) { Change(FStyle, Value); }
  TFontQuality Quality() const { return FQuality; }
  void SetQuality(TFontQuality Value) { Change(FQuality, Value); }

private:
  template <class V> void Change(V& Field, const V& Value) {
    if (Field == Value)
      return;
    Field = Value;
    Changed();
  }
  void Changed();
  void EndUpdate();

  int FCharset = 1;
  TColor FColor = clWindowText;
  QString FName;
  int FOrientation = 0;
  TFontPitch FPitch = fpDefault;
  int FSize = 8;
  TFontStyles FStyle;
  TFontQuality FQuality = fqDefault;
  TFallback FFallback = TFallback::General;
  TNotifyEvent FOnChange;
  // Inside Assign and SetFont: one change event at the end.
  int FUpdating = 0;
  bool FChanged = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)

// The system font of window and icon titles: name, size, styles and pitch; the colour is kept. Without
// a graphical application the font stays as it is.
void AssignIconTitleFont(TFont* Font);
