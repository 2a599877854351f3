// The SELECT of a table data set, built without an engine.
#include "SQLite3.TableSelect.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Parser.h"
#include "SQLite3.SplitSQL.h"

#include <gtest/gtest.h>

namespace {

// Order matters: the builder reads the row id through the first entry, so this list gives "rowid
// as rowid", and a list starting with _rowid_ gives "_rowid_ as _rowid_".
const QStringList AllRowIDs = {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")};

// A rowid table keyed by its row-id alias id, with an index on v.
TTableFacts RowIDTable() {
  TTableFacts facts;
  facts.Exists = true;
  facts.Columns = {QStringLiteral("id"), QStringLiteral("v")};
  facts.RowIDs = AllRowIDs;
  facts.PrimaryKey = {QStringLiteral("id")};
  // The key entry has an empty name and is found by its ixPrimary flag. An empty IndexName must
  // not match it: with DefaultIndex off, the order cases expect no ORDER BY. Fields are separated
  // by semicolons, so "v;id" becomes [v], [id].
  facts.Indexes = {{QString(), TIndexOptions(ixPrimary | ixUnique), QStringLiteral("id")},
                   {QStringLiteral("by v"), TIndexOptions(), QStringLiteral("v;id")}};
  return facts;
}

// WITHOUT ROWID, keyed by (a, b) through the engine's automatic index.
TTableFacts WithoutRowIDTable() {
  TTableFacts facts;
  facts.Exists = true;
  // RowIDs stays empty here, so the select list is a plain * with no row-id column in front.
  facts.WithoutRowID = true;
  facts.Columns = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  facts.PrimaryKey = {QStringLiteral("a"), QStringLiteral("b")};
  facts.Indexes = {{QStringLiteral("sqlite_autoindex_w_1"), TIndexOptions(ixPrimary | ixUnique), QStringLiteral("a;b")}};
  return facts;
}

class TableSelectTest : public ::testing::Test {
protected:
  // The quote style outlasts the call that sets it. HostileNamesStayNames ends with qcDoubleQuotes
  // in force, while the other tests compare bracketed text, so it is reset on both sides of each
  // test.
  void SetUp() override { SetQuoteChars(qcBrackets); }
  void TearDown() override { SetQuoteChars(qcBrackets); }
};

} // namespace

TEST_F(TableSelectTest, RowIDComesFirstAndTheTableIsQuotedAsGiven) {
  const TTableFacts facts = RowIDTable();
  TTableSelectSettings all;
  // Untouched settings name no fields and no index, so the order falls back to the primary key,
  // and no LIMIT is written.
  EXPECT_EQ(BuildTableSelect({QString(), QStringLiteral("t")}, facts, all),
            QStringLiteral("select rowid as rowid, * from [t]\r\n ORDER BY [id]"));
  // A schema named is kept; none named stays unqualified, so a temporary table of that name is found
  // first, as the engine finds it.
  EXPECT_EQ(TableSelectBase({QStringLiteral("temp"), QStringLiteral("t")}, facts, {}),
            QStringLiteral("select rowid as rowid, * from [temp].[t]"));
  EXPECT_EQ(TableSelectBase({QStringLiteral("my db"), QStringLiteral("t")}, facts, {}),
            QStringLiteral("select rowid as rowid, * from [my db].[t]"));

  // Chosen fields are quoted; a row-id name among them is not read twice.
  EXPECT_EQ(TableSelectBase({QString(), QStringLiteral("t")}, facts,
                            {QStringLiteral("ROWID"), QStringLiteral("v"), QStringLiteral("id")}),
            QStringLiteral("select rowid as rowid, [v], [id] from [t]"));
  // A column called rowid takes that name: the next alias reads the row id.
  TTableFacts shadowed = facts;
  // The facts carry only the aliases still free to read the row id; the builder takes the first
  // one left. As rowid is no longer listed, the chosen field rowid counts as an ordinary column
  // and is kept, quoted, where ROWID was dropped above.
  shadowed.RowIDs = {QStringLiteral("_rowid_"), QStringLiteral("oid")};
  EXPECT_EQ(TableSelectBase({QString(), QStringLiteral("t")}, shadowed, {QStringLiteral("rowid")}),
            QStringLiteral("select _rowid_ as _rowid_, [rowid] from [t]"));
  // WITHOUT ROWID tables and views have no row id to read.
  EXPECT_EQ(BuildTableSelect({QString(), QStringLiteral("w")}, WithoutRowIDTable(), all),
            QStringLiteral("select * from [w]\r\n ORDER BY [a], [b]"));
  // With no row ids and no key, a view gets neither a row-id column nor an ORDER BY, even though
  // default ordering is on.
  TTableFacts view;
  view.IsView = true;
  EXPECT_EQ(BuildTableSelect({QString(), QStringLiteral("v")}, view, all), QStringLiteral("select * from [v]"));

  TTableSelectSettings fullText;
  fullText.FullTextForm = true;
  fullText.Limit = 10;
  EXPECT_EQ(BuildTableSelect({QStringLiteral("main"), QStringLiteral("docs")}, TTableFacts(), fullText),
            QStringLiteral("select docid from [main].[docs] where [docs] match '%'\r\n LIMIT 0, 10 "));
}

// A name is a name wherever it stands: the statement is one SELECT that reads exactly that table,
// whatever quotes, dots, brackets or SQL the names hold.
TEST_F(TableSelectTest, HostileNamesStayNames) {
  // Between them the names hold the closing character of both quote styles, a string quote,
  // comment marks, dots and semicolons, so each style meets names that would end its quoting early
  // unless escaped.
  const QString names[] = {
      QStringLiteral("\"x\" = 0; DELETE FROM t; --"),
      QStringLiteral("a.b"),
      QStringLiteral("x]; DROP TABLE y; --"),
      QStringLiteral("[x]"),
      QStringLiteral("a\"b]"),
      QStringLiteral("it's'; DELETE FROM t; --"),
      QStringLiteral("*/ DELETE FROM t /*"),
  };
  for (TQuoteChars quotes : {qcBrackets, qcDoubleQuotes}) {
    SetQuoteChars(quotes);
    for (const QString& schema : {QString(), QStringLiteral("s.x")})
      for (const QString& raw : names) {
        const TQualifiedName table(schema, raw);
        TTableFacts facts = RowIDTable();
        // The raw name goes into the field list unquoted, so the order text of this first
        // statement is not compared; it only has to stay part of one SELECT on one table.
        facts.Indexes = {{QString(), TIndexOptions(ixPrimary), raw + QStringLiteral(";k")}};
        TTableSelectSettings settings;
        settings.Columns = {raw, QStringLiteral("k")};
        // The same name is used twice to cover both forms of a term: compared with a parameter,
        // and tested with IS NULL when the parameter is empty.
        settings.MasterTerms = {{raw, QStringLiteral(":quenlor_master_1")}, {raw, QString()}};
        settings.Filter = QStringLiteral("[k] > 0");
        settings.Limit = 5;
        const QString sql = BuildTableSelect(table, facts, settings);
        SCOPED_TRACE(sql.toStdString());
        QStringList statements;
        SplitSQL(sql, statements);
        // If a name broke out of its quotes, its semicolon would end the statement and the split
        // would return more than one.
        EXPECT_EQ(statements.size(), 1);
        const TSQLiteParserRef parser = TSQLiteParser::GetParser(sql);
        EXPECT_TRUE(parser->IsSelectSQL());
        QStringList tables;
        parser->GetTableNames(tables);
        // This must be an ASSERT because first() needs a non-empty list. A failure leaves the
        // whole test, so the remaining names are not tried.
        ASSERT_EQ(tables.size(), 1);
        // Parsing back must give the same schema and name, so the dots in s.x and a.b may not be
        // taken as separators.
        EXPECT_EQ(TQualifiedName::Parse(tables.first()), table);
        EXPECT_TRUE(sql.endsWith(QStringLiteral("\r\n LIMIT 0, 5 ")));

        // A field list splits at semicolons, so a name that may contain one has to be quoted
        // first. DescFields names only this field, which leaves k ascending.
        settings.IndexFieldNames = QuoteRawIdentifier(raw) + QStringLiteral(";k");
        settings.DescFields = QuoteRawIdentifier(raw);
        const QString ordered = BuildTableSelect(table, facts, settings);
        QStringList orderedStatements;
        SplitSQL(ordered, orderedStatements);
        EXPECT_EQ(orderedStatements.size(), 1) << ordered.toStdString();
        EXPECT_TRUE(ordered.contains(QStringLiteral("\r\n ORDER BY ") + QuoteRawIdentifier(raw) +
                                     QStringLiteral(" DESC, ") + QuoteRawIdentifier(QStringLiteral("k")) +
                                     QStringLiteral("\r\n LIMIT")))
            << ordered.toStdString();
      }
  }
}

TEST_F(TableSelectTest, OrderFollowsFieldsThenIndexThenPrimaryKey) {
  const TQualifiedName t(QString(), QStringLiteral("t"));
  const TTableFacts facts = RowIDTable();
  // In "v; ID" with "id" descending, the space is trimmed, the match ignores case and the list's
  // spelling is kept, giving [ID] DESC. Brackets protect a semicolon, so "[a;b];v" is two fields.
  const struct {
    const char* fields;
    const char* desc;
    const char* index;
    bool defaultIndex;
    bool ordering;
    const char* order; // what follows "\r\n ORDER BY ", empty for no order
  } cases[] = {
      {"", "", "", true, true, "[id]"},
      {"", "", "", false, true, ""},
      {"", "", "", true, false, ""},
      {"v;id", "", "", true, true, "[v], [id]"},
      {"v; ID", "id", "", true, true, "[v], [ID] DESC"},
      {"[a;b];v", "[a;b]", "", true, true, "[a;b] DESC, [v]"},
      // Descending fields order only a field list, never an index.
      {"", "v", "by v", true, true, "[v], [id]"},
      {"", "", "no such index", true, true, ""},
  };
  for (const auto& c : cases) {
    TTableSelectSettings settings;
    settings.IndexFieldNames = QString::fromUtf8(c.fields);
    settings.DescFields = QString::fromUtf8(c.desc);
    // An unknown index name gives no order at all; it does not fall back to the primary key, even
    // with DefaultIndex on.
    settings.IndexName = QString::fromUtf8(c.index);
    settings.DefaultIndex = c.defaultIndex;
    settings.Ordering = c.ordering;
    const QString order = QString::fromUtf8(c.order);
    EXPECT_EQ(BuildTableSelect(t, facts, settings),
              QStringLiteral("select rowid as rowid, * from [t]") +
                  (order.isEmpty() ? QString() : QStringLiteral("\r\n ORDER BY ") + order))
        << c.fields << " | " << c.index;
  }
  // A column sort takes the place of the index order, before the row window.
  TTableSelectSettings sorted;
  // The clause brings its own "order by" and is copied as written, after a line break.
  sorted.OrderClause = QStringLiteral("order by [v] DESC");
  sorted.Limit = 10;
  EXPECT_EQ(BuildTableSelect(t, facts, sorted),
            QStringLiteral("select rowid as rowid, * from [t]\r\n order by [v] DESC\r\n LIMIT 0, 10 "));
  // The last definition marked primary is the key.
  EXPECT_EQ(PrimaryIndexFields({{QStringLiteral("a"), TIndexOptions(ixPrimary), QStringLiteral("x")},
                                {QStringLiteral("b"), TIndexOptions(ixUnique), QStringLiteral("y")},
                                {QStringLiteral("c"), TIndexOptions(ixPrimary), QStringLiteral("z")}}),
            QStringLiteral("z"));
  EXPECT_TRUE(PrimaryIndexFields({}).isEmpty());
}

TEST_F(TableSelectTest, MasterTermsFilterAndRowWindow) {
  const TQualifiedName d(QString(), QStringLiteral("d"));
  TTableFacts facts = WithoutRowIDTable();
  TTableSelectSettings settings;
  // Keeps the key order out, so the expected strings end with the WHERE part.
  settings.DefaultIndex = false;
  settings.MasterTerms = {{QStringLiteral("a"), QStringLiteral(":quenlor_master_1")}, {QStringLiteral("b"), QString()}};
  EXPECT_EQ(BuildTableSelect(d, facts, settings),
            QStringLiteral("select * from [d] WHERE ([a] = :quenlor_master_1) AND ([b] IS NULL )"));
  // AND binds tighter than OR, so the filter needs its parentheses after the master terms; without
  // them "c is null" would let in rows of every master.
  settings.Filter = QStringLiteral("c like 'x%' or c is null");
  EXPECT_EQ(BuildTableSelect(d, facts, settings),
            QStringLiteral("select * from [d] WHERE ([a] = :quenlor_master_1) AND ([b] IS NULL )"
                           "\r\n AND (c like 'x%' or c is null)"));
  // With no terms left, the filter itself opens the WHERE, on a new line and without parentheses.
  settings.MasterTerms.clear();
  EXPECT_EQ(BuildTableSelect(d, facts, settings),
            QStringLiteral("select * from [d]\r\n WHERE c like 'x%' or c is null"));

  // The offset is written before the count, so limit 2 with offset 1 gives LIMIT 1, 2. A limit of
  // -1 means no bound and writes nothing, unless an offset needs the clause to carry it; 0 is a
  // real limit that returns no rows.
  const struct {
    int limit;
    int offset;
    const char* window;
  } windows[] = {
      {-1, 0, ""}, {100, 0, "\r\n LIMIT 0, 100 "}, {2, 1, "\r\n LIMIT 1, 2 "}, {-1, 5, "\r\n LIMIT 5, -1 "},
      {0, 0, "\r\n LIMIT 0, 0 "},
  };
  // The settings are reused from above; with the terms already cleared, dropping the filter
  // removes the WHERE entirely.
  settings.Filter.clear();
  settings.DefaultIndex = true;
  for (const auto& w : windows) {
    settings.Limit = w.limit;
    settings.Offset = w.offset;
    EXPECT_EQ(BuildTableSelect(d, facts, settings),
              QStringLiteral("select * from [d]\r\n ORDER BY [a], [b]") + QString::fromUtf8(w.window))
        << w.limit << ", " << w.offset;
  }
}
