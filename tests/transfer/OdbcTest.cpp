/*
 * Checks reading through ODBC and the copy of ODBC tables into SQLite, first on plain values and
 * names without a driver, then through the SQLite3 and PostgreSQL drivers. A typical import case
 * runs a script on the source, opens it with Connect, which also fills the metadata model, opens a
 * destination, and hands both to a service from MakeImport. After Execute the rows and catalog of
 * the destination are compared with known text or with what psql prints for the same tables.
 * PostgreSQL cases share one server for the test program, so each drops and recreates a schema of
 * its own and is skipped when no server can run. The order matters: source tables must exist
 * before Connect, and the destination must be open before MakeImport takes its pointer.
 */
#include "OdbcDatabase.h"
#include "OdbcMetadata.h"
#include "OdbcConnectionString.h"
#include "Data.QuoteTools.h"
#include "OdbcToSQLiteDb.h"
#include "DbCommon.TypeMapping.h"
#include "OdbcFixtures.h"
#include "SQLiteRowEditor.h"
#include "TransferFixtures.h"

#include <QProcess>

namespace {

// The ODBC SQL types the cases name (the driver manager's header is not for these tests).
enum {
  SQL_NUMERIC = 2, SQL_DECIMAL = 3, SQL_TYPE_TIMESTAMP = 93, SQL_BIGINT = -5, SQL_LONGVARBINARY = -4, SQL_BIT = -7,
  SQL_WCHAR = -8, SQL_WVARCHAR = -9, SQL_GUID = -11
};

// ---- Without a driver ------------------------------------------------------------------------------

TEST(OdbcValues, TypesMapByTheirOdbcTypeAndDecimalsByPrecisionAndScale) {
  // The decimal rows mark the boundaries: 18 digits with scale 2 gives ftBCD, but 28 digits, or 10
  // digits with scale 6, gives ftFMTBcd. With AllowBCD off the same 18 and 2 becomes ftFloat. The
  // number -150 has to end as ftUnknown rather than be taken for some other type.
  struct Case {
    int SQLType, Precision, Scale;
    bool AllowBCD;
    TFieldType Expected;
  } cases[] = {
      {SQL_DECIMAL, 18, 2, true, ftBCD},        {SQL_NUMERIC, 28, 2, true, ftFMTBcd},
      {SQL_DECIMAL, 10, 6, true, ftFMTBcd},     {SQL_NUMERIC, 18, 2, false, ftFloat},
      {SQL_WCHAR, 10, 0, true, ftFixedWideChar}, {SQL_WVARCHAR, 10, 0, true, ftWideString},
      {SQL_BIGINT, 19, 0, true, ftLargeint},    {SQL_TYPE_TIMESTAMP, 26, 6, true, ftDateTime},
      {SQL_LONGVARBINARY, 0, 0, true, ftBlob},  {SQL_BIT, 1, 0, true, ftBoolean},
      {-150, 0, 0, true, ftUnknown},            {SQL_GUID, 36, 0, true, ftGuid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OdbcTypeToFieldType(c.SQLType, c.Precision, c.Scale, c.AllowBCD), c.Expected) << c.SQLType;
}

TEST(OdbcValues, DecimalsKeepEveryDigit) {
  // A number becomes an integer or a double where that form loses no digit, otherwise it stays
  // text. 9223372036854775808 is one above the largest 64-bit integer, so it is text, while its
  // negative still fits. 1234567890.123456 has 16 significant digits, one more than a double is
  // sure to keep. Trailing zeros after the point go in all three forms, so 42.0000000000 counts as
  // the integer 42.
  struct Case {
    const char* Text;
    TOdbcValueKind Kind;
    const char* Shown; // the integer, the double as the engine would show it, or the text
  } cases[] = {
      {"42.0000000000", TOdbcValueKind::Integer, "42"},
      {"-9223372036854775808", TOdbcValueKind::Integer, "-9223372036854775808"},
      {"9223372036854775808", TOdbcValueKind::Text, "9223372036854775808"},
      {"1.2500", TOdbcValueKind::Float, "1.25"},
      {"0.1", TOdbcValueKind::Float, "0.1"},
      {"12345678901234567890.1234567890", TOdbcValueKind::Text, "12345678901234567890.123456789"},
      {"1234567890.123456", TOdbcValueKind::Text, "1234567890.123456"},
      {"NaN", TOdbcValueKind::Text, "NaN"},
  };
  for (const Case& c : cases) {
    const TDecimalValue value = DecimalValue(QString::fromLatin1(c.Text));
    // Compared as int so that a mismatch prints as two readable numbers.
    EXPECT_EQ(int(value.Kind), int(c.Kind)) << c.Text;
    // Fifteen significant digits are what a double gives back unchanged from decimal text, so 0.1
    // shows as 0.1 and not with the binary remainder behind it.
    const QString shown = value.Kind == TOdbcValueKind::Integer ? QString::number(value.Integer)
                          : value.Kind == TOdbcValueKind::Float ? QString::number(value.Float, 'g', 15)
                                                               : value.Text;
    EXPECT_EQ(shown, QString::fromLatin1(c.Shown)) << c.Text;
  }
}

TEST(OdbcValues, PasswordsAreMaskedWhereverTheyStand) {
  // In the braced value a semicolon is part of the password and }} stands for one closing brace,
  // so the value runs up to the last brace; cutting at the first semicolon would leave b}}c}
  // readable. The key keeps its spelling and case, and the mask has six stars whether the password
  // had one character or three, so its length does not show.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"DRIVER={SQLite3};PWD=abc;Database=x", "DRIVER={SQLite3};PWD=******;Database=x"},
      {"Password={a;b}}c};UID=u", "Password=******;UID=u"},
      {"pwd=1", "pwd=******"},
      {"DSN=x;UID=u", "DSN=x;UID=u"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(odbc::MaskConnectionPassword(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out)) << c.In;
}

TEST(OdbcValues, TableNamesAreQuotedWithTheClosingQuoteDoubled) {
  // Quoting needs no connection. A new database object starts with double quotes.
  TOdbcDatabase database;
  EXPECT_EQ(database.QuoteOdbcTableName({"dbo", "Orders"}), QStringLiteral("\"dbo\".\"Orders\""));
  // An empty schema adds neither quotes nor a dot. The inner double quote is doubled, while the
  // bracket stays as it is because it does not close this kind of quoting.
  EXPECT_EQ(database.QuoteOdbcTableName({"", "a\"b]"}), QStringLiteral("\"a\"\"b]\""));
  // Each call moves on to the next pair: double quotes, brackets, backticks, then double quotes
  // again.
  database.NextQuoteChars();
  // Now the bracket is the closing character, so the name ends in three of them: two for the one
  // in the name and one that closes it.
  EXPECT_EQ(database.QuoteOdbcTableName({"", "a\"b]"}), QStringLiteral("[a\"b]]]"));
  database.NextQuoteChars();
  EXPECT_EQ(database.QuoteChars(), QStringLiteral("``"));
  database.NextQuoteChars();
  EXPECT_EQ(database.QuoteChars(), QStringLiteral("\"\""));
}

// ---- With a driver ---------------------------------------------------------------------------------

class OdbcTest : public TransferTest {
protected:
  static void SetUpTestSuite() {
    // This static function hides the one of the base class, so the base setup has to be called by
    // name. The driver file must be in place before the first connection of the suite looks up a
    // driver.
    TransferTest::SetUpTestSuite();
    TOdbcTestConfig::Instance();
  }

  // A SQLite file made by Script, reached through the "SQLite3" driver.
  QString SQLiteSource(const QString& Script) {
    MakeFile(QStringLiteral("odbc-source.db"), Script);
    return QStringLiteral("DRIVER={SQLite3};Database=%1").arg(Path(QStringLiteral("odbc-source.db")));
  }
  // Answers null instead of skipping by itself, because GTEST_SKIP leaves just the function it
  // stands in and the test body would run on. The reason is kept for REQUIRE_PG.
  TPgServer* Pg() {
    QString reason;
    TPgServer* server = TPgServer::Get(&reason);
    if (!server)
      FSkipReason = QStringLiteral("PostgreSQL server not available: ") + reason;
    return server;
  }
  // Opens the source and builds a new model over it. Calling it again replaces both objects, so a
  // table item taken from the earlier model must be looked up again with Table.
  void Connect(const QString& ConnectionString) {
    Source = std::make_unique<TOdbcDatabase>();
    Source->Connection()->SetConnectionString(ConnectionString);
    Source->SetConnected(true);
    SourceModel = std::make_unique<TOdbcMetadata>();
    // The mappings and the database are set first because Refresh is what reads the tables.
    SourceModel->SetTypeMappings(&SQLiteDefaultTypeMappings());
    SourceModel->SetDatabase(Source.get());
    SourceModel->Refresh();
  }
  // The server's tables made by Script, read through its driver, and the destination made by DestScript.
  void PrepareImport(TPgServer* Server, const QString& Script, const QString& DestScript = QString()) {
    // An ASSERT here ends this helper but not the test that called it, which is why callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE. The script runs before Connect so that the first
    // Refresh already sees its tables.
    ASSERT_TRUE(Server->Run(Script));
    Connect(Server->ConnectionString());
    OpenDest(DestScript);
  }
  // The comparison is case-sensitive and ignores the schema: items and ITEMS are two answers, and
  // of two tables with the same name in different schemas the first in the list is returned. Null
  // means that no table has the name.
  TOdbcTableInfo* Table(const QString& Name) {
    for (int i = 0; i < SourceModel->Tables()->Count(); ++i)
      if (UnquoteIdentifier(SourceModel->Tables()->Items(i)->TableName()) == Name)
        return qobject_cast<TOdbcTableInfo*>(SourceModel->Tables()->Items(i));
    return nullptr;
  }
  QStringList TableNames() {
    QStringList names;
    for (int i = 0; i < SourceModel->Tables()->Count(); ++i)
      names.append(UnquoteIdentifier(SourceModel->Tables()->Items(i)->TableName()));
    // Sorted, so the expected lists do not depend on the order in which a driver reports tables.
    // Capitals come before small letters.
    names.sort();
    return names;
  }
  // Columns stay in the model's order, so a comparison also checks their positions. A column reads
  // like "code CHAR(20) NOT NULL".
  static QStringList FieldsOf(const TBaseTableInfo* Table) {
    QStringList fields;
    for (int i = 0; i < Table->Fields()->Count(); ++i) {
      const TBaseFieldInfo* f = Table->Fields()->Items(i);
      fields.append(f->FieldName() + u' ' + f->FullSQLType() + (f->NotNull() ? QStringLiteral(" NOT NULL") : QString()));
    }
    return fields;
  }
  // The indexes are sorted for a stable comparison, but the columns within an index keep their
  // order, since (code, region) and (region, code) are different indexes.
  static QStringList IndexesOf(const TBaseTableInfo* Table) {
    QStringList indexes;
    for (int i = 0; i < Table->Indexes()->Count(); ++i) {
      const TBaseIndexInfo* index = Table->Indexes()->Items(i);
      QStringList columns;
      for (int j = 0; j < index->IndexFields()->Count(); ++j)
        columns.append(index->IndexFields()->Items(j)->FieldName() + u' ' + index->IndexFields()->Items(j)->SortOrder());
      // All three texts go into one arg call, which fills the places in a single pass; with
      // chained calls, a percent sign and digit in an index name could be taken for a place to
      // fill.
      indexes.append(QStringLiteral("%1%2(%3)")
                         .arg(index->Options().testFlag(ixUnique) ? QStringLiteral("unique ") : QString(),
                              index->IndexName(), columns.join(QStringLiteral(", "))));
    }
    indexes.sort();
    return indexes;
  }
  // A service into Dest over the source model, the named tables chosen.
  std::unique_ptr<TOdbcToSQLiteDb> MakeImport(const QStringList& Names) {
    // The service works on the fixture's model and destination through plain pointers, so both
    // must outlive it. Callers change options on the returned service before Execute. A name that
    // Table does not find is reported as a failure here, but the option is still added with a null
    // source.
    auto service = std::make_unique<TOdbcToSQLiteDb>();
    service->InitGlobalOptions();
    service->SetSourceMetadata(SourceModel.get());
    service->SetDestDatabase(Dest.get());
    for (const QString& name : Names) {
      auto option = std::make_unique<TObjectOption>();
      option->SetSource(Table(name));
      EXPECT_NE(option->Source(), nullptr) << name.toStdString();
      // The list takes the option over, hence release.
      service->Options()->ObjectOptions()->Add(option.release());
    }
    return service;
  }

  // Declared before SourceModel because members are destroyed in reverse order: the model holds a
  // pointer to this database and has to go first.
  std::unique_ptr<TOdbcDatabase> Source;
  std::unique_ptr<TOdbcMetadata> SourceModel;
  // Set by Pg when there is no server, and read by REQUIRE_PG.
  QString FSkipReason;
};

// Declares the variable in the test body itself, so it cannot be wrapped in a block of its own.
// GTEST_SKIP returns from the function, and the test continues past this point with a server that
// is not null.
#define REQUIRE_PG(server)                                                                                             \
  TPgServer* server = Pg();                                                                                            \
  if (!server)                                                                                                         \
  GTEST_SKIP() << FSkipReason.toStdString()


TEST_F(OdbcTest, SQLiteDriverSchema) {
  // The AUTOINCREMENT table is there for its side effect: SQLite then creates sqlite_sequence, the
  // system table looked for at the end of this case.
  Connect(SQLiteSource(QStringLiteral(
      "CREATE TABLE orders(id INTEGER PRIMARY KEY, code VARCHAR(20) NOT NULL, note VARCHAR(9000), amount NUMERIC(12,2),"
      " region INTEGER, placed DATE);"
      "CREATE UNIQUE INDEX ix_code_region ON orders(code, region);"
      "CREATE INDEX ix_placed ON orders(placed DESC);"
      "CREATE TABLE gone(x); CREATE TABLE counted(id INTEGER PRIMARY KEY AUTOINCREMENT);"
      "INSERT INTO counted DEFAULT VALUES;")));
  // sqlite_sequence is already in the file, so its absence here shows that system tables are left
  // out by default.
  EXPECT_EQ(TableNames(), QStringList({"counted", "gone", "orders"}));
  TOdbcTableInfo* orders = Table(QStringLiteral("orders"));
  ASSERT_NE(orders, nullptr);
  // VARCHAR(20) keeps its length, while VARCHAR(9000) arrives as CHAR without one. NUMERIC(12,2)
  // becomes FLOAT, as 12 digits fit a double.
  EXPECT_EQ(FieldsOf(orders), QStringList({"id INTEGER", "code CHAR(20) NOT NULL", "note CHAR", "amount FLOAT",
                                           "region INTEGER", "placed DATE"}));
  // Tested with contains, which leaves room for other indexes the driver may report.
  const QStringList indexes = IndexesOf(orders);
  EXPECT_TRUE(indexes.contains(QStringLiteral("unique ix_code_region(code ASC, region ASC)"))) << indexes.join(u'\n').toStdString();
  // This driver reports every index column as ascending; the direction is checked with PostgreSQL.
  EXPECT_TRUE(indexes.contains(QStringLiteral("ix_placed(placed ASC)"))) << indexes.join(u'\n').toStdString();

  Dest.reset();
  // A connection of its own drops the table behind the back of the ODBC source, and is closed
  // before Refresh reads the schema again.
  TDLSQLiteDatabase editor;
  editor.SetSQLite3Driver(Engine());
  editor.SetFileName(Path(QStringLiteral("odbc-source.db")));
  editor.SetConnected(true);
  editor.Execute(QStringLiteral("DROP TABLE gone"));
  editor.SetConnected(false);
  SourceModel->Refresh();
  EXPECT_EQ(TableNames(), QStringList({"counted", "orders"}));
  // The pointer itself is compared: an import option refers to its source table by pointer, so
  // Refresh must update surviving items and not replace them.
  EXPECT_EQ(Table(QStringLiteral("orders")), orders) << "a table still there keeps its item";
  SourceModel->SetIncludeSystemTables(true);
  SourceModel->Refresh();
  // With the switch on, a system table is listed among Tables as well as counted in SystemTables.
  EXPECT_EQ(TableNames(), QStringList({"counted", "orders", "sqlite_sequence"}));
  EXPECT_EQ(SourceModel->SystemTables()->Count(), 1);
}

TEST_F(OdbcTest, PostgreSQLDriverSchema) {
  REQUIRE_PG(pg);
  ASSERT_TRUE(pg->Run(QStringLiteral(
      "DROP SCHEMA IF EXISTS sch CASCADE; CREATE SCHEMA sch;"
      "CREATE TABLE sch.orders(region integer, code varchar(20) NOT NULL, id integer PRIMARY KEY, note varchar(9000),"
      " amount numeric(12,2), big numeric(30,10), placed date);"
      "CREATE UNIQUE INDEX ix_code_region ON sch.orders(code, region);"
      "CREATE INDEX ix_placed ON sch.orders(placed DESC);"
      "CREATE TABLE sch.gone(x integer);")));
  Connect(pg->ConnectionString());
  // Tested with contains because the server is shared and may still hold tables from the schemas
  // of other cases.
  EXPECT_TRUE(TableNames().contains(QStringLiteral("orders")));
  EXPECT_FALSE(TableNames().contains(QStringLiteral("pg_class"))) << "system tables stay out";
  TOdbcTableInfo* orders = Table(QStringLiteral("orders"));
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->TableSchema(), QStringLiteral("sch"));
  // The id column is NOT NULL without saying so in the script, since a PostgreSQL primary key
  // implies it. The two decimals part here: numeric(12,2) becomes FLOAT, while numeric(30,10) has
  // more digits than a double holds and becomes TEXT.
  EXPECT_EQ(FieldsOf(orders), QStringList({"region INTEGER", "code CHAR(20) NOT NULL", "id INTEGER NOT NULL",
                                           "note CHAR", "amount FLOAT", "big TEXT", "placed DATE"}));
  // The index PostgreSQL makes for the primary key is listed under its own name, orders_pkey, and
  // the descending order of ix_placed survives.
  EXPECT_EQ(IndexesOf(orders), QStringList({"ix_placed(placed DESC)", "unique ix_code_region(code ASC, region ASC)",
                                            "unique orders_pkey(id ASC)"}));

  ASSERT_TRUE(pg->Run(QStringLiteral("DROP TABLE sch.gone;")));
  SourceModel->Refresh();
  EXPECT_FALSE(TableNames().contains(QStringLiteral("gone")));
  EXPECT_EQ(Table(QStringLiteral("orders")), orders) << "a table still there keeps its item";

  // The driver lists the catalog only when asked to, as plain tables.
  Connect(pg->ConnectionString() + QStringLiteral(";ShowSystemTables=1"));
  // The driver now reports pg_class like an ordinary table, so it is the model that has to
  // recognise it as a system table and hold it back.
  EXPECT_FALSE(TableNames().contains(QStringLiteral("pg_class")));
  SourceModel->SetIncludeSystemTables(true);
  SourceModel->Refresh();
  EXPECT_TRUE(TableNames().contains(QStringLiteral("pg_class")));
  EXPECT_TRUE(TableNames().contains(QStringLiteral("orders")));

}

// Every value of three tables of 100,000 rows, compared as text on both sides.
TEST_F(OdbcTest, PostgreSQLTablesImportWithEveryValue) {
  REQUIRE_PG(pg);
  // The values are chosen to show a loss. Row 1 has b = 9223372036854775806, which a double would
  // round, n = 1.25 and ts = 2024-01-01 00:01:00.001001, down to the microsecond. Row 3 has n =
  // 12345678901234567893.123456789, too long for a 64-bit integer or a double. In every seventh
  // row all columns but id are NULL.
  QString fill = QStringLiteral("DROP SCHEMA IF EXISTS big CASCADE; CREATE SCHEMA big;");
  // QString::arg has no escape for a percent sign, so the SQL writes its modulo operator as %% and
  // the replace after arg turns it back into one.
  for (int t = 1; t <= 3; ++t)
    fill += QStringLiteral(
                "CREATE TABLE big.t%1(id integer NOT NULL, b bigint, n numeric(30,10), r real, ts timestamp, d date,"
                " f boolean, s text, y bytea);"
                "INSERT INTO big.t%1 SELECT i, 9223372036854775807 - i,"
                " CASE i %% 3 WHEN 0 THEN 12345678901234567890.1234567890 + i WHEN 1 THEN i * 1.25 ELSE -i END,"
                " (i %% 1000) * 0.25 + 0.1, timestamp '2024-01-01' + i * interval '1 minute' + (i * 1001) * interval"
                " '1 microsecond', date '2000-01-01' + i, i %% 2 = 0, 'Zürich ✓ 😀 ' || i || ' t%1',"
                " decode(md5(i::text), 'hex') FROM generate_series(1, 100000) i;"
                "UPDATE big.t%1 SET b = NULL, n = NULL, r = NULL, ts = NULL, d = NULL, f = NULL, s = NULL, y = NULL"
                " WHERE id %% 7 = 0;")
                .arg(t)
                .replace(QStringLiteral("%%"), QStringLiteral("%"));
  ASSERT_NO_FATAL_FAILURE(PrepareImport(pg, fill));
  auto service = MakeImport({"t1", "t2", "t3"});
  TEventRecorder events(service.get());
  service->Execute();
  // Progress counts tables, not rows: one event before the first table and one after each of the
  // three.
  EXPECT_EQ(events.Matching(QStringLiteral("progress")),
            QStringList({"progress: 0/3", "progress: 1/3", "progress: 2/3", "progress: 3/3"}));
  EXPECT_EQ(events.Matching(QStringLiteral("error")), QStringList());
  // The source declares id NOT NULL, but the copy carries no NOT NULL on its columns.
  EXPECT_EQ(Rows(Dest.get(), "SELECT count(*) FROM pragma_table_info('t1') WHERE \"notnull\""), QStringList({"0"}));
  EXPECT_TRUE(events.Lines.contains(QStringLiteral("table: t1 100000/100000")));
  for (const char* table : {"t1", "t2", "t3"}) {
    // The query shapes values the way the copy stores them: trim_scale drops the trailing zeros of
    // a decimal, a boolean becomes 1 or 0, and bytes become lower-case hex. NULL is spelled out as
    // a word so that it cannot pass for an empty text.
    const QStringList expected = pg->Query(
        QStringLiteral("SELECT id, coalesce(b::text, 'NULL'), coalesce(trim_scale(n)::text, 'NULL'),"
                       " coalesce(r::text, 'NULL'), coalesce(ts::text, 'NULL'), coalesce(d::text, 'NULL'),"
                       " coalesce(f::int::text, 'NULL'), coalesce(s, 'NULL'), coalesce(encode(y, 'hex'), 'NULL')"
                       " FROM big.%1 ORDER BY id")
            .arg(QLatin1String(table)));
    // Joins the columns with the same bar that psql puts between fields. Each column needs its
    // coalesce, because in SQLite one NULL operand makes the whole joined text NULL.
    const QStringList actual = Rows(
        Dest.get(), QStringLiteral("SELECT id || '|' || coalesce(b, 'NULL') || '|' || coalesce(n, 'NULL') || '|' ||"
                                   " coalesce(r, 'NULL') || '|' || coalesce(ts, 'NULL') || '|' || coalesce(d, 'NULL')"
                                   " || '|' || coalesce(f, 'NULL') || '|' || coalesce(s, 'NULL') || '|' ||"
                                   " CASE WHEN y IS NULL THEN 'NULL' ELSE lower(hex(y)) END FROM %1 ORDER BY id")
                        .arg(QLatin1String(table)));
    // Both sizes are asserted first, since the loop below uses one index for both lists.
    ASSERT_EQ(actual.size(), 100000) << table;
    ASSERT_EQ(expected.size(), 100000) << table;
    // Stops after five differences per table, so that a fault touching all rows does not print
    // 100,000 of them.
    int differences = 0;
    for (qsizetype i = 0; i < actual.size() && differences < 5; ++i)
      if (actual.at(i) != expected.at(i)) {
        ++differences;
        ADD_FAILURE() << table << " row " << i << "\n  source " << expected.at(i).toStdString() << "\n  copy   "
                      << actual.at(i).toStdString();
      }
  }
  // Row 1 holds n = 1.25, which alone would fit a double, yet it is stored as text because the
  // numeric(30,10) column is created as TEXT.
  EXPECT_EQ(Rows(Dest.get(), "SELECT typeof(b) || typeof(n) || typeof(r) FROM t1 WHERE id = 1"),
            QStringList({"integertextreal"}));
}

// Values longer than the buffers of a block are read whole, on any row of the block.
TEST_F(OdbcTest, LongValuesArriveWholeAmongShortOnes) {
  REQUIRE_PG(pg);
  // Long values come at different intervals, so they meet short ones and NULLs in changing
  // combinations; row 60 has all of them at once. In row 5 the text s is 3005 times three
  // characters, 9015 in all. The varchar(4) value has three characters but four UTF-16 units and
  // eight UTF-8 bytes, so a buffer sized by counting characters as bytes would cut it. In row 6
  // the number n has 121 digits.
  ASSERT_NO_FATAL_FAILURE(PrepareImport(
      pg,
      QStringLiteral(
          "DROP SCHEMA IF EXISTS longv CASCADE; CREATE SCHEMA longv;"
          "CREATE TABLE longv.t(id integer, s text, v varchar(4), y bytea, n numeric);"
          "INSERT INTO longv.t SELECT i, CASE WHEN i % 5 = 0 THEN repeat('😀ab', 3000 + i) ELSE 'x' || i END,"
          " CASE WHEN i % 3 = 0 THEN 'éé😀' END, CASE WHEN i % 4 = 0 THEN decode(repeat('00ff', 9000 + i), 'hex') END,"
          " CASE WHEN i % 6 = 0 THEN 10::numeric ^ 120 + i END FROM generate_series(1, 700) i;")));
  MakeImport({"t"})->Execute();
  // psql prints NULL as nothing, so the SQLite side below turns NULL into an empty text. Both
  // databases count length in characters for text and in bytes for binary values.
  const QStringList expected = pg->Query(QStringLiteral(
      "SELECT id, length(s), s, v, length(y), encode(y, 'hex'), trim_scale(n) FROM longv.t ORDER BY id"));
  const QStringList actual = Rows(Dest.get(), "SELECT id || '|' || coalesce(length(s), '') || '|' || coalesce(s, '') || '|' ||"
                                              " coalesce(v, '') || '|' || coalesce(length(y), '') || '|' ||"
                                              " coalesce(lower(hex(y)), '') || '|' || coalesce(n, '') FROM t ORDER BY id");
  ASSERT_EQ(actual.size(), 700);
  ASSERT_EQ(expected.size(), 700);
  // Stops at the first difference, as a single row can run to tens of thousands of characters. The
  // ids start at 1, hence i + 1.
  for (qsizetype i = 0; i < actual.size(); ++i)
    ASSERT_EQ(actual.at(i), expected.at(i)) << "row " << i + 1;
}

// Names with quotes, brackets and SQL in them are read and created as exactly those names.
TEST_F(OdbcTest, HostileNamesAreReadAndCreatedExactly) {
  REQUIRE_PG(pg);
  // The second name contains a complete DELETE FROM t, with quotes that would end a carelessly
  // quoted identifier. A table t with one row therefore waits on both sides: if the name were run
  // as SQL anywhere, one of them would lose its row.
  ASSERT_NO_FATAL_FAILURE(PrepareImport(
      pg,
      QStringLiteral("DROP SCHEMA IF EXISTS odd CASCADE; CREATE SCHEMA odd;"
                     "CREATE TABLE odd.\"a\"\"b]\"(\"c\"\"1\" integer); INSERT INTO odd.\"a\"\"b]\" VALUES (1), (2);"
                     "CREATE TABLE odd.\"\"\"x\"\" = 0; DELETE FROM t; --\"\"\"(v text); INSERT INTO odd.\"\"\"x\"\" = "
                     "0; DELETE FROM t; --\"\"\" VALUES ('z');"
                     "CREATE TABLE odd.t(id integer); INSERT INTO odd.t VALUES (7);"),
      QStringLiteral("CREATE TABLE t(id integer); INSERT INTO t VALUES (8);")));
  const QString quoteName = QStringLiteral("a\"b]");
  const QString sqlName = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");
  auto service = MakeImport({quoteName, sqlName});
  service->Execute();
  // In SQLite's byte order the name starting with a double quote comes first, then a, then t.
  EXPECT_EQ(Rows(Dest.get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            QStringList({sqlName, quoteName, "t"}));
  EXPECT_EQ(Rows(Dest.get(), "SELECT group_concat(\"c\"\"1\") FROM \"a\"\"b]\""), QStringList({"1,2"}));
  // Both row counts must still be 1. The source's own t was not among the chosen tables, so its
  // row 7 must not turn up here either.
  EXPECT_EQ(Rows(Dest.get(), "SELECT count(*) FROM t"), QStringList({"1"}));
  EXPECT_EQ(pg->Query(QStringLiteral("SELECT count(*) FROM odd.t")), QStringList({"1"}));
}

TEST_F(OdbcTest, TwoTablesForOneDestinationStopBeforeAnythingIsSent) {
  REQUIRE_PG(pg);
  // PostgreSQL keeps items and ITEMS apart, but SQLite ignores the case of table names, so both
  // would land in the same destination table.
  ASSERT_NO_FATAL_FAILURE(
      PrepareImport(pg, QStringLiteral("DROP SCHEMA IF EXISTS s1 CASCADE; DROP SCHEMA IF EXISTS s2 CASCADE;"
                                       "CREATE SCHEMA s1; CREATE SCHEMA s2;"
                                       "CREATE TABLE s1.items(id integer); CREATE TABLE s2.\"ITEMS\"(id integer);")));
  // Cleared after the destination is open, so that what is recorded from here on comes from the
  // import.
  DestStatements.clear();
  auto service = MakeImport({"items", "ITEMS"});
  TEventRecorder events(service.get());
  const QString message = RaisedMessage([&] { service->Execute(); });
  // The message gives both names with their schema, without which the two could hardly be told
  // apart.
  EXPECT_TRUE(message.contains(QStringLiteral("s1.items")) && message.contains(QStringLiteral("s2.ITEMS")))
      << message.toStdString();
  EXPECT_EQ(events.Matching(QStringLiteral("error")).size(), 1);
  // The clash is found before the first statement goes out, so there is nothing to undo in the
  // destination.
  EXPECT_EQ(DestStatements, QStringList());
}

TEST_F(OdbcTest, DboPrefixAndIndexPrefixAlsoOnASecondRun) {
  // SQLite does not enforce the length in VARCHAR(10), so the note can hold 6001 characters: one
  // letter and the 6000 hex digits of 3000 zero bytes. The import must not cut it to the declared
  // length.
  Connect(SQLiteSource(QStringLiteral("CREATE TABLE Orders(id INTEGER, placed DATE, note VARCHAR(10)); CREATE INDEX"
                                      " IX_Date ON Orders(placed); INSERT INTO Orders VALUES (1, '2024-01-02',"
                                      " 'ä' || hex(zeroblob(3000)));")));
  OpenDest(QString());
  auto service = MakeImport({"Orders"});
  service->Options()->RemoveDBOPrefix = true;
  service->Options()->PrefixIndexName = true;
  // Lets the second pass of the loop replace the table that the first one created.
  service->Options()->DropDestination = true;
  auto* dest = qobject_cast<TOdbcTableInfo*>(service->Options()->ObjectOptions()->Items(0)->Dest());
  // The prefix is removed whatever its case, so both names lead to Orders and the second run must
  // leave the same catalog as the first.
  for (const char* name : {"DBO.Orders", "dbo.Orders"}) {
    dest->SetTableName(QString::fromLatin1(name));
    service->Execute();
    EXPECT_EQ(Catalog(Dest.get()), QStringList({"index|Orders_IX_Date|Orders", "table|Orders|Orders"})) << name;
    // The expected text is 1, 2024-01-02, 6001 and the first two characters of the note, joined
    // without separators.
    EXPECT_EQ(Rows(Dest.get(), "SELECT id || placed || length(note) || substr(note, 1, 2) FROM Orders"),
              QStringList({"12024-01-026001ä0"}));
  }
  // The prefix is added while the index is created and is not written back to the model; otherwise
  // a second run would give Orders_Orders_IX_Date.
  EXPECT_EQ(dest->Indexes()->Items(0)->IndexName(), QStringLiteral("IX_Date"));
  // With the option off, dbo. stays as part of the table name, while brackets around a name are
  // still removed.
  service->Options()->RemoveDBOPrefix = false;
  EXPECT_EQ(service->DestinationName(QStringLiteral("dbo.Orders")), QStringLiteral("dbo.Orders"));
  EXPECT_EQ(service->DestinationName(QStringLiteral("[Orders]")), QStringLiteral("Orders"));
}

TEST_F(OdbcTest, TransactionLevelsAndAFailureMidwayLeaveThingsAsBefore) {
  // Makes 300 rows in which row 150 repeats the id of row 1, so that a unique column in the
  // destination refuses it halfway.
  Connect(SQLiteSource(QStringLiteral("CREATE TABLE src(id INTEGER);"
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                                      " INSERT INTO src SELECT CASE WHEN i = 150 THEN 1 ELSE i END FROM n;")));
  TOdbcConnection* connection = Source->Connection();
  connection->BeginTrans();
  connection->CommitTrans();
  // One commit more than there were begins: the level must stay at 0 and not go negative, or later
  // transactions would be counted wrongly.
  connection->CommitTrans();
  EXPECT_EQ(connection->TransactionLevel(), 0);
  EXPECT_FALSE(Source->GetInTransaction());

  OpenDest(QStringLiteral("CREATE TABLE src(id INTEGER UNIQUE); INSERT INTO src VALUES (-1);"));
  auto service = MakeImport({"src"});
  // Without the structure the import fills the existing table, whose UNIQUE column is what makes
  // row 150 fail.
  service->Options()->ObjectOptions()->Items(0)->SetIncludeStructure(false);
  TEventRecorder events(service.get());
  const QString message = RaisedMessage([&] { service->Execute(); });
  EXPECT_TRUE(message.contains(QStringLiteral("UNIQUE"))) << message.toStdString();
  EXPECT_EQ(events.Matching(QStringLiteral("error")).size(), 1);
  // The 149 rows already inserted are rolled back, and the row that was there before the import
  // remains.
  EXPECT_EQ(Rows(Dest.get(), "SELECT group_concat(id) FROM src"), QStringList({"-1"}));
  EXPECT_TRUE(events.Lines.contains(QStringLiteral("table: src 149/149")));
}

TEST_F(OdbcTest, FieldsAreViewsOfTheCurrentRowAndFeedTheConnectionsInsert) {
  Connect(SQLiteSource(QStringLiteral("CREATE TABLE t(id INTEGER, Name TEXT, price NUMERIC(10,2));"
                                      "INSERT INTO t VALUES (1, 'one', 1.5), (2, NULL, 2);")));
  // The set is on its first row once opened. Asking for a field by an unknown name, or by index 3
  // when the columns are 0 to 2, gives null and not an exception.
  std::shared_ptr<IDroqDataSet> rows = Source->OpenTableIntf(QStringLiteral("t"));
  EXPECT_EQ(rows->FieldByName(QStringLiteral("nope")), nullptr);
  EXPECT_EQ(rows->GetFields(3), nullptr);
  // The lookup ignores case, but the field reports its name as the source spells it.
  const std::shared_ptr<IDroqField> name = rows->FieldByName(QStringLiteral("NAME"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetFieldName(), QStringLiteral("Name"));
  EXPECT_EQ(name->GetAsVariant().toString(), QStringLiteral("one"));
  OpenDest(QStringLiteral("CREATE TABLE t(id INTEGER, Name TEXT, price NUMERIC(10,2));"));
  // The row editor takes whichever row the set is on, so each insert has to come before the Next
  // that leaves the row.
  TSQLiteRowEditor(Dest.get()).InsertCurrentRecord(rows.get(), QStringLiteral("t"), true);
  rows->Next();
  EXPECT_TRUE(name->GetAsVariant().isNull()) << "a field reads the row the set is on";
  TSQLiteRowEditor(Dest.get()).InsertCurrentRecord(rows.get(), QStringLiteral("t"), true);
  rows->Next();
  EXPECT_TRUE(rows->Eof());
  // The price keeps its kind: 1.5 arrives as a real and 2 as an integer. The dash stands for the
  // NULL name in row 2.
  EXPECT_EQ(Rows(Dest.get(), "SELECT id || coalesce(Name, '-') || price || typeof(price) FROM t"),
            QStringList({"1one1.5real", "2-2integer"}));
  // Counting the rows of a table that does not exist gives 0 instead of an exception.
  EXPECT_EQ(Source->GetRecordCount({QString(), QStringLiteral("nope")}), 0);

  const QMetaObject* service = nullptr;
  int distance = -1;
  // Looks for a service by the classes of the two databases and answers through its last two
  // arguments. For this pair it is the general TBaseDatabaseToSQLite, not the TOdbcToSQLiteDb that
  // MakeImport creates.
  FindDataMigrationService(&TOdbcDatabase::staticMetaObject, &TDLSQLiteDatabase::staticMetaObject, service, distance);
  EXPECT_EQ(service, &TBaseDatabaseToSQLite::staticMetaObject);
}

TEST_F(OdbcTest, AWrongConnectionStringGivesTheDriversMessageWithoutThePassword) {
  TOdbcDatabase database;
  // No driver of this name is expected, so connecting fails, and with a password in the connection
  // string the error text can be checked for it.
  database.Connection()->SetConnectionString(QStringLiteral("DRIVER={No Such Driver};PWD=topsecret"));
  try {
    database.SetConnected(true);
    // Reached when connecting raises nothing, which would otherwise let the case pass unnoticed.
    ADD_FAILURE() << "connected";
  } catch (const EOdbcError& e) {
    EXPECT_FALSE(e.Message().isEmpty());
    EXPECT_FALSE(e.Message().contains(QStringLiteral("topsecret"))) << e.Message().toStdString();
  }
  EXPECT_FALSE(database.GetConnected());
}

} // namespace

// ---- Keys, times, names and NaN from PostgreSQL ----------------------------------------------------

namespace {

// Runs SQL on Database, answering the engine's message or an empty text when it ran.
QString Refusal(TDLSQLiteDatabase* Database, const QString& SQL) {
  try {
    Database->Execute(SQL);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

} // namespace

TEST_F(OdbcTest, PrimaryKeysAndUniqueConstraintsArriveEnforced) {
  REQUIRE_PG(pg);
  // The composite key lists its columns as (b, a), against their order in the table, so a key
  // rebuilt in column order would show.
  ASSERT_NO_FATAL_FAILURE(PrepareImport(
      pg, QStringLiteral(
              "DROP SCHEMA IF EXISTS keys CASCADE; CREATE SCHEMA keys;"
              "CREATE TABLE keys.k(id int PRIMARY KEY, e text UNIQUE); INSERT INTO keys.k VALUES (1, 'x');"
              "CREATE TABLE keys.kc(a int, b text, v text, n int, PRIMARY KEY (b, a), CONSTRAINT kc_vn UNIQUE (v, n));"
              "INSERT INTO keys.kc VALUES (1, 'p', 'v', 1);")));
  auto service = MakeImport({"k", "kc"});
  service->Execute();
  auto second = OpenSecond();
  // The key columns in key order, and the unique indexes beside the key.
  EXPECT_EQ(Rows(second.get(), "SELECT group_concat(name || ':' || pk, ' ') FROM pragma_table_info('k')"),
            QStringList({"id:1 e:0"}));
  // The pk column gives a place in the key, counted from 1, with 0 for columns outside it: b is
  // first and a second, as declared.
  EXPECT_EQ(Rows(second.get(), "SELECT group_concat(name || ':' || pk, ' ') FROM pragma_table_info('kc')"),
            QStringList({"a:2 b:1 v:0 n:0"}));
  // In SQLite's index list, origin pk marks the index behind the PRIMARY KEY and c one made by
  // CREATE INDEX; the 1 is the unique flag. Two entries mean that the unique constraint came over
  // as an index and that the key did not get a second one.
  EXPECT_EQ(Rows(second.get(), "SELECT group_concat(origin || \"unique\", ' ') FROM"
                               " (SELECT * FROM pragma_index_list('kc') ORDER BY origin)"),
            QStringList({"c1 pk1"}));
  // The rows are tried in order on the same tables. (1, 'p', 'w', 2) repeats the key and (2, 'p',
  // 'v', 1) the pair v, n. The last row shares single values with the existing one but neither
  // pair, so it must go in; a constraint on one column alone would refuse it.
  const struct {
    const char* SQL;
    bool Refused;
  } cases[] = {
      {"INSERT INTO k VALUES (1, 'y')", true},          {"INSERT INTO k VALUES (2, 'x')", true},
      {"INSERT INTO kc VALUES (1, 'p', 'w', 2)", true}, {"INSERT INTO kc VALUES (2, 'p', 'v', 1)", true},
      {"INSERT INTO kc VALUES (2, 'p', 'v', 2)", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!Refusal(second.get(), QString::fromLatin1(c.SQL)).isEmpty(), c.Refused) << c.SQL;
}

TEST_F(OdbcTest, TimesKeepTheirFractions) {
  REQUIRE_PG(pg);
  // 23:59:59.999999 is the last microsecond of a day: rounding to milliseconds would carry it over
  // to 24:00:00. The time(3) column covers a shorter fraction and a NULL.
  ASSERT_NO_FATAL_FAILURE(PrepareImport(
      pg,
      QStringLiteral(
          "DROP SCHEMA IF EXISTS times CASCADE; CREATE SCHEMA times;"
          "CREATE TABLE times.clock(id int, t time, t3 time(3));"
          "INSERT INTO times.clock VALUES (1, '12:34:56.789', '12:34:56.789'), (2, '23:59:59.999999', '23:59:59.999'),"
          " (3, '00:00:00', '00:00:00.5'), (4, '07:08:09.010', NULL);")));
  MakeImport({"clock"})->Execute();
  // A fraction is stored without trailing zeros, so .010 becomes .01, and a whole second has no
  // point at all.
  EXPECT_EQ(Rows(OpenSecond().get(), "SELECT id || ' ' || t || ' ' || coalesce(t3, '-') FROM clock ORDER BY id"),
            QStringList({"1 12:34:56.789 12:34:56.789", "2 23:59:59.999999 23:59:59.999", "3 00:00:00 00:00:00.5",
                         "4 07:08:09.01 -"}));
}

// Names that differ in letter case only are two tables there; here one of them stops the run.
TEST_F(OdbcTest, TablesWhoseNamesDifferInCaseAreBothListed) {
  REQUIRE_PG(pg);
  ASSERT_TRUE(pg->Run(QStringLiteral("DROP SCHEMA IF EXISTS cs CASCADE; CREATE SCHEMA cs;"
                                     "CREATE TABLE cs.members(id int); INSERT INTO cs.members VALUES (1);"
                                     "CREATE TABLE cs.\"Members\"(name text); INSERT INTO cs.\"Members\" VALUES ('two');")));
  Connect(pg->ConnectionString());
  const QStringList names = TableNames();
  EXPECT_TRUE(names.contains(QStringLiteral("members")) && names.contains(QStringLiteral("Members")))
      << names.join(u',').toStdString();
  ASSERT_NE(Table(QStringLiteral("members")), Table(QStringLiteral("Members")));
  // The two tables have different columns, so fields read for the wrong one of them would show
  // here.
  EXPECT_EQ(FieldsOf(Table(QStringLiteral("members"))), QStringList({"id INTEGER"}));
  EXPECT_EQ(FieldsOf(Table(QStringLiteral("Members"))), QStringList({"name CHAR"}));
  // A refresh keeps the two items apart.
  TOdbcTableInfo* upper = Table(QStringLiteral("Members"));
  SourceModel->Refresh();
  EXPECT_EQ(Table(QStringLiteral("Members")), upper);
  EXPECT_EQ(FieldsOf(Table(QStringLiteral("members"))), QStringList({"id INTEGER"}));

  OpenDest(QString());
  DestStatements.clear();
  // Both names mean one table in SQLite, so the run stops with an error naming the two sources and
  // sends nothing.
  const QString message = RaisedMessage([&] { MakeImport({"members", "Members"})->Execute(); });
  EXPECT_TRUE(message.contains(QStringLiteral("cs.members")) && message.contains(QStringLiteral("cs.Members")))
      << message.toStdString();
  EXPECT_EQ(DestStatements, QStringList());
  // Chosen alone, either name is free to use; the refused run before it leaves nothing in the way.
  MakeImport({"Members"})->Execute();
  EXPECT_EQ(Rows(OpenSecond().get(), "SELECT name FROM Members"), QStringList({"two"}));
}

TEST_F(OdbcTest, TheLogNamesEveryNaNStoredAsNull) {
  REQUIRE_PG(pg);
  // Column r is NaN in rows 1 and 3. Column d is NaN in rows 2 and 3 and in the twelve generated
  // rows 4 to 15, 14 in all, which is enough to make the log shorten its list.
  QString fill = QStringLiteral("DROP SCHEMA IF EXISTS nan CASCADE; CREATE SCHEMA nan;"
                                "CREATE TABLE nan.odd(id int, r real, d double precision);"
                                "INSERT INTO nan.odd VALUES (1, 'NaN', 1.5), (2, 2.5, 'NaN'), (3, 'NaN', 'NaN');"
                                "INSERT INTO nan.odd SELECT i, 1, 'NaN' FROM generate_series(4, 15) i;");
  ASSERT_NO_FATAL_FAILURE(PrepareImport(pg, fill));
  auto service = MakeImport({"odd"});
  TEventRecorder events(service.get());
  service->Execute();
  // One line per column: r lists both of its rows, while d shows the first ten, 2 to 11, then dots
  // and the total of 14.
  EXPECT_EQ(events.Matching(QStringLiteral("log: NaN")),
            QStringList({"log: NaN stored as NULL: odd.r, rows 1, 3",
                         "log: NaN stored as NULL: odd.d, rows 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, ... (14 values)"}));
  // SQLite has no NaN and keeps NULL in its place, shown here as a dash; the ordinary numbers
  // beside it are untouched.
  EXPECT_EQ(Rows(OpenSecond().get(), "SELECT id || ' ' || coalesce(r, '-') || ' ' || coalesce(d, '-') FROM odd"
                                     " WHERE id <= 3 ORDER BY id"),
            QStringList({"1 - 1.5", "2 2.5 -", "3 - -"}));
}
