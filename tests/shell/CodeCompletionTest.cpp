// Code completion and templates in the program's SQL tab: the lookups answer from the current
// database, the settings reach open editors, and closing the window lets go of the lookups.

#include "AutoComplete.h"
#include "BaseSettings.Intf.h"
#include "CompletionPopup.h"
#include "CompletionProposal.h"
#include "MainWindowFixtures.h"
#include "DatabaseCommands.h"
#include "ViewCommands.h"
#include "SQLView.h"
#include "SQLEditor.h"
#include "TestSupport.h"
#include "ViewForm.h"

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test opens a real SQL tab over a copied temporary database, puts text and a caret into its
// editor, sends real key presses and then reads either the editor text or the popup of the
// completion proposal. GetCompletionProposal gives the tests the same proposal the editor feeds,
// so its popup, timer and lookup handlers can be checked from outside the window. OpenSQLTab has
// to come first in a test, because it starts the window and makes the view whose editor the other
// helpers use.
class CodeCompletionTest : public MainWindowTest {
protected:
  // The database is built in a TTempDatabase local to this method, so its file is copied into Dir,
  // which lives as long as the test. MoreSQL runs after the two standard objects. The result is
  // null when the window has no view model or no SQL view is visible, so callers assert on it
  // before typing.
  TDroqSQLEditor* OpenSQLTab(const QString& MoreSQL = QString()) {
    EXPECT_TRUE(Dir.isValid());
    const QString file = Dir.filePath(QStringLiteral("c.db"));
    TTempDatabase maker;
    maker.Exec(QStringLiteral("create table customers(id, name); create view recent as select 1 as r;") + MoreSQL);
    QFile::copy(maker.FileName(), file);
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (!ViewModel)
      return nullptr;
    ViewModel->DatabaseCommands()->OpenDatabase(file);
    ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
    TQuenlorSQLView* view = VisibleView<TQuenlorSQLView>();
    return view ? view->SQLEditor() : nullptr;
  }

  // The caret goes behind the last character, as if the text had just been typed; completion and
  // templates work on the word before it.
  static void Put(TDroqSQLEditor* Memo, const QString& Text) {
    Memo->SetText(Text);
    Memo->SetCaretPos(static_cast<int>(Text.size()));
  }

  // The proposal may have no popup yet, which counts as closed.
  static bool Open() {
    TCompletionProposal* proposal = GetCompletionProposal();
    return proposal->Popup() && proposal->Popup()->IsOpen();
  }

  QTemporaryDir Dir;
};

} // namespace

