// The shared keys in the program's window: in every focus situation Ctrl+C, Ctrl+V and Del reach at
// most one command, or the focused editor, and Qt never meets two enabled commands on one key.

#include "CommandIds.h"
#include "DataGrid.h"
#include "DatabaseCommands.h"
#include "DialogAnswers.h"
#include "MainWindowFixtures.h"
#include "MenuActions.h"
#include "SQLEditor.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "SchemaTreeView.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "TestSupport.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString MakeDatabase(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("keys.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table t(a, b); insert into t values (1, 'one'), (2, 'two'), (3, 'three');"));
  QFile::copy(maker.FileName(), file);
  return file;
}

QStringList GAmbiguous;
QtMessageHandler GPreviousHandler = nullptr;

void CatchAmbiguity(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  if (Message.contains(QLatin1String("Ambiguous shortcut")))
    GAmbiguous.append(Message);
  if (GPreviousHandler)
    GPreviousHandler(Type, Context, Message);
}

class ShortcutsTest : public MainWindowTest {
protected:
  // The keys reach the real commands: a save or paste question they raise is cancelled.
  TDialogAnswers Dialogs;

  void SetUp() override {
    MainWindowTest::SetUp();
    GAmbiguous.clear();
    GPreviousHandler = qInstallMessageHandler(CatchAmbiguity);
  }
  void TearDown() override {
    qInstallMessageHandler(GPreviousHandler);
    MainWindowTest::TearDown();
  }

  // The window with the database open and the SQL tab showing the rows of t.
  TQuenlorSQLView* Start() {
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (!ViewModel)
      return nullptr;
    ViewModel->DatabaseCommands()->OpenDatabase(MakeDatabase(FDir));
    ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
    TQuenlorSQLView* view = VisibleView<TQuenlorSQLView>();
    if (!view)
      return nullptr;
    Panel->Form()->activateWindow();
    QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs);
    view->SetSQL(QStringLiteral("select * from t"));
    view->SQLEditor()->setFocus();
    Settle();
    QTest::keyClick(view->SQLEditor(), Qt::Key_F5);
    WaitFor([view] { return view->DataSet() && view->DataSet()->Active() && view->DataSet()->RecordCount() == 3; });
    // Every command of the window reports when a key or a click runs it.
    for (QAction* action : Panel->Form()->findChildren<QAction*>())
      if (action->inherits("TMenuAction"))
        QObject::connect(action, &QAction::triggered, action, [this, action] { Fired.append(action->objectName()); });
    return view;
  }

  // Lets the focus change reach the model and its one queued run of the command states.
  void Settle() {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }

  // The commands Key ran in the focused widget.
  QStringList Press(QWidget* Focus, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    Fired.clear();
    QTest::keyClick(Focus, Qt::Key(Key), Modifiers);
    Settle();
    return Fired;
  }

  QTemporaryDir FDir;
  QStringList Fired;
};

} // namespace

