#include "../data/DataSetFixtures.h"
#include "DBCheckBox.h"
#include "DBDateEdit.h"
#include "DBNavigator.h"
#include "DBRichEdit.h"
#include "DBTextEdit.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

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
  QTest::keyClicks(&edit, QStringLiteral("!"));
  EXPECT_EQ(Ds.State(), dsEdit);
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Name"))->Text(), QStringLiteral("second!"));
  Ds.Post();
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
  edit.moveCursor(QTextCursor::End);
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
  Ds.Cancel();
  EXPECT_FALSE(box.isChecked());
}

TEST_F(DBControlsTest, NavigatorButtonsAndTheirClickEvent) {
  TDroqDBNavigator navigator;
  navigator.SetDataSource(&Source);
  int visible = 0;
  for (int i = nbFirst; i <= nbFilter; ++i)
    visible += navigator.Buttons()->Button(TNavigateBtn(i))->isVisibleTo(&navigator) ? 1 : 0;
  EXPECT_EQ(visible, navigator.ButtonCount());
  EXPECT_TRUE(navigator.Buttons()->Button(nbAppend)->isVisibleTo(&navigator));
  EXPECT_FALSE(navigator.Buttons()->Button(nbPrior)->isEnabled());
  navigator.Buttons()->Button(nbNext)->click();
  EXPECT_EQ(Ds.RecNo(), 2);

  QList<int> clicked;
  bool stop = true;
  QObject::connect(&navigator, &TDroqDBNavigator::OnButtonClick, [&](QObject* sender, int index, bool* proceed) {
    EXPECT_EQ(sender, navigator.Buttons());
    clicked.append(index);
    if (stop)
      *proceed = false;
  });
  navigator.Buttons()->Button(nbFirst)->click();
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
  AddRecord(ds, {QVariant()});
  AddRecord(ds, {QDateTime(QDate(2024, 2, 29), QTime(18, 0))});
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
  EXPECT_EQ(edit.text(), QStringLiteral("2024-02-29 18:00:00"));
  ds.Next();
  EXPECT_EQ(edit.text(), QStringLiteral("1600-03-01 06:30:00"));
  ds.First();
  EXPECT_TRUE(edit.text().trimmed().isEmpty()) << edit.text().toStdString();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_TRUE(ds.FieldByName(QStringLiteral("When"))->IsNull());
}

TEST(DateTimeNumberTest, Conversions) {
  EXPECT_EQ(DateTimeNumberToQDateTime(2.5), QDateTime(QDate(1900, 1, 1), QTime(12, 0)));
  EXPECT_EQ(DateTimeNumberToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
  EXPECT_DOUBLE_EQ(QDateTimeToDateTimeNumber(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
  EXPECT_DOUBLE_EQ(QDateTimeToDateTimeNumber(QDateTime(QDate(2024, 2, 29), QTime(18, 0))), 45351.75);
}
