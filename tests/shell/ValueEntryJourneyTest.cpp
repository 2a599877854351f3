// Values typed by a user through the program's window: the record editor's boxes, the grid's date
// cells, the prompt for a missing parameter, the text editor on a very long line and the Delete
// key on a row the database keeps. Each journey ends by reading the file through a connection of its own.

#include "CommandIds.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "DialogScript.h"
#include "GridCellDelegate.h"
#include "GroupBox.h"
#include "MainWindowFixtures.h"
#include "MemoView.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "RecordEditor.h"
#include "SQLView.h"
#include "SQLiteDBGrid.h"
#include "SchemaTreeView.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "ValueTextEdit.h"
#include "ViewCommands.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

class ValueEntryJourneyTest : public MainWindowTest {
protected:
  // p: one row with a price, a count and a date; d: a date, a date-time and a time; b: a long line.
  QString MakeDatabase(const QString& Extra = QString()) {
    const QString file = FDir.filePath(QStringLiteral("entry.db"));
    TTempDatabase maker;
    maker.Exec(QStringLiteral("create table p(id integer primary key, price float, qty integer, note text);"
                              "insert into p values (1, 2.5, 3, 'n');"
                              "create table d(id integer primary key, day date, stamp datetime, at time);"
                              "insert into d values (1, '2021-09-20', '2021-09-20 10:11:12', '10:11:12');") +
               Extra);
    QFile::copy(maker.FileName(), file);
    FFile = file;
    return file;
  }

  void StartOn(const QString& File) {
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    ASSERT_TRUE(ViewModel);
    ViewModel->DatabaseCommands()->OpenDatabase(File);
  }

  // Clicks the table's node in the tree and the Data tab, and waits for its rows.
  void OpenTable(const QString& Table) {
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
  void ClickCell(int Row, const char* Field) {
    const QModelIndex cell = View()->model()->index(Row, Column(Field));
    ASSERT_TRUE(cell.isValid());
    View()->scrollTo(cell);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, View()->visualRect(cell).center());
  }
  QWidget* OpenEditor() const { return View()->indexWidget(View()->currentIndex()); }
  // Runs a window command as its menu item does, once its state follows the grid.
  void Run(TCommandId Name) {
    TMenuAction* action = WindowAction(Name);
    ASSERT_NE(action, nullptr);
    ViewModel->EnableActions();
    ASSERT_TRUE(WaitFor([&] { return action->isEnabled(); })) << Name;
    action->trigger();
  }
  QString FileValue(const QString& SQL) const { return FileColumn(FFile, SQL).value(0); }

  // Keys to whatever holds the keyboard focus, as a user's typing goes.
  static void TypeAtFocus(const QString& Text) {
    for (const QChar c : Text)
      QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
  }

  QTemporaryDir FDir;
  QString FFile;
  TQuenlorDataView* FView = nullptr;
};

QLineEdit* Box(TfrmRecordEditor* Form, const QString& Field) { return qobject_cast<QLineEdit*>(Form->Editor(Field)); }

// Clicks into a box of the record editor and selects its text with the keyboard.
void SelectBox(QLineEdit* Box) {
  QTest::mouseClick(Box, Qt::LeftButton);
  QTest::keyClick(Box, Qt::Key_A, Qt::ControlModifier);
}