TEST_F(ShortcutsTest, EveryFocusGivesEachSharedKeyToOneCommandOrTheEditor) {
  TQuenlorSQLView* view = Start();
  ASSERT_NE(view, nullptr);
  TDataGrid* grid = view->Grid();
  ASSERT_TRUE(WaitFor([grid] { return grid->View()->ColumnCount() >= 2; }));

  // The SQL editor with a selection: the editor copies, no command runs.
  TDroqSQLEditor* memo = view->SQLEditor();
  memo->setFocus();
  memo->selectAll();
  Settle();
  EXPECT_EQ(Press(memo, Qt::Key_C, Qt::ControlModifier), QStringList());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("select * from t"));
  EXPECT_EQ(Press(memo, Qt::Key_V, Qt::ControlModifier), QStringList());
  EXPECT_EQ(Press(memo, Qt::Key_Delete), QStringList());

  // The grid with rows: the record commands.
  grid->View()->setFocus();
  Settle();
  EXPECT_EQ(Press(grid->View(), Qt::Key_C, Qt::ControlModifier), QStringList{Cmd::acCopyRecords});
  EXPECT_LE(Press(grid->View(), Qt::Key_V, Qt::ControlModifier).size(), 1);
  const QStringList del = Press(grid->View(), Qt::Key_Delete);
  EXPECT_TRUE(del.isEmpty() || del == QStringList{Cmd::acDeleteSelectedRows}) << qPrintable(del.join(','));
  // A delete question, answered No, may leave the window without its focus.
  Panel->Form()->activateWindow();
  QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs);
  grid->View()->setFocus();
  Settle();

  // A cell editor of the grid: the editor keeps every key.
  const QModelIndex cell = grid->View()->model()->index(0, grid->View()->ColumnCount() - 1);
  grid->View()->setCurrentIndex(cell);
  grid->View()->edit(cell);
  Settle();
  QWidget* editor = QApplication::focusWidget();
  ASSERT_TRUE(grid->View()->IsEditing());
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, grid->View());
  for (int key : {int(Qt::Key_C), int(Qt::Key_V)})
    EXPECT_EQ(Press(editor, key, Qt::ControlModifier), QStringList());
  EXPECT_EQ(Press(editor, Qt::Key_Delete), QStringList());
  QTest::keyClick(editor, Qt::Key_Escape);
  Settle();

  // The grid's filter row: the editor keeps every key.
  grid->SetShowFilter(true);
  Settle();
  QLineEdit* filter = grid->View()->Header()->FilterEditor(0);
  ASSERT_NE(filter, nullptr);
  filter->setFocus();
  Settle();
  for (int key : {int(Qt::Key_C), int(Qt::Key_V)})
    EXPECT_EQ(Press(filter, key, Qt::ControlModifier), QStringList());
  EXPECT_EQ(Press(filter, Qt::Key_Delete), QStringList());
  grid->SetShowFilter(false);

  // The tree with a table current: the object commands.
  TMetadataBaseItem* table = nullptr;
  ASSERT_TRUE(ViewModel->CurrentMetadata()->FindObject(QStringLiteral("t"), table));
  ViewModel->MetadataList()->SetCurrentItem(table);
  TSchemaTreeList* tree = Panel->Form()->findChild<TSchemaTreeList*>();
  ASSERT_NE(tree, nullptr);
  tree->setFocus();
  Settle();
  ASSERT_EQ(ViewModel->CurrentObject(), table);
  EXPECT_EQ(Press(tree, Qt::Key_C, Qt::ControlModifier), QStringList{Cmd::acCopyItem});
  EXPECT_LE(Press(tree, Qt::Key_V, Qt::ControlModifier).size(), 1);
  EXPECT_EQ(GAmbiguous, QStringList());
}

TEST_F(ShortcutsTest, CtrlSSavesOnlyWhileAnSQLTabIsSelected) {
  TQuenlorSQLView* view = Start();
  ASSERT_NE(view, nullptr);
  view->SQLEditor()->setFocus();
  Settle();
  EXPECT_EQ(Press(view->SQLEditor(), Qt::Key_S, Qt::ControlModifier), QStringList{Cmd::acSaveSQLScript});
  ViewModel->ViewCommands()->acViewDataTabExecute(nullptr);
  Settle();
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : Panel->Form();
  EXPECT_FALSE(Press(focus, Qt::Key_S, Qt::ControlModifier).contains(QLatin1String(Cmd::acSaveSQLScript)));
  EXPECT_EQ(GAmbiguous, QStringList());
}

// A command that fails, run from its menu entry, its button and its key: its error reaches the
// program's message each time, from the frame where Qt called in, and the window goes on working.
TEST_F(ShortcutsTest, AFailingCommandShowsItsErrorFromEveryWayInAndTheWindowGoesOn) {
  TQuenlorSQLView* view = Start();
  ASSERT_NE(view, nullptr);
  QStringList shown;
  SetExceptionHandler([&shown](std::exception_ptr Error) { shown.append(ExceptionMessage(Error)); });
  auto restore = ScopeExit([] { SetExceptionHandler([](std::exception_ptr) { ADD_FAILURE() << "reported"; }); });
  view->SetSQL(QStringLiteral("select * from missing"));
  view->SQLEditor()->setFocus();
  Settle();

  QAction* entry = nullptr;
  for (QAction* top : Panel->Form()->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu"))->actions())
    if (top->menu())
      for (QAction* action : top->menu()->actions())
        if (action->text() == QLatin1String("Execute SQL"))
          entry = action;
  ASSERT_NE(entry, nullptr);
  const struct {
    const char* Way;
    std::function<void()> Run;
  } ways[] = {{"menu", [&] { entry->trigger(); }},
              {"button", [&] { QTest::mouseClick(view->ExecuteButton(), Qt::LeftButton); }},
              {"key", [&] { QTest::keyClick(view->SQLEditor(), Qt::Key_F5); }}};
  for (const auto& way : ways) {
    shown.clear();
    way.Run();
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); })) << way.Way;
    EXPECT_EQ(shown.size(), 1) << way.Way;
    EXPECT_TRUE(shown.value(0).contains(QLatin1String("no such table: missing"))) << way.Way << ": "
                                                                                    << qPrintable(shown.value(0));
    Settle();
  }

  // The window still runs commands.
  view->SetSQL(QStringLiteral("select a from t where a = 2"));
  view->SQLEditor()->setFocus();
  Settle();
  QTest::keyClick(view->SQLEditor(), Qt::Key_F5);
  EXPECT_TRUE(WaitFor([view] { return view->DataSet() && view->DataSet()->Active() && view->DataSet()->RecordCount() == 1; }));
  EXPECT_TRUE(Panel->Form()->isVisible());
}

