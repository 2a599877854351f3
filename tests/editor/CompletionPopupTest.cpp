/*
 * Drives name completion and code templates with key events on a shown editor, then checks the
 * popup's list, the text and the caret. In the first half a proposal object watches the memo, asks
 * its handlers for names and fills a popup that typing narrows and Enter or Tab accepts. In the
 * second half Ctrl+J turns the word before the caret into a template body, and a popup settles a
 * name that two templates share. The memo has to be registered with AddEditor before keys are
 * sent.
 */
#include "CompletionPopup.h"
#include "AutoComplete.h"
#include "CompletionProposal.h"

#include "BaseSettings.h"
#include "Data.QuoteTools.h"
#include "SQLEditor.h"
#include "TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

std::string Join(const QStringList& Items) { return Items.join(QStringLiteral(" | ")).toStdString(); }

// A shown memo registered with a completion whose table lookup answers t1, t2 and tab.
class CompletionMemoTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetQuoteChars(qcBrackets);
    Memo.resize(400, 300);
    Memo.show();
    Proposal.OnGetTableNames = [](QObject*, QStringList& list) {
      list = {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("tab")};
    };
    // Ten milliseconds stay far below the 100 ms that later checks wait to see that nothing opens;
    // an interval near that would let them pass by mere lateness.
    Proposal.SetTimerInterval(10);
    Proposal.AddEditor(&Memo);
  }

  // Puts the text in without key events, so a popup can come from a later key press alone.
  void Type(const QString& Text) {
    Memo.SetText(Text);
    Memo.SetCaretPos(static_cast<int>(Text.size()));
  }

  bool Open() const { return Proposal.Popup() && Proposal.Popup()->IsOpen(); }

  TDroqSQLEditor Memo;
  // Declared after Memo and so destroyed before it: the proposal was given the memo's address.
  TCompletionProposal Proposal;
};

} // namespace

