/*
 * Checks how a SQLite-backed record converts between the storage class a value really has and the
 * field type it is read or written as. SQLiteRecDataTest reads rows the engine returned from a
 * temporary database, picking a row and a field type for each check. SQLiteRecDataWriteTest needs
 * no database: it writes into a single record, then looks at the resulting class, the stored value
 * and the value read back. Date-times and GUIDs also depend on process-wide default forms, so
 * tests that set those defaults hold a guard that puts them back.
 */
#include "Data.Conversions.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLiteWindowSource.h"
#include "TestSupport.h"
#include "TextEncoding.h"

#include <QUuid>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Upper case and without braces, which is exactly the form a gtText write is expected to store;
// the comparison there is on the whole string.
const QString cGuidText = QStringLiteral("123E4567-E89B-12D3-A456-426655440000");
const QUuid cGuid(QStringLiteral("{123E4567-E89B-12D3-A456-426655440000}"));

// Restores the process-wide storage forms a test changes.
class TStorageFormsGuard {
public:
  // Runs even when a failed ASSERT leaves the test early, so changed defaults do not leak into
  // later tests.
  ~TStorageFormsGuard() {
    DefaultTimeType = FTimeType;
    DefaultNumTimeType = FNumTimeType;
    DefaultGuidType = FGuidType;
  }

private:
  // The initialisers copy the globals when the guard is constructed, so it has to exist before the
  // first change to them.
  TTimeType FTimeType = DefaultTimeType;
  TNumTimeType FNumTimeType = DefaultNumTimeType;
  TGuidType FGuidType = DefaultGuidType;
};

// One column "v" whose rows hold values of every storage class, read by the engine; each test reads
// the column under the field type it is about.
class SQLiteRecDataTest : public ::testing::Test {
protected:
  // Built once for the whole suite, since these tests only read the table. Column v has no
  // declared type, so SQLite applies no conversion and '0' stays text while 42 stays an integer.
  // The key numbers the rows from 1 in the order of the VALUES list, and arg() fills both %1
  // markers with the same GUID text.
  static void SetUpTestSuite() {
    Db = new TTempDatabase();
    Db->Exec(
        QStringLiteral(
            "CREATE TABLE vals(n INTEGER PRIMARY KEY, v);"
            "INSERT INTO vals(v) VALUES (42), (2.5), ('true'), ('0'), ('2'), ('3000000000'), (1e300), ('%1'), ('abc'),"
            " (x'480069'), (NULL), ('2024-01-31 12:30:00'), (2459000.5), ('{%1}'), ('false'), (''), (1700000000500);")
            .arg(cGuidText));
  }
  static void TearDownTestSuite() {
    delete Db;
    Db = nullptr;
  }

  // The record of row N (1-based) with the column read as Type.
  TDLSQLiteRecData* Row(TFieldType type, int n) {
    // Replaces the shared Field, which callers then pass to the returned record, so it describes
    // the latest call only.
    Field = {QStringLiteral("v"), type, 20};
    // Replacing Source destroys the previous one along with its store, so do not keep a record
    // from an earlier Row call.
    Source = std::make_unique<TSQLiteWindowSource>(Db->FileName(), QStringLiteral("vals"), TFieldDefs{Field});
    // GetItems counts from 0 while the row constants count from 1.
    return static_cast<TDLSQLiteRecData*>(Source->Store().GetItems(n - 1));
  }
  QString Text(TFieldType type, int n) {
    char16_t buffer[64];
    TDLSQLiteRecData* r = Row(type, n);
    // The text must stay below 64 characters to leave room for the terminating zero in the buffer.
    EXPECT_LT(r->GetFieldTextLength(Field), 64);
    return r->GetField(Field, buffer) ? QString::fromUtf16(buffer) : QStringLiteral("(null)");
  }
  template <class T> T Value(TFieldType type, int n) {
    // Zeroed first because the result of GetField is ignored: if it writes nothing, the caller
    // gets T's zero value.
    T value{};
    Row(type, n)->GetField(Field, &value);
    return value;
  }
  bool Suspicious(TFieldType type, int n) { return Row(type, n)->IsSuspicious(Field); }

  static TTempDatabase* Db;
  TFieldDef Field;
  std::unique_ptr<TSQLiteWindowSource> Source;
};
TTempDatabase* SQLiteRecDataTest::Db = nullptr;

