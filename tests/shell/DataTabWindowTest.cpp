// The data tab in the program's window: the selected table's rows in the SQLite grid, with the
// navigator and Refresh above it, and a picture of the tab on a real X server.

#include "Button.h"
#include "BaseSettings.Intf.h"
#include "DataView.h"
#include "DialogAnswers.h"
#include "EngineStandIn.h"
#include "SQLite3.SQLDataSet.h"
#include "MainWindowFixtures.h"
#include "DatabaseCommands.h"
#include "ViewCommands.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "PrepareCounter.h"
#include "SQLite3.Metadata.h"
#include "SQLiteDBGrid.h"
#include "TestSupport.h"
#include "UI.Settings.Intf.h"
#include "GridCellDelegate.h"
#include "ViewForm.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

QString MakeDatabase(const QTemporaryDir& Dir) {
  QImage image(24, 24, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const QString file = Dir.filePath(QStringLiteral("data.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table p(id integer primary key, name text);"
                            "insert into p values (1, 'one'), (2, 'two');"
                            "create table c(id integer primary key, pid integer references p(id), note text, pic blob);"
                            "insert into c values (1, 1, 'first', x'%1'), (2, 2, null, null);")
                 .arg(QString::fromLatin1(png.toHex())));
  QFile::copy(maker.FileName(), file);
  return file;
}

// Counts the passes of the window's repaint that painted the grid's rows or its scroll bars.
class TGridPaintPasses : public QObject {
public:
  explicit TGridPaintPasses(TDataGrid* Grid) : FGrid(Grid) { QCoreApplication::instance()->installEventFilter(this); }
  ~TGridPaintPasses() override { QCoreApplication::instance()->removeEventFilter(this); }
  int Passes = 0;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::UpdateRequest) {
      ++FPass;
    } else if (Event->type() == QEvent::Paint && FCounted != FPass) {
      QTableView* view = FGrid->View();
      if (Watched == view->viewport() || Watched == view->verticalScrollBar() ||
          Watched == view->horizontalScrollBar()) {
        FCounted = FPass;
        ++Passes;
      }
    }
    return false;
  }

private:
  TDataGrid* FGrid;
  int FPass = 0;
  int FCounted = -1;
};

// Lets what the program queued run out: each round's zero timer fires after the timers queued before
// it and after the posted events, which may post more (a repaint) for the next round.
void RunQueuedWork() {
  for (int round = 0; round < 3; ++round) {
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    ASSERT_TRUE(WaitFor([&fired] { return fired; }));
  }
}

class DataTabWindowTest : public MainWindowTest {
protected:
  // Opens the database, selects its table c and shows the data tab.
  TQuenlorDataView* OpenDataTab(const QString& File) {
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (!ViewModel)
      return nullptr;
    if (std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>()) {
      settings->SetShowEditButtons(true);
      settings->SetShowImages(true);
    }
    ViewModel->DatabaseCommands()->OpenDatabase(File);
    TMetadataList* list = ViewModel->MetadataList();
    TBaseTableInfo* table = nullptr;
    if (!list->CurrentMetadata() || !list->CurrentMetadata()->FindTable(QStringLiteral("c"), table))
      return nullptr;
    list->SetCurrentItem(table);
    ViewModel->ViewCommands()->acViewDataTabExecute(nullptr);
    TQuenlorDataView* view = VisibleView<TQuenlorDataView>();
    // Without a window manager the window may never be the active one, and the model opens only
    // for an active window or the user's Refresh.
    const auto columns = [view] { return view->Grid()->View()->ColumnCount() > 0; };
    if (view && !WaitFor(columns, 2000)) {
      view->RefreshButton()->click();
      WaitFor(columns);
    }
    return view;
  }

  QTemporaryDir FDir;
};

