// The query builder tab in the program: "Edit in Query Builder" from an SQL tab, Build SQL and Build and
// Execute SQL into new SQL tabs, the diagram following the selected database, its layout across a
// restart, and a picture of it on a real X server.

#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "QueryBuilderView.h"
#include "QueryBuilderViewModel.h"
#include "SQLCommands.h"
#include "SQLViewModel.h"
#include "SQLite3.Database.h"
#include "SessionFixtures.h"
#include "TestSupport.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QImage>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>

namespace {

const QString cStatement =
    QStringLiteral("SELECT a.x, b.y FROM t1 a JOIN t2 b ON a.id = b.t1_id WHERE a.x > 1 ORDER BY b.y");

// QFile::copy does not overwrite, so Name has to be new in Dir; a failed copy is not reported
// here.
QString MakeDatabase(const QTemporaryDir& Dir, const QString& Name) {
  const QString file = Dir.filePath(Name);
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table t1(id integer primary key, x);"
                            "create table t2(id integer primary key, t1_id, y);"
                            "insert into t1 values(1, 0), (2, 5), (3, 7);"
                            "insert into t2 values(1, 1, 'a'), (2, 2, 'c'), (3, 3, 'b'), (4, 3, 'd');"));
  QFile::copy(maker.FileName(), file);
  return file;
}

class QueryBuilderTabTest : public MainWindowTest {
protected:
  // Gives the first builder view found under the form, or null while none has been created.
  TQuenlorQueryBuilderView* BuilderView() const {
    for (auto* view : Panel->Form()->findChildren<TQuenlorQueryBuilderView*>())
      return view;
    return nullptr;
  }
  // The enabled state is refreshed before it is read, so false means the command is missing or not
  // offered at this moment. True says only that it was triggered, not that it achieved anything.
  bool Execute(TCommandId Command) {
    TDroqAction* action = ViewModel->Actions()->GetItemByName(Command);
    if (!action)
      return false;
    ViewModel->EnableActions();
    if (!action->Enabled())
      return false;
    action->Execute();
    return true;
  }
  // Opens the database and puts the statement into the builder from the SQL tab.
  TQuenlorQueryBuilderView* EditInQueryBuilder(const QString& File) {
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (!ViewModel)
      return nullptr;
    ViewModel->DatabaseCommands()->OpenDatabase(File);
    // Opening a database need not leave an SQL tab selected; one is then opened through the view
    // command and looked up again.
    TQuenlorSQLViewModel* tab = ViewModel->SelectedSQLTab();
    if (!tab) {
      ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
      tab = ViewModel->SelectedSQLTab();
    }
    if (!tab)
      return nullptr;
    tab->SetSQL(cStatement);
    // Gives the selection up to 500 ms to follow the new text. The result is ignored because the
    // next line sets the selection directly either way.
    WaitFor([&] { return tab->SelectedSQL() == cStatement; }, 500);
    tab->SetSelectedSQL(cStatement);
    if (!Execute(Cmd::acEditInQueryBuilder))
      return nullptr;
    TQuenlorQueryBuilderView* view = nullptr;
    // The view may appear before its diagram is laid out, so the wait covers both. On a timeout
    // the last view found is still returned, so a non-null result alone does not prove that the
    // layout has settled.
    WaitFor([&] {
      view = BuilderView();
      return view && view->isVisible() && !view->LayoutPending();
    });
    return view;
  }

  QTemporaryDir FDir;
};

