// A user's road through the data grid of the program's window: the table is chosen in the schema tree,
// the Data tab clicked, rows are typed, changed and deleted with the mouse and the keyboard only, and
// the file is then read through a connection of its own.

#include "Button.h"
#include "CommandIds.h"
#include "DBNavigator.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "DialogScript.h"
#include "EngineStandIn.h"
#include "MainWindowFixtures.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLiteDBGrid.h"
#include "SchemaTreeView.h"
#include "SysUtils.h"
#include "System.Services.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "ViewForm.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <optional>

namespace {

class GridJourneyTest : public MainWindowTest {
protected:
  // A file with the tables of the journeys: t with three rows, e empty, r whose name is required.
  QString MakeDatabase() {
    const QString file = FDir.filePath(QStringLiteral("journey.db"));
    TTempDatabase maker;
    maker.Exec(QStringLiteral("create table t(id integer primary key, name text, qty integer);"
                              "insert into t values (1, 'one', 10), (2, 'two', 20), (3, 'three', 30);"
                              "create table e(id integer primary key, name text, n integer default 7);"
                              "create table r(id integer primary key, name text not null, qty integer);"
                              "insert into r values (1, 'one', 10);"));
    QFile::copy(maker.FileName(), file);
    return file;
  }

  // Starts the window on the file, clicks the table's node in the tree and the Data tab.
  void OpenTable(const QString& File, const QString& Table) {
    FFile = File;
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    ASSERT_TRUE(ViewModel);
    ViewModel->DatabaseCommands()->OpenDatabase(File);
    SelectTableInTree(Table);
    ShowDataTab(FView);
  }

  TSQLiteDBGrid* Grid() const { return FView->Grid(); }
  QTableView* View() const { return Grid()->View(); }
  int Column(const char* Field) const {
    for (int i = 0; i < Grid()->View()->ColumnCount(); ++i)
      if (Grid()->View()->Columns(i)->FieldName() == QLatin1String(Field))
        return i;
    return -1;
  }
  QToolButton* NavigatorButton(TNavigateBtn Button) const {
    auto* navigator = FView->findChild<TDroqDBNavigator*>(QStringLiteral("Navigator"));
    return navigator ? navigator->Buttons()->Button(Button) : nullptr;
  }
  void Click(TNavigateBtn Button) {
    QToolButton* button = NavigatorButton(Button);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void ClickCell(int Row, const char* Field) {
    const QModelIndex cell = View()->model()->index(Row, Column(Field));
    ASSERT_TRUE(cell.isValid());
    View()->scrollTo(cell);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, View()->visualRect(cell).center());
  }
  // The cell editor open on the focused cell; null when none is.
  QWidget* OpenEditor() const { return View()->indexWidget(View()->currentIndex()); }
  // Where typed keys go: the open cell editor, else the grid.
  QWidget* KeyTarget() const {
    if (QWidget* editor = OpenEditor())
      return editor;
    return View();
  }
  void Type(const QString& Text) {
    for (const QChar c : Text)
      QTest::keyClick(KeyTarget(), c.toLatin1());
  }
  void Press(Qt::Key Key) { QTest::keyClick(KeyTarget(), Key); }
  // Keys to whatever holds the keyboard focus, as a user's typing goes.
  void TypeAtFocus(const QString& Text) {
    for (const QChar c : Text)
      QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
  }
  void PressAtFocus(Qt::Key Key) { QTest::keyClick(QApplication::focusWidget(), Key); }
  // Clicks a cell and opens its editor with F2 unless the click did.
  void EditCell(int Row, const char* Field) {
    ClickCell(Row, Field);
    if (!OpenEditor())
      Press(Qt::Key_F2);
  }
  QString Cell(int Row, const char* Field) const {
    return View()->model()->index(Row, Column(Field)).data().toString();
  }

  // The rows of a table as another program finds them in the file: "id,name,third column" each.
  QString FileRows(const char* Table) const {
    const QString third = QLatin1String(Table) == QLatin1String("e") ? QStringLiteral("n") : QStringLiteral("qty");
    return FileColumn(FFile, QStringLiteral("select id || ',' || ifnull(name, '-') || ',' || ifnull(%1, '-') "
                                                "from %2 order by id")
                                     .arg(third, QLatin1String(Table)))
        .join(u';');
  }

