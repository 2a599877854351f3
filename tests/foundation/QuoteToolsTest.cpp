/*
 * Tests the routines that quote, unquote, split, join and compare SQL identifiers. They come in
 * two families: the text routines accept names that may already be quoted and leave those alone,
 * while the Raw routines take each character as part of the name and always protect it. Both
 * depend on the global IdentifierQuoteChars, set through SetQuoteChars or assigned directly, so
 * the fixture restores it around each test. Table-driven cases check the text results, and two
 * tests run the generated SQL in a database to confirm that it reads each name as one identifier.
 */
#include "Data.QuoteTools.h"
#include "SysUtils.h"
#include "System.Unicode.Tools.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Every test starts with the bracket pair and leaves it so.
class QuoteToolsTest : public ::testing::Test {
protected:
  void SetUp() override { SetQuoteChars(qcBrackets); }
  void TearDown() override { SetQuoteChars(qcBrackets); }
};

struct TCase {
  const char16_t* input;
  const char16_t* expected;
};

// Runs one text-to-text routine over a case table. The array is taken by reference so that its
// length is deduced, and a failure prints the input, since the expected text alone would not tell
// which case broke.
template <size_t N> void ExpectEach(QString (*routine)(const QString&), const TCase (&cases)[N]) {
  for (const TCase& c : cases)
    EXPECT_EQ(routine(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.input).toStdString();
}

} // namespace

TEST_F(QuoteToolsTest, QuoteChangesFollowTheSetting) {
  SetQuoteChars(qcDoubleQuotes);
  EXPECT_EQ(IdentifierQuoteChars, QStringLiteral("\"\""));
  // After a value cast from 7 the pair must still be a usable one, here the double quotes set
  // before it.
  SetQuoteChars(static_cast<TQuoteChars>(7));
  EXPECT_EQ(IdentifierQuoteChars, QStringLiteral("\"\""));
  SetQuoteChars(qcBrackets);
  EXPECT_EQ(IdentifierQuoteChars, QStringLiteral("[]"));
}

// Plain is a matter of characters only: letters beyond ASCII pass, and so does the keyword select.
// ASCII punctuation other than the underscore, the control character 0x7F and a leading ASCII
// digit do not.
TEST_F(QuoteToolsTest, PlainAndQuotedIdentifiers) {
  // Only 0 to 9 make a leading digit: an Arabic-Indic three (U+0663) starts a name like a letter.
  for (const char16_t* s : {u"abc1", u"_x", u"ÄÖü", u"select", u"名前", u"\u0663x", u"\u0663"})
    EXPECT_TRUE(IsPlainIdentifier(QString::fromUtf16(s))) << QString::fromUtf16(s).toStdString();
  for (const char16_t* s : {u"", u"1abc", u"a-b", u"a.b", u"a b", u"a`b", u"a^", u"a{", u"a\x7f", u"a@"})
    EXPECT_FALSE(IsPlainIdentifier(QString::fromUtf16(s))) << QString::fromUtf16(s).toStdString();

  for (const char16_t* s : {u"[a]", u"\"a\"", u"`a`", u"'a'", u"[]", u"\"\""})
    EXPECT_TRUE(IsQuotedIdentifier(QString::fromUtf16(s))) << QString::fromUtf16(s).toStdString();
  // Quoted means at least two characters with an opening quote and its own closing partner. A lone
  // quote is too short, and a bracket closed by a double quote does not match.
  for (const char16_t* s : {u"", u"\"", u"[a", u"a]", u"[a\"", u"]a["})
    EXPECT_FALSE(IsQuotedIdentifier(QString::fromUtf16(s))) << QString::fromUtf16(s).toStdString();
}

TEST_F(QuoteToolsTest, QuoteIdentifierWithBrackets) {
  // Text that already looks quoted and a star, even with blanks around it, pass unchanged. A
  // bracket inside the name forces double quotes, and a double quote inside is then doubled: a"]b
  // becomes "a""]b". Empty text becomes an empty pair.
  const TCase cases[] = {
      {u"t", u"[t]"},   {u"a b", u"[a b]"}, {u"x]y", u"\"x]y\""}, {u"x[y", u"\"x[y\""}, {u"a\"]b", u"\"a\"\"]b\""},
      {u"*", u"*"},     {u" * ", u" * "},   {u"[t]", u"[t]"},     {u"\"t\"", u"\"t\""}, {u"`t`", u"`t`"},
      {u"'t'", u"'t'"}, {u"", u"[]"},
  };
  ExpectEach(QuoteIdentifier, cases);
}

