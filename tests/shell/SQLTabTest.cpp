// The SQL tab in the program's window: typed SQL, F5, rows in the grid; the settings an open tab
// follows; and a picture of it on a real X server.

#include "CommandIds.h"
#include "DBNavigator.h"
#include "DataGrid.h"
#include "DatabaseCommands.h"
#include "DbPropertiesView.h"
#include "DialogAnswers.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "PrepareCounter.h"
#include "RefreshWatch.h"
#include "RichEdit.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SchemaTreeView.h"
#include "SessionFixtures.h"
#include "StatusBar.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "UI.AlignLayout.h"
#include "UI.Settings.Intf.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <QTest>
#include <QTimer>

namespace {

// A database with t(a, b): three rows.
QString MakeDatabase(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("tab.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table t(a, b); insert into t values (1, 'one'), (2, 'two'), (3, 'three');"));
  QFile::copy(maker.FileName(), file);
  return file;
}

class SQLTabTest : public MainWindowTest {
protected:
  // Types the SQL into the emptied editor (a window comes back with the text the last one left),
  // presses F5 and waits for the run's status.
  void TypeAndRun(TQuenlorSQLView* View, const QString& SQL) {
    View->SetSQL(QString());
    Panel->Form()->raise();
    Panel->Form()->activateWindow();
    // A short-cut reaches only the active window (on a real X server activation takes a moment).
    EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    View->SQLEditor()->setFocus();
    QTest::keyClicks(View->SQLEditor(), SQL);
    // The command states follow the typed text one event-loop turn later, as between a person's keys.
    QCoreApplication::processEvents();
    QTest::keyClick(View->SQLEditor(), Qt::Key_F5);
    WaitFor([this] { return Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")); });
  }

  // The grid's cells of the first column, as shown.
  static QStringList Column(TQuenlorSQLView* View, int Column) {
    QStringList cells;
    TDataGrid* grid = View->Grid();
    for (int row = 0; row < grid->DataController()->rowCount(); ++row)
      cells.append(grid->CellText(row, Column));
    return cells;
  }

  QTemporaryDir FDir;
};

TEST_F(SQLTabTest, TypedSQLAndF5ShowRows) {
  TQuenlorSQLView* view = OpenSQLTab(MakeDatabase(FDir));
  ASSERT_NE(view, nullptr);
  TypeAndRun(view, QStringLiteral("select * from t;"));
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")))
      << Panel->QueryStatus().toStdString();
  EXPECT_TRUE(Panel->QueryStatus().endsWith(QStringLiteral(" ms")));
  ASSERT_TRUE(WaitFor([view] { return view->Grid()->View()->ColumnCount() >= 2; }));
  const int b = view->Grid()->View()->ColumnCount() - 1;
  EXPECT_EQ(Column(view, b), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
  EXPECT_TRUE(WaitFor([view] { return std::abs(AlignSize(view->BottomPanel()) - view->height() / 2) <= 1; }))
      << AlignSize(view->BottomPanel()) << " of " << view->height();
  EXPECT_EQ(Panel->Form()->focusWidget(), view->SQLEditor());
  EXPECT_EQ(view->SQL(), QStringLiteral("select * from t;"));

  // Ctrl+F5: only the statement under the caret.
  view->SetSQL(QStringLiteral("select 'äö😀'; select b from t where a = 2;"));
  view->SQLEditor()->SetCaretPos(int(view->SQL().indexOf(QStringLiteral("; select b"))) + 1);
  QTest::keyClick(view->SQLEditor(), Qt::Key_F5, Qt::ControlModifier);
  ASSERT_TRUE(
      WaitFor([view] { return view->DataSet() && view->DataSet()->Active() && view->DataSet()->RecordCount() == 1; }));
  EXPECT_EQ(view->DataSet()->Fields(0)->AsString(), QStringLiteral("two"));

  // The Execute button runs the main window's command; the popup holds the SQL commands.
  view->SetSQL(QStringLiteral("select b from t where a = 3"));
  QTest::mouseClick(view->ExecuteButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([view] {
    return view->DataSet()->Active() && view->DataSet()->Fields(0)->AsString() == QStringLiteral("three");
  }));
  QStringList commands;
  for (QAction* action : view->SQLPopupMenu()->actions())
    commands.append(action->text());
  EXPECT_TRUE(commands.contains(QStringLiteral("Execute SQL"))) << commands.join(u',').toStdString();
}

TEST_F(SQLTabTest, AScriptWithBareCarriageReturnsRunsAsTheEngineReadsIt) {
  const QString file = MakeDatabase(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  // Old line ends, as a script file may bring them: the engine ends a "--" comment at a line feed only,
  // so "b" and "c" are inside the comment.
  TypeAndRun(view, QStringLiteral("select 1;"));
  view->SetSQL(QStringLiteral("create table a(x); -- note\rcreate table b(y); create table c(z);\ncreate table d(w);"));
  QTest::mouseClick(view->ExecuteButton(), Qt::LeftButton);
  TDLSQLiteDatabase check;
  check.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  check.SetFileName(file);
  check.SetConnected(true);
  const QString tables = QStringLiteral("select group_concat(name) from (select name from sqlite_master order by name)");
  // Read through a second connection, which may meet the tab's lock while the script runs.
  const auto names = [&] {
    try {
      return check.GetStringValue(tables);
    } catch (...) {
      return QString();
    }
  };
  ASSERT_TRUE(WaitFor([&] { return names().contains(u'd'); })) << Panel->QueryStatus().toStdString();
  EXPECT_EQ(names(), QStringLiteral("a,d,t"));
}

// The result opens on the statement the run prepared: its parameters, columns and first rows come
// from it. A single table's SELECT is prepared once more, rewritten with the columns that key its rows.
TEST_F(SQLTabTest, ARunPreparesItsSelectOnce) {
  TQuenlorSQLView* view = OpenSQLTab(MakeDatabase(FDir));
  ASSERT_NE(view, nullptr);
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  // Replaces the editor's text (a window may come back with the text a previous one left) and runs it.
  const auto run = [view](const QString& SQL) {
    view->SetSQL(SQL);
    view->SQLEditor()->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(view->SQLEditor(), Qt::Key_F5);
  };
  TPrepareCounter prepares(database->GetSQLite3Driver(), database->Handle());
  run(QStringLiteral("select 42 as answer"));
  ASSERT_TRUE(WaitFor(
      [view] { return view->DataSet()->Active() && view->DataSet()->Fields(0)->AsString() == QStringLiteral("42"); }));
  const QRegularExpression answer(QStringLiteral("42 as answer"));
  EXPECT_EQ(prepares.Count(answer), 1) << prepares.Texts(answer).join(u'\n').toStdString();

  prepares.Clear();
  run(QStringLiteral("select b from t where a >= 2"));
  ASSERT_TRUE(WaitFor([view] { return view->DataSet()->Active() && view->DataSet()->RecordCount() == 2; }));
  EXPECT_EQ(view->DataSet()->Fields(0)->AsString(), QStringLiteral("two"));
  const QRegularExpression select(QStringLiteral("from \\[?t\\]? where"));
  const int runs = prepares.Count(select);
  EXPECT_TRUE(runs >= 1 && runs <= 2) << prepares.Texts(select).join(u'\n').toStdString();
  view->SetSQL(QString());
}

TEST_F(SQLTabTest, OpenTabFollowsTheSettings) {
  TQuenlorSQLView* view = OpenSQLTab(MakeDatabase(FDir));
  ASSERT_NE(view, nullptr);
  std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>();
  ASSERT_TRUE(settings);
  QObject* object = dynamic_cast<QObject*>(settings.get());
  ASSERT_NE(object, nullptr);
  object->setProperty("TabWidth", 7);
  object->setProperty("SmartTabs", false);
  object->setProperty("WordWrap", true);
  EXPECT_EQ(view->SQLEditor()->TabWidth(), 7);
  EXPECT_FALSE(view->SQLEditor()->SmartTabs());
  EXPECT_TRUE(view->SQLEditor()->WordWrap());
  object->setProperty("SmartTabs", true);
  EXPECT_TRUE(view->SQLEditor()->SmartTabs());
  TFont font;
  font.Assign(settings->EditorFont());
  font.SetSize(font.Size() + 3);
  settings->SetEditorFont(&font);
  EXPECT_EQ(view->SQLEditor()->Font().pointSize(), font.Size());
  object->setProperty("ShowResults", QVariant::fromValue(srText));
  EXPECT_EQ(view->ShowResults(), srText);
  TypeAndRun(view, QStringLiteral("select b from t"));
  EXPECT_TRUE(WaitFor([view] { return view->TextResults()->toPlainText().contains(QStringLiteral("three")); }));
  EXPECT_FALSE(view->Grid()->isVisible());
  object->setProperty("ShowResults", QVariant::fromValue(srGrid));
}

TEST_F(SQLTabTest, DISABLED_Screenshot) {
  TQuenlorSQLView* view = OpenSQLTab(qEnvironmentVariable("DROQ_SQL_TAB_DATABASE"));
  ASSERT_NE(view, nullptr);
  Panel->Form()->resize(1024, 700);
  TypeAndRun(view, QStringLiteral("select * from t;"));
  ASSERT_TRUE(WaitFor([view] { return view->Grid()->View()->ColumnCount() >= 2; }));
  WaitFor([] { return false; }, 300);
  // The typed SQL and the rows show.
  EXPECT_EQ(view->SQLEditor()->Text(), QStringLiteral("select * from t;"));
  EXPECT_TRUE(view->SQLEditor()->isVisible());
  EXPECT_TRUE(view->Grid()->isVisible());
  EXPECT_GT(view->Grid()->height(), 50);
  const int b = view->Grid()->View()->ColumnCount() - 1;
  EXPECT_EQ(Column(view, b), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
  const QImage picture = Panel->Form()->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
}

TEST_F(SQLTabTest, ScreenshotUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  const QString picture = ScreenshotFileName(QStringLiteral("sql-tab.png"));
  QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), picture);
  environment.insert(QStringLiteral("DROQ_SQL_TAB_DATABASE"), MakeDatabase(FDir));
  QString output;
  const int code =
      RunChild(QStringLiteral("SQLTabTest.DISABLED_Screenshot"), {QStringLiteral("--gtest_also_run_disabled_tests")},
               FDir.filePath(QStringLiteral("data")), output, environment, xvfb);
  EXPECT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(QFile::exists(picture));
}

} // namespace

namespace {

// Stop during a long statement, confirmed: the run status tells that the run was aborted and after how
// long, in the status bar of the window.
TEST_F(SQLTabTest, StopConfirmedShowsTheRunAsAborted) {
  TQuenlorSQLView* view = OpenSQLTab(MakeDatabase(FDir));
  ASSERT_NE(view, nullptr);
  Panel->Form()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
  bool clicked = false;
  QTimer user;
  user.setInterval(100);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (clicked || !view->StopButton()->isEnabled())
      return;
    clicked = true;
    QTest::mouseClick(view->StopButton(), Qt::LeftButton);
  });
  user.start();
  // A count over many rows: nothing shows before the statement ends.
  view->SetSQL(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 400000000) "
                              "select count(*) from c"));
  view->SQLEditor()->setFocus();
  // The command states follow the text one event-loop turn later.
  ASSERT_TRUE(WaitFor([this] { return ViewModel->Actions()->GetItemByName(Cmd::acExecuteSQL)->Enabled(); }));
  QTest::keyClick(view->SQLEditor(), Qt::Key_F5);
  user.stop();
  EXPECT_TRUE(clicked);
  ASSERT_EQ(prompts.size(), 1);
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
  EXPECT_TRUE(WaitFor([this] { return Panel->QueryStatus().startsWith(QStringLiteral("Query aborted after ")); }))
      << Panel->QueryStatus().toStdString() << " " << answers.Seen.join(u',').toStdString();
  EXPECT_TRUE(Panel->QueryStatus().endsWith(QStringLiteral(" ms")));
  // The status bar shows it once the run's progress texts are over.
  EXPECT_TRUE(WaitFor([this] { return Panel->StatusBar()->Panel(0)->Text() == Panel->QueryStatus(); }, 10000))
      << Panel->StatusBar()->Panel(0)->Text().toStdString();
  EXPECT_FALSE(view->StopButton()->isEnabled());
}

} // namespace

