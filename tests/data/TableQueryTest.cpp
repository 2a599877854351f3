#include "SQLite3.Query.h"
#include "SQLite3.Table.h"

#include "Data.MemDataSet.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "System.Abort.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The user's Stop on a connection: while it lives, each of the engine's progress calls counts in
// Asked and answers "stop" while Stop holds; Once takes Stop back at the first such answer.
class TUserStop {
public:
  explicit TUserStop(TDLSQLiteDatabase* Db) : FDb(Db) { FDb->OnProgress().Add(FProgress.Event()); }
  ~TUserStop() { FDb->OnProgress().Remove(FProgress.Event()); }

  bool Stop = false;
  bool Once = false;
  int Asked = 0;

private:
  TDLSQLiteDatabase* FDb;
  THandler<QObject*, bool&> FProgress{[this](QObject*, bool& Continue) {
    ++Asked;
    if (Stop) {
      Continue = false;
      Stop = !Once;
    }
  }};
};

class TableQueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FDb = std::make_unique<TDLSQLiteDatabase>();
    FDb->SetSQLite3Driver(Engine());
    FDb->SetFileName(FDir.filePath(QStringLiteral("test.db")));
    FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  }
  void Exec(const QString& sql) { FDb->Execute(sql); }
  QString Value(const QString& sql) { return FDb->GetStringValue(sql); }
  // The values of one field over all rows, joined by ",".
  static QString Column(TDataSet& ds, const QString& field) {
    QStringList values;
    ds.First();
    while (!ds.Eof()) {
      values << ds.FieldByName(field)->AsString();
      ds.Next();
    }
    return values.join(u',');
  }

  // A table big(id, v) of Rows rows, v the expression Value of the row number i.
  void MakeBig(int Rows, const QString& Value = QStringLiteral("'v' || i")) {
    Exec(QStringLiteral("create table big(id integer primary key, v text)"));
    Exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into big select i, ")
             .arg(Rows) +
         Value + QStringLiteral(" from n"));
  }

  // Opens Table on the table Name of the test's connection.
  void OpenTable(TDLTable& Table, const QString& Name) {
    Table.SetDatabase(FDb.get());
    Table.SetTableName(Name);
    Table.Open();
  }

  // The table Table, or the query SQL, open: the two kinds of data set a grid shows.
  std::unique_ptr<TDLSQLDataSet> OpenDataSet(bool AsQuery, const QString& Table, const QString& SQL) {
    std::unique_ptr<TDLSQLDataSet> ds;
    if (AsQuery) {
      auto query = std::make_unique<TDLQuery>();
      query->SetSQL(SQL);
      ds = std::move(query);
    } else {
      auto table = std::make_unique<TDLTable>();
      table->SetTableName(Table);
      ds = std::move(table);
    }
    ds->SetDatabase(FDb.get());
    ds->Open();
    return ds;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TDLSQLiteDatabase> FDb;
};

TEST_F(TableQueryTest, TableOpensInPrimaryKeyOrderWithAHiddenRowIDAndLimits) {
  Exec(QStringLiteral("create table t(k integer not null, v text, primary key(k desc))"));
  Exec(QStringLiteral("insert into t values (3, 'c'), (1, 'a'), (2, 'b')"));
  TDLTable table;
  OpenTable(table, QStringLiteral("t"));
  // The primary key orders the rows although its index definitions were never read before.
  EXPECT_EQ(Column(table, QStringLiteral("v")), QStringLiteral("a,b,c"));
  TField* rowID = table.FieldByName(QStringLiteral("rowid"));
  EXPECT_FALSE(rowID->Visible());
  EXPECT_TRUE(rowID->ReadOnly());
  EXPECT_FALSE(table.SQLStr().contains(QStringLiteral("LIMIT")));

  table.SetLimit(100);
  EXPECT_TRUE(table.SQLStr().endsWith(QStringLiteral("\r\n LIMIT 0, 100 "))) << qPrintable(table.SQLStr());
  table.SetLimit(2);
  table.SetOffset(1);
  EXPECT_EQ(Column(table, QStringLiteral("v")), QStringLiteral("b,c"));
  table.SetLimit(-1);
  table.SetOffset(0);
  EXPECT_EQ(table.RecordCount(), 3);

  table.SetShowRowID(true);
  EXPECT_TRUE(table.FieldByName(QStringLiteral("rowid"))->Visible());
  table.SetShowRowID(false);
  EXPECT_FALSE(table.FieldByName(QStringLiteral("rowid"))->Visible());

  table.SetIndexFieldNames(QStringLiteral("v"));
  table.SetDescFields(QStringLiteral("v"));
  EXPECT_EQ(Column(table, QStringLiteral("v")), QStringLiteral("c,b,a"));
  EXPECT_TRUE(table.IndexName().isEmpty());
}