// Row numbers for Row, in the order of the VALUES list in SetUpTestSuite. A value added in the
// middle there needs its constant at the same place here.
enum {
  rInt42 = 1,
  rFloat,
  rTrue,
  rZero,
  rTwo,
  rBigText,
  rHuge,
  rGuid,
  rAbc,
  rBlob,
  rNull,
  rDateText,
  rJulian,
  rBracedGuid,
  rFalse,
  rEmpty,
  rUnixMs
};

// A store of a few fields for writing, filled by the test itself.
class TNoRows : public IBufferedDataOwner {
public:
  int UnfilteredCount() override { return 0; }
  int RecordCount() override { return 0; }
  int RecordBufferCount() override { return 1; }
  QString KeyFieldNames() override { return QString(); }
};

const TFieldDef When{QStringLiteral("When"), ftDateTime};
const TFieldDef Day{QStringLiteral("Day"), ftDate};
const TFieldDef Clock{QStringLiteral("Clock"), ftTime};
const TFieldDef Id{QStringLiteral("Id"), ftGuid};
const TFieldDef Flag{QStringLiteral("Flag"), ftBoolean};
const TFieldDef Note{QStringLiteral("Note"), ftMemo};
const TFieldDef Name{QStringLiteral("Name"), ftWideString, 10};
// Named after the record number column; its value is expected to come from SetIndex, not from a
// SetField call.
const TFieldDef Num{RecNoFieldName, ftLargeint};

// Gives each test one writable record. Member order matters: Store takes the address of Owner,
// Holder is created by Store and R refers into Holder, so each must be initialised after the one
// it uses and destroyed before it.
class SQLiteRecDataWriteTest : public ::testing::Test {
protected:
  TNoRows Owner;
  TDLBufferedReadOnlyData Store{{When, Day, Clock, Id, Flag, Note, Name, Num}, &Owner};
  std::unique_ptr<TDLRecData> Holder = Store.CreateRecData(&CreateRecDataOf<TDLSQLiteRecData>);
  TDLSQLiteRecData& R = *static_cast<TDLSQLiteRecData*>(Holder.get());
  TStorageFormsGuard Guard;
  const double Stamp = EncodeDateTime(QDate(2024, 1, 31), QTime(8, 5, 3, 7));
};

} // namespace

TEST_F(SQLiteRecDataTest, TextFieldsShowEveryClassAndMarkTheForeignOnes) {
  EXPECT_EQ(Text(ftString, rInt42), "42");
  // Suspicious means the stored class is foreign to the field type, even though the value still
  // converts to readable text.
  EXPECT_TRUE(Suspicious(ftString, rInt42));
  EXPECT_EQ(Text(ftWideString, rFloat), "2.5");
  EXPECT_TRUE(Suspicious(ftWideString, rFloat));
  EXPECT_EQ(Text(ftWideString, rHuge), "1e+300");
  EXPECT_EQ(Text(ftWideString, rAbc), "abc");
  EXPECT_FALSE(Suspicious(ftWideString, rAbc));
  EXPECT_EQ(Text(ftWideString, rBlob), "H"); // the bytes read as UTF-16; the odd byte is left out
  EXPECT_TRUE(Suspicious(ftMemo, rBlob));
  EXPECT_EQ(Text(ftWideString, rEmpty), "");
  EXPECT_EQ(Text(ftWideString, rNull), "(null)");
  EXPECT_FALSE(Suspicious(ftWideString, rNull));
  EXPECT_EQ(Text(ftWideString, rUnixMs), "1700000000500"); // longer than its eight stored bytes
  QString text;
  EXPECT_TRUE(Row(ftMemo, rInt42)->GetFieldText(Field, text));
  EXPECT_EQ(text, "42");
  EXPECT_EQ(BytesToString(Row(ftMemo, rInt42)->GetBlobData(Field)), "42");
  EXPECT_EQ(BytesToString(Row(ftMemo, rFloat)->GetBlobData(Field)), "2.5");
  EXPECT_TRUE(Row(ftMemo, rNull)->GetBlobData(Field).isEmpty());
}

