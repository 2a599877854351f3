#include "SQLite3.SQLDataSet.h"

#include "Data.BufferedData.h"
#include "Data.DataSetModel.h"
#include "Data.Fields.h"
#include "DataSetFixtures.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Database.h"
#include "SQLiteRowEditor.h"
#include "Settings.h"
#include "System.ScopeGuard.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SQLDataSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The program's own field classes, as at start-up: they read text through the data set.
    DataFieldsModuleStart();
    ASSERT_TRUE(FDir.isValid());
    FDb = std::make_unique<TDLSQLiteDatabase>();
    FDb->SetSQLite3Driver(Engine());
    FDb->SetFileName(FDir.filePath(QStringLiteral("test.db")));
    FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    FDataSet = std::make_unique<TDLSQLDataSet>();
    FDataSet->SetDatabase(FDb.get());
  }
  void TearDown() override {
    FDataSet.reset();
    FDb.reset();
  }

  void Exec(const QString& sql) { FDb->Execute(sql); }
  QString Value(const QString& sql) { return FDb->GetStringValue(sql); }
  TDLSQLDataSet& Open(const QString& sql) {
    FDataSet->Close();
    FDataSet->SetSQLStr(sql);
    FDataSet->Open();
    return *FDataSet;
  }
  TDLBufferedData* Store() const { return static_cast<TDLBufferedData*>(FDataSet->Recs()); }
  // Fills t(id integer primary key, v) with Rows rows, v = 'r' || id.
  void MakeRows(int rows) {
    Exec(QStringLiteral("create table t(id integer primary key, v text)"));
    Exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into t select i, 'r' || i from n")
             .arg(rows));
  }

  QTemporaryDir FDir;
  std::unique_ptr<TDLSQLiteDatabase> FDb;
  std::unique_ptr<TDLSQLDataSet> FDataSet;
};

TEST_F(SQLDataSetTest, AModelFollowsAFilterThatReopensTheDataSet) {
  MakeRows(10);
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  TDataSetTableModel model(&ds);
  ASSERT_EQ(model.columnCount(), 2);
  ds.SetFiltered(true);
  // The re-open under disabled controls made new fields; the model shows them, not the freed ones.
  ds.SetFilter(QStringLiteral("id > 5"));
  EXPECT_EQ(model.ColumnField(1), ds.FieldByName(QStringLiteral("v")));
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("v"));
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("r6"));
}

TEST_F(SQLDataSetTest, SelectStarOfATableIsEditedByAHiddenRowID) {
  Exec(QStringLiteral("create table t(a text, b text default 'dflt', c text)"));
  Exec(QStringLiteral("create trigger tr after update of a on t begin "
                      "update t set c = 'trig ' || new.a where rowid = new.rowid; end"));
  Exec(QStringLiteral("insert into t(a) values ('x'), ('y'), ('z')"));
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  EXPECT_TRUE(ds.CanModify());
  EXPECT_STREQ(qPrintable(ds.CurrentSQL()),
               "select [t].[a] [a], [t].[b] [b], [t].[c] [c], [t].[rowid] [quenlor._t_rowid_0] from t");
  EXPECT_STREQ(qPrintable(ds.KeyFieldNames()), "[quenlor._t_rowid_0]");
  EXPECT_STREQ(qPrintable(ds.OriginKeyFieldNames()), "[rowid]");
  TField* hidden = ds.FieldByName(QStringLiteral("quenlor._t_rowid_0"));
  EXPECT_FALSE(hidden->Visible());
  EXPECT_TRUE(hidden->ReadOnly());

  ds.Next();
  ds.Edit();
  ds.FieldByName(QStringLiteral("a"))->SetAsString(QStringLiteral("Y2"));
  ds.Post();
  EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select group_concat(a || '/' || ifnull(c, '-'), ',') from t")),
            QStringLiteral("x/-,Y2/trig Y2,z/-"));
  // The trigger's value shows after the post.
  EXPECT_EQ(ds.FieldByName(QStringLiteral("c"))->AsString(), QStringLiteral("trig Y2"));

  ds.Append();
  ds.FieldByName(QStringLiteral("a"))->SetAsString(QStringLiteral("new"));
  ds.Post();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("dflt"));
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("4"));

  ds.First();
  ds.Delete();
  EXPECT_EQ(Value(QStringLiteral("select group_concat(a) from t")), QStringLiteral("Y2,z,new"));
}