  QTemporaryDir FDir;
  QString FFile;
  TQuenlorDataView* FView = nullptr;
};

// A row typed after "+" on a row in the middle lands as a new row before it; one typed after "++"
// lands at the end. The rows around them stay as they were.
TEST_F(GridJourneyTest, RowsTypedAfterPlusLandAsNewRows) {
  OpenTable(MakeDatabase(), QStringLiteral("t"));
  ASSERT_EQ(View()->model()->rowCount(), 3);

  ClickCell(1, "name");
  Click(nbInsert);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 4; }));
  EXPECT_EQ(View()->currentIndex().row(), 1);
  ClickCell(1, "id");
  Type(QStringLiteral("15"));
  Press(Qt::Key_Tab);
  Type(QStringLiteral("fifteen"));
  Press(Qt::Key_Tab);
  Type(QStringLiteral("150"));
  // Nothing is written while the row is still being typed.
  EXPECT_EQ(FileRows("t"), QStringLiteral("1,one,10;2,two,20;3,three,30"));
  Press(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("t"), QStringLiteral("1,one,10;2,two,20;3,three,30;15,fifteen,150"));

  ClickCell(View()->model()->rowCount() - 1, "name");
  Press(Qt::Key_Escape);
  Click(nbAppend);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 5; }));
  EXPECT_EQ(View()->currentIndex().row(), 4);
  ClickCell(4, "name");
  Type(QStringLiteral("last"));
  Press(Qt::Key_Tab);
  Type(QStringLiteral("99"));
  // Leaving the row writes it.
  ClickCell(0, "name");
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("t"), QStringLiteral("1,one,10;2,two,20;3,three,30;15,fifteen,150;16,last,99"));
  EXPECT_EQ(View()->model()->rowCount(), 5);
}

// After "+" and "++" the keyboard is in the new row's first cell: what the user types next fills it.
TEST_F(GridJourneyTest, PlusLeavesTheKeyboardInTheNewRowsFirstCell) {
  OpenTable(MakeDatabase(), QStringLiteral("t"));
  ClickCell(1, "qty");
  Click(nbInsert);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 4; }));
  ASSERT_TRUE(WaitFor([this] { return QApplication::focusWidget() == View(); }));
  EXPECT_EQ(View()->currentIndex().row(), 1);
  EXPECT_EQ(View()->currentIndex().column(), Column("id"));
  TypeAtFocus(QStringLiteral("15"));
  PressAtFocus(Qt::Key_Tab);
  TypeAtFocus(QStringLiteral("fifteen"));
  PressAtFocus(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("t"), QStringLiteral("1,one,10;2,two,20;3,three,30;15,fifteen,-"));

  ClickCell(0, "name");
  Click(nbAppend);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 5; }));
  ASSERT_TRUE(WaitFor([this] { return QApplication::focusWidget() == View(); }));
  EXPECT_EQ(View()->currentIndex().row(), 4);
  EXPECT_EQ(View()->currentIndex().column(), Column("id"));
  TypeAtFocus(QStringLiteral("20"));
  PressAtFocus(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("t"), QStringLiteral("1,one,10;2,two,20;3,three,30;15,fifteen,-;20,-,-"));
}

// A row the table refuses, posted with the navigator's Post, is told to the user once; the row stays
// to be mended and then posts. Nothing reaches the file before.
TEST_F(GridJourneyTest, ARowRefusedAtTheNavigatorsPostIsToldAndStaysToBeMended) {
  OpenTable(MakeDatabase(), QStringLiteral("r"));
  Click(nbAppend);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 2; }));
  EditCell(1, "qty");
  Type(QStringLiteral("20"));
  {
    TCollectedReports reports;
    Click(nbPost);
    ASSERT_EQ(reports.Messages.size(), 1);
    EXPECT_TRUE(reports.Messages[0].contains(QStringLiteral("NOT NULL constraint failed"))) << qPrintable(reports.Messages[0]);
  }
  EXPECT_EQ(Grid()->DataSet()->State(), dsInsert);
  EXPECT_EQ(FileRows("r"), QStringLiteral("1,one,10"));
  EditCell(1, "name");
  Type(QStringLiteral("two"));
  Click(nbPost);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("r"), QStringLiteral("1,one,10;2,two,20"));
}

// Escape gives up a row being typed; nothing reaches the file.
TEST_F(GridJourneyTest, EscapeGivesUpTheNewRow) {
  OpenTable(MakeDatabase(), QStringLiteral("t"));
  ClickCell(0, "name");
  Click(nbInsert);
  ClickCell(0, "name");
  Type(QStringLiteral("gone"));
  Press(Qt::Key_Tab);
  Press(Qt::Key_Escape);
  Press(Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(View()->model()->rowCount(), 3);
  EXPECT_EQ(Cell(0, "name"), QStringLiteral("one"));
  EXPECT_EQ(FileRows("t"), QStringLiteral("1,one,10;2,two,20;3,three,30"));
}

// An empty table shows a row to type into after "+"; a row posted with nothing typed is a row of the
// columns' defaults.
TEST_F(GridJourneyTest, AnEmptyTableGetsItsFirstRows) {
  OpenTable(MakeDatabase(), QStringLiteral("e"));
  ASSERT_EQ(View()->model()->rowCount(), 0);
  Click(nbInsert);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 1; }));
  ClickCell(0, "name");
  Type(QStringLiteral("first"));
  Press(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("e"), QStringLiteral("1,first,7"));

  Click(nbAppend);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 2; }));
  Click(nbPost);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("e"), QStringLiteral("1,first,7;2,-,7"));
  EXPECT_EQ(View()->model()->rowCount(), 2);
}