namespace {

// A shop's orders(id, qty): 100 rows, qty 1 each.
QString MakeShop(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("shop.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table orders(id integer primary key, qty integer);"
                            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
                            "insert into orders select i, 1 from n;"));
  QFile::copy(maker.FileName(), file);
  return file;
}

class SQLTabStopTest : public SQLTabTest {
protected:
  // Replaces the editor's text as typing does, lets the command states follow and presses F5; the run
  // ends before the key returns.
  void Run(TQuenlorSQLView* View, const QString& SQL) {
    View->SetSQL(SQL);
    // Back in the window after a question (the offscreen platform gives no window the activation).
    Panel->Form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    View->SQLEditor()->setFocus();
    ASSERT_TRUE(WaitFor([this] { return ViewModel->Actions()->GetItemByName(Cmd::acExecuteSQL)->Enabled(); }));
    QTest::keyClick(View->SQLEditor(), Qt::Key_F5);
  }

  // Runs SQL and presses Stop, as the user does, as soon as it can be pressed.
  void RunAndStop(TQuenlorSQLView* View, const QString& SQL) {
    TButtonPresser user(View->StopButton());
    Run(View, SQL);
    EXPECT_TRUE(user.Pressed);
  }
};

const QString cEndless = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c, orders;");

// A query that never ends, stopped: the run shows as aborted, no question but Stop's is asked, and the
// user's transaction and the statements after it go on as usual; the stopped result is never run
// again behind the user's back.
TEST_F(SQLTabStopTest, StopThenUpdateKeepsTheWindowAnswering) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
  RunAndStop(view, cEndless);
  ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query aborted after "))) << qPrintable(Panel->QueryStatus());
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();

  Run(view, QStringLiteral("begin; update orders set qty = qty + 1;"));
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in "))) << qPrintable(Panel->QueryStatus());
  EXPECT_TRUE(Panel->RowsAffectedStatus().startsWith(QStringLiteral("100 rows affected")))
      << qPrintable(Panel->RowsAffectedStatus());
  // The tab's periodic look at the changed database, as its 100 ms tick makes it: the stopped result
  // is not run again.
  auto* tab = qobject_cast<TQuenlorSQLViewModel*>(ViewModel->SelectedViewModel());
  ASSERT_NE(tab, nullptr);
  tab->CheckRefresh();
  EXPECT_TRUE(WaitFor([tab] { return !tab->RefreshPending(); }));
  // The window goes on answering: the user's transaction is still there to commit.
  Run(view, QStringLiteral("update orders set qty = qty + 1 where id = 1; commit;"));
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in "))) << qPrintable(Panel->QueryStatus());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select sum(qty) from orders")), QStringList{QStringLiteral("201")});
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
}

} // namespace