TEST_F(SQLDataSetTest, ATableChangedBetweenOpensShowsItsNewColumnsAndKey) {
  Exec(QStringLiteral("create table t(a, b)"));
  Exec(QStringLiteral("insert into t values (1, 2)"));
  auto fieldNames = [](TDLSQLDataSet& ds) {
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i)
      names << ds.Fields(i)->FieldName();
    return names.join(u',');
  };
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  EXPECT_EQ(fieldNames(ds), QStringLiteral("a,b,quenlor._t_rowid_0"));

  Exec(QStringLiteral("alter table t add column c"));
  Open(QStringLiteral("select * from t"));
  EXPECT_EQ(fieldNames(ds), QStringLiteral("a,b,c,quenlor._t_rowid_0"));
  EXPECT_STREQ(qPrintable(ds.KeyFieldNames()), "[quenlor._t_rowid_0]");

  // Changes by another connection; this one has run nothing since, so neither its own change check
  // nor the engine's copy of the schema has seen them.
  auto byOther = [this](const QString& sql) {
    TDLSQLiteDatabase other;
    other.SetSQLite3Driver(Engine());
    other.SetFileName(FDb->GetFileName());
    other.SetConnected(true);
    other.Execute(sql);
  };
  byOther(QStringLiteral("alter table t add column d; update t set d = 9"));
  Open(QStringLiteral("select * from t"));
  EXPECT_EQ(fieldNames(ds), QStringLiteral("a,b,c,d,quenlor._t_rowid_0"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("d"))->AsInteger(), 9);
  byOther(QStringLiteral("alter table t drop column d"));
  Open(QStringLiteral("select * from t"));
  EXPECT_EQ(fieldNames(ds), QStringLiteral("a,b,c,quenlor._t_rowid_0"));

  byOther(QStringLiteral("drop table t; create table t(a primary key, b, c) without rowid; "
                         "insert into t values (1, 2, 3)"));
  Open(QStringLiteral("select * from t"));
  EXPECT_EQ(fieldNames(ds), QStringLiteral("a,b,c"));
  EXPECT_STREQ(qPrintable(ds.CurrentSQL()), "select [t].[a] [a], [t].[b] [b], [t].[c] [c] from t");
  EXPECT_STREQ(qPrintable(ds.KeyFieldNames()), "[a]");
  EXPECT_STREQ(qPrintable(ds.OriginKeyFieldNames()), "[a]");
  ds.Edit();
  ds.FieldByName(QStringLiteral("b"))->SetAsLargeInt(5);
  ds.Post();
  EXPECT_EQ(Value(QStringLiteral("select b from t where a = 1")), QStringLiteral("5"));
}

TEST_F(SQLDataSetTest, JoinsGroupsAndExpressionsAreReadOnly) {
  Exec(QStringLiteral("create table t(a, b)"));
  Exec(QStringLiteral("create table u(a, d)"));
  Exec(QStringLiteral("insert into t values (1, 2); insert into u values (1, 3)"));
  for (const QString& sql :
       {QStringLiteral("select * from t join u using (a)"), QStringLiteral("select a, count(*) from t group by a"),
        QStringLiteral("select a + 1, b from t")}) {
    TDLSQLDataSet& ds = Open(sql);
    EXPECT_FALSE(ds.CanModify()) << qPrintable(sql);
    EXPECT_THROW(ds.Edit(), Exception) << qPrintable(sql);
    EXPECT_EQ(ds.State(), dsBrowse);
  }
  // A computed column never takes its neighbour's origin, table or key.
  TDLSQLDataSet& ds = Open(QStringLiteral("select a + 1, b from t"));
  EXPECT_EQ(ds.FieldOrigin(ds.Fields(0)), QString());
  EXPECT_STREQ(qPrintable(ds.Fields(0)->AsString()), "2");
  EXPECT_STREQ(qPrintable(ds.Fields(1)->AsString()), "2");
}