// A value typed in an open cell editor is a pending change: Post and Cancel are there for it and act
// on it.
TEST_F(GridJourneyTest, PostAndCancelActOnAnOpenCellEditor) {
  OpenTable(MakeDatabase(), QStringLiteral("t"));
  EditCell(1, "name");
  ASSERT_NE(OpenEditor(), nullptr);
  Type(QStringLiteral("dropped"));
  EXPECT_TRUE(NavigatorButton(nbPost)->isEnabled());
  EXPECT_TRUE(NavigatorButton(nbCancel)->isEnabled());
  Click(nbCancel);
  ASSERT_TRUE(WaitFor([this] { return OpenEditor() == nullptr; }));
  EXPECT_EQ(Cell(1, "name"), QStringLiteral("two"));

  EditCell(1, "name");
  Type(QStringLiteral("posted"));
  Click(nbPost);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("t"), QStringLiteral("1,one,10;2,posted,20;3,three,30"));
}

// Closing the database or the window while a cell editor holds typed text asks "Apply pending
// changes?", and each answer does what it says.
struct TCloseCase {
  std::optional<TCommandId> Command; // none: the window's close button
  QStringList Answers;
  const char* Rows;
};

class GridCloseJourneyTest : public GridJourneyTest, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(GridCloseJourneyTest, ClosingWithAnOpenCellEditorAsksFirst) {
  const TCloseCase& c = GetParam();
  OpenTable(MakeDatabase(), QStringLiteral("t"));
  EditCell(1, "name");
  ASSERT_NE(OpenEditor(), nullptr);
  Type(QStringLiteral("typed"));
  TDialogScript script;
  for (const QString& answer : c.Answers)
    script.Press(answer);
  const auto close = [&] {
    if (c.Command)
      WindowAction(*c.Command)->trigger();
    else
      Panel->Form()->close();
    QCoreApplication::processEvents();
  };
  close();
  if (c.Answers.size() > 1) {
    // Cancelled: everything stays, nothing is written.
    EXPECT_NE(ViewModel->MetadataList()->CurrentMetadata(), nullptr);
    EXPECT_EQ(FileRows("t"), QStringLiteral("1,one,10;2,two,20;3,three,30"));
    close();
  }
  EXPECT_EQ(script.Shown(), int(c.Answers.size()));
  if (c.Command)
    EXPECT_TRUE(WaitFor([this] { return ViewModel->MetadataList()->CurrentMetadata() == nullptr; }));
  else
    EXPECT_TRUE(WaitFor([this] { return ViewModel.isNull(); }));
  EXPECT_EQ(FileRows("t"), QString::fromLatin1(c.Rows));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GridCloseJourneyTest,
    ::testing::Values(TCloseCase{Cmd::acFileClose,
                                 {QStringLiteral("Cancel"), QStringLiteral("Apply")},
                                 "1,one,10;2,typed,20;3,three,30"},
                      TCloseCase{Cmd::acFileClose, {QStringLiteral("Do not apply")}, "1,one,10;2,two,20;3,three,30"},
                      TCloseCase{Cmd::acFileCloseAll, {QStringLiteral("Apply")}, "1,one,10;2,typed,20;3,three,30"},
                      TCloseCase{std::nullopt,
                                 {QStringLiteral("Cancel"), QStringLiteral("Do not apply")},
                                 "1,one,10;2,two,20;3,three,30"},
                      TCloseCase{std::nullopt, {QStringLiteral("Apply")}, "1,one,10;2,typed,20;3,three,30"}));

// Delete on a row chosen at its indicator asks, then removes that row only.
TEST_F(GridJourneyTest, DeleteRemovesTheChosenRowOnly) {
  OpenTable(MakeDatabase(), QStringLiteral("t"));
  QHeaderView* indicator = View()->verticalHeader();
  QTest::mouseClick(indicator->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(indicator->width() / 2, indicator->sectionViewportPosition(1) + indicator->sectionSize(1) / 2));
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->RecNo() == 2; }));
  TDialogScript script;
  script.Press(QStringLiteral("Yes"));
  QTest::keyClick(View(), Qt::Key_Delete);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 2; }));
  EXPECT_EQ(script.Shown(), 1);
  EXPECT_EQ(FileRows("t"), QStringLiteral("1,one,10;3,three,30"));
}