TEST_F(QuoteToolsTest, QuoteIdentifierWithDoubleQuotes) {
  SetQuoteChars(qcDoubleQuotes);
  const TCase cases[] = {{u"t", u"\"t\""}, {u"a\"b", u"\"a\"\"b\""}, {u"x]y", u"\"x]y\""}, {u"[t]", u"[t]"}};
  ExpectEach(QuoteIdentifier, cases);
  // A pair that is not two characters leaves text names alone; the pair routines refuse it.
  IdentifierQuoteChars = QStringLiteral("[");
  EXPECT_EQ(QuoteIdentifier(QStringLiteral("a b")), QStringLiteral("a b"));
  EXPECT_THROW(QuoteName(QStringLiteral("a")), EArgumentException);
  // The pair is passed in, so the unusable global setting does not matter. The quote inside the
  // text is doubled.
  EXPECT_EQ(QuoteWithPair(QStringLiteral("a'b"), QStringLiteral("''")), QStringLiteral("'a''b'"));
}

TEST_F(QuoteToolsTest, QuoteIdentifierIfNeeded) {
  // Quoted input is unquoted first and then quoted again with the current pair if the name needs
  // it: [t] ends as t, and "a b" as [a b]. A star in brackets keeps them, because without them it
  // would stand for all columns.
  const TCase cases[] = {
      {u"abc1", u"abc1"},
      {u"_x", u"_x"},
      {u"éà", u"éà"},
      {u"select", u"select"},
      {u"1abc", u"[1abc]"},
      {u"a-b", u"[a-b]"},
      {u"a.b", u"[a.b]"},
      {u"a b", u"[a b]"},
      {u"[t]", u"t"},
      {u"\"a b\"", u"[a b]"},
      {u"", u"[]"},
      {u"[]", u"[]"},
      {u"*", u"*"},
      {u"[*]", u"[*]"},
      // The inside of a quoted name is the name itself, even when it looks quoted again.
      {u"\"[x]\"", u"\"[x]\""},
  };
  ExpectEach(QuoteIdentifierIfNeeded, cases);
  EXPECT_EQ(QuoteIdentifierIfNeededOrEmpty(QString()), QString());
  // An empty pair holds an empty name, so it gives empty text here, where the routine above gives
  // [].
  EXPECT_EQ(QuoteIdentifierIfNeededOrEmpty(QStringLiteral("[]")), QString());
  EXPECT_EQ(QuoteIdentifierIfNeededOrEmpty(QStringLiteral("a b")), QStringLiteral("[a b]"));
}

TEST_F(QuoteToolsTest, UnquoteIdentifier) {
  // Doubling is an escape for the quote characters but not for brackets, so ]] inside brackets
  // stays as two. A single quote in the middle ends the name: "a"b" gives a. A lone quote is not a
  // quoted name and comes back as it is.
  const TCase cases[] = {
      {u"t", u"t"},
      {u"[a]]b]", u"a]]b"},
      {u"'O''Brien'", u"O'Brien"},
      {u"\"a\"\"b\"", u"a\"b"},
      {u"`a``b`", u"a`b"},
      {u"\"a\"b\"", u"a"},
      {u"[]", u""},
      {u"\"", u"\""},
  };
  ExpectEach(UnquoteIdentifier, cases);
}

