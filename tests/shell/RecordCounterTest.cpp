// Row counts for the schema tree: when they are asked for, where each object is counted, how names are
// quoted, and what happens to counts of databases that close or counts that fail.

#include "RecordCounter.h"
#include "TreeFixtures.h"
#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <dlfcn.h>
#include <functional>

namespace {

// Counts run on background threads: on a loaded machine they may take long, so a wait for one is
// bounded only against a hang.
constexpr int cCountDeadlineMs = 60000;

// Processes events until Done answers true or Ms pass; the last answer.
bool WaitFor(const std::function<bool()>& Done, int Ms = cCountDeadlineMs) {
  QElapsedTimer clock;
  clock.start();
  while (!Done() && clock.elapsed() < Ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return Done();
}

void Spin(int Ms) {
  WaitFor([] { return false; }, Ms);
}

class RecordCounterTest : public TreeTest {
protected:
  struct TCount {
    QString Alias, Name;
    qint64 Count;
    qint64 At;
  };

  void SetUp() override {
    TreeTest::SetUp();
    Clock.start();
    Counter = std::make_unique<TRecordCounter>();
    Counter->SetOnRecordCount([this](QObject*, const QString& Alias, const QString& Name, qint64 Count) {
      Counts.append({Alias, Name, Count, Clock.elapsed()});
    });
    Counter->SetOnRecordCountFailed(
        [this](QObject*, const QString& Alias, const QString& Name) { Failed.append(Alias + QLatin1Char('/') + Name); });
  }
  void TearDown() override {
    Counter.reset();
    TreeTest::TearDown();
  }

  // The last count of Name, or -1.
  qint64 CountOf(const QString& Name) const {
    for (auto it = Counts.crbegin(); it != Counts.crend(); ++it)
      if (it->Name == Name)
        return it->Count;
    return -1;
  }

  QElapsedTimer Clock;
  std::unique_ptr<TRecordCounter> Counter;
  QList<TCount> Counts;
  QStringList Failed;
};

TEST_F(RecordCounterTest, WhichStatementsAskForACount) {
  struct TCase {
    const char* SQL;
    bool Changes;
  };
  for (const TCase& c : {TCase{"select * from t", false}, TCase{"create table x(a)", false},
                         TCase{"pragma user_version", false}, TCase{"insert into t values (1)", true},
                         TCase{"update t set a = 1", true}, TCase{"delete from t", true}, TCase{"commit", true},
                         TCase{"end", true}, TCase{"rollback", true}, TCase{"release s", true},
                         TCase{"with c as (select 1) delete from t", true}, TCase{"analyze", true},
                         TCase{"this is not sql", true}})
    EXPECT_EQ(TRecordCounter::ChangesRowCounts(QLatin1String(c.SQL)), c.Changes) << c.SQL;
}

TEST_F(RecordCounterTest, ABurstOfStatementsGivesOnePassOneSecondAfterTheLast) {
  TDLSQLiteMetadata* db = Open(QStringLiteral("burst.db"), QStringLiteral("create table t(a);"), QStringLiteral("b"));
  ASSERT_TRUE(db);
  Counter->SetMetadataList(List.get());
  // Off at start: nothing is asked for.
  EXPECT_EQ(Counter->MetadataTasks().Count(), 0);
  Counter->SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return CountOf(QStringLiteral("t")) == 0; }));
  Spin(300);
  Counts.clear();

  db->Database()->Execute(QStringLiteral("select * from t"));
  EXPECT_EQ(Counter->MetadataTasks().Count(), 0);
  qint64 last = 0;
  for (int i = 0; i < 10; ++i) {
    db->Database()->Execute(QStringLiteral("insert into t values (1)"));
    last = Clock.elapsed();
    Spin(50);
  }
  EXPECT_EQ(Counter->MetadataTasks().Count(), 1);
  ASSERT_TRUE(WaitFor([&] { return Counts.size() >= 2; }));
  Spin(1300);
  // One pass: each object (t and the schema table) once.
  ASSERT_EQ(Counts.size(), 2);
  EXPECT_EQ(CountOf(QStringLiteral("t")), 10);
  for (const TCount& count : std::as_const(Counts))
    EXPECT_GE(count.At - last, 1000);

  for (const char* sql : {"update t set a = 2", "begin; delete from t; commit", "begin; delete from t; rollback"}) {
    Counts.clear();
    db->Database()->Execute(QLatin1String(sql));
    EXPECT_EQ(Counter->MetadataTasks().Count(), 1) << sql;
    EXPECT_TRUE(WaitFor([&] { return !Counts.isEmpty(); })) << sql;
  }
}

