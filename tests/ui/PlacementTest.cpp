/*
 * Checks how a form's window position, size and state are written to a line of settings and
 * applied again. TWindowPlacement turns the state and rectangle into hex text, the settings hold
 * it as name=text, and FitPlacement moves a stored rectangle onto a monitor that exists. A form
 * takes part once SetPersistPlacement(true) is called; SetName then looks up its line and applies
 * it while the form is still hidden, and a closed form leaves its line behind. The fixture tests
 * share the settings through GPlacements, which points at the running test's own lines.
 */
#include "SysUtils.h"
#include "System.Services.h"
#include "TestSupport.h"
#include "UI.BinaryTools.h"
#include "UI.FormPlacement.Intf.h"
#include "UI.FormPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <climits>
#include <gtest/gtest.h>

namespace {

// The placement lines of the settings file, kept in memory.
class TMemoryPlacements : public IPlacementSettings {
public:
  QStringList Lines;
  QStringList Placements() const override { return Lines; }
  void SetPlacements(const QStringList& Value) override { Lines = Value; }
};

// Does not own its target. The factory is registered by type and cannot see the fixture, so the
// running test's settings reach it through this pointer.
TMemoryPlacements* GPlacements = nullptr;

class TMemoryPlacementsFactory : public TServiceFactoryOf<TMemoryPlacements, IPlacementSettings> {
public:
  std::shared_ptr<TMemoryPlacements> CreateService() const override { return Singleton(GPlacements); }
};

class PlacementTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Registration lasts for the whole process, so the flag keeps a repeated suite set-up from
    // registering the factory twice.
    static bool registered = false;
    if (!registered)
      RegisterServiceFactory<TMemoryPlacementsFactory>();
    registered = true;
  }
  // Set before the test body and cleared after it, so the pointer never outlives the fixture
  // member it points to.
  void SetUp() override { GPlacements = &Placements; }
  void TearDown() override { GPlacements = nullptr; }

  // Returns the text after "name=" from the first matching line, or an empty string when there is
  // none. The equals sign is part of the match, so Max does not find a line for Maximum.
  QString Line(const QString& name) const {
    for (const QString& line : Placements.Lines)
      if (line.startsWith(name + QLatin1Char('=')))
        return line.mid(name.size() + 1);
    return QString();
  }
  static QString PlacementText(int showCmd, const QRect& normal) {
    TWindowPlacement p;
    p.ShowCmd = showCmd;
    p.SetNormalRect(normal);
    return p.ToHex();
  }

  TMemoryPlacements Placements;
};

// Test rectangles are offsets from this corner, because the primary screen need not start at 0,0.
QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }

} // namespace

TEST(BinaryToolsTest, HexRoundTripAndErrors) {
  const unsigned char bytes[] = {0x00, 0x2C, 0xAB, 0xFF};
  EXPECT_EQ(BufferToHex(bytes, 4), QStringLiteral("002CABFF"));
  EXPECT_EQ(BufferToHex(bytes, 0), QString());
  unsigned char back[4] = {};
  HexToBuffer(QStringLiteral("002cabff"), back, 4);
  EXPECT_EQ(0, memcmp(bytes, back, 4));
  // In order: one digit short, one digit over, the right length with a letter that is not hex, and
  // empty. All four give the same message.
  for (const char* bad : {"002CABF", "002CABFFF", "0G2CABFF", ""}) {
    // Written out instead of using EXPECT_THROW because the message is checked too. FAIL returns
    // from the test, so it is not caught here.
    try {
      HexToBuffer(QString::fromLatin1(bad), back, 4);
      FAIL() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Invalid buffer size")) << bad;
    }
  }
}

TEST(BinaryToolsTest, PlacementRecord) {
  TWindowPlacement p;
  p.ShowCmd = SW_SHOWMAXIMIZED;
  p.SetNormalRect(QRect(-10, 20, 300, 200));
  const QString text = p.ToHex();
  // 88 digits are 44 bytes, and the record starts with that length: 44 is 2C in hex, stored low
  // byte first as 2C000000.
  EXPECT_EQ(text.size(), 88);
  EXPECT_TRUE(text.startsWith(QStringLiteral("2C000000")));
  // Two digits make a byte, so digit 16 is byte 8, where the state is kept, and digit 56 is byte
  // 28, the left edge. Minus ten is FFFFFFF6, which is F6FFFFFF with the low byte first.
  EXPECT_EQ(text.mid(16, 8), QStringLiteral("03000000"));
  EXPECT_EQ(text.mid(56, 8), QStringLiteral("F6FFFFFF")); // left -10
  const TWindowPlacement back = TWindowPlacement::FromHex(text.toLower());
  EXPECT_EQ(back.ShowCmd, 3u);
  EXPECT_EQ(back.NormalRect(), QRect(-10, 20, 300, 200));
}

