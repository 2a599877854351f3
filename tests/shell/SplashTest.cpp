// The about window and the splash: sizes per screen density and at the screen's own pixel ratio, the
// version line, "-ns", placing the splash where the main window will open, the clicks that close the
// window, and a picture of it taken from the screen.

#include "HelpAboutView.h"
#include "HelpAboutViewModel.h"
#include "MainWindowFixtures.h"
#include "Splash.h"
#include "UI.BinaryTools.h"
#include "UI.Bootstrap.h"
#include "UI.FormPlacement.Intf.h"
#include "ViewForm.h"
#include "TestSupport.h"
#include "Version.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

namespace {

// StartProgramModules runs before each test, but EndProgramModules only once, after the last, so
// starting must stand being repeated in one process. What a test may leave behind is undone in
// TearDown: an open splash and the stored window placements, which would otherwise move the next
// test's splash.
class SplashTest : public ::testing::Test {
protected:
  static void TearDownTestSuite() { EndProgramModules(); }
  void SetUp() override { StartProgramModules(); }
  void TearDown() override {
    CloseSplash(QStringLiteral("SplashTest"));
    if (auto settings = TryGetService<IPlacementSettings>())
      settings->SetPlacements({});
  }

  // An about window made as the Help menu makes it, not yet shown.
  TQuenlorHelpAboutView* MakeAbout(std::unique_ptr<TViewModel>& ViewModel, QPointer<QWidget>& Form) {
    // CreateServiceClasses hands back two objects with different owners. The view model goes to
    // the caller's unique_ptr, while the form is only watched by a QPointer, so a test has to
    // delete the form itself.
    QObject* view = nullptr;
    CreateServiceClasses(&TQuenlorHelpAboutViewModel::staticMetaObject, ViewModel, view);
    Form = qobject_cast<QWidget*>(view);
    return Form ? Form->findChild<TQuenlorHelpAboutView*>() : nullptr;
  }

  static void Click(QWidget* Widget) {
    // Only the release is sent, without a press before it, so the window has to act on the
    // release. sendEvent delivers before it returns, which lets a test check the result on its
    // next line.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), Widget->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &release);
  }
};

} // namespace

TEST_F(SplashTest, ScaleFollowsTheScreenDensity) {
  // The index is the distance from 96 in steps of 24, rounded up: 97 gives 1, 264 gives 168 / 24 =
  // 7, and 265 already gives 8. Each step adds 105 x 25 to the header and 115 x 85 to the client
  // area, so index 2 expects a header of 630 x 150 and a client area of 692 x 512.
  const struct {
    int Dpi, Index;
    QSize Client, Header;
  } cases[] = {
      {96, 0, {462, 342}, {420, 100}},   {97, 1, {577, 427}, {525, 125}},  {144, 2, {692, 512}, {630, 150}},
      {264, 7, {1267, 937}, {1155, 275}}, {265, 8, {1382, 1022}, {1260, 300}}, {288, 8, {1382, 1022}, {1260, 300}},
  };
  for (const auto& c : cases) {
    const TAboutScale scale = AboutScaleForDpi(c.Dpi);
    EXPECT_EQ(scale.Index, c.Index) << c.Dpi;
    TViewForm form;
    TQuenlorHelpAboutView view(&form, scale);
    EXPECT_EQ(view.ClientSize(), c.Client) << c.Dpi;
    EXPECT_EQ(view.HeaderSize(), c.Header) << c.Dpi;
  }
  EXPECT_EQ(AboutScaleForDpi(288).HeaderPicture, QStringLiteral("pngHeader_840x200"));
  // At index 8 the header is larger than its picture: 840 x 200 times 1.5 gives the 1260 x 300 of
  // the table above.
  EXPECT_DOUBLE_EQ(AboutScaleForDpi(288).PictureFactor, 1.5);
}

TEST_F(SplashTest, VersionLineStandsInForABuildWithoutVersion) {
  EXPECT_EQ(AboutVersionLine(QString()), QStringLiteral("Version: 5.3 (debug) (x64)"));
  EXPECT_EQ(AboutVersionLine(QStringLiteral("5.5.35.646")), QStringLiteral("Version: 5.5.35.646 (x64)"));
  // The about box and the splash show the build's version.
  EXPECT_EQ(TQuenlorHelpAboutViewModel().Version(), QStringLiteral("Version: " DROQ_VERSION_TEXT " (x64)"));
  // The count is pinned, so adding or removing a tagline means changing this number too.
  EXPECT_EQ(AboutTaglines().size(), 40);
}

