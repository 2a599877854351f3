/*
 * Creates real SQLite files in a temporary directory, changes their schema with plain SQL and
 * checks what the connection and its Schema() object then report. SetUp gives every test a fresh
 * FDb holding a table t with two rows, and Open makes further databases of the same shape. Names
 * travel in two forms: raw text goes through QuoteRawIdentifier before it is pasted into SQL,
 * while table names handed to the schema calls are written as SQL would write them, quoted if
 * needed. The row count of t doubles as a check that no name was run as a statement.
 */
#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "DbCommon.TypeMapping.h"
#include "System.ScopeGuard.h"
#include "TestEngine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A name that ends its quotes and runs a second statement wherever it is pasted into SQL unquoted.
const QString cHostile = QStringLiteral(R"("x" = 0; DELETE FROM t; --")");

// GoogleTest builds a new fixture object for each test, so tables, temporary objects and attached
// files made by one test are gone in the next.
class SQLiteSchemaTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a null
    // FDb.
    ASSERT_TRUE(FDir.isValid());
    FDb = Open(Engine(), QStringLiteral("test.db"));
  }

  // The caller owns the connection. It comes back reconnected, with t(a, b) holding (1, 2) and (3,
  // 4), which is why later checks expect a count of 2 for an untouched t.
  std::unique_ptr<TDLSQLiteDatabase> Open(TSQLite3Driver* driver, const QString& name) {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(driver);
    db->SetFileName(FDir.filePath(name));
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    db->Execute(QStringLiteral("create table t(a, b)"));
    db->Execute(QStringLiteral("insert into t values (1, 2), (3, 4)"));
    // The attached-database list is rebuilt at connect, which CreateDatabase skips.
    db->SetConnected(false);
    db->SetConnected(true);
    return db;
  }

  // When marks is given it is filled in step with the returned names, one flag for each, true for
  // a virtual table.
  QStringList Tables(const QString& schema, bool system = false, bool shadow = false, bool qualify = false,
                     QList<bool>* marks = nullptr) {
    QStringList names;
    FDb->Schema().GetTableNames(schema, names, system, shadow, qualify, marks);
    return names;
  }

  // Takes the raw name and quotes it itself, so "[t]" counts the table whose name includes the
  // brackets, not t. The result is text, hence the comparisons with "2" and "1".
  QString Count(const QString& table) {
    return FDb->GetStringValue(QStringLiteral("select count(*) from %1").arg(QuoteRawIdentifier(table)));
  }

  // Declared before FDb so that it is destroyed after it: the connection closes its file before
  // the directory is removed.
  QTemporaryDir FDir;
  std::unique_ptr<TDLSQLiteDatabase> FDb;
};

