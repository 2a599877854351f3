/*
 * Tests a query builder view against SQLite databases created on disk for each test. The fixture
 * makes two small files, points the global test settings at its own settings object and opens both
 * files through a metadata list; a test then gives a view one database and reads the outcome from
 * the builder inside it. New metadata or a new layout is applied by a queued refresh, so tests
 * call Settle before reading the diagram, while edits through the builder and SQL loaded into the
 * view are checked at once.
 */
#include "QueryBuilderView.h"

#include "BaseSettings.h"
#include "EditorTestSettings.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class QueryBuilderViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ProcessEngine();
    // The global is a bare pointer to a member of this fixture. It is set before a test makes its
    // view or builder, and TearDown clears it before the member dies.
    GEditorTestSettings = &Settings;
    Settings.SetDefaults();
    List = std::make_unique<TMetadataList>();
    for (const char* name : {"one", "two"}) {
      const QString file = FDir.filePath(QString::fromUtf8(name) + QStringLiteral(".db"));
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(ProcessEngine());
      maker.SetFileName(file);
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      // Both files get the same schema, two tables and one view, so either database starts with
      // three metadata objects.
      maker.Execute(QStringLiteral("create table t1(id integer primary key, x); create table t2(id, t1_id, y);"
                                   "create view v as select 1 as c;"));
      List->OpenDatabase(file, QString::fromUtf8(name), false, QByteArray());
    }
  }
  // A test's view is a local and is gone by now. The list is freed while the global still points
  // at the settings. googletest also runs this after a failed assertion in SetUp, when the list
  // may still be null.
  void TearDown() override {
    List.reset();
    GEditorTestSettings = nullptr;
  }
  TDLSQLiteMetadata* Database(const char* alias) const { return List->FindAlias(QString::fromUtf8(alias)); }
  // Runs the queued refresh.
  static bool Settle(TQuenlorQueryBuilderView& view) {
    // The result of the wait is passed on, so callers assert on it instead of reading a diagram
    // whose refresh is still pending.
    return WaitFor([&] { return !view.LayoutPending(); });
  }
  // Builds the menu anew on each call and leaves separators out, so a position in this list need
  // not be the index in the menu's own actions().
  static QStringList PopupItems(TDroqQueryBuilder* builder) {
    QStringList texts;
    for (QAction* action : builder->BuildPopupMenu(QPointF(-500, -500))->actions())
      if (!action->isSeparator())
        texts.append(action->text());
    return texts;
  }

  QTemporaryDir FDir;
  TQuenlorBaseSettings Settings;
  std::unique_ptr<TMetadataList> List;
};

TEST_F(QueryBuilderViewTest, TheBuilderFollowsTheDatabaseAndItsLayoutAndAnnouncesOnlyTheUsersChanges) {
  TQuenlorQueryBuilderView view(nullptr);
  TDroqQueryBuilder* builder = view.QueryBuilder();
  int layoutChanges = 0;
  QObject::connect(&view, &TQuenlorQueryBuilderView::OnLayoutChange, [&] { ++layoutChanges; });
  view.SetCurrentMetadata(Database("one"));
  ASSERT_TRUE(Settle(view));
  // The three objects are t1, t2 and v. The tree keeps tables under its first item and views under
  // its second.
  EXPECT_EQ(builder->MetadataObjects().size(), 3);
  EXPECT_EQ(builder->ObjectList()->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(builder->ObjectList()->topLevelItem(1)->child(0)->text(0), u"v");

  // The user's work: a box, two ticks, a join.
  const int t1 = builder->AddObject({QString(), "t1"});
  const int t2 = builder->AddObject({QString(), "t2"});
  builder->SetColumnChecked(t1, "x", true);
  builder->SetColumnChecked(t2, "y", true);
  ASSERT_TRUE(builder->AddJoin(t1, "id", t2, "t1_id"));
  // Two boxes, two ticks and one join make five announcements, so neither setting the database nor
  // the refresh that followed was announced.
  EXPECT_EQ(layoutChanges, 5);
  EXPECT_EQ(view.Layout(), builder->LayoutSQL());
  EXPECT_TRUE(view.SQL().contains(u"INNER JOIN [t2] ON [t1].[id] = [t2].[t1_id]")) << qPrintable(view.SQL());
  // The scene: two boxes, the join line from a row of one box to a row of the other.
  QList<QGraphicsLineItem*> lines;
  for (QGraphicsItem* item : builder->Scene()->items())
    if (auto* line = dynamic_cast<QGraphicsLineItem*>(item))
      lines.append(line);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0]->line().p1(), builder->ColumnAnchor(t1, "id", true));
  EXPECT_EQ(lines[0]->line().p2(), builder->ColumnAnchor(t2, "t1_id", false));
  // Two ticked columns give three grid rows, one more than the ticks.
  EXPECT_EQ(builder->Grid()->rowCount(), 3);

  // These two settings change how the SQL is written, not the query: the same join is expected
  // again, now in double quotes and lower-case keywords.
  view.SetQuoteChars(qcDoubleQuotes);
  view.SetCapitalization(cpLowerCase);
  EXPECT_TRUE(view.SQL().contains(u"inner join \"t2\" on \"t1\".\"id\" = \"t2\".\"t1_id\"")) << qPrintable(view.SQL());

  // A layout from elsewhere (the view model) is applied by a refresh and announced back unchanged.
  const QString first = view.Layout();
  // The diagram is emptied first, so the second SetLayout has to rebuild both boxes from the text
  // alone. Getting the identical text back shows that reading and writing a layout agree for this
  // query.
  view.SetLayout(QString());
  ASSERT_TRUE(Settle(view));
  EXPECT_TRUE(builder->Query().IsEmpty());
  view.SetLayout(first);
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(builder->Query().Sources.size(), 2);
  EXPECT_EQ(builder->LayoutSQL(), first);
}