TEST_F(CompletionMemoTest, CtrlSpaceOpensTypingNarrowsEnterInserts) {
  Type(QStringLiteral("SELECT * FROM "));
  QTest::keyClick(&Memo, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(Open());
  EXPECT_EQ(Join(Proposal.Popup()->VisibleTexts()), "table t1 | table t2 | table tab");
  QTest::keyClicks(&Memo, QStringLiteral("ta"));
  EXPECT_EQ(Join(Proposal.Popup()->VisibleTexts()), "table tab");
  // Enter replaces the typed "ta" by the whole name; inserting at the caret would give "tatab".
  QTest::keyClick(&Memo, Qt::Key_Return);
  EXPECT_FALSE(Open());
  EXPECT_EQ(Memo.Text(), QStringLiteral("SELECT * FROM tab"));
  Memo.undo(); // the insertion is one step
  EXPECT_EQ(Memo.Text(), QStringLiteral("SELECT * FROM ta"));
  // Typing what matches nothing closes it; Tab accepts as Enter does.
  Type(QStringLiteral("SELECT * FROM "));
  QTest::keyClick(&Memo, Qt::Key_Space, Qt::ControlModifier);
  QTest::keyClick(&Memo, Qt::Key_Down);
  QTest::keyClick(&Memo, Qt::Key_Tab);
  EXPECT_EQ(Memo.Text(), QStringLiteral("SELECT * FROM t2"));
  // The caret stands behind t2, so the x makes t2x, which none of the three names matches.
  QTest::keyClick(&Memo, Qt::Key_Space, Qt::ControlModifier);
  QTest::keyClicks(&Memo, QStringLiteral("x"));
  EXPECT_FALSE(Open());
}

TEST_F(CompletionMemoTest, DotOpensAfterAPauseOnlyWithAutoInvoke) {
  Proposal.OnGetFieldNames = [](QObject*, const QString&, QStringList& list) { list = {QStringLiteral("c1")}; };
  Type(QStringLiteral("SELECT t1"));
  QTest::keyClick(&Memo, Qt::Key_Period);
  EXPECT_TRUE(QTest::qWaitFor([this] { return Open(); }, cEventTimeoutMs));
  EXPECT_TRUE(Proposal.Popup()->VisibleTexts().contains(QStringLiteral("field c1")));
  QTest::keyClick(&Memo, Qt::Key_Escape);
  EXPECT_FALSE(Open());

  Proposal.SetAutoInvoke(false);
  Type(QStringLiteral("SELECT t1"));
  QTest::keyClick(&Memo, Qt::Key_Period);
  // An absence can't be polled for, so this waits ten timer intervals before looking.
  QTest::qWait(100);
  EXPECT_FALSE(Open());
  QTest::keyClick(&Memo, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_TRUE(Open());
  QTest::keyClick(&Memo, Qt::Key_Escape);

  Proposal.SetEnabled(false);
  // Auto invoke is turned back on so that being disabled is what stops both Ctrl+Space and the
  // dot.
  Proposal.SetAutoInvoke(true);
  QTest::keyClick(&Memo, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(Open());
  QTest::keyClick(&Memo, Qt::Key_Period);
  QTest::qWait(100);
  EXPECT_FALSE(Open());
  EXPECT_TRUE(Proposal.Items().empty());
}

// ---- Code templates ----------------------------------------------------------------------------------

namespace {

class AutoCompleteTest : public ::testing::Test {
protected:
  void SetUp() override {
    Memo.resize(400, 300);
    Memo.show();
    Templates.SetText(DefaultCodeTemplates());
    Templates.AddEditor(&Memo);
  }

  void Expand(const QString& Text) {
    Memo.SetText(Text);
    Memo.SetCaretPos(static_cast<int>(Text.size()));
    QTest::keyClick(&Memo, Qt::Key_J, Qt::ControlModifier);
  }

  TDroqSQLEditor Memo;
  TAutoComplete Templates;
};

} // namespace

TEST_F(AutoCompleteTest, TemplateNameBecomesItsBodyWithTheCaretAtTheMark) {
  Expand(QStringLiteral("ssf"));
  EXPECT_EQ(Memo.Text(), QStringLiteral("SELECT * FROM  ;"));
  // "SELECT * FROM " is 14 characters: the mark stood between the two blanks and is itself
  // removed.
  EXPECT_EQ(Memo.CaretPos(), 14);
  Memo.undo();
  EXPECT_EQ(Memo.Text(), QStringLiteral("ssf"));
  // A name with a blank in its header, a body of several lines in the editor's line ends.
  Memo.setEolMode(QsciScintilla::EolWindows);
  Expand(QStringLiteral("x;\r\ni"));
  EXPECT_EQ(Memo.Text(), QStringLiteral("x;\r\nINSERT INTO\r\n   ( )\r\nVALUES\r\n  ( );"));
  // 4 for "x;" and its line end, 11 for INSERT INTO, 2 for CR LF and 2 blanks: position 19. The
  // name was just the i before the caret; the line above it stays.
  EXPECT_EQ(Memo.CaretPos(), 4 + 11 + 2 + 2);
}

TEST_F(AutoCompleteTest, SettingsChangeWhatOpenEditorsExpand) {
  Templates.SetEnabled(false);
  Expand(QStringLiteral("ssf"));
  EXPECT_EQ(Memo.Text(), QStringLiteral("ssf"));
  Templates.SetEnabled(true);
  // A header holds the name, a bar and a description in brackets; in the body below it a bar marks
  // the caret.
  Templates.SetText(QStringLiteral("[ssf | mine]\nSELECT | FROM x"));
  Expand(QStringLiteral("ssf"));
  EXPECT_EQ(Memo.Text(), QStringLiteral("SELECT  FROM x"));
  Templates.SetText(QString());
  EXPECT_TRUE(Templates.Templates().empty());
  Expand(QStringLiteral("ssf"));
  EXPECT_EQ(Memo.Text(), QStringLiteral("ssf"));
  // In turn: no header, a header never closed, a header without a body, and one with a blank name.
  // None yields a template, so Ctrl+J leaves the word alone.
  for (const char* malformed : {"ssf\nSELECT 1", "[ssf | unclosed\nSELECT 1", "[ssf\n", "\n\n[ | x]\nSELECT 1"}) {
    Templates.SetText(QString::fromUtf8(malformed));
    EXPECT_TRUE(Templates.Templates().empty()) << malformed;
    Expand(QStringLiteral("ssf"));
    EXPECT_EQ(Memo.Text(), QStringLiteral("ssf")) << malformed;
  }
}

TEST_F(AutoCompleteTest, TwoTemplatesOfOneNameOfferAChoice) {
  Expand(QStringLiteral("ct"));
  EXPECT_EQ(Memo.Text(), QStringLiteral("ct"));
  ASSERT_TRUE(Templates.Popup() && Templates.Popup()->IsOpen());
  EXPECT_EQ(Join(Templates.Popup()->VisibleTexts()), "ct COMMIT TRANSACTION | ct CREATE TABLE");
  QTest::keyClick(&Memo, Qt::Key_Down);
  QTest::keyClick(&Memo, Qt::Key_Return);
  EXPECT_EQ(Memo.Text(), QStringLiteral("CREATE TABLE  ( );"));
  EXPECT_EQ(Memo.CaretPos(), 13);
}