TEST_F(TableQueryTest, AColumnSortReplacesTheKeyOrderAndSurvivesAReopenItIsKeptFor) {
  Exec(QStringLiteral("create table t(k integer primary key, v text)"));
  Exec(QStringLiteral("insert into t values (1, 'b'), (2, 'c'), (3, 'a')"));
  TDLTable table;
  table.SetDatabase(FDb.get());
  table.SetTableName(QStringLiteral("t"));
  table.SetLimit(2);
  table.Open();
  table.SetOrderClause(QStringLiteral("order by [v] desc"));
  EXPECT_EQ(Column(table, QStringLiteral("v")), QStringLiteral("c,b"));
  table.SetKeepOrderClause(true);
  table.Refresh();
  EXPECT_EQ(table.OrderClause(), QStringLiteral("order by [v] desc"));
  EXPECT_EQ(Column(table, QStringLiteral("v")), QStringLiteral("c,b"));
  // A clause the table cannot take changes nothing.
  table.SetOrderClause(QStringLiteral("order by [nothere]"));
  EXPECT_EQ(Column(table, QStringLiteral("v")), QStringLiteral("c,b"));
  table.Close();
  table.Open();
  EXPECT_TRUE(table.OrderClause().isEmpty());
  EXPECT_EQ(Column(table, QStringLiteral("v")), QStringLiteral("b,c"));
}

TEST_F(TableQueryTest, HostileTableNamesOpenEditAndEmptyAsThemselves) {
  for (const QString& raw : {QStringLiteral("a\"b]"), QStringLiteral("\"x\" = 0; DELETE FROM t; --\"")}) {
    SCOPED_TRACE(qPrintable(raw));
    Exec(QStringLiteral("create table if not exists t(a)"));
    Exec(QStringLiteral("insert into t values (1)"));
    const QString name = QuoteRawIdentifier(raw);
    Exec(QStringLiteral("create table %1(id integer primary key, v text)").arg(name));
    Exec(QStringLiteral("insert into %1(v) values ('one'), ('two')").arg(name));
    TDLTable table;
    OpenTable(table, name);
    EXPECT_EQ(table.RecordCount(), 2);
    table.Edit();
    table.FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("uno"));
    table.Post();
    EXPECT_EQ(Value(QStringLiteral("select v from %1 where id = 1").arg(name)), QStringLiteral("uno"));
    table.EmptyTable();
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
    table.Close();
    table.DeleteTable();
    EXPECT_FALSE(table.Exists());
    EXPECT_TRUE(FDb->TableExists(QStringLiteral("t")));
    Exec(QStringLiteral("drop table t"));
  }
}

TEST_F(TableQueryTest, EachKindOfTableOpensByItsParsedName) {
  Exec(QStringLiteral("create table w(a text, b integer, c, primary key(a, b)) without rowid"));
  Exec(QStringLiteral("insert into w values ('y', 1, 'third'), ('x', 2, 'second'), ('x', 1, 'first')"));
  Exec(QStringLiteral("create table s(id integer primary key, n integer) strict"));
  Exec(QStringLiteral("insert into s values (2, 20), (1, 10)"));
  Exec(QStringLiteral("create table t(k text)"));
  Exec(QStringLiteral("insert into t values ('main')"));
  Exec(QStringLiteral("create temp table t(k text)"));
  Exec(QStringLiteral("insert into temp.t values ('temp')"));
  Exec(QStringLiteral("create table [a.b](k text)"));
  Exec(QStringLiteral("insert into [a.b] values ('dotted')"));
  const struct {
    QString name;
    QString column;
    QString rows;
    bool withoutRowID;
    bool strict;
  } cases[] = {
      {QStringLiteral("w"), QStringLiteral("c"), QStringLiteral("first,second,third"), true, false},
      {QStringLiteral("s"), QStringLiteral("n"), QStringLiteral("10,20"), false, true},
      // Unqualified, the engine finds the temporary table first.
      {QStringLiteral("t"), QStringLiteral("k"), QStringLiteral("temp"), false, false},
      {QStringLiteral("main.t"), QStringLiteral("k"), QStringLiteral("main"), false, false},
      {QStringLiteral("\"temp\".[t]"), QStringLiteral("k"), QStringLiteral("temp"), false, false},
      {QuoteRawIdentifier(QStringLiteral("a.b")), QStringLiteral("k"), QStringLiteral("dotted"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.name));
    TDLTable table;
    table.SetDatabase(FDb.get());
    table.SetTableName(c.name);
    EXPECT_EQ(table.Table(), TQualifiedName::Parse(c.name));
    EXPECT_TRUE(table.Exists());
    table.Open();
    EXPECT_EQ(Column(table, c.column), c.rows);
    EXPECT_EQ(table.IsWithoutRowID(), c.withoutRowID);
    EXPECT_EQ(table.IsStrict(), c.strict);
    TField* rowID = table.FindField(QStringLiteral("rowid"));
    EXPECT_EQ(rowID == nullptr, c.withoutRowID);
    if (rowID)
      EXPECT_FALSE(rowID->Visible());
  }
}