namespace {

// What the user types replaces what was selected, and F5 runs it, however the selection was made
// and whatever it held.
TEST_F(SQLTabStopTest, F5RunsWhatWasTypedOverASelection) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  Panel->Form()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  TDroqSQLEditor* editor = view->SQLEditor();
  struct TCase {
    const char* Name;
    const char* Before;
    std::function<void()> Select;
  };
  // The case keeps its own keys: a braced list's items end with the statement that wrote it.
  const auto keys = [editor](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> Keys) {
    return [editor, Keys = std::move(Keys)] {
      // Keys without a character (Home, Delete) go without one.
      for (const auto& [key, modifiers] : Keys)
        for (QTest::KeyAction action : {QTest::Press, QTest::Release})
          QTest::sendKeyEvent(action, editor, key, key == Qt::Key_A ? QStringLiteral("a") : QString(), modifiers);
    };
  };
  const std::vector<TCase> cases = {
      {"Ctrl+A over a statement", "select * from orders;", keys({{Qt::Key_A, Qt::ControlModifier}})},
      {"Ctrl+A over blanks", "   \n  ", keys({{Qt::Key_A, Qt::ControlModifier}})},
      {"Ctrl+A, Delete", "select 1;", keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Delete, Qt::NoModifier}})},
      {"Shift+Home on the last line", "select 1;\nselect 2;",
       keys({{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home, Qt::ShiftModifier}})},
  };
  int qty = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    view->SetSQL(QString());
    editor->setFocus();
    const QStringList lines = QString::fromUtf8(c.Before).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0)
        QTest::keyClick(editor, Qt::Key_Return);
      QTest::keyClicks(editor, lines[i]);
    }
    QCoreApplication::processEvents();
    c.Select();
    QCoreApplication::processEvents();
    ++qty;
    QTest::keyClicks(editor, QStringLiteral("update orders set qty = %1;").arg(qty));
    QCoreApplication::processEvents();
    QTest::keyClick(editor, Qt::Key_F5);
    EXPECT_TRUE(WaitFor([&] {
      return FileColumn(file, QStringLiteral("select min(qty) || '-' || max(qty) from orders")) ==
             QStringList{QStringLiteral("%1-%1").arg(qty)};
    })) << qPrintable(editor->Text());
  }
}

} // namespace