TEST_F(DataTabWindowTest, TheDataTabShowsTheSelectedTablesRows) {
  TQuenlorDataView* view = OpenDataTab(MakeDatabase(FDir));
  ASSERT_NE(view, nullptr);
  TSQLiteDBGrid* grid = view->Grid();
  EXPECT_EQ(grid->DataController()->rowCount(), 2);
  EXPECT_EQ(grid->MetadataList(), ViewModel->MetadataList());
  EXPECT_TRUE(grid->ShowEditButtons());
  TDataSet* ds = grid->DataSet();
  ASSERT_NE(ds, nullptr);
  EXPECT_TRUE(grid->IsForeignKeyField(ds->FieldByName(QStringLiteral("pid"))));
  EXPECT_TRUE(view->RefreshButton()->isVisible());

  // Refresh reads rows written meanwhile.
  ViewModel->MetadataList()->CurrentMetadata()->Database()->Execute(
      QStringLiteral("insert into c values (3, 1, 'third', null)"));
  view->RefreshButton()->click();
  EXPECT_TRUE(WaitFor([grid] { return grid->DataController()->rowCount() == 3; }));
}

// A table's SELECT is prepared once per open: the field definitions come from the statement that
// then reads the rows, which is prepared once more only as rewritten with its key. A refresh reads
// the rows through at most one new statement.
TEST_F(DataTabWindowTest, OpeningAndRefreshingATablePreparesItsSelectOnce) {
  TQuenlorDataView* view = OpenDataTab(MakeDatabase(FDir));
  ASSERT_NE(view, nullptr);
  // Nothing opens by itself: the Refresh button is the only open.
  std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>();
  ASSERT_TRUE(settings);
  settings->SetAutoRefreshData(false);
  TMetadataList* list = ViewModel->MetadataList();
  TDLSQLiteDatabase* database = list->CurrentMetadata()->Database();
  TBaseTableInfo* table = nullptr;
  ASSERT_TRUE(list->CurrentMetadata()->FindTable(QStringLiteral("p"), table));
  list->SetCurrentItem(table);
  TSQLiteDBGrid* grid = view->Grid();
  ASSERT_TRUE(WaitFor([grid] { return !grid->DataSet()->Active(); }));

  TPrepareCounter prepares(database->GetSQLite3Driver(), database->Handle());
  const QRegularExpression select(QStringLiteral("^select .* from [\"\\[]?p[\"\\]]?(\\s|$)"),
                                  QRegularExpression::CaseInsensitiveOption);
  view->RefreshButton()->click();
  ASSERT_TRUE(WaitFor([grid] { return grid->DataSet()->Active() && grid->DataController()->rowCount() == 2; }));
  EXPECT_EQ(grid->DataSet()->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("one"));
  const int opened = prepares.Count(select);
  EXPECT_TRUE(opened >= 1 && opened <= 2) << prepares.Texts(select).join(u'\n').toStdString();

  prepares.Clear();
  database->Execute(QStringLiteral("insert into p values (3, 'three')"));
  view->RefreshButton()->click();
  ASSERT_TRUE(WaitFor([grid] { return grid->DataController()->rowCount() == 3; }));
  EXPECT_LE(prepares.Count(select), 1) << prepares.Texts(select).join(u'\n').toStdString();
}

// A table of 300 rows, more than a screen shows, and an empty one.
QString MakeRowsDatabase(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("rows.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table c(id integer primary key, note text, amount real);"
                            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                            "insert into c select i, 'note ' || i, i * 0.5 from n;"
                            "create table e(id integer primary key);"));
  QFile::copy(maker.FileName(), file);
  return file;
}

// On a loaded machine a status text deferred by the open (the record number) may reach the window
// after its repaint and have it painted once more; that is no paint of the open's own. A double paint
// of the open's own comes every time, so an open that paints once in any of these tries passes.
constexpr int cPaintAttempts = 3;

// The passes of the window's repaint that painted the grid's rows or scroll bars from Open until
// the queued work has run out, once the grid has drawn cells.
int GridPaintPassesOf(TDataGrid* Grid, const std::function<void()>& Open) {
  TGridPaintPasses passes(Grid);
  const int cells = Grid->View()->Delegate()->PaintedCells();
  Open();
  EXPECT_TRUE(WaitFor([Grid, cells] { return Grid->View()->Delegate()->PaintedCells() != cells; }));
  RunQueuedWork();
  EXPECT_TRUE(Grid->View()->verticalScrollBar()->isVisible());
  return passes.Passes;
}

