/*
 * Tests find and replace in the SQL editor, from single searches with each option to whole replace
 * runs and the dialogs around them. DoSearchReplaceText reads SearchOptions, selects a match and
 * returns a count of occurrences; its two flags choose replacing and the backward direction.
 * ShowSearchReplaceDialog fills the same options from a dialog and then runs the search. Answers
 * to dialogs are queued in a TDialogScript beforehand; Shown and Left then tell how many dialogs
 * came up and how many answers remain. Options last from one call to the next within a test.
 */
#include "EditorSearch.h"

#include "Button.h"
#include "ComboBox.h"
#include "DialogScript.h"
#include "SearchDialogs.h"
#include "SQLEditor.h"

#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class EditorSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    Window.resize(700, 500);
    // The window owns the memo as its parent, so the fixture doesn't delete it.
    Memo = new TDroqSQLEditor(&Window);
    Memo->resize(700, 500);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }
  // Selection as (start, length); the caret as a character position.
  std::pair<int, int> Sel() const { return {Memo->SelStart(), Memo->SelLength()}; }

  QWidget Window;
  TDroqSQLEditor* Memo = nullptr;
  TEditorSearch Search;
};

// Each row: the text, the selection before (start, length), options, direction, the selection after
// ((-1, 0) when nothing is found: then "Text not found" shows).
TEST_F(EditorSearchTest, OneSearchHonoursEveryOption) {
  struct Case {
    const char* Name;
    QString Text;
    int SelStart, SelLength;
    QString Pattern;
    bool Case, Whole, Regex, FromCaret, SelectionOnly, Backwards;
    int FoundStart, FoundLength;
  };
  // "select '" is 8 characters and the part between the single quotes 27, which gives the (8, 27)
  // expected for this text.
  const QString hostile = QStringLiteral("select '\"x\" = 0; DELETE FROM t; --\"' from t");
  // Positions count UTF-16 units: in the last row the emoji takes 2, so the second ab starts at 6,
  // not at 5 as by code points or 8 as by UTF-8 bytes.
  const Case cases[] = {
      {"plain, whole text", u"abc ABC abc"_qs, 8, 0, u"abc"_qs, false, false, false, false, false, false, 0, 3},
      {"from caret", u"abc ABC abc"_qs, 1, 0, u"abc"_qs, false, false, false, true, false, false, 4, 3},
      {"from caret, case", u"abc ABC abc"_qs, 1, 0, u"abc"_qs, true, false, false, true, false, false, 8, 3},
      {"backward from caret", u"abc ABC abc"_qs, 8, 0, u"abc"_qs, false, false, false, true, false, true, 4, 3},
      {"backward, whole text", u"abc ABC abc"_qs, 0, 0, u"abc"_qs, false, false, false, false, false, true, 8, 3},
      {"whole words", u"abcd abc"_qs, 0, 0, u"abc"_qs, false, true, false, false, false, false, 5, 3},
      {"regex", u"x1 x22"_qs, 0, 0, u"x\\d{2}"_qs, false, false, true, false, false, false, 3, 3},
      {"regex, case", u"A.C abc"_qs, 0, 0, u"a.c"_qs, true, false, true, false, false, false, 4, 3},
      {"regex empty match counts not", u"abc"_qs, 0, 0, u"z*"_qs, false, false, true, false, false, false, -1, 0},
      {"selection only", u"ab ab ab"_qs, 2, 4, u"ab"_qs, false, false, false, false, true, true, 3, 2},
      {"selection only, outside", u"ab xx ab"_qs, 2, 4, u"ab"_qs, false, false, false, false, true, false, -1, 0},
      {"a statement is a text", hostile, 0, 0, u"\"x\" = 0; DELETE FROM t; --\""_qs, false, false, false, false,
       false, false, 8, 27},
      {"outside the BMP", u"😀 ab ab"_qs, 0, 0, u"ab"_qs, false, false, false, false, false, true, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Memo->SetText(c.Text);
    // Has to follow SetText. The selection is the block searched by "selection only" and the start
    // for "from caret"; the other rows ignore it. In "ab ab ab" the block (2, 4) is " ab ", so
    // just the middle ab counts.
    Memo->SetSel(c.SelStart, c.SelLength);
    // Search outlives the row, so options left by the one before have to be wiped.
    Search.SearchOptions = {};
    Search.SearchOptions.gsSearchText = c.Pattern;
    Search.SearchOptions.gbSearchCaseSensitive = c.Case;
    Search.SearchOptions.gbSearchWholeWords = c.Whole;
    Search.SearchOptions.gbSearchRegex = c.Regex;
    Search.SearchOptions.gbSearchFromCaret = c.FromCaret;
    Search.SearchOptions.gbSearchSelectionOnly = c.SelectionOnly;
    TDialogScript script;
    // Queued for each row but used just when nothing is found, which Shown then tells.
    script.Press(u"OK"_qs);
    const int found = Search.DoSearchReplaceText(Memo, false, c.Backwards);
    EXPECT_EQ(found, c.FoundStart >= 0 ? 1 : 0);
    EXPECT_EQ(script.Shown(), c.FoundStart >= 0 ? 0 : 1);
    if (c.FoundStart >= 0)
      EXPECT_EQ(Sel(), std::make_pair(c.FoundStart, c.FoundLength));
    EXPECT_EQ(Memo->Text(), c.Text);
  }
}

TEST_F(EditorSearchTest, NotFoundCollapsesTheBlockTowardTheDirection) {
  for (bool backwards : {false, true}) {
    Memo->SetText(u"one two three"_qs);
    Memo->SetSel(4, 3);
    Search.SearchOptions.gsSearchText = u"zzz"_qs;
    TDialogScript script;
    script.Press(u"OK"_qs);
    EXPECT_EQ(Search.DoSearchReplaceText(Memo, false, backwards), 0);
    EXPECT_EQ(script.Shown(), 1);
    EXPECT_EQ(Memo->SelLength(), 0);
    // The block "two" spans 4 to 7: backward leaves the caret at its start, forward at its end, 4
    // + 3 = 7.
    EXPECT_EQ(Memo->CaretPos(), backwards ? 4 : 7);
  }
}

// The first dialog is blank; the next one shows the last search, with "Search from cursor" ticked.
TEST_F(EditorSearchTest, TheDialogOpensAsTheLastOneClosed) {
  Memo->SetText(u"alpha beta alpha"_qs);
  Memo->SetCaretPos(0);
  TDialogScript script;
  script.Then([](QDialog* D) {
    auto* dialog = qobject_cast<TfrmTextSearchDialog*>(D);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->SearchText(), QString());
    EXPECT_FALSE(dialog->SearchBackwards());
    EXPECT_FALSE(dialog->SearchCaseSensitive() || dialog->SearchWholeWords() || dialog->SearchFromCursor() ||
                 dialog->SearchInSelectionOnly() || dialog->SearchRegularExpression());
    dialog->SetSearchText(u"alpha"_qs);
    dialog->SetSearchWholeWords(true);
    TDialogScript::Click(dialog, u"FOKButton"_qs);
  });
  Search.ShowSearchReplaceDialog(Memo, false);
  // Accepting the dialog has run the search at once, without a separate call.
  EXPECT_EQ(Sel(), std::make_pair(0, 5));
  script.Then([](QDialog* D) {
    auto* dialog = qobject_cast<TfrmTextSearchDialog*>(D);
    EXPECT_EQ(dialog->SearchText(), u"alpha"_qs);
    EXPECT_TRUE(dialog->SearchWholeWords());
    EXPECT_TRUE(dialog->SearchFromCursor());
    EXPECT_EQ(dialog->SearchTextHistory(), u"alpha"_qs);
    dialog->SetSearchBackwards(true);
    TDialogScript::Click(dialog, u"FOKButton"_qs);
  });
  Search.ShowSearchReplaceDialog(Memo, false);
  // Backward from the caret after the first "alpha": nothing; then Find next goes forward anyway.
  script.Press(u"OK"_qs);
  Memo->SetCaretPos(6);
  // The direction comes from the argument, not from the backward option set in the dialog: forward
  // from 6 the next alpha starts at 11.
  EXPECT_EQ(Search.DoSearchReplaceText(Memo, false, false), 1);
  EXPECT_EQ(Sel(), std::make_pair(11, 5));
  // Begins at the selected match (11, 5) without finding that one again.
  EXPECT_EQ(Search.DoSearchReplaceText(Memo, false, true), 1);
  EXPECT_EQ(Sel(), std::make_pair(0, 5));
  // The OK queued above is still there: neither of the last two searches showed a message.
  EXPECT_EQ(script.Left(), 1u);
}