TEST_F(QueryBuilderViewTest, ALayoutThatDoesNotReadLeavesTheDiagramEmptyAndIsKeptUntilTheUserChangesIt) {
  TQuenlorQueryBuilderView view(nullptr);
  view.SetCurrentMetadata(Database("one"));
  // Table t1 does exist in the database, so the refusal comes from the form of this text and not
  // from an unknown name.
  const QString foreign = QStringLiteral("<SQL><Tables><Table name=\"t1\"/></Tables></SQL>");
  view.SetLayout(foreign);
  ASSERT_TRUE(Settle(view));
  TDroqQueryBuilder* builder = view.QueryBuilder();
  EXPECT_TRUE(builder->Query().IsEmpty());
  EXPECT_FALSE(builder->Note().isEmpty());
  // View and builder both hand the refused text back verbatim although the query is empty, so a
  // caller that reads the layout without an edit loses nothing.
  EXPECT_EQ(view.Layout(), foreign);
  EXPECT_EQ(builder->LayoutSQL(), foreign);
  builder->AddObject({QString(), "t1"});
  EXPECT_NE(view.Layout(), foreign);
  EXPECT_TRUE(builder->Note().isEmpty());
}

TEST_F(QueryBuilderViewTest, OnlyAModifiedRefreshOfTheCurrentDatabaseRebuilds) {
  TQuenlorQueryBuilderView view(nullptr);
  view.SetCurrentMetadata(Database("one"));
  ASSERT_TRUE(Settle(view));
  // The schema really changes here, but in the database the view does not show, so the
  // notification below must queue nothing.
  Database("two")->Database()->Execute(QStringLiteral("create table more(a)"));
  if (!Database("two")->Modified())
    Database("two")->Refresh();
  view.MetadataAfterRefresh(Database("two"));
  EXPECT_FALSE(view.LayoutPending());
  // The opposite case: the right database, but a refresh that found nothing new.
  Database("one")->Refresh();
  ASSERT_FALSE(Database("one")->Modified());
  view.MetadataAfterRefresh(Database("one"));
  EXPECT_FALSE(view.LayoutPending());
  Database("one")->Database()->Execute(QStringLiteral("create table more(a)"));
  // Execute may already have led to Modified being set. A refresh without changes leaves the flag
  // false, as the step above shows, so an unconditional second refresh could clear the state this
  // test needs.
  if (!Database("one")->Modified())
    Database("one")->Refresh();
  ASSERT_TRUE(Database("one")->Modified());
  view.MetadataAfterRefresh(Database("one"));
  EXPECT_TRUE(view.LayoutPending());
  ASSERT_TRUE(Settle(view));
  // The fourth object is the new table, next to t1, t2 and v.
  EXPECT_EQ(view.QueryBuilder()->MetadataObjects().size(), 4);
}