TEST_F(SQLiteSchemaTest, TableListsPutPlainTablesFirstAndHideShadowTables) {
  // Beta is created first and starts with a capital on purpose. Sorting by character code would
  // also put it first, as 'B' comes before 'a'; the expected list has alpha ahead of it, so
  // sorting must ignore case.
  FDb->Execute(QStringLiteral("create table Beta(x)"));
  FDb->Execute(QStringLiteral("create table alpha(x)"));
  FDb->Execute(QStringLiteral("create virtual table f using fts5(body)"));
  // Both virtual table modules create ordinary tables of their own to store their data: five f_
  // tables for fts5 and three r_ tables for rtree. These are the shadow tables listed below.
  FDb->Execute(QStringLiteral("create virtual table r using rtree(id, x0, x1)"));
  FDb->Execute(QStringLiteral("create table f_data_copy(x)")); // not a shadow table: its base is no fts table
  FDb->Execute(QStringLiteral("create view v as select * from t"));
  FDb->Execute(QStringLiteral("create index ti on t(a)"));
  FDb->Execute(QStringLiteral("create trigger tt after insert on t begin select 1; end"));
  FDb->Execute(QStringLiteral("create temp table tmp(x)"));

  QList<bool> marks;
  EXPECT_EQ(Tables("main", false, false, false, &marks), QStringList({"alpha", "Beta", "f_data_copy", "t", "f", "r"}));
  // Four plain tables, then the two virtual ones. The flags have to follow the sorted order, not
  // the order of creation.
  EXPECT_EQ(marks, QList<bool>({false, false, false, false, true, true}));

  const QStringList withShadow = Tables("main", false, true);
  for (const char* shadow : {"f_config", "f_content", "f_data", "f_docsize", "f_idx", "r_node", "r_parent", "r_rowid"})
    EXPECT_TRUE(withShadow.contains(QLatin1String(shadow))) << shadow;
  EXPECT_EQ(withShadow.indexOf("t") + 1, withShadow.indexOf("f")); // shadow tables sort with the virtual ones

  const QStringList system = Tables("main", true);
  ASSERT_GE(system.size(), 2);
  // Only the first two places are fixed; other system tables may follow them.
  EXPECT_EQ(system.mid(0, 2), QStringList({"sqlite_master", "sqlite_temp_master"}));

  // Attached schemas are qualified, temporary objects live under temp.
  auto other = Open(Engine(), QStringLiteral("other.db"));
  // Closes the second connection before its file is attached, so FDb alone has it open from here
  // on.
  other.reset();
  FDb->Execute(QStringLiteral("attach database '%1' as aux").arg(FDir.filePath(QStringLiteral("other.db"))));
  QStringList all;
  // This overload takes no schema and walks all of them. Names from main stay bare, while those
  // from temp and aux carry their schema as a prefix.
  FDb->Schema().GetTableNames(all, false);
  EXPECT_TRUE(all.contains("temp.tmp"));
  EXPECT_TRUE(all.contains("aux.t"));
  EXPECT_TRUE(all.contains("alpha"));
  EXPECT_FALSE(all.contains("f_data"));
  EXPECT_TRUE(FDb->TableExists("temp.tmp"));
  // A bare name is looked up in main only, and tmp exists only in temp.
  EXPECT_FALSE(FDb->TableExists("tmp"));
  EXPECT_TRUE(FDb->TableExists("aux.t"));
  // An unknown schema is not an error: the existence check answers false and the list stays empty.
  EXPECT_FALSE(FDb->TableExists("nowhere.t"));
  EXPECT_TRUE(Tables("nowhere").isEmpty());

  QStringList views, indexes, triggers, tableIndexes, tableTriggers;
  FDb->Schema().GetViewNames(views);
  FDb->Schema().GetIndexNames(indexes, false);
  FDb->Schema().GetTriggerNames(triggers);
  FDb->Schema().GetIndexNames(QStringLiteral("t"), tableIndexes);
  // The trigger was created on t but is asked for as T, so the table name has to match without
  // regard to case.
  FDb->Schema().GetTriggerNames(QStringLiteral("T"), tableTriggers);
  EXPECT_EQ(views, QStringList({"v"}));
  EXPECT_EQ(indexes, QStringList({"ti"}));
  EXPECT_EQ(triggers, QStringList({"tt"}));
  EXPECT_EQ(tableIndexes, QStringList({"ti"}));
  EXPECT_EQ(tableTriggers, QStringList({"tt"}));

  // Kinds.
  QString module;
  EXPECT_TRUE(FDb->Schema().IsVirtualTable("f", module));
  EXPECT_EQ(module, QStringLiteral("fts5"));
  EXPECT_TRUE(FDb->Schema().IsFtsVirtualTable("f"));
  EXPECT_TRUE(FDb->Schema().IsFtsShadowTable("F_DATA"));
  EXPECT_FALSE(FDb->Schema().IsFtsShadowTable("f_data_copy"));
  EXPECT_FALSE(FDb->Schema().IsFtsShadowTable("f_segdir")); // fts3 and fts4 only
  EXPECT_TRUE(FDb->Schema().IsRtreeShadowTable("r_node"));
  EXPECT_FALSE(FDb->Schema().IsVirtualTable("t"));
  EXPECT_FALSE(FDb->Schema().CanModifyTable("f_idx"));
  // No AUTOINCREMENT table was created, so SQLite has not made sqlite_sequence here. The refusal
  // therefore cannot depend on the table being present.
  EXPECT_FALSE(FDb->Schema().CanModifyTable("sqlite_sequence"));
  EXPECT_TRUE(FDb->Schema().CanModifyTable("t"));
  EXPECT_TRUE(FDb->Schema().ViewExists("V"));
  EXPECT_FALSE(FDb->Schema().ViewExists("t"));
  EXPECT_TRUE(FDb->Schema().ObjectExists("t"));
  // ObjectExists is stricter than TableExists: it compares case exactly and does not split off a
  // schema prefix, so "main.t" is taken as a whole name and not found.
  EXPECT_FALSE(FDb->Schema().ObjectExists("T"));
  EXPECT_FALSE(FDb->Schema().ObjectExists("main.t"));
  EXPECT_TRUE(FDb->Schema().IsTemporaryTable("temp.tmp"));
  // The name alpha is taken and alpha1 is free, so the first number already fits.
  EXPECT_EQ(FDb->Schema().GetUniqueTableName(QString(), "alpha"), QStringLiteral("alpha1"));
  FDb->Execute(QStringLiteral("create table work1(x)"));
  // A number is added even though no table is called plain work. In main work1 exists, so the
  // answer is work2; aux has no work1, so there the same base gives work1.
  EXPECT_EQ(FDb->Schema().GetUniqueTableName(QStringLiteral("main"), "work"), QStringLiteral("work2"));
  EXPECT_EQ(FDb->Schema().GetUniqueTableName(QStringLiteral("aux"), "work"), QStringLiteral("work1"));
}