TEST_F(SQLiteRecDataTest, NumbersAndBooleans) {
  EXPECT_EQ(Value<qint64>(ftLargeint, rInt42), 42);
  EXPECT_FALSE(Suspicious(ftLargeint, rInt42));
  EXPECT_EQ(Value<qint64>(ftLargeint, rBigText), 3000000000LL); // no 32-bit cut
  EXPECT_TRUE(Suspicious(ftLargeint, rBigText));
  EXPECT_EQ(Value<qint64>(ftLargeint, rAbc), 0);
  EXPECT_EQ(Value<qint64>(ftLargeint, rFloat), 2); // 2.5 rounds to even
  // The blob's bytes 48 00 69 are taken lowest first: 0x48 + (0x00 << 8) + (0x69 << 16) =
  // 0x690048.
  EXPECT_EQ(Value<qint64>(ftLargeint, rBlob), 0x690048);
  // Beyond the 64-bit range an integer buffer gets the nearest end; the stored double stays.
  EXPECT_EQ(Value<qint64>(ftLargeint, rHuge), std::numeric_limits<qint64>::max());
  // The actual value follows the storage class and ignores the field type, so the clamping seen
  // through GetField does not show here.
  EXPECT_EQ(Row(ftLargeint, rHuge)->GetActualValue(Field), QVariant(1e300));
  EXPECT_TRUE(Suspicious(ftLargeint, rHuge));
  EXPECT_EQ(Value<double>(ftFloat, rInt42), 42.0);
  EXPECT_EQ(Value<double>(ftFloat, rBigText), 3e9);
  EXPECT_TRUE(Suspicious(ftFloat, rBigText));
  EXPECT_EQ(Value<double>(ftFloat, rAbc), 0.0);
  EXPECT_FALSE(Suspicious(ftFloat, rInt42));
  // A currency buffer holds the amount scaled by 10000, so 2.5 becomes 25000.
  EXPECT_EQ(Value<qint64>(ftCurrency, rFloat), 25000);
  EXPECT_EQ(Value<quint8>(ftBoolean, rTrue), 1);
  EXPECT_EQ(Value<quint8>(ftBoolean, rZero), 0);
  // Text holding a nonzero number counts as true, just like the words; the integer 42 below also
  // gives 1, not 42.
  EXPECT_EQ(Value<quint8>(ftBoolean, rTwo), 1);
  EXPECT_EQ(Value<quint8>(ftBoolean, rFalse), 0);
  EXPECT_EQ(Value<quint8>(ftBoolean, rInt42), 1);
  EXPECT_FALSE(Suspicious(ftBoolean, rInt42));
  // Text in a boolean field is marked although 'true' was understood above; the class decides
  // here, not whether the value converts.
  EXPECT_TRUE(Suspicious(ftBoolean, rTrue));
  EXPECT_TRUE(Suspicious(ftBlob, rAbc));
  EXPECT_FALSE(Suspicious(ftBlob, rBlob));
}

TEST_F(SQLiteRecDataTest, ActualValuesByClass) {
  EXPECT_EQ(Row(ftWideString, rInt42)->GetActualValue(Field), QVariant(qint64(42)));
  EXPECT_EQ(Row(ftWideString, rFloat)->GetActualValue(Field), QVariant(2.5));
  EXPECT_EQ(Row(ftWideString, rAbc)->GetActualValue(Field), QVariant(QStringLiteral("abc")));
  // The length is given because the bytes contain a zero, at which a plain C string would end
  // after "H".
  EXPECT_EQ(Row(ftWideString, rBlob)->GetActualValue(Field), QVariant(QByteArray("H\0i", 3)));
  EXPECT_FALSE(Row(ftWideString, rNull)->GetActualValue(Field).isValid());
  EXPECT_EQ(Row(ftWideString, rInt42)->GetStorageClass(Field), SQLITE_INTEGER);
  EXPECT_EQ(Row(ftWideString, rNull)->GetStorageClass(Field), SQLITE_NULL);
}

