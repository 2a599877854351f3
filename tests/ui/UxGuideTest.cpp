/*
 * Checks how a guide turns font measurements into base units and layout sizes, with and without a
 * main form. Fixed measurements make the arithmetic exact, while a real widget font shows that
 * observers hear of a change. The last test runs a separate program, because the end of a process
 * can't be observed from inside it.
 */
#include "TestSupport.h"
#include "UxGuide.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A guide whose font measures as told.
class TFixedUxGuide : public TUxGuide {
public:
  // Returned for every measurement whatever the font, so a test sets both before it reads the
  // first metric.
  int Width = 0;
  int Height = 0;

protected:
  int MeasureTextWidth(const QFont&) override { return Width; }
  int MeasureTextHeight(const QFont&) override { return Height; }
};

// Counts BaseUnits announcements alone, so that other property changes can't disturb the totals.
class TBaseUnitsCounter : public QObject {
public:
  int Count = 0;
  QObject* LastSender = nullptr;
  void Changed(QObject* Sender, const QString& PropertyName) {
    if (PropertyName == QLatin1String("BaseUnits")) {
      ++Count;
      LastSender = Sender;
    }
  }
};

} // namespace

// Both base units are 0 here, so sizes derived from them fall to 0 and only those with a fixed
// minimum or addition keep a value. Memo and grid are ten text boxes high: 10 * 8 = 80.
TEST(UxGuideTest, WithoutMainFormOnlyTheMinimums) {
  TUxGuide guide;
  EXPECT_EQ(guide.GetCommandButtonWidth(), 75);
  EXPECT_EQ(guide.GetCommandButtonHeight(), 24);
  EXPECT_EQ(guide.GetDefaultSplitterWidth(), 5);
  EXPECT_EQ(guide.GetDefaultSplitterHeight(), 5);
  EXPECT_EQ(guide.GetTextBoxHeight(), 8);
  EXPECT_EQ(guide.GetComboBoxHeight(), 8);
  EXPECT_EQ(guide.GetDefaultMemoHeight(), 80);
  EXPECT_EQ(guide.GetDefaultGridHeight(), 80);
  EXPECT_EQ(guide.GetHorzBaseUnits(), 0);
  EXPECT_EQ(guide.GetVertBaseUnits(), 0);
  EXPECT_EQ(guide.GetSpacingDialogBoxMarginHorz(), 0);
  EXPECT_EQ(guide.GetCheckBoxHeight(), 0);
  EXPECT_EQ(guide.GetMainForm(), nullptr);
}

TEST(UxGuideTest, BaseUnitsAndMetricsFromTheMainFont) {
  // The button widths agree with 50 * Horz / 4: 6 gives 75, 8 gives 100, and 7 gives 87.5, rounded
  // up to 88.
  const struct { int Width, Horz, ButtonWidth; } widths[] = {{312, 6, 75}, {364, 8, 100}, {338, 7, 88}};
  QWidget form;
  for (const auto& c : widths) {
    // A fresh guide for each row, so units measured for one width can't carry over to the next.
    TFixedUxGuide guide;
    guide.Width = c.Width;
    guide.Height = 13;
    guide.SetMainForm(&form);
    EXPECT_EQ(guide.GetHorzBaseUnits(), c.Horz) << c.Width;
    EXPECT_EQ(guide.GetCommandButtonWidth(), c.ButtonWidth) << c.Width;
  }
  TFixedUxGuide guide;
  guide.Width = 338;
  guide.Height = 13;
  guide.SetMainForm(&form);
  EXPECT_EQ(guide.GetVertBaseUnits(), 13);
  EXPECT_EQ(guide.GetCommandButtonHeight(), 24); // 19.5 gives 20, then the minimum
  EXPECT_EQ(guide.GetTextLabelHeight(), 13);
  // The font height plus 8; the memo below is again ten times this, 210.
  EXPECT_EQ(guide.GetTextBoxHeight(), 21);
  EXPECT_EQ(guide.GetDefaultMemoHeight(), 210);
  EXPECT_EQ(guide.GetSpacingDialogBoxMarginHorz(), 12); // 7 * 7 / 4 = 12.25
  EXPECT_EQ(guide.GetSpacingDialogBoxMarginVert(), 11); // 7 * 13 / 8 = 11.375
  EXPECT_EQ(guide.GetDefaultSplitterWidth(), 5);        // 3.5 gives 4, then the minimum
  EXPECT_EQ(guide.GetSpacingFirstControlInGroupBoxHorz(), 7);
}

TEST(UxGuideTest, FontChangeAnnouncesBaseUnitsOnce) {
  QWidget form;
  QFont font = form.font();
  font.setPixelSize(12);
  form.setFont(font);
  TUxGuide guide;
  guide.SetMainForm(&form);
  TBaseUnitsCounter counter;
  // The observer has to be there before the first metric is read, or the first announcement would
  // go uncounted and the later total of 2 would not be reached.
  guide.AddObserver(TPropertyChangedEvent(&counter, &TBaseUnitsCounter::Changed));
  guide.GetHorzBaseUnits(); // the first measure announces the units
  ASSERT_EQ(counter.Count, 1);
  const int horz = guide.GetHorzBaseUnits();

  font.setPixelSize(30);
  form.setFont(font);
  // Polled, since the announcement need not come before setFont returns.
  ASSERT_TRUE(WaitFor([&] { return counter.Count == 2; }));
  EXPECT_EQ(counter.LastSender, &guide);
  EXPECT_GT(guide.GetHorzBaseUnits(), horz);

  // Underlining keeps both units: no announcement over several ticks.
  font.setUnderline(true);
  form.setFont(font);
  // The condition never holds, so the whole time passes and a late announcement gets its chance to
  // arrive.
  WaitFor([] { return false; }, 400);
  EXPECT_EQ(counter.Count, 2);
}

TEST(UxGuideTest, ServiceHandsOutTheOneGuide) {
  auto first = GetUxGuide();
  auto second = GetUxGuide();
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  // QFont gives -1 for the unit in which the size was not set, so the sum is positive either way:
  // 9 points give 9 - 1 = 8.
  EXPECT_GT(first->GetMainFont().pointSizeF() + first->GetMainFont().pixelSize(), 0);
}

TEST(UxGuideModuleTest, ProgramEndingWithoutStoppingTheModuleEndsCleanly) {
  for (const char* way : {"return", "exit"}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Ending by exit() leaves the application object, and Qt's font caches with it, undestroyed: a
    // sanitizer build is to report what the teardown touches, not those.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(DROQ_UXGUIDE_EXIT), {QString::fromLatin1(way)});
    ASSERT_TRUE(child.waitForFinished(60000)) << way;
    const std::string output = child.readAll().toStdString();
    // A crash shows in the status and a reported error in the code, which means something only
    // after a normal exit. The merged output tells what the child printed.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << way << "\n" << output;
    EXPECT_EQ(child.exitCode(), 0) << way << "\n" << output;
  }
}
