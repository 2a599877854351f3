/*
 * Tests a two-part table name, schema and name, that holds both parts raw, without quotes. Parse
 * turns SQL text into the raw parts, and Quoted and QuotedIfNeeded turn them back into text, using
 * the global quote pair that SetQuoteChars selects. The tests check that this round trip loses
 * nothing, and that equality and hashing treat the schema without regard to ASCII case but the
 * name exactly.
 */
#include "Data.QualifiedName.h"

#include "Data.QuoteTools.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

class QualifiedNameTest : public ::testing::Test {
protected:
  // The quote pair is global state, so a test that switches it must not leave it changed for the
  // next one.
  void TearDown() override { SetQuoteChars(qcBrackets); }
};

} // namespace

// GoogleTest uses this overload to show a name in a failed comparison. The braces keep an empty
// schema visible: {} {t}.
static void PrintTo(const TQualifiedName& name, std::ostream* os) {
  *os << '{' << name.Schema.toStdString() << "} {" << name.Name.toStdString() << '}';
}

TEST_F(QualifiedNameTest, ParsesSQLTextIntoRawParts) {
  const struct {
    const char16_t* text;
    const char16_t* schema;
    const char16_t* name;
  } cases[] = {
      {u"t", u"", u"t"},
      {u"main.t", u"main", u"t"},
      {u"[s].[t]", u"s", u"t"},
      {u"\"s\".\"t\"", u"s", u"t"},
      {u"[a.b]", u"", u"a.b"},
      {u"[s].\"x.y\"", u"s", u"x.y"},
      {u"\"a\"\"b\"", u"", u"a\"b"},
      {u"`q`.t", u"q", u"t"},
      // Only two parts make a table name; a third is a column and not read.
      {u"s.t.c", u"s", u"t"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(TQualifiedName::Parse(text), TQualifiedName(QString::fromUtf16(c.schema), QString::fromUtf16(c.name)))
        << text.toStdString();
  }
  // Here the parts arrive already separated, so each is only unquoted: the doubled quote in the
  // second becomes a single one.
  EXPECT_EQ(TQualifiedName::FromSQLParts(QStringLiteral("[my db]"), QStringLiteral("\"a\"\"b\"")),
            TQualifiedName(QStringLiteral("my db"), QStringLiteral("a\"b")));
  EXPECT_EQ(TQualifiedName::FromSQLParts(QString(), QStringLiteral("t")), TQualifiedName(QString(), "t"));
}

// Whatever a name holds, quoting it and reading the text back gives the same two names: a name is never
// cut at a dot or ended early by a quote of its own.
TEST_F(QualifiedNameTest, QuotedNamesReadBackAsThemselves) {
  const QString hostile[] = {
      QStringLiteral("\"x\" = 0; DELETE FROM t; --"),
      QStringLiteral("a.b"),
      QStringLiteral("[x]; DROP TABLE y; --]"),
      QStringLiteral("a\"b]"),
      QStringLiteral("`q`"),
      QStringLiteral("it's"),
      QStringLiteral("plain"),
  };
  for (TQuoteChars quotes : {qcBrackets, qcDoubleQuotes}) {
    SetQuoteChars(quotes);
    // The schema s.x holds a dot itself, so reading back works only if the quoting covers the
    // schema as well as the name.
    for (const QString& schema : {QString(), QStringLiteral("s.x"), QStringLiteral("main")})
      for (const QString& raw : hostile) {
        const TQualifiedName name(schema, raw);
        SCOPED_TRACE(name.Quoted().toStdString());
        EXPECT_EQ(TQualifiedName::Parse(name.Quoted()), name);
        EXPECT_EQ(TQualifiedName::Parse(name.QuotedIfNeeded()), name);
      }
  }
  SetQuoteChars(qcBrackets);
  EXPECT_EQ(TQualifiedName(QStringLiteral("s"), QStringLiteral("t")).Quoted(), QStringLiteral("[s].[t]"));
  // A bracketed name ends at the first closing bracket and has no way to escape it, so this name
  // gets double quotes although brackets are set.
  EXPECT_EQ(TQualifiedName(QString(), QStringLiteral("a]b")).Quoted(), QStringLiteral("\"a]b\""));
  EXPECT_EQ(TQualifiedName(QStringLiteral("s"), QStringLiteral("t")).QuotedIfNeeded(), QStringLiteral("s.t"));
  EXPECT_EQ(TQualifiedName(QString(), QStringLiteral("a b")).QuotedIfNeeded(), QStringLiteral("[a b]"));
}

TEST_F(QualifiedNameTest, SchemasCompareAsTheEngineDoesNamesExactly) {
  const TQualifiedName t(QStringLiteral("main"), QStringLiteral("t"));
  EXPECT_EQ(t, TQualifiedName(QStringLiteral("MAIN"), QStringLiteral("t")));
  EXPECT_NE(t, TQualifiedName(QStringLiteral("main"), QStringLiteral("T")));
  // Unqualified is not main: an unqualified name finds a temporary table first.
  EXPECT_NE(t, TQualifiedName(QString(), QStringLiteral("t")));
  EXPECT_EQ(TQualifiedName(QString(), QStringLiteral("t")).SchemaOrMain(), QStringLiteral("main"));
  EXPECT_EQ(TQualifiedName(QStringLiteral("temp"), QStringLiteral("t")).SchemaOrMain(), QStringLiteral("temp"));
  // Only A to Z fold, as in the engine.
  EXPECT_NE(TQualifiedName(QStringLiteral("\u00C4"), QStringLiteral("t")),
            TQualifiedName(QStringLiteral("\u00E4"), QStringLiteral("t")));

  QHash<TQualifiedName, int> byName;
  byName.insert(t, 1);
  byName.insert(TQualifiedName(QString(), QStringLiteral("t")), 2);
  // The hash has to ignore the schema's case just as equality does, or Main would miss the entry
  // stored under main.
  EXPECT_EQ(byName.value(TQualifiedName(QStringLiteral("Main"), QStringLiteral("t"))), 1);
  EXPECT_EQ(byName.value(TQualifiedName(QString(), QStringLiteral("t"))), 2);
  EXPECT_EQ(byName.size(), 2);
  EXPECT_TRUE(TQualifiedName().IsEmpty());
  // The name alone decides: a schema without a name is still empty.
  EXPECT_TRUE(TQualifiedName(QStringLiteral("main"), QString()).IsEmpty());
}