TEST_F(SQLDataSetTest, WindowsContinueTheStatementOrRunItAgain) {
  MakeRows(2000);
  int prepares = 0;
  QObject::connect(FDb.get(), &TDLSQLiteDatabase::BeforePrepare, [&prepares](QObject*, const QString& sql) {
    // The window statements, not the test whether a LIMIT clause may be appended.
    if (sql.startsWith(QStringLiteral("select [t].")) && !sql.endsWith(QStringLiteral("offset 0")))
      ++prepares;
  });
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  EXPECT_EQ(ds.LastRecNo(), 512);
  EXPECT_FALSE(ds.ValidRecordCount());
  EXPECT_EQ(ds.UnfilteredCount(), 1024);
  EXPECT_EQ(Store()->Offset(), 0);
  EXPECT_EQ(Store()->HeldCount(), 512);
  const int afterOpen = prepares;

  // Reading on continues the open statement.
  ds.SetRecNo(513);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 513);
  EXPECT_EQ(ds.LastRecNo(), 1024);
  EXPECT_EQ(prepares, afterOpen);

  // A jump runs the statement again and reaches the end.
  ds.SetRecNo(1501);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1501);
  EXPECT_EQ(Store()->Offset(), 1500);
  EXPECT_TRUE(ds.ValidRecordCount());
  EXPECT_EQ(ds.RecordCount(), 2000);
  EXPECT_EQ(prepares, afterOpen + 1);

  // Back to 1400: the window is centred on it.
  ds.SetRecNo(1401);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1401);
  EXPECT_EQ(Store()->Offset(), 1144);

  ds.Last();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 2000);
  ds.First();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1);

  // A jump past the end of a result not yet counted still learns its length.
  TDLSQLDataSet& fresh = Open(QStringLiteral("select * from t"));
  fresh.SetRecNo(1000);
  EXPECT_EQ(fresh.RecordCount(), 2 * 1511);
  fresh.SetRecNo(2900);
  EXPECT_TRUE(fresh.ValidRecordCount());
  EXPECT_EQ(fresh.RecordCount(), 2000);
  fresh.Last();
  EXPECT_EQ(fresh.FieldByName(QStringLiteral("id"))->AsInteger(), 2000);
  // A statement with a LIMIT of its own is stepped to the window.
  TDLSQLDataSet& limited = Open(QStringLiteral("select * from t limit 1800"));
  limited.SetRecNo(1000);
  limited.SetRecNo(1700);
  EXPECT_EQ(limited.FieldByName(QStringLiteral("id"))->AsInteger(), 1700);
  limited.Last();
  EXPECT_EQ(limited.FieldByName(QStringLiteral("id"))->AsInteger(), 1800);
}

// A re-read finds the current record where it stood, or a few rows away, although the re-opened
// data set knows only its first window.
TEST_F(SQLDataSetTest, ARefreshFindsAFarRecordWhereItStoodOrNearBy) {
  MakeRows(5000);
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  ds.Last();
  ds.SetRecNo(4000);
  ASSERT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 4000);
  struct {
    const char* Change;
    int RecNo;
  } cases[] = {{"", 4000}, {"insert into t values(0, 'r0'), (-1, 'r-1')", 4002}, {"delete from t where id < 10", 3991}};
  for (const auto& c : cases) {
    if (*c.Change)
      Exec(QString::fromUtf8(c.Change));
    ds.Refresh();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 4000) << c.Change;
    EXPECT_EQ(ds.RecNo(), c.RecNo) << c.Change;
  }
  // A record that is gone leaves the data set on a record.
  Exec(QStringLiteral("delete from t where id = 4000"));
  ds.Refresh();
  EXPECT_TRUE(ds.Active());
  EXPECT_FALSE(ds.IsEmpty());
}

// A bookmark made before a refresh names its record by key: the record number it was made at may now
// hold another record.
TEST_F(SQLDataSetTest, ABookmarkFromBeforeARefreshFindsItsOwnRecord) {
  MakeRows(20);
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  ds.SetRecNo(10);
  const TBookmark tenth = ds.GetBookmark();
  Exec(QStringLiteral("delete from t where id < 5"));
  ds.Refresh();
  ds.First();
  ds.GotoBookmark(tenth);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 10);
  EXPECT_EQ(ds.RecNo(), 6);
}

// The open prepares the rewritten SELECT (with its hidden rowid column) without stepping it: the
// first window's step is the only run, so a sorted result is produced once. Every evaluation of the
// ORDER BY term is counted.
TEST_F(SQLDataSetTest, ASortedSelectIsProducedOnceWhenItOpens) {
  MakeRows(1000);
  int calls = 0;
  const auto counted = [](sqlite3_context* context, int, sqlite3_value** values) {
    ++*static_cast<int*>(Engine()->sqlite3_user_data(context));
    Engine()->sqlite3_result_int64(context, Engine()->sqlite3_value_int64(values[0]));
  };
  ASSERT_EQ(Engine()->sqlite3_create_function(FDb->Handle(), "counted", 1, SQLITE_UTF8, &calls, counted, nullptr,
                                              nullptr),
            SQLITE_OK);
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t order by counted(id) desc"));
  EXPECT_TRUE(ds.CurrentSQL().startsWith(QStringLiteral("select [t]."))) << qPrintable(ds.CurrentSQL());
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1000);
  EXPECT_EQ(calls, 1000);
  // A window elsewhere runs it once more, the test whether the engine may skip the rows before it
  // included.
  ds.SetRecNo(600);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 401);
  EXPECT_EQ(calls, 2000);
}