TEST_F(TableQueryTest, DetailFollowsTheMasterRowByBoundValues) {
  Exec(QStringLiteral("create table m(id integer primary key, code text)"));
  Exec(QStringLiteral("create table d(code text, n integer, primary key(code, n))"));
  Exec(QStringLiteral("insert into m(code) values ('a'), (NULL), ('x'';y'), ('p' || char(0) || 'q')"));
  Exec(QStringLiteral(
      "insert into d values ('a', 1), ('a', 2), ('x'';y', 3), ('x', 4), ('p', 5), ('p' || char(0) || 'q', 8)"));
  Exec(QStringLiteral("create table n(code text, n integer)"));
  Exec(QStringLiteral("insert into n values (NULL, 6), ('a', 7)"));
  TDLTable master;
  OpenTable(master, QStringLiteral("m"));
  TDLTable detail;
  detail.SetDatabase(FDb.get());
  detail.SetTableName(QStringLiteral("d"));
  detail.SetMasterSource(&master);
  detail.SetMasterFields(QStringLiteral("code"));
  detail.Open();
  EXPECT_EQ(Column(detail, QStringLiteral("n")), QStringLiteral("1,2"));
  master.Next(); // NULL code
  EXPECT_EQ(Column(detail, QStringLiteral("n")), QString());
  master.Next(); // x';y
  EXPECT_EQ(Column(detail, QStringLiteral("n")), QStringLiteral("3"));
  EXPECT_FALSE(detail.SQLStr().contains(QStringLiteral("x'")));
  master.Next(); // a NUL inside the value
  EXPECT_EQ(Column(detail, QStringLiteral("n")), QStringLiteral("8"));
  master.Prior();
  // A new detail row takes the master's value.
  detail.Append();
  detail.FieldByName(QStringLiteral("n"))->SetAsString(QStringLiteral("9"));
  detail.Post();
  EXPECT_EQ(Value(QStringLiteral("select code from d where n = 9")), QStringLiteral("x';y"));
  QList<TField*> masterFields, detailFields;
  detail.GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1);
  EXPECT_EQ(masterFields[0], master.FieldByName(QStringLiteral("code")));
  ASSERT_EQ(detailFields.size(), 2); // the primary key (code, n)
  EXPECT_EQ(detailFields[0], detail.FieldByName(QStringLiteral("code")));
  EXPECT_THROW(detail.GetIndexField(0), EDatabaseError); // no index chosen

  // IS NULL semantics on a detail whose link field is no key.
  TDLTable nulls;
  nulls.SetDatabase(FDb.get());
  nulls.SetTableName(QStringLiteral("n"));
  nulls.SetIndexFieldNames(QStringLiteral("code"));
  nulls.SetMasterSource(&master);
  nulls.SetMasterFields(QStringLiteral("code"));
  master.First();
  master.Next();
  nulls.Open();
  EXPECT_EQ(Column(nulls, QStringLiteral("n")), QStringLiteral("6"));
  EXPECT_THROW(master.SetMasterSource(&nulls), EDatabaseError);
  EXPECT_THROW(detail.SetMasterSource(&detail), EDatabaseError);
}

