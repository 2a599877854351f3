// The program's own writes through the real window (a paste, set cells, Empty Table, the designer's
// Apply, the Data tab's post of an edited or inserted row, its delete of one row or of the selected
// rows) on a file another program holds locked, with a write lock or only a read (which holds up
// the write's commit): a lock that goes while the write waits lets it through; one that outlasts the
// busy timeout, or a wait the user stops, leaves the file as it was, no transaction of the program's
// open, and one box naming what the user asked for. A write to the temporary schema alone does not
// wait for a lock on the file at all. The file is read back through connections of the test's own.

#include "Button.h"
#include "CommandIds.h"
#include "DBNavigator.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "DialogAnswers.h"
#include "LockOutcomes.h"
#include "MainWindowFixtures.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "ObjectDesignView.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "SQLiteDBGrid.h"
#include "SessionFixtures.h"
#include "TestSupport.h"
#include "ViewForm.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

class OwnWriteLockTest : public MainWindowTest {
protected:
  // A table t of three rows, in a file of the case's own; the window shows it.
  QString Open(const QString& Name) {
    const QString file = FDir.filePath(Name);
    TTempDatabase maker;
    maker.Exec(QStringLiteral("create table t(id integer primary key, note text);"
                              "insert into t values (1, 'one'), (2, 'two'), (3, 'three');"));
    EXPECT_TRUE(QFile::copy(maker.FileName(), file));
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (ViewModel)
      ViewModel->DatabaseCommands()->OpenDatabase(file);
    return file;
  }
  void Close() {
    CloseWindow();
    delete ViewModel.data();
    QCoreApplication::processEvents();
  }
  TDLSQLiteDatabase* Db() const { return ViewModel->MetadataList()->CurrentMetadata()->Database(); }

  void Command(const TCommandId& Id) {
    TMenuAction* action = GetActionList(Panel->Frame())->FindAction(QLatin1String(Id.Name()));
    ASSERT_NE(action, nullptr) << Id.Name();
    ViewModel->EnableActions();
    ASSERT_TRUE(action->isEnabled()) << Id.Name();
    action->trigger();
  }

  // The data tab on t, its grid focused.
  TSQLiteDBGrid* ShowGrid(const QString& Table) {
    SelectTableInTree(Table);
    TQuenlorDataView* view = nullptr;
    ShowDataTab(view);
    if (!view)
      return nullptr;
    TSQLiteDBGrid* grid = view->Grid();
    Panel->Form()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    grid->View()->setFocus();
    QCoreApplication::processEvents();
    return grid;
  }