TEST(PlacementFitTest, MonitorArithmetic) {
  // The second monitor is to the right of the first; the third is to the left and higher, so its
  // coordinates are negative.
  const QList<QRect> monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024), QRect(-1024, -200, 1024, 768)};
  // Moving to this form's monitor subtracts the offset between the two corners: x 2000 on the
  // second becomes 2000 - 1920 = 80. The window at 2900,900 becomes 980,900, and its bottom, 900 +
  // 200 = 1100, is past 1080. It is therefore centred at (1920 - 300) / 2 = 810 and (1080 - 200) /
  // 2 = 440.
  const QRect mainOnFirst(100, 100, 800, 600);
  // On the main form's monitor and inside it: unchanged.
  EXPECT_EQ(FitPlacement(1, QRect(50, 60, 400, 300), monitors, mainOnFirst).Normal, QRect(50, 60, 400, 300));
  // On the second monitor: moved by the monitors' offset.
  EXPECT_EQ(FitPlacement(1, QRect(2000, 100, 400, 300), monitors, mainOnFirst).Normal, QRect(80, 100, 400, 300));
  // Moved but still not wholly on the target: centred there, size kept.
  EXPECT_EQ(FitPlacement(1, QRect(2900, 900, 300, 200), monitors, mainOnFirst).Normal, QRect(810, 440, 300, 200));
  // Too big for the monitor: cut to the monitor's size, then where it lies wholly on it, it stays.
  EXPECT_EQ(FitPlacement(1, QRect(0, 0, 2001, 1100), monitors, mainOnFirst).Normal, QRect(0, 0, 1920, 1080));
  EXPECT_EQ(FitPlacement(1, QRect(0, 0, 16777215, 300), monitors, mainOnFirst).Normal, QRect(0, 0, 1920, 300));
  // The height is cut to 1080, but from y 900 it would still run off the bottom, so the window is
  // centred. Centring moves both axes, so x goes from 100 to 810 although it fitted.
  EXPECT_EQ(FitPlacement(1, QRect(100, 900, 300, 5000), monitors, mainOnFirst).Normal, QRect(810, 0, 300, 1080));
  // An odd remainder: centring halves it and drops the half pixel.
  EXPECT_EQ(FitPlacement(1, QRect(1700, 0, 301, 200), monitors, mainOnFirst).Normal, QRect(809, 440, 301, 200));
  // Main form on the third monitor: a window from the first goes there.
  EXPECT_EQ(FitPlacement(1, QRect(10, 10, 200, 100), monitors, QRect(-900, -100, 300, 300)).Normal,
            QRect(-1014, -190, 200, 100));
  // Without a main form the stored monitor is kept; minimised comes back normal.
  const TPlacementFit minimised = FitPlacement(2, QRect(2000, 100, 400, 300), monitors, std::nullopt);
  EXPECT_EQ(minimised.ShowCmd, 1);
  EXPECT_EQ(minimised.Normal, QRect(2000, 100, 400, 300));
  // Maximised on the main form's monitor, which is placed over when it is not at 0,0.
  const TPlacementFit maximised = FitPlacement(3, QRect(10, 10, 200, 100), monitors, QRect(2000, 10, 300, 300));
  EXPECT_EQ(maximised.ShowCmd, 3);
  EXPECT_EQ(maximised.MaximizeBounds, monitors[1]);
  // The normal rectangle moves along with the maximised one, so restoring the window later keeps
  // it on the same monitor.
  EXPECT_TRUE(monitors[1].contains(maximised.Normal));
  // The first monitor starts at 0,0, so no explicit bounds are given and the rectangle stays null.
  EXPECT_TRUE(FitPlacement(3, QRect(10, 10, 200, 100), monitors, mainOnFirst).MaximizeBounds.isNull());
  // Off every monitor: the nearest one counts.
  EXPECT_EQ(NearestMonitor(QRect(5000, 10, 10, 10), monitors), 1);
  // With no monitors the result is -1, which must not be used as an index.
  EXPECT_EQ(NearestMonitor(QRect(0, 0, 10, 10), {}), -1);
}