TEST_F(TableQueryTest, FiltersGoIntoTheSQLWhereTheyKeepTheirMeaning) {
  Exec(QStringLiteral("create table t(a integer)"));
  Exec(QStringLiteral("create table u(a integer)"));
  Exec(QStringLiteral("insert into t values (1), (2), (3)"));
  Exec(QStringLiteral("insert into u values (2), (5)"));
  TDLQuery query;
  query.SetDatabase(FDb.get());
  query.SetFilter(QStringLiteral("a > 1"));
  query.SetFiltered(true);
  struct Case {
    QString sql, expected, sqlStart;
  };
  const Case cases[] = {
      {QStringLiteral("select * from t;"), QStringLiteral("2,3"), QStringLiteral("select * from t\r\n WHERE")},
      {QStringLiteral("select a from t union select a from u"), QStringLiteral("2,3,5"),
       QStringLiteral("select * from (")},
      {QStringLiteral("select a from t where a < 3 order by a desc"), QStringLiteral("2"),
       QStringLiteral("select a from t where")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.sql));
    query.SetSQL(c.sql);
    query.Open();
    EXPECT_EQ(Column(query, QStringLiteral("a")), c.expected);
    EXPECT_TRUE(query.SQLStr().startsWith(c.sqlStart)) << qPrintable(query.SQLStr());
  }
  TDLTable table;
  table.SetDatabase(FDb.get());
  table.SetTableName(QStringLiteral("t"));
  table.SetFilter(QStringLiteral("a <> 2"));
  table.SetFiltered(true);
  table.Open();
  EXPECT_EQ(Column(table, QStringLiteral("a")), QStringLiteral("1,3"));
  EXPECT_TRUE(table.SQLStr().contains(QStringLiteral("\r\n WHERE a <> 2")));
}

TEST_F(TableQueryTest, AFilterInTheStatementLeavesTheRowsToTheWindows) {
  MakeBig(5000);
  TDLTable table;
  table.SetDatabase(FDb.get());
  table.SetTableName(QStringLiteral("big"));
  table.SetFilter(QStringLiteral("id > 10"));
  table.SetFiltered(true);
  table.Open();
  // Opening reads the first window only, as an unfiltered table does.
  EXPECT_TRUE(table.ServerFilter());
  EXPECT_FALSE(table.FilterActive());
  EXPECT_LE(table.LastRecNo(), 512);
  EXPECT_FALSE(table.ValidRecordCount());
  EXPECT_EQ(table.FieldByName(QStringLiteral("id"))->AsInteger(), 11);
  table.Last();
  EXPECT_EQ(table.FieldByName(QStringLiteral("id"))->AsInteger(), 5000);
  // A filter the statement cannot take still filters the loaded rows.
  TDLQuery query;
  query.SetDatabase(FDb.get());
  query.SetSQL(QStringLiteral("select * from big limit 20"));
  query.SetFilter(QStringLiteral("id > 15"));
  query.SetFiltered(true);
  query.Open();
  EXPECT_TRUE(query.FilterActive());
  EXPECT_EQ(query.RecordCount(), 5);
}

TEST_F(TableQueryTest, LastReadsOneWindowThatEndsWithTheLastRow) {
  MakeBig(5000);
  // Sorted by a column too: the count leaves the order out, the window keeps it.
  for (const QString& order : {QString(), QStringLiteral("order by [v] desc")}) {
    SCOPED_TRACE(order.toStdString());
    TDLTable table;
    OpenTable(table, QStringLiteral("big"));
    if (!order.isEmpty())
      table.SetOrderClause(order);
    int statements = 0;
    QObject::connect(FDb.get(), &TDLSQLiteDatabase::BeforeExecute, &table, [&](QObject*, const QString&) { ++statements; });
    table.Last();
    EXPECT_TRUE(table.ValidRecordCount());
    EXPECT_EQ(table.RecordCount(), 5000);
    EXPECT_EQ(table.RecNo(), 5000);
    EXPECT_EQ(table.FieldByName(QStringLiteral("v"))->AsString(), order.isEmpty() ? "v5000" : "v1");
    EXPECT_EQ(statements, 1);
    // The rows a grid shows above the last one came with it: going back a screen reads nothing.
    EXPECT_EQ(table.MoveBy(-100), -100);
    EXPECT_EQ(table.RecNo(), 4900);
    EXPECT_EQ(statements, 1);
    table.First();
    EXPECT_EQ(table.FieldByName(QStringLiteral("v"))->AsString(), order.isEmpty() ? "v1" : "v999");
  }
}