  static int ColumnOf(TSQLiteDBGrid* Grid, const QString& Name) {
    for (int i = 0; i < Grid->View()->ColumnCount(); ++i)
      if (Grid->View()->Columns(i)->FieldName() == Name)
        return i;
    return -1;
  }
  static QWidget* OpenEditor(TSQLiteDBGrid* Grid) { return Grid->View()->indexWidget(Grid->View()->currentIndex()); }
  // Clicks the cell of note in Row and types Text over its value, leaving the editor open.
  static void TypeIntoNote(TSQLiteDBGrid* Grid, int Row, const QString& Text) {
    const int column = ColumnOf(Grid, QStringLiteral("note"));
    ASSERT_GE(column, 0);
    const QModelIndex cell = Grid->DataController()->index(Row, column);
    QTest::mouseClick(Grid->View()->viewport(), Qt::LeftButton, Qt::NoModifier, Grid->View()->visualRect(cell).center());
    if (!OpenEditor(Grid))
      QTest::keyClick(Grid->View(), Qt::Key_F2);
    ASSERT_TRUE(WaitFor([Grid] { return OpenEditor(Grid) != nullptr; }));
    QTest::keyClick(OpenEditor(Grid), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(OpenEditor(Grid), Text);
  }

  TQuenlorObjectDesignView* TableDesigner() const {
    for (auto* view : Panel->Form()->findChildren<TQuenlorObjectDesignView*>())
      if (view->SourceClass() == &TSQLiteTableInfo::staticMetaObject)
        return view;
    return nullptr;
  }

  // The rows and the schema of the file, read by a connection of the test's own.
  static QStringList Digest(const QString& File) {
    return FileColumn(File, QStringLiteral("select group_concat(id || ':' || quote(note), ',') from t")) +
           FileColumn(File, QStringLiteral("select group_concat(type || name || sql, ',') from sqlite_master"));
  }

  QTemporaryDir FDir;
};

// One road: what the user does before the write, the dialogs it asks on its way (answered in order),
// the write itself, and what the file holds once it is done. Kept, where given, checks what the
// window still holds after a write that did not go through, and lets go of it.
struct TRoad {
  const char* Name;
  QString Action;
  std::function<void()> Prepare;
  std::function<void(TDialogAnswers&)> Ask;
  std::function<void()> Write;
  QString DoneSQL;
  QString Done;
  std::function<void()> Kept = {};
};

TEST_F(OwnWriteLockTest, EachWriteWaitsStoppablyForAnotherProgramsLockThenSucceedsOrSaysSoOnce) {
  TSQLiteDBGrid* grid = nullptr;
  TQuenlorObjectDesignView* designer = nullptr;
  const TDialogAnswers::TAnswer ok = [](QWidget* Modal) {
    auto* button = Modal->findChild<TDroqButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(button, nullptr);
    button->click();
  };
  const TRoad roads[] = {
      {"paste", QStringLiteral("paste into t"),
       [&] {
         grid = ShowGrid(QStringLiteral("t"));
         QGuiApplication::clipboard()->setText(QStringLiteral("id;note\r\n4;pasted\r\n"));
       },
       [&](TDialogAnswers& Answers) { Answers.Add(ok); },
       [&] { QTest::keyClick(grid->View(), Qt::Key_V, Qt::ControlModifier); },
       QStringLiteral("select note from t where id = 4"), QStringLiteral("pasted")},
      {"set cells", QStringLiteral("set the cells of t"),
       [&] {
         grid = ShowGrid(QStringLiteral("t"));
         const int column = ColumnOf(grid, QStringLiteral("note"));
         ASSERT_GE(column, 0);
         const QModelIndex cell = grid->DataController()->index(1, column);
         QTest::mouseClick(grid->View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           grid->View()->visualRect(cell).center());
         QCoreApplication::processEvents();
       },
       [](TDialogAnswers&) {},
       [this] { Command(Cmd::acSetCellsToNull); },
       QStringLiteral("select group_concat(id) from t where note is null"), QStringLiteral("2")},
      {"empty table", QStringLiteral("empty t"),
       [this] { SelectTableInTree(QStringLiteral("t")); },
       [](TDialogAnswers& Answers) { Answers.Add(ChooseOption(QStringLiteral("Yes"))); },
       [this] { Command(Cmd::acEmptyTable); }, QStringLiteral("select count(*) from t"),
       QStringLiteral("0")},
      {"design", QStringLiteral("apply the design of t"),
       [&] {
         SelectTableInTree(QStringLiteral("t"));
         Command(Cmd::acViewDesignTab);
         designer = TableDesigner();
         ASSERT_NE(designer, nullptr);
         auto* copy = qobject_cast<TSQLiteTableInfo*>(designer->Target());
         ASSERT_NE(copy, nullptr);
         copy->FieldByName(QStringLiteral("note"))->SetFieldName(QStringLiteral("memo"));
         auto* apply = designer->findChild<QAbstractButton*>(QStringLiteral("btnApply"));
         ASSERT_NE(apply, nullptr);
         ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
       },
       [](TDialogAnswers&) {},
       [&] {
         QTest::mouseClick(designer->findChild<QAbstractButton*>(QStringLiteral("btnApply")), Qt::LeftButton);
       },
       QStringLiteral("select group_concat(name) from pragma_table_info('t')"), QStringLiteral("id,memo")},
      {"post of an edit", QStringLiteral("save the row of t"),
       [&] {
         grid = ShowGrid(QStringLiteral("t"));
         TypeIntoNote(grid, 1, QStringLiteral("typed"));
       },
       [](TDialogAnswers&) {},
       [&] { QTest::keyClick(OpenEditor(grid), Qt::Key_Return); },
       QStringLiteral("select note from t where id = 2"), QStringLiteral("typed"),
       [&] {
         // Nothing typed is lost: the row is still in edit with it.
         TDataSet* data = grid->DataSet();
         EXPECT_EQ(data->State(), dsEdit);
         EXPECT_EQ(data->FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("typed"));
         data->Cancel();
       }},
      {"post of an inserted row", QStringLiteral("save the row of t"),
       [&] {
         grid = ShowGrid(QStringLiteral("t"));
         auto* view = VisibleView<TQuenlorDataView>();
         ASSERT_NE(view, nullptr);
         QTest::mouseClick(view->Navigator()->Buttons()->Button(nbInsert), Qt::LeftButton);
         ASSERT_TRUE(WaitFor([&] { return grid->DataSet()->State() == dsInsert; }));
         TypeIntoNote(grid, grid->View()->currentIndex().row(), QStringLiteral("inserted"));
       },
       [](TDialogAnswers&) {},
       [&] { QTest::keyClick(OpenEditor(grid), Qt::Key_Return); },
       QStringLiteral("select group_concat(id || note) from t where id > 3"), QStringLiteral("4inserted"),
       [&] {
         TDataSet* data = grid->DataSet();
         EXPECT_EQ(data->State(), dsInsert);
         EXPECT_EQ(data->FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("inserted"));
         data->Cancel();
       }},
      {"delete of a row", QStringLiteral("delete the row of t"),
       [&] {
         grid = ShowGrid(QStringLiteral("t"));
         const QModelIndex cell = grid->DataController()->index(1, ColumnOf(grid, QStringLiteral("note")));
         QTest::mouseClick(grid->View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           grid->View()->visualRect(cell).center());
         QCoreApplication::processEvents();
       },
       [](TDialogAnswers& Answers) { Answers.Add(ChooseOption(QStringLiteral("Yes"))); },
       [&] { QTest::keyClick(grid->View(), Qt::Key_Delete); }, QStringLiteral("select group_concat(id) from t"),
       QStringLiteral("1,3")},
      {"delete of the selected rows", QStringLiteral("delete the selected rows of t"),
       [&] {
         grid = ShowGrid(QStringLiteral("t"));
         QTest::keyClick(grid->View(), Qt::Key_A, Qt::ControlModifier);
       },
       [](TDialogAnswers& Answers) { Answers.Add(ChooseOption(QStringLiteral("Yes"))); },
       [&] { QTest::keyClick(grid->View(), Qt::Key_Delete); }, QStringLiteral("select count(*) from t"),
       QStringLiteral("0")},
  };
  int made = 0;
  for (const TRoad& road : roads)
    for (const TLockCase& c : cLockCases) {
      SCOPED_TRACE(std::string(road.Name) + ", " + c.Lock->Name + ", " + OutcomeName(c.Outcome));
      const QString file = Open(QStringLiteral("case%1.db").arg(++made));
      ASSERT_TRUE(ViewModel);
      road.Prepare();
      if (HasFatalFailure())
        return;
      const QStringList before = Digest(file);
      TDLSQLiteDatabase other;
      other.SetSQLite3Driver(Db()->GetSQLite3Driver());
      other.SetFileName(file);
      other.Open();
      Db()->Execute(BusyTimeoutFor(c.Outcome));
      other.Execute(QString::fromLatin1(c.Lock->Take));
      QAbstractButton* stop = Panel->WriteStopButton();
      ASSERT_NE(stop, nullptr);
      {
        TCollectedReports reports;
        TDialogAnswers answers;
        road.Ask(answers);
        const TLockOutcome outcome(c.Outcome, stop, answers, [&] { other.Execute(QStringLiteral("rollback")); });
        road.Write();
        EXPECT_FALSE(stop->isVisible());
        if (other.GetInTransaction())
          other.Execute(QStringLiteral("rollback"));
        if (c.Outcome == TOutcome::ShortLock) {
          EXPECT_TRUE(outcome.Released());
          EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'|'));
          EXPECT_TRUE(WaitFor([&] { return FileColumn(file, road.DoneSQL) == QStringList{road.Done}; }))
              << qPrintable(FileColumn(file, road.DoneSQL).join(u','));
        } else {
          ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
          EXPECT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
          EXPECT_TRUE(reports.Messages[0].startsWith(QStringLiteral("Could not ") + road.Action +
                                                     QStringLiteral(": the database is locked by another program\n")))
              << qPrintable(reports.Messages[0]);
          EXPECT_EQ(Digest(file), before);
          reports.Messages.clear();
          if (road.Kept)
            road.Kept();
        }
        if (c.Outcome == TOutcome::Stopped) {
          EXPECT_TRUE(outcome.Pressed());
          ASSERT_EQ(outcome.Prompts().size(), 1);
          EXPECT_TRUE(outcome.Prompts()[0].contains(QStringLiteral("Stop query execution?")))
              << qPrintable(outcome.Prompts()[0]);
        }
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
      }
      EXPECT_FALSE(Db()->GetInTransaction());
      Close();
    }
}