TEST_F(QuoteToolsTest, RawNamesAreAlwaysQuotedAndReadBackUnchanged) {
  struct TRawCase {
    TQuoteChars pair;
    const char16_t* name;
    const char16_t* quoted;
  };
  // Nothing counts as already quoted here. The name "t" with its own quotes gets each of them
  // doubled plus an outer pair, which makes three on either side, and a star becomes a name like
  // any other.
  const TRawCase cases[] = {
      {qcBrackets, u"t", u"[t]"},
      {qcBrackets, u"[t]", u"\"[t]\""},
      {qcBrackets, u"a]b", u"\"a]b\""},
      {qcBrackets, u"*", u"[*]"},
      {qcBrackets, u"'x'", u"['x']"},
      {qcDoubleQuotes, u"a\"b", u"\"a\"\"b\""},
      {qcDoubleQuotes, u"\"t\"", u"\"\"\"t\"\"\""},
  };
  for (const TRawCase& c : cases) {
    SetQuoteChars(c.pair);
    const QString name = QString::fromUtf16(c.name);
    const QString quoted = QuoteRawIdentifier(name);
    EXPECT_EQ(quoted, QString::fromUtf16(c.quoted)) << name.toStdString();
    EXPECT_EQ(UnquoteIdentifier(quoted), name);
  }
  SetQuoteChars(qcBrackets);
  EXPECT_EQ(QuoteRawIdentifierIfNeeded(QStringLiteral("t")), QStringLiteral("t"));
  EXPECT_EQ(QuoteRawIdentifierIfNeeded(QStringLiteral("[t]")), QStringLiteral("\"[t]\""));
  // Each part chooses its quotes by itself, so one qualified name can mix both styles.
  EXPECT_EQ(QuoteRawQualifiedName(QStringLiteral("main"), QStringLiteral("a]")), QStringLiteral("[main].\"a]\""));
  EXPECT_EQ(QuoteRawQualifiedName(QString(), QStringLiteral("t")), QStringLiteral("[t]"));
  EXPECT_EQ(QuoteRawQualifiedNameIfNeeded(QStringLiteral("s"), QStringLiteral("a b")), QStringLiteral("s.[a b]"));
  EXPECT_EQ(QuoteRawQualifiedColumnName(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("c")),
            QStringLiteral("[s].[t].[c]"));
  // With false, names are quoted only where needed: a stays bare, while [b] must be protected
  // because its brackets belong to the name.
  EXPECT_EQ(JoinRawIdentifierList({QStringLiteral("a"), QStringLiteral("[b]")}, false, u','),
            QStringLiteral("a, \"[b]\""));
  // A backquote pair set directly is honoured; any other pair falls back to double quotes.
  IdentifierQuoteChars = QStringLiteral("``");
  EXPECT_EQ(QuoteRawIdentifier(QStringLiteral("a`b")), QStringLiteral("`a``b`"));
  IdentifierQuoteChars = QStringLiteral("''");
  EXPECT_EQ(QuoteRawIdentifier(QStringLiteral("a'b")), QStringLiteral("\"a'b\""));
  IdentifierQuoteChars.clear();
  EXPECT_EQ(QuoteRawIdentifier(QStringLiteral("a")), QStringLiteral("\"a\""));
}

// Names read from a file are raw: whatever they hold, generated SQL must treat each as one name.
TEST_F(QuoteToolsTest, CraftedNamesStayOneIdentifierInTheEngine) {
  // Both names begin and end with a matching quote pair and so look already quoted to the text
  // routines.
  const QString tableName = QStringLiteral("[x]; DROP TABLE y; --]");
  const QString columnName = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");
  // The text routines would pass both through untouched; that is why raw names have their own.
  EXPECT_EQ(QuoteIdentifier(tableName), tableName);
  EXPECT_EQ(QuoteIdentifier(columnName), columnName);

  for (TQuoteChars pair : {qcBrackets, qcDoubleQuotes}) {
    SetQuoteChars(pair);
    // A new database for each pair, so the same tables can be created again.
    TTempDatabase db;
    const QString table = QuoteRawIdentifier(tableName);
    const QString column = QuoteRawIdentifier(columnName);
    db.Exec(QStringLiteral("CREATE TABLE y(a); CREATE TABLE t(%1); INSERT INTO t VALUES (1), (2);").arg(column));
    // Passing both names in one arg call fills the markers in a single pass, so text put in for
    // the first is not searched for the second marker.
    db.Exec(QStringLiteral("CREATE TABLE %1(%2); INSERT INTO %1 VALUES (5);").arg(table, column));
    // Exactly one more table may exist, under the full raw name. Had the name ended early, the
    // rest would have run as SQL and y might be gone.
    EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM sqlite_master WHERE name NOT IN ('t', 'y')")),
              QStringList{tableName});
    EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM pragma_table_info('t')")), QStringList{columnName});

    // SQLite can take a double-quoted name that matches no column as a string. Getting the stored
    // 5 shows that the name really reached the column.
    EXPECT_EQ(db.Column(QStringLiteral("SELECT %1 FROM %2").arg(column, table)), QStringList{"5"});
    EXPECT_EQ(db.Column(QStringLiteral("SELECT %1 FROM t ORDER BY 1").arg(column)), (QStringList{"1", "2"}));
    db.Exec(QStringLiteral("DROP TABLE %1").arg(QuoteRawQualifiedName(QStringLiteral("main"), tableName)));
    EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")), (QStringList{"t", "y"}));
    // Both rows are still there, so the DELETE inside the column name was never run as a
    // statement.
    EXPECT_EQ(db.Column(QStringLiteral("SELECT count(*) FROM t")), QStringList{"2"});
  }
}

