/*
 * Drives data-aware controls against a small test data set through a TDataSource. A control is
 * bound by its source and then its field name; from then on moving the record refreshes the
 * control, while keys and clicks write to the field at once and put the data set into edit state.
 * Post or Cancel then keeps or drops the change. With automatic edit off the control has to return
 * to the stored value. The remaining tests cover how the rich edit maps shown text back to stored
 * text, and how date numbers are converted.
 */
#include "../data/DataSetFixtures.h"
#include "DBCheckBox.h"
#include "DBDateEdit.h"
#include "SQLite3.DataTypes.Storage.h"
#include "DBNavigator.h"
#include "DBRichEdit.h"
#include "DBTextEdit.h"

#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// The fields are created before the data set is opened and filled. First() then puts each test on
// record 1, with the name "first" and the value false. Source is declared after Ds and so is
// destroyed before it.
class DBControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Ds.CreateField(ftLargeint, QStringLiteral("ID"));
    Ds.CreateField(ftWideString, QStringLiteral("Name"), 20);
    Ds.CreateField(ftBoolean, QStringLiteral("Done"));
    Ds.Open();
    AddRecord(Ds, {1, QStringLiteral("first"), false});
    AddRecord(Ds, {2, QStringLiteral("second"), true});
    Ds.First();
    Source.SetDataSet(&Ds);
  }

  TTestDataSet Ds;
  TDataSource Source;
};

} // namespace

TEST_F(DBControlsTest, TextEditShowsAndWritesItsField) {
  TDroqDBTextEdit edit;
  edit.SetDataSource(&Source);
  edit.SetDataField(QStringLiteral("Name"));
  EXPECT_EQ(edit.text(), QStringLiteral("first"));
  Ds.Next();
  EXPECT_EQ(edit.text(), QStringLiteral("second"));
  edit.show();
  edit.setFocus();
  // No call to Edit() is needed: the key itself puts the data set into edit state, and the field
  // has the new text before the control loses the focus.
  QTest::keyClicks(&edit, QStringLiteral("!"));
  EXPECT_EQ(Ds.State(), dsEdit);
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Name"))->Text(), QStringLiteral("second!"));
  Ds.Post();
  // Leaving the record and coming back makes the control load the text again, so it shows what was
  // posted and not what was left in the edit.
  Ds.First();
  Ds.Next();
  EXPECT_EQ(edit.text(), QStringLiteral("second!"));
  // Without automatic edit the data set stays browsing and the text comes back.
  Source.SetAutoEdit(false);
  QTest::keyClicks(&edit, QStringLiteral("?"));
  EXPECT_EQ(Ds.State(), dsBrowse);
  EXPECT_EQ(edit.text(), QStringLiteral("second!"));
}

TEST_F(DBControlsTest, RichEditKeepsWhatIsTypedIntoABrowsingRecord) {
  TDroqDBRichEdit edit;
  edit.SetDataSource(&Source);
  edit.SetDataField(QStringLiteral("Name"));
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("first"));
  edit.show();
  edit.setFocus();
  // Without this the letters would go in front of the text, as the cursor starts at the beginning.
  edit.moveCursor(QTextCursor::End);
  // The first key changes the state from browsing to editing. That change must not reload the old
  // text over the key, or the result would lack letters.
  QTest::keyClicks(&edit, QStringLiteral("ly"));
  EXPECT_EQ(Ds.State(), dsEdit);
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("firstly"));
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Name"))->Text(), QStringLiteral("firstly"));
}

TEST_F(DBControlsTest, CheckBoxWritesItsField) {
  TDroqDBCheckBox box;
  box.SetDataSource(&Source);
  box.SetDataField(QStringLiteral("Done"));
  EXPECT_FALSE(box.isChecked());
  box.click();
  EXPECT_TRUE(Ds.FieldByName(QStringLiteral("Done"))->AsBoolean());
  // Cancel restores the field to false, and the box has to follow without a click.
  Ds.Cancel();
  EXPECT_FALSE(box.isChecked());
}

