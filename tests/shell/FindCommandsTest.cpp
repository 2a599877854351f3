// The find commands in the program's window: Ctrl+F, F3 and Shift+F3 in the SQL editor, Ctrl+H with
// "Yes to all", and Ctrl+F, F3 in the result grid, all through their keys.

#include "DataGrid.h"
#include "DataSearch.h"
#include "DialogScript.h"
#include "MainWindowFixtures.h"
#include "DatabaseCommands.h"
#include "ViewCommands.h"
#include "SearchDialogs.h"
#include "SQLView.h"
#include "SQLEditor.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

class FindCommandsTest : public MainWindowTest {
protected:
  // Each caller has to check the result for null. The assertion here is an EXPECT because
  // googletest's ASSERT macros need a function that returns void.
  TQuenlorSQLView* OpenSQLTab() {
    const QString file = FDir.filePath(QStringLiteral("find.db"));
    TTempDatabase maker;
    // Only 'two' and 'three' contain a "t", so a grid search for that letter passes over row 1;
    // the grid test depends on this.
    maker.Exec(QStringLiteral("create table t(a, b); insert into t values (1, 'one'), (2, 'two'), (3, 'three');"));
    // QFile::copy does not overwrite an existing file. The name is free in each test because
    // googletest builds a new fixture, and so a new FDir, every time.
    QFile::copy(maker.FileName(), file);
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (!ViewModel)
      return nullptr;
    ViewModel->DatabaseCommands()->OpenDatabase(file);
    ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
    TQuenlorSQLView* view = VisibleView<TQuenlorSQLView>();
    Panel->Form()->raise();
    Panel->Form()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    return view;
  }

  // A key to Target with the focus, after the command states have followed it. A closed dialog leaves
  // no active window on the offscreen platform, so the window is activated again first.
  void Key(QWidget* Target, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    Panel->Form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    Target->setFocus();
    ASSERT_TRUE(WaitFor([Target] { return Target->hasFocus(); }));
    QCoreApplication::processEvents();
    QTest::keyClick(Target, Key, Modifiers);
  }

  // Builds a step that fills in the dialog and presses its OK button. The texts are captured by
  // value because the step runs after this call has returned. Replace is used only when the dialog
  // is also a TfrmTextReplaceDialog, so the same step serves Ctrl+F and Ctrl+H.
  static TDialogScript::TStep Type(const QString& Search, const QString& Replace = QString()) {
    return [Search, Replace](QDialog* D) {
      auto* dialog = qobject_cast<TfrmTextSearchDialog*>(D);
      ASSERT_TRUE(dialog);
      dialog->SetSearchText(Search);
      if (auto* replace = qobject_cast<TfrmTextReplaceDialog*>(D))
        replace->SetReplaceText(Replace);
      TDialogScript::Click(dialog, QStringLiteral("FOKButton"));
    };
  }

  QTemporaryDir FDir;
};