TEST_F(SQLiteRecDataTest, GuidsAndDateTimes) {
  EXPECT_EQ(Value<QUuid>(ftGuid, rGuid), cGuid);
  EXPECT_FALSE(Suspicious(ftGuid, rGuid));
  // Both spellings are read under the same DefaultGuidType, so reading accepts braces or none
  // regardless of the form used for writing.
  EXPECT_EQ(Value<QUuid>(ftGuid, rBracedGuid), cGuid);
  EXPECT_EQ(Value<QUuid>(ftGuid, rAbc), QUuid());
  EXPECT_TRUE(Suspicious(ftGuid, rAbc));
  EXPECT_TRUE(Suspicious(ftGuid, rEmpty));
  EXPECT_TRUE(Suspicious(ftGuid, rInt42));
  EXPECT_FALSE(Suspicious(ftGuid, rBlob)); // any blob; it reads as the zero GUID unless it has 16 bytes
  EXPECT_EQ(Value<QUuid>(ftGuid, rBlob), QUuid());

  // This fixture has no guard member, unlike the one for writing, so the test needs its own.
  TStorageFormsGuard guard;
  DefaultNumTimeType = ntJulianDay;
  EXPECT_EQ(Value<double>(ftDateTime, rDateText), EncodeDateTime(QDate(2024, 1, 31), QTime(12, 30)));
  EXPECT_FALSE(Suspicious(ftDateTime, rDateText));
  // Julian days begin at noon, so the .5 in 2459000.5 means midnight, here the start of
  // 2020-05-31.
  EXPECT_EQ(Value<double>(ftDate, rJulian), EncodeDateTime(QDate(2020, 5, 31), QTime(0, 0)));
  EXPECT_EQ(Value<double>(ftDateTime, rAbc), 0.0);
  // Text is judged by whether it parses: the date text above passes and 'abc' does not. A blob is
  // marked, while the integer 42 is not.
  EXPECT_TRUE(Suspicious(ftDateTime, rAbc));
  EXPECT_TRUE(Suspicious(ftDateTime, rBlob));
  EXPECT_FALSE(Suspicious(ftDateTime, rInt42));
  // Numbers too large for a date-time read as the zero date-time.
  EXPECT_EQ(Value<double>(ftDateTime, rHuge), 0.0);
  DefaultNumTimeType = ntUnixTimeMilliSec;
  // The same kind of number now counts milliseconds: 1700000000500 is 1700000000 seconds and 500
  // ms after the start of 1970.
  EXPECT_EQ(DateTimeToText(Value<double>(ftDateTime, rUnixMs)), "2023-11-14 22:13:20.500");
}

TEST_F(SQLiteRecDataWriteTest, DateTimesInEveryStorageForm) {
  // One storage form with the class and raw value it should produce. Forms that count whole units
  // give integers; Julian days and ntBorland carry the time as a fraction of a day and give
  // doubles.
  struct Case {
    TTimeType Time;
    TNumTimeType Num;
    int Class;
    QVariant Stored;
  } cases[] = {
      {ttText, ntJulianDay, SQLITE_TEXT, QStringLiteral("2024-01-31 08:05:03.007")},
      {ttTextISO8601, ntJulianDay, SQLITE_TEXT, QStringLiteral("2024-01-31T08:05:03.007")},
      {ttNumeric, ntJulianDay, SQLITE_FLOAT, DateTimeToJulianDay(Stamp)},
      {ttNumeric, ntUnixTimeSec, SQLITE_INTEGER, qint64(1706688303)},
      {ttNumeric, ntUnixTimeMilliSec, SQLITE_INTEGER, qint64(1706688303007)},
      {ttNumeric, ntUnixTimeMicroSec, SQLITE_INTEGER, qint64(1706688303007000)},
      {ttNumeric, ntBorland, SQLITE_FLOAT, Stamp},
      {ttNumeric, ntMicrosoftTicks, SQLITE_INTEGER, DateTimeToTicks(Stamp)},
  };
  for (const Case& c : cases) {
    // Set before the write and left alone until the value is read back, because a stored number
    // does not say which unit it is in.
    DefaultTimeType = c.Time;
    DefaultNumTimeType = c.Num;
    R.SetField(When, &Stamp);
    EXPECT_EQ(R.GetStorageClass(When), c.Class) << int(c.Time) << int(c.Num);
    EXPECT_EQ(R.GetActualValue(When), c.Stored) << int(c.Time) << int(c.Num);
    EXPECT_TRUE(R.GetModified(When));
    double back = 0;
    ASSERT_TRUE(R.GetField(When, &back));
    // Whole seconds cannot hold the stamp's 7 ms, so that form alone reads back as .000.
    const QString expected =
        c.Num == ntUnixTimeSec && c.Time == ttNumeric ? "2024-01-31 08:05:03.000" : "2024-01-31 08:05:03.007";
    // Compared as text to the millisecond: a double near Julian day 2460340 moves in steps of
    // about 40 microseconds, so exact equality would be too strict.
    EXPECT_EQ(DateTimeToText(back), expected) << int(c.Time) << int(c.Num);
  }
  DefaultTimeType = ttTextISO8601;
  // Both fields get the full stamp; the field type decides whether the date or the time part is
  // stored.
  R.SetField(Day, &Stamp);
  R.SetField(Clock, &Stamp);
  EXPECT_EQ(R.GetActualValue(Day), QStringLiteral("2024-01-31"));
  EXPECT_EQ(R.GetActualValue(Clock), QStringLiteral("08:05:03.007"));
  DefaultTimeType = ttNumeric;
  DefaultNumTimeType = ntUnixTimeMilliSec;
  // 1e15 days times 86400000 ms is 8.64e22, far above the 64-bit limit of about 9.2e18. Writing
  // throws, whereas reading an oversized number gives the zero date-time.
  const double tooLate = 1e15;
  EXPECT_THROW(R.SetField(When, &tooLate), EIntOverflow);
}

