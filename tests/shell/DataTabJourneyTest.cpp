// Roads through the data tab of the program's window where the grid meets what the file holds: a
// table too wide for a plain row condition, a large picture beside the edited row, a rollback of the
// user's own transaction, a filter left behind by another table. Driven with mouse and key events on
// the window's widgets; the file is read through a connection of its own.

#include "CommandIds.h"
#include "DBNavigator.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "DialogAnswers.h"
#include "MainWindowFixtures.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLiteDBGrid.h"
#include "SchemaTreeView.h"
#include "SessionFixtures.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "ViewForm.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

class DataTabJourneyTest : public MainWindowTest {
protected:
  // Copies the database the script makes into the test's folder.
  QString MakeDatabase(const QString& Script) {
    const QString file = FDir.filePath(QStringLiteral("journey.db"));
    TTempDatabase maker;
    maker.Exec(Script);
    return QFile::copy(maker.FileName(), file) ? file : QString();
  }

  // Starts the window on the file, the window active (a rollback or a change shows by itself only in
  // the active window), then clicks the table in the tree and the Data tab.
  void OpenTable(const QString& File, const QString& Table) {
    ASSERT_FALSE(File.isEmpty());
    FFile = File;
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    ASSERT_TRUE(ViewModel);
    Panel->Form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    ViewModel->DatabaseCommands()->OpenDatabase(File);
    SelectTableInTree(Table);
    ShowDataTab(FView);
  }

  // Waits for the chosen table's rows; without a window manager the window may not be the active
  // one, and the tab then opens the table at the user's Refresh.
  void ShowRows(const std::function<bool()>& Ready) {
    const auto shown = [&] { return Grid()->DataSet()->Active() && Ready(); };
    if (!WaitFor(shown, 2000)) {
      QTest::mouseClick(FView->RefreshButton(), Qt::LeftButton);
      ASSERT_TRUE(WaitFor(shown));
    }
  }