namespace {

// The grid's column of a field.
int ColumnOf(TDataGrid* Grid, const QString& Field) {
  for (int i = 0; i < Grid->View()->ColumnCount(); ++i)
    if (Grid->View()->Columns(i)->FieldName() == Field)
      return i;
  QStringList names;
  for (int i = 0; i < Grid->View()->ColumnCount(); ++i)
    names.append(Grid->View()->Columns(i)->FieldName());
  ADD_FAILURE() << "no column " << qPrintable(Field) << " among " << qPrintable(names.join(u','));
  return -1;
}

// A click on the header of a field's column, as the user sorts.
void ClickHeader(TDataGrid* Grid, const QString& Field) {
  TDroqGridHeader* header = Grid->View()->Header();
  const int section = ColumnOf(Grid, Field);
  ASSERT_GE(section, 0) << qPrintable(Field);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(section) + 6, 4));
  QCoreApplication::processEvents();
}

// A value typed into a column's filter-row cell and Enter; an empty value clears it.
void TypeFilter(TDataGrid* Grid, const QString& Field, const QString& Value) {
  QLineEdit* editor = Grid->View()->Header()->FilterEditor(ColumnOf(Grid, Field));
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  editor->selectAll();
  if (Value.isEmpty())
    QTest::keyClick(editor, Qt::Key_Delete);
  else
    QTest::keyClicks(editor, Value);
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
}

// Four rows, then a search that never ends: x 1..4 with y (x * 3) % 5, that is 3, 1, 4, 2.
const QString cFourThenEndless = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
    "SELECT x, (x * 3) % 5 AS y FROM c WHERE x <= 4 OR x < 0;");

// A result whose loading the user stopped is sorted and filtered as it stands: the header and the
// filter row order and pick the rows it holds, and the endless statement never runs again.
TEST_F(SQLTabStopTest, AStoppedResultSortsAndFiltersTheRowsItHolds) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
  RunAndStop(view, cFourThenEndless);
  ASSERT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query aborted after "))) << qPrintable(Panel->QueryStatus());
  ASSERT_TRUE(WaitFor([&] { return view->Grid()->View()->ColumnCount() > 0; }));
  ASSERT_EQ(Column(view, ColumnOf(view->Grid(), QStringLiteral("x"))), QStringList({"1", "2", "3", "4"}));

  // Any Stop offered from here on would mean the statement ran again.
  TButtonPresser watcher(view->StopButton());
  const int x = ColumnOf(view->Grid(), QStringLiteral("x"));
  ClickHeader(view->Grid(), QStringLiteral("y"));
  EXPECT_EQ(Column(view, x), QStringList({"2", "4", "1", "3"}));
  ClickHeader(view->Grid(), QStringLiteral("y"));
  EXPECT_EQ(Column(view, x), QStringList({"3", "1", "4", "2"}));

  TypeFilter(view->Grid(), QStringLiteral("x"), QStringLiteral("4"));
  EXPECT_EQ(Column(view, x), QStringList({"4"}));
  TypeFilter(view->Grid(), QStringLiteral("x"), QString());
  EXPECT_EQ(Column(view, x), QStringList({"3", "1", "4", "2"}));
  EXPECT_FALSE(watcher.Pressed);
  EXPECT_FALSE(view->StopButton()->isEnabled());
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();

  // The window still runs what the user asks.
  Run(view, QStringLiteral("update orders set qty = 5 where id = 1;"));
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in "))) << qPrintable(Panel->QueryStatus());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select qty from orders where id = 1")), QStringList{QStringLiteral("5")});
}

