/*
 * Checks the DPI arithmetic against fixed values, then the metrics of the live screen against the
 * same functions. The last test needs a running QGuiApplication with a primary screen.
 */
#include "UI.Scaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

TEST(ScalingTest, ScalePercentSteps) {
  // Percentages go up to the next step of 25 and stay between 100 and 300: 97 DPI is about 101
  // percent of 96 and gives 125, while 264 is exactly 275 and stays there.
  const struct {
    int Dpi, Percent;
  } cases[] = {{72, 100},  {96, 100},  {97, 125},  {120, 125}, {121, 150}, {144, 150}, {145, 175},
               {192, 200}, {193, 225}, {240, 250}, {264, 275}, {265, 300}, {600, 300}};
  for (const auto& c : cases)
    EXPECT_EQ(ScalePercentForDpi(c.Dpi), c.Percent) << c.Dpi;
}

TEST(ScalingTest, GlyphSizesFollowTheDensity) {
  EXPECT_EQ(SmallIconSizeForDpi(96), 16);
  EXPECT_EQ(LargeIconSizeForDpi(96), 24);
  EXPECT_EQ(SmallIconSizeForDpi(120), 24);
  EXPECT_EQ(LargeIconSizeForDpi(120), 32);
  EXPECT_EQ(SmallIconSizeForDpi(144), 32);
  EXPECT_EQ(LargeIconSizeForDpi(144), 48);
}

TEST(ScalingTest, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(50, 6, 4), 75);
  EXPECT_EQ(MulDiv(12, 13, 8), 20); // 19.5
  EXPECT_EQ(MulDiv(-12, 13, 8), -20);
  EXPECT_EQ(MulDiv(3, 5, 4), 4);                         // 3.75
  EXPECT_EQ(MulDiv(5, 1, 4), 1);                         // 1.25
  EXPECT_EQ(MulDiv(1000000, 1000000, 1000), 1000000000); // no 32-bit overflow
  // A zero divisor is answered with -1 instead of being divided by.
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

// The metrics come from the real pixel density of the primary screen.
TEST(ScalingTest, ScreenMetricsUseDevicePixels) {
  ReadScreenMetrics();
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const int dpi = qRound(screen->logicalDotsPerInchX() * screen->devicePixelRatio());
  EXPECT_EQ(ScreenPixelsPerInchX(), dpi);
  EXPECT_EQ(GetScalePercent(), ScalePercentForDpi(dpi));
  EXPECT_EQ(SmallIconSize(), SmallIconSizeForDpi(dpi));
  EXPECT_EQ(ScaleByScreen(200), MulDiv(200, GetScalePercent(), 100));
}