TEST_F(CodeCompletionTest, TheCurrentDatabaseAnswersAndTheSettingsReachTheEditor) {
  TDroqSQLEditor* memo = OpenSQLTab();
  ASSERT_NE(memo, nullptr);
  auto settings = GetBaseSettings();
  Put(memo, QStringLiteral("SELECT * FROM cu"));
  QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(Open());
  EXPECT_EQ(GetCompletionProposal()->Popup()->VisibleTexts(), QStringList{QStringLiteral("table customers")});
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(memo->Text(), QStringLiteral("SELECT * FROM customers"));
  memo->SetText(QStringLiteral("SELECT c. FROM customers c"));
  // Position 9 is right behind the dot: "SELECT" is 6 characters, then a space, "c" and ".". The
  // alias c is declared only later in the text, so the lookup must read past the caret to find
  // customers.
  memo->SetCaretPos(9);
  QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(Open());
  EXPECT_TRUE(GetCompletionProposal()->Popup()->VisibleTexts().contains(QStringLiteral("field name")));
  QTest::keyClick(memo, Qt::Key_Escape);

  settings->SetCodeCompletionEnabled(false);
  Put(memo, QStringLiteral("SELECT * FROM "));
  QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(Open());
  settings->SetCodeCompletionEnabled(true);
  settings->SetCodeCompletionDelay(1234);
  // The proposal is asked directly: a changed setting has to arrive there without the tab being
  // reopened.
  EXPECT_EQ(GetCompletionProposal()->TimerInterval(), 1234);
  settings->SetCodeCompletionAutoInvoke(false);
  EXPECT_FALSE(GetCompletionProposal()->AutoInvoke());
  settings->SetCodeCompletionAutoInvoke(true);

  Put(memo, QStringLiteral("ssf"));
  QTest::keyClick(memo, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(memo->Text(), QStringLiteral("SELECT * FROM  ;"));
  // Kept so that the last lines of this part can put the user's templates back after the
  // replacement below.
  const QString templates = settings->CodeTemplates();
  // The bar in the body is not inserted: "SELECT 1|" gives "SELECT 1".
  settings->SetCodeTemplates(QStringLiteral("[ssf | mine]\nSELECT 1|"));
  Put(memo, QStringLiteral("ssf"));
  QTest::keyClick(memo, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(memo->Text(), QStringLiteral("SELECT 1"));
  settings->SetCodeTemplateEnabled(false);
  Put(memo, QStringLiteral("ssf"));
  QTest::keyClick(memo, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(memo->Text(), QStringLiteral("ssf"));
  settings->SetCodeTemplateEnabled(true);
  settings->SetCodeTemplates(templates);

  // The proposal can still be reached after the window is gone, so a handler left in it would call
  // into freed objects.
  CloseWindow();
  EXPECT_FALSE(GetCompletionProposal()->OnGetTableNames);
  EXPECT_FALSE(GetCompletionProposal()->OnGetFieldNames);
}

// A name that needs quoting is found by the name the user types, with or without the opening quote,
// and goes in quoted once.
TEST_F(CodeCompletionTest, ANameThatNeedsQuotingIsFoundByItsName) {
  TDroqSQLEditor* memo = OpenSQLTab(QStringLiteral("create table [has space 1](a); create table [it's](b);"));
  ASSERT_NE(memo, nullptr);
  const struct {
    const char* Typed;
    const char* Shown;
    const char* Result;
  } cases[] = {
      {"SELECT * FROM has", "table [has space 1]", "SELECT * FROM [has space 1]"},
      {"SELECT * FROM [has", "table [has space 1]", "SELECT * FROM [has space 1]"},
      {"SELECT * FROM it", "table [it's]", "SELECT * FROM [it's]"},
  };
  // Each round replaces the whole text, so the name accepted in one case cannot affect the next.
  // In the second case the typed bracket must be replaced with the name, or the result would start
  // with "[[".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    Put(memo, QString::fromUtf8(c.Typed));
    QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(Open());
    EXPECT_EQ(GetCompletionProposal()->Popup()->VisibleTexts(), QStringList{QString::fromUtf8(c.Shown)});
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->Text(), QString::fromUtf8(c.Result));
  }
}

// A caret near the right edge of the screen: the list stays whole on the screen.
TEST_F(CodeCompletionTest, TheListStaysOnTheScreenAtItsRightEdge) {
  TDroqSQLEditor* memo = OpenSQLTab();
  ASSERT_NE(memo, nullptr);
  const QRect area = Panel->Form()->screen()->availableGeometry();
  // The editor's left edge 250 pixels before the screen's right edge.
  QWidget* form = Panel->Form();
  // Moves the form by the distance the editor lacks. With area.right() at 1919 and the editor at x
  // 300, the target is 1669 and the form moves 1369 to the right.
  form->move(form->pos() + QPoint(area.right() - 250 - memo->mapToGlobal(QPoint(0, 0)).x(), 0));
  // The window system may apply a move later and slightly off, hence the wait and the tolerance of
  // 2 pixels.
  ASSERT_TRUE(WaitFor([&] { return std::abs(memo->mapToGlobal(QPoint(0, 0)).x() - (area.right() - 250)) <= 2; }));
  Put(memo, QStringLiteral("SELECT * FROM cu"));
  QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(Open());
  const QRect popup = GetCompletionProposal()->Popup()->frameGeometry();
  // Only a list wider than the 250 pixels left beside the editor's edge would run off the screen,
  // so this proves that the next check has something to test.
  EXPECT_GT(popup.width(), 250);
  EXPECT_TRUE(area.contains(popup)) << popup.x() << "," << popup.y() << " " << popup.width() << "x" << popup.height()
                                    << " on " << area.width() << "x" << area.height();
  QTest::keyClick(memo, Qt::Key_Escape);
}