// Windows are refilled with the records of earlier ones: each row must show its own values and marks,
// whatever the record held before.
TEST_F(SQLDataSetTest, RefilledWindowsKeepEveryRowsOwnValue) {
  Exec(QStringLiteral("create table t(id integer primary key, v)"));
  Exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
                      "insert into t select i, case i % 5 when 0 then null when 1 then substr(printf('%.*c', i % 300, 'x'), 1) "
                      "when 2 then i * 3 when 3 then zeroblob(300) else i + 0.5 end from n"));
  // Each statement reopens the data set, whose new store fills its windows with the closed store's
  // records: the columns in another order put other classes of value into the same slots.
  struct TCase {
    const char* SQL;
    int Rows;
    int (*IdOf)(int recNo);
  };
  const TCase cases[] = {
      {"select * from t", 1500, [](int recNo) { return recNo; }},
      {"select * from t where id > 3", 1497, [](int recNo) { return recNo + 3; }},
      {"select v, id from t order by id desc", 1500, [](int recNo) { return 1501 - recNo; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.SQL);
    TDLSQLDataSet& ds = Open(QString::fromLatin1(c.SQL));
    TField* v = ds.FieldByName(QStringLiteral("v"));
    auto check = [&](int recNo) {
      ds.SetRecNo(recNo);
      const int id = ds.FieldByName(QStringLiteral("id"))->AsInteger();
      ASSERT_EQ(id, c.IdOf(recNo));
      auto* row = static_cast<TDLSQLiteRecData*>(Store()->GetItems(recNo - 1));
      ASSERT_EQ(row->GetIndex(), recNo);
      const QVariant value = row->GetActualValue(v->Def());
      switch (id % 5) {
      case 0:
        EXPECT_FALSE(row->GetHasData(v->Def())) << id;
        EXPECT_FALSE(value.isValid()) << id;
        break;
      case 1:
        EXPECT_EQ(value.toString(), QString(id % 300, u'x')) << id;
        break;
      case 2:
        EXPECT_EQ(value.typeId(), QMetaType::LongLong) << id;
        EXPECT_EQ(value.toLongLong(), id * 3) << id;
        break;
      case 3:
        EXPECT_TRUE(row->GetHasData(v->Def())) << id;
        EXPECT_FALSE(row->GetFullData(v->Def())) << id;
        EXPECT_EQ(row->GetStorageClass(v->Def()), SQLITE_BLOB) << id;
        break;
      default:
        EXPECT_EQ(value.typeId(), QMetaType::Double) << id;
        EXPECT_EQ(value.toDouble(), id + 0.5) << id;
      }
    };
    for (int recNo = 1; recNo <= c.Rows; recNo += 3)
      check(recNo);
    for (int recNo = c.Rows; recNo >= 1; recNo -= 7)
      check(recNo);
  }
}

TEST_F(SQLDataSetTest, LargeValuesLoadOnDemandOrWithARowWithoutKey) {
  Exec(QStringLiteral("create table t(id integer primary key, v)"));
  Exec(QStringLiteral("create table u(id, w)"));
  Exec(QStringLiteral("insert into t values (1, randomblob(255)), (2, randomblob(256)), (3, zeroblob(0))"));
  Exec(QStringLiteral("insert into u values (2, 'w')"));
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  const TFieldDef& v = ds.FieldByName(QStringLiteral("v"))->Def();
  auto stored = [this](int i) { return static_cast<TDLSQLiteRecData*>(Store()->GetItems(i)); };
  EXPECT_TRUE(stored(0)->GetFullData(v));
  EXPECT_FALSE(stored(1)->GetFullData(v));
  EXPECT_TRUE(stored(1)->GetHasData(v));
  // An empty blob is a value (X''), not NULL.
  EXPECT_TRUE(stored(2)->GetFullData(v));
  EXPECT_TRUE(stored(2)->GetHasData(v));
  ds.Next();
  ASSERT_TRUE(ds.RequestFullData(ds.FieldByName(QStringLiteral("v"))));
  EXPECT_EQ(ds.GetActualValue(ds.FieldByName(QStringLiteral("v"))).toByteArray(),
            QByteArray::fromHex(Value(QStringLiteral("select hex(v) from t where id = 2")).toLatin1()));

  // A join cannot read a value again: it keeps it whole.
  TDLSQLDataSet& join = Open(QStringLiteral("select t.v, u.w from t join u using (id)"));
  EXPECT_FALSE(join.CanModify());
  EXPECT_TRUE(static_cast<TDLSQLiteRecData*>(Store()->GetItems(0))->GetFullData(join.Fields(0)->Def()));
  EXPECT_EQ(join.GetActualValue(join.Fields(0)).toByteArray().size(), 256);
}

