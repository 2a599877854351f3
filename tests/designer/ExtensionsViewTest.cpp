// The extensions tab's view on the offscreen platform: three titled boxes of read-only grids, the
// stored height of the upper box, and the two lower boxes sharing the width.

#include "ExtensionsView.h"

#include "BaseSettings.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "DBGrid.h"
#include "ServiceScope.h"
#include "Splitter.h"
#include "System.Services.h"
#include "UI.UxGuide.Intf.h"
#include "UxGuide.h"
#include "TestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds the view in shown windows and checks its wiring and its layout. GSettings points to the
// settings of the running test, and the factory passes that object on as the IPersistedProperties
// service, so a height kept by one view can reach the next view of the same test. SetUp fills the
// pointer before a view is made, and TearDown clears it before the settings are destroyed.
TQuenlorBaseSettings* GSettings = nullptr;

class TTestSettingsFactory
    : public TServiceFactoryOf<TQuenlorBaseSettings, IPersistedProperties> {
public:
  // The pointer is read when the service is created, so it must be set by then.
  std::shared_ptr<TQuenlorBaseSettings> CreateService() const override { return Singleton(GSettings); }
};

class ExtensionsViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The static's initializer runs once per process, however often the suite is set up; its value
    // is not needed.
    [[maybe_unused]] static const bool started =
        StartModules({UxGuideModuleStart, PropertyConvertersModuleStart, PropertyBindingModuleStart});
  }
  void SetUp() override {
    GSettings = &Settings;
    // A factory is registered only if nothing provides the interface yet. GSettings is assigned
    // first because this lookup may already create the service.
    if (!TryGetService<IPersistedProperties>())
      RegisterServiceFactory<TTestSettingsFactory>();
  }
  void TearDown() override { GSettings = nullptr; }

  TServiceScope Services;
  TQuenlorBaseSettings Settings;
};

TEST_F(ExtensionsViewTest, ThreeTitledBoxesOfReadOnlyGridsWithTheMenuOnTheUpperOne) {
  QWidget page;
  page.resize(800, 600);
  auto* view = new TQuenlorExtensionsView(&page);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  // The test sets no Tag itself, so the 1 comes from building the view on this page.
  EXPECT_EQ(page.property("Tag").toInt(), 1);
  EXPECT_EQ(view->ExtensionsGroupBox()->title(), QStringLiteral("Extensions"));
  EXPECT_EQ(view->FunctionsGroupBox()->title(), QStringLiteral("Functions"));
  EXPECT_EQ(view->CollationsGroupBox()->title(), QStringLiteral("Collations"));
  const std::pair<TDroqDBGrid*, TDataSource*> grids[] = {
      {view->ExtensionsGrid(), view->ExtensionsDataSource()},
      {view->FunctionsGrid(), view->FunctionsDataSource()},
      {view->CollationsGrid(), view->CollationsDataSource()},
  };
  for (const auto& [grid, source] : grids) {
    EXPECT_TRUE(grid->ReadOnly());
    EXPECT_EQ(grid->StretchColumn(), 1);
    EXPECT_EQ(grid->DataSource(), source);
  }
  EXPECT_TRUE(view->ExtensionsGrid()->CellAutoHeight());
  EXPECT_EQ(view->ExtensionPopupMenu()->objectName(), QStringLiteral("ExtensionGridPopupMenu"));
  // The boxes stand in order: extensions above, functions left of collations.
  EXPECT_LT(view->ExtensionsGroupBox()->geometry().bottom(), view->FunctionsGroupBox()->geometry().top());
  EXPECT_LT(view->FunctionsGroupBox()->geometry().right(), view->CollationsGroupBox()->geometry().left());
}

TEST_F(ExtensionsViewTest, TheUpperHeightSurvivesARebuildAndTheLowerBoxesShareTheWidth) {
  const int h = GetUxGuide()->GetSpacingSmallestSpaceBetweenControlsHorz();
  for (const int width : {640, 901}) {
    QWidget page;
    page.resize(width, 600);
    auto* view = new TQuenlorExtensionsView(&page);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::processEvents();
    // Three gaps are taken off and the rest is halved, rounding down. With a gap of 6, a contents
    // width of 640 gives 311, and 901 gives 441 from 441.5, so the odd width covers the rounding.
    EXPECT_EQ(view->FunctionsGroupBox()->width(), (view->contentsRect().width() - 3 * h) / 2) << width;
    const int rest = view->CollationsGroupBox()->width();
    EXPECT_LE(std::abs(rest - view->FunctionsGroupBox()->width()), 2 * h + 1) << width;
  }

  {
    // This block destroys the first page and its view before the second is built, so the height
    // can return only through the stored settings.
    QWidget page;
    page.resize(800, 600);
    auto* view = new TQuenlorExtensionsView(&page);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    view->ExtensionsGroupBox()->SetHeight(173);
    QApplication::processEvents();
    EXPECT_EQ(view->ExtensionsGroupBox()->height(), 173);
  }
  QWidget page;
  page.resize(800, 600);
  auto* view = new TQuenlorExtensionsView(&page);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  QApplication::processEvents();
  EXPECT_EQ(view->ExtensionsGroupBox()->height(), 173);
}

} // namespace