TEST_F(SplashTest, NoSplashWithNsInAnyCaseAndClosingTwiceIsHarmless) {
  for (const char* ns : {"-ns", "-NS", "-Ns"}) {
    // The switch stands after a file name here, so it has to be found behind other arguments and
    // not just in second place.
    MakeSplash({QStringLiteral("plurn"), QStringLiteral("file.db"), QLatin1String(ns)});
    EXPECT_EQ(SplashForm(), nullptr) << ns;
    // No splash was made, so this also checks that closing without one does nothing.
    CloseSplash(QStringLiteral("test"));
  }
  // The program's own name does not count.
  EXPECT_FALSE(NoSplashRequested({QStringLiteral("-ns")}));

  MakeSplash({QStringLiteral("plurn")});
  // The QPointer turns null when the form is destroyed. That is how the check after the first
  // CloseSplash tells a deleted splash from one that is merely hidden.
  QPointer<QWidget> splash = SplashForm();
  ASSERT_FALSE(splash.isNull());
  EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(splash->property("Tag").toInt(), 9999);
  // The view model is gone; the labels keep its texts.
  auto* view = splash->findChild<TQuenlorHelpAboutView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Title(), QStringLiteral("Plurn Edition"));
  EXPECT_TRUE(view->Version().startsWith(QStringLiteral("Version: ")));
  ShowSplash();
  EXPECT_TRUE(splash->isVisible());
  CloseSplash(QStringLiteral("first"));
  EXPECT_TRUE(splash.isNull());
  CloseSplash(QStringLiteral("second"));
  EXPECT_EQ(SplashForm(), nullptr);
}

TEST_F(SplashTest, SplashIsCentredOnTheMonitorOfTheStoredMainWindow) {
  const QRect monitor = QGuiApplication::primaryScreen()->geometry();
  TWindowPlacement placement;
  // A small rectangle near the corner of the primary screen. It only has to pick the monitor: the
  // splash is centred on the screen and not on this rectangle, and the two centres differ.
  placement.SetNormalRect(QRect(monitor.left() + 10, monitor.top() + 10, 300, 200));
  auto settings = GetService<IPlacementSettings>();
  const struct {
    QString Line;
    bool Moves;
  } cases[] = {
      {QStringLiteral("TQuenlorMainViewModel=") + placement.ToHex(), true},
      {QStringLiteral("TQuenlorMainViewModel=not hex"), false},
      {QStringLiteral("OtherForm=") + placement.ToHex(), false},
  };
  for (const auto& c : cases) {
    settings->SetPlacements({c.Line});
    QWidget form;
    form.resize(100, 60);
    // The start position is one that centring would hardly give, so a form that was left alone can
    // be told from one that was moved.
    form.move(3, 4);
    PlaceSplashOnMainMonitor(&form);
    // On a monitor of 1920 x 1080 at the origin, a form of 100 x 60 goes to (1820 / 2, 1020 / 2) =
    // (910, 510). A line that can't be decoded, or that belongs to another form, leaves it at (3,
    // 4).
    const QPoint expected = c.Moves ? QPoint(monitor.left() + (monitor.width() - 100) / 2,
                                             monitor.top() + (monitor.height() - 60) / 2)
                                    : QPoint(3, 4);
    EXPECT_EQ(form.pos(), expected) << c.Line.toStdString();
  }
}

TEST_F(SplashTest, ThreeClicksOnTheTaglineChangeItTheFourthClosesAndOtherClicksOrEscClose) {
  std::unique_ptr<TViewModel> viewModel;
  QPointer<QWidget> form;
  TQuenlorHelpAboutView* view = MakeAbout(viewModel, form);
  ASSERT_NE(view, nullptr);
  form->show();
  // The tagline is taken as the last label findChildren returns. A label that comes after it in
  // the view would be clicked instead and break the counts below.
  auto* tagline = view->findChildren<QLabel*>().last();
  for (int i = 1; i <= 3; ++i) {
    Click(tagline);
    EXPECT_EQ(view->ClickCount(), i);
    EXPECT_TRUE(AboutTaglines().contains(view->Description()));
    EXPECT_TRUE(form->isVisible());
  }
  Click(tagline);
  EXPECT_FALSE(form->isVisible());

  for (const char* part : {"FTitleLabel", "FVersionLabel", "FCopyrightLabel", "FAboutHeader", "FAboutLogo",
                           "FCenterPanel", "FRightPanel"}) {
    // Closing only hides the form, so the same one is shown again for each part. One click has to
    // be enough on these, unlike on the tagline.
    form->show();
    auto* widget = view->findChild<QWidget*>(QLatin1String(part));
    ASSERT_NE(widget, nullptr) << part;
    Click(widget);
    EXPECT_FALSE(form->isVisible()) << part;
  }

  form->show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(form, &escape);
  EXPECT_FALSE(form->isVisible());
  // Closing the view frees its view model after the event.
  viewModel.release();
  // No event loop runs in the test, so pending deleteLater calls are carried out by hand; a null
  // receiver means those of any object.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete form.data();
}