// What a box of the record editor shows is what the record holds, from the first key on; a number on
// its way ("-", "1e") is no error while it is typed, and is stored whole on OK.
TEST_F(ValueEntryJourneyTest, RecordEditorStoresWhatItsBoxesShow) {
  StartOn(MakeDatabase());
  OpenTable(QStringLiteral("p"));
  ClickCell(0, "price");
  TCollectedReports reports;
  TDialogScript script;
  QStringList seen;
  script.Then([&](QDialog* Dialog) {
    auto* form = qobject_cast<TfrmRecordEditor*>(Dialog);
    ASSERT_NE(form, nullptr);
    // Focus moves between the boxes as in a window that has the keyboard.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, cEventTimeoutMs));
    TDataSet* ds = form->DataSet();
    QLineEdit* price = Box(form, QStringLiteral("price"));
    QLineEdit* qty = Box(form, QStringLiteral("qty"));
    ASSERT_TRUE(price && qty);
    const QString heading = form->RecordGroupBox()->Caption();
    EXPECT_EQ(heading, QStringLiteral("Record 1"));
    SelectBox(price);
    QTest::keyClick(price, '7');
    seen << price->text() + u'/' + ds->FieldByName(QStringLiteral("price"))->Text();
    QTest::keyClick(price, '5');
    seen << price->text() + u'/' + ds->FieldByName(QStringLiteral("price"))->Text();
    SelectBox(qty);
    for (const char c : QByteArray("-12")) {
      QTest::keyClick(qty, c);
      seen << qty->text() + u'/' + ds->FieldByName(QStringLiteral("qty"))->Text();
    }
    EXPECT_EQ(form->RecordGroupBox()->Caption(), heading);
    TDialogScript::Click(form, QStringLiteral("OKButton"));
  });
  Run(Cmd::acRecordEditor);
  EXPECT_EQ(script.Shown(), 1);
  EXPECT_EQ(seen, (QStringList{QStringLiteral("7/7"), QStringLiteral("75/75"), QStringLiteral("-/3"),
                               QStringLiteral("-1/-1"), QStringLiteral("-12/-12")}));
  EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'\n'));
  EXPECT_EQ(FileValue(QStringLiteral("select price || ',' || qty from p")), QStringLiteral("75.0,-12"));
}

// A box left with a text that is no number says so and keeps the keyboard; OK says so again and keeps
// the form; Cancel drops the typing and the file keeps its row.
TEST_F(ValueEntryJourneyTest, RecordEditorChecksAPartialNumberWhenTheBoxIsLeft) {
  StartOn(MakeDatabase());
  OpenTable(QStringLiteral("p"));
  ClickCell(0, "qty");
  TCollectedReports reports;
  TDialogScript script;
  QStringList afterTab;
  int afterOk = 0;
  bool stayed = false;
  script.Then([&](QDialog* Dialog) {
    auto* form = qobject_cast<TfrmRecordEditor*>(Dialog);
    ASSERT_NE(form, nullptr);
    // Focus moves between the boxes as in a window that has the keyboard.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, cEventTimeoutMs));
    QLineEdit* qty = Box(form, QStringLiteral("qty"));
    ASSERT_NE(qty, nullptr);
    SelectBox(qty);
    QTest::keyClick(qty, '-');
    EXPECT_TRUE(reports.Messages.isEmpty());
    QTest::keyClick(qty, Qt::Key_Tab);
    afterTab = reports.Messages;
    stayed = QApplication::focusWidget() == qty && qty->text() == QStringLiteral("-");
    TDialogScript::Click(form, QStringLiteral("OKButton"));
    afterOk = int(reports.Messages.size());
    EXPECT_TRUE(form->isVisible());
    TDialogScript::Click(form, QStringLiteral("CancelButton"));
  });
  Run(Cmd::acRecordEditor);
  EXPECT_EQ(script.Shown(), 1);
  ASSERT_EQ(afterTab.size(), 1);
  EXPECT_EQ(afterTab[0], QStringLiteral("'-' is not a valid integer value"));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(afterOk, 2);
  reports.Messages.clear();
  EXPECT_EQ(Grid()->DataSet()->State(), dsBrowse);
  EXPECT_EQ(FileValue(QStringLiteral("select price || ',' || qty from p")), QStringLiteral("2.5,3"));
}