// The user's own endless query, stopped before any row: a header click answers at once, and the empty
// grid goes with the next run.
TEST_F(SQLTabStopTest, AStoppedEmptyResultSortsAndLeavesWithTheNextRun) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDialogAnswers answers;
  answers.Add(ChooseOption(QStringLiteral("Yes")));
  RunAndStop(view, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                  "SELECT x, x*2 AS y FROM c ORDER BY x DESC;"));
  ASSERT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query aborted after "))) << qPrintable(Panel->QueryStatus());
  TDataSet* result = view->DataSet();
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(result->Active());
  ASSERT_TRUE(WaitFor([&] { return view->Grid()->View()->ColumnCount() > 0; }));
  ClickHeader(view->Grid(), QStringLiteral("x"));
  EXPECT_EQ(view->Grid()->DataController()->rowCount(), 0);
  EXPECT_FALSE(view->StopButton()->isEnabled());

  Run(view, QStringLiteral("update orders set qty = 3;"));
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in "))) << qPrintable(Panel->QueryStatus());
  EXPECT_FALSE(result->Active());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select sum(qty) from orders")), QStringList{QStringLiteral("300")});
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
}

// Sorting a live result runs its statement again with the order: when that takes long the window
// offers Stop as for a run, and the rows stop where they were.
TEST_F(SQLTabStopTest, SortingALiveResultOffersStop) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
  // Its first window comes at once; ordered, no row ever comes.
  Run(view, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c;"));
  ASSERT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in "))) << qPrintable(Panel->QueryStatus());
  ASSERT_GT(view->Grid()->DataController()->rowCount(), 0);
  ASSERT_TRUE(WaitFor([&] { return view->Grid()->View()->ColumnCount() > 0; }));
  {
    TButtonPresser user(view->StopButton());
    ClickHeader(view->Grid(), QStringLiteral("x"));
    EXPECT_TRUE(user.Pressed);
  }
  ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
  EXPECT_FALSE(view->StopButton()->isEnabled());
  // The rows stay as they were, unsorted, and so does the header.
  const QStringList shown = Column(view, ColumnOf(view->Grid(), QStringLiteral("x")));
  ASSERT_GE(shown.size(), 3);
  EXPECT_EQ(shown.mid(0, 3), QStringList({"1", "2", "3"}));
  EXPECT_TRUE(view->Grid()->OrderClause().isEmpty()) << qPrintable(view->Grid()->OrderClause());
  // Stopped, it is not run again by the tab's periodic look either.
  auto* tab = qobject_cast<TQuenlorSQLViewModel*>(ViewModel->SelectedViewModel());
  ASSERT_NE(tab, nullptr);
  Run(view, QStringLiteral("update orders set qty = 2 where id = 1;"));
  tab->CheckRefresh();
  EXPECT_FALSE(tab->RefreshPending());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select qty from orders where id = 1")), QStringList{QStringLiteral("2")});
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
}

// A script of many one-row statements, each too short for the engine's progress: Stop still comes,
// ends the script where it was, and what ran stays (the user's transaction still open).
TEST_F(SQLTabStopTest, AScriptOfShortStatementsStops) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  constexpr int cStatements = 1000000;
  QString script = QStringLiteral("begin;\n");
  script.reserve(script.size() + cStatements * 28);
  for (int i = 0; i < cStatements; ++i)
    script += QStringLiteral("insert into orders(qty) values(0);\n");
  script += QStringLiteral("commit;\n");
  TDialogAnswers answers;
  answers.Add(ChooseOption(QStringLiteral("Yes")));
  {
    // Stop is pressed once statements have run: on a loaded machine the window may already offer it
    // while the script is still being read, and a stop then rightly runs nothing.
    TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
    const qint64 before = database->GetTotalChanges();
    TButtonPresser user(view->StopButton(), [database, before] { return database->GetTotalChanges() > before; });
    Run(view, script);
    EXPECT_TRUE(user.Pressed);
  }
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query aborted after ")))
      << qPrintable(Panel->QueryStatus()) << " " << qPrintable(Panel->RowsAffectedStatus()) << " "
      << answers.Seen.join(u',').toStdString();
  static const QRegularExpression affected(QStringLiteral("^(\\d+) rows affected"));
  const QRegularExpressionMatch match = affected.match(Panel->RowsAffectedStatus());
  ASSERT_TRUE(match.hasMatch()) << qPrintable(Panel->RowsAffectedStatus());
  const qint64 ran = match.captured(1).toLongLong();
  EXPECT_GT(ran, 0);
  EXPECT_LT(ran, cStatements);
  Run(view, QStringLiteral("commit;"));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from orders")), QStringList{QString::number(100 + ran)});
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
}

// A run that fails part-way: the status bar tells what ran beside the error, and keeps telling it
// after the error's dialog gives the focus back; the next run starts without the old count.
TEST_F(SQLTabStopTest, AFailedRunStillSaysWhatRan) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("OK"), &prompts));
  // The error goes to the user as the program shows it: in its message box.
  TProgramReports reports;
  Run(view, QStringLiteral("insert into orders values (101, 1); select * from nosuch;"));
  ASSERT_TRUE(WaitFor([&] { return answers.Done(); }));
  ASSERT_EQ(prompts.size(), 1);
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("nosuch"))) << qPrintable(prompts[0]);
  EXPECT_TRUE(WaitFor([this] { return Panel->RowsAffectedStatus().startsWith(QStringLiteral("1 row affected")); }))
      << qPrintable(Panel->RowsAffectedStatus());
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query failed after "))) << qPrintable(Panel->QueryStatus());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from orders")), QStringList{QStringLiteral("101")});
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
}

