// The about window and the splash: sizes per screen density, the version line, "-ns", placing the
// splash where the main window will open, and the clicks that close the window.

#include "HelpAboutView.h"
#include "HelpAboutViewModel.h"
#include "MainWindowFixtures.h"
#include "Splash.h"
#include "UI.BinaryTools.h"
#include "UI.Bootstrap.h"
#include "UI.FormPlacement.Intf.h"
#include "UI.ViewForm.Vcl.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {

class SplashTest : public ::testing::Test {
protected:
  void SetUp() override { StartProgramModules(); }
  void TearDown() override {
    CloseSplash(QStringLiteral("SplashTest"));
    if (auto settings = TryGetService<IPlacementSettings>())
      settings->SetPlacements({});
  }

  // An about window made as the Help menu makes it, not yet shown.
  TQuenlorHelpAboutView* MakeAbout(std::unique_ptr<TViewModel>& ViewModel, QPointer<QWidget>& Form) {
    QObject* view = nullptr;
    CreateServiceClasses(&TQuenlorHelpAboutViewModel::staticMetaObject, ViewModel, view);
    Form = qobject_cast<QWidget*>(view);
    return Form ? Form->findChild<TQuenlorHelpAboutView*>() : nullptr;
  }

  static void Click(QWidget* Widget) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), Widget->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &release);
  }
};

} // namespace

TEST_F(SplashTest, ScaleFollowsTheScreenDensity) {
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
  EXPECT_DOUBLE_EQ(AboutScaleForDpi(288).PictureFactor, 1.5);
}

TEST_F(SplashTest, VersionLineStandsInForABuildWithoutVersion) {
  EXPECT_EQ(AboutVersionLine(QString()), QStringLiteral("Version: 5.3 (debug) (x64)"));
  EXPECT_EQ(AboutVersionLine(QStringLiteral("5.5.35.646")), QStringLiteral("Version: 5.5.35.646 (x64)"));
  EXPECT_EQ(AboutTaglines().size(), 40);
}

TEST_F(SplashTest, NoSplashWithNsInAnyCaseAndClosingTwiceIsHarmless) {
  for (const char* ns : {"-ns", "-NS", "-Ns"}) {
    MakeSplash({QStringLiteral("plurn"), QStringLiteral("file.db"), QLatin1String(ns)});
    EXPECT_EQ(SplashForm(), nullptr) << ns;
    CloseSplash(QStringLiteral("test"));
  }
  // The program's own name does not count.
  EXPECT_FALSE(NoSplashRequested({QStringLiteral("-ns")}));

  MakeSplash({QStringLiteral("plurn")});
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
    form.move(3, 4);
    PlaceSplashOnMainMonitor(&form);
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
  auto* tagline = view->findChildren<QLabel*>().last();
  for (int i = 1; i <= 3; ++i) {
    Click(tagline);
    EXPECT_EQ(view->ClickCount(), i);
    EXPECT_TRUE(AboutTaglines().contains(view->Description()));
    EXPECT_TRUE(form->isVisible());
  }
  Click(tagline);
  EXPECT_FALSE(form->isVisible());

  form->show();
  Click(view->findChildren<QLabel*>().first()); // the header picture
  EXPECT_FALSE(form->isVisible());

  form->show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(form, &escape);
  EXPECT_FALSE(form->isVisible());
  // Closing the view frees its view model after the event.
  viewModel.release();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete form.data();
}
