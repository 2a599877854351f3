#pragma once
// Small helpers of the user interface: colour tests and blends, shortening of paths to a width, and
// the outer margins of a control in the aligned layout.

#include "Graphics.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

// Per channel round(a * Color1 + (1 - a) * Color2), a = Alpha / 255 in single precision, halves to even.
TColor BlendColors(TColor Color1, TColor Color2, int Alpha);
// An RGB colour as the settings store it (0x00BBGGRR).
inline constexpr TColor RGBColor(int R, int G, int B) { return (R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16); }

// Whether the look and feel paints with a skin: the LookAndFeel setting names one (anything but
// empty or "Native", which leaves painting to the platform's style). False without settings.
bool SkinPainterActive();
// A skin is dark when its content colour (the palette's base colour) is dark or it is named "Sharp".
bool IsDarkSkin();

enum class TShortenMode { KeepLastParts, KeepFirstParts };
// Shortens Text, made of parts separated by Sep, to MaxWidth as measured by Width: parts give way to
// "..." + Sep. A first part that is a drive ("C:") or empty (an absolute path) stays in front.
QString ShortenText(const QString& Text, const QString& Sep, const std::function<int(const QString&)>& Width,
                    int MaxWidth, TShortenMode Mode);
// A path shortened to MaxWidth pixels of Font, keeping the last parts: "/.../2024/report.txt".
QString MinimizePath(const QString& Path, int MaxWidth, const QFont& Font);

// Switches the control's align-with-margins on and sets its four outer margins; a negative margin
// raises ERangeError.
void SetControlMargins(QWidget* Control, int Left, int Top, int Right, int Bottom);
// Whether the control keeps its margins in the aligned layout, and the margins.
bool AlignWithMargins(const QWidget* Control);
QMargins ControlMargins(const QWidget* Control);