TEST_F(SQLiteSchemaTest, TemporaryTriggersCountForTheSchemaTheyName) {
  // The trigger is stored in the temp schema although its table is in main. A search through
  // main's triggers alone would miss it.
  FDb->Execute(QStringLiteral("create temp trigger tq after insert on main.t begin select 1; end"));
  FDb->Execute(QStringLiteral("create temp table tmp(x)"));
  FDb->Execute(QStringLiteral("create temp trigger tr after insert on tmp begin select 1; end"));
  QStringList onMain, onTemp;
  // The bare t means main.t, so tq is found and tr, which watches temp.tmp, is left out.
  FDb->Schema().GetTemporaryTriggerNames(QStringLiteral("t"), onMain);
  FDb->Schema().GetTemporaryTriggerNames(QStringLiteral("temp.tmp"), onTemp);
  EXPECT_EQ(onMain, QStringList({"tq"}));
  EXPECT_EQ(onTemp, QStringList({"tr"}));
  EXPECT_TRUE(FDb->Schema().IsTempTrigger("tq"));
  EXPECT_FALSE(FDb->Schema().IsTempTrigger("t"));
  // Only the end of the text is compared, because SQLite rewrites the opening words of a CREATE
  // statement when it stores it.
  EXPECT_TRUE(
      FDb->Schema().GetTriggerDDL(QString(), QStringLiteral("tr"), true).endsWith("tr after insert on tmp begin select 1; end"));
  // Without the last flag the temporary trigger is not found, and the result is an empty text, not
  // an exception.
  EXPECT_TRUE(FDb->Schema().GetTriggerDDL(QString(), QStringLiteral("tr"), false).isEmpty());
}