// A key typed into a stored text changes only that: line breaks as CR LF, CR or separators and
// non-breaking spaces stay as stored. A day that its month does not have, typed into the date box, is
// refused with the column's name and never read as another day.
TEST_F(ValueEntryJourneyTest, RecordEditorChangesOnlyWhatIsTyped) {
  StartOn(MakeDatabase(QStringLiteral(
      "update p set note = 'one' || char(13, 10) || 'two' || char(160) || 'three' || char(8232) || 'four' || "
      "char(8233) || 'five' || char(13) || 'six';"
      "create table e(id integer primary key, day date, note text);"
      "insert into e values (1, '2024-02-28', 'n');")));
  const QString note = QStringLiteral("select hex(note) from p");
  const QString before = FileValue(note);
  OpenTable(QStringLiteral("p"));
  ClickCell(0, "note");
  TCollectedReports reports;
  TDialogScript script;
  script.Then([&](QDialog* Dialog) {
    auto* form = qobject_cast<TfrmRecordEditor*>(Dialog);
    ASSERT_NE(form, nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, cEventTimeoutMs));
    auto* box = qobject_cast<QTextEdit*>(form->Editor(QStringLiteral("note")));
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->viewport(), Qt::LeftButton);
    QTest::keyClick(box->viewport(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(box->viewport(), '!');
    TDialogScript::Click(form, QStringLiteral("OKButton"));
  });
  Run(Cmd::acRecordEditor);
  EXPECT_EQ(script.Shown(), 1);
  EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'\n'));
  EXPECT_EQ(FileValue(note), before + QStringLiteral("21"));

  OpenTable(QStringLiteral("e"));
  ClickCell(0, "day");
  QStringList afterTab;
  script.Then([&](QDialog* Dialog) {
    auto* form = qobject_cast<TfrmRecordEditor*>(Dialog);
    ASSERT_NE(form, nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, cEventTimeoutMs));
    QLineEdit* day = Box(form, QStringLiteral("day"));
    ASSERT_NE(day, nullptr);
    SelectBox(day);
    QTest::keyClicks(day, QStringLiteral("2024-02-30"));
    EXPECT_EQ(day->text(), QStringLiteral("2024-02-30"));
    QTest::keyClick(day, Qt::Key_Tab);
    afterTab = reports.Messages;
    TDialogScript::Click(form, QStringLiteral("CancelButton"));
  });
  Run(Cmd::acRecordEditor);
  EXPECT_EQ(script.Shown(), 2);
  ASSERT_EQ(afterTab.size(), 1);
  EXPECT_EQ(afterTab[0], QStringLiteral("'2024-02-30' is not a valid date for column day"));
  EXPECT_EQ(FileValue(QStringLiteral("select day from e")), QStringLiteral("2024-02-28"));
}

// A text holding a NUL is shown up to it: the grid's cell editor does not open on it (the rest would
// be lost), and says so. The row's other cells, and the rows holding texts the engine gives back
// in other units than it stores (bytes that are no UTF-8, U+FFFE), are edited as any other.
TEST_F(ValueEntryJourneyTest, TextsTheEditorsCannotShowWholeAreKeptWhole) {
  StartOn(MakeDatabase(QStringLiteral(
      "update p set note = 'keep' || char(0) || 'hidden tail';"
      "insert into p values (2, 1.5, 4, cast(x'41ff42' as text)), (3, 1.5, 5, char(65534));")));
  const QString notes = QStringLiteral("select group_concat(hex(note), ',') from (select note from p order by id)");
  const QString before = FileValue(notes);
  OpenTable(QStringLiteral("p"));
  TCollectedReports reports;
  ClickCell(0, "note");
  QTest::keyClick(View(), Qt::Key_F2);
  ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
  EXPECT_EQ(reports.Messages, QStringList{CellTextNotWholeMessage()});
  EXPECT_EQ(OpenEditor(), nullptr);
  reports.Messages.clear();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    ClickCell(row, "price");
    QTest::keyClick(View(), Qt::Key_F2);
    ASSERT_TRUE(WaitFor([this] { return OpenEditor() != nullptr; }));
    QTest::keyClick(OpenEditor(), Qt::Key_A, Qt::ControlModifier);
    TypeAtFocus(QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
  }
  EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'\n'));
  EXPECT_EQ(FileValue(QStringLiteral("select group_concat(price) from p")), QStringLiteral("7.0,7.0,7.0"));
  EXPECT_EQ(FileValue(notes), before);
}

