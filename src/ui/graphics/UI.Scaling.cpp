/*
 * Turns the primary screen's pixel density into a scale percent and into icon sizes picked from
 * three steps. The metrics sit in file-wide variables that ReadScreenMetrics fills. The scaling
 * and icon functions trigger that read on first use, while the plain getters return whatever is
 * stored, so their callers depend on an earlier read.
 */
#include "UI.Scaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

bool GMetricsRead = false;
int GPixelsPerInchX = 0;
int GPixelsPerInchY = 0;
int GBitsPerPixel = 0;
int GScalePercent = 100;

void EnsureMetrics() {
  if (!GMetricsRead)
    ReadScreenMetrics();
}

} // namespace

int MulDiv(int Value, int Numerator, int Denominator) {
  if (Denominator == 0)
    return -1;
  const qint64 product = static_cast<qint64>(Value) * Numerator;
  // The division truncates, so the quotient can be 0 and carry no sign; the rounding step takes
  // its sign from the operands. -1 * 50 / 100 gives quotient 0 and remainder -50, then becomes -1.
  qint64 quotient = product / Denominator;
  const qint64 remainder = product % Denominator;
  // Halves go away from zero: compare twice the remainder with the divisor, both as magnitudes.
  if (2 * std::llabs(remainder) >= std::llabs(static_cast<qint64>(Denominator)))
    quotient += ((product < 0) != (Denominator < 0)) ? -1 : 1;
  return static_cast<int>(quotient);
}

int ScalePercentForDpi(int Dpi) {
  if (Dpi <= 96)
    return 100;
  if (Dpi > 264)
    return 300;
  // 97..120 -> 125, 121..144 -> 150, ... 241..264 -> 275.
  return 100 + 25 * ((Dpi - 97) / 24 + 1);
}

int SmallIconSizeForDpi(int Dpi) { return Dpi <= 96 ? 16 : Dpi <= 120 ? 24 : 32; }

int LargeIconSizeForDpi(int Dpi) { return Dpi <= 96 ? 24 : Dpi <= 120 ? 32 : 48; }

void ReadScreenMetrics() {
  GMetricsRead = true;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    // 96 leads to 100 percent. The flag is already set, so this fallback stays until
    // ReadScreenMetrics is called directly.
    GPixelsPerInchX = GPixelsPerInchY = 96;
    GBitsPerPixel = 32;
  } else {
    const qreal ratio = screen->devicePixelRatio();
    GPixelsPerInchX = qRound(screen->logicalDotsPerInchX() * ratio);
    GPixelsPerInchY = qRound(screen->logicalDotsPerInchY() * ratio);
    GBitsPerPixel = screen->depth();
  }
  GScalePercent = ScalePercentForDpi(GPixelsPerInchX);
}

int GetScalePercent() { return GScalePercent; }

int ScaleByScreen(int Value) {
  EnsureMetrics();
  return MulDiv(Value, GScalePercent, 100);
}

int SmallIconSize() {
  EnsureMetrics();
  return SmallIconSizeForDpi(GPixelsPerInchX);
}

int LargeIconSize() {
  EnsureMetrics();
  return LargeIconSizeForDpi(GPixelsPerInchX);
}

int ScreenPixelsPerInchX() { return GPixelsPerInchX; }
int ScreenPixelsPerInchY() { return GPixelsPerInchY; }
int ScreenBitsPerPixel() { return GBitsPerPixel; }