// Distances and offsets between such corners do not fit in 32 bits, so plain int arithmetic would
// overflow and could pick the wrong monitor or place the window outside it.
TEST(PlacementFitTest, RectanglesAtTheEndsOfTheCoordinateRange) {
  const QList<QRect> monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024), QRect(-1024, -200, 1024, 768)};
  const struct {
    QRect Normal;
    int Nearest;
  } cases[] = {
      // By corners: the stored right and bottom lie just outside, so the last pixel is at most INT_MAX - 1.
      {QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MIN + 9, INT_MIN + 9)), 2},
      {QRect(QPoint(INT_MAX - 10, INT_MAX - 10), QPoint(INT_MAX - 1, INT_MAX - 1)), 1},
      {QRect(QPoint(INT_MIN, 0), QPoint(-2, 299)), 2},
      {QRect(QPoint(INT_MAX - 100, INT_MIN), QPoint(INT_MAX - 1, INT_MIN + 99)), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NearestMonitor(c.Normal, monitors), c.Nearest) << c.Normal.left() << "," << c.Normal.top();
    // Whatever monitor it was nearest to, it ends wholly on the main form's.
    const QRect fitted = FitPlacement(1, c.Normal, monitors, QRect(100, 100, 800, 600)).Normal;
    EXPECT_TRUE(monitors[0].contains(fitted)) << c.Normal.left() << "," << c.Normal.top();
    // Width and height are limited separately. The third case is 2147483647 wide and 300 high, and
    // ends as 1920 by 300.
    EXPECT_EQ(fitted.size(), c.Normal.size().boundedTo(monitors[0].size())) << c.Normal.left() << "," << c.Normal.top();
  }
}

TEST_F(PlacementTest, NormalPlacementRoundTrip) {
  const QRect rect(Screen().left() + 40, Screen().top() + 50, 320, 200);
  {
    // The block destroys the first form before its line is read and a second form takes the same
    // name, as between two runs of a program.
    TDroqForm form;
    // Comes before SetName, since naming is the moment when the stored placement is looked up.
    form.SetPersistPlacement(true);
    form.SetName(QStringLiteral("TSomeViewModel"));
    form.show();
    form.setGeometry(rect);
    form.close();
  }
  const QString stored = Line(QStringLiteral("TSomeViewModel"));
  ASSERT_EQ(stored.size(), 88);
  EXPECT_TRUE(stored.startsWith(QStringLiteral("2C000000")));
  EXPECT_EQ(TWindowPlacement::FromHex(stored).ShowCmd, 1u);

  TDroqForm form;
  form.SetPersistPlacement(true);
  form.SetName(QStringLiteral("TSomeViewModel"));
  EXPECT_FALSE(form.isVisible()); // naming never shows the form
  // The size is already applied by naming alone; the position is checked after the form is shown.
  EXPECT_EQ(form.size(), rect.size());
  form.show();
  EXPECT_EQ(form.geometry(), rect);
  EXPECT_FALSE(form.isMaximized());
}

TEST_F(PlacementTest, TheStoredRectangleStartsAtTheFrameSoTheWindowComesBackWhereItStood) {
  const QPoint frame(Screen().left() + 60, Screen().top() + 70);
  QRect inside;
  {
    TDroqForm form;
    form.SetPersistPlacement(true);
    form.SetName(QStringLiteral("Framed"));
    form.resize(320, 200);
    form.show();
    form.move(frame);
    // A window manager may carry out the move later, so the test waits for the frame to arrive
    // before it reads the inside geometry.
    ASSERT_TRUE(WaitFor([&] { return form.frameGeometry().topLeft() == frame; }));
    inside = form.geometry();
    form.close();
  }
  // A frame the platform draws: its position, not the inside's, is what a window manager honours.
  ASSERT_NE(inside.topLeft(), frame) << "the platform draws no frame";
  // The stored rectangle mixes two sources: the corner of the frame, but the size of the inside
  // without the frame.
  EXPECT_EQ(TWindowPlacement::FromHex(Line(QStringLiteral("Framed"))).NormalRect(), QRect(frame, inside.size()));
  // Closing stores the placement again, so an error the size of the frame would add up from start
  // to start. Three rounds make such a drift visible.
  for (int start = 0; start < 3; ++start) {
    TDroqForm form;
    form.SetPersistPlacement(true);
    form.SetName(QStringLiteral("Framed"));
    form.show();
    EXPECT_TRUE(WaitFor([&] { return form.frameGeometry().topLeft() == frame; })) << start;
    EXPECT_EQ(form.geometry(), inside) << start;
    form.close();
  }
}

TEST_F(PlacementTest, MaximisedReturnsMaximisedAndMinimisedReturnsNormal) {
  const QRect rect(Screen().left() + 30, Screen().top() + 30, 300, 200);
  Placements.Lines = {QStringLiteral("Max=") + PlacementText(SW_SHOWMAXIMIZED, rect),
                      QStringLiteral("Min=") + PlacementText(SW_SHOWMINIMIZED, rect)};
  TDroqForm maxForm;
  maxForm.SetPersistPlacement(true);
  maxForm.SetName(QStringLiteral("Max"));
  maxForm.show();
  EXPECT_TRUE(maxForm.isMaximized());
  maxForm.close();
  // Closing while maximised must keep the earlier normal rectangle. If the maximised geometry were
  // stored instead, the window would have no smaller size to return to.
  const TWindowPlacement stored = TWindowPlacement::FromHex(Line(QStringLiteral("Max")));
  EXPECT_EQ(stored.ShowCmd, 3u);
  EXPECT_EQ(stored.NormalRect(), rect);

  TDroqForm minForm;
  minForm.SetPersistPlacement(true);
  minForm.SetName(QStringLiteral("Min"));
  minForm.show();
  EXPECT_FALSE(minForm.isMinimized());
  // The stored corner is the frame's.
  EXPECT_EQ(minForm.frameGeometry().topLeft(), rect.topLeft());
  EXPECT_EQ(minForm.size(), rect.size());
}