TEST_F(SQLiteSchemaTest, NamesAreComparedExactlyNeverAsPatterns) {
  // In a LIKE pattern "_" stands for any one character and "%" for any run of them, so a_b would
  // match axb if names were compared that way. The checks below rule this out while still ignoring
  // case.
  FDb->Execute(QStringLiteral("create table axb(x)"));
  EXPECT_TRUE(FDb->TableExists("axb"));
  EXPECT_TRUE(FDb->TableExists("AXB"));
  EXPECT_FALSE(FDb->TableExists("a_b"));
  EXPECT_FALSE(FDb->TableExists("%"));
  EXPECT_TRUE(FDb->Schema().GetObjectDDL(QString(), "a_b").isEmpty());
  EXPECT_TRUE(FDb->TableExists("sqlite_master"));
  EXPECT_FALSE(FDb->TableExists("main.sqlite_master"));

  // A table literally named [t] beside the table t: each is itself everywhere.
  FDb->Execute(QStringLiteral("create table %1(y)").arg(QuoteRawIdentifier("[t]")));
  FDb->Execute(QStringLiteral("insert into %1 values (9)").arg(QuoteRawIdentifier("[t]")));
  const QStringList names = Tables("main");
  ASSERT_TRUE(names.contains(QStringLiteral("\"[t]\""))) << qPrintable(names.join(','));
  ASSERT_TRUE(names.contains(QStringLiteral("t")));
  TFieldRecordArray fields;
  FDb->Schema().GetFields(QStringLiteral("\"[t]\""), fields);
  ASSERT_EQ(fields.size(), 1);
  EXPECT_EQ(fields[0].FieldName, QStringLiteral("y"));
  // In double quotes the brackets belong to the name, giving the table with column y. Without them
  // the brackets are themselves the quotes, so the next call reaches t with columns a and b.
  EXPECT_TRUE(FDb->Schema().GetObjectDDL(QString(), QStringLiteral("\"[t]\"")).contains("(y)"));
  EXPECT_TRUE(FDb->Schema().GetObjectDDL(QString(), QStringLiteral("[t]")).contains("(a, b)"));
  FDb->DropTable(QStringLiteral("\"[t]\""));
  // Dropping the table named [t] must leave t and its two rows alone. Unquoting the name twice
  // would have dropped t instead.
  EXPECT_EQ(Count("t"), QStringLiteral("2"));
  EXPECT_FALSE(FDb->TableExists(QStringLiteral("\"[t]\"")));
  FDb->Execute(QStringLiteral("create table %1(y)").arg(QuoteRawIdentifier("[t]")));
  FDb->Execute(QStringLiteral("insert into %1 values (9)").arg(QuoteRawIdentifier("[t]")));
  // The reverse case: here the brackets are quotes, so t goes and the table named [t] keeps its
  // single row.
  FDb->DropTable(QStringLiteral("[t]"));
  EXPECT_EQ(Count("[t]"), QStringLiteral("1"));
  EXPECT_FALSE(FDb->TableExists(QStringLiteral("t")));

  // An unqualified name means main, even beside a temporary table of that name.
  FDb->Execute(QStringLiteral("create table u(x)"));
  FDb->Execute(QStringLiteral("create temp table u(x)"));
  // SQLite resolves a bare name to the temp schema first, so a plain "drop table u" would remove
  // the temporary table. DropTable has to aim at main for the checks below to hold.
  FDb->DropTable(QStringLiteral("u"));
  EXPECT_TRUE(FDb->TableExists(QStringLiteral("temp.u")));
  EXPECT_FALSE(FDb->TableExists(QStringLiteral("u")));
}

