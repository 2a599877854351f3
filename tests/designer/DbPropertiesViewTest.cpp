// The Database tab's view on the offscreen platform: its boxes, grids and buttons in their places and
// order, the width rule of the two property boxes, editing by Enter and double click, and the height
// of the databases box kept in the settings.

#include "DbPropertiesView.h"
#include "DbPropertiesViewModel.h"

#include "BaseSettings.h"
#include "Binding.Properties.h"
#include "Button.h"
#include "DB.DataSource.h"
#include "DBGrid.h"
#include "ObjectEditor.Base.h"
#include "ServiceScope.h"
#include "Splitter.h"
#include "System.Services.h"
#include "UI.UxGuide.Intf.h"
#include "UxGuide.h"
#include "TestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace DbProperties;

namespace {

// Set by each test's SetUp and cleared by TearDown. The factory reads it whenever a service is
// created, so it must point to the current fixture's settings before a view is built.
TQuenlorBaseSettings* GSettings = nullptr;

// One settings object is offered under several interfaces, so what is written through one of them
// can be read through another.
class TTestSettingsFactory
    : public TServiceFactoryOf<TQuenlorBaseSettings, IQuenlorBaseSettings, IKeyValueSettings, IPersistedProperties> {
public:
  // The object belongs to the fixture; the factory creates no settings of its own.
  std::shared_ptr<TQuenlorBaseSettings> CreateService() const override { return Singleton(GSettings); }
};

class DbPropertiesViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    [[maybe_unused]] static const bool started = StartModules(
        {UxGuideModuleStart, PropertyBindingModuleStart, ObjectEditorModulesStart, DbPropertiesViewModelModuleStart});
  }
  void SetUp() override {
    GSettings = &Settings;
    RegisterServiceFactory<TTestSettingsFactory>();
  }
  void TearDown() override { GSettings = nullptr; }

  // The settings factory serves this test's settings only while the test runs.
  TServiceScope Services;
  TQuenlorBaseSettings Settings;
};

TEST_F(DbPropertiesViewTest, BoxesGridsAndButtonsInTheirPlaces) {
  QWidget page;
  page.resize(900, 600);
  auto* view = new TQuenlorDbPropertiesView(&page);
  page.show();
  // Positions and sizes are settled while events are processed after the page is shown, so
  // geometry is compared from here on.
  QApplication::processEvents();

  EXPECT_EQ(view->DbGroupBox()->title(), QStringLiteral("Databases"));
  EXPECT_EQ(view->DbPropertiesGroupBox()->title(), QStringLiteral("Database properties"));
  EXPECT_EQ(view->LibPropertiesGroupBox()->title(), QStringLiteral("Library/Session/Connection properties"));
  for (TDroqDBGrid* grid : {view->DbGrid(), view->DbPropertiesGrid(), view->LibPropertiesGrid()}) {
    EXPECT_TRUE(grid->ReadOnly()) << qPrintable(grid->objectName());
    EXPECT_TRUE(grid->isVisible()) << qPrintable(grid->objectName());
  }
  EXPECT_EQ(view->DbGrid()->StretchColumn(), 3);
  EXPECT_EQ(view->DbGrid()->DataSource(), view->DbDataSource());
  EXPECT_EQ(view->LibPropertiesGrid()->DataSource(), view->LibPropertiesDataSource());
  // The splitter lies between the databases box and the property boxes and resizes the former.
  EXPECT_EQ(view->HorzSplitter()->ResizedControl(), view->DbGroupBox());
  // In Qt the bottom of a rectangle is y + height - 1, so these comparisons accept neighbours that
  // touch but not ones that overlap by more than one pixel.
  EXPECT_GE(view->HorzSplitter()->y(), view->DbGroupBox()->geometry().bottom());
  EXPECT_LE(view->HorzSplitter()->geometry().bottom(), view->DbPropertiesGroupBox()->y());

  // Both property boxes share the width: (width - 3 * m) / 2 for the left one.
  const int m = GetUxGuide()->GetSpacingSmallestSpaceBetweenControlsHorz();
  // Three gaps are taken off the width: at the left, between the boxes and at the right. With a
  // width of 900 and a gap of 6 this gives (900 - 18) / 2 = 441. An odd remainder leaves one pixel
  // over, so the right box may differ by 1.
  EXPECT_EQ(view->DbPropertiesGroupBox()->width(), (view->width() - 3 * m) / 2);
  EXPECT_LE(std::abs(view->LibPropertiesGroupBox()->width() - view->DbPropertiesGroupBox()->width()), 1);
  // The buttons: Apply and Cancel on the left, the rest on the right, in tab order.
  const QList<TDroqButton*> order = {view->ApplyButton(),          view->CancelButton(), view->RefreshButton(),
                                     view->IntegrityCheckButton(), view->VacuumButton(), view->ReindexButton(),
                                     view->RepairButton(),         view->BackupButton()};
  QStringList captions;
  for (TDroqButton* button : order) {
    captions.append(button->Caption());

    EXPECT_TRUE(button->isVisible()) << qPrintable(button->Caption());
  }
  EXPECT_EQ(captions,
            (QStringList{"Apply", "Cancel", "Refresh", "Check", "Vacuum", "Reindex All Tables", "Repair", "Backup"}));
  for (qsizetype i = 1; i < order.size(); ++i) {
    EXPECT_LE(order[i - 1]->geometry().right(), order[i]->x()) << qPrintable(captions[i]);
    QWidget* next = order[i - 1]->nextInFocusChain();
    // The focus chain also runs through widgets that are no buttons, so these are skipped. The
    // chain is a ring and the start is a button itself, so the loop comes to an end.
    while (next && !qobject_cast<TDroqButton*>(next))
      next = next->nextInFocusChain();
    EXPECT_EQ(next, order[i]) << "tab order after " << qPrintable(captions[i - 1]);
  }
  // The right edge of a rectangle is x + width - 1, which is why the margin added to it must give
  // the view's width less 1.
  EXPECT_EQ(view->BackupButton()->geometry().right() + GetUxGuide()->GetSpacingDialogBoxMarginHorz(),
            view->width() - 1);
  // Resizing a page that is already shown checks that the width rule is applied again and not just
  // at the first layout.
  page.resize(700, 500);
  QApplication::processEvents();
  EXPECT_EQ(view->DbPropertiesGroupBox()->width(), (view->width() - 3 * m) / 2);

  // A picture is saved only when the environment variable names a folder; the outcome of the test
  // does not depend on it.
  if (const QByteArray folder = qgetenv("PLURN_SCREENSHOTS"); !folder.isEmpty())
    page.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/database-tab-view.png"));
}