TEST_F(QuoteToolsTest, ClosingQuoteInsideARawNameSurvivesTheEngine) {
  const QString names[] = {QStringLiteral("a]b"), QStringLiteral("a\"b"), QStringLiteral("]]"), QStringLiteral("\"\""),
                           QStringLiteral("a`b")};
  for (const QString& pair : {QStringLiteral("[]"), QStringLiteral("\"\""), QStringLiteral("``")}) {
    // Assigned directly so that the backquote pair is covered too, beside the two that
    // SetQuoteChars sets in these tests.
    IdentifierQuoteChars = pair;
    TTempDatabase db;
    for (const QString& name : names)
      db.Exec(QStringLiteral("CREATE TABLE %1(%2 INTEGER)").arg(QuoteRawIdentifier(name), QuoteRawIdentifier(name)));
    QStringList expected(std::begin(names), std::end(names));
    // The query has no ORDER BY, so both lists are sorted before they are compared.
    expected.sort();
    QStringList found = db.Column(QStringLiteral("SELECT name FROM sqlite_master"));
    found.sort();
    EXPECT_EQ(found, expected) << pair.toStdString();
    for (const QString& name : names)
      EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM pragma_table_info(%1)")
                              .arg(QStringLiteral("'%1'").arg(QString(name).replace(u'\'', QStringLiteral("''"))))),
                QStringList{name});
  }
}

TEST_F(QuoteToolsTest, SplitQualifiedNames) {
  struct TSplitCase {
    const char16_t* name;
    const char16_t* schema;
    const char16_t* object;
  };
  // Dots inside quotes do not split, a third part is ignored, and blanks around unquoted parts are
  // kept. A trailing dot leaves the only part as the object, not the schema.
  const TSplitCase cases[] = {
      {u"t", u"", u"t"},
      {u"a.b.c", u"a", u"b"},
      {u"\"my.schema\".t", u"my.schema", u"t"},
      {u"[s].[t.x]", u"s", u"t.x"},
      {u"`s`.'t'", u"s", u"t"},
      {u" s . t", u" s ", u" t"},
      {u"a.", u"", u"a"},
      {u"", u"", u""},
  };
  for (const TSplitCase& c : cases) {
    // The old values show that both results are overwritten, even when a part is empty.
    QString schema = QStringLiteral("old"), object = QStringLiteral("old");
    SplitQualifiedName(QString::fromUtf16(c.name), schema, object);
    EXPECT_EQ(schema, QString::fromUtf16(c.schema)) << QString::fromUtf16(c.name).toStdString();
    EXPECT_EQ(object, QString::fromUtf16(c.object)) << QString::fromUtf16(c.name).toStdString();
  }

  QString schema, table, column;
  // Parts fill up from the right: one is the column, two are table and column, three add the
  // schema. A fourth is dropped.
  SplitQualifiedColumnName(QStringLiteral("c"), schema, table, column);
  EXPECT_EQ(QStringList({schema, table, column}), QStringList({"", "", "c"}));
  SplitQualifiedColumnName(QStringLiteral("t.[c.d]"), schema, table, column);
  EXPECT_EQ(QStringList({schema, table, column}), QStringList({"", "t", "c.d"}));
  SplitQualifiedColumnName(QStringLiteral("s.t.c.x"), schema, table, column);
  EXPECT_EQ(QStringList({schema, table, column}), QStringList({"s", "t", "c"}));

  qsizetype position = 0;
  // The position moves past the part and the dot after it. In [a.b].c the separating dot is at
  // index 5, so the next part starts at 6, and the second call stops at 7, the length of the text.
  EXPECT_EQ(NextNamePart(QStringLiteral("[a.b].c"), position), QStringLiteral("a.b"));
  EXPECT_EQ(position, 6);
  EXPECT_EQ(NextNamePart(QStringLiteral("[a.b].c"), position), QStringLiteral("c"));
  EXPECT_EQ(position, 7);

  EXPECT_TRUE(IsQualifiedName(QStringLiteral("s.t")));
  EXPECT_FALSE(IsQualifiedName(QStringLiteral("[s.t]")));
}