TEST_F(SQLDataSetTest, NamesAndValuesNeverBecomeSQL) {
  const QString column = QStringLiteral("\"x\" = 0; DELETE FROM t; --");
  Exec(QStringLiteral("create table t(id integer primary key, \"%1\" text)")
           .arg(QString(column).replace(u'"', QStringLiteral("\"\""))));
  Exec(QStringLiteral("insert into t values (1, 'a'), (2, 'b'), (3, 'c')"));
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  ASSERT_TRUE(ds.CanModify());
  ds.Next();
  ds.Edit();
  ds.FieldByName(column)->SetAsString(QStringLiteral("it's; --"));
  ds.Post();
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
  QStringList values;
  FDb->GetColumnValues(QStringLiteral("select * from t order by id"), values, 1);
  EXPECT_EQ(values, (QStringList{QStringLiteral("a"), QStringLiteral("it's; --"), QStringLiteral("c")}));

  bool match = false;
  ds.DoCustomLike(QStringLiteral("Abc"), QStringLiteral("a%"), match);
  EXPECT_TRUE(match);
  ds.DoCustomLike(QStringLiteral("x' or 1 --"), QStringLiteral("y%"), match);
  EXPECT_FALSE(match);
}

TEST_F(SQLDataSetTest, ViewsKeyedByAllColumnsChangeExactlyOneRow) {
  Exec(QStringLiteral("create table t(a integer, b text)"));
  Exec(QStringLiteral("insert into t values (1, null), (2, 'x'), (2, 'x')"));
  Exec(QStringLiteral("create view v as select a, b from t"));
  Exec(QStringLiteral("create trigger vu instead of update on v begin "
                      "update t set a = new.a where a = old.a and b is old.b; end"));
  Exec(QStringLiteral("create trigger vd instead of delete on v begin "
                      "delete from t where a = old.a and b is old.b; end"));
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from v"));
  ASSERT_TRUE(ds.CanModify());
  EXPECT_STREQ(qPrintable(TSQLiteRowEditor(FDb.get()).GetKeyWhereClause(&ds)), "where [a] = ? and [b] is ?");
  // A NULL key value is found with "is".
  ds.Edit();
  ds.FieldByName(QStringLiteral("a"))->SetAsLargeInt(10);
  ds.Post();
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t where a = 10 and b is null")), QStringLiteral("1"));

  // Two identical rows: neither is deleted.
  ds.Next();
  try {
    ds.Delete();
    ADD_FAILURE() << "deleted";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("nothing was changed"))) << qPrintable(e.Message());
  }
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t where a = 2")), QStringLiteral("2"));

  // A row gone elsewhere is reported, not passed over.
  Exec(QStringLiteral("delete from t where a = 10"));
  ds.First();
  ds.Edit();
  ds.FieldByName(QStringLiteral("a"))->SetAsLargeInt(11);
  EXPECT_THROW(ds.Post(), EDatabaseError);
  ds.Cancel();
}

TEST_F(SQLDataSetTest, OtherDataSetsAreCopiedInTheStorageForms) {
  Exec(QStringLiteral("create table t(d, g)"));
  TTestDataSet memory;
  memory.CreateField(ftDateTime, QStringLiteral("d"));
  memory.CreateField(ftGuid, QStringLiteral("g"));
  memory.Open();
  const QUuid guid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
  // 1970-01-01 00:00:01.250 UTC.
  AddRecord(memory, {25569.0 + 1.25 / 86400.0, QVariant::fromValue(guid)});
  const TTimeType timeType = DefaultTimeType;
  const TNumTimeType numTimeType = DefaultNumTimeType;
  const TGuidType guidType = DefaultGuidType;
  auto restore = ScopeExit([&] {
    DefaultTimeType = timeType;
    DefaultNumTimeType = numTimeType;
    DefaultGuidType = guidType;
  });
  DefaultTimeType = ttNumeric;
  DefaultGuidType = gtText;
  for (TNumTimeType form : {ntUnixTimeMilliSec, ntUnixTimeMicroSec}) {
    DefaultNumTimeType = form;
    TSQLiteRowEditor(FDb.get()).InsertCurrentRecord(static_cast<TDataSet*>(&memory), QStringLiteral("t"));
  }
  QStringList values;
  FDb->GetValues(QStringLiteral("select d from t order by rowid"), values);
  // The fraction of the second survives.
  EXPECT_EQ(values, (QStringList{QStringLiteral("1250"), QStringLiteral("1250000")}));
  EXPECT_STREQ(qPrintable(Value(QStringLiteral("select g from t limit 1"))), "0F8FAD5B-D9CB-469F-A165-70867728950E");

  // Every row of a framework data set, in the same forms.
  AddRecord(memory, {25569.0, QVariant()});
  TSQLiteRowEditor(FDb.get()).InsertDataSet(&memory, QStringLiteral("t"), true);
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("4"));
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t where d = 0 and g is null")), QStringLiteral("1"));
}