TEST_F(SQLiteSchemaTest, HostileNamesStayNames) {
  const QString table = QuoteRawIdentifier(cHostile);
  // The same name serves as table and key column, so both positions are covered. The second
  // column's name is built against the other kind of quotes: its apostrophe and parenthesis would
  // close a string argument it was pasted into.
  FDb->Execute(QStringLiteral("create table %1(%1 integer primary key, %2 text)")
                   .arg(table, QuoteRawIdentifier(QStringLiteral("c'); DROP TABLE t; --"))));
  FDb->Execute(QStringLiteral("create unique index %1 on %2(%3)")
                   .arg(QuoteRawIdentifier(cHostile + "i"), table, QuoteRawIdentifier("c'); DROP TABLE t; --")));
  FDb->Execute(QStringLiteral("insert into %1 values (5, 'five')").arg(table));

  const QStringList names = Tables("main");
  // This is the form in which table lists return the name and in which the schema calls accept it.
  // Field and index names, by contrast, come back raw in the checks below.
  const QString listed = QuoteRawIdentifierIfNeeded(cHostile);
  ASSERT_TRUE(names.contains(listed)) << qPrintable(names.join(','));
  EXPECT_TRUE(FDb->TableExists(listed));

  TFieldRecordArray fields;
  FDb->Schema().GetFields(listed, fields);
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0].FieldName, cHostile);
  EXPECT_EQ(fields[1].FieldName, QStringLiteral("c'); DROP TABLE t; --"));

  TIndexRecordArray indexes;
  FDb->Schema().GetIndexes(listed, indexes);
  // SQLite keeps no index for an integer primary key, yet the key is reported as the first record;
  // the created unique index is the second.
  ASSERT_EQ(indexes.size(), 2);
  EXPECT_EQ(indexes[0].Options, TIndexOptions(ixPrimary | ixUnique));
  EXPECT_EQ(indexes[1].IndexName, cHostile + "i");
  QStringList indexFields;
  FDb->Schema().GetIndexFields(listed, cHostile + "i", indexFields);
  EXPECT_EQ(indexFields, QStringList({"c'); DROP TABLE t; --"}));
  TIndexDefs defs;
  FDb->Schema().UpdateIndexDefs(listed, defs);
  ASSERT_EQ(defs.size(), 2);
  EXPECT_EQ(defs[0].Fields, cHostile);

  const QString select = FDb->Schema().GetSelectSQL(listed, nullptr);
  const auto rows = FDb->GetRecordSet(select);
  ASSERT_EQ(rows->GetRecordCount(), 1);
  // Reading the value by its raw column name shows that the generated select named the real table
  // and column and returned the inserted row.
  EXPECT_EQ(rows->GetValueByName(0, QStringLiteral("c'); DROP TABLE t; --")), QStringLiteral("five"));
  QStringList chosen({QStringLiteral("c'); DROP TABLE t; --")});
  EXPECT_EQ(FDb->GetRecordSet(FDb->Schema().GetSelectSQL(listed, &chosen))->GetRecordCount(), 1);

  FDb->DropTable(listed);
  EXPECT_FALSE(FDb->TableExists(listed));
  // Had the table name run as SQL, its DELETE would have left 0 rows here; had the column name
  // run, t would be gone and the query would fail.
  EXPECT_EQ(Count("t"), QStringLiteral("2"));
}

TEST_F(SQLiteSchemaTest, HostileNamesStayNamesUnderDoubleQuotesToo) {
  const QString saved = IdentifierQuoteChars;
  // The quote characters are global to the process. Restoring them on scope exit also covers an
  // early return from a failed ASSERT, which would otherwise leave later tests with double quotes.
  auto restore = ScopeExit([&] { IdentifierQuoteChars = saved; });
  SetQuoteChars(qcDoubleQuotes);
  // Must come after SetQuoteChars, since the quoted form depends on it. Now the name contains the
  // quote character itself, so each one inside has to be doubled: "x" at its start becomes """x""
  // in the SQL.
  const QString table = QuoteRawIdentifier(cHostile);
  FDb->Execute(QStringLiteral("create table %1(%1)").arg(table));
  FDb->Execute(QStringLiteral("insert into %1 values (1)").arg(table));
  const QString listed = QuoteRawIdentifierIfNeeded(cHostile);
  ASSERT_TRUE(Tables("main").contains(listed));
  TFieldRecordArray fields;
  FDb->Schema().GetFields(listed, fields);
  ASSERT_EQ(fields.size(), 1);
  EXPECT_EQ(fields[0].FieldName, cHostile);
  EXPECT_EQ(FDb->GetRecordSet(FDb->Schema().GetSelectSQL(listed, nullptr))->GetRecordCount(), 1);
  FDb->DropTable(listed);
  EXPECT_FALSE(FDb->TableExists(listed));
  EXPECT_EQ(Count("t"), QStringLiteral("2"));
}