// A date, date-time or time typed into a grid cell is stored as typed; one that is no such value is
// refused with a message, and the file keeps what it held.
TEST_F(ValueEntryJourneyTest, GridDateCellsStoreTheTypedValueOrRefuseIt) {
  StartOn(MakeDatabase());
  OpenTable(QStringLiteral("d"));
  struct TCase {
    const char* Field;
    const char* Typed;
    const char* Stored; // null: refused
  };
  const TCase cases[] = {
      {"day", "2024-02-28", "2024-02-28"},
      {"day", "2024-02-30", nullptr},
      {"stamp", "2024-02-29 13:45:10", "2024-02-29 13:45:10"},
      {"stamp", "2023-02-29 13:45:10", nullptr},
      {"at", "13:45:10", "13:45:10"},
      {"at", "25:00:00", nullptr},
  };
  const QString read = QStringLiteral("select date(day) || '|' || datetime(stamp) || '|' || time(at) from d");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    const QString before = FileValue(read);
    TCollectedReports reports;
    ClickCell(0, c.Field);
    QTest::keyClick(View(), Qt::Key_F2);
    ASSERT_TRUE(WaitFor([this] { return OpenEditor() != nullptr; }));
    auto* editor = qobject_cast<QLineEdit*>(OpenEditor());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    TypeAtFocus(QString::fromLatin1(c.Typed));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (c.Stored) {
      ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
      EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'\n'));
      EXPECT_TRUE(FileValue(read).contains(QLatin1String(c.Stored))) << qPrintable(FileValue(read));
    } else {
      ASSERT_EQ(reports.Messages.size(), 1);
      EXPECT_TRUE(reports.Messages[0].contains(QLatin1String(c.Typed))) << qPrintable(reports.Messages[0]);
      reports.Messages.clear();
      EXPECT_EQ(FileValue(read), before);
      // The refused text waits to be put right; Escape gives it up.
      if (OpenEditor())
        QTest::keyClick(OpenEditor(), Qt::Key_Escape);
      if (Grid()->DataSet()->State() != dsBrowse)
        QTest::keyClick(View(), Qt::Key_Escape);
      ASSERT_TRUE(WaitFor([this] { return Grid()->DataSet()->State() == dsBrowse; }));
    }
  }
  EXPECT_EQ(FileValue(read), QStringLiteral("2024-02-28|2024-02-29 13:45:10|13:45:10"));
}

// The keyboard is in a text box of the dialog.
bool InputBoxHasFocus(QDialog* Dialog) {
  QWidget* focus = QApplication::focusWidget();
  return focus && Dialog->isAncestorOf(focus) && qobject_cast<QLineEdit*>(focus);
}

// Runs the statement from the SQL tab with F5.
void RunInSQLTab(TQuenlorMainViewModel* ViewModel, TQuenlorMainViewPanel* Panel, const QString& SQL) {
  ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
  TQuenlorSQLView* view = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (TQuenlorSQLView* v : Panel->Form()->findChildren<TQuenlorSQLView*>())
      if (v->isVisible())
        view = v;
    return view != nullptr;
  }));
  view->SetSQL(QString());
  view->SQLEditor()->setFocus();
  QTest::keyClicks(view->SQLEditor(), SQL);
  QCoreApplication::processEvents();
  QTest::keyClick(view->SQLEditor(), Qt::Key_F5);
}