TEST_F(SQLiteRecDataWriteTest, GuidsInEveryStorageForm) {
  DefaultGuidType = gtText;
  R.SetField(Id, &cGuid);
  EXPECT_EQ(R.GetActualValue(Id), cGuidText);
  EXPECT_EQ(R.GetStorageClass(Id), SQLITE_TEXT);
  QUuid back;
  R.GetField(Id, &back);
  EXPECT_EQ(back, cGuid);
  EXPECT_FALSE(R.IsSuspicious(Id));
  DefaultGuidType = gtTextWithBraces;
  R.SetField(Id, &cGuid);
  // The 36 characters of the plain form plus two braces.
  EXPECT_EQ(R.GetActualValue(Id).toString().size(), 38);
  R.GetField(Id, &back);
  EXPECT_EQ(back, cGuid);
  DefaultGuidType = gtBlob;
  R.SetField(Id, &cGuid);
  EXPECT_EQ(R.GetStorageClass(Id), SQLITE_BLOB);
  EXPECT_EQ(R.GetActualValue(Id).toByteArray(), GUIDToBytes(cGuid));
  R.GetField(Id, &back);
  EXPECT_EQ(back, cGuid);
}

TEST_F(SQLiteRecDataWriteTest, ClassesFollowTheWrites) {
  const quint8 yes = 1;
  R.SetField(Flag, &yes);
  EXPECT_EQ(R.GetStorageClass(Flag), SQLITE_INTEGER);
  R.SetBlobData(Note, StringToBytes(u"memo"));
  EXPECT_EQ(R.GetStorageClass(Note), SQLITE_TEXT);
  R.SetField(Flag, nullptr);
  EXPECT_EQ(R.GetStorageClass(Flag), SQLITE_NULL);
  EXPECT_FALSE(R.GetHasData(Flag));
  // Writing NULL is still a change, so the field counts as modified although it has no data.
  EXPECT_TRUE(R.GetModified(Flag));
  R.SetIndex(7);
  EXPECT_EQ(R.GetStorageClass(Num), SQLITE_INTEGER);
  EXPECT_EQ(R.GetActualValue(Num), QVariant(qint64(7)));

  std::unique_ptr<TDLRecData> copy = Store.CreateRecData(&CreateRecDataOf<TDLSQLiteRecData>);
  auto& c = *static_cast<TDLSQLiteRecData*>(copy.get());
  // Assign must carry the storage classes along with the data; Init then has to reset them all,
  // including that of the record number.
  c.Assign(R);
  EXPECT_EQ(c.GetStorageClass(Note), SQLITE_TEXT);
  c.Init();
  for (const TFieldDef& f : {When, Day, Clock, Id, Flag, Note, Name, Num})
    EXPECT_EQ(c.GetStorageClass(f), SQLITE_NULL) << f.Name.toStdString();
  // The target field comes first, then the source. Name was never written in R and c has just been
  // cleared, so the text class can only come from R's Note.
  c.CopyField(R, Name, Note);
  EXPECT_EQ(c.GetStorageClass(Name), SQLITE_TEXT);
}

TEST_F(SQLiteRecDataWriteTest, NativeTextInTheRecordsEncoding) {
  const auto latin1 = TEncoding::GetEncoding(QStringLiteral("ISO-8859-1"));
  ASSERT_TRUE(latin1.has_value());
  // Set before the native bytes are stored, so that 0xE9 is decoded as the Latin-1 é.
  R.SetEncoding(&*latin1);
  R.SetNativeData(Name, QByteArray("caf\xE9"));
  EXPECT_EQ(R.GetStorageClass(Name), SQLITE_TEXT); // a NULL value takes the type's class
  EXPECT_EQ(R.GetActualValue(Name), QStringLiteral("caf\u00E9"));
  EXPECT_EQ(R.GetNativeData(Name), QByteArray("caf\xE9"));
  // The stored text stays the same and only its native form changes: without an encoding,
  // GetNativeData gives the bytes StringToBytes produces. It also detaches R, which belongs to the
  // fixture, from the local latin1.
  R.SetEncoding(nullptr);
  EXPECT_EQ(R.GetNativeData(Name), StringToBytes(u"caf\u00E9"));
}