// The messages the window shows while the object lives, instead of the fixture's failure on any.
class TShownMessages {
public:
  TShownMessages() {
    SetExceptionHandler([this](std::exception_ptr Error) { FMessages.append(ExceptionMessage(Error)); });
  }
  ~TShownMessages() {
    SetExceptionHandler([](std::exception_ptr Error) { ADD_FAILURE() << "reported: " << qPrintable(ExceptionMessage(Error)); });
  }
  const QStringList& Messages() const { return FMessages; }

private:
  QStringList FMessages;
};

// A row whose write succeeds and whose read-back then fails, posted by Enter or by Apply when the
// window closes: the user is told it was saved, and the file holds it once, whatever the next key.
struct TReReadCase {
  const char* Name;
  bool NewRow;
  bool CloseWithApply;
};

class GridReReadJourneyTest : public GridJourneyTest, public ::testing::WithParamInterface<TReReadCase> {};

TEST_P(GridReReadJourneyTest, ARowWhoseReadBackFailsIsSavedOnce) {
  const TReReadCase& c = GetParam();
  OpenTable(MakeDatabase(), QStringLiteral("t"));
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  ASSERT_FALSE(database->GetInTransaction());
  if (c.NewRow) {
    ClickCell(2, "name");
    Click(nbAppend);
    ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 4; }));
    ClickCell(3, "name");
    Type(QStringLiteral("four"));
    Press(Qt::Key_Tab);
    Type(QStringLiteral("40"));
  } else {
    EditCell(1, "name");
    Type(QStringLiteral("changed"));
  }
  const QString rows = c.NewRow ? QStringLiteral("1,one,10;2,two,20;3,three,30;4,four,40")
                                : QStringLiteral("1,one,10;2,changed,20;3,three,30");
  TShownMessages shown;
  {
    TReadsAfterWrite reads(database->GetSQLite3Driver(), SQLITE_IOERR, 0, 1);
    if (c.CloseWithApply) {
      TDialogScript script;
      script.Press(QStringLiteral("Apply"));
      Panel->Form()->close();
      ASSERT_TRUE(WaitFor([this] { return ViewModel.isNull(); }));
      EXPECT_EQ(script.Shown(), 1);
    } else {
      Press(Qt::Key_Return);
      ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
    }
    EXPECT_EQ(reads.Failed(), 1);
  }
  ASSERT_EQ(shown.Messages().size(), 1);
  EXPECT_TRUE(shown.Messages().first().startsWith(QStringLiteral("Saved; the row could not be re-read: ")))
      << qPrintable(shown.Messages().first());
  EXPECT_EQ(FileRows("t"), rows);
  if (c.CloseWithApply)
    return;
  EXPECT_FALSE(database->GetInTransaction());
  // The next Enter writes nothing again, and the window closes without a question.
  Press(Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(FileRows("t"), rows);
  TDialogScript script;
  CloseWindow();
  EXPECT_EQ(script.Shown(), 0);
  EXPECT_TRUE(ViewModel.isNull());
  EXPECT_EQ(FileRows("t"), rows);
}

INSTANTIATE_TEST_SUITE_P(Paths, GridReReadJourneyTest,
                         ::testing::Values(TReReadCase{"NewRowByEnter", true, false},
                                           TReReadCase{"NewRowByApplyOnClose", true, true},
                                           TReReadCase{"EditedRowByEnter", false, false},
                                           TReReadCase{"EditedRowByApplyOnClose", false, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A value typed into a new row's cell and then erased leaves the cell NULL, and NULL is written: not
// the column's default, which a cell never typed into gets.
TEST_F(GridJourneyTest, ANewRowsCellErasedAfterTypingIsWrittenAsNull) {
  OpenTable(MakeDatabase(), QStringLiteral("e"));
  Click(nbInsert);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 1; }));
  ClickCell(0, "n");
  Type(QStringLiteral("5"));
  ClickCell(0, "name");
  Type(QStringLiteral("x"));
  EditCell(0, "n");
  ASSERT_NE(OpenEditor(), nullptr);
  Press(Qt::Key_Backspace);
  ClickCell(0, "name");
  Press(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("e"), QStringLiteral("1,x,-"));

  Click(nbAppend);
  ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() == 2; }));
  ClickCell(1, "name");
  Type(QStringLiteral("y"));
  Press(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  EXPECT_EQ(FileRows("e"), QStringLiteral("1,x,-;2,y,7"));
}

} // namespace
