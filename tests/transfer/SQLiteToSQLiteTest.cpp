/*
 * Runs the SQLite to SQLite transfer between real databases and judges it by three things: what
 * the destination holds afterwards, which statements it ran, and which events the service raised.
 * A test opens the source and then the destination, picks source objects by name through
 * MakeService or SourceItem, runs the copy and compares the two sides with Rows and Catalog.
 * DestStatements is shared state that also records a test's own setup on the destination, so tests
 * that check the exact sequence clear it just before they build the service. Foreign key
 * enforcement on the destination decides the frame of a run, so several tests switch it off first.
 */
#include "Data.QuoteTools.h"
#include "DataMigration.SQLiteToSQLiteDb.h"
#include "TransferFixtures.h"

namespace {

class SQLiteToSQLiteTest : public TransferTest {
protected:
  // Reads the option list in its current order, so a call after SortObjectOptions shows the sorted
  // order. The result of the cast is used directly, so each option needs a source that is a
  // TMetadataBaseItem.
  QStringList SourceOrder(TSQLiteToSQLiteDb& Service) {
    QStringList names;
    TObjectOptionList* list = Service.Options()->ObjectOptions();
    for (int i = 0; i < list->Count(); ++i)
      names.append(qobject_cast<TMetadataBaseItem*>(list->Items(i)->Source())->Name());
    return names;
  }
  // Statements the destination ran that mention Text.
  QStringList StatementsWith(const QString& Text) const {
    QStringList result;
    // This is a substring match that keeps the order of execution, so the first element of the
    // result is the earliest matching statement.
    for (const QString& sql : DestStatements)
      if (sql.contains(Text, Qt::CaseInsensitive))
        result.append(sql);
    return result;
  }
};

// Table a references b and view v reads b, so b has to come first although a precedes it
// alphabetically. An order that merely followed the names would fail the sorting test.
const QString cParentChild = QStringLiteral(
    "CREATE TABLE b(id INTEGER PRIMARY KEY, name TEXT);"
    "CREATE TABLE a(id INTEGER PRIMARY KEY, b_id INTEGER REFERENCES b(id));"
    "CREATE VIEW v AS SELECT * FROM b;"
    "INSERT INTO b VALUES (1, 'one'), (2, 'two');"
    "INSERT INTO a VALUES (10, 1), (20, 2);");

TEST_F(SQLiteToSQLiteTest, DependenciesComeFirstAndCyclesTransferWhole) {
  // Tables x and y reference each other, so neither first row can satisfy its key when it is
  // inserted. Enforcement is off in the source script so that x (1, 2) is accepted before y has
  // its row 2.
  OpenSource(cParentChild +
             QStringLiteral("PRAGMA foreign_keys = off;"
                            "CREATE TABLE x(id INTEGER PRIMARY KEY, y_id REFERENCES y(id));"
                            "CREATE TABLE y(id INTEGER PRIMARY KEY, x_id REFERENCES x(id));"
                            "INSERT INTO x VALUES (1, 2); INSERT INTO y VALUES (2, 1);"));
  OpenDest(QString());
  auto ordered = MakeService({QStringLiteral("v"), QStringLiteral("a"), QStringLiteral("b")});
  // The picks are handed over as v, a, b, the reverse of what is needed. The sort returns true
  // when it finds a complete order, here b, a, v.
  EXPECT_TRUE(ordered->SortObjectOptions());
  EXPECT_EQ(SourceOrder(*ordered), QStringList({"b", "a", "v"}));

  auto cycle = MakeService({QStringLiteral("y"), QStringLiteral("x")});
  // False reports that no order satisfies both keys. It is not an error: Execute below still has
  // to create and fill both tables.
  EXPECT_FALSE(cycle->SortObjectOptions());
  cycle->Execute();
  for (const QString& table : {QStringLiteral("x"), QStringLiteral("y")}) {
    const QString keys =
        QStringLiteral("SELECT \"table\" || '|' || \"from\" || '|' || \"to\" FROM pragma_foreign_key_list('%1')").arg(table);
    EXPECT_EQ(Rows(Dest.get(), keys), Rows(Source.get(), keys));
    // Without this count the comparison above would also pass if both sides had lost their keys.
    EXPECT_EQ(Rows(Dest.get(), keys).size(), 1);
  }
  // The join follows the keys in both directions: x holds (1, 2) and y holds (2, 1), so exactly
  // one pair, 1|2, comes back.
  EXPECT_EQ(Rows(Dest.get(), "SELECT x.id || '|' || y.id FROM x JOIN y ON x.y_id = y.id AND y.x_id = x.id"),
            QStringList({"1|2"}));
  // foreign_key_check returns a row for each violation even while enforcement is off, so an empty
  // result means the cycle arrived intact.
  EXPECT_TRUE(Rows(Dest.get(), "SELECT \"table\" FROM pragma_foreign_key_check").isEmpty());
}

TEST_F(SQLiteToSQLiteTest, StepsLogTheirLinesAndReportProgress) {
  // The recursive query yields i from 1 to 250. As 250 is no multiple of 100, the last, partial
  // step of the row progress becomes visible too: 100, 200, 250.
  QString script = QStringLiteral(
      "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
      "CREATE INDEX t_v ON t(v);"
      "CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN SELECT 1; END;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) INSERT INTO t SELECT i, 'v' || i FROM n;"
      "CREATE TABLE e(x);");
  OpenSource(script);
  OpenDest(QString());
  auto service = MakeService({QStringLiteral("t"), QStringLiteral("e")});
  TEventRecorder events(service.get());
  service->Execute();
  // The whole list is compared, so an added, missing or reordered event fails the test. Table e
  // comes before t although t was picked first. It has no rows, index or trigger, so it reports
  // 0/0 once and gets no line for the index and trigger steps.
  EXPECT_EQ(events.Lines, QStringList({
                              "progress: 0/2",
                              "log: Create table: e",
                              "log: Create table: t",
                              "log: Create indexes: t",
                              "log: Copy data",
                              "table: e 0/0",
                              "progress: 1/2",
                              "log: Copy data",
                              "table: t 100/250",
                              "table: t 200/250",
                              "table: t 250/250",
                              "progress: 2/2",
                              "log: Create triggers: t",
                              "progress: 100/100",
                              "complete",
                          }));
  // The index is made after the rows, the trigger last, so it never fired on copied rows.
  const int index = int(DestStatements.indexOf(StatementsWith("CREATE INDEX").value(0)));
  const int trigger = int(DestStatements.indexOf(StatementsWith("CREATE TRIGGER").value(0)));
  // indexOf gives -1 for a statement that is not in the list, so the comparison with 0 also fails
  // when no index was created.
  EXPECT_GT(index, 0);
  EXPECT_GT(trigger, index);
  EXPECT_EQ(Catalog(Dest.get()), Catalog(Source.get()));
  // The ids 1 to 250 add up to 250 * 251 / 2 = 31375, so a row lost and another one doubled would
  // show even though the count stayed right.
  EXPECT_EQ(Rows(Dest.get(), "SELECT count(*) || '|' || sum(id) FROM t"), QStringList({"250|31375"}));
}

TEST_F(SQLiteToSQLiteTest, ValuesArriveAsStored) {
  // The rowids leave out 4, 7, 8 and 11, so a copy that renumbered the rows would not match. The
  // values are ones that are easily changed on the way: the largest 64-bit integer, an infinity,
  // an empty blob beside an empty text, and a text with a NUL character inside.
  const QString script = QStringLiteral(
      "CREATE TABLE t(x INTEGER);"
      "INSERT INTO t(rowid, x) VALUES (1, '007'), (2, 9223372036854775807), (3, 0.1), (5, 1e999), (6, x'00FF00'),"
      " (9, x''), (10, ''), (12, NULL), (13, -0.0), (14, 'text ' || char(0) || ' tail');"
      "CREATE TABLE w(k TEXT PRIMARY KEY, v ANY) WITHOUT ROWID;"
      "INSERT INTO w VALUES ('b', 1.5), ('a', x'01'), ('c', NULL);"
      "CREATE TABLE s(id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
      "INSERT INTO s(v) VALUES (1), (2), (3), (4); DELETE FROM s WHERE id > 2;"
      "CREATE TABLE g(a INTEGER, b INTEGER GENERATED ALWAYS AS (a * 2), c INTEGER GENERATED ALWAYS AS (a + 1) STORED);"
      "INSERT INTO g(a) VALUES (1), (2);");
  OpenSource(script);
  OpenDest(QString());
  auto service = MakeService({QStringLiteral("t"), QStringLiteral("w"), QStringLiteral("s"), QStringLiteral("g")});
  service->Execute();
  // typeof tells x'' from ''. quote stops at a NUL character, so the length is taken from the blob
  // form, which counts all bytes: 5 + 1 + 5 = 11 for row 14. In row 12 the length is NULL and
  // makes the whole joined value NULL, but the row still counts towards the ten.
  const QString values = QStringLiteral("SELECT rowid || '|' || typeof(x) || '|' || quote(x) || '|' || length(CAST(x AS BLOB)) "
                                        "FROM t ORDER BY rowid");
  EXPECT_EQ(Rows(Dest.get(), values), Rows(Source.get(), values));
  EXPECT_EQ(Rows(Dest.get(), values).size(), 10);
  const QString keyed = QStringLiteral("SELECT k || '|' || typeof(v) || '|' || quote(v) FROM w ORDER BY k");
  EXPECT_EQ(Rows(Dest.get(), keyed), Rows(Source.get(), keyed));
  const QString sequence = QStringLiteral("SELECT name || '|' || seq FROM sqlite_sequence");
  // The source inserted ids 1 to 4 and then deleted 3 and 4. The counter stays at 4, whereas one
  // rebuilt from the two copied rows would stand at 2.
  EXPECT_EQ(Rows(Dest.get(), sequence), QStringList({"s|4"}));
  // The next insert shows the counter at work: it must hand out 5, not reuse the deleted id 3.
  Dest->Execute(QStringLiteral("INSERT INTO s(v) VALUES (5)"));
  EXPECT_EQ(Rows(Dest.get(), "SELECT max(id) FROM s"), QStringList({"5"}));
  // Generated columns cannot be inserted into, so the copy has to leave b and c out and let the
  // destination compute them: a = 2 gives 2|4|3.
  const QString generated = QStringLiteral("SELECT a || '|' || b || '|' || c FROM g ORDER BY a");
  EXPECT_EQ(Rows(Dest.get(), generated), Rows(Source.get(), generated));
}

TEST_F(SQLiteToSQLiteTest, RunFrameWithForeignKeysOffSendsNoPragma) {
  OpenSource(cParentChild);
  OpenDest(QString());
  Dest->Execute(QStringLiteral("PRAGMA foreign_keys = off"));
  DestStatements.clear();
  auto service = MakeService({QStringLiteral("a"), QStringLiteral("b")});
  service->Execute();
  // An ASSERT rather than an EXPECT, because the accesses by index below need these entries to
  // exist.
  ASSERT_GE(DestStatements.size(), 4);
  // The write lock first, then the savepoint; the commit ends it.
  EXPECT_EQ(DestStatements.first().toLower(), QStringLiteral("begin immediate"));
  EXPECT_TRUE(DestStatements.at(1).startsWith("SAVEPOINT", Qt::CaseInsensitive)) << DestStatements.at(1).toStdString();
  EXPECT_TRUE(DestStatements.at(1).contains("quenlor_data_transfer"));
  EXPECT_EQ(DestStatements.last().toLower(), QStringLiteral("commit"));
  EXPECT_TRUE(StatementsWith("PRAGMA").isEmpty());
  EXPECT_EQ(Dest->SavepointCount(), 0);
}

// Runs the same transfer once to success and once to failure, and expects the same outer frame
// both times: enforcement off, transaction, enforcement on again.
TEST_F(SQLiteToSQLiteTest, RunFrameSwitchesForeignKeysAroundSuccessAndFailure) {
  OpenSource(cParentChild);
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    // A table of that name in the destination makes the second CREATE fail.
    OpenDest(fail ? QStringLiteral("CREATE TABLE a(z)") : QString());
    DestStatements.clear();
    auto service = MakeService({QStringLiteral("a"), QStringLiteral("b")});
    TEventRecorder events(service.get());
    if (fail)
      EXPECT_THROW(service->Execute(), Exception);
    else
      service->Execute();
    ASSERT_GE(DestStatements.size(), 3);
    // SQLite ignores a change of foreign_keys inside a transaction. The switch off must therefore
    // come before BEGIN IMMEDIATE, and the switch back on must be the last statement, after the
    // commit or rollback.
    EXPECT_EQ(DestStatements.first().simplified().toLower(), QStringLiteral("pragma foreign_keys = 'off'"));
    EXPECT_EQ(DestStatements.last().simplified().toLower(), QStringLiteral("pragma foreign_keys = 'on'"));
    EXPECT_EQ(DestStatements.at(1).toLower(), QStringLiteral("begin immediate"));
    EXPECT_TRUE(DestStatements.at(2).startsWith("SAVEPOINT", Qt::CaseInsensitive));
    EXPECT_EQ(Dest->Pragmas().GetPragmaByName("foreign_keys")->GetValue(QString()), QStringLiteral("on"));
    EXPECT_EQ(events.Matching("error").size(), fail ? 1 : 0);
    EXPECT_EQ(events.Matching("complete").size(), fail ? 0 : 1);
  }
}

