/*
 * Converts between stored colour numbers and Qt colours, and between the stored font and a QFont.
 * The font's setters report each real change through one event; Assign and SetFont raise a counter
 * around their setters so that the event comes once, at the end. Palette and font database are
 * consulted only when a graphical application exists, so the rest also works in a console program.
 */
#include "Graphics.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <cmath>

namespace {

constexpr int cPixelsPerInch = 96;

bool HaveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

} // namespace

QColor ColorToQColor(TColor Value) {
  const auto bits = static_cast<quint32>(Value);
  // Any bit in the high byte marks a system colour, and the low byte is its index: clBtnFace,
  // 0xFF00000F, gives 15.
  if (bits & 0xFF000000u) {
    // A system colour by its index, from the application's palette; the window text for the rest.
    if (!HaveGui())
      return QColor(Qt::black);
    const QPalette palette = QGuiApplication::palette();
    switch (bits & 0xFF) {
    case 5: // window
      return palette.color(QPalette::Base);
    case 13: // highlight
      return palette.color(QPalette::Highlight);
    case 14: // highlight text
      return palette.color(QPalette::HighlightedText);
    case 15: // button face
      return palette.color(QPalette::Button);
    case 16: // button shadow
      return palette.color(QPalette::Dark);
    case 17: // grey text
      return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
      return palette.color(QPalette::ButtonText);
    default:
      return palette.color(QPalette::WindowText);
    }
  }
  // Red sits in the lowest byte: 0x00FF8000 is red 0, green 128, blue 255.
  return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                static_cast<int>((bits >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& Value) {
  // The colour may be held in another model such as HSV; alpha is dropped below.
  const QColor rgb = Value.toRgb();
  return static_cast<TColor>(static_cast<quint32>(rgb.red()) | (static_cast<quint32>(rgb.green()) << 8) |
                             (static_cast<quint32>(rgb.blue()) << 16));
}

// The weights add up to 100, so white reaches 25500. Grey 164 gives 16400 and is dark, grey 165
// gives 16500 and is not.
bool IsDarkColor(const QColor& Color) { return Color.red() * 30 + Color.green() * 59 + Color.blue() * 11 < 16500; }

bool IsDarkColor(TColor Color) { return IsDarkColor(ColorToQColor(Color)); }

TFont::TFont(QObject* parent) : QObject(parent) {
  const QFont font = HaveGui() ? QGuiApplication::font() : QFont();
  FName = font.family();
  // Qt answers -1 for a font sized in pixels; the default size then stays.
  if (font.pointSize() > 0)
    FSize = font.pointSize();
}

void TFont::Changed() {
  if (FUpdating > 0) {
    FChanged = true;
    return;
  }
  FOnChange(this);
}

void TFont::EndUpdate() {
  --FUpdating;
  if (FUpdating == 0 && FChanged) {
    // Cleared before the call, because the handler may change the font again.
    FChanged = false;
    FOnChange(this);
  }
}

// 8 points are 8 * 96 / 72 = 10.67, so -11; SetHeight turns 11 back into 8.25, so 8. Only whole
// points are stored, so other heights may come back changed.
int TFont::Height() const { return -static_cast<int>(std::lround(FSize * double(cPixelsPerInch) / 72)); }

void TFont::SetHeight(int Value) { SetSize(static_cast<int>(std::lround(std::abs(Value) * 72.0 / cPixelsPerInch))); }

// The fallback choice and the change handler are not copied; they stay those of this font.
void TFont::Assign(const TFont* Source) {
  if (!Source || Source == this)
    return;
  ++FUpdating;
  SetCharset(Source->FCharset);
  SetColor(Source->FColor);
  SetName(Source->FName);
  SetOrientation(Source->FOrientation);
  SetPitch(Source->FPitch);
  SetSize(Source->FSize);
  SetStyle(Source->FStyle);
  SetQuality(Source->FQuality);
  EndUpdate();
}

QFont TFont::Font() const {
  QFont result;
  QString family = FName;
  // Only the local family is replaced, so FName keeps the stored name.
  if (HaveGui() && !QFontDatabase::hasFamily(family)) {
    const QFont fallback = QFontDatabase::systemFont(FFallback == TFallback::Fixed ? QFontDatabase::FixedFont
                                                                                   : QFontDatabase::GeneralFont);
    family = fallback.family();
  }
  result.setFamily(family);
  if (FSize > 0)
    result.setPointSize(FSize);
  result.setBold(FStyle.testFlag(fsBold));
  result.setItalic(FStyle.testFlag(fsItalic));
  result.setUnderline(FStyle.testFlag(fsUnderline));
  result.setStrikeOut(FStyle.testFlag(fsStrikeOut));
  result.setFixedPitch(FPitch == fpFixed || FFallback == TFallback::Fixed);
  if (FFallback == TFallback::Fixed)
    result.setStyleHint(QFont::Monospace);
  return result;
}

void TFont::SetFont(const QFont& Value) {
  ++FUpdating;
  SetName(Value.family());
  // A QFont has either a point size or a pixel size, the other being -1; pixels are converted by
  // SetHeight.
  if (Value.pointSize() > 0)
    SetSize(Value.pointSize());
  else if (Value.pixelSize() > 0)
    SetHeight(-Value.pixelSize());
  TFontStyles style;
  style.setFlag(fsBold, Value.bold());
  style.setFlag(fsItalic, Value.italic());
  style.setFlag(fsUnderline, Value.underline());
  style.setFlag(fsStrikeOut, Value.strikeOut());
  SetStyle(style);
  SetPitch(Value.fixedPitch() ? fpFixed : fpDefault);
  EndUpdate();
}

void AssignIconTitleFont(TFont* Font) {
  if (!Font || !HaveGui())
    return;
  const TColor color = Font->Color();
  Font->SetFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
  Font->SetColor(color);
}