TEST_F(SQLDataSetTest, InsertDataSetLeavesUnsetColumnsToTheirDefaultsAndStopsAtTheFirstError) {
  Exec(QStringLiteral("create table t(a unique, b default 'dflt', c)"));
  TTestDataSet memory;
  memory.CreateField(ftLargeint, QStringLiteral("a"));
  memory.CreateField(ftWideString, QStringLiteral("b"), 20);
  memory.CreateField(ftWideString, QStringLiteral("c"), 20);
  memory.Open();
  // Rows of three shapes, interleaved, then a duplicate key.
  const QList<QVariantList> rows = {{1, QStringLiteral("x"), QStringLiteral("p")},
                                    {2, QVariant(), QStringLiteral("q")},
                                    {3, QStringLiteral("z"), QVariant()},
                                    {4, QVariant(), QStringLiteral("r")},
                                    {1, QStringLiteral("dup"), QVariant()}};
  for (const QVariantList& row : rows) {
    memory.Append();
    for (int i = 0; i < row.size(); ++i)
      if (row.at(i).isValid())
        memory.Fields(i)->SetValue(row.at(i));
    memory.Post();
  }
  EXPECT_THROW(TSQLiteRowEditor(FDb.get()).InsertDataSet(&memory, QStringLiteral("t"), false), ESQLiteException);
  QStringList values;
  FDb->GetValues(QStringLiteral("select a || ':' || b || ':' || ifnull(c, 'NULL') from t order by rowid"), values);
  EXPECT_EQ(values, (QStringList{QStringLiteral("1:x:p"), QStringLiteral("2:dflt:q"), QStringLiteral("3:z:NULL"),
                                 QStringLiteral("4:dflt:r")}));

  // With InsertNulls every column is named: an unset value is NULL, not the default.
  Exec(QStringLiteral("delete from t"));
  memory.Last();
  memory.Delete();
  TSQLiteRowEditor(FDb.get()).InsertDataSet(&memory, QStringLiteral("t"), true);
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t where b is null")), QStringLiteral("2"));
}

TEST_F(SQLDataSetTest, BlobFieldsLoadUpToMaxBlobSize) {
  Exec(QStringLiteral("create table t(id integer primary key, b blob)"));
  Exec(QStringLiteral("insert into t values (1, randomblob(%1)), (2, randomblob(%2))")
           .arg(DefaultMaxBlobSize)
           .arg(DefaultMaxBlobSize + 1));
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  const TFieldDef& b = ds.FieldByName(QStringLiteral("b"))->Def();
  EXPECT_TRUE(static_cast<TDLSQLiteRecData*>(Store()->GetItems(0))->GetFullData(b));
  EXPECT_FALSE(static_cast<TDLSQLiteRecData*>(Store()->GetItems(1))->GetFullData(b));
  ds.Last();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("b"))->GetAsBytes().size(), DefaultMaxBlobSize + 1);
}

// Bookmarks are taken at their record number only while the records stand where they stood: after
// another order (of the statement or of the held records) a bookmark finds its record by key.
TEST_F(SQLDataSetTest, ABookmarkMadeBeforeTheRecordsWereOrderedAgainFindsItsRecord) {
  MakeRows(100);
  const std::pair<const char*, std::function<void(TDLSQLDataSet&)>> orders[] = {
      {"an order clause", [](TDLSQLDataSet& ds) { ds.SetOrderClause(QStringLiteral("order by id desc")); }},
      {"the held records sorted", [](TDLSQLDataSet& ds) { ds.SortLoadedRows({{QStringLiteral("id"), true}}); }},
  };
  for (const auto& [name, order] : orders) {
    SCOPED_TRACE(name);
    TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
    const TBookmark third = ds.GetBookmarkForRecNo(3);
    order(ds);
    ASSERT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 100);
    ds.GotoBookmark(third);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 3);
  }
}