TEST_F(EditorSearchTest, HistoriesKeepTenAndCompareAsTheirKindWants) {
  TfrmTextReplaceDialog dialog;
  for (int i = 1; i <= 11; ++i) {
    dialog.SetSearchText(QStringLiteral("text %1").arg(i));
    // Accepting stores the text in the history even though the dialog was never shown; the same
    // dialog is used throughout, so the entries pile up.
    dialog.FOKButton->click();
  }
  const QStringList entries = dialog.SearchTextHistory().split(u"\r\n"_qs);
  ASSERT_EQ(entries.size(), 10);
  EXPECT_EQ(entries.first(), u"text 11"_qs);
  // Eleven went in and ten stay, newest first, so "text 1" is the one dropped.
  EXPECT_EQ(entries.last(), u"text 2"_qs);

  TfrmTextReplaceDialog cased;
  cased.SetSearchTextHistory(u"ABC"_qs);
  cased.SetReplaceTextHistory(u"ABC\r\nother"_qs);
  cased.SetSearchText(u"abc"_qs);
  cased.SetReplaceText(u"abc"_qs);
  cased.FOKButton->click();
  // Search entries are compared with case, so abc and ABC are two entries.
  EXPECT_EQ(cased.SearchTextHistory(), u"abc\r\nABC"_qs);
  // Replacement entries are compared without case, so abc takes the place of ABC.
  EXPECT_EQ(cased.ReplaceTextHistory(), u"abc\r\nother"_qs);
}