// The prompt for a missing parameter has the keyboard in its box: what is typed there and Enter bind
// the value.
TEST_F(ValueEntryJourneyTest, TheParameterPromptTakesTheKeyboardInItsBox) {
  StartOn(MakeDatabase());
  TDialogScript script;
  QString title;
  script.Then([&](QDialog* Dialog) {
    title = Dialog->windowTitle();
    ASSERT_TRUE(WaitFor([Dialog] { return InputBoxHasFocus(Dialog); }));
    TypeAtFocus(QStringLiteral("99"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  RunInSQLTab(ViewModel, Panel, QStringLiteral("update p set qty = :v where qty = 3;"));
  ASSERT_TRUE(WaitFor([&] { return script.Shown() == 1 && FileValue(QStringLiteral("select qty from p")) != u'3'; }));
  EXPECT_EQ(title, QStringLiteral("Missing parameter value"));
  EXPECT_EQ(FileValue(QStringLiteral("select typeof(qty) || ':' || qty from p")), QStringLiteral("integer:99"));
}

// Rename Table from the tree's context menu: the prompt keeps the keyboard in its box, so the name
// typed there and Enter rename the table in the file.
TEST_F(ValueEntryJourneyTest, RenameFromTheTreeMenuTakesTheTypedName) {
  StartOn(MakeDatabase());
  SelectTableInTree(QStringLiteral("p"));
  TSchemaTreePanel* tree = Panel->TreeView();
  TSchemaTreeList* list = tree->TreeView();
  const QRect rect = list->visualRect(list->currentIndex());
  ASSERT_TRUE(rect.isValid());
  TDialogScript rename;
  QString title;
  rename.Then([&](QDialog* Dialog) {
    title = Dialog->windowTitle();
    ASSERT_TRUE(WaitFor([Dialog] { return InputBoxHasFocus(Dialog); }));
    // Whatever the showing and the closed menu leave queued runs before the user's first key.
    QCoreApplication::processEvents();
    ASSERT_TRUE(InputBoxHasFocus(Dialog)) << qPrintable(QApplication::focusWidget()->objectName());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    TypeAtFocus(QStringLiteral("prices"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, rect.center(), list->viewport()->mapToGlobal(rect.center()));
  QApplication::sendEvent(list->viewport(), &click);
  QMenu* menu = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
  QAction* item = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (QAction* action : menu->actions())
      if (action->text().remove(u'&') == QStringLiteral("Rename Table p") && action->isEnabled())
        item = action;
    return item != nullptr;
  }));
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  ASSERT_TRUE(WaitFor([&] {
    return FileColumn(FFile, QStringLiteral("select name from sqlite_master where type = 'table' order by name"))
        .contains(QStringLiteral("prices"));
  }));
  EXPECT_EQ(rename.Shown(), 1);
  EXPECT_EQ(title, QStringLiteral("Rename Table p"));
}

// A text editor opened on a value of one line of twenty million characters shows it and answers; OK
// without an edit keeps the value, and edits at both ends store exactly the value with them.
TEST_F(ValueEntryJourneyTest, TheTextEditorShowsAVeryLongLine) {
  StartOn(MakeDatabase(QStringLiteral(
      "create table b(id integer primary key, v text); create table source(v text);"
      "insert into source values ('<' || replace(hex(zeroblob(9999999)), '00', 'ab') || '>');"
      "insert into b select 1, v from source;")));
  ASSERT_EQ(FileValue(QStringLiteral("select length(v) from b")), QStringLiteral("20000000"));
  OpenTable(QStringLiteral("b"));
  ClickCell(0, "v");
  struct TPaints : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* Event) override {
      Count += Event->type() == QEvent::Paint;
      return false;
    }
  };
  for (const bool edit : {false, true}) {
    SCOPED_TRACE(edit);
    TDialogScript script;
    bool painted = false;
    script.Then([&](QDialog* Dialog) {
      auto* memo = Dialog->findChild<TValueTextEdit*>();
      ASSERT_NE(memo, nullptr);
      TPaints paints;
      memo->viewport()->installEventFilter(&paints);
      painted = WaitFor([&] { return paints.Count > 0; });
      memo->viewport()->removeEventFilter(&paints);
      if (edit) {
        QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(memo, 'A');
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(memo, 'Z');
      }
      TDialogScript::Click(Dialog, QStringLiteral("OKButton"));
    });
    Run(Cmd::acTextEditor);
    EXPECT_EQ(script.Shown(), 1);
    EXPECT_TRUE(painted);
    if (Grid()->DataSet()->State() != dsBrowse)
      Grid()->DataSet()->Post();
    const QString expected = edit ? QStringLiteral("'A' || source.v || 'Z'") : QStringLiteral("source.v");
    EXPECT_EQ(FileValue(QStringLiteral("select b.v = %1 from b, source").arg(expected)), QStringLiteral("1"));
  }
}

// Delete in the grid on a row the database refuses to delete: the refusal is shown as the key's
// failure, the window goes on and the file keeps the row.
TEST_F(ValueEntryJourneyTest, TheDeleteKeyShowsTheDatabasesRefusal) {
  StartOn(MakeDatabase(QStringLiteral("create trigger keep before delete on p begin select raise(abort, 'rows stay'); end;")));
  OpenTable(QStringLiteral("p"));
  ClickCell(0, "note");
  TCollectedReports reports;
  TDialogScript script;
  script.Press(QStringLiteral("Yes"));
  QTest::keyClick(View(), Qt::Key_Delete);
  EXPECT_EQ(script.Shown(), 1);
  ASSERT_EQ(reports.Messages.size(), 1);
  EXPECT_TRUE(reports.Messages[0].contains(QStringLiteral("rows stay"))) << qPrintable(reports.Messages[0]);
  reports.Messages.clear();
  EXPECT_EQ(FileValue(QStringLiteral("select count(*) from p")), QStringLiteral("1"));
  EXPECT_EQ(View()->model()->rowCount(), 1);
}

} // namespace