TEST_F(QuoteToolsTest, QualifiedNameForms) {
  EXPECT_EQ(NormalizeQualifiedName(QStringLiteral("main.t")), QStringLiteral("[main].[t]"));
  // Unquoting gives the name [t], whose brackets are its own, so double quotes are needed again.
  // Bracketing it or leaving it bare would turn it into t.
  EXPECT_EQ(NormalizeQualifiedName(QStringLiteral("\"[t]\"")), QStringLiteral("\"[t]\""));
  EXPECT_EQ(NormalizeQualifiedNameIfNeeded(QStringLiteral("[main].\"t\"")), QStringLiteral("main.t"));
  EXPECT_EQ(NormalizeQualifiedNameIfNeeded(QStringLiteral("\"a b\"")), QStringLiteral("[a b]"));
  // The schema is recognised in either case, and the remaining name is returned without quotes it
  // does not need.
  EXPECT_EQ(RemoveMainSchema(QStringLiteral("MAIN.[t]")), QStringLiteral("t"));
  EXPECT_EQ(RemoveMainSchema(QStringLiteral("temp.t")), QStringLiteral("temp.t"));
  EXPECT_EQ(QualifiedNameWithMain(QStringLiteral("t")), QStringLiteral("main.t"));
  EXPECT_EQ(QualifiedNameWithMain(QStringLiteral("temp.[a b]")), QStringLiteral("temp.[a b]"));
  EXPECT_EQ(SchemaOrMain(QString()), QStringLiteral("main"));
  EXPECT_EQ(SchemaOrMain(QStringLiteral("temp")), QStringLiteral("temp"));

  EXPECT_EQ(QuoteQualifiedName(QStringLiteral("s"), QStringLiteral("t")), QStringLiteral("[s].[t]"));
  // An empty pair counts as no schema, so no empty part with a dot is put in front.
  EXPECT_EQ(QuoteQualifiedName(QStringLiteral("[]"), QStringLiteral("t")), QStringLiteral("[t]"));
  EXPECT_EQ(QuoteQualifiedColumnName(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("c")),
            QStringLiteral("[s].[t].[c]"));
  EXPECT_EQ(QuoteQualifiedColumnName(QString(), QStringLiteral("t"), QStringLiteral("c")), QStringLiteral("[t].[c]"));
  EXPECT_EQ(QuoteQualifiedNameIfNeeded(QStringLiteral("[s]"), QStringLiteral("a b")), QStringLiteral("s.[a b]"));
}

TEST_F(QuoteToolsTest, IdentifierLists) {
  QStringList list{QStringLiteral("old")};
  // The list is replaced, not added to. Blanks around the items are dropped, and the comma inside
  // brackets does not separate.
  SplitIdentifierList(QStringLiteral("a , [b,c] , \"d\""), list, u',');
  EXPECT_EQ(list, (QStringList{"a", "b,c", "d"}));
  SplitIdentifierList(QStringLiteral("ID;\"x;y\";[n]"), list, u';');
  EXPECT_EQ(list, (QStringList{"ID", "x;y", "n"}));
  // A quote character of the other style is part of the quoted name: it neither opens nor closes.
  SplitIdentifierList(QStringLiteral("[a\"b;c];\"x[y;z\";\"p\"\";q\""), list, u';');
  EXPECT_EQ(list, (QStringList{"a\"b;c", "x[y;z", "p\";q"}));
  // A trailing separator adds no empty item, but a leading one does, so the number of separators
  // does not give the number of items.
  SplitIdentifierList(QStringLiteral("a,"), list, u',');
  EXPECT_EQ(list, QStringList{"a"});
  SplitIdentifierList(QStringLiteral(",a"), list, u',');
  EXPECT_EQ(list, (QStringList{"", "a"}));
  SplitIdentifierList(QString(), list, u',');
  EXPECT_TRUE(list.isEmpty());

  const QStringList names{QStringLiteral("a"), QStringLiteral("a b")};
  // The comma is followed by a blank and the semicolon is not. The flag true quotes each name,
  // needed or not.
  EXPECT_EQ(JoinIdentifierList(names, false, u','), QStringLiteral("a, [a b]"));
  EXPECT_EQ(JoinIdentifierList(names, false, u';'), QStringLiteral("a;[a b]"));
  EXPECT_EQ(JoinIdentifierList(names, true, u','), QStringLiteral("[a], [a b]"));

  QStringList lines{QStringLiteral("a"), QStringLiteral("[b]"), QStringLiteral("c d")};
  QuoteStrings(lines);
  // The item that was already quoted is not quoted twice. These three routines change the list in
  // place.
  EXPECT_EQ(lines, (QStringList{"[a]", "[b]", "[c d]"}));
  UnquoteStrings(lines);
  EXPECT_EQ(lines, (QStringList{"a", "b", "c d"}));
  QuoteStringsIfNeeded(lines);
  EXPECT_EQ(lines, (QStringList{"a", "b", "[c d]"}));
}