// Another program holding the file with a lock (a write lock unless told), as long as the test keeps it.
class TOtherWriter {
public:
  explicit TOtherWriter(const QString& File,
                        const QString& Take = QStringLiteral("begin exclusive; update orders set qty = 9 where id = 1;")) {
    FConnection.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    FConnection.SetFileName(File);
    FConnection.Open();
    FConnection.Execute(Take);
  }
  ~TOtherWriter() { Release(); }
  void Release() {
    if (FConnection.GetConnected() && FConnection.GetInTransaction())
      FConnection.Execute(QStringLiteral("rollback;"));
  }

private:
  TDLSQLiteDatabase FConnection;
};

// One UPDATE on a file another program holds: one error, about the user's statement, and none about
// the program's own look at the file afterwards (the Database tab's lists included, shown later while
// the lock lasts); the window paints "Executing query..." and offers Stop while the statement waits.
TEST_F(SQLTabStopTest, ALockedFileGivesOneErrorAboutTheStatement) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TOtherWriter other(file);
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("OK"), &prompts));
  TProgramReports reports;
  bool stopOffered = false;
  QString statusMeanwhile;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (view->StopButton()->isEnabled() && !stopOffered) {
      stopOffered = true;
      statusMeanwhile = Panel->QueryStatus();
    }
  });
  watch.start();
  Run(view, QStringLiteral("update orders set qty = 7;"));
  ASSERT_TRUE(WaitFor([&] { return answers.Done(); })) << answers.Seen.join(u',').toStdString() << " "
                                                       << qPrintable(Panel->QueryStatus());
  watch.stop();
  EXPECT_TRUE(stopOffered);
  EXPECT_EQ(statusMeanwhile, QStringLiteral("Executing query..."));
  EXPECT_FALSE(view->StopButton()->isEnabled());
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query failed after "))) << qPrintable(Panel->QueryStatus());
  // The Database tab, shown while the lock lasts, shows what it can without a word.
  ClickMainTab(QStringLiteral("Database"));
  auto* properties = Panel->Form()->findChild<TQuenlorDbPropertiesView*>();
  ASSERT_NE(properties, nullptr);
  ASSERT_TRUE(WaitFor([&] {
    TDataSet* databases = properties->DbDataSource()->DataSet();
    return databases && databases->Active() && databases->RecordCount() > 0 &&
           databases->FieldByName(QStringLiteral("Status"))->AsString().contains(QStringLiteral("locked"));
  }));
  // Its pragma lists show which values the lock keeps from being read; the connection's own
  // settings still read as they are.
  const auto pragmaValue = [&](TDataSource* Source, const QString& Name) {
    TDataSet* rows = Source->DataSet();
    if (!rows || !rows->Active())
      return QString();
    for (rows->First(); !rows->Eof(); rows->Next())
      if (rows->FieldByName(QStringLiteral("Name"))->AsString() == Name)
        return rows->FieldByName(QStringLiteral("Value"))->AsString();
    return QString();
  };
  ASSERT_TRUE(WaitFor([&] {
    return pragmaValue(properties->DbPropertiesDataSource(), QStringLiteral("page_count")) ==
           QStringLiteral("(locked by another connection)");
  }));
  EXPECT_EQ(pragmaValue(properties->LibPropertiesDataSource(), QStringLiteral("busy_timeout")), QStringLiteral("3000"));
  ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("locked"))) << qPrintable(prompts[0]);
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("update orders set qty = 7"))) << qPrintable(prompts[0]);
  EXPECT_FALSE(prompts[0].contains(QStringLiteral("schema_version"))) << qPrintable(prompts[0]);
  // Once the other program lets go, the lists read the file again.
  other.Release();
  EXPECT_TRUE(WaitFor([&] {
    TDataSet* databases = properties->DbDataSource()->DataSet();
    return databases && databases->Active() && databases->RecordCount() > 0 &&
           databases->FieldByName(QStringLiteral("Tables"))->AsInteger() == 1 &&
           !databases->FieldByName(QStringLiteral("Status"))->AsString().contains(QStringLiteral("locked"));
  }));
  EXPECT_TRUE(WaitFor([&] {
    const QString pages = pragmaValue(properties->DbPropertiesDataSource(), QStringLiteral("page_count"));
    return !pages.isEmpty() && pages.toInt() > 0;
  }));
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
  EXPECT_EQ(FileColumn(file, QStringLiteral("select sum(qty) from orders")), QStringList{QStringLiteral("100")});
}

// Stop while the statement waits for another program's lock ends the wait at once: the run reads
// "aborted", no error follows the Stop question, and the file is as it was.
TEST_F(SQLTabStopTest, StopEndsTheWaitForALockedFile) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  // A wait far longer than any test: only Stop can end it in time.
  auto* tab = qobject_cast<TQuenlorSQLViewModel*>(ViewModel->SelectedViewModel());
  ASSERT_NE(tab, nullptr);
  ViewModel->MetadataList()->CurrentMetadata()->Database()->Execute(QStringLiteral("pragma busy_timeout = 600000"));
  TOtherWriter other(file);
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
  TProgramReports reports;
  {
    TButtonPresser user(view->StopButton());
    Run(view, QStringLiteral("update orders set qty = 7;"));
    ASSERT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Query aborted after ")); }))
        << qPrintable(Panel->QueryStatus()) << " " << answers.Seen.join(u',').toStdString();
    EXPECT_TRUE(user.Pressed);
  }
  ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
  EXPECT_FALSE(view->StopButton()->isEnabled());
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
  // The connection's own timeout stays as it was set.
  EXPECT_EQ(ViewModel->MetadataList()->CurrentMetadata()->Database()->GetStringValue(QStringLiteral("pragma busy_timeout")),
            QStringLiteral("600000"));
  other.Release();
  EXPECT_EQ(FileColumn(file, QStringLiteral("select sum(qty) from orders")), QStringList{QStringLiteral("100")});
  // The next run writes as usual.
  Run(view, QStringLiteral("update orders set qty = 2 where id = 1;"));
  EXPECT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")); }))
      << qPrintable(Panel->QueryStatus());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select sum(qty) from orders")), QStringList{QStringLiteral("101")});
}

