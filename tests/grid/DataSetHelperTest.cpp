// The field rebuild over real table data sets: chosen columns and keys, the record-number column,
// declared scales, and the display texts of the stored values.

#include "DataSetHelper.h"

#include "Data.Fields.h"
#include "Data.MemDataSet.h"
#include "GridFixtures.h"
#include "SQLite3.Query.h"
#include "SQLite3.Table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Runs RebuildDataSetFields on real data sets and checks which fields it leaves behind, with their
// order, visibility and display texts. The fixture creates a new SQLite file with three rows for
// each test and points Table at it without opening it, so the rebuild call is what makes the data
// set active. Tests that need other column types or a refused statement bring a data set of their
// own, on the same Db or in memory.
class DataSetHelperTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Db.SetSQLite3Driver(Engine());
    Db.SetFileName(FDir.filePath(QStringLiteral("fields.db")));
    Db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    // SQLite keeps text it cannot turn into a number, so row 3 holds 'abc' in the real column c.
    Db.Execute(QStringLiteral("create table t(a integer primary key, b text, c real);"
                              "insert into t values(1, 'one', 1.5), (2, 'two', 2.25), (3, 'three', 'abc');"));
    Table.SetDatabase(&Db);
    Table.SetTableName(QStringLiteral("t"));
  }

  // The visible fields' names in order, RecNo for the record-number field.
  QStringList Visible() const {
    QStringList names;
    for (int i = 0; i < Table.FieldCount(); ++i)
      if (Table.Fields(i)->Visible())
        names << (Table.Fields(i)->FieldName() == RecordNumberFieldName ? QStringLiteral("RecNo")
                                                                        : Table.Fields(i)->FieldName());
    return names;
  }

  // Members are destroyed in reverse order: Table goes before the database it points to, and the
  // directory goes last, after the file in it is no longer in use.
  QTemporaryDir FDir;
  TDLSQLiteDatabase Db;
  TDLTable Table;
};

TEST_F(DataSetHelperTest, TheChosenColumnsShowInOrderWithTheKeyAlwaysThere) {
  struct TCase {
    const char* Name;
    // No value is passed on as a null pointer and means all columns, while an empty list is passed
    // as a list.
    std::optional<QStringList> Columns;
    bool RecordNumbers;
    QStringList Visible;
    // The expected return value: true where the list shaped the fields, false where there was none
    // or it was not used and all columns show. {"b", "d"} gives false because t has no column d.
    bool Chosen;
  };
  const TCase cases[] = {
      {"a list in its own order", QStringList{"b", "a"}, false, {"b", "a"}, true},
      {"a list without the key", QStringList{"b"}, false, {"b"}, true},
      {"all columns after the record numbers", std::nullopt, true, {"RecNo", "a", "b", "c"}, false},
      {"a list that names a dropped column", QStringList{"b", "d"}, false, {"a", "b", "c"}, false},
      {"an empty list", QStringList{}, false, {"a", "b", "c"}, false},
      {"the record numbers by name in a list", QStringList{"c", RecordNumberFieldName}, false, {"c", "RecNo"}, true},
  };
  // The cases share one Table that is not closed between them, so from the second case on the
  // rebuild also has to replace the fields of an open data set.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool chosen = RebuildDataSetFields(&Table, c.Columns ? &*c.Columns : nullptr, QStringLiteral("a"),
                                             c.RecordNumbers);
    ASSERT_TRUE(Table.Active());
    EXPECT_EQ(chosen, c.Chosen);
    EXPECT_EQ(Visible(), c.Visible);
    // The case before left the data set on record 3 through Locate, so this also shows that a
    // rebuild starts at the first record.
    EXPECT_EQ(Table.RecNo(), 1);
    // The key is there, hidden when not chosen, and finds its record.
    ASSERT_NE(Table.FindField(QStringLiteral("a")), nullptr);
    EXPECT_TRUE(Table.Locate(QStringLiteral("a"), 3, 0));
    EXPECT_EQ(Table.FieldByName(QStringLiteral("a"))->AsInteger(), 3);
    // A column neither chosen nor a key is not read at all.
    EXPECT_EQ(Table.FindField(QStringLiteral("c")) != nullptr, !c.Chosen || c.Visible.contains(QStringLiteral("c")));
    // Unlike the key, the record-number field is not kept hidden: it exists just where it shows.
    EXPECT_EQ(Table.FindField(RecordNumberFieldName) != nullptr, c.Visible.contains(QStringLiteral("RecNo")));
  }
}

TEST_F(DataSetHelperTest, TheRecordNumberColumnComesFirstReadOnlyAndCountsTheRecords) {
  RebuildDataSetFields(&Table, nullptr, QString(), true);
  // The field object is fetched once and follows the data set: after two steps from record 1 it
  // reads 3.
  TField* number = Table.Fields(0);
  EXPECT_EQ(number->FieldName(), RecordNumberFieldName);
  EXPECT_EQ(number->DisplayLabel(), QStringLiteral("RecNo"));
  EXPECT_EQ(number->FieldKind(), fkCalculated);
  EXPECT_TRUE(number->ReadOnly());
  Table.Next();
  Table.Next();
  EXPECT_EQ(number->AsInteger(), 3);
  EXPECT_EQ(number->DisplayText(), QStringLiteral("3"));
}