// Opening a table paints the grid once: its column widths, header, filter row and scroll bars are
// settled before the window's repaint, not by another repaint after it. Here the Refresh button
// opens the table chosen while automatic refreshing is off.
TEST_F(DataTabWindowTest, OpeningATablePaintsTheGridOnce) {
  TQuenlorDataView* view = OpenDataTab(MakeRowsDatabase(FDir));
  ASSERT_NE(view, nullptr);
  std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>();
  ASSERT_TRUE(settings);
  settings->SetAutoRefreshData(false);
  TMetadataList* list = ViewModel->MetadataList();
  TBaseTableInfo* other = nullptr;
  TBaseTableInfo* rows = nullptr;
  ASSERT_TRUE(list->CurrentMetadata()->FindTable(QStringLiteral("e"), other));
  ASSERT_TRUE(list->CurrentMetadata()->FindTable(QStringLiteral("c"), rows));
  TSQLiteDBGrid* grid = view->Grid();
  int passes = 0;
  for (int attempt = 0; attempt < cPaintAttempts && passes != 1; ++attempt) {
    list->SetCurrentItem(other);
    list->SetCurrentItem(rows);
    ASSERT_TRUE(WaitFor([grid] { return !grid->DataSet()->Active() && grid->View()->ColumnCount() == 0; }));
    RunQueuedWork();
    passes = GridPaintPassesOf(grid, [view] { QTest::mouseClick(view->RefreshButton(), Qt::LeftButton); });
  }
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(grid->DataController()->rowCount(), 300);
}

// The same when choosing the table opens it (the model's deferred reopen, with the window's repaint
// of the closed grid already queued). The model opens by itself only for the active main window,
// which is the first of its process: the case runs in a process of its own.
TEST_F(DataTabWindowTest, DISABLED_ChoosingATablePaintsTheGridOnceChild) {
  TQuenlorDataView* view = OpenDataTab(MakeRowsDatabase(FDir));
  ASSERT_NE(view, nullptr);
  TSQLiteDBGrid* grid = view->Grid();
  Panel->Form()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  // The model hears of the active window through a focus change.
  grid->View()->setFocus();
  std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>();
  ASSERT_TRUE(settings);
  settings->SetAutoRefreshData(true);
  TMetadataList* list = ViewModel->MetadataList();
  TBaseTableInfo* other = nullptr;
  TBaseTableInfo* rows = nullptr;
  ASSERT_TRUE(list->CurrentMetadata()->FindTable(QStringLiteral("e"), other));
  ASSERT_TRUE(list->CurrentMetadata()->FindTable(QStringLiteral("c"), rows));
  int passes = 0;
  for (int attempt = 0; attempt < cPaintAttempts && passes != 1; ++attempt) {
    list->SetCurrentItem(other);
    ASSERT_TRUE(WaitFor([grid] {
      return grid->DataSet()->Active() && grid->View()->ColumnCount() > 0 && grid->DataController()->rowCount() == 0;
    }));
    RunQueuedWork();
    ASSERT_FALSE(grid->View()->verticalScrollBar()->isVisible());
    passes = GridPaintPassesOf(grid, [list, rows] { list->SetCurrentItem(rows); });
  }
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(grid->DataController()->rowCount(), 300);
}

TEST_F(DataTabWindowTest, ChoosingATablePaintsTheGridOnce) {
  QString output;
  const int code = RunChild(QStringLiteral("DataTabWindowTest.DISABLED_ChoosingATablePaintsTheGridOnceChild"),
                            {QStringLiteral("--gtest_also_run_disabled_tests")}, FDir.filePath(QStringLiteral("data")),
                            output);
  EXPECT_EQ(code, 0) << output.toStdString();
}