TEST_F(SQLiteSchemaTest, KeysRowIdsAndIndexes) {
  FDb->Execute(QStringLiteral("create table ip(id integer primary key, n)"));
  FDb->Execute(QStringLiteral("create table tp(code text primary key, n)"));
  // The key lists a before b while the table declares b first, so key order and column order can
  // be told apart below.
  FDb->Execute(QStringLiteral("create table two(b text, a integer, primary key (a, b))"));
  // A real column called oid hides SQLite's alias of that name for the row id, leaving rowid and
  // _rowid_ to reach it.
  FDb->Execute(QStringLiteral("create table hasoid(oid, n)"));
  FDb->Execute(QStringLiteral("create table wr(k text primary key, n) without rowid"));
  FDb->Execute(QStringLiteral("create index tp_n on tp(n)"));
  FDb->Execute(QStringLiteral("create view v as select * from ip"));

  const auto rowIds = [&](const QString& table) {
    QStringList names;
    FDb->Schema().GetRowIDFields(table, names);
    return names;
  };
  EXPECT_EQ(rowIds("ip"), QStringList({"rowid", "_rowid_", "oid"}));
  EXPECT_EQ(rowIds("hasoid"), QStringList({"rowid", "_rowid_"}));
  // A table created without rowid has none of the three aliases, and neither does a view.
  EXPECT_TRUE(rowIds("wr").isEmpty());
  EXPECT_TRUE(rowIds("v").isEmpty());
  EXPECT_FALSE(FDb->Schema().IsRowIDField("wr", "rowid"));
  EXPECT_TRUE(FDb->Schema().IsRowIDField("hasoid", "ROWID"));
  EXPECT_FALSE(FDb->Schema().IsRowIDField("hasoid", "oid"));
  // The alias looks redundant but matters: for a table with an integer primary key SQLite may name
  // the bare rowid column after the key, here id.
  EXPECT_EQ(FDb->Schema().GetSelectSQL("ip", nullptr), "select rowid as rowid, * from " + QuoteRawIdentifier("ip"));

  TIndexRecordArray records;
  TIndexDefs defs;
  FDb->Schema().GetIndexes("ip", records);
  ASSERT_EQ(records.size(), 1);
  // The integer primary key is the row id itself and has no index in the file, so its record has
  // an empty name but still counts as primary and unique.
  EXPECT_TRUE(records[0].IndexName.isEmpty());
  FDb->Schema().UpdateIndexDefs("ip", defs);
  ASSERT_EQ(defs.size(), 1);
  EXPECT_EQ(defs[0].Fields, QStringLiteral("id"));
  EXPECT_EQ(defs[0].Options, TIndexOptions(ixPrimary | ixUnique));

  FDb->Schema().GetIndexes("tp", records);
  // The array still held the record of ip. A size of 2, not 3, shows that GetIndexes replaces what
  // was there; UpdateIndexDefs is held to the same below.
  ASSERT_EQ(records.size(), 2);
  // A text primary key does need an index, and SQLite creates and names it itself.
  EXPECT_EQ(records[0].IndexName, QStringLiteral("sqlite_autoindex_tp_1"));
  EXPECT_EQ(records[0].Options, TIndexOptions(ixPrimary | ixUnique));
  EXPECT_EQ(records[1].IndexName, QStringLiteral("tp_n"));
  EXPECT_EQ(records[1].Options, TIndexOptions());
  FDb->Schema().UpdateIndexDefs("tp", defs);
  ASSERT_EQ(defs.size(), 2);
  for (const TIndexDef& def : defs) {
    // Found by name, so the position of the definition in the list is left open.
    if (def.Name == QStringLiteral("sqlite_autoindex_tp_1")) {
      EXPECT_EQ(def.Options, TIndexOptions(ixPrimary | ixUnique));
    }
  }

  QStringList key;
  // An empty index name asks for the primary key. The fields come in key order, a then b, not in
  // the order of the table's columns.
  FDb->Schema().GetIndexFields("two", QString(), key);
  EXPECT_EQ(key, QStringList({"a", "b"}));
  FDb->Schema().GetIndexes("two", records);
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].IndexName, QStringLiteral("sqlite_autoindex_two_1"));
  QStringList created;
  // This overload lists only indexes made by CREATE INDEX and leaves out the automatic one that
  // the record overload returned for the same table.
  FDb->Schema().GetIndexes("tp", created);
  EXPECT_EQ(created, QStringList({"tp_n"}));
  QStringList none;
  FDb->Schema().GetIndexFields("tp", QStringLiteral("missing"), none);
  EXPECT_TRUE(none.isEmpty());
}