TEST_F(SplashTest, AnAboutWindowEndedAsADialogStillFreesItsViewModel) {
  // A reject or accept ends the form without a close event; the view model goes all the same.
  for (const bool accept : {false, true}) {
    std::unique_ptr<TViewModel> viewModel;
    QPointer<QWidget> form;
    ASSERT_NE(MakeAbout(viewModel, form), nullptr);
    // From here the QPointer only watches the model, so nothing but the form's own ending can free
    // it before the check.
    QPointer<TViewModel> model = viewModel.release();
    form->show();
    auto* dialog = qobject_cast<QDialog*>(form.data());
    ASSERT_NE(dialog, nullptr);
    accept ? dialog->accept() : dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(model.isNull()) << accept;
    // Deletes something only if the check above failed. On a null pointer, delete does nothing.
    delete model.data();
    delete form.data();
  }
}

// ---- At the screen's own pixel ratio, in a process of its own ----------------------------------------

namespace {

// Tests of this fixture need an environment that has to be set before the application starts. The
// DISABLED_ prefix keeps them out of an ordinary run, and SetUp skips them when someone enables
// them outside a child process.
class SplashChild : public SplashTest {
protected:
  void SetUp() override {
    if (!IsChild())
      GTEST_SKIP() << "runs as a child of SplashTest";
    SplashTest::SetUp();
  }
};

void ExpectSplashChildPasses(const QString& Test, const QProcessEnvironment& Environment,
                             const QString& Launcher = QString()) {
  // The child gets a temporary directory as its root, which is removed when this function returns.
  // Anything that has to outlast the run, such as the screenshot, must be written elsewhere.
  QTemporaryDir root;
  QString output;
  const int code = RunChild(QStringLiteral("SplashChild.DISABLED_") + Test,
                            {QStringLiteral("--gtest_also_run_disabled_tests")}, root.path(), output, Environment,
                            Launcher);
  // A failed expectation in the child shows up here only as a nonzero exit code, so the child's
  // output is attached to say which one it was.
  EXPECT_EQ(code, 0) << output.toStdString();
}

} // namespace

TEST_F(SplashChild, DISABLED_SizesAtTheScreensRatio) {
  std::unique_ptr<TViewModel> viewModel;
  QPointer<QWidget> form;
  TQuenlorHelpAboutView* view = MakeAbout(viewModel, form);
  ASSERT_NE(view, nullptr);
  form->show();
  const double ratio = form->devicePixelRatioF();
  // Holds only where the screen's own ratio is 1, because Qt multiplies that ratio by
  // QT_SCALE_FACTOR.
  EXPECT_DOUBLE_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
  const struct {
    double Ratio;
    QSize Client, Header, Picture;
  } cases[] = {
      {1.0, {462, 342}, {420, 100}, {420, 100}},
      {1.5, {692, 512}, {630, 150}, {630, 150}},
      // No picture is larger than 840 x 200: it is stretched by 1.5.
      {3.0, {}, {1260, 300}, {840, 200}},
  };
  bool found = false;
  for (const auto& c : cases) {
    // Comparing doubles exactly works here because 1, 1.5 and 3 have exact binary forms. Another
    // ratio, such as 1.1, would need a tolerance.
    if (c.Ratio != ratio)
      continue;
    found = true;
    // Device pixels, as the screen shows them.
    if (c.Client.isValid())
      EXPECT_EQ(form->grab().size(), c.Client);
    auto* header = view->findChild<QLabel*>(QStringLiteral("FAboutHeader"));
    ASSERT_NE(header, nullptr);
    // The header spans the window's width; its height is the picture's times the picture factor.
    EXPECT_EQ(header->grab().height(), c.Header.height());
    // At ratio 3 the pixmap stays at 840 x 200 while the header is 300 high, which is 200 times
    // the factor of 1.5.
    EXPECT_EQ(header->pixmap().size(), c.Picture);
    EXPECT_EQ(view->HeaderSize(), c.Header);
  }
  // Without this, a ratio that has no row would pass with nothing checked.
  EXPECT_TRUE(found) << ratio;
  delete form.data();
}

