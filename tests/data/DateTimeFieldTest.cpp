#include "DataSetFixtures.h"

#include "Data.DateTime.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.DataTypes.Storage.h"

#include <gtest/gtest.h>

namespace {

// A list data set whose records are SQLite record data, so values are written in the storage forms.
class TSQLiteRecordsDataSet : public TTestDataSet {
public:
  TDLRecDataClass RecDataClass() override { return &CreateRecDataOf<TDLSQLiteRecData>; }
};

class DateTimeFieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataFieldsModuleStart();
    InitDateTimeFieldClasses();
    When = Ds.CreateField(ftDateTime, QStringLiteral("When"));
    Day = Ds.CreateField(ftDate, QStringLiteral("Day"));
    Clock = Ds.CreateField(ftTime, QStringLiteral("Clock"));
    Ds.Open();
    Ds.Append();
  }
  void TearDown() override {
    DefaultTimeType = FTimeType;
    DefaultNumTimeType = FNumTimeType;
  }

  TSQLiteRecordsDataSet Ds;
  TField* When = nullptr;
  TField* Day = nullptr;
  TField* Clock = nullptr;
  TTimeType FTimeType = DefaultTimeType;
  TNumTimeType FNumTimeType = DefaultNumTimeType;
};

} // namespace

TEST_F(DateTimeFieldTest, EveryDataSetGetsTheFieldClasses) {
  EXPECT_NE(dynamic_cast<TDLDateTimeField*>(When), nullptr);
  EXPECT_NE(dynamic_cast<TDLDateField*>(Day), nullptr);
  EXPECT_NE(dynamic_cast<TDLTimeField*>(Clock), nullptr);
  EXPECT_EQ(Day->DataType(), ftDate);
  EXPECT_EQ(Clock->DataType(), ftTime);
}

TEST_F(DateTimeFieldTest, FixedTextsShownAndTyped) {
  When->SetAsString(QStringLiteral("2024-01-31 08:05:03.007"));
  Day->SetAsString(QStringLiteral("2024-01-31"));
  // A date field would lose the time of day without a word: the text is refused instead.
  EXPECT_THROW(Day->SetAsString(QStringLiteral("2024-01-31 08:05")), EConvertError);
  Clock->SetAsString(QStringLiteral("08:05:03.007"));
  Ds.Post();
  EXPECT_EQ(When->DisplayText(), "2024-01-31 08:05:03.007");
  EXPECT_EQ(When->Text(), "2024-01-31 08:05:03.007");
  EXPECT_EQ(Day->DisplayText(), "2024-01-31");
  EXPECT_EQ(Clock->DisplayText(), "08:05:03.007"); // never a date
  Ds.Edit();
  static_cast<TDateTimeField*>(Clock)->SetAsDateTime(EncodeDateTime(QDate(2024, 1, 31), QTime(8, 5, 3, 7)));
  EXPECT_EQ(Clock->DisplayText(), "08:05:03.007");
  // A number typed is a Julian day.
  When->SetAsString(QStringLiteral("2459000.5"));
  EXPECT_EQ(When->Text(), "2020-05-31 00:00:00.000");
  When->SetAsString(QString());
  EXPECT_TRUE(When->IsNull());
  EXPECT_EQ(When->DisplayText(), "");
}

TEST_F(DateTimeFieldTest, TextWithoutADateTimeIsRefusedAndTheValueStays) {
  When->SetAsString(QStringLiteral("2024-01-31 12:00"));
  for (const char* text : {"abc", "2024-02-30", "31-01-2024"}) {
    try {
      When->SetAsString(QString::fromLatin1(text));
      ADD_FAILURE() << "no error for " << text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date and time for column When").arg(QString::fromLatin1(text)));
    }
    EXPECT_EQ(When->Text(), "2024-01-31 12:00:00.000") << text;
  }
}

// A text is stored only when it names what the field keeps: nothing dropped, nothing made up (the
// zero date for a time alone, midnight for a date in a time field).
TEST_F(DateTimeFieldTest, EachKindTakesOnlyItsOwnParts) {
  struct TCase {
    TField* Field;
    const char* Text;
    const char* Shown; // null: refused
  };
  const TCase cases[] = {
      {Day, "2024-05-01", "2024-05-01"},
      {Day, "2024-05-01 00:00", "2024-05-01"},
      {Day, "Z", nullptr},
      {Day, "12:30", nullptr},
      {Day, "2024-05-01 10:00", nullptr},
      {Clock, "12:30", "12:30:00.000"},
      {Clock, "T12:30:15", "12:30:15.000"},
      {Clock, "2024-05-01", nullptr},
      {Clock, "2024-05-01 10:00", nullptr},
      {Clock, "2460431.5", nullptr},
      {When, "2024-05-01", "2024-05-01 00:00:00.000"},
      {When, "2024-05-01T10:00Z", "2024-05-01 10:00:00.000"},
      {When, "12:30", nullptr},
      {When, "z", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " into " + c.Field->FieldName().toStdString());
    c.Field->Clear();
    if (c.Shown) {
      c.Field->SetAsString(QString::fromLatin1(c.Text));
      EXPECT_EQ(c.Field->Text(), QLatin1String(c.Shown));
      continue;
    }
    try {
      c.Field->SetAsString(QString::fromLatin1(c.Text));
      ADD_FAILURE() << "taken as " << c.Field->Text().toStdString();
    } catch (const EConvertError& e) {
      const QString kind = c.Field == Day ? QStringLiteral("date") : c.Field == Clock ? QStringLiteral("time")
                                                                                      : QStringLiteral("date and time");
      EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid %2 for column %3")
                                 .arg(QLatin1String(c.Text), kind, c.Field->FieldName()));
    }
    EXPECT_TRUE(c.Field->IsNull());
  }
}

TEST_F(DateTimeFieldTest, ValuesAreStoredInTheChosenForm) {
  auto* record = static_cast<TDLSQLiteRecData*>(Ds.GetActiveRecData());
  DefaultTimeType = ttTextISO8601;
  When->SetAsString(QStringLiteral("2024-01-31 08:05:03.007"));
  EXPECT_EQ(record->GetActualValue(When->Def()), QStringLiteral("2024-01-31T08:05:03.007"));
  DefaultTimeType = ttNumeric;
  DefaultNumTimeType = ntUnixTimeMilliSec;
  When->SetAsString(QStringLiteral("2024-01-31 08:05:03.007"));
  EXPECT_EQ(record->GetActualValue(When->Def()), QVariant(qint64(1706688303007)));
  EXPECT_EQ(When->Text(), "2024-01-31 08:05:03.007");
}

// Before 1899-12-30 the time of day counts away from zero in the stored number; the text, the variant
// and a value set as a variant must all read that number the same way.
TEST_F(DateTimeFieldTest, DatesBeforeTheEpochReadAlikeAsTextAndAsVariant) {
  const QDateTime old(QDate(1600, 3, 1), QTime(6, 30));
  When->SetAsString(QStringLiteral("1600-03-01 06:30:00"));
  EXPECT_EQ(When->GetAsVariant().toDateTime(), old);
  When->SetAsVariant(old);
  EXPECT_EQ(When->Text(), "1600-03-01 06:30:00.000");
  EXPECT_DOUBLE_EQ(static_cast<TDateTimeField*>(When)->GetAsDateTime(), EncodeDateTime(old.date(), old.time()));
  Clock->SetAsVariant(QTime(6, 30));
  EXPECT_EQ(Clock->GetAsVariant().toTime(), QTime(6, 30));
}