// Stop inside the user's open transaction: the engine rolls the whole transaction back with the
// stopped write, the user is told so, and the window's transaction commands show it.
TEST_F(SQLTabStopTest, StopInsideTheUsersTransactionSaysTheEngineRolledItBack) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  const auto enabled = [this](TCommandId Name) { return ViewModel->Actions()->GetItemByName(Name)->Enabled(); };
  Run(view, QStringLiteral("create table sink(x); begin; insert into orders(qty) values (7);"));
  ASSERT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")); }));
  ASSERT_TRUE(database->GetInTransaction());
  ASSERT_TRUE(WaitFor([&] { return enabled(Cmd::acCommit); }));
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
  answers.Add(ChooseOption(QStringLiteral("OK"), &prompts));
  TProgramReports reports;
  {
    TButtonPresser user(view->StopButton());
    // A write that never ends (and never writes a row).
    Run(view, QStringLiteral("insert into sink with recursive c(x) as (select 1 union all select x + 1 from c) "
                             "select x from c where x < 0;"));
    ASSERT_TRUE(WaitFor([&] { return answers.Done(); })) << answers.Seen.join(u',').toStdString();
    EXPECT_TRUE(user.Pressed);
  }
  ASSERT_EQ(prompts.size(), 2) << answers.Seen.join(u',').toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
  EXPECT_TRUE(prompts[1].contains(QStringLiteral("The open transaction was rolled back by the engine")))
      << qPrintable(prompts[1]);
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query aborted after "))) << qPrintable(Panel->QueryStatus());
  EXPECT_FALSE(database->GetInTransaction());
  EXPECT_TRUE(WaitFor(
      [&] { return !enabled(Cmd::acCommit) && !enabled(Cmd::acRollback) && enabled(Cmd::acBeginTransaction); }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from orders")), QStringList{QStringLiteral("100")});
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
}

// Closing while a statement runs, by any road (the window, Close, Close All, the list itself): the
// statement goes on with its connection and no question opens inside the run; once Stop has ended it,
// the window's close goes through.
TEST_F(SQLTabStopTest, ClosingDuringARunWaitsForTheRun) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TMetadataList* list = ViewModel->MetadataList();
  TDLSQLiteDatabase* database = list->CurrentMetadata()->Database();
  TDialogAnswers answers;
  QStringList prompts;
  answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
  bool tried = false;
  bool open = false;
  QStringList refusals;
  {
    TButtonPresser user(view->StopButton(), [&] {
      if (tried)
        return true;
      tried = true;
      Panel->Form()->close();
      for (TCommandId command : {Cmd::acFileClose, Cmd::acFileCloseAll})
        ViewModel->Actions()->GetItemByName(command)->Execute();
      for (auto close : {&TMetadataList::CloseCurrentDatabase, &TMetadataList::CloseAllDatabases})
        try {
          (list->*close)();
        } catch (const Exception& E) {
          refusals.append(E.Message());
        }
      open = Panel->Form()->isVisible() && list->Count() == 1 && database->GetConnected() && list->StatementRunning();
      return true;
    });
    Run(view, cEndless);
    EXPECT_TRUE(user.Pressed);
  }
  EXPECT_TRUE(open);
  ASSERT_EQ(refusals.size(), 2);
  EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("The database cannot be closed while a statement runs")))
      << qPrintable(refusals[0]);
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query aborted after "))) << qPrintable(Panel->QueryStatus());
  ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
  EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
  EXPECT_TRUE(WaitFor([this] { return ViewModel.isNull(); }));
  EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from orders")), QStringList{QStringLiteral("100")});
}