  TSQLiteDBGrid* Grid() const { return FView->Grid(); }
  TDroqGridDBTableView* View() const { return Grid()->View(); }
  int Column(const char* Field) const {
    for (int i = 0; i < View()->ColumnCount(); ++i)
      if (View()->Columns(i)->FieldName() == QLatin1String(Field))
        return i;
    return -1;
  }
  void ClickCell(int Row, const char* Field) {
    const QModelIndex cell = View()->model()->index(Row, Column(Field));
    ASSERT_TRUE(cell.isValid());
    View()->scrollTo(cell);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, View()->visualRect(cell).center());
  }
  QWidget* OpenEditor() const { return View()->indexWidget(View()->currentIndex()); }
  // Clicks the cell, opens its editor, replaces its text with Text and presses Enter.
  void TypeIntoCell(int Row, const char* Field, const QString& Text) {
    ClickCell(Row, Field);
    if (!OpenEditor())
      QTest::keyClick(View(), Qt::Key_F2);
    ASSERT_TRUE(WaitFor([this] { return OpenEditor() != nullptr; }));
    QTest::keyClick(OpenEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(OpenEditor(), Text);
    QTest::keyClick(OpenEditor(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  }
  QString Cell(int Row, const char* Field) const {
    return View()->model()->index(Row, Column(Field)).data().toString();
  }
  QStringList FileRows(const QString& SQL) const { return FileColumn(FFile, SQL); }

  QTemporaryDir FDir;
  QString FFile;
  TQuenlorDataView* FView = nullptr;
};

// Another program holds the file while the user opens a table: where the rows would be, the tab says
// that the table cannot be read now, with no box; once the other program lets go, the rows come.
TEST_F(DataTabJourneyTest, ALockedTableSaysSoWhereItsRowsWouldBeAndIsReadAgain) {
  FFile = MakeDatabase(QStringLiteral("create table t(a); insert into t values (1), (2);"));
  ASSERT_FALSE(FFile.isEmpty());
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  Panel->Form()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  ViewModel->DatabaseCommands()->OpenDatabase(FFile);
  ViewModel->MetadataList()->CurrentMetadata()->Database()->Execute(QStringLiteral("pragma busy_timeout = 100"));
  TDLSQLiteDatabase other;
  other.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  other.SetFileName(FFile);
  other.Open();
  other.Execute(QStringLiteral("begin exclusive; insert into t values (3);"));
  TDialogAnswers answers;
  SelectTableInTree(QStringLiteral("t"));
  ClickMainTab(QStringLiteral("Data"));
  ASSERT_TRUE(WaitFor([&] {
    for (TQuenlorDataView* view : Panel->Form()->findChildren<TQuenlorDataView*>())
      if (view->isVisible())
        FView = view;
    return FView != nullptr;
  }));
  const auto saysLocked = [&] {
    return FView->UnreadableLabel()->isVisible() && FView->UnreadableLabel()->text().contains(QStringLiteral("locked"));
  };
  if (!WaitFor(saysLocked, 2000))
    QTest::mouseClick(FView->RefreshButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor(saysLocked)) << qPrintable(FView->UnreadableLabel()->text());
  EXPECT_FALSE(Grid()->DataSet()->Active());
  other.Execute(QStringLiteral("rollback;"));
  ShowRows([&] { return View()->model()->rowCount() == 2; });
  EXPECT_FALSE(FView->UnreadableLabel()->isVisible());
  EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
}

// A table of a thousand columns: a cell typed and posted is saved, in a rowid table and in a table
// keyed by its primary key alone, and the other row stays as it was.
class WideTableJourneyTest : public DataTabJourneyTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WideTableJourneyTest, ACellOfAThousandColumnTableIsSaved) {
  QStringList columns;
  for (int i = 1; i <= 1000; ++i)
    columns << QStringLiteral("c%1 text").arg(i);
  const QString script = QStringLiteral("create table w(id integer not null primary key, %1)%2;"
                                        "insert into w(id, c1, c500, c1000) values (1, 'a', 'm', 'z'), (2, 'b', 'n', 'y');")
                             .arg(columns.join(QStringLiteral(", ")), QLatin1String(GetParam()));
  OpenTable(MakeDatabase(script), QStringLiteral("w"));
  ASSERT_EQ(View()->model()->rowCount(), 2);
  TypeIntoCell(0, "c1", QStringLiteral("typed"));
  EXPECT_EQ(FileRows(QStringLiteral("select id || ',' || c1 || ',' || c500 || ',' || c1000 from w order by id")),
            QStringList({QStringLiteral("1,typed,m,z"), QStringLiteral("2,b,n,y")}));
  // The last column is written the same way.
  TypeIntoCell(1, "c1000", QStringLiteral("last"));
  EXPECT_EQ(FileRows(QStringLiteral("select id || ',' || c1 || ',' || c500 || ',' || c1000 from w order by id")),
            QStringList({QStringLiteral("1,typed,m,z"), QStringLiteral("2,b,n,last")}));
}

INSTANTIATE_TEST_SUITE_P(Keys, WideTableJourneyTest, ::testing::Values("", " without rowid"));

// A picture too large to be loaded with the rows (over the 100,000 bytes of the default limit) beside
// the edited cell: the edit is saved without a word, the picture stays byte for byte, and the grid
// keeps painting the picture's cell as its placeholder.
struct TBlobCase {
  const char* Name;
  int Row; // the row edited: 0 holds the large picture, 1 is its neighbour
};

class BigBlobJourneyTest : public DataTabJourneyTest, public ::testing::WithParamInterface<TBlobCase> {
protected:
  // A PNG of noise, which does not compress: about 190,000 bytes.
  static QByteArray LargePicture() {
    QImage image(250, 250, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
};

TEST_P(BigBlobJourneyTest, AnEditBesideALargePictureIsSaved) {
  const QByteArray picture = LargePicture();
  ASSERT_GT(picture.size(), 150000);
  const QString script = QStringLiteral("create table p(id integer primary key, name text, b blob);"
                                        "insert into p values (1, 'camera', x'%1'), (2, 'lens', x'0102');")
                             .arg(QString::fromLatin1(picture.toHex()));
  OpenTable(MakeDatabase(script), QStringLiteral("p"));
  ASSERT_EQ(View()->model()->rowCount(), 2);
  {
    // Whatever the grid reports is collected here, and fails the test when this block ends.
    TCollectedReports reports;
    TypeIntoCell(GetParam().Row, "name", QStringLiteral("edited"));
    // Every row painted again while nothing is being edited, then while a cell is.
    View()->viewport()->repaint();
    ClickCell(1 - GetParam().Row, "name");
    QTest::keyClick(View(), Qt::Key_F2);
    ASSERT_TRUE(WaitFor([this] { return OpenEditor() != nullptr; }));
    QTest::keyClicks(OpenEditor(), QStringLiteral("x"));
    View()->viewport()->repaint();
    QTest::keyClick(OpenEditor(), Qt::Key_Escape);
    QTest::keyClick(View(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
    EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'\n'));
  }
  const QStringList names = FileRows(QStringLiteral("select name from p order by id"));
  EXPECT_EQ(names, GetParam().Row == 0 ? QStringList({QStringLiteral("edited"), QStringLiteral("lens")})
                                       : QStringList({QStringLiteral("camera"), QStringLiteral("edited")}));
  EXPECT_EQ(FileRows(QStringLiteral("select hex(b) from p where id = 1")),
            QStringList{QString::fromLatin1(picture.toHex().toUpper())});
  EXPECT_EQ(FileRows(QStringLiteral("select hex(b) from p where id = 2")), QStringList{QStringLiteral("0102")});
}

INSTANTIATE_TEST_SUITE_P(Rows, BigBlobJourneyTest,
                         ::testing::Values(TBlobCase{"ThePicturesOwnRow", 0}, TBlobCase{"TheRowBeside", 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Transaction > Rollback undoes a value posted in the user's transaction: the grid shows what the
// file holds again, without a refresh asked for, and the next edit of that row is saved.
TEST_F(DataTabJourneyTest, RollbackShowsTheRolledBackValuesAgain) {
  OpenTable(MakeDatabase(QStringLiteral("create table t(id integer primary key, x integer);"
                                        "insert into t values (1, 1), (2, 5);")),
            QStringLiteral("t"));
  TMenuAction* begin = WindowAction(Cmd::acBeginTransaction);
  TMenuAction* rollback = WindowAction(Cmd::acRollback);
  ASSERT_TRUE(begin && rollback);
  ASSERT_TRUE(WaitFor([begin] { return begin->isEnabled(); }));
  begin->trigger();
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  ASSERT_TRUE(database->GetInTransaction());
  TypeIntoCell(0, "x", QStringLiteral("2"));
  ASSERT_EQ(Cell(0, "x"), QStringLiteral("2"));
  ASSERT_TRUE(WaitFor([rollback] { return rollback->isEnabled(); }));
  rollback->trigger();
  ASSERT_FALSE(database->GetInTransaction());
  EXPECT_TRUE(WaitFor([this] { return Cell(0, "x") == QStringLiteral("1"); })) << qPrintable(Cell(0, "x"));
  EXPECT_EQ(FileRows(QStringLiteral("select x from t order by id")), QStringList({QStringLiteral("1"), QStringLiteral("5")}));

  TCollectedReports reports;
  TypeIntoCell(0, "x", QStringLiteral("3"));
  EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'\n'));
  EXPECT_EQ(FileRows(QStringLiteral("select x from t order by id")), QStringList({QStringLiteral("3"), QStringLiteral("5")}));
}

// The filter shown is the filter applied: a filter typed on one table is gone from the filter row and
// the filter box when another table is chosen, and when the first one is chosen again all its rows
// show under an empty filter.
TEST_F(DataTabJourneyTest, AFilterGoesWithTheTableItWasTypedFor) {
  OpenTable(MakeDatabase(QStringLiteral("create table orders(id integer primary key, status text);"
                                        "insert into orders values (1, 'new'), (2, 'old'), (3, 'new'), (4, 'sent');"
                                        "create table t(id integer primary key, name text);"
                                        "insert into t values (1, 'one'), (2, 'two');")),
            QStringLiteral("orders"));
  QLineEdit* filter = View()->Header()->FilterEditor(Column("status"));
  ASSERT_NE(filter, nullptr);
  filter->setFocus();
  QTest::keyClicks(filter, QStringLiteral("new"));
  QTest::keyClick(filter, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 2; }));
  auto* filterBox = Grid()->findChild<QWidget*>(QStringLiteral("FilterBox"));
  ASSERT_NE(filterBox, nullptr);
  auto* box = filterBox->findChild<QLabel*>();
  auto* active = filterBox->findChild<QCheckBox*>();
  ASSERT_TRUE(box && active);
  EXPECT_EQ(box->text(), QStringLiteral("[status] = 'new'"));

  SelectTableInTree(QStringLiteral("t"));
  ShowRows([this] { return Column("name") >= 0; });
  EXPECT_TRUE(WaitFor([box] { return box->text().isEmpty(); })) << qPrintable(box->text());
  EXPECT_TRUE(Grid()->DataController()->Filter()->IsEmpty());
  EXPECT_EQ(View()->model()->rowCount(), 2);
  {
    // Ticking the box has nothing left to apply to the other table's columns.
    TCollectedReports reports;
    active->click();
    active->click();
    EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'\n'));
  }

  SelectTableInTree(QStringLiteral("orders"));
  ShowRows([this] { return Column("status") >= 0; });
  EXPECT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 4; }));
  EXPECT_TRUE(box->text().isEmpty()) << qPrintable(box->text());
  QLineEdit* again = View()->Header()->FilterEditor(Column("status"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->text(), QString());
}