// The user's Stop during a jump to the end, in the count (a view that never ends) or in the engine's
// skip to the last window: the jump ends with EAbort, the cursor stays, the work is not run again
// another way, and the rows browse on.
TEST_F(TableQueryTest, AStoppedLastLeavesTheCursorWhereItWas) {
  MakeBig(200000);
  Exec(QStringLiteral("create view endless as with recursive c(x) as (select 1 union all select x + 1 from c) "
                      "select x from c"));
  TUserStop user(FDb.get());
  for (const char* name : {"endless", "big"}) {
    SCOPED_TRACE(name);
    TDLTable table;
    OpenTable(table, QString::fromLatin1(name));
    table.MoveBy(9);
    ASSERT_EQ(table.RecNo(), 10);
    int statements = 0;
    QObject::connect(FDb.get(), &TDLSQLiteDatabase::BeforeExecute, &table, [&](QObject*, const QString&) { ++statements; });
    int work = 0;
    QObject::connect(&table, &TDLSQLDataSet::LongWorkStarted, &table, [&] { ++work; });
    user.Stop = true;
    user.Asked = 0;
    EXPECT_THROW(table.Last(), EAbort);
    user.Stop = false;
    EXPECT_GT(user.Asked, 0);
    EXPECT_EQ(work, 1);
    EXPECT_EQ(table.RecNo(), 10);
    EXPECT_EQ(table.FieldByName(table.FieldCount() > 1 ? QStringLiteral("id") : QStringLiteral("x"))->AsInteger(), 10);
    // Stopped in the count, the count stays unknown; stopped in the skip, the count stays known.
    EXPECT_EQ(table.ValidRecordCount(), QLatin1String(name) == "big");
    if (table.ValidRecordCount()) {
      EXPECT_EQ(table.RecordCount(), 200000);
    }
    EXPECT_LE(statements, 1);
    EXPECT_FALSE(table.Aborted());
    table.Next();
    EXPECT_EQ(table.RecNo(), 11);
    table.First();
    EXPECT_EQ(table.RecNo(), 1);
  }
  // Not stopped, the jump ends at the last row.
  TDLTable table;
  OpenTable(table, QStringLiteral("big"));
  table.Last();
  EXPECT_EQ(table.FieldByName(QStringLiteral("id"))->AsInteger(), 200000);
}

// The user's Stop during a sort, before the first window of the new order came: the rows stay as they
// were (their order, the cursor, the count), readable and editable, and an edit writes the row edited.
TEST_F(TableQueryTest, AStoppedSortLeavesTheRowsAsTheyWere) {
  MakeBig(200000, QStringLiteral("printf('v%06d', (i * 7919) % 200000)"));
  TUserStop user(FDb.get());
  struct TCase {
    bool Query;
    const char* Before;
  };
  for (const TCase& c : {TCase{false, ""}, TCase{false, "order by [v]"}, TCase{true, ""}, TCase{true, "order by [v] desc"}}) {
    SCOPED_TRACE(std::string(c.Query ? "query " : "table ") + c.Before);
    const std::unique_ptr<TDLSQLDataSet> ds =
        OpenDataSet(c.Query, QStringLiteral("big"), QStringLiteral("select * from big"));
    if (*c.Before)
      ds->SetOrderClause(QLatin1String(c.Before));
    ds->MoveBy(9);
    const qint64 tenth = ds->FieldByName(QStringLiteral("id"))->AsLargeInt();
    ds->Next();
    const qint64 eleventh = ds->FieldByName(QStringLiteral("id"))->AsLargeInt();
    ds->Prior();
    const int lastRecNo = ds->LastRecNo();
    const bool counted = ds->ValidRecordCount();
    user.Stop = true;
    EXPECT_THROW(ds->SetOrderClause(QStringLiteral("order by [v] desc, [id]")), EAbort);
    user.Stop = false;
    EXPECT_EQ(ds->OrderClause(), QLatin1String(c.Before));
    EXPECT_FALSE(ds->HoldsOnlyLoadedRows());
    EXPECT_FALSE(ds->Aborted());
    EXPECT_EQ(ds->RecNo(), 10);
    EXPECT_EQ(ds->LastRecNo(), lastRecNo);
    EXPECT_EQ(ds->ValidRecordCount(), counted);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("id"))->AsLargeInt(), tenth);
    // The rows shown are held: painting them reads nothing.
    int statements = 0;
    QObject::connect(FDb.get(), &TDLSQLiteDatabase::BeforeExecute, ds.get(),
                     [&](QObject*, const QString&) { ++statements; });
    ds->BeginHeldRowsOnly();
    EXPECT_TRUE(ds->ReadRecord(0, [] {}));
    ds->EndHeldRowsOnly();
    EXPECT_EQ(statements, 0);
    ds->Next();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("id"))->AsLargeInt(), eleventh);
    ds->Edit();
    ds->FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("edited"));
    ds->Post();
    EXPECT_EQ(Value(QStringLiteral("select v from big where id = %1").arg(eleventh)), QStringLiteral("edited"));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from big")), QStringLiteral("200000"));
    Exec(QStringLiteral("update big set v = printf('v%06d', (id * 7919) % 200000) where id = %1").arg(eleventh));
  }
}