TEST_F(RecordCounterTest, EachObjectIsCountedWhereItsRowsCanBeSeen) {
  const QString other = Create(QStringLiteral("other.db"), QStringLiteral("create table r(a); insert into r values (1), (2);"));
  TDLSQLiteMetadata* db =
      Open(QStringLiteral("main.db"), QStringLiteral("create table t(a); insert into t values (1), (2), (3);"),
           QStringLiteral("m"));
  ASSERT_TRUE(db);
  db->Database()->Attachments().Attach(other, QStringLiteral("aux"), QByteArray());
  db->Refresh();
  Counter->SetMetadataList(List.get());
  Counter->SetEnabled(true);
  db->Database()->Execute(QStringLiteral("begin; insert into t values (4);"));
  ASSERT_TRUE(db->Database()->GetInTransaction());

  // Inside the transaction the unqualified name needs the main connection and sees the new row; the
  // main-qualified one goes to the background and sees the committed rows only.
  Counter->CountObject(db, QStringLiteral("t"));
  EXPECT_EQ(Counter->PendingMainCounts(), 1);
  Counter->CountObject(db, QStringLiteral("main.t"));
  EXPECT_EQ(Counter->PendingMainCounts(), 1);
  QString attached;
  for (int i = 0; i < db->Tables()->Count(); ++i)
    if (TQualifiedName::Parse(db->Tables()->Items(i)->Name()) == TQualifiedName(QStringLiteral("aux"), QStringLiteral("r")))
      attached = db->Tables()->Items(i)->Name();
  ASSERT_FALSE(attached.isEmpty());
  Counter->CountObject(db, attached);
  EXPECT_EQ(Counter->PendingMainCounts(), 2);
  ASSERT_TRUE(WaitFor([&] { return Counts.size() == 3; }));
  EXPECT_EQ(CountOf(QStringLiteral("t")), 4);
  EXPECT_EQ(CountOf(QStringLiteral("main.t")), 3);
  EXPECT_EQ(CountOf(attached), 2);
  for (const TCount& count : std::as_const(Counts))
    EXPECT_EQ(count.Alias, QStringLiteral("m"));
  db->Database()->Execute(QStringLiteral("rollback"));
  Counter->CountObject(db, QStringLiteral("t"));
  EXPECT_EQ(Counter->PendingMainCounts(), 0);
}

// The engine's statement trace, reached in the loaded library itself.
struct TTrace {
  using TTraceV2 = int (*)(sqlite3*, unsigned, int (*)(unsigned, void*, void*, void*), void*);
  using TExpandedSQL = const char* (*)(sqlite3_stmt*);
  static int Callback(unsigned, void* Context, void* Statement, void* Text) {
    Q_UNUSED(Statement);
    static_cast<TTrace*>(Context)->Statements.append(QString::fromUtf8(static_cast<const char*>(Text)));
    return 0;
  }
  bool Start(sqlite3* Db) {
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    Set = library ? reinterpret_cast<TTraceV2>(dlsym(library, "sqlite3_trace_v2")) : nullptr;
    Handle = Db;
    return Set && Set(Db, 1 /* statements */, &TTrace::Callback, this) == 0;
  }
  ~TTrace() {
    if (Set)
      Set(Handle, 0, nullptr, nullptr);
  }
  TTraceV2 Set = nullptr;
  sqlite3* Handle = nullptr;
  QStringList Statements;
};

