// The window while a run goes on the main thread: a statement of the SQL tab, a script, a sort of the
// data tab, a wait for another program's lock. The user types, presses every key of the window's
// commands, clicks the toolbar, the menus, the tree, the tabs and Execute; the event loop brings a
// timer's count, a second start's hand-over and a replaced-file notice. The run is never entered
// again, typing arrives once after it, the commands neither run inside it nor after it, and what needs
// the connection or shows a box waits for its end. Driven through the real window; the file is read
// through a connection of its own.

#include "CommandIds.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "DialogAnswers.h"
#include "Grid.PendingMessages.h"
#include "Grid.StoppableRun.h"
#include "InstanceMessage.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "OneInstance.h"
#include "PrepareCounter.h"
#include "RecordCounter.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "SQLiteDBGrid.h"
#include "SchemaTreeView.h"
#include "SessionFixtures.h"
#include "StartupSettings.Intf.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "TestSupport.h"
#include "TreeViewAdapter.SQLiteMetadata.h"
#include "UI.Actions.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QAction>
#include <QFile>
#include <QLocalSocket>
#include <QMenuBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// orders(id, qty) of 100 rows, dst(x) empty, and a view whose rows never end.
QString MakeShop(const QTemporaryDir& Dir, const QString& Name = QStringLiteral("shop.db")) {
  const QString file = Dir.filePath(Name);
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table orders(id integer primary key, qty integer);"
                            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
                            "insert into orders select i, 1 from n;"
                            "create table dst(x);"
                            "create view endless as with recursive c(x) as (select 1 union all select x + 1 from c) "
                            "select x from c;"));
  QFile::copy(maker.FileName(), file);
  return file;
}

const QString cEndless =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c");

// Another program holding the file with a write lock while it lives.
class TOtherWriter {
public:
  explicit TOtherWriter(const QString& File) {
    FConnection.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    FConnection.SetFileName(File);
    FConnection.Open();
    FConnection.Execute(QStringLiteral("begin exclusive; update orders set qty = 9 where id = 1;"));
  }
  ~TOtherWriter() {
    if (FConnection.GetConnected() && FConnection.GetInTransaction())
      FConnection.Execute(QStringLiteral("rollback;"));
  }

private:
  TDLSQLiteDatabase FConnection;
};

// A later start of the program handing over a file, from another thread as another process would; the
// receipt comes back while this thread's run pumps.
class THandOver {
public:
  THandOver(const QString& ServerName, const QString& File) {
    FSender = std::thread([this, ServerName, message = EncodeInstanceMessage({File})] {
      QLocalSocket socket;
      socket.connectToServer(ServerName);
      if (socket.waitForConnected(10000)) {
        socket.write(message);
        socket.waitForBytesWritten(10000);
        socket.waitForReadyRead(10000);
        char c = 0;
        Receipt = socket.getChar(&c) && c == cInstanceReceipt;
      }
      Done = true;
    });
  }
  ~THandOver() { FSender.join(); }
  std::atomic<bool> Done = false;
  std::atomic<bool> Receipt = false;

private:
  std::thread FSender;
};

class RunInputJourneyTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    FFile = MakeShop(FDir);
    FOtherFile = MakeShop(FDir, QStringLiteral("handed.db"));
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    ASSERT_TRUE(ViewModel);
    auto settings = GetService<IQuenlorStartupSettings>();
    settings->SetSingleInstance(true);
    ASSERT_NE(ViewModel->OneInstance(), nullptr);
    ViewModel->DatabaseCommands()->OpenDatabase(FFile);
    ASSERT_TRUE(WaitFor([this] { return ViewModel->MetadataList()->Count() == 1; }));
    Database = ViewModel->MetadataList()->CurrentMetadata()->Database();
    Counter = dynamic_cast<TTreeViewAdapterSQLiteMetadata*>(ViewModel->TreeViewAdapter())->RecordCounter();
    // A temp table is counted on the window's own connection.
    Database->Execute(QStringLiteral("create temp table tt(a); insert into tt values (1);"));
  }
  void TearDown() override {
    if (auto settings = TryGetService<IQuenlorStartupSettings>())
      settings->SetSingleInstance(false);
    MainWindowTest::TearDown();
  }

  TQuenlorSQLView* SQLTab() {
    ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
    return VisibleView<TQuenlorSQLView>();
  }

  void Activate() {
    Panel->Form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  }

  // Replaces the editor's text and presses F5; the run ends before the key returns.
  void Run(TQuenlorSQLView* View, const QString& SQL) {
    View->SetSQL(SQL);
    Activate();
    View->SQLEditor()->setFocus();
    ASSERT_TRUE(WaitFor([this] { return ViewModel->Actions()->GetItemByName(Cmd::acExecuteSQL)->Enabled(); }));
    QTest::keyClick(View->SQLEditor(), Qt::Key_F5);
  }

  QString FFile;
  QString FOtherFile;
  QTemporaryDir FDir;
  TDLSQLiteDatabaseExt* Database = nullptr;
  TRecordCounter* Counter = nullptr;
};

// The user of a run: once Stop is offered, for a few rounds inside the run's pump, everything the
// window and its event loop can deliver; then Stop, and Stop again for any run that should not be.
class TSweepUser {
public:
  // Letters: typing goes into Typed as letters (an editor), else as Shift presses (a grid, where a
  // letter would begin an edit).
  TSweepUser(TQuenlorMainViewPanel* Panel, QAbstractButton* Stop, QWidget* Typed, bool Letters,
             std::function<void()> Deliver)
      : FPanel(Panel), FStop(Stop), FTyped(Typed), FLetters(Letters), FDeliver(std::move(Deliver)) {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start();
  }

  int Rounds = 0;
  int StopClicks = 0;
  std::size_t MaxHeld = 0;
  // Key events sent to the window (a press and a release each): the most it may keep.
  std::size_t KeyEvents = 0;
  bool CommandsDisabled = true;

private:
  void Tick() {
    // Not while the Stop question is open: the user answers it.
    if (!FStop->isVisible() || !FStop->isEnabled() || !RunInProgress() || QApplication::activeModalWidget())
      return;
    if (Rounds == cRounds) {
      ++StopClicks;
      QTest::mouseClick(FStop, Qt::LeftButton);
      return;
    }
    ++Rounds;
    QWidget* form = FPanel->Form();
    // Every key of the window's commands, at the focused widget.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form;
    for (QAction* action : form->findChildren<QAction*>())
      for (const QKeySequence& keys : action->shortcuts())
        if (!keys.isEmpty()) {
          const Qt::KeyboardModifiers modifiers = keys[0].keyboardModifiers();
          QTest::keyClick(focus, keys[0].key(), modifiers);
          // The key's press and release, and each modifier's.
          KeyEvents += 2;
          for (const Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
            if (modifiers.testFlag(modifier))
              KeyEvents += 2;
        }
    // Typing into the focused editor.
    if (FLetters)
      QTest::keyClicks(FTyped, QStringLiteral("zq"));
    else
      for (int i = 0; i < 2; ++i)
        QTest::keyClick(FTyped, Qt::Key_Shift);
    KeyEvents += 4;
    // The toolbar, the menu bar, the tree and the tabs.
    for (QToolButton* button : form->findChildren<QToolButton*>())
      if (button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton);
    if (auto* bar = form->findChild<QMenuBar*>(); bar && !bar->actions().isEmpty())
      QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(bar->actions().first()).center());
    QWidget* tree = FPanel->TreeView()->TreeView()->viewport();
    QTest::mouseClick(tree, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    for (QTabBar* tabs : form->findChildren<QTabBar*>())
      if (tabs->isVisible())
        for (int i = 0; i < tabs->count(); ++i)
          QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(i).center());
    // Execute and the toolbar's Run look and are disabled: the command that reaches the connection.
    auto* run = form->findChild<QAction*>(QStringLiteral("tbitem_miExecuteSQL"));
    QWidget* runButton = nullptr;
    for (QToolBar* bar : form->findChildren<QToolBar*>())
      if (run && bar->widgetForAction(run))
        runButton = bar->widgetForAction(run);
    const QList<QAbstractButton*> executes = form->findChildren<QAbstractButton*>(QStringLiteral("ExecuteButton"));
    CommandsDisabled = CommandsDisabled && run && runButton && !run->isEnabled() && !runButton->isEnabled() &&
                       !executes.isEmpty();
    for (QAbstractButton* execute : executes) {
      CommandsDisabled = CommandsDisabled && !execute->isEnabled();
      // A second click on Execute: the statement does not run again, now or after the run.
      QTest::mouseClick(execute, Qt::LeftButton);
    }
    FDeliver();
    MaxHeld = std::max(MaxHeld, HeldInputCount());
  }