// A paste into a temporary table touches no file: another program's write lock on the database
// does not hold it up, and the rows are there at once.
TEST_F(OwnWriteLockTest, APasteIntoATemporaryTableDoesNotWaitForALockOnTheFile) {
  const QString file = Open(QStringLiteral("temp.db"));
  ASSERT_TRUE(ViewModel);
  Db()->Execute(QStringLiteral("create temp table tt(id integer primary key, note text); insert into tt values (1, 'a')"));
  ViewModel->MetadataList()->CurrentMetadata()->Refresh();
  TSQLiteDBGrid* grid = ShowGrid(QStringLiteral("temp.tt"));
  ASSERT_NE(grid, nullptr);
  const QStringList before = Digest(file);
  TDLSQLiteDatabase other;
  other.SetSQLite3Driver(Db()->GetSQLite3Driver());
  other.SetFileName(file);
  other.Open();
  // Too short to wait out the lock: a paste that waited would fail.
  Db()->Execute(QStringLiteral("pragma busy_timeout = 100"));
  other.Execute(QStringLiteral("begin immediate; insert into t values (9, 'other')"));
  QGuiApplication::clipboard()->setText(QStringLiteral("id;note\r\n2;b\r\n3;c\r\n"));
  {
    TCollectedReports reports;
    TDialogAnswers answers;
    answers.Add([](QWidget* Modal) {
      auto* button = Modal->findChild<TDroqButton*>(QStringLiteral("btnOK"));
      ASSERT_NE(button, nullptr);
      button->click();
    });
    QTest::keyClick(grid->View(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return grid->DataController()->rowCount() == 3; }));
    EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'|'));
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
  }
  EXPECT_TRUE(other.GetInTransaction());
  other.Execute(QStringLiteral("rollback"));
  EXPECT_FALSE(Db()->GetInTransaction());
  EXPECT_EQ(Db()->GetStringValue(QStringLiteral("select group_concat(id || note) from temp.tt")),
            QStringLiteral("1a,2b,3c"));
  EXPECT_EQ(Digest(file), before);
}

} // namespace