TEST_F(SQLiteToSQLiteTest, ForeignKeysOnInsideTransactionSendNothing) {
  OpenSource(cParentChild);
  OpenDest(QString());
  Dest->BeginTransaction();
  // Clearing after BeginTransaction keeps the caller's own BEGIN out of the list, which must stay
  // empty.
  DestStatements.clear();
  auto service = MakeService({QStringLiteral("a")});
  TEventRecorder events(service.get());
  const QString message = QStringLiteral("Active transaction on destination database, transfer aborted");
  EXPECT_EQ(RaisedMessage([&] { service->Execute(); }), message);
  EXPECT_TRUE(DestStatements.isEmpty()) << DestStatements.join("\n").toStdString();
  // The error is the sole event: the refusal comes before the first progress line, and no
  // completion follows.
  EXPECT_EQ(events.Lines, QStringList({"error: " + message}));
  EXPECT_TRUE(Dest->GetInTransaction());
}

TEST_F(SQLiteToSQLiteTest, FailureHalfwayLeavesDestinationAsBefore) {
  OpenSource(cParentChild + QStringLiteral("CREATE TABLE c(x); INSERT INTO c VALUES (1);"));
  // The four combinations separate two questions: whether a failure is thrown or merely reported,
  // and whether the service rolls back its own transaction or its part of the caller's.
  for (const bool hide : {false, true}) {
    for (const bool callerTransaction : {false, true}) {
      SCOPED_TRACE(QStringLiteral("hide %1, caller's transaction %2").arg(hide).arg(callerTransaction).toStdString());
      OpenDest(QStringLiteral("CREATE TABLE c(y); INSERT INTO c VALUES ('kept');"));
      // Needed for the rounds with a caller's transaction, because with enforcement on the service
      // would refuse to start there and nothing would be rolled back.
      Dest->Execute(QStringLiteral("PRAGMA foreign_keys = off"));
      const QStringList before = Catalog(Dest.get());
      if (callerTransaction)
        Dest->BeginTransaction();
      auto service = MakeService({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
      service->Options()->HideExceptions = hide;
      TEventRecorder events(service.get());
      if (hide)
        EXPECT_NO_THROW(service->Execute());
      else
        EXPECT_THROW(service->Execute(), Exception);
      // The error event is raised once whether or not HideExceptions keeps the exception from the
      // caller.
      EXPECT_EQ(events.Matching("error").size(), 1);
      EXPECT_TRUE(events.Matching("complete").isEmpty());
      // The transaction must be open afterwards exactly when the caller opened it: the service
      // neither ends the caller's nor leaves its own behind.
      EXPECT_EQ(Dest->GetInTransaction(), callerTransaction);
      EXPECT_EQ(Dest->SavepointCount(), 0);
      // Committing makes permanent whatever the failed run left in the caller's transaction, so
      // the checks below would find a leftover table or a lost row.
      if (callerTransaction)
        Dest->Commit();
      EXPECT_EQ(Catalog(Dest.get()), before);
      EXPECT_EQ(Rows(Dest.get(), "SELECT y FROM c"), QStringList({"kept"}));
    }
  }
}

TEST_F(SQLiteToSQLiteTest, AbortRollsBackAndStillCompletes) {
  OpenSource(cParentChild);
  for (const bool callerTransaction : {false, true}) {
    SCOPED_TRACE(callerTransaction);
    OpenDest(QString());
    Dest->Execute(QStringLiteral("PRAGMA foreign_keys = off"));
    if (callerTransaction)
      Dest->BeginTransaction();
    DestStatements.clear();
    auto service = MakeService({QStringLiteral("a"), QStringLiteral("b")});
    TEventRecorder events(service.get());
    // Checks: two before the structure steps, one before the first table's rows, then one per row.
    events.AbortAt = 4;
    // Aborting at check 4 means the first row of the first table: both tables exist by then, so
    // the rollback has real work to undo.
    service->Execute();
    EXPECT_EQ(events.Matching("complete").size(), 1);
    EXPECT_TRUE(events.Matching("error").isEmpty());
    EXPECT_EQ(events.Lines.last(), QStringLiteral("complete"));
    EXPECT_TRUE(events.Lines.contains("progress: 100/100"));
    // The trigger step is skipped after an abort, although the closing progress line and the
    // completion still come.
    EXPECT_TRUE(events.Matching("log: Create triggers").isEmpty());
    if (callerTransaction) {
      // ROLLBACK TO undoes the work but leaves the savepoint open, so a RELEASE has to follow. The
      // caller's transaction survives both.
      EXPECT_TRUE(DestStatements.at(DestStatements.size() - 2).startsWith("ROLLBACK TO", Qt::CaseInsensitive));
      EXPECT_TRUE(DestStatements.last().startsWith("RELEASE", Qt::CaseInsensitive));
      EXPECT_TRUE(Dest->GetInTransaction());
      Dest->Commit();
    } else {
      // Here the service began the transaction itself, so one plain ROLLBACK ends it together with
      // the savepoint.
      EXPECT_EQ(DestStatements.last().trimmed().toUpper(), QStringLiteral("ROLLBACK"));
    }
    EXPECT_TRUE(Catalog(Dest.get()).isEmpty());
  }
}

TEST_F(SQLiteToSQLiteTest, HostileNamesTransferExactly) {
  // Each of the five names holds quote or bracket characters and a complete DELETE FROM t. Put
  // into a statement without proper quoting, a name would either break it or empty the table t.
  const QString schema = QStringLiteral("s\"; DELETE FROM t; --");
  const QString table = QStringLiteral("\"x\" = 0; DELETE FROM t; --");
  const QString column = QStringLiteral("[x]; DELETE FROM t; [y]");
  const QString index = QStringLiteral("i'); DELETE FROM t; --");
  const QString trigger = QStringLiteral("tr]; DELETE FROM t; [");
  MakeFile(QStringLiteral("other.db"),
           QStringLiteral("CREATE TABLE %1(%2 INTEGER PRIMARY KEY AUTOINCREMENT, v);"
                          "CREATE INDEX %3 ON %1(v);"
                          "CREATE TRIGGER %4 AFTER INSERT ON %1 BEGIN SELECT 1; END;"
                          "INSERT INTO %1 VALUES (7, 'seven'), (9, x'09');")
               .arg(QuoteRawIdentifier(table), QuoteRawIdentifier(column), QuoteRawIdentifier(index),
                    QuoteRawIdentifier(trigger)));
  MakeFile(QStringLiteral("other-dest.db"), QString());
  // Both main databases get a table t with one row as a witness. The transferred objects live in
  // the attached schema, so nothing in this run has a reason to touch it.
  const QString victim = QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);");
  OpenSource(victim);
  Source->Attachments().Attach(Path(QStringLiteral("other.db")), schema, QByteArray());
  // The model is refreshed after the attachment and before MakeService looks up the qualified
  // name.
  Model->Refresh();
  OpenDest(victim);
  Dest->Attachments().Attach(Path(QStringLiteral("other-dest.db")), schema, QByteArray());

  auto service = MakeService({QuoteRawQualifiedName(schema, table)});
  service->Execute();
  EXPECT_EQ(Catalog(Dest.get(), schema), Catalog(Source.get(), schema));
  // The script leaves four schema entries: the table, its index, its trigger, and the
  // sqlite_sequence table that AUTOINCREMENT brings with it.
  EXPECT_EQ(Catalog(Dest.get(), schema).size(), 4);
  const QString rows = QStringLiteral("SELECT %1 || '|' || quote(v) FROM %2 ORDER BY 1")
                           .arg(QuoteRawIdentifier(column), QuoteRawQualifiedName(schema, table));
  EXPECT_EQ(Rows(Dest.get(), rows), QStringList({"7|'seven'", "9|X'09'"}));
  // The cast gives both pointers the same type, which the braced list needs in order to deduce
  // one. The count names main.t so that no attached table can answer for it.
  for (TDLSQLiteDatabase* db : {static_cast<TDLSQLiteDatabase*>(Source.get()), Dest.get()})
    EXPECT_EQ(Rows(db, "SELECT count(*) FROM main.t"), QStringList({"1"}));
}

TEST_F(SQLiteToSQLiteTest, TriggersFollowEveryPickedObject) {
  const QString script = QStringLiteral("CREATE TABLE t(a); CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN SELECT 1; END;"
                                        "INSERT INTO t VALUES (1);");
  OpenSource(script);
  // A pick of neither structure nor rows still creates the table's triggers.
  OpenDest(QStringLiteral("CREATE TABLE t(a);"));
  {
    auto service = MakeService({QStringLiteral("t")});
    service->Options()->ObjectOptions()->Items(0)->SetIncludeStructure(false);
    service->Options()->ObjectOptions()->Items(0)->SetIncludeData(false);
    service->Execute();
    EXPECT_EQ(Rows(Dest.get(), "SELECT name FROM sqlite_master WHERE type = 'trigger'"), QStringList({"t_ins"}));
    EXPECT_EQ(Rows(Dest.get(), "SELECT count(*) FROM t"), QStringList({"0"}));
  }
  // Rows only, into a table that has the trigger already: the trigger stays and the log says so.
  {
    // Builds on the block above, which left t empty but with its trigger. Include data stays on,
    // so the single source row arrives.
    auto service = MakeService({QStringLiteral("t")});
    service->Options()->ObjectOptions()->Items(0)->SetIncludeStructure(false);
    TEventRecorder events(service.get());
    service->Execute();
    EXPECT_TRUE(events.Lines.contains("log: Keep existing trigger: t_ins")) << events.Lines.join("\n").toStdString();
    EXPECT_EQ(Rows(Dest.get(), "SELECT count(*) FROM t"), QStringList({"1"}));
  }
}

TEST_F(SQLiteToSQLiteTest, ShellCopyRaisesAfterRollbackOnNameClash) {
  OpenSource(cParentChild);
  OpenDest(QStringLiteral("CREATE TABLE b(other); INSERT INTO b VALUES ('mine');"));
  const QStringList before = Catalog(Dest.get());
  // This call has no event recorder to report through: it throws, and the checks below show that
  // the rollback was finished by then.
  EXPECT_THROW(CopySchemaObjects(Model.get(), Dest.get(), {SourceItem("a"), SourceItem("b")}), Exception);
  EXPECT_EQ(Catalog(Dest.get()), before);
  EXPECT_EQ(Rows(Dest.get(), "SELECT other FROM b"), QStringList({"mine"}));
  EXPECT_FALSE(Dest->GetInTransaction());

  OpenDest(QString());
  // The view is listed before the table it reads, and a before the b it references. The result
  // must equal the source all the same.
  CopySchemaObjects(Model.get(), Dest.get(), {SourceItem("v"), SourceItem("a"), SourceItem("b")});
  EXPECT_EQ(Catalog(Dest.get()), Catalog(Source.get()));
  EXPECT_EQ(Rows(Dest.get(), "SELECT count(*) FROM v"), QStringList({"2"}));
}

} // namespace