TEST_F(SplashTest, TheWindowTakesItsSizeFromTheScreensPixelRatioOnce) {
  // Keeps a child process from starting children of its own.
  if (IsChild())
    GTEST_SKIP();
  // One process for each ratio, since Qt reads QT_SCALE_FACTOR when the application starts and a
  // running one can't be switched.
  for (const char* ratio : {"1", "1.5", "3"}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(ratio));
    ExpectSplashChildPasses(QStringLiteral("SizesAtTheScreensRatio"), environment);
  }
}

TEST_F(SplashChild, DISABLED_Screenshot) {
  std::unique_ptr<TViewModel> viewModel;
  QPointer<QWidget> form;
  TQuenlorHelpAboutView* view = MakeAbout(viewModel, form);
  ASSERT_NE(view, nullptr);
  // Leaves room on the screen for the margin of 8 around the window: the picture starts at (32,
  // 22).
  form->move(40, 30);
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->isVisible() && form->windowHandle() && form->windowHandle()->isExposed(); }));
  // The condition is never true, so this simply lets events run until the limit of 300 is used up.
  // An exposed window may not have been painted on the screen yet.
  WaitFor([] { return false; }, 300);
  // Frameless: the window on the screen is the client area alone.
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->frameGeometry(), form->geometry());
  const QRect area = form->frameGeometry().adjusted(-8, -8, 8, 8);
  // Window 0 means the screen itself, so a border drawn by a window manager would be in the
  // picture. Grabbing the widget would leave it out.
  const QImage picture =
      form->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
  // Turns window coordinates into picture coordinates. With the margin of 8 this is (8, 8).
  const QPoint origin = form->geometry().topLeft() - area.topLeft();
  const int width = form->width(), height = form->height();
  // The one-pixel black frame on all four sides, nothing else at the window's edge.
  for (const QPoint p : {QPoint(0, 0), QPoint(width / 2, 0), QPoint(0, height / 2), QPoint(width - 1, height - 1),
                         QPoint(width / 2, height - 1), QPoint(width - 1, height / 2)})
    EXPECT_EQ(picture.pixelColor(origin + p), QColor(Qt::black)) << p.x() << "," << p.y();
  // One pixel further in, the colour has to differ, which shows that the frame is a single pixel
  // wide.
  EXPECT_NE(picture.pixelColor(origin + QPoint(1, height / 2)), QColor(Qt::black));
  // The header and the logo are pictures, not blank panels.
  const auto colours = [&](const QWidget* Part) {
    // Counts the different colours on a grid of every third pixel. A blank panel gives one colour,
    // or a few at its edges, hence the limit of more than 4 below.
    QSet<QRgb> seen;
    const QRect r(Part->mapTo(form.data(), QPoint(0, 0)), Part->size());
    for (int y = r.top(); y <= r.bottom(); y += 3)
      for (int x = r.left(); x <= r.right(); x += 3)
        seen.insert(picture.pixel(origin + QPoint(x, y)));
    return seen.size();
  };
  EXPECT_GT(colours(view->findChild<QWidget*>(QStringLiteral("FAboutHeader"))), 4);
  EXPECT_GT(colours(view->findChild<QWidget*>(QStringLiteral("FAboutLogo"))), 4);
  delete form.data();
}

TEST_F(SplashTest, ScreenshotUnderXvfbShowsHeaderLogoAndFrameWithoutBorder) {
  if (IsChild())
    GTEST_SKIP();
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  const QString picture = ScreenshotFileName(QStringLiteral("about-window.png"));
  // A picture from an earlier run would satisfy the last check even if this run wrote none.
  QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // xvfb-run provides an X server, so the child has to use Qt's X11 platform even if the tests
  // themselves run on another one.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), picture);
  ExpectSplashChildPasses(QStringLiteral("Screenshot"), environment, xvfb);
  EXPECT_TRUE(QFile::exists(picture));
}
