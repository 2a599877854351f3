// The SQL log in the program's window: the View menu's command makes it on first use, its tab shows
// what the open databases run from then on, and closing the tab lets the databases run on.

#include "Button.h"
#include "CommandIds.h"
#include "DataGrid.h"
#include "DatabaseCommands.h"
#include "DialogScript.h"
#include "GridCellDelegate.h"
#include "LogView.h"
#include "LogViewModel.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "SQLView.h"
#include "SearchDialogs.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "UI.Menus.h"
#include "UI.Settings.Intf.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

class SQLLogWindowTest : public MainWindowTest {
protected:
  TQuenlorLogViewModel* FindLog() const {
    for (int i = 0; i < ViewModel->ViewModels()->Count(); ++i)
      if (auto* log = qobject_cast<TQuenlorLogViewModel*>(ViewModel->ViewModels()->Items(i)))
        return log;
    return nullptr;
  }
  TQuenlorLogView* LogView() const {
    return VisibleView<TQuenlorLogView>();
  }
  int RowsWith(TQuenlorLogViewModel* log, const QString& part) {
    int count = 0;
    TDLMemDataSet* rows = log->DataSet();
    if (!rows->Active())
      return 0;
    for (rows->First(); !rows->Eof(); rows->Next())
      count += rows->FieldByName(QStringLiteral("SQL"))->AsString().contains(part);
    return count;
  }

  QTemporaryDir FDir;
};

TEST_F(SQLLogWindowTest, TheCommandOpensOneLogThatFollowsTheDatabases) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  const TDroqMenuItem* item = ViewModel->MainMenu()->GetItemByName(QStringLiteral("miViewSQLLog"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ParentName(), QStringLiteral("miView"));
  EXPECT_EQ(item->ActionName(), QLatin1String(Cmd::acViewSQLLog));
  EXPECT_EQ(ViewModel->Actions()->GetItemByName(Cmd::acViewSQLLog)->Caption(), QStringLiteral("SQL Log"));

  const QString first = FDir.filePath(QStringLiteral("first.db"));
  QFile(first).open(QIODevice::WriteOnly);
  ViewModel->DatabaseCommands()->OpenDatabase(first);
  TDLSQLiteDatabase* db = ViewModel->MetadataList()->CurrentMetadata()->Database();
  db->Execute(QStringLiteral("create table before_log(a)"));
  EXPECT_EQ(FindLog(), nullptr);

  ViewModel->Actions()->GetItemByName(Cmd::acViewSQLLog)->Execute();
  TQuenlorLogViewModel* log = FindLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->Title(), QStringLiteral("Log"));
  EXPECT_TRUE(log->Selected());
  TQuenlorLogView* view = LogView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->DataSet(), log->DataSet());

  db->Execute(QStringLiteral("create table after_log(a)"));
  const QString second = FDir.filePath(QStringLiteral("second.db"));
  QFile(second).open(QIODevice::WriteOnly);
  ViewModel->DatabaseCommands()->OpenDatabase(second);
  ViewModel->MetadataList()->CurrentMetadata()->Database()->Execute(QStringLiteral("create table in_second(a)"));
  EXPECT_EQ(RowsWith(log, QStringLiteral("before_log")), 0);
  EXPECT_EQ(RowsWith(log, QStringLiteral("after_log")), 1);
  EXPECT_EQ(RowsWith(log, QStringLiteral("in_second")), 1);

  // The settings' cell hints reach the grid; the button clears the log through its binding.
  std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>();
  ASSERT_TRUE(settings);
  settings->SetShowCellHints(!settings->ShowCellHints());
  EXPECT_EQ(view->Grid()->ShowCellHints(), settings->ShowCellHints());
  QTest::mouseClick(view->ClearButton(), Qt::LeftButton);
  EXPECT_EQ(log->DataSet()->RecordCount(), 0);

  // A second use selects the same log.
  ViewModel->Actions()->GetItemByName(Cmd::acViewSQLLog)->Execute();
  EXPECT_EQ(FindLog(), log);

  // Closing the tab unhooks the connections, which run on.
  QPointer<TQuenlorLogViewModel> gone(log);
  ViewModel->ViewModels()->Remove(log);
  QApplication::processEvents();
  EXPECT_TRUE(gone.isNull());
  db->Execute(QStringLiteral("create table after_close(a)"));
  ViewModel->MetadataList()->CloseCurrentDatabase();
}