// A result whose query ran long is not run again behind the user's back when the database changes:
// the rows stay, the status says they are out of date, and the navigator's Refresh runs it again.
TEST_F(SQLTabStopTest, AResultThatRanLongIsOnlyMarkedOutOfDate) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  // The query runs long by waiting for another program's lock, which goes once it has.
  ViewModel->MetadataList()->CurrentMetadata()->Database()->Execute(QStringLiteral("pragma busy_timeout = 600000"));
  auto other = std::make_unique<TOtherWriter>(file);
  auto* tab = qobject_cast<TQuenlorSQLViewModel*>(ViewModel->SelectedViewModel());
  ASSERT_NE(tab, nullptr);
  QElapsedTimer started;
  const QMetaObject::Connection start =
      QObject::connect(tab, &TQuenlorSQLViewModel::OnQueryStarted, [&] { started.start(); });
  QTimer release;
  QObject::connect(&release, &QTimer::timeout, [&] {
    // Well past the mark, whatever the run did before its statement.
    if (started.isValid() && started.elapsed() > TRefreshWatch::LongRunMs + 500)
      other->Release();
  });
  release.start(10);
  Run(view, QStringLiteral("select qty from orders where id = 1;"));
  ASSERT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")); }))
      << qPrintable(Panel->QueryStatus());
  release.stop();
  QObject::disconnect(start);
  other.reset();
  static const QRegularExpression took(QStringLiteral("^Query executed in (\\d+) ms"));
  ASSERT_GE(took.match(Panel->QueryStatus()).captured(1).toLongLong(), TRefreshWatch::LongRunMs)
      << qPrintable(Panel->QueryStatus());
  ASSERT_TRUE(view->DataSet()->Active());
  EXPECT_EQ(view->DataSet()->Fields(0)->AsString(), QStringLiteral("1"));

  // The offscreen platform may not announce the window's activation after another window closed in
  // this process: the tab hears it as the window system would tell it.
  tab->SetMainFormActive(true);
  Run(view, QStringLiteral("update orders set qty = 5 where id = 1;"));
  ASSERT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Result out of date")); }))
      << qPrintable(Panel->QueryStatus());
  EXPECT_EQ(view->DataSet()->Fields(0)->AsString(), QStringLiteral("1"));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select qty from orders where id = 1")), QStringList{QStringLiteral("5")});

  QTest::mouseClick(view->Navigator()->Buttons()->Button(nbRefresh), Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return view->DataSet()->Active() && view->DataSet()->Fields(0)->AsString() == u"5"; }));
}

// A script that writes in its own transaction, run while another program holds a lock on the file
// (shared, reserved, exclusive): it waits with Stop offered, and goes through once the other program
// lets go.
TEST_F(SQLTabStopTest, AScriptWaitsForAnotherProgramsLock) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  ViewModel->MetadataList()->CurrentMetadata()->Database()->Execute(QStringLiteral("pragma busy_timeout = 300"));
  const QString script = QStringLiteral("begin; insert into orders(qty) values (5); commit;");
  int rows = 100;
  for (const char* take : {"begin; select count(*) from orders;", "begin immediate; update orders set qty = 9;",
                           "begin exclusive; update orders set qty = 9;"}) {
    SCOPED_TRACE(take);
    TDialogAnswers answers;
    QStringList prompts;
    answers.Add(ChooseOption(QStringLiteral("OK"), &prompts));
    {
      TOtherWriter other(file, QString::fromLatin1(take));
      bool released = false;
      QTimer watch;
      watch.setInterval(5);
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!released && view->StopButton()->isEnabled()) {
          released = true;
          other.Release();
        }
      });
      watch.start();
      Run(view, script);
      ASSERT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")); }))
          << qPrintable(Panel->QueryStatus()) << " " << answers.Seen.join(u',').toStdString();
      EXPECT_TRUE(released);
      EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from orders")), QStringList{QString::number(++rows)});
      EXPECT_TRUE(prompts.isEmpty()) << qPrintable(prompts.join(u'|'));
    }
    EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
  }
}

// A run that changes the schema keeps its status after the window has followed the change.
TEST_F(SQLTabStopTest, ASchemaChangeKeepsTheRunsStatus) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDLSQLiteMetadata* metadata = ViewModel->MetadataList()->CurrentMetadata();
  Run(view, QStringLiteral("create table z(a);"));
  TBaseTableInfo* table = nullptr;
  ASSERT_TRUE(WaitFor([&] { return metadata->FindTable(QStringLiteral("z"), table) && table; }));
  // The deferred work the change started has run by the time the tree shows the table.
  ASSERT_TRUE(WaitFor([&] { return Panel->TreeView()->FindNode(table) != nullptr; }));
  EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in "))) << qPrintable(Panel->QueryStatus());
  EXPECT_TRUE(Panel->RowsAffectedStatus().startsWith(QStringLiteral("0 rows affected"))) << qPrintable(Panel->RowsAffectedStatus());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from sqlite_master where name = 'z'")),
            QStringList{QStringLiteral("1")});
}

// The editor shows SQL in a fixed-pitch font whatever family the settings name; the setting keeps
// its family. The file name beside Stop Query is never cut at its start.
TEST_F(SQLTabStopTest, TheEditorFontAndTheFileNameFit) {
  TQuenlorSQLView* view = OpenSQLTab(MakeShop(FDir));
  ASSERT_NE(view, nullptr);
  // The editor shows the configured family where the system has it, else the font the system names
  // as its fixed one; whether the font database also marks that one fixed-pitch depends on the fonts
  // installed, so the test holds on any font set.
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  QFont missing(QStringLiteral("No Such Family Anywhere"), 11);
  EXPECT_EQ(TQuenlorSQLView::ShownEditorFont(missing).family(), fixed.family());
  EXPECT_EQ(TQuenlorSQLView::ShownEditorFont(missing).pointSize(), 11);
  EXPECT_EQ(TQuenlorSQLView::ShownEditorFont(fixed).family(), fixed.family());

  Panel->Form()->resize(1024, 640);
  QLabel* label = view->FileNameLabel();
  ASSERT_TRUE(WaitFor([&] { return label->isVisible() && label->width() > 0; }));
  QCoreApplication::processEvents();
  const QString caption = view->FileNameCaption();
  const QString shown = label->text();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width()) << qPrintable(shown);
  if (shown != caption) {
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << qPrintable(shown);
    EXPECT_EQ(shown.front(), caption.front()) << qPrintable(shown);
  }
}

} // namespace