TEST_F(QueryBuilderTabTest, EditInQueryBuilderShowsTheStatementAndBuildPutsItIntoSQLTabsThatRunIt) {
  TQuenlorQueryBuilderView* view = EditInQueryBuilder(MakeDatabase(FDir, QStringLiteral("qb.db")));
  ASSERT_NE(view, nullptr);
  TDroqQueryBuilder* builder = view->QueryBuilder();
  ASSERT_EQ(builder->Query().Sources.size(), 2) << qPrintable(builder->Note());
  // The scene hands out base-class items, so the casts sort them: two sources must give two
  // rectangles, and the single join one line.
  int boxes = 0, lines = 0;
  for (QGraphicsItem* item : builder->Scene()->items()) {
    boxes += dynamic_cast<QGraphicsRectItem*>(item) ? 1 : 0;
    lines += dynamic_cast<QGraphicsLineItem*>(item) ? 1 : 0;
  }
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(builder->Query().IsColumnOutput(0, "x"));
  EXPECT_TRUE(builder->Query().IsColumnOutput(1, "y"));
  // Grid rows follow the select list: row 0 is a.x and row 1 is b.y. The WHERE clause therefore
  // ends up as the criteria of row 0, and the ORDER BY as the sort type of row 1.
  EXPECT_EQ(builder->Grid()->item(0, TDroqQueryBuilder::gcCriteria)->text(), u"> 1");
  EXPECT_EQ(builder->Grid()->item(1, TDroqQueryBuilder::gcSortType)->text(), u"Ascending");

  auto* model = qobject_cast<TQuenlorQueryBuilderViewModel*>(ViewModel->SQLCommands()->QueryBuilderTab());
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->SQL().isEmpty());
  EXPECT_EQ(model->Layout(), builder->LayoutSQL()) << "the view model holds the diagram's layout";
  // The layout is looked up by the database's name, which for qb.db is "qb".
  EXPECT_EQ(ViewModel->MetadataList()->GetLayout(QStringLiteral("qb")), model->Layout());

  ASSERT_TRUE(Execute(Cmd::acBuildSQL));
  TQuenlorSQLViewModel* built = ViewModel->SelectedSQLTab();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->SQL(), model->SQL());
  QStringList expected, actual;
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  database->GetValues(cStatement, expected);
  // Trimming comes first so that chop takes the character closing the statement and not a trailing
  // line break. The built text may be worded differently from cStatement, so the values each
  // returns are compared, order included.
  QString text = model->SQL().trimmed();
  text.chop(1);
  database->GetValues(text, actual);
  EXPECT_EQ(actual, expected);

  ASSERT_TRUE(Execute(Cmd::acBuildAndExecuteSQL));
  TQuenlorSQLViewModel* ran = ViewModel->SelectedSQLTab();
  // Each build has to open a tab of its own; reusing the earlier one would overwrite what the user
  // has there.
  ASSERT_NE(ran, built);
  ASSERT_TRUE(WaitFor([&] { return ran->DataSet() && ran->DataSet()->Active(); }));
  // x > 1 keeps t1 rows 2 and 3. Row 2 joins one t2 row ('c') and row 3 joins two ('b' and 'd'),
  // which makes three records.
  EXPECT_EQ(ran->DataSet()->RecordCount(), 3);
}

// A sort chosen with the mouse in the Sort Type column's list is taken at once: the built statement
// sorts by it (the list taking the focus while open does not close the cell first).
TEST_F(QueryBuilderTabTest, ASortTypeChosenWithTheMouseIsTaken) {
  TQuenlorQueryBuilderView* view = EditInQueryBuilder(MakeDatabase(FDir, QStringLiteral("sort.db")));
  ASSERT_NE(view, nullptr);
  QTableWidget* grid = view->QueryBuilder()->Grid();
  const QModelIndex cell = grid->model()->index(0, TDroqQueryBuilder::gcSortType);
  // visualRect gives a usable place to click only for a cell that is scrolled into view.
  grid->scrollTo(cell);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(cell).center());
  // The single click makes the cell current; the double click then opens its editor, a combo box
  // created as a child of the viewport.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(cell).center());
  QComboBox* combo = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (combo = grid->viewport()->findChild<QComboBox*>()) != nullptr; }));
  const int row = combo->findText(QStringLiteral("Descending"));
  ASSERT_GE(row, 0);
  // The user opens the box's list and clicks the choice in it.
  QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier, combo->rect().center());
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
  // The rectangle is in the coordinates of the list's viewport, so the mouse events below go to
  // the viewport and not to the list itself.
  const QRect item = list->visualRect(list->model()->index(row, 0));
  QTest::mouseMove(list->viewport(), item.center());
  QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  ASSERT_TRUE(WaitFor([&] { return grid->item(0, TDroqQueryBuilder::gcSortType)->text() == u"Descending"; }));
  // The cell's text and the query behind it are checked separately. value(0) yields a default row
  // if Rows is empty, so polling cannot index out of range.
  EXPECT_TRUE(WaitFor([&] { return view->QueryBuilder()->Query().Rows.value(0).SortType == qbsDescending; }));
  EXPECT_TRUE(view->QueryBuilder()->SQL().contains(QStringLiteral("DESC"))) << qPrintable(view->QueryBuilder()->SQL());
}