// A statement run through the SQL tab shows in the log's SQL column whole, up to the width a column
// grows to, at the size of a real screen.
TEST_F(SQLLogWindowTest, TheSQLColumnShowsARunsStatementsWhole) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  Panel->Form()->resize(1400, 900);
  const QString file = FDir.filePath(QStringLiteral("shop.db"));
  QFile(file).open(QIODevice::WriteOnly);
  ViewModel->DatabaseCommands()->OpenDatabase(file);
  ViewModel->MetadataList()->CurrentMetadata()->Database()->Execute(
      QStringLiteral("create table products(sku text, name text, price real); "
                     "insert into products values ('SKU-0001', 'Garden chair', 220.5);"));
  TDroqAction* showLog = ViewModel->Actions()->GetItemByName(Cmd::acViewSQLLog);
  showLog->Execute();
  TQuenlorLogViewModel* log = FindLog();
  ASSERT_NE(log, nullptr);

  ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
  TQuenlorSQLView* sql = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (TQuenlorSQLView* v : Panel->Form()->findChildren<TQuenlorSQLView*>())
      if (v->isVisible())
        sql = v;
    return sql != nullptr;
  }));
  Panel->Form()->activateWindow();
  QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs);
  const QString statement = QStringLiteral("select sku, name, price from products where price > 100 order by sku");
  sql->SetSQL(statement);
  sql->SQLEditor()->setFocus();
  ASSERT_TRUE(WaitFor([this] { return ViewModel->Actions()->GetItemByName(Cmd::acExecuteSQL)->Enabled(); }));
  QTest::keyClick(sql->SQLEditor(), Qt::Key_F5);
  ASSERT_TRUE(WaitFor([sql] { return sql->DataSet() && sql->DataSet()->Active() && sql->DataSet()->RecordCount() == 1; }));

  showLog->Execute();
  TQuenlorLogView* view = LogView();
  ASSERT_NE(view, nullptr);
  TDataGrid* grid = view->Grid();
  TDroqGridDBTableView* table = grid->View();
  const auto sqlColumn = [table] {
    for (int i = 0; i < table->ColumnCount(); ++i)
      if (table->Columns(i)->FieldName() == QLatin1String("SQL"))
        return i;
    return -1;
  };
  ASSERT_TRUE(WaitFor([&] { return !log->DisplayPending() && sqlColumn() >= 0 && RowsWith(log, QStringLiteral("where price > 100")) > 0; }));
  // The column holds the widest statement text in sight, or grows to nearly the most a column grows to.
  const auto needed = [&] {
    const int column = sqlColumn();
    const QFontMetrics metrics(table->font());
    int widest = 0;
    for (int row = 0; row < table->model()->rowCount(); ++row)
      if (table->visualRect(table->model()->index(row, column)).intersects(table->viewport()->rect()))
        widest = std::max(widest, metrics.horizontalAdvance(grid->CellText(row, column)) + 8);
    return std::min(widest, 300);
  };
  WaitFor([&] { return table->columnWidth(sqlColumn()) >= needed(); });
  EXPECT_GT(needed(), 100);
  EXPECT_GE(table->columnWidth(sqlColumn()), needed());
}

// A query the user runs in the SQL tab is one row of the log: the change checks that follow every
// statement and every change of the file read versions with statements of their own, which the log
// does not list.
TEST_F(SQLLogWindowTest, OneQueryTheUserRunsIsOneRow) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  const QString file = FDir.filePath(QStringLiteral("one.db"));
  QFile(file).open(QIODevice::WriteOnly);
  ViewModel->DatabaseCommands()->OpenDatabase(file);
  TDLSQLiteDatabase* db = ViewModel->MetadataList()->CurrentMetadata()->Database();
  db->Execute(QStringLiteral("create table fruit(name text); insert into fruit values ('apple'), ('pear');"));
  TDroqAction* showLog = ViewModel->Actions()->GetItemByName(Cmd::acViewSQLLog);
  showLog->Execute();
  TQuenlorLogViewModel* log = FindLog();
  ASSERT_NE(log, nullptr);

  ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
  TQuenlorSQLView* sql = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (TQuenlorSQLView* v : Panel->Form()->findChildren<TQuenlorSQLView*>())
      if (v->isVisible())
        sql = v;
    return sql != nullptr;
  }));
  Panel->Form()->activateWindow();
  QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs);
  const QString statement = QStringLiteral("select name from fruit order by name");
  sql->SetSQL(statement);
  sql->SQLEditor()->setFocus();
  ASSERT_TRUE(WaitFor([this] { return ViewModel->Actions()->GetItemByName(Cmd::acExecuteSQL)->Enabled(); }));
  log->Clear(nullptr);
  QTest::keyClick(sql->SQLEditor(), Qt::Key_F5);
  ASSERT_TRUE(WaitFor([sql] { return sql->DataSet() && sql->DataSet()->Active() && sql->DataSet()->RecordCount() == 2; }));
  // The version reads of the connection's change check, as after a statement or a change of the file.
  db->CheckDatabaseChanges();
  QCoreApplication::processEvents();

  QStringList rows;
  TDLMemDataSet* logged = log->DataSet();
  if (logged->Active())
    for (logged->First(); !logged->Eof(); logged->Next())
      rows << logged->FieldByName(QStringLiteral("SQL"))->AsString();
  // The query is one row (in the form the result runs it); the reads of the change check none.
  EXPECT_EQ(rows.filter(QStringLiteral("fruit")).size(), 1) << qPrintable(rows.join(u'\n'));
  EXPECT_TRUE(rows.filter(QStringLiteral("_version")).isEmpty()) << qPrintable(rows.join(u'\n'));
}

} // namespace