TEST_F(SQLiteSchemaTest, DeclaredTypesBecomeFieldDefinitions) {
  FDb->Execute(QStringLiteral("create table typed(v varchar(30) not null default 'x', m text, d decimal(10,2), "
                              "g guid, x integer)"));
  TFieldRecordArray fields;
  FDb->Schema().GetFields("typed", fields);
  ASSERT_EQ(fields.size(), 5);
  EXPECT_EQ(fields[0].FullSQLType, QStringLiteral("varchar(30)"));
  EXPECT_EQ(fields[0].SQLType, QStringLiteral("varchar"));
  EXPECT_EQ(fields[0].Size, 30);
  // A type without a second number in its parentheses gets -1, which keeps "no scale" distinct
  // from a scale of 0.
  EXPECT_EQ(fields[0].Scale, -1);
  EXPECT_TRUE(fields[0].Required);
  // The default is kept as SQL text, with its quotes, not as the bare value x.
  EXPECT_EQ(fields[0].DefaultValue, QStringLiteral("'x'"));
  EXPECT_EQ(fields[2].DataType, ftFloat);
  EXPECT_EQ(fields[2].Scale, 2);

  // The query selects x twice to force a name clash and ends with an expression, which belongs to
  // no table column.
  auto handle = FDb->CreateSQLHandle(QStringLiteral("select v, m, d, g, x, x, v || m as e from typed"));
  FDb->Prepare(handle.get());
  TSQLiteFieldDefs defs;
  FDb->Schema().InitializeFieldDefs(handle.get(), defs);
  ASSERT_EQ(defs.size(), 7);
  EXPECT_EQ(defs[0].DataType, ftWideString);
  EXPECT_EQ(defs[0].Size, 30);
  EXPECT_EQ(defs[1].DataType, ftWideMemo);
  EXPECT_EQ(defs[2].DataType, ftFloat);
  EXPECT_EQ(defs[2].FullSQLType, QStringLiteral("decimal(10,2)"));
  EXPECT_EQ(defs[2].SQLType, QStringLiteral("decimal"));
  EXPECT_EQ(defs[2].Precision, 10);
  EXPECT_EQ(defs[2].Scale, 2);
  EXPECT_EQ(defs[3].DataType, ftGuid);
  EXPECT_EQ(defs[3].Size, 38);
  EXPECT_EQ(defs[4].Name, QStringLiteral("x"));
  // Field names must be unique within the result, so the second x gets a suffix, while
  // OriginalFieldName keeps the name the query gave it.
  EXPECT_EQ(defs[5].Name, QStringLiteral("x_1"));
  EXPECT_EQ(defs[5].OriginalFieldName, QStringLiteral("x"));
  EXPECT_EQ(defs[6].DataType, ftWideMemo); // an expression has no declared type

  // Read as a table: NOT NULL carries over, a computed column is read-only.
  FDb->Schema().InitializeFieldDefs(handle.get(), defs, QStringLiteral("typed"));
  EXPECT_TRUE(defs[0].Required);
  EXPECT_FALSE(defs[0].ReadOnly);
  EXPECT_FALSE(defs[1].Required);
  EXPECT_TRUE(defs[5].ReadOnly); // x_1 is no column of the table
  EXPECT_TRUE(defs[6].ReadOnly);

  QHash<QString, QString> declared;
  FDb->Schema().GetDeclaredTypes(handle.get(), declared);
  EXPECT_EQ(declared.value("d"), QStringLiteral("decimal(10,2)"));
  // Passes whether e is stored with an empty type or is absent, as value() returns an empty string
  // for a missing key.
  EXPECT_EQ(declared.value("e"), QString());

  TFieldRecordArray fromSQL;
  FDb->Schema().GetFieldsFromSQL(QStringLiteral("select x as y, y from (select 1 as x, 2 as y)"), fromSQL);
  ASSERT_EQ(fromSQL.size(), 2);
  // Both result columns are called y, the first through its alias, so the second is renamed just
  // as in a prepared statement.
  EXPECT_EQ(fromSQL[1].FieldName, QStringLiteral("y_1"));
  QStringList names;
  FDb->Schema().GetFieldNamesFromTable("typed", names);
  EXPECT_EQ(names, QStringList({"v", "m", "d", "g", "x"}));
  EXPECT_EQ(FDb->Schema().DataTypeToSQLStr(ftWideString, 20, 0), QStringLiteral("CHAR(20)"));
}