TEST_F(DataSetHelperTest, AKeyColumnTheTableLacksFailsWithTheDataSetClosed) {
  const QStringList columns{"b"};
  EXPECT_THROW(RebuildDataSetFields(&Table, &columns, QStringLiteral("nothere"), false), EDatabaseError);
  EXPECT_FALSE(Table.Active());
}

TEST_F(DataSetHelperTest, DeclaredScalesGiveDecimalsAndTextsAreTheStoredValues) {
  // The declared types differ in what they should yield: real(10,2) a float field with a
  // two-decimal format, money(10,2) a currency field with a scale, and real without a scale no
  // format. Row 2 puts text and a null where numbers are expected.
  Db.Execute(QStringLiteral("create table m(id integer primary key, price real(10,2), cost money(10,2), plain real);"
                            "insert into m values(1, 1.5, 2.5, 0.125), (2, 'n/a', null, 3);"));
  TDLTable money;
  money.SetDatabase(&Db);
  money.SetTableName(QStringLiteral("m"));
  RebuildDataSetFields(&money, nullptr, QStringLiteral("id"), false);

  auto* price = dynamic_cast<TDLFloatField*>(money.FieldByName(QStringLiteral("price")));
  // A failed cast has to end the test here, since the lines below dereference the pointer.
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->DisplayFormat(), QStringLiteral("0.00"));
  EXPECT_EQ(price->DisplayText(), QStringLiteral("1.50"));
  auto* cost = dynamic_cast<TDLCurrencyField*>(money.FieldByName(QStringLiteral("cost")));
  ASSERT_NE(cost, nullptr);
  EXPECT_TRUE(cost->Currency());
  EXPECT_EQ(cost->Scale(), 2);
  // For a currency field the two decimals are in Scale, and the format stays empty.
  EXPECT_TRUE(cost->DisplayFormat().isEmpty());
  auto* plain = dynamic_cast<TDLFloatField*>(money.FieldByName(QStringLiteral("plain")));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->DisplayFormat().isEmpty());
  // Without a declared scale nothing is rounded or padded: 0.125 keeps its three decimals.
  EXPECT_EQ(plain->DisplayText(), QStringLiteral("0.125"));

  // Text stored under a number column shows as it is stored, for display and for editing alike.
  money.Next();
  EXPECT_EQ(price->DisplayText(), QStringLiteral("n/a"));
  EXPECT_EQ(price->Text(), QStringLiteral("n/a"));
  // A null shows as empty text, not as 0.00.
  EXPECT_EQ(cost->DisplayText(), QString());
}

TEST_F(DataSetHelperTest, ATypeTheStoreDoesNotHoldBecomesAWideStringField) {
  TDLMemDataSet memory;
  // Two integer types side by side: the small one falls back to a wide string field, the large one
  // keeps its type.
  memory.FieldDefs().append(TFieldDef{QStringLiteral("small"), ftSmallint, 0, false});
  memory.FieldDefs().append(TFieldDef{QStringLiteral("big"), ftLargeint, 0, false});
  RebuildDataSetFields(&memory, nullptr, QString(), false);
  EXPECT_EQ(memory.FieldByName(QStringLiteral("small"))->DataType(), ftWideString);
  EXPECT_NE(dynamic_cast<TDLWideStringField*>(memory.FieldByName(QStringLiteral("small"))), nullptr);
  EXPECT_EQ(memory.FieldByName(QStringLiteral("big"))->DataType(), ftLargeint);
}

// The engine's refusal of the statement itself reaches the caller as it is: the statement is not
// run a second time (a write with RETURNING would be tried twice, a lock waited for twice).
TEST_F(DataSetHelperTest, AStatementTheEngineRefusesRunsOnce) {
  // With no busy timeout the locked insert is refused at once, which keeps the test from waiting.
  Db.Execute(QStringLiteral("pragma busy_timeout = 0"));
  TDLSQLiteDatabase other;
  other.SetSQLite3Driver(Engine());
  other.SetFileName(Db.GetFileName());
  other.Open();
  // Takes the write lock on the file from a second connection, so the insert through Db cannot
  // start writing.
  other.Execute(QStringLiteral("begin immediate"));
  const QString sql = QStringLiteral("insert into t(b) values ('four') returning a");
  int runs = 0;
  // Counts just this statement, as other SQL run on Db passes through the same signal.
  QObject::connect(&Db, &TDLSQLiteDatabase::BeforeExecute, [&](QObject*, const QString& SQL) {
    if (SQL.trimmed() == sql)
      ++runs;
  });
  TDLQuery query;
  query.SetDatabase(&Db);
  query.SetSQL(sql);
  EXPECT_THROW(RebuildDataSetFields(&query, nullptr, QString(), false), ESQLiteException);
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(runs, 1);
  other.Execute(QStringLiteral("rollback"));
  // Still the fixture's three rows: the refused insert left nothing behind.
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
}

} // namespace