// The user's Stop during the reopen a new filter makes: the filter is taken back, and the rows come
// again in the order they had, at the row the cursor was on.
TEST_F(TableQueryTest, AStoppedFilterLeavesTheRowsAsTheyWere) {
  MakeBig(200000, QStringLiteral("printf('v%06d', (i * 7919) % 200000)"));
  TUserStop user(FDb.get());
  user.Once = true;
  for (const bool isQuery : {false, true}) {
    SCOPED_TRACE(isQuery ? "query" : "table");
    const std::unique_ptr<TDLSQLDataSet> ds =
        OpenDataSet(isQuery, QStringLiteral("big"), QStringLiteral("select * from big"));
    ds->SetOrderClause(QStringLiteral("order by [v] desc"));
    ds->MoveBy(9);
    const qint64 tenth = ds->FieldByName(QStringLiteral("id"))->AsLargeInt();
    ds->SetFilter(QStringLiteral("id > 100"));
    ds->SetKeepOrderClause(true);
    user.Stop = true;
    EXPECT_THROW(ds->SetFiltered(true), EAbort);
    EXPECT_FALSE(ds->Filtered());
    EXPECT_FALSE(ds->HoldsOnlyLoadedRows());
    EXPECT_EQ(ds->OrderClause(), QStringLiteral("order by [v] desc"));
    EXPECT_EQ(ds->RecNo(), 10);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("id"))->AsLargeInt(), tenth);
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("v199999"));
  }
}

// Painting reads only what is held: a row outside the window reads as missing and runs nothing, and
// the same row read for the user loads its window.
TEST_F(TableQueryTest, ReadsOfHeldRowsOnlyRunNoStatement) {
  MakeBig(5000);
  TDLTable table;
  OpenTable(table, QStringLiteral("big"));
  int statements = 0;
  QObject::connect(FDb.get(), &TDLSQLiteDatabase::BeforeExecute, &table, [&](QObject*, const QString&) { ++statements; });
  table.BeginHeldRowsOnly();
  EXPECT_TRUE(table.ReadRecord(10, [] {}));
  EXPECT_FALSE(table.ReadRecord(1000, [] {}));
  table.EndHeldRowsOnly();
  EXPECT_EQ(statements, 0);
  qint64 id = 0;
  EXPECT_TRUE(table.ReadRecord(1000, [&] { id = table.FieldByName(QStringLiteral("id"))->AsLargeInt(); }));
  EXPECT_EQ(id, 1001);
  EXPECT_EQ(statements, 1);
}

// A sorted result is read a window at a time: rows whose sort values are equal still show once each,
// in every window, up to an end that falls inside a window or on its edge.
TEST_F(TableQueryTest, OrderedWindowsShowEveryRowOnce) {
  for (const int rows : {1024, 1500}) {
    SCOPED_TRACE(rows);
    Exec(QStringLiteral("drop table if exists t"));
    Exec(QStringLiteral("create table t(id integer primary key, v integer)"));
    Exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into t select i, i % 3 from n").arg(rows));
    for (const bool query : {false, true}) {
      const std::unique_ptr<TDLSQLDataSet> ds =
          OpenDataSet(query, QStringLiteral("t"), QStringLiteral("select v, id from t"));
      ds->SetOrderClause(QStringLiteral("order by [v] desc"));
      QSet<qint64> seen;
      QList<qint64> order;
      qint64 previous = 2;
      int read = 0;
      for (ds->First(); !ds->Eof(); ds->Next()) {
        ++read;
        order << ds->FieldByName(QStringLiteral("id"))->AsLargeInt();
        seen.insert(order.last());
        const qint64 v = ds->FieldByName(QStringLiteral("v"))->AsLargeInt();
        EXPECT_LE(v, previous);
        previous = v;
      }
      EXPECT_EQ(read, rows);
      EXPECT_EQ(seen.size(), rows);
      EXPECT_TRUE(ds->ValidRecordCount());
      EXPECT_EQ(ds->RecordCount(), rows);
      // A jump back into the middle finds the row that was there.
      ds->SetRecNo(700);
      EXPECT_EQ(ds->FieldByName(QStringLiteral("id"))->AsLargeInt(), order.value(699));
    }
  }
}