TEST_F(DbPropertiesViewTest, EnterAndDoubleClickInAPropertyGridAskForTheEditor) {
  // The list of rows is declared before the data set that reads it, so it is destroyed after it.
  TDroqObjectList<TPragmaProperty> rows;
  for (const char* name : {"application_id", "auto_vacuum", "cache_size"})
    rows.Add(new TPragmaProperty(QString::fromLatin1(name), QStringLiteral("0")));
  TDLObjectDataSet<TPragmaProperty> dataSet;
  dataSet.SetItems(&rows);
  dataSet.Open();

  QWidget page;
  page.resize(800, 600);
  auto* view = new TQuenlorDbPropertiesView(&page);
  // Both grids show the same data set, so the only thing that tells them apart is which of the two
  // signals arrives.
  view->DbPropertiesDataSource()->SetDataSet(&dataSet);
  view->LibPropertiesDataSource()->SetDataSet(&dataSet);
  page.show();
  QApplication::processEvents();
  QSignalSpy db(view, &TQuenlorDbPropertiesView::OnEditDbProperties);
  QSignalSpy lib(view, &TQuenlorDbPropertiesView::OnEditLibProperties);

  // The middle one of three rows is chosen so that Enter could move the selection either way; the
  // comparison in the loop would notice it.
  dataSet.SetRecNo(2);
  QApplication::processEvents();
  // Qt reports the main key and the one on the number pad as different keys, and both must open
  // the editor.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    view->DbPropertiesGrid()->View()->setFocus();
    QTest::keyClick(view->DbPropertiesGrid()->View(), Qt::Key(key));
    EXPECT_EQ(dataSet.RecNo(), 2) << "the row stays";
  }
  EXPECT_EQ(db.size(), 2);
  // The signal carries its sender, which must be the view and not the grid inside it.
  EXPECT_EQ(db.first().first().value<QObject*>(), view);
  EXPECT_EQ(lib.size(), 0);

  emit view->LibPropertiesGrid()->OnDblClick(view->LibPropertiesGrid());
  EXPECT_EQ(lib.size(), 1);
  EXPECT_EQ(db.size(), 2);
  page.hide();
  // The data sources let go of the data set while the view, the data set and the rows all still
  // exist.
  view->DbPropertiesDataSource()->SetDataSet(nullptr);
  view->LibPropertiesDataSource()->SetDataSet(nullptr);
}

TEST_F(DbPropertiesViewTest, TheDatabasesBoxKeepsItsHeightAcrossRebuilds) {
  int defaultHeight = 0;
  {
    QWidget page;
    page.resize(800, 600);
    auto* view = new TQuenlorDbPropertiesView(&page);
    page.show();
    QApplication::processEvents();
    defaultHeight = view->DbGroupBox()->height();
    // The default is eight times the height of a line in the view's own font: a line of 15 pixels
    // gives 120.
    EXPECT_EQ(defaultHeight, 8 * QFontMetrics(view->font()).boundingRect(QStringLiteral("Wg")).height());
    // The inner block ends by destroying the page and with it the view, so the changed height has
    // to be in the settings by then.
    view->DbGroupBox()->SetHeight(defaultHeight + 77);
    QApplication::processEvents();
    EXPECT_EQ(view->DbGroupBox()->height(), defaultHeight + 77);
  }
  EXPECT_TRUE(Settings.StoredProperties().contains(QStringLiteral("DbPropertiesGridHeight=%1").arg(defaultHeight + 77)))
      << qPrintable(Settings.StoredProperties().join(u'\n'));

  QWidget page;
  page.resize(800, 600);
  auto* view = new TQuenlorDbPropertiesView(&page);
  page.show();
  QApplication::processEvents();
  // The second view shares nothing with the first but the fixture's settings, so this height can
  // only come from there.
  EXPECT_EQ(view->DbGroupBox()->height(), defaultHeight + 77);
}

} // namespace