// The keys the command list names run their commands from the SQL editor, and every menu item shows
// the key that runs it.
TEST_F(ShortcutsTest, TheNamedKeysRunTheirCommandsAndTheMenusShowThem) {
  TQuenlorSQLView* view = Start();
  ASSERT_NE(view, nullptr);
  TDroqSQLEditor* memo = view->SQLEditor();
  view->SetSQL(QStringLiteral("select a from t;\nselect b from t;"));
  memo->setFocus();
  Settle();
  const struct {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    TCommandId Command;
  } keys[] = {
      {Qt::Key_F5, Qt::NoModifier, Cmd::acExecuteSQL},
      {Qt::Key_F5, Qt::ShiftModifier, Cmd::acExecuteCurrentSQLLine},
      {Qt::Key_F5, Qt::ControlModifier, Cmd::acExecuteCurrentSQLStatement},
      {Qt::Key_Slash, Qt::ControlModifier, Cmd::acCommentText},
      {Qt::Key_Slash, Qt::ControlModifier, Cmd::acCommentText},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, Cmd::acIncreaseFontSize},
      {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, Cmd::acDecreaseFontSize},
      {Qt::Key_S, Qt::ControlModifier, Cmd::acSaveSQLScript},
      {Qt::Key_F, Qt::ControlModifier, Cmd::acFind},
      {Qt::Key_H, Qt::ControlModifier, Cmd::acReplace},
  };
  for (const auto& k : keys) {
    memo->setFocus();
    Settle();
    const QStringList fired = Press(memo, k.Key, k.Modifiers);
    EXPECT_EQ(fired, QStringList{k.Command})
        << QKeySequence(QKeyCombination(k.Modifiers, Qt::Key(k.Key))).toString().toStdString();
    // A question or dialog a key opened is answered; the window takes the keys again.
    WaitFor([] { return QApplication::activeModalWidget() == nullptr; });
    Panel->Form()->activateWindow();
    QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs);
  }
  // The run of the current statement left the second statement's rows.
  EXPECT_TRUE(WaitFor([view] { return view->DataSet() && view->DataSet()->Active(); }));

  // Every item of the menu bar shows its command's key.
  auto* bar = Panel->Form()->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu"));
  ASSERT_NE(bar, nullptr);
  int shown = 0;
  QList<QAction*> items;
  for (QAction* top : bar->actions())
    if (top->menu())
      for (QAction* action : top->menu()->actions())
        items += action->menu() ? action->menu()->actions() : QList<QAction*>{action};
  for (QAction* action : items) {
    auto* item = qobject_cast<TBarItem*>(action);
    if (!item || !item->Action())
      continue;
    EXPECT_EQ(item->shortcut(), item->Action()->shortcut()) << qPrintable(item->objectName());
    shown += item->shortcut().isEmpty() ? 0 : 1;
  }
  QStringList menuTexts;
  for (QAction* top : bar->actions())
    if (top->menu())
      for (QAction* action : top->menu()->actions())
        if (action->text() == QLatin1String("Execute SQL"))
          menuTexts.append(action->shortcut().toString());
  EXPECT_EQ(menuTexts, QStringList{QStringLiteral("F5")});
  EXPECT_GE(shown, 6);
  EXPECT_EQ(GAmbiguous, QStringList());
}