namespace {

TEST_F(SQLiteToSQLiteTest, VirtualTablesGetTheirRowsWithTheirStructure) {
  OpenSource(QStringLiteral("CREATE VIRTUAL TABLE f USING fts4(body);"
                            "INSERT INTO f(docid, body) VALUES (3, 'three'), (8, 'eight');"
                            "CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
  OpenDest(QString());
  auto service = MakeService({QStringLiteral("t"), QStringLiteral("f")});
  // Asks for existing rows to be cleared, which adds the "Empty virtual table" line between
  // creating f and filling it.
  service->Options()->EmptyDestination = true;
  TEventRecorder events(service.get());
  service->Execute();
  const QStringList logs = events.Matching("log: ");
  // The first four lines show that f is created, emptied and filled before the ordinary table t is
  // even created.
  EXPECT_EQ(logs.mid(0, 4), QStringList({"log: Create virtual table: f", "log: Empty virtual table: f", "log: Copy data",
                                         "log: Create table: t"}));
  // The rows keep their numbers: a join on them, or an index kept by its content table, finds them.
  const QString rows = QStringLiteral("SELECT docid || body FROM f WHERE f MATCH 'eight OR three' ORDER BY docid");
  // Rows 3 and 8 leave gaps on purpose: with new numbers they would come back as 1three and
  // 2eight.
  EXPECT_EQ(Rows(Dest.get(), rows), QStringList({"3three", "8eight"}));
}

TEST_F(SQLiteToSQLiteTest, AVirtualTablesRowsKeepTheirRowidsOnlyWhereAsked) {
  for (const bool preserve : {true, false}) {
    SCOPED_TRACE(preserve);
    // Clears the previous round before opening new databases, with the model released before the
    // source it was read from.
    Dest.reset();
    Model.reset();
    Source.reset();
    OpenSource(QStringLiteral("CREATE VIRTUAL TABLE notes_fts USING fts5(body);"
                              "INSERT INTO notes_fts(rowid, body) VALUES (10, 'ten'), (20, 'twenty'), (35, 'thirty-five');"));
    OpenDest(QString());
    auto service = MakeService({QStringLiteral("notes_fts")});
    service->Options()->PreserveRowID = preserve;
    service->Execute();
    // Without PreserveRowID the rows keep their order but are numbered afresh: 10, 20, 35 become
    // 1, 2, 3.
    EXPECT_EQ(Rows(Dest.get(), QStringLiteral("SELECT rowid || body FROM notes_fts ORDER BY rowid")),
              preserve ? QStringList({"10ten", "20twenty", "35thirty-five"})
                       : QStringList({"1ten", "2twenty", "3thirty-five"}));
  }
}

} // namespace

namespace {

TEST_F(SQLiteToSQLiteTest, NoObjectsStillSendPropertiesAndProgress) {
  OpenSource(QStringLiteral("CREATE TABLE t(a);"));
  OpenDest(QString());
  Dest->Execute(QStringLiteral("PRAGMA foreign_keys = off"));
  DestStatements.clear();
  auto service = MakeService({});
  service->Options()->IncludeDBProperties = true;
  TEventRecorder events(service.get());
  service->Execute();
  EXPECT_EQ(events.Lines, QStringList({"progress: 0/0", "progress: 100/100", "complete"}));
  QStringList pragmas;
  for (const QString& sql : DestStatements)
    if (sql.startsWith("PRAGMA", Qt::CaseInsensitive))
      pragmas.append(sql.section(u'=', 0, 0).simplified().toLower());
  EXPECT_EQ(pragmas, QStringList({"pragma auto_vacuum", "pragma encoding", "pragma page_size"}));
}

} // namespace

namespace {

// A contentless full-text table keeps its text only in its index, which the engine does not let a
// connection write: the copy says that its rows stay behind instead of reporting them copied.
TEST_F(SQLiteToSQLiteTest, AContentlessFullTextTableArrivesEmptyAndTheLogSaysSo) {
  // Tables c and q write the empty content option in two ways, with different quotes, spacing and
  // position. The table ext names docs as its content, so its text can be read back and it must
  // not be listed.
  OpenSource(QStringLiteral("CREATE VIRTUAL TABLE c USING fts5(x, content='');"
                            "CREATE VIRTUAL TABLE q USING fts5(x, content = \"\", y);"
                            "CREATE VIRTUAL TABLE kept USING fts5(x);"
                            "CREATE TABLE docs(x); CREATE VIRTUAL TABLE ext USING fts5(x, content='docs');"
                            "INSERT INTO c VALUES ('red fox'); INSERT INTO kept VALUES ('blue whale');"));
  Model->Refresh();
  EXPECT_EQ(ContentlessTables({SourceItem(QStringLiteral("c")), SourceItem(QStringLiteral("q")),
                               SourceItem(QStringLiteral("kept")), SourceItem(QStringLiteral("ext"))}),
            QStringList({"c", "q"}));
  OpenDest(QString());
  auto service = MakeService({QStringLiteral("c"), QStringLiteral("kept")});
  TEventRecorder events(service.get());
  service->Execute();
  EXPECT_TRUE(events.Lines.contains(
      QStringLiteral("log: Rows not copied, the text of a contentless full-text index cannot be read back: c")))
      << qPrintable(events.Lines.join(u'\n'));
  // A separate connection sees committed data only, so these checks also prove that the run was
  // committed.
  auto second = OpenSecond();
  EXPECT_EQ(Rows(second.get(), "SELECT count(*) FROM sqlite_master WHERE name = 'c'"), QStringList({"1"}));
  // The search goes through the full-text index, so it shows that the row of kept was indexed in
  // the destination as well as stored.
  EXPECT_EQ(Rows(second.get(), "SELECT rowid FROM kept WHERE kept MATCH 'whale'"), QStringList({"1"}));
}

// Objects of an attached database the destination lacks arrive in its own; one that would meet
// another picked object of the same name there stops the run before anything is written.
TEST_F(SQLiteToSQLiteTest, TwoPickedObjectsForOneDestinationNameStopTheRun) {
  // The name notes exists in the main database and in small, while inbox exists in small alone.
  // The destination has no database called small, so both picks named notes would land in its main
  // one.
  MakeFile(QStringLiteral("small.db"), QStringLiteral("CREATE TABLE notes(m); INSERT INTO notes VALUES ('attached');"
                                                     "CREATE TABLE inbox(m); INSERT INTO inbox VALUES ('hi');"));
  OpenSource(QStringLiteral("CREATE TABLE notes(n); INSERT INTO notes VALUES ('own');"));
  Source->Attachments().Attach(Path(QStringLiteral("small.db")), QStringLiteral("small"), QByteArray());
  Model->Refresh();
  OpenDest(QString());
  const QString message =
      RaisedMessage([&] {
    MakeService({QStringLiteral("notes"), QuoteRawQualifiedName(QStringLiteral("small"), QStringLiteral("notes"))})
        ->Execute();
  });
  EXPECT_TRUE(message.contains(QStringLiteral("small")) && message.contains(QStringLiteral("would both arrive as")))
      << qPrintable(message);
  // Read through another connection, the catalog is empty: not even the first of the two tables
  // was created.
  EXPECT_EQ(Catalog(OpenSecond().get()), QStringList());
  // The same kind of pick without a clash goes through, and inbox ends up beside notes in the
  // destination's main database.
  MakeService({QStringLiteral("notes"), QuoteRawQualifiedName(QStringLiteral("small"), QStringLiteral("inbox"))})
      ->Execute();
  EXPECT_EQ(Rows(OpenSecond().get(), "SELECT (SELECT n FROM notes) || ' ' || (SELECT m FROM inbox)"),
            QStringList({"own hi"}));
}

// The tree's copy lists what the copies would name that the destination lacks, and on request
// leaves exactly that out.
TEST_F(SQLiteToSQLiteTest, ACopyFindsTriggersAndKeysNamingTablesLeftBehind) {
  // The triggers cover the ways a table can be named: quoted after INSERT OR REPLACE, in a list
  // after FROM, and as the trigger's own table. In c_del the words IS DISTINCT FROM are followed
  // by a column, which must not be taken for a table.
  OpenSource(QStringLiteral(
      "CREATE TABLE audit(x); CREATE TABLE parent(id INTEGER PRIMARY KEY); CREATE TABLE log(y);"
      "CREATE TABLE child(id INTEGER PRIMARY KEY, p REFERENCES parent, q REFERENCES child);"
      "CREATE TRIGGER c_ins AFTER INSERT ON child BEGIN INSERT OR REPLACE INTO \"audit\" VALUES (new.id); END;"
      "CREATE TRIGGER c_upd AFTER UPDATE OF p ON child BEGIN UPDATE child SET q = (SELECT max(y) FROM log, other); END;"
      "CREATE TRIGGER c_del AFTER DELETE ON child BEGIN SELECT 1 WHERE old.p IS DISTINCT FROM old.q; END;"
      "CREATE TRIGGER c_own AFTER UPDATE ON child BEGIN DELETE FROM child WHERE id = old.q; END;"
      "INSERT INTO parent VALUES (1); INSERT INTO child VALUES (1, 1, NULL);"));
  Model->Refresh();
  // The destination has LOG in capitals. SQLite compares table names without regard to case, so
  // the log that c_upd reads counts as present and other remains as its missing name.
  OpenDest(QStringLiteral("CREATE TABLE LOG(z);"));
  const QList<QObject*> items = {SourceItem(QStringLiteral("child"))};
  QStringList found;
  for (const TMissingReference& reference : FindMissingReferences(Dest.get(), items))
    found.append(reference.Kind + u' ' + reference.Name + u' ' + reference.Missing);
  // The key q and the trigger c_own refer to child itself, which is being copied, so neither is
  // reported.
  EXPECT_EQ(found, QStringList({"foreign key p parent", "trigger c_ins audit", "trigger c_upd other"}));
  // Picking parent and audit as well settles two of the three findings. The one left is c_upd,
  // whose table other exists on neither side.
  EXPECT_EQ(FindMissingReferences(Dest.get(), {SourceItem(QStringLiteral("child")), SourceItem(QStringLiteral("parent")),
                                               SourceItem(QStringLiteral("audit"))})
                .size(),
            1);

  // The final false asks for the findings to be left out: c_ins, c_upd and the key on p do not
  // arrive, while the rest of child does.
  CopySchemaObjects(Model.get(), Dest.get(), items, false);
  auto second = OpenSecond();
  EXPECT_EQ(Rows(second.get(), "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type ="
                               " 'trigger' ORDER BY name)"),
            QStringList({"c_del c_own"}));
  EXPECT_EQ(Rows(second.get(), "SELECT group_concat(\"table\", ' ') FROM pragma_foreign_key_list('child')"),
            QStringList({"child"}));
  // Dropping the key to parent does not drop the row that used it, though parent itself was not
  // copied.
  EXPECT_EQ(Rows(second.get(), "SELECT count(*) FROM child"), QStringList({"1"}));
  // The source's items keep everything.
  EXPECT_EQ(qobject_cast<TSQLiteTableInfo*>(SourceItem(QStringLiteral("child")))->Triggers()->Count(), 4);
}

} // namespace