TEST_F(QueryBuilderViewTest, ThePopupHasTheTabsItemsOnlyWithADatabaseAndTheyRunTheCommands) {
  TQuenlorQueryBuilderView view(nullptr);
  QAction build(QStringLiteral("Build SQL"));
  int built = 0;
  QObject::connect(&build, &QAction::triggered, [&] { ++built; });
  view.SetQueryBuilderBuildSQL(&build);
  EXPECT_EQ(PopupItems(view.QueryBuilder()), QStringList());
  view.SetCurrentMetadata(Database("one"));
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(PopupItems(view.QueryBuilder()), (QStringList{"Build SQL", "Build and Execute SQL", "Rearrange layout"}));
  // This index counts separators, unlike the list from PopupItems. Whatever sits at 1 has to run
  // the build action exactly once.
  view.QueryBuilder()->PopupMenu()->actions().at(1)->trigger();
  EXPECT_EQ(built, 1);
  // Without its command the item does nothing.
  view.QueryBuilder()->BuildPopupMenu(QPointF(-500, -500))->actions().at(2)->trigger();
}

TEST_F(QueryBuilderViewTest, LoadedSQLIsShownOrRefusedWithANoteAndTheDiagramKept) {
  TQuenlorQueryBuilderView view(nullptr);
  view.SetCurrentMetadata(Database("one"));
  // There is no Settle after SetCurrentMetadata: the load has to work even while the refresh is
  // still queued.
  view.LoadIntoSQLBuilder(nullptr, QStringLiteral("select `a`.x from `t1` `a` where `a`.x > 1"));
  TDroqQueryBuilder* builder = view.QueryBuilder();
  ASSERT_EQ(builder->Query().Sources.size(), 1);
  // The statement mentions x alone, so id can only have come from the metadata of t1, found
  // through the alias a.
  EXPECT_EQ(builder->Query().Sources[0].Columns, (QStringList{"id", "x"}));
  // The column is the grid row's own, so the condition a.x > 1 leaves just "> 1" in the criteria
  // cell.
  EXPECT_EQ(builder->Grid()->item(0, TDroqQueryBuilder::gcCriteria)->text(), u"> 1");
  // Kept as a copy, so that the refused statement and the refused criterion can both be compared
  // with the state before them.
  const TQueryBuilderQuery before = builder->Query();
  view.LoadIntoSQLBuilder(nullptr, QStringLiteral("select x from t1 union select y from t2"));
  EXPECT_EQ(builder->Query(), before);
  EXPECT_TRUE(builder->Note().contains(u"UNION")) << qPrintable(builder->Note());
  // A criterion typed into the grid that is not one expression is refused, the row kept.
  EXPECT_FALSE(builder->SetRowField(0, TDroqQueryBuilder::gcCriteria, QStringLiteral("1; DROP TABLE t1")));
  EXPECT_EQ(builder->Query(), before);
  EXPECT_TRUE(builder->SetRowField(0, TDroqQueryBuilder::gcCriteria, QStringLiteral("< 9")));
  EXPECT_TRUE(view.SQL().contains(u"WHERE  [a].[x] < 9")) << qPrintable(view.SQL());
}

TEST_F(QueryBuilderViewTest, StoredColumnWidthsLoadANonNumberKeepsTheDefaultANarrowOneIsWidened) {
  // Three cases in one: text that is no number, a number too small for the header, and a usable
  // width. The key with "Conditions" in its name belongs to the gcCriteria column.
  Settings.SetValues(QStringLiteral("QueryBuilder.SelectColumnWidth"), QStringLiteral("abc"));
  Settings.SetValues(QStringLiteral("QueryBuilder.AliasColumnWidth"), QStringLiteral("3"));
  Settings.SetValues(QStringLiteral("QueryBuilder.ConditionsColumnWidth"), QStringLiteral("333"));
  {
    TDroqQueryBuilder builder;
    const QFontMetrics metrics(builder.Grid()->horizontalHeader()->font());
    EXPECT_EQ(builder.ColumnWidthOption(TDroqQueryBuilder::gcOutput),
              std::max(TDroqQueryBuilder::ColumnSpecs()[0].DefaultWidth, metrics.horizontalAdvance("OutputZZ")));
    // The stored 3 is raised to the width of the header text plus two wide letters, so the title
    // stays readable.
    EXPECT_EQ(builder.ColumnWidthOption(TDroqQueryBuilder::gcAlias), metrics.horizontalAdvance("AliasZZ"));
    EXPECT_EQ(builder.ColumnWidthOption(TDroqQueryBuilder::gcCriteria), 333);
    EXPECT_EQ(builder.Grid()->columnWidth(TDroqQueryBuilder::gcCriteria), 333);
    builder.Grid()->setColumnWidth(TDroqQueryBuilder::gcAlias, 123);
  }
  // Read after the builder has been destroyed, so a resized column must have been stored by then
  // at the latest.
  EXPECT_EQ(Settings.GetValues(QStringLiteral("QueryBuilder.AliasColumnWidth")), u"123");
}

} // namespace