TEST_F(RecordCounterTest, AnyNameCountsItsOwnTableInOneStatement) {
  const QString script = QStringLiteral("create table t(a); insert into t values (1), (2);"
                                        "create table [order](a); insert into [order] values (1);"
                                        "create table [group](a);"
                                        "create table \"a\"\"b]\"(a); insert into \"a\"\"b]\" values (1), (2), (3);"
                                        "create table [\"x\" = 0; DELETE FROM t; --\"](a);"
                                        "insert into [\"x\" = 0; DELETE FROM t; --\"] values (1), (1), (1), (1);"
                                        "create table \"quoted\"(a); insert into quoted values (1), (2), (3), (4), (5);");
  TDLSQLiteMetadata* db = Open(QStringLiteral("names.db"), script, QStringLiteral("n"));
  ASSERT_TRUE(db);
  Counter->SetMetadataList(List.get());
  Counter->SetEnabled(true);
  const QStringList raw = {QStringLiteral("t"),
                           QStringLiteral("order"),
                           QStringLiteral("group"),
                           QStringLiteral("a\"b]"),
                           QStringLiteral("\"x\" = 0; DELETE FROM t; --\""),
                           QStringLiteral("quoted")};
  const QList<qint64> expected = {2, 1, 0, 3, 4, 5};
  QHash<QString, qint64> want;
  for (int i = 0; i < raw.size(); ++i) {
    TMetadataBaseItem* item = nullptr;
    for (int k = 0; k < db->Tables()->Count(); ++k)
      if (UnquoteIdentifier(db->Tables()->Items(k)->Name()) == raw[i])
        item = db->Tables()->Items(k);
    ASSERT_TRUE(item) << qPrintable(raw[i]);
    want.insert(item->Name(), expected[i]);
  }

  // In the background (outside a transaction)... Every wanted name, whatever order the counts come
  // in: the schema table is counted too.
  const auto allCounted = [&] {
    for (auto it = want.cbegin(); it != want.cend(); ++it)
      if (CountOf(it.key()) < 0)
        return false;
    return true;
  };
  ASSERT_TRUE(WaitFor(allCounted));
  for (auto it = want.cbegin(); it != want.cend(); ++it)
    EXPECT_EQ(CountOf(it.key()), it.value()) << qPrintable(it.key());
  EXPECT_TRUE(Failed.isEmpty()) << qPrintable(Failed.join(QLatin1Char(',')));

  // ... and on the main connection, traced: one statement per object, and t keeps its rows.
  Counts.clear();
  db->Database()->Execute(QStringLiteral("begin"));
  TTrace trace;
  ASSERT_TRUE(trace.Start(db->Database()->Handle()));
  for (auto it = want.cbegin(); it != want.cend(); ++it)
    Counter->CountObject(db, it.key());
  // A background count of the first pass may still arrive meanwhile: each wanted name is waited for.
  ASSERT_TRUE(WaitFor(allCounted));
  for (auto it = want.cbegin(); it != want.cend(); ++it)
    EXPECT_EQ(CountOf(it.key()), it.value()) << qPrintable(it.key());
  EXPECT_EQ(trace.Statements.size(), want.size()) << qPrintable(trace.Statements.join(QLatin1Char('\n')));
  for (const QString& statement : std::as_const(trace.Statements))
    EXPECT_TRUE(statement.startsWith(QLatin1String("select count(*) from "))) << qPrintable(statement);
  db->Database()->Execute(QStringLiteral("rollback"));
  EXPECT_EQ(db->Database()->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
}

TEST_F(RecordCounterTest, ClosedDatabasesGetNoCounts) {
  TDLSQLiteMetadata* db = Open(QStringLiteral("c.db"), QStringLiteral("create table t(a); insert into t values (1);"),
                               QStringLiteral("c"));
  ASSERT_TRUE(db);
  Counter->SetMetadataList(List.get());
  Counter->SetEnabled(true);
  EXPECT_EQ(Counter->MetadataTasks().Count(), 1);
  // Closed within the second: the request goes with it.
  List->CloseCurrentDatabase();
  EXPECT_EQ(Counter->MetadataTasks().Count(), 0);
  Spin(1400);
  EXPECT_TRUE(Counts.isEmpty());

  // A count waiting for the main connection does not land on a database reopened under the alias.
  db = Open(QStringLiteral("c2.db"), QStringLiteral("create table t(a);"), QStringLiteral("c"));
  ASSERT_TRUE(db);
  db->Database()->Execute(QStringLiteral("begin"));
  Counter->CountObject(db, QStringLiteral("t"));
  ASSERT_EQ(Counter->PendingMainCounts(), 1);
  db->Database()->Execute(QStringLiteral("rollback"));
  List->CloseCurrentDatabase();
  EXPECT_EQ(Counter->PendingMainCounts(), 0);
  db = Open(QStringLiteral("c3.db"), QStringLiteral("create table t(a); insert into t values (1), (2), (3);"),
            QStringLiteral("c"));
  // Background counts in flight when their database closes never come back.
  Counter->CountObject(db, QStringLiteral("t"));
  List->CloseCurrentDatabase();
  db = Open(QStringLiteral("c4.db"), QStringLiteral("create table t(a); insert into t values (1), (2);"),
            QStringLiteral("c"));
  ASSERT_TRUE(WaitFor([&] { return !Counts.isEmpty(); }));
  Spin(300);
  for (const TCount& count : std::as_const(Counts))
    if (count.Name == QLatin1String("t"))
      EXPECT_EQ(count.Count, 2);
}

TEST_F(RecordCounterTest, TheTreeShowsCountsAsTheyArriveAndDropsFailedOnes) {
  const QString other = Create(QStringLiteral("o.db"), QStringLiteral("create table r(a); insert into r values (1);"));
  // The view reads a table of an attached file: the background connections do not have it.
  TDLSQLiteMetadata* db = Open(QStringLiteral("tree.db"),
                               QStringLiteral("create table empty(a); create table full(a); insert into full values (1);"
                                              "create view v as select * from r;"),
                               QStringLiteral("tree"));
  TDLSQLiteMetadata* second = Open(QStringLiteral("second.db"), QStringLiteral("create table s(a);"), QStringLiteral("s"));
  ASSERT_TRUE(db && second);
  db->Database()->Attachments().Attach(other, QStringLiteral("aux"), QByteArray());
  db->Refresh();
  const auto text = [&](TDLSQLiteMetadata* Db, const QString& Name) { return Adapter->GetText(Object(Db, Name)); };
  Adapter->CounterRecordCount(nullptr, QStringLiteral("tree"), QStringLiteral("v"), 99);
  Adapter->SetShowRecordCounts(true);
  EXPECT_EQ(text(db, QStringLiteral("empty")), QStringLiteral("empty"));
  ASSERT_TRUE(WaitFor([&] { return text(db, QStringLiteral("empty")) == QStringLiteral("empty (0)"); }));
  ASSERT_TRUE(WaitFor([&] { return text(second, QStringLiteral("s")) == QStringLiteral("s (0)"); }));
  ASSERT_TRUE(WaitFor([&] { return text(db, QStringLiteral("full")) == QStringLiteral("full (1)"); }));
  // The failed count takes the old one with it; the others stand.
  ASSERT_TRUE(WaitFor([&] { return text(db, QStringLiteral("v")) == QStringLiteral("v"); }));

  // Off: every text at once; on again: every open database is counted anew.
  Adapter->SetShowRecordCounts(false);
  EXPECT_EQ(text(db, QStringLiteral("full")), QStringLiteral("full"));
  EXPECT_EQ(text(second, QStringLiteral("s")), QStringLiteral("s"));
  Adapter->SetShowRecordCounts(true);
  EXPECT_EQ(Adapter->RecordCounter()->MetadataTasks().Count(), 2);
  ASSERT_TRUE(WaitFor([&] { return text(second, QStringLiteral("s")) == QStringLiteral("s (0)"); }));
  ASSERT_TRUE(WaitFor([&] { return text(db, QStringLiteral("full")) == QStringLiteral("full (1)"); }));
}

} // namespace