TEST_F(DBControlsTest, NavigatorButtonsAndTheirClickEvent) {
  TDroqDBNavigator navigator;
  navigator.SetDataSource(&Source);
  int visible = 0;
  // The navigator is never shown, so isVisible() would be false for every button. isVisibleTo()
  // tells whether a button would appear along with the navigator.
  for (int i = nbFirst; i <= nbFilter; ++i)
    visible += navigator.Buttons()->Button(TNavigateBtn(i))->isVisibleTo(&navigator) ? 1 : 0;
  EXPECT_EQ(visible, navigator.ButtonCount());
  EXPECT_TRUE(navigator.Buttons()->Button(nbAppend)->isVisibleTo(&navigator));
  // Record 1 is the current one, so there is nothing to go back to.
  EXPECT_FALSE(navigator.Buttons()->Button(nbPrior)->isEnabled());
  navigator.Buttons()->Button(nbNext)->click();
  EXPECT_EQ(Ds.RecNo(), 2);

  QList<int> clicked;
  bool stop = true;
  // The handler runs before the button's action and can stop it through proceed. The sender is the
  // inner button panel and not the navigator.
  QObject::connect(&navigator, &TDroqDBNavigator::OnButtonClick, [&](QObject* sender, int index, bool* proceed) {
    EXPECT_EQ(sender, navigator.Buttons());
    clicked.append(index);
    if (stop)
      *proceed = false;
  });
  navigator.Buttons()->Button(nbFirst)->click();
  // The click was reported although its action did not take place.
  EXPECT_EQ(clicked, QList<int>{nbFirst});
  EXPECT_EQ(Ds.RecNo(), 2); // suppressed
  stop = false;
  navigator.Buttons()->Button(nbFirst)->click();
  EXPECT_EQ(Ds.RecNo(), 1);
  navigator.Buttons()->Button(nbEdit)->click();
  EXPECT_EQ(Ds.State(), dsEdit);
  EXPECT_TRUE(navigator.Buttons()->Button(nbPost)->isEnabled());
}

TEST(DBDateEditTest, NullShowsBlankAndOldDatesStayWhole) {
  TTestDataSet ds;
  ds.CreateField(ftDateTime, QStringLiteral("When"));
  ds.Open();
  // An empty QVariant stores null.
  AddRecord(ds, {QVariant()});
  AddRecord(ds, {QDateTime(QDate(2024, 2, 29), QTime(18, 0))});
  // Lies before day 0 of the date numbers, 1899-12-30, so its number is negative; the date and the
  // time of day must both survive that.
  AddRecord(ds, {QDateTime(QDate(1600, 3, 1), QTime(6, 30))});
  ds.First();
  TDataSource source;
  source.SetDataSet(&ds);
  TDroqDBDateEdit edit;
  edit.SetKind(ckDateTime);
  edit.SetDataSource(&source);
  edit.SetDataField(QStringLiteral("When"));
  EXPECT_TRUE(edit.text().trimmed().isEmpty()) << edit.text().toStdString();
  ds.Next();
  EXPECT_EQ(edit.text(), QStringLiteral("2024-02-29 18:00:00.000"));
  ds.Next();
  EXPECT_EQ(edit.text(), QStringLiteral("1600-03-01 06:30:00.000"));
  // Back on the null record after real dates, the edit must not keep the last one. The checks
  // below show that displaying null neither starts an edit nor writes a date into the field.
  ds.First();
  EXPECT_TRUE(edit.text().trimmed().isEmpty()) << edit.text().toStdString();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_TRUE(ds.FieldByName(QStringLiteral("When"))->IsNull());
}