// The records of chosen positions are read through the data set's own statement, in its order, with
// the chosen fields alone; the store keeps the window it holds.
TEST_F(SQLDataSetTest, RecordsAtPositionsAreReadWithoutTouchingTheStore) {
  MakeRows(2000);
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  const TFieldDef& v = ds.FieldByName(QStringLiteral("v"))->Def();
  const std::vector<int> vSlot = {Store()->GetFieldIndex(v)};
  const auto read = [&](const std::vector<int>& Positions, QStringList& Values) {
    Values.clear();
    return ds.VisitRecordsAt(Positions, vSlot, [&](int Position, TDLSQLiteRecData& Record) {
      Values << QStringLiteral("%1:%2").arg(Position).arg(Record.GetActualValue(v).toString());
    });
  };
  QStringList values;
  const int offset = Store()->Offset();
  const int held = Store()->HeldCount();
  EXPECT_TRUE(read({0, 5, 1500, 1500, 1999}, values));
  EXPECT_EQ(values, QStringList({"0:r1", "5:r6", "1500:r1501", "1500:r1501", "1999:r2000"}));
  EXPECT_EQ(Store()->Offset(), offset);
  EXPECT_EQ(Store()->HeldCount(), held);
  EXPECT_EQ(ds.RecNo(), 1);
  // Past the end of the result.
  EXPECT_FALSE(read({10, 2000}, values));
  EXPECT_EQ(values, QStringList({"10:r11"}));
  ds.SetOrderClause(QStringLiteral("order by id desc"));
  EXPECT_TRUE(read({0, 1999}, values));
  EXPECT_EQ(values, QStringList({"0:r2000", "1999:r1"}));
}