TEST_F(DataTabWindowTest, DISABLED_Screenshot) {
  TQuenlorDataView* view = OpenDataTab(qEnvironmentVariable("DROQ_DATA_TAB_DATABASE"));
  ASSERT_NE(view, nullptr);
  Panel->Form()->resize(1024, 700);
  // The key cell of the focused row shows its ellipsis.
  TSQLiteDBGrid* grid = view->Grid();
  int pid = -1;
  for (int i = 0; i < grid->View()->ColumnCount(); ++i)
    if (grid->View()->Columns(i)->FieldName() == QLatin1String("pid"))
      pid = i;
  ASSERT_GE(pid, 0);
  grid->View()->setCurrentIndex(grid->DataController()->index(0, pid));
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(grid->CellProperties(0, pid)->HasButton());
  EXPECT_EQ(grid->CellText(1, pid + 1), QStringLiteral("(null)"));
  const QImage picture = Panel->Form()->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
}

TEST_F(DataTabWindowTest, ScreenshotUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  const QString picture = ScreenshotFileName(QStringLiteral("data-tab.png"));
  QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), picture);
  environment.insert(QStringLiteral("DROQ_DATA_TAB_DATABASE"), MakeDatabase(FDir));
  QString output;
  const int code = RunChild(QStringLiteral("DataTabWindowTest.DISABLED_Screenshot"),
                            {QStringLiteral("--gtest_also_run_disabled_tests")}, FDir.filePath(QStringLiteral("data")),
                            output, environment, xvfb);
  EXPECT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(QFile::exists(picture));
}

} // namespace