// Ctrl+End on a table of many rows shows its last row, its value as the file holds it, and the rows
// above it; Ctrl+Home goes back to the first.
TEST_F(DataTabJourneyTest, CtrlEndShowsTheLastRow) {
  OpenTable(MakeDatabase(QStringLiteral("create table big(id integer primary key, name text);"
                                        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000) "
                                        "insert into big select i, 'name ' || i from n;")),
            QStringLiteral("big"));
  ShowRows([this] { return Column("name") >= 0; });
  ClickCell(0, "name");
  QTest::keyClick(View(), Qt::Key_End, Qt::ControlModifier);
  const QStringList last = FileRows(QStringLiteral("select count(*) || ',' || max(name) from big where id = (select max(id) from big)"));
  ASSERT_EQ(last, QStringList{QStringLiteral("1,name 30000")});
  ASSERT_TRUE(WaitFor([this] { return View()->currentIndex().row() == 29999; })) << View()->currentIndex().row();
  EXPECT_EQ(View()->model()->rowCount(), 30000);
  EXPECT_EQ(Cell(29999, "name"), QStringLiteral("name 30000"));
  EXPECT_EQ(Cell(29990, "name"), QStringLiteral("name 29991"));
  EXPECT_EQ(Grid()->DataSet()->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("name 30000"));
  // Shown, not only current: the last row's cell is inside the viewport.
  const QRect shown = View()->visualRect(View()->model()->index(29999, Column("name")));
  EXPECT_TRUE(View()->viewport()->rect().intersects(shown));
  QTest::keyClick(View(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([this] { return View()->currentIndex().row() == 0; }));
  EXPECT_EQ(Cell(0, "name"), QStringLiteral("name 1"));
}