TEST_F(QuoteToolsTest, NameComparisonFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(SameTextAscii(QStringLiteral("Tab_1"), QStringLiteral("tAB_1")));
  EXPECT_FALSE(SameTextAscii(QStringLiteral("Ä"), QStringLiteral("ä")));
  EXPECT_FALSE(SameTextAscii(QStringLiteral("a"), QStringLiteral("a ")));
  EXPECT_FALSE(SameTextAscii(QStringLiteral("@"), QStringLiteral("`"))); // 0x40 / 0x60 differ by 32 too
  EXPECT_TRUE(ContainsTextAscii(u"select LOAD_Extension('x')", QLatin1StringView("load_extension")));
  // 0x5F and 0x7F differ by 32 too: only letters fold.
  const QString del = QStringLiteral("LOAD") + QChar(0x7F) + QStringLiteral("EXTENSION");
  EXPECT_FALSE(ContainsTextAscii(del, QLatin1StringView("load_extension")));
  EXPECT_TRUE(ContainsTextAscii(u"returning", QLatin1StringView("RETURNING")));
  EXPECT_FALSE(ContainsTextAscii(u"retur", QLatin1StringView("returning")));

  EXPECT_TRUE(SameIdentifier(QStringLiteral("[Tab]"), QStringLiteral("tab")));
  EXPECT_TRUE(SameIdentifier(QStringLiteral("\"Tab\""), QStringLiteral("`TAB`")));
  EXPECT_FALSE(SameIdentifier(QStringLiteral("Äb"), QStringLiteral("äb")));

  // The text form ignores ASCII case in both parts, whereas the form called with true requires the
  // same case. Neither cares which quotes are used.
  EXPECT_TRUE(SameQualifiedNameText(QStringLiteral("Main.T"), QStringLiteral("[main].\"t\"")));
  EXPECT_FALSE(SameQualifiedName(QStringLiteral("Main.T"), QStringLiteral("[main].\"t\""), true));
  EXPECT_TRUE(SameQualifiedName(QStringLiteral("main.t"), QStringLiteral("[main].\"t\""), true));
  // A missing schema is not taken to be main, so these two differ.
  EXPECT_FALSE(SameQualifiedNameText(QStringLiteral("t"), QStringLiteral("main.t")));

  const QStringList list{QStringLiteral("[s].[T]"), QStringLiteral("\"x\"")};
  EXPECT_TRUE(ContainsQualifiedName(list, QStringLiteral("S.t")));
  // An entry with a schema is not found by its table name alone, and neither is it by
  // ContainsIdentifier below.
  EXPECT_FALSE(ContainsQualifiedName(list, QStringLiteral("t")));
  EXPECT_TRUE(ContainsIdentifier(list, QStringLiteral("X")));
  EXPECT_FALSE(ContainsIdentifier(list, QStringLiteral("T")));

  QStringList sorted{QStringLiteral("[b]"), QStringLiteral("A"), QStringLiteral("\"_\""), QStringLiteral("a2")};
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& x, const QString& y) { return CompareUnquotedIdentifiers(x, y) < 0; });
  // Quotes are ignored and letters compare as lower case: the underscore, 0x5F, comes before a,
  // 0x61. Folded to upper case, A would be 0x41 and come first. A precedes a2 because it is a
  // prefix of it.
  EXPECT_EQ(sorted, (QStringList{"\"_\"", "A", "a2", "[b]"}));
  EXPECT_EQ(CompareUnquotedIdentifiers(sorted, 0, 0), 0);
  EXPECT_EQ(CompareUnquotedIdentifiers(QStringLiteral("[abc]"), QStringLiteral("ABC")), 0);
}
