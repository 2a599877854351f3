// Journeys with whole databases through the real main window: closing one inside a transaction,
// dropping the selected table, the Database tab's Backup and Repair with and without a database, and
// a file that another program replaces while it is open. The file is read back through a connection
// of the test's own.

#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "DbPropertiesView.h"
#include "DialogAnswers.h"
#include "EngineStandIn.h"
#include "MainWindowFixtures.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "SQLView.h"
#include "SQLite3.DatabaseExt.h"
#include "SchemaTreeView.h"
#include "SessionFixtures.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

class DatabaseJourneyTest : public MainWindowTest {
protected:
  // A database of one table t(a) holding 1, 2, 3, under Name in the test's folder.
  QString MakeFile(const QString& Name, const QString& Script = QString()) {
    const QString file = FDir.filePath(Name);
    TTempDatabase maker;
    maker.Exec(Script.isEmpty() ? QStringLiteral("create table t(a); insert into t values (1), (2), (3);") : Script);
    EXPECT_TRUE(QFile::copy(maker.FileName(), file));
    return file;
  }

  void Start() { StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")}); }

  bool Enabled(TCommandId Name) {
    ViewModel->EnableActions();
    TMenuAction* action = WindowAction(Name);
    return action && action->isEnabled();
  }

  // The SQL tab's view, selected.
  TQuenlorSQLView* SQLTab() {
    ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
    return VisibleView<TQuenlorSQLView>();
  }

  // Types the SQL into the emptied editor and presses F5; waits for the run's status.
  void TypeAndRun(const QString& SQL) {
    TQuenlorSQLView* view = SQLTab();
    ASSERT_NE(view, nullptr);
    view->SetSQL(QString());
    Panel->Form()->raise();
    Panel->Form()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    view->SQLEditor()->setFocus();
    QTest::keyClicks(view->SQLEditor(), SQL);
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitFor([this] { return Enabled(Cmd::acExecuteSQL); }));
    QTest::keyClick(view->SQLEditor(), Qt::Key_F5);
    ASSERT_TRUE(WaitFor([this] { return Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")); }))
        << qPrintable(Panel->QueryStatus());
  }

  TDLSQLiteDatabaseExt* Connection() const {
    TDLSQLiteMetadata* current = ViewModel->CurrentMetadata();
    return current ? current->Database() : nullptr;
  }

  QTemporaryDir FDir;
  TDialogAnswers FDialogs;
};

// Closing a database inside a transaction asks, as closing the window does; Cancel keeps it open and
// the transaction with it, and the answer decides what the file keeps.
TEST_F(DatabaseJourneyTest, ClosingADatabaseInATransactionAsksWhetherToCommit) {
  const QString file = MakeFile(QStringLiteral("shop.db"));
  Start();
  ViewModel->DatabaseCommands()->OpenDatabase(file);
  TypeAndRun(QStringLiteral("begin; update t set a = a * 10;"));
  ASSERT_TRUE(WaitFor([this] { return Connection() && Connection()->GetInTransaction(); }));

  // Cancel, from Close Database and from Close All: nothing closes, nothing is decided.
  QStringList asked;
  for (TCommandId command : {Cmd::acFileClose, Cmd::acFileCloseAll}) {
    FDialogs.Add(ChooseOption(QStringLiteral("Cancel"), &asked));
    Command(command);
    ASSERT_TRUE(WaitFor([this] { return FDialogs.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(ViewModel->MetadataList()->Count(), 1) << command;
    ASSERT_NE(Connection(), nullptr);
    EXPECT_TRUE(Connection()->GetInTransaction()) << command;
  }
  ASSERT_EQ(asked.size(), 2);
  for (const QString& question : asked)
    EXPECT_TRUE(question.startsWith(QStringLiteral("Active transaction|Commit or rollback active transactions?")))
        << qPrintable(question);

  // Rollback: closed, and the file as it was.
  FDialogs.Add(ChooseOption(QStringLiteral("Rollback")));
  Command(Cmd::acFileClose);
  ASSERT_TRUE(WaitFor([this] { return ViewModel->MetadataList()->Count() == 0; }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select a from t order by a")), (QStringList{"1", "2", "3"}));

  // Commit, here from Close All with a transaction begun by the command: the change is kept.
  ViewModel->DatabaseCommands()->OpenDatabase(file);
  ASSERT_TRUE(WaitFor([this] { return Connection() != nullptr; }));
  Command(Cmd::acBeginTransaction);
  ASSERT_TRUE(Connection()->GetInTransaction());
  TypeAndRun(QStringLiteral("update t set a = a + 100 where a = 2;"));
  FDialogs.Add(ChooseOption(QStringLiteral("Commit")));
  Command(Cmd::acFileCloseAll);
  ASSERT_TRUE(WaitFor([this] { return ViewModel->MetadataList()->Count() == 0; }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select a from t order by a")), (QStringList{"1", "3", "102"}));

  // Without a transaction nothing is asked.
  ViewModel->DatabaseCommands()->OpenDatabase(file);
  Command(Cmd::acFileClose);
  EXPECT_EQ(ViewModel->MetadataList()->Count(), 0);
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_EQ(FDialogs.Unexpected, 0) << qPrintable(FDialogs.Seen.join(u','));
}

// Close All with two databases inside transactions, Commit chosen, and the second COMMIT fails with
// an I/O error after which the engine has rolled that transaction back: the one message names the
// database, says its changes are lost and that the first one's were committed; nothing closes, and the
// next Close All asks nothing more.
TEST_F(DatabaseJourneyTest, AFailedCommitAtCloseSaysWhatBecameOfTheChanges) {
  const QString first = MakeFile(QStringLiteral("a.db"));
  const QString second = MakeFile(QStringLiteral("b.db"));
  Start();
  for (const QString& file : {first, second}) {
    ViewModel->DatabaseCommands()->OpenDatabase(file);
    ASSERT_TRUE(WaitFor([&] { return Connection() && Connection()->GetFileName() == file; }));
    TypeAndRun(QStringLiteral("begin; update t set a = a * 10;"));
  }
  ASSERT_EQ(ViewModel->MetadataList()->Count(), 2);
  TDLSQLiteDatabaseExt* failing = ViewModel->MetadataList()->Items(1)->Database();
  TSQLite3Driver* driver = failing->GetSQLite3Driver();
  TStatementTexts texts(driver);
  int commits = 0;
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(driver, [&](sqlite3_stmt* S) -> std::optional<int> {
    if (!texts.StartsWith(S, "commit") || ++commits != 2)
      return std::nullopt;
    driver->sqlite3_exec(failing->Handle(), "rollback", nullptr, nullptr, nullptr);
    return SQLITE_IOERR;
  });
  {
    TCollectedReports reports;
    FDialogs.Add(ChooseOption(QStringLiteral("Commit")));
    Command(Cmd::acFileCloseAll);
    ASSERT_TRUE(WaitFor([&] { return FDialogs.Done() && !reports.Messages.isEmpty(); }));
    ASSERT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
    const QString message = reports.Messages[0];
    reports.Messages.clear();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not commit the transaction of %1:").arg(failing->GetAliasName())))
        << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("disk I/O error"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("its changes are lost"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("Committed before: %1.")
                                     .arg(ViewModel->MetadataList()->Items(0)->Database()->GetAliasName())))
        << qPrintable(message);
  }
  EXPECT_EQ(ViewModel->MetadataList()->Count(), 2);
  const QString committedFile = ViewModel->MetadataList()->Items(0)->Database()->GetFileName();
  EXPECT_EQ(FileColumn(committedFile, QStringLiteral("select a from t order by a")), (QStringList{"10", "20", "30"}));
  EXPECT_EQ(FileColumn(failing->GetFileName(), QStringLiteral("select a from t order by a")), (QStringList{"1", "2", "3"}));
  Command(Cmd::acFileCloseAll);
  EXPECT_TRUE(WaitFor([this] { return ViewModel->MetadataList()->Count() == 0; }));
  EXPECT_EQ(FDialogs.Unexpected, 0) << qPrintable(FDialogs.Seen.join(u','));
}

// The dropped table was the selected item: its database stays the current one, so SQL still runs.
TEST_F(DatabaseJourneyTest, DroppingTheSelectedTableKeepsItsDatabaseCurrent) {
  const QString file = MakeFile(QStringLiteral("shop.db"),
                                QStringLiteral("create table t(a); create table keep(b); insert into keep values (7);"));
  Start();
  ViewModel->DatabaseCommands()->OpenDatabase(file);
  ASSERT_TRUE(WaitFor([this] { return TreeNode(QStringLiteral("t")).isValid(); }));
  ClickTreeNode(QStringLiteral("t"));
  ASSERT_TRUE(WaitFor([this] { return Enabled(Cmd::acDeleteItem_Menu); }));
  FDialogs.Add(ChooseOption(QStringLiteral("Yes")));
  Command(Cmd::acDeleteItem_Menu);
  ASSERT_TRUE(WaitFor([this] { return FDialogs.Done() && !TreeNode(QStringLiteral("t")).isValid(); }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select name from sqlite_master")), QStringList{QStringLiteral("keep")});

  ASSERT_NE(ViewModel->CurrentMetadata(), nullptr);
  EXPECT_EQ(ViewModel->CurrentMetadata()->AliasName(), QStringLiteral("shop"));
  TypeAndRun(QStringLiteral("insert into keep values (8);"));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select b from keep order by b")), (QStringList{"7", "8"}));
  EXPECT_EQ(FDialogs.Unexpected, 0) << qPrintable(FDialogs.Seen.join(u','));
}

// Backup and Repair act on the current database's file: without one they cannot be pressed.
TEST_F(DatabaseJourneyTest, BackupAndRepairWaitForADatabase) {
  const QString file = MakeFile(QStringLiteral("shop.db"));
  Start();
  Command(Cmd::acViewDatabaseTab);
  TQuenlorDbPropertiesView* page = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (TQuenlorDbPropertiesView* view : Panel->Form()->findChildren<TQuenlorDbPropertiesView*>())
      if (view->isVisible())
        page = view;
    return page != nullptr;
  }));
  const auto buttons = [page] {
    return std::pair{page->BackupButton()->isEnabled(), page->RepairButton()->isEnabled()};
  };
  EXPECT_EQ(buttons(), std::pair(false, false));
  ViewModel->DatabaseCommands()->OpenDatabase(file);
  EXPECT_TRUE(WaitFor([&] { return buttons() == std::pair(true, true); }));
  Command(Cmd::acFileClose);
  EXPECT_TRUE(WaitFor([&] { return buttons() == std::pair(false, false); }));
  // A press on a disabled button opens nothing.
  QTest::mouseClick(page->BackupButton(), Qt::LeftButton);
  QTest::mouseClick(page->RepairButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(FDialogs.Seen.isEmpty()) << qPrintable(FDialogs.Seen.join(u','));
}

// Another program renames a new file over the open one: the window says so and, when the user agrees,
// opens the new file; its rows show and a change reaches it. A file deleted meanwhile is only reported.
TEST_F(DatabaseJourneyTest, AFileReplacedOnDiskIsNoticedAndOpenedAgain) {
  const QString file = MakeFile(QStringLiteral("shop.db"));
  const QString newer =
      MakeFile(QStringLiteral("newer.db"), QStringLiteral("create table fresh(c); insert into fresh values (5);"));
  Start();
  ViewModel->DatabaseCommands()->OpenDatabase(file);
  ASSERT_TRUE(WaitFor([this] { return TreeNode(QStringLiteral("t")).isValid(); }));

  QStringList asked;
  FDialogs.Add(ChooseOption(QStringLiteral("Yes"), &asked));
  ASSERT_EQ(std::rename(QFile::encodeName(newer).constData(), QFile::encodeName(file).constData()), 0);
  ASSERT_TRUE(WaitFor([this] { return FDialogs.Done(); }));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].contains(QStringLiteral("The file %1 was replaced by another program.").arg(file)))
      << qPrintable(asked[0]);
  ASSERT_TRUE(WaitFor([this] { return TreeNode(QStringLiteral("fresh")).isValid(); }));
  EXPECT_FALSE(TreeNode(QStringLiteral("t")).isValid());
  TypeAndRun(QStringLiteral("insert into fresh values (6);"));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select c from fresh order by c")), (QStringList{"5", "6"}));

  // Removed: a warning only, and the window keeps what it shows.
  FDialogs.Add(ChooseOption(QStringLiteral("OK"), &asked));
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(WaitFor([this] { return FDialogs.Done(); }));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[1].contains(QStringLiteral("The file %1 was moved or deleted by another program.").arg(file)))
      << qPrintable(asked[1]);
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(ViewModel->MetadataList()->Count(), 1);
  EXPECT_EQ(FDialogs.Unexpected, 0) << qPrintable(FDialogs.Seen.join(u','));
}

} // namespace