// Ctrl+End on a view whose rows never end: the count runs until the user stops it with the data tab's
// Stop Query; the window answers meanwhile, the cursor stays on its row, and the grid goes on showing
// and moving through the rows it has, without running the jump again.
TEST_F(DataTabJourneyTest, AStoppedCtrlEndLeavesTheGridUsable) {
  OpenTable(MakeDatabase(QStringLiteral("create table t(id integer primary key);"
                                        "create view endless as with recursive c(x) as (select 1 union all select x + 1 from c) "
                                        "select x from c;")),
            QStringLiteral("endless"));
  ShowRows([this] { return Column("x") >= 0; });
  EXPECT_FALSE(FView->StopButton()->isVisible());
  ClickCell(2, "x");
  ASSERT_EQ(View()->currentIndex().row(), 2);
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
  {
    TButtonPresser user(FView->StopButton(), [this] { return FView->StopButton()->isVisible(); });
    QTest::keyClick(View(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(user.Pressed);
  }
  ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
  EXPECT_FALSE(FView->StopButton()->isVisible());
  EXPECT_EQ(View()->currentIndex().row(), 2);
  EXPECT_EQ(Grid()->DataSet()->FieldByName(QStringLiteral("x"))->AsInteger(), 3);
  // The grid goes on: a step down, a page of rows, and back to the first; no Stop is offered again.
  TButtonPresser watcher(FView->StopButton(), [this] { return FView->StopButton()->isVisible(); });
  QTest::keyClick(View(), Qt::Key_Down);
  EXPECT_TRUE(WaitFor([this] { return View()->currentIndex().row() == 3; }));
  EXPECT_EQ(Grid()->DataSet()->FieldByName(QStringLiteral("x"))->AsInteger(), 4);
  EXPECT_EQ(Cell(100, "x"), QStringLiteral("101"));
  QTest::keyClick(View(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([this] { return View()->currentIndex().row() == 0; }));
  EXPECT_EQ(Cell(0, "x"), QStringLiteral("1"));
  EXPECT_FALSE(watcher.Pressed);
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
}

// A header sort the user stops: the rows keep their order and the cursor its row, the header shows no
// order, and a value typed then is written to the row it was typed into, with no row added.
TEST_F(DataTabJourneyTest, AStoppedHeaderSortLeavesTheRowsEditable) {
  // Sorting by k works out a long text for every row: the sort lasts well past the moment Stop is
  // offered, while a window of rows reads at once.
  OpenTable(MakeDatabase(QStringLiteral(
                "create table t(id integer primary key, name text, "
                "k integer generated always as (length(printf('%.*c', 20000 + id % 7, 'x'))) virtual);"
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 80000) "
                "insert into t(id, name) select i, 'n' || i from n;")),
            QStringLiteral("t"));
  ShowRows([this] { return Column("k") >= 0 && Cell(0, "name") == QStringLiteral("n1"); });
  ClickCell(2, "name");
  ASSERT_EQ(View()->currentIndex().row(), 2);
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
  {
    TButtonPresser user(FView->StopButton(), [this] { return FView->StopButton()->isVisible(); });
    TDroqGridHeader* header = View()->Header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(Column("k")) + 6, 4));
    EXPECT_TRUE(WaitFor([&] { return user.Pressed && !FView->StopButton()->isVisible(); }));
  }
  ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
  EXPECT_TRUE(Grid()->OrderClause().isEmpty()) << qPrintable(Grid()->OrderClause());
  EXPECT_EQ(View()->currentIndex().row(), 2);
  EXPECT_EQ(Cell(0, "name"), QStringLiteral("n1"));
  EXPECT_EQ(Cell(2, "name"), QStringLiteral("n3"));
  EXPECT_EQ(Grid()->DataSet()->RecNo(), 3);
  TypeIntoCell(2, "name", QStringLiteral("edited"));
  EXPECT_EQ(FileRows(QStringLiteral("select name from t where id = 3")), QStringList{QStringLiteral("edited")});
  EXPECT_EQ(FileRows(QStringLiteral("select count(*) from t")), QStringList{QStringLiteral("80000")});
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
}

} // namespace