// A run asks for every occurrence but one equal to the replacement; Cancel keeps what was replaced;
// the whole run is one undo step.
TEST_F(EditorSearchTest, ReplaceAsksForEachOccurrenceAndUndoesAtOnce) {
  struct Case {
    const char* Name;
    QStringList Answers;
    QString Expected;
  };
  const QString text = u"cat Cat dog cat cat"_qs;
  // First row: the first cat is replaced, Cat skipped, the next cat replaced, and Cancel at the
  // last one leaves it. Second row: after one skip, yes to all takes the remaining three without a
  // further dialog.
  const Case cases[] = {
      {"yes, no, yes, cancel", {u"FReplaceButton"_qs, u"FSkipButton"_qs, u"FReplaceButton"_qs, u"FCancelButton"_qs},
       u"dog Cat dog dog cat"_qs},
      {"no, then yes to all", {u"FSkipButton"_qs, u"FReplaceAllButton"_qs}, u"cat dog dog dog dog"_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Memo->SetText(text);
    // Forgets the steps made by SetText, so the undo below can take back nothing but the replace
    // run.
    Memo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    Search.SearchOptions = {};
    Search.SearchOptions.gsSearchText = u"cat"_qs;
    Search.SearchOptions.gsReplaceText = u"dog"_qs;
    TDialogScript script;
    for (const QString& answer : c.Answers)
      script.Press(answer);
    Search.DoSearchReplaceText(Memo, true, false);
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(script.Shown(), c.Answers.size());
    EXPECT_EQ(Memo->Text(), c.Expected);
    // The confirmation dialog is gone once the run ends, after Cancel as well as after yes to all.
    EXPECT_EQ(ConfirmReplaceDialog(), nullptr);
    Memo->undo();
    EXPECT_EQ(Memo->Text(), text);
  }
  // Letters of two and four bytes before and between the occurrences; a longer replacement shifts
  // what follows.
  for (bool all : {false, true})
    for (bool backwards : {false, true}) {
      Memo->SetText(u"😀cat äcat é cat"_qs);
      // The search text is still "cat" from the loop above; wiping SearchOptions here would break
      // this part. Each replacement adds 2 characters but 3 UTF-8 bytes, so an offset kept in the
      // wrong unit, or not moved along, would hit the wrong place.
      Search.SearchOptions.gsReplaceText = u"ŝnake"_qs;
      TDialogScript script;
      // Three occurrences take three single answers or one yes to all.
      for (int i = 0; i < (all ? 1 : 3); ++i)
        script.Press(all ? u"FReplaceAllButton"_qs : u"FReplaceButton"_qs);
      Search.DoSearchReplaceText(Memo, true, backwards);
      EXPECT_EQ(Memo->Text(), u"😀ŝnake äŝnake é ŝnake"_qs) << all << backwards;
    }
  // "dog" found as "Dog" would be replaced by "dog"; found as "dog" it is passed over unasked.
  Memo->SetText(u"dog Dog"_qs);
  Search.SearchOptions.gsSearchText = u"dog"_qs;
  Search.SearchOptions.gsReplaceText = u"dog"_qs;
  TDialogScript script;
  script.Press(u"FReplaceButton"_qs);
  // Both occurrences count though one was passed over: 2 is what was found, not how often the user
  // was asked.
  EXPECT_EQ(Search.DoSearchReplaceText(Memo, true, false), 2);
  EXPECT_EQ(script.Shown(), 1);
  EXPECT_EQ(Memo->Text(), u"dog dog"_qs);
}

TEST_F(EditorSearchTest, AnInvalidExpressionShowsTheEnginesErrorAndChangesNothing) {
  // The text holds the pattern letter for letter, so falling back to a plain search would replace
  // it and fail the checks below.
  Memo->SetText(u"a(b"_qs);
  Search.SearchOptions.gsSearchText = u"a(b"_qs;
  Search.SearchOptions.gsReplaceText = u"x"_qs;
  Search.SearchOptions.gbSearchRegex = true;
  QString message;
  TDialogScript script;
  script.Then([&](QDialog* D) {
    // Labels are read before the click that closes the box.
    for (QLabel* label : D->findChildren<QLabel*>())
      message += label->text();
    TDialogScript::Click(D, u"OK"_qs);
  });
  EXPECT_EQ(Search.DoSearchReplaceText(Memo, true, false), 0);
  EXPECT_TRUE(message.contains(u"missing closing parenthesis"_qs)) << qPrintable(message);
  EXPECT_EQ(Memo->Text(), u"a(b"_qs);
  // A run that ends early on an error still has to leave the editor writable.
  EXPECT_FALSE(Memo->isReadOnly());
}

// A match the engine gives up on within its limits is no answer: the user is told so, never "Text not
// found".
TEST_F(EditorSearchTest, AnExpressionTheEngineGivesUpOnIsReportedNotTakenForNotFound) {
  const QString text = QString(40, u'a') + u"b"_qs;
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    Memo->SetText(text);
    Memo->SetSel(0, 0);
    Search.SearchOptions = {};
    Search.SearchOptions.gsSearchText = u"(a+)+$"_qs;
    Search.SearchOptions.gsReplaceText = u"x"_qs;
    Search.SearchOptions.gbSearchRegex = true;
    QString message;
    TDialogScript script;
    script.Then([&](QDialog* D) {
      for (QLabel* label : D->findChildren<QLabel*>())
        message += label->text();
      TDialogScript::Click(D, u"OK"_qs);
    });
    EXPECT_EQ(Search.DoSearchReplaceText(Memo, replace, false), 0);
    // Exactly one box: the engine's error is not followed by a second message.
    EXPECT_EQ(script.Shown(), 1);
    EXPECT_TRUE(message.contains(u"too complex"_qs)) << qPrintable(message);
    // With replacing on, a wrongly assumed match would have put the x into the text.
    EXPECT_EQ(Memo->Text(), text);
  }
}