// A key typed into a text that the text control gives back in its own form (line breaks as LF, a
// non-breaking space as a space) changes only what was typed: the rest is stored as it was.
TEST_F(DBControlsTest, RichEditChangesOnlyWhatTheUserChanged) {
  struct TCase {
    const char16_t* Stored;
  };
  // The kinds of text the control changes when it shows them: CR LF, a non-breaking space, the
  // Unicode line and paragraph separators, a lone CR, and a text of line breaks alone.
  const TCase cases[] = {{u"one\r\ntwo"}, {u"a\u00A0b"}, {u"line\u2028next\u2029para"}, {u"cr\rlf\n"}, {u"\r\n\r\n"}};
  TDroqDBRichEdit edit;
  edit.SetDataSource(&Source);
  edit.SetDataField(QStringLiteral("Name"));
  edit.show();
  edit.setFocus();
  for (const TCase& c : cases) {
    const QString stored = QString::fromUtf16(c.Stored);
    Ds.Edit();
    Ds.FieldByName(QStringLiteral("Name"))->SetAsString(stored);
    Ds.Post();
    ASSERT_TRUE(edit.Whole());
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, QStringLiteral("x"));
    // The hex form in the message makes the invisible characters readable when a case fails.
    EXPECT_EQ(Ds.FieldByName(QStringLiteral("Name"))->Text(), stored + u'x') << qPrintable(stored.toUtf8().toHex());
    // A key at the start, and one removed from the middle of the shown text.
    edit.moveCursor(QTextCursor::Start);
    QTest::keyClick(&edit, 'y');
    QTest::keyClick(&edit, Qt::Key_Delete);
    // Delete removes one shown character, which is two stored ones where the text starts with CR
    // LF and one otherwise. "one\r\ntwo" thus becomes "yne\r\ntwox".
    EXPECT_EQ(Ds.FieldByName(QStringLiteral("Name"))->Text(), u'y' + stored.mid(stored.startsWith(QStringLiteral("\r\n")) ? 2 : 1) + u'x')
        << qPrintable(stored.toUtf8().toHex());
    // Drops the typed text, so the next case can store its own text from the browsing state.
    Ds.Cancel();
  }
}

// ApplyShownEdit gets the stored text and its shown form before and after an edit, and carries
// just the difference over to the stored text. It answers nothing when the stored text does not
// match the shown form.
TEST(DBRichEditTest, ApplyShownEdit) {
  struct TCase {
    const char16_t* Stored;
    const char16_t* Now; // the shown form after the edit
    const char16_t* Expected;
  };
  const TCase cases[] = {
      {u"a\r\nb", u"a\nb!", u"a\r\nb!"},
      {u"a\r\nb", u"ab", u"ab"},          // the line break removed: both characters of it
      {u"x\u00A0y", u"x  y", u"x\u00A0 y"}, // a space typed beside the kept one
      {u"p\u2029q", u"p\nzq", u"p\u2029zq"},
  };
  for (const TCase& c : cases) {
    const QString stored = QString::fromUtf16(c.Stored);
    // A real QTextEdit makes the shown form, so the mapping is tested against what Qt gives back
    // and not against an assumption.
    QTextEdit control;
    control.setPlainText(stored);
    const std::optional<QString> result =
        TDroqDBRichEdit::ApplyShownEdit(stored, control.toPlainText(), QString::fromUtf16(c.Now));
    ASSERT_TRUE(result.has_value()) << qPrintable(stored.toUtf8().toHex());
    EXPECT_EQ(*result, QString::fromUtf16(c.Expected)) << qPrintable(stored.toUtf8().toHex());
  }
  // A form the mapping does not know is not edited at all.
  EXPECT_FALSE(TDroqDBRichEdit::ApplyShownEdit(QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abcd")));
}

// Every control writes through its field link: a field that takes no value now (the source does not
// put the data set into edit state) leaves the data set as it was, and the control shows the stored
// value again.
TEST_F(DBControlsTest, ControlsShowTheStoredValueWhenTheFieldTakesNone) {
  Source.SetAutoEdit(false);
  TDroqDBRichEdit rich;
  rich.SetDataSource(&Source);
  rich.SetDataField(QStringLiteral("Name"));
  TDroqDBCheckBox box;
  box.SetDataSource(&Source);
  box.SetDataField(QStringLiteral("Done"));
  rich.show();
  rich.setFocus();
  QTest::keyClicks(&rich, QStringLiteral("z"));
  EXPECT_EQ(rich.toPlainText(), QStringLiteral("first"));
  // The click has already toggled the box by itself, so the control must set it back to the stored
  // false.
  box.click();
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(Ds.State(), dsBrowse);
}

TEST(DateTimeNumberTest, Conversions) {
  // Day 0 is 1899-12-30: two days later is 1900-01-01, and .5 is noon.
  EXPECT_EQ(DateTimeNumberToQDateTime(2.5), QDateTime(QDate(1900, 1, 1), QTime(12, 0)));
  // The sign applies to the days only. -1 goes back to December 29, and .25 still counts forward
  // from midnight to 06:00.
  EXPECT_EQ(DateTimeNumberToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
  EXPECT_DOUBLE_EQ(QDateTimeToDateTimeNumber(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
  EXPECT_DOUBLE_EQ(QDateTimeToDateTimeNumber(QDateTime(QDate(2024, 2, 29), QTime(18, 0))), 45351.75);
}
