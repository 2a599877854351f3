#include "SysUtils.h"
#include "UI.Tools.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(ToolsTest, DarkColors) {
  EXPECT_TRUE(IsDarkColor(clBlack));
  EXPECT_FALSE(IsDarkColor(RGBColor(255, 255, 255)));
  EXPECT_TRUE(IsDarkColor(RGBColor(128, 128, 128)));  // 12800 < 16500
  EXPECT_FALSE(IsDarkColor(RGBColor(165, 165, 165))); // exactly 16500
  EXPECT_TRUE(IsDarkColor(RGBColor(164, 165, 165)));
}

TEST(ToolsTest, BlendColors) {
  const TColor white = RGBColor(255, 255, 255);
  EXPECT_EQ(BlendColors(white, clBlack, 128), RGBColor(128, 128, 128));
  EXPECT_EQ(BlendColors(white, clBlack, 255), white);
  EXPECT_EQ(BlendColors(white, clBlack, 0), clBlack);
  // Channels blend separately: red from the first colour, blue from the second.
  EXPECT_EQ(BlendColors(RGBColor(200, 0, 0), RGBColor(0, 0, 100), 51), RGBColor(40, 0, 80));
}

TEST(ToolsTest, ShortenTextKeepsTheLastParts) {
  // Ten pixels a character.
  const auto width = [](const QString& s) { return static_cast<int>(s.size()) * 10; };
  const auto shorten = [&](const QString& text, int max) {
    return ShortenText(text, QStringLiteral("/"), width, max, TShortenMode::KeepLastParts);
  };
  const QString path = QStringLiteral("/data/archive/2024/report.txt");
  EXPECT_EQ(shorten(path, 290), path); // fits as it is
  // "/.../2024/report.txt" is 20 characters; with archive/ it would be 28.
  EXPECT_EQ(shorten(path, 200), QStringLiteral("/.../2024/report.txt"));
  EXPECT_EQ(shorten(path, 270), QStringLiteral("/.../2024/report.txt"));
  EXPECT_EQ(shorten(path, 280), QStringLiteral("/.../archive/2024/report.txt"));
  // Room for ".../report.txt" but not for the root in front.
  EXPECT_EQ(shorten(path, 150), QStringLiteral(".../report.txt"));
  // Too narrow for ".../report.txt": the file name alone.
  EXPECT_EQ(shorten(path, 140), QStringLiteral("report.txt"));
  EXPECT_EQ(shorten(QStringLiteral("a-very-long-name"), 50), QStringLiteral("a-very-long-name"));
  // A drive stays in front, and a relative path has none.
  EXPECT_EQ(ShortenText(QStringLiteral("C:\\Data\\Archive\\2024\\Report.txt"), QStringLiteral("\\"), width, 220,
                        TShortenMode::KeepLastParts),
            QStringLiteral("C:\\...\\2024\\Report.txt"));
  EXPECT_EQ(shorten(QStringLiteral("data/archive/2024/report.txt"), 200), QStringLiteral(".../2024/report.txt"));
  EXPECT_EQ(ShortenText(path, QStringLiteral("/"), width, 200, TShortenMode::KeepFirstParts),
            QStringLiteral("/data/.../report.txt"));
}

TEST(ToolsTest, MinimizePathMeasuresWithTheFont) {
  const QFont font;
  const QFontMetrics metrics(font);
  const QString path = QStringLiteral("/data/archive/2024/report.txt");
  const QString expected = QStringLiteral("/.../2024/report.txt");
  EXPECT_EQ(MinimizePath(path, metrics.horizontalAdvance(expected) + 1, font), expected);
}

TEST(ToolsTest, ControlMargins) {
  QWidget parent;
  auto* child = new QWidget(&parent);
  EXPECT_FALSE(AlignWithMargins(child));
  SetControlMargins(child, 1, 2, 3, 4);
  EXPECT_TRUE(AlignWithMargins(child));
  EXPECT_EQ(ControlMargins(child), QMargins(1, 2, 3, 4));
  EXPECT_THROW(SetControlMargins(child, 0, -1, 0, 0), ERangeError);
}