TEST_F(SQLiteSchemaTest, StrictAndWithoutRowIdOnBothEngines) {
  FDb->Execute(QStringLiteral("create table s(a integer) strict"));
  FDb->Execute(QStringLiteral("create table w(a text primary key) without rowid"));
  EXPECT_TRUE(FDb->Schema().IsStrict("s"));
  EXPECT_FALSE(FDb->Schema().IsWithoutRowID("s"));
  EXPECT_TRUE(FDb->Schema().IsWithoutRowID("w"));
  EXPECT_FALSE(FDb->Schema().IsStrict("w"));
  // A table that does not exist answers false, not with an exception.
  EXPECT_FALSE(FDb->Schema().IsStrict("missing"));

  // Repeats the checks on a database opened through the other driver. Open has already created t
  // there, which is why the list below holds t as well as w.
  auto keyed = Open(KeyEngine(), QStringLiteral("keyed.db"));
  keyed->Execute(QStringLiteral("create table w(a text primary key) without rowid"));
  EXPECT_TRUE(keyed->Schema().IsWithoutRowID("w"));
  EXPECT_FALSE(keyed->Schema().IsStrict("w"));
  EXPECT_FALSE(keyed->Schema().IsStrict("t"));
  QStringList names;
  keyed->Schema().GetTableNames(names, false);
  EXPECT_EQ(names, QStringList({"t", "w"}));
  TIndexRecordArray records;
  keyed->Schema().GetIndexes("w", records);
  ASSERT_EQ(records.size(), 1);
  // Even without a row id the primary key is reported as an index, with the same two options as
  // for an ordinary table.
  EXPECT_EQ(records[0].Options, TIndexOptions(ixPrimary | ixUnique));
}

TEST_F(SQLiteSchemaTest, ClosedConnections) {
  FDb->SetConnected(false);
  // The table is still in the file; the answer is false only because the connection is closed.
  // Existence checks and lists treat that as finding nothing.
  EXPECT_FALSE(FDb->TableExists("t"));
  EXPECT_FALSE(FDb->Schema().ViewExists("v"));
  QStringList names;
  FDb->Schema().GetTableNames(names, false);
  EXPECT_TRUE(names.isEmpty());
  // On an open connection an unknown object gives an empty text, so raising here keeps a closed
  // connection from being mistaken for a missing object.
  EXPECT_THROW(FDb->Schema().GetObjectDDL(QString(), "t"), ESQLiteException);
  TFieldRecordArray fields;
  EXPECT_THROW(FDb->Schema().GetFields("t", fields), ESQLiteException);
}

} // namespace