  static constexpr int cRounds = 3;
  TQuenlorMainViewPanel* FPanel;
  QAbstractButton* FStop;
  QWidget* FTyped;
  bool FLetters;
  std::function<void()> FDeliver;
  QTimer FTimer;
};

enum class TWork { Statement, Script, Sort, LockWait };

// During each kind of work on the main thread, the whole window and its event loop at once: the
// program lives, memory stays within a bound, no statement starts on the connection in the middle of
// the run, Stop is answered, each kept input arrives once, and the count, the hand-over and the
// replaced-file question wait for the run's end.
TEST_F(RunInputJourneyTest, EverythingDeliveredDuringARunWaitsOrIsDropped) {
  for (const TWork work : {TWork::Statement, TWork::Script, TWork::Sort, TWork::LockWait}) {
    SCOPED_TRACE(int(work));
    // Back to the start: one open database, the SQL tab, nothing kept.
    while (ViewModel->MetadataList()->Count() > 1) {
      ASSERT_NE(ViewModel->MetadataList()->CurrentMetadata()->Database(), Database);
      ViewModel->MetadataList()->CloseCurrentDatabase();
    }
    ASSERT_EQ(ViewModel->MetadataList()->CurrentMetadata()->Database(), Database);
    TQuenlorSQLView* sql = SQLTab();
    ASSERT_NE(sql, nullptr);
    auto* tab = qobject_cast<TQuenlorSQLViewModel*>(ViewModel->SelectedViewModel());
    ASSERT_NE(tab, nullptr);
    TQuenlorDataView* data = nullptr;
    if (work == TWork::Sort) {
      SelectTableInTree(QStringLiteral("endless"));
      ShowDataTab(data);
      ASSERT_TRUE(WaitFor([&] { return data->Grid()->View()->ColumnCount() > 0; }));
    }
    std::unique_ptr<TOtherWriter> writer;
    if (work == TWork::LockWait)
      writer = std::make_unique<TOtherWriter>(FFile);

    int runs = 0;
    const QMetaObject::Connection started =
        QObject::connect(tab, &TQuenlorSQLViewModel::OnQueryStarted, [&] { ++runs; });
    const auto disconnect = ScopeExit([&] { QObject::disconnect(started); });
    TDialogAnswers answers;
    QStringList prompts;
    bool askedDuringRun = false;
    answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
    // The replaced-file question, after the run.
    answers.Add([&](QWidget* Form) {
      askedDuringRun = askedDuringRun || RunInProgress();
      ChooseOption(QStringLiteral("No"), &prompts)(Form);
    });
    TPrepareCounter prepares(Database->GetSQLite3Driver(), Database->Handle());
    std::unique_ptr<THandOver> handOver;
    int countsBefore = -1;
    int preparedAtFirstRound = -1;
    QStringList preparedDuringRun;
    bool waitedDuringRun = true;
    QWidget* typed = work == TWork::Sort ? static_cast<QWidget*>(data->Grid()->View()) : sql->SQLEditor();
    QAbstractButton* stop = work == TWork::Sort ? data->StopButton() : sql->StopButton();
    const auto deliver = [&] {
      if (!handOver) {
        // A timer's count on the window's connection, a second start, a replaced file.
        Counter->SetEnabled(true);
        Counter->CountObject(ViewModel->MetadataList()->CurrentMetadata(), QStringLiteral("temp.tt"));
        countsBefore = Counter->PendingMainCounts();
        handOver = std::make_unique<THandOver>(ViewModel->OneInstance()->ServerName(), FOtherFile);
        emit Database->FileReplaced(Database);
      }
      waitedDuringRun = waitedDuringRun && ViewModel->MetadataList()->Count() == 1 &&
                        Counter->PendingMainCounts() == countsBefore && prompts.size() <= 1;
      // From the first round on the run steps one statement: nothing else is prepared on its connection.
      const QStringList texts = prepares.Texts(QRegularExpression(QStringLiteral(".")));
      if (preparedAtFirstRound < 0)
        preparedAtFirstRound = int(texts.size());
      else if (texts.size() != preparedAtFirstRound)
        preparedDuringRun = texts.mid(preparedAtFirstRound);
    };
    std::size_t maxHeld = 0, keyEvents = 0;
    {
      TSweepUser user(Panel, stop, typed, work != TWork::Sort, deliver);
      switch (work) {
      case TWork::Statement:
        Run(sql, cEndless + u';');
        break;
      case TWork::Script: {
        QString script = QStringLiteral("create temp table s(x);\n");
        for (int i = 0; i < 500; ++i)
          script += QStringLiteral("insert into s values (%1);\n").arg(i);
        Run(sql, script + cEndless + u';');
        break;
      }
      case TWork::Sort: {
        TDroqGridHeader* header = data->Grid()->View()->Header();
        Activate();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(0) + 6, 4));
        break;
      }
      case TWork::LockWait:
        Run(sql, QStringLiteral("update orders set qty = 7;"));
        break;
      }
      ASSERT_TRUE(WaitFor([&] { return !RunInProgress(); }));
      EXPECT_EQ(user.Rounds, 3);
      EXPECT_EQ(user.StopClicks, 1);
      EXPECT_TRUE(user.CommandsDisabled);
      maxHeld = user.MaxHeld;
      keyEvents = user.KeyEvents;
    }
    writer.reset();
    // Stop was answered, and the run ran once.
    ASSERT_GE(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
    EXPECT_EQ(runs, work == TWork::Sort ? 0 : 1);
    // What was kept is at most what was typed, and arrives once.
    EXPECT_GT(maxHeld, 0u);
    EXPECT_LE(maxHeld, keyEvents);
    ASSERT_TRUE(WaitFor([] { return HeldInputCount() == 0; }));
    if (work != TWork::Sort)
      EXPECT_TRUE(WaitFor([&] { return sql->SQL().count(QStringLiteral("zqzqzq")) == 1; })) << qPrintable(sql->SQL().right(80));
    // Nothing waited in the middle of the run, and all of it came after.
    EXPECT_TRUE(waitedDuringRun);
    ASSERT_NE(handOver, nullptr);
    EXPECT_TRUE(WaitFor([&] { return ViewModel->MetadataList()->Count() == 2; }));
    EXPECT_TRUE(WaitFor([&] { return Counter->PendingMainCounts() == 0; }));
    EXPECT_TRUE(WaitFor([&] { return answers.Done(); })) << answers.Seen.join(u',').toStdString();
    EXPECT_FALSE(askedDuringRun);
    EXPECT_TRUE(handOver->Receipt);
    handOver.reset();
    EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
    // No statement but the run's own reached the connection while it ran.
    EXPECT_TRUE(preparedDuringRun.isEmpty()) << qPrintable(preparedDuringRun.join(u'\n'));
    // The file is as it was: nothing the dropped commands would have done reached it.
    EXPECT_EQ(FileColumn(FFile, QStringLiteral("select sum(qty) || ',' || (select count(*) from dst) from orders")),
              QStringList{QStringLiteral("100,0")});
  }
}

} // namespace