TEST_F(DataTabWindowTest, CtrlVPastesTextWhoseLinesEndInABareCR) {
  const QString file = MakeDatabase(FDir);
  TQuenlorDataView* view = OpenDataTab(file);
  ASSERT_NE(view, nullptr);
  TSQLiteDBGrid* grid = view->Grid();
  ASSERT_EQ(grid->DataController()->rowCount(), 2);
  Panel->Form()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  grid->View()->setFocus();
  QCoreApplication::processEvents();

  // Semicolons, a stray quote inside a value and a quoted text that looks like a blob literal, each
  // line ended by a bare CR.
  QGuiApplication::clipboard()->setText(QStringLiteral("id;note\r3;27\" screen\r4;\"x'41'\"\r"));
  TDialogAnswers answers;
  answers.Add([](QWidget* Modal) {
    auto* ok = Modal->findChild<TDroqButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  QTest::keyClick(grid->View(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([grid] { return grid->DataController()->rowCount() == 4; }));
  EXPECT_TRUE(answers.Done());
  EXPECT_EQ(answers.Unexpected, 0);

  // What the file holds, read through a connection of its own.
  TDLSQLiteDatabase check;
  check.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  check.SetFileName(file);
  check.SetConnected(true);
  QStringList notes;
  check.GetValues(QStringLiteral("select id || ':' || quote(note) from c where id > 2 order by id"), notes);
  EXPECT_EQ(notes, (QStringList{"3:'27\" screen'", "4:'x''41'''"}));
}

TEST_F(DataTabWindowTest, CtrlVKeepsUtf8TextsAndBlobLiteralsAsTheyWere) {
  const QString file = MakeDatabase(FDir);
  TQuenlorDataView* view = OpenDataTab(file);
  ASSERT_NE(view, nullptr);
  TSQLiteDBGrid* grid = view->Grid();
  ASSERT_EQ(grid->DataController()->rowCount(), 2);
  Panel->Form()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  grid->View()->setFocus();
  QCoreApplication::processEvents();

  // Blob literals for the text column, UTF-8 texts (one of them a memo) for the blob column.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("id;note;pic\n5;x'00ff';\"M\xc3\xbcller\n\xf0\x9f\x98\x80\"\n"
                                                          "6;x'41';Zo\xc3\xab\n"));
  TDialogAnswers answers;
  answers.Add([](QWidget* Modal) {
    auto* ok = Modal->findChild<TDroqButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  QTest::keyClick(grid->View(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([grid] { return grid->DataController()->rowCount() == 4; }));
  EXPECT_TRUE(answers.Done());

  TDLSQLiteDatabase check;
  check.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  check.SetFileName(file);
  check.SetConnected(true);
  QStringList rows;
  check.GetValues(QStringLiteral("select id || ':' || quote(note) || ':' || quote(pic) from c where id > 2 order by id"),
                  rows);
  // The texts stay texts in the blob column, as the engine keeps a text there.
  EXPECT_EQ(rows, (QStringList{QString::fromUtf8("5:X'00FF':'M\xc3\xbcller\n\xf0\x9f\x98\x80'"),
                               QString::fromUtf8("6:X'41':'Zo\xc3\xab'")}));
}

// The paste began its transaction, and the read right after the begin fails: the paste goes on and
// is committed once, and the window's connection holds no transaction that later edits would pile
// into.
TEST_F(DataTabWindowTest, CtrlVPastesOnceWhenTheReadAfterItsSavepointFails) {
  const QString file = MakeDatabase(FDir);
  TQuenlorDataView* view = OpenDataTab(file);
  ASSERT_NE(view, nullptr);
  TSQLiteDBGrid* grid = view->Grid();
  ASSERT_EQ(grid->DataController()->rowCount(), 2);
  auto* dataSet = dynamic_cast<TDLSQLDataSet*>(grid->DataSet());
  ASSERT_NE(dataSet, nullptr);
  Panel->Form()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  grid->View()->setFocus();
  QCoreApplication::processEvents();

  QGuiApplication::clipboard()->setText(QStringLiteral("id;note\r\n3;pasted\r\n4;again\r\n"));
  TDialogAnswers answers;
  answers.Add([](QWidget* Modal) {
    auto* ok = Modal->findChild<TDroqButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  TStatementTexts texts(driver);
  bool begun = false;
  int failed = 0;
  {
    TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(driver, [&](sqlite3_stmt* S) -> std::optional<int> {
      if (texts.StartsWith(S, "begin immediate")) {
        begun = true;
        return std::nullopt;
      }
      if (!begun || failed > 0)
        return std::nullopt;
      ++failed;
      return SQLITE_IOERR_READ;
    });
    QTest::keyClick(grid->View(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([grid] { return grid->DataController()->rowCount() == 4; }));
  }
  EXPECT_TRUE(answers.Done());
  EXPECT_EQ(answers.Unexpected, 0);
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(dataSet->Database()->GetInTransaction());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select id || ':' || note from c where id > 2 order by id")),
            (QStringList{"3:pasted", "4:again"}));
}

// A text without a line of names: its first line is a row, its columns fill the table's by position,
// a number-shaped text stays as typed in a text column, and a NUL inside a value is kept.
TEST_F(DataTabWindowTest, CtrlVOfRowsWithoutNamesKeepsEveryRowAsTyped) {
  const QString file = MakeDatabase(FDir);
  TQuenlorDataView* view = OpenDataTab(file);
  ASSERT_NE(view, nullptr);
  TSQLiteDBGrid* grid = view->Grid();
  ASSERT_EQ(grid->DataController()->rowCount(), 2);
  Panel->Form()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  grid->View()->setFocus();
  QCoreApplication::processEvents();

  QGuiApplication::clipboard()->setText(QStringLiteral("5;1;1.50\r\n6;2;y") + QChar(0) + QStringLiteral("z\r\n7;1;x\r\n"));
  TDialogAnswers answers;
  answers.Add([](QWidget* Modal) {
    auto* ok = Modal->findChild<TDroqButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  QTest::keyClick(grid->View(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([grid] { return grid->DataController()->rowCount() == 5; }));
  EXPECT_TRUE(answers.Done());
  EXPECT_EQ(answers.Unexpected, 0);
  EXPECT_EQ(FileColumn(file, QStringLiteral("select id || ':' || typeof(pid) || pid || ':' || typeof(note) || ':' || "
                                            "hex(note) || ':' || typeof(pic) from c where id > 2 order by id")),
            (QStringList{"5:integer1:text:312E3530:null", "6:integer2:text:79007A:null", "7:integer1:text:78:null"}));
}