TEST_F(SQLDataSetTest, OrderClauseCountingAndDisplayValues) {
  MakeRows(1000);
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  EXPECT_TRUE(ds.Sortable());
  ds.SetOrderClause(QStringLiteral("order by id desc"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1000);
  // An invalid clause is kept but changes nothing that is shown.
  ds.SetOrderClause(QStringLiteral("order by nosuchcolumn"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1000);
  ds.Close();
  EXPECT_TRUE(ds.OrderClause().isEmpty());

  ds.SetRecordCounting(true);
  ds.Open();
  EXPECT_TRUE(ds.ValidRecordCount());
  EXPECT_EQ(ds.RecordCount(), 1000);

  // A date column holding a Julian day number shows as a date.
  Exec(QStringLiteral("create table d(id integer primary key, day date)"));
  Exec(QStringLiteral("insert into d values (1, 2451545.0), (2, 'text')"));
  TDLSQLDataSet& days = Open(QStringLiteral("select * from d"));
  EXPECT_STREQ(qPrintable(days.GetActualDisplayValue(days.FieldByName(QStringLiteral("day")))), "2000-01-01");
  days.Next();
  EXPECT_STREQ(qPrintable(days.GetActualDisplayValue(days.FieldByName(QStringLiteral("day")))), "text");

  // Money shows with its scale (else the currency decimals), floats by their display format; text
  // stored under either shows as stored.
  Exec(QStringLiteral("create table m(id integer primary key, price money, ratio real)"));
  Exec(QStringLiteral("insert into m values (1, 12.5, 2.0 / 3), (2, 'n/a', 7)"));
  TDLSQLDataSet& money = Open(QStringLiteral("select * from m"));
  auto* price = dynamic_cast<TDLCurrencyField*>(money.FieldByName(QStringLiteral("price")));
  auto* ratio = dynamic_cast<TFloatField*>(money.FieldByName(QStringLiteral("ratio")));
  ASSERT_TRUE(price && ratio);
  EXPECT_EQ(money.GetActualDisplayValue(price), QLocale::system().toCurrencyString(12.5, QString(), CurrencyDecimals()));
  price->SetScale(1);
  EXPECT_EQ(money.GetActualDisplayValue(price), QLocale::system().toCurrencyString(12.5, QString(), 1));
  EXPECT_EQ(money.GetActualDisplayValue(ratio), QStringLiteral("0.666666666666667"));
  ratio->SetDisplayFormat(QStringLiteral("0.00"));
  EXPECT_EQ(money.GetActualDisplayValue(ratio), QStringLiteral("0.67"));
  money.Next();
  EXPECT_EQ(money.GetActualDisplayValue(price), QStringLiteral("n/a"));
  EXPECT_EQ(money.GetActualDisplayValue(ratio), QStringLiteral("7.00"));
}

TEST_F(SQLDataSetTest, AGridShowsTheWindowedRows) {
  MakeRows(1000);
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  TDataSetTableModel model(&ds);
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_GE(model.rowCount(), 512);
  EXPECT_EQ(model.data(model.index(700, 1)).toString(), QStringLiteral("r701"));
  EXPECT_EQ(model.data(model.index(3, 1)).toString(), QStringLiteral("r4"));
}

TEST_F(SQLDataSetTest, TextsReadAsTheEngineTranslatesThem) {
  // Well-formed texts and every kind of malformed one; the loader must store what the engine gives.
  const char* const hexes[] = {
      "616263",     "",           "c3a9",       "e282ac",       "f09f9880", // ASCII, empty, 2, 3, 4 bytes
      "efbbbf41",   "efbfbe",     "efbfbf",     "410042",       "c0af",     // BOM, U+FFFE, U+FFFF, NUL, overlong
      "80",         "e282",       "eda080",     "f4908080",     "f888808080", // stray, cut, surrogate, too high, 5 bytes
      "41e28241",   "c3a980c3a9",
      // Sixteen ASCII bytes, then what follows them: nothing, a letter, one that straddles the
      // sixteenth byte, a stray byte, a NUL in a longer ASCII text.
      "4142434445464748494a4b4c4d4e4f50", "4142434445464748494a4b4c4d4e4f50c3a9",
      "4142434445464748494a4b4c4d4e4fc3a9", "4142434445464748494a4b4c4d4e4f50ff",
      "4142434445464748494a4b4c4d4e4f5051525354555657580059",
  };
  for (const QString& encoding : {QStringLiteral("UTF-8"), QStringLiteral("UTF-16le")}) {
    SCOPED_TRACE(encoding.toStdString());
    TDLSQLiteDatabase db;
    db.SetSQLite3Driver(Engine());
    db.SetFileName(FDir.filePath(encoding + QStringLiteral(".db")));
    db.CreateDatabase(0, 4096, encoding, QByteArray());
    db.Execute(QStringLiteral("create table t(id integer primary key, v text)"));
    for (const char* hex : hexes)
      db.Execute(QStringLiteral("insert into t(v) values (cast(x'%1' as text))").arg(QLatin1String(hex)));
    TDLSQLDataSet ds;
    ds.SetDatabase(&db);
    ds.SetSQLStr(QStringLiteral("select id, v from t order by id"));
    ds.Open();
    for (const char* hex : hexes) {
      SCOPED_TRACE(hex);
      const QString id = ds.FieldByName(QStringLiteral("id"))->AsString();
      EXPECT_EQ(ds.GetActualValue(ds.FieldByName(QStringLiteral("v"))).toString(),
                db.GetStringValue(QStringLiteral("select v from t where id = %1").arg(id)));
      ds.Next();
    }
    EXPECT_TRUE(ds.Eof());
  }
}

TEST_F(SQLDataSetTest, ATextFieldsViewReadsAsItsString) {
  Exec(QStringLiteral("create table t(id integer primary key, v text)"));
  Exec(QStringLiteral("insert into t(v) values ('abc'), (''), (null), (cast(x'610062' as text)), (12), (1.5), "
                      "(x'62006300'), ('a longer text, ' || hex(randomblob(200)))"));
  TDLSQLDataSet& ds = Open(QStringLiteral("select v from t order by id"));
  TField* field = ds.FieldByName(QStringLiteral("v"));
  QString holder;
  int rows = 0;
  for (ds.First(); !ds.Eof(); ds.Next(), ++rows) {
    const QString text = field->AsString();
    const QStringView view = field->GetAsStringView(holder);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(view.toString(), text);
    EXPECT_EQ(view.isNull(), text.isNull());
  }
  EXPECT_EQ(rows, 8);
}

// Whole-number fields write their text into the holder: every field, the hidden row id included.
TEST_F(SQLDataSetTest, EveryFieldsViewReadsAsItsString) {
  Exec(QStringLiteral("create table t(a integer, b int, c bigint, d smallint, e text)"));
  Exec(QStringLiteral("insert into t values (0, -1, 9223372036854775807, 7, 'x'), (null, 2147483647, "
                      "-9223372036854775808, null, null), ('12', -2147483648, 1.5, 'y', 3)"));
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  QString holder = QStringLiteral("left over");
  int rows = 0;
  for (ds.First(); !ds.Eof(); ds.Next(), ++rows)
    for (int i = 0; i < ds.FieldCount(); ++i) {
      TField* field = ds.Fields(i);
      const QString text = field->AsString();
      SCOPED_TRACE(field->FieldName().toStdString() + " = " + text.toStdString());
      const QStringView view = field->GetAsStringView(holder);
      EXPECT_EQ(view.toString(), text);
      EXPECT_EQ(view.isNull(), text.isNull());
    }
  EXPECT_EQ(rows, 3);
}

} // namespace