// A result stopped before its first row, then filtered: no record is current, and none is counted.
TEST_F(TableQueryTest, AFilterOnAStoppedEmptyResultCountsNoRecord) {
  TDLQuery query;
  query.SetDatabase(FDb.get());
  query.SetSQL(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) select x from c order by x desc"));
  {
    TUserStop user(FDb.get());
    user.Stop = true;
    query.Open();
  }
  ASSERT_TRUE(query.HoldsOnlyLoadedRows());
  query.SetFilter(QStringLiteral("x > 1"));
  query.SetFiltered(true);
  EXPECT_EQ(query.RecordCount(), 0);
  EXPECT_EQ(query.RecNo(), 0);
}

TEST_F(TableQueryTest, QueryParametersFromTheCallerOrAMaster) {
  Exec(QStringLiteral("create table t(x integer, v text)"));
  Exec(QStringLiteral("insert into t values (1, 'one'), (2, 'two'), (2, 'deux')"));
  TDLQuery query;
  query.SetDatabase(FDb.get());
  query.SetSQL(QStringLiteral("select v from t where x = :x order by v"));
  ASSERT_EQ(query.ParamCount(), 1);
  try {
    query.Open();
    FAIL() << "opened without a value";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Required param not set: :x");
  }
  query.ParamByName(QStringLiteral(":x")).SetAsInteger(2);
  query.Open();
  EXPECT_EQ(Column(query, QStringLiteral("v")), QStringLiteral("deux,two"));
  query.SetSQL(QStringLiteral("select v from t where x = :x"));
  EXPECT_FALSE(query.Active());

  TDLMemDataSet master;
  master.CreateField(ftInteger, QStringLiteral("x"));
  master.Open();
  for (int x : {1, 2}) {
    master.Append();
    master.FieldByName(QStringLiteral("x"))->SetAsLargeInt(x);
    master.Post();
  }
  master.First();
  query.SetDataSource(&master);
  query.Open();
  EXPECT_EQ(Column(query, QStringLiteral("v")), QStringLiteral("one"));
  master.Next();
  EXPECT_EQ(query.RecordCount(), 2);

  TDLQuery exec;
  exec.SetDatabase(FDb.get());
  exec.SetSQL(QStringLiteral("delete from t where x = :x"));
  exec.ParamByName(QStringLiteral(":x")).SetAsInteger(1);
  exec.ExecSQL();
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
}

// The statement the parameter names were read from is the one the open analyses and steps, unless
// the schema moved since it was prepared: a column another connection added meanwhile shows.
TEST_F(TableQueryTest, AQueryOpensOnTheStatementItsNamesCameFromWhileTheSchemaStands) {
  Exec(QStringLiteral("create table t(a, b)"));
  Exec(QStringLiteral("insert into t values (1, 2)"));
  // The connection has read its schema once, as the program's tree does when a file opens.
  FDb->Schema().GetKeyFieldNames(QStringLiteral("t"));
  QStringList prepared;
  QObject::connect(FDb.get(), &TDLSQLiteDatabase::BeforePrepare,
                   [&prepared](QObject*, const QString& sql) { prepared << sql; });
  const auto names = [](TDataSet& ds) {
    QStringList list;
    for (int i = 0; i < ds.FieldCount(); ++i)
      if (ds.Fields(i)->Visible())
        list << ds.Fields(i)->FieldName();
    return list.join(u',');
  };
  for (bool moved : {false, true}) {
    TDLQuery query;
    query.SetDatabase(FDb.get());
    query.SetSQL(QStringLiteral("select * from t"));
    if (moved) {
      TDLSQLiteDatabase other;
      other.SetSQLite3Driver(Engine());
      other.SetFileName(FDb->GetFileName());
      other.SetConnected(true);
      other.Execute(QStringLiteral("alter table t add column c default 3"));
    }
    prepared.clear();
    query.Open();
    EXPECT_EQ(query.ParamCount(), 0);
    EXPECT_EQ(prepared.count(QStringLiteral("select * from t")), moved ? 1 : 0) << moved;
    EXPECT_EQ(names(query), moved ? QStringLiteral("a,b,c") : QStringLiteral("a,b"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("b"))->AsInteger(), 2);
  }
}