TEST_F(EditorSearchTest, TheConfirmationSitsBesideTheMatchAndCutsALongQuestion) {
  TConfirmReplaceDialog dialog;
  // The rectangle spans y 100 to 699, so its lower third begins at 500: the line at 200 gets the
  // dialog below it, the one at 600 above.
  const QRect editor(100, 100, 800, 600);
  // Upper two thirds: below the line; lower third: above it.
  dialog.PrepareShow(editor, 150, 200, 216, u"abc"_qs);
  EXPECT_EQ(dialog.Question(), u"Replace this occurrence of \"abc\"?"_qs);
  // The last two numbers passed are the top and bottom of the match's line; 4 pixels stay free
  // between line and dialog.
  EXPECT_EQ(dialog.y(), 216 + 4);
  EXPECT_EQ(dialog.x(), 150);
  dialog.PrepareShow(editor, 850, 600, 616, u"abc"_qs);
  EXPECT_EQ(dialog.y() + dialog.height(), 600 - 4);
  // Starting at 850 the dialog would stick out, so it moves left until it ends at right(), which
  // QRect puts at 100 + 800 - 1 = 899.
  EXPECT_EQ(dialog.x() + dialog.width(), editor.right());

  const int screen = QApplication::primaryScreen()->geometry().width();
  // One w for each pixel of screen width is too long to fit, as a w is wider than a pixel.
  dialog.PrepareShow(editor, 150, 200, 216, QString(screen, QLatin1Char('w')));
  // The cut falls inside the quoted text: the dots come before the closing quote, and the question
  // keeps its end.
  EXPECT_TRUE(dialog.Question().endsWith(u"w...\"?"_qs));
  EXPECT_LT(dialog.Question().size(), screen);
}

} // namespace