// The log's grid answers the grid commands as every grid does: Copy Records copies the rows, Ctrl+F
// finds in them, and a click on a column's header sorts them by it.
TEST_F(SQLLogWindowTest, TheLogsGridCopiesFindsAndSorts) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  const QString file = FDir.filePath(QStringLiteral("log.db"));
  QFile(file).open(QIODevice::WriteOnly);
  ViewModel->DatabaseCommands()->OpenDatabase(file);
  ViewModel->Actions()->GetItemByName(Cmd::acViewSQLLog)->Execute();
  TQuenlorLogView* view = LogView();
  ASSERT_NE(view, nullptr);
  TDLSQLiteDatabase* db = ViewModel->MetadataList()->CurrentMetadata()->Database();
  for (const char* sql : {"create table b_second(a)", "create table c_third(a)", "create table a_first(a)"})
    db->Execute(QString::fromLatin1(sql));
  TDataSet* rows = view->DataSet();
  ASSERT_TRUE(WaitFor([&] { return rows && rows->Active() && rows->RecordCount() >= 3 && view->Grid()->View()->ColumnCount() > 5; }))
      << (rows ? rows->RecordCount() : -1) << " " << view->Grid()->View()->ColumnCount();

  Panel->Form()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  QWidget* table = view->Grid()->View();
  table->setFocus();
  ASSERT_TRUE(WaitFor([&] { return ViewModel->CurrentGrid() == view->Grid(); }));
  ViewModel->EnableActions();
  for (TCommandId command : {Cmd::acCopyRecords, Cmd::acFind})
    EXPECT_TRUE(ViewModel->Actions()->GetItemByName(command)->Enabled()) << command;

  // Copy Records puts the selected row on the clipboard.
  rows->First();
  ViewModel->Actions()->GetItemByName(Cmd::acCopyRecords)->Execute();
  EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("b_second"))) << qPrintable(QApplication::clipboard()->text().left(300));

  // Ctrl+F finds a statement; F3 the next one.
  TDialogScript script;
  script.Then([](QDialog* D) {
    auto* dialog = qobject_cast<TfrmTextSearchDialog*>(D);
    ASSERT_TRUE(dialog);
    dialog->SetSearchText(QStringLiteral("a_first"));
    TDialogScript::Click(dialog, QStringLiteral("FOKButton"));
  });
  table->setFocus();
  QCoreApplication::processEvents();
  QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_TRUE(rows->FieldByName(QStringLiteral("SQL"))->AsString().contains(QStringLiteral("a_first")));

  // A click on the SQL column's header sorts the rows by it, rows logged later too.
  TDroqGridHeader* header = view->Grid()->View()->Header();
  int section = -1;
  for (int i = 0; i < header->count(); ++i)
    if (header->model()->headerData(i, Qt::Horizontal).toString() == QStringLiteral("SQL"))
      section = i;
  ASSERT_GE(section, 0);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(section) + 6, 4));
  db->Execute(QStringLiteral("create table ab_later(a)"));
  QStringList order;
  ASSERT_TRUE(WaitFor([&] {
    order.clear();
    for (rows->First(); !rows->Eof() && order.size() < 4; rows->Next())
      order.append(rows->FieldByName(QStringLiteral("SQL"))->AsString());
    return order == QStringList{"create table a_first(a)", "create table ab_later(a)", "create table b_second(a)",
                                "create table c_third(a)"};
  })) << qPrintable(order.join(u'|'));
}