TEST_F(TableQueryTest, CreateTableFromAnotherDataSetsFieldDefinitions) {
  Exec(QStringLiteral("create table src(id integer primary key, name text not null, price float)"));
  TDLTable source;
  OpenTable(source, QStringLiteral("src"));
  TDLTable copy;
  copy.SetDatabase(FDb.get());
  copy.SetTableName(QStringLiteral("copy"));
  for (const TFieldDef& def : source.FieldDefs())
    copy.FieldDefs().append(def);
  TIndexDefs indexes;
  indexes.append(TIndexDef{QStringLiteral("copy_name"), ixUnique, QStringLiteral("name")});
  copy.SetIndexDefs(indexes);
  copy.CreateTable();
  EXPECT_TRUE(copy.Exists());
  QStringList fields;
  FDb->Schema().GetFieldNamesFromTable(QStringLiteral("copy"), fields);
  EXPECT_EQ(fields.join(u','), QStringLiteral("id,name,price"));
  EXPECT_EQ(Value(QStringLiteral("select \"unique\" from pragma_index_list('copy')")), QStringLiteral("1"));
  copy.FieldDefs().clear();
  copy.Open();
  EXPECT_EQ(copy.RecordCount(), 0);
}

} // namespace

namespace {

// A value typed as text into a column declared without a type is stored as a number when it reads as
// one over a number; other text, and text over text, stays text.
TEST_F(TableQueryTest, TextTypedIntoAnUntypedColumnKeepsTheStorageClassItReplaces) {
  Exec(QStringLiteral("create table t(id integer primary key, v, w text)"));
  Exec(QStringLiteral("insert into t values (1, 0.2, '1'), (2, 7, '2'), (3, 'x', '3'), (4, 0.5, '4'), (5, 3, '5'), (6, 0.5, '6')"));
  TDLTable table;
  OpenTable(table, QStringLiteral("t"));
  struct TCase {
    int Id;
    const char* Typed;
    const char* Stored;
    const char* Class;
  };
  const TCase cases[] = {
      {1, "0.25", "0.25", "real"}, {2, "8", "8", "integer"}, {3, "9", "9", "text"},
      {4, "half", "half", "text"}, {5, "3.5", "3.5", "real"}, {6, "1e3", "1000.0", "real"},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(table.Locate(QStringLiteral("id"), c.Id, {})) << c.Id;
    table.Edit();
    table.FieldByName(QStringLiteral("v"))->SetText(QString::fromLatin1(c.Typed));
    table.FieldByName(QStringLiteral("w"))->SetText(QString::fromLatin1(c.Typed));
    table.Post();
    EXPECT_EQ(Value(QStringLiteral("select v || '/' || typeof(v) from t where id = %1").arg(c.Id)),
              QString::fromLatin1(c.Stored) + u'/' + QString::fromLatin1(c.Class))
        << c.Id;
    // A declared type keeps its own affinity.
    EXPECT_EQ(Value(QStringLiteral("select typeof(w) from t where id = %1").arg(c.Id)), QStringLiteral("text"));
  }
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("6"));
}

// A new record left without any value is the row of the columns' defaults; a column that needs a
// value is named.
TEST_F(TableQueryTest, AnEmptyNewRecordInsertsTheDefaultsOrNamesTheColumnThatNeedsAValue) {
  Exec(QStringLiteral("create table d(id integer primary key, n integer default 5, s text default 'x')"));
  Exec(QStringLiteral("create table r(id integer primary key, name text not null)"));
  TDLTable table;
  OpenTable(table, QStringLiteral("d"));
  table.Append();
  table.Post();
  EXPECT_EQ(Value(QStringLiteral("select group_concat(id || n || s) from d")), QStringLiteral("15x"));
  EXPECT_EQ(table.RecordCount(), 1);

  TDLTable required;
  OpenTable(required, QStringLiteral("r"));
  required.Append();
  try {
    required.Post();
    ADD_FAILURE() << "posted a row without its required value";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("r.name"))) << e.what();
  }
  EXPECT_EQ(required.State(), dsInsert);
  EXPECT_EQ(Value(QStringLiteral("select count(*) from r")), QStringLiteral("0"));
}

} // namespace