TEST_F(PlacementTest, DamagedLineOpensAtTheDefaultPlace) {
  const QString good = PlacementText(SW_SHOWNORMAL, QRect(5, 5, 300, 200));
  // The first text has an odd number of digits; the second keeps the length of 88 but has a G
  // among its digits, so a length check alone would not catch it.
  for (const QString& bad : {good.left(87), QStringLiteral("0G") + good.mid(2)}) {
    Placements.Lines = {QStringLiteral("Damaged=") + bad};
    TDroqForm form;
    form.resize(300, 200);
    form.SetPersistPlacement(true);
    EXPECT_NO_THROW(form.SetName(QStringLiteral("Damaged")));
    EXPECT_EQ(form.Position(), poOwnerFormCenter);
    EXPECT_NO_THROW(form.show());
    const QRect area = form.screen()->availableGeometry();
    // The frame's centre is compared with that of the area left free by panels. One pixel of
    // tolerance allows for halving odd sizes.
    EXPECT_NEAR(form.frameGeometry().center().x(), area.center().x(), 1) << bad.toStdString();
    EXPECT_NEAR(form.frameGeometry().center().y(), area.center().y(), 1) << bad.toStdString();
    form.close();
  }
}

TEST_F(PlacementTest, LineWithAnImpossibleRectangleOpensAtTheDefaultPlace) {
  // Left, top, right, bottom as stored: inverted, empty, and wider or higher than 32-bit coordinates hold.
  const qint32 cases[][4] = {{300, 10, 100, 200},        {10, 300, 200, 100},
                             {10, 10, 10, 200},          {INT_MIN, 0, INT_MAX, 300},
                             {0, INT_MIN + 1, 300, 300}, {INT_MAX, INT_MAX, INT_MIN, INT_MIN}};
  for (const auto& c : cases) {
    // The hex text is well formed here, so the rectangle itself has to be checked. The edges are
    // set directly because a QRect cannot hold such widths: INT_MIN to INT_MAX is 4294967295. In
    // the last case a wrapped 32-bit subtraction, INT_MIN - INT_MAX, would give 1 and look valid.
    TWindowPlacement p;
    p.Left = c[0];
    p.Top = c[1];
    p.Right = c[2];
    p.Bottom = c[3];
    Placements.Lines = {QStringLiteral("Impossible=") + p.ToHex()};
    TDroqForm form;
    form.resize(300, 200);
    form.SetPersistPlacement(true);
    EXPECT_NO_THROW(form.SetName(QStringLiteral("Impossible")));
    EXPECT_EQ(form.Position(), poOwnerFormCenter) << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
    // A rejected line leaves the form's own size alone.
    EXPECT_EQ(form.size(), QSize(300, 200));
    form.show();
    const QRect area = form.screen()->availableGeometry();
    EXPECT_NEAR(form.frameGeometry().center().x(), area.center().x(), 1);
    EXPECT_NEAR(form.frameGeometry().center().y(), area.center().y(), 1);
    form.close();
  }
}

TEST_F(PlacementTest, HugeStoredSizeIsCutToTheMonitor) {
  const QRect screen = Screen();
  Placements.Lines = {QStringLiteral("Wide=") +
                      PlacementText(SW_SHOWNORMAL, QRect(screen.left() + 10, screen.top() + 10, 16777215, 300))};
  TDroqForm form;
  form.SetPersistPlacement(true);
  form.SetName(QStringLiteral("Wide")); // applied hidden: nothing is drawn at the stored size
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(screen.contains(form.geometry())) << form.width() << "x" << form.height();
  // The width alone was too large, so the height stays as stored.
  EXPECT_EQ(form.height(), 300);
}

// Does not use the fixture, so GPlacements is null and there are no stored lines to find. Naming
// must still work and fall back to the default position.
TEST(PlacementWithoutSettingsTest, NamedFormIsCentredOnItsOwner) {
  TDroqForm form;
  form.SetPersistPlacement(true);
  form.SetName(QStringLiteral("Unstored"));
  EXPECT_EQ(form.Position(), poOwnerFormCenter);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(PlacementTest, EscPressesTheCancelButtonOnly) {
  TDroqForm form;
  form.show();
  // The key goes straight to the form, so the result does not depend on which widget has the
  // focus.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible()); // no cancel button: Esc does nothing
}
