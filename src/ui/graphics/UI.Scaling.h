#pragma once
// Screen scaling: the scale percent of the screen, the glyph sizes that suit it, and MulDiv.
//
// The screen's dots per inch are the primary screen's logical DPI times its device pixel ratio, i.e.
// the density of real pixels. Qt already lays widgets out in logical pixels, so widget sizes must not
// be passed through ScaleByScreen again; ScaleByScreen and the icon sizes are for pictures drawn in
// device pixels (a glyph of SmallIconSize pixels is shown at SmallIconSize / devicePixelRatio logical
// pixels).

// Value * Numerator / Denominator through a 64-bit product, taken to the nearest integer with halves
// away from zero; -1 when Denominator is 0.
int MulDiv(int Value, int Numerator, int Denominator);

// The scale percent for a number of pixels per inch: 100 up to 96, then a step of 25 every 24 DPI,
// 300 above 264.
int ScalePercentForDpi(int Dpi);
// Glyph sizes for a number of pixels per inch: 16/24 up to 96, 24/32 up to 120, else 32/48.
int SmallIconSizeForDpi(int Dpi);
int LargeIconSizeForDpi(int Dpi);

// Reads the primary screen's metrics (pixels per inch, bits per pixel) and stores the scale percent.
// Runs by itself on the first use of ScaleByScreen, SmallIconSize or LargeIconSize; the metrics are
// read once per process.
void ReadScreenMetrics();
// 100 until the metrics have been read.
int GetScalePercent();
int ScaleByScreen(int Value);
int SmallIconSize();
int LargeIconSize();
// The metrics read by ReadScreenMetrics (0 before).
int ScreenPixelsPerInchX();
int ScreenPixelsPerInchY();
int ScreenBitsPerPixel();