TEST_F(FindCommandsTest, TheKeysSearchTheEditorThenTheGrid) {
  TQuenlorSQLView* view = OpenSQLTab();
  ASSERT_NE(view, nullptr);
  TDroqSQLEditor* memo = view->SQLEditor();
  memo->SetText(QStringLiteral("select b from t;\nselect a from t;"));
  // The caret position decides the first hit. The first line takes offsets 0 to 15 and the line
  // break 16, so "from" stands at 9 and, on the second line, at 17 + 9 = 26.
  memo->SetCaretPos(0);

  TDialogScript script;
  script.Then(Type(QStringLiteral("from")));
  Key(memo, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(script.Shown(), 1);
  EXPECT_EQ(memo->SelStart(), 9);
  // F3 opens no dialog: it repeats the search for "from" onwards to 26, and Shift+F3 goes back to
  // 9.
  Key(memo, Qt::Key_F3);
  EXPECT_EQ(memo->SelStart(), 26);
  Key(memo, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(memo->SelStart(), 9);

  // Two dialogs come in turn: the replace dialog itself, then the question at the first
  // occurrence, answered with the replace-all button.
  script.Then(Type(QStringLiteral("from"), QStringLiteral("FROM"))).Press(QStringLiteral("FReplaceAllButton"));
  memo->SetCaretPos(0);
  Key(memo, Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(memo->Text(), QStringLiteral("select b FROM t;\nselect a FROM t;"));
  // A single undo has to bring back both occurrences, so the replacements must form one undo step.
  memo->undo();
  EXPECT_EQ(memo->Text(), QStringLiteral("select b from t;\nselect a from t;"));

  // The result grid.
  memo->SetText(QStringLiteral("select a, b from t order by a;"));
  Key(memo, Qt::Key_F5);
  // The wait covers both the open data set and the grid's columns, since the search below needs a
  // cell in column b.
  ASSERT_TRUE(WaitFor([view] { return view->DataSet() && view->DataSet()->Active() && view->Grid()->View()->ColumnCount() >= 2; }));
  QWidget* table = view->Grid()->View();
  table->setFocus();
  // The grid has to be the current one before Ctrl+F is sent to it.
  ASSERT_TRUE(WaitFor([this, view] { return ViewModel->CurrentGrid() == view->Grid(); }));
  script.Then(Type(QStringLiteral("t")));
  Key(table, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(view->DataSet()->RecNo(), 2);
  EXPECT_EQ(GridSelectedField(view->Grid())->FieldName(), QStringLiteral("b"));
  Key(table, Qt::Key_F3);
  EXPECT_EQ(view->DataSet()->RecNo(), 3);
  // The OK answer is queued before the key because no "t" follows row 3: this F3 brings up a
  // message, and the record stays at 3.
  script.Press(QStringLiteral("OK"));
  Key(table, Qt::Key_F3);
  EXPECT_EQ(view->DataSet()->RecNo(), 3);
  EXPECT_EQ(script.Left(), 0u);
}

// A regular-expression replacement puts in what the groups captured: \N and $N, "\\" and "$$" for
// the characters themselves; each confirmed occurrence and "Yes to all" alike.
TEST_F(FindCommandsTest, ARegularExpressionReplacementPutsInTheCapturedTexts) {
  TQuenlorSQLView* view = OpenSQLTab();
  ASSERT_NE(view, nullptr);
  TDroqSQLEditor* memo = view->SQLEditor();
  const QString text = QStringLiteral("select a1, b2, c3 from t;");
  // Without the C++ escapes the pattern is ([a-c])(\d) and the replacement $2\1\\$$, that is
  // digit, letter, backslash, dollar. For a1 the groups are "a" and "1", which gives 1a\$.
  const auto ask = [](QDialog* D) {
    auto* dialog = qobject_cast<TfrmTextReplaceDialog*>(D);
    ASSERT_TRUE(dialog);
    dialog->SetSearchText(QStringLiteral("([a-c])(\\d)"));
    dialog->SetReplaceText(QStringLiteral("$2\\1\\\\$$"));
    dialog->SetSearchRegularExpression(true);
    dialog->SetSearchFromCursor(false);
    TDialogScript::Click(dialog, QStringLiteral("FOKButton"));
  };
  struct TCase {
    std::vector<const char*> Answers;
    QString Expected;
  };
  // The second case replaces a1, skips b2 and lets replace-all take the rest, so only b2 keeps its
  // text.
  const TCase cases[] = {
      {{"FReplaceAllButton"}, QStringLiteral("select 1a\\$, 2b\\$, 3c\\$ from t;")},
      {{"FReplaceButton", "FSkipButton", "FReplaceAllButton"}, QStringLiteral("select 1a\\$, b2, 3c\\$ from t;")},
  };
  for (const TCase& c : cases) {
    memo->SetText(text);
    memo->SetCaretPos(0);
    TDialogScript script;
    script.Then(ask);
    for (const char* answer : c.Answers)
      script.Press(QLatin1String(answer));
    Key(memo, Qt::Key_H, Qt::ControlModifier);
    // No answer may be left over; one that is means fewer questions were asked than the case
    // expects.
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(memo->Text(), c.Expected);
  }
}

} // namespace