TEST_F(QueryBuilderTabTest, SwitchingDatabasesSwapsTheDiagramAndBackRestoresIt) {
  TQuenlorQueryBuilderView* view = EditInQueryBuilder(MakeDatabase(FDir, QStringLiteral("first.db")));
  ASSERT_NE(view, nullptr);
  TMetadataList* list = ViewModel->MetadataList();
  TDLSQLiteMetadata* first = list->CurrentMetadata();
  ViewModel->DatabaseCommands()->OpenDatabase(MakeDatabase(FDir, QStringLiteral("second.db")));
  ASSERT_NE(list->CurrentMetadata(), first);
  ASSERT_TRUE(WaitFor([&] { return !view->LayoutPending(); }));
  // The second file has the same tables as the first, so an empty diagram shows that layouts
  // belong to a database and not to a schema.
  EXPECT_TRUE(view->QueryBuilder()->Query().IsEmpty()) << "a database without a layout";
  // With nothing in the diagram there is no statement to build, so the command must not be
  // offered.
  EXPECT_FALSE(Execute(Cmd::acBuildSQL));
  list->SetCurrentMetadata(first);
  ASSERT_TRUE(WaitFor([&] { return !view->LayoutPending(); }));
  EXPECT_EQ(view->QueryBuilder()->Query().Sources.size(), 2);
}

// Runs in the child process that ScreenshotUnderXvfb starts, which supplies the database and the
// picture's file name through the environment.
TEST_F(QueryBuilderTabTest, DISABLED_Screenshot) {
  TQuenlorQueryBuilderView* view = EditInQueryBuilder(qEnvironmentVariable("DROQ_QUERY_BUILDER_DATABASE"));
  ASSERT_NE(view, nullptr);
  Panel->Form()->resize(1100, 760);
  // The condition is never met, so this is a plain 300 ms pause for the resized window to settle
  // before it is grabbed.
  WaitFor([] { return false; }, 300);
  ASSERT_EQ(view->QueryBuilder()->Query().Sources.size(), 2);
  const QImage picture = Panel->Form()->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
}

TEST_F(QueryBuilderTabTest, ScreenshotUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  const QString picture = ScreenshotFileName(QStringLiteral("query-builder-tab.png"));
  // A picture left by an earlier run would satisfy the check at the end even if the child wrote
  // nothing.
  QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Makes the child draw on the X server that xvfb-run provides, whatever platform this process
  // uses.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), picture);
  environment.insert(QStringLiteral("DROQ_QUERY_BUILDER_DATABASE"), MakeDatabase(FDir, QStringLiteral("shot.db")));
  QString output;
  // GoogleTest skips names starting with DISABLED_ even when a filter selects them, hence the
  // extra flag. The child also gets a data directory of its own inside FDir.
  const int code = RunChild(QStringLiteral("QueryBuilderTabTest.DISABLED_Screenshot"),
                            {QStringLiteral("--gtest_also_run_disabled_tests")}, FDir.filePath(QStringLiteral("data")),
                            output, environment, xvfb);
  EXPECT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(QFile::exists(picture));
}

class QueryBuilderSessionTest : public SessionTest {};

TEST_F(QueryBuilderSessionTest, TheBuildersLayoutComesBackAfterARestart) {
  // Has to be set before the restart, which otherwise would have no database to reopen and so no
  // layout to show.
  Settings()->SetRememberOpenDatabases(true);
  Start();
  // This is the fixture's own one-argument MakeDatabase, not the function at the top.
  const QString file = MakeDatabase(QStringLiteral("kept.db"));
  Model->DatabaseCommands()->OpenDatabase(file);
  TQuenlorQueryBuilderViewModel* builder = Model->SQLCommands()->OpenQueryBuilder();
  ASSERT_NE(builder, nullptr);
  // The layout set below is kept for the builder's current database, so it must already be the one
  // just opened.
  ASSERT_EQ(builder->CurrentMetadata(), Model->MetadataList()->CurrentMetadata());
  const QString layout = QStringLiteral("<QueryBuilderLayout version=\"1\"><Source table=\"t\" x=\"20\" y=\"20\"/>"
                                        "</QueryBuilderLayout>");
  builder->SetLayout(layout);
  Restart();
  ASSERT_EQ(Aliases(), QStringList{QStringLiteral("kept")});
  // The builder is fetched again because the earlier pointer came from the session before the
  // restart.
  builder = Model->SQLCommands()->OpenQueryBuilder();
  ASSERT_NE(builder, nullptr);
  EXPECT_EQ(builder->Layout(), layout);
}

} // namespace
