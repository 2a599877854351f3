// The parser front end: token recording, the compaction retry, error messages, the pool, and the
// parsing the statement model asks of it.

#include "SQLite3.Parser.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"
#include "SQLite3.SplitSQL.h"

#include "QtPrinters.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

// One closing line break does not count as a further line, so "a\n" is one line and an empty text
// is none. Only one empty entry is removed: a text that ends in two breaks keeps an empty last
// line.
QStringList Lines(const QString& text) {
  QStringList lines = text.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// Texts that the grammar refuses as they stand.
const char* const cBadSQL = "select from where";

} // namespace

// ---- Parsing -------------------------------------------------------------------------------------

TEST(ParserTest, RecordsEveryTokenOnceWithItsPosition) {
  TSQLiteParser parser;
  parser.SetSQL(QStringLiteral("select a from t"));
  ASSERT_TRUE(parser.GetSuccessful());
  const TTokenInfos& tokens = parser.GetTokens();
  ASSERT_EQ(tokens.size(), 4u);
  // The name is the upper-case form and the string is the text as written. Positions count from 0:
  // "select a " has nine characters, so FROM stands at 9.
  const struct {
    int symbol;
    const char* name;
    const char* string;
    int position;
    int len;
  } expected[] = {{symSELECT, "SELECT", "select", 0, 6},
                  {symIdent, "A", "a", 7, 1},
                  {symFROM, "FROM", "from", 9, 4},
                  {symIdent, "T", "t", 14, 1}};
  for (size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i].InputSymbol, expected[i].symbol) << i;
    EXPECT_EQ(tokens[i].CurrentName, Q(expected[i].name)) << i;
    EXPECT_EQ(tokens[i].CurrentString, Q(expected[i].string)) << i;
    EXPECT_EQ(tokens[i].Position, expected[i].position) << i;
    EXPECT_EQ(tokens[i].Len, expected[i].len) << i;
  }
  EXPECT_TRUE(parser.GetErrorMessage().isEmpty());
  EXPECT_TRUE(parser.GetFriendlyErrorMessage().isEmpty());
  EXPECT_EQ(parser.GetSQLList().Count(), 1);
  // The text parsed at the first attempt, so no compacted form took its place.
  EXPECT_EQ(parser.GetSQL(), parser.GetPreprocessedSQL());

  // Tokens the grammar reads ahead are recorded once, in text order: the record is the scanner's
  // whole reading of the text. A failed parse keeps what it read up to the error.
  const char* texts[] = {
      "select count(*) over (partition by a order by b rows between 1 preceding and current row) from t",
      "with recursive c(n) as (select 1 union all select n + 1 from c where n < 5) select * from c",
      "select t.*, u.a as x from t natural left join u using (b) where a not between 1 and 2 group by a",
      "select case when a then b else c end, cast(a as text), a collate nocase from (select 1 as a) s",
  };
  for (const char* text : texts) {
    parser.SetSQL(Q(text));
    ASSERT_TRUE(parser.GetSuccessful()) << text << parser.GetErrorMessage().toStdString();
    // A separate scanner, with no grammar behind it, supplies the expected sequence. Get is called
    // up to symEOF, so the end mark is not part of it. Comparing position and length pairs shows a
    // token that was lost, recorded twice or put out of order.
    TSQLiteBaseParserScanner scanner;
    scanner.SourceStream() = Q(text);
    scanner.Reset();
    std::vector<std::pair<int, int>> scanned;
    while (scanner.Get() != symEOF)
      scanned.emplace_back(scanner.NextSymbol().Pos, scanner.NextSymbol().Len);
    std::vector<std::pair<int, int>> recorded;
    for (const TTokenInfo& token : parser.GetTokens())
      recorded.emplace_back(token.Position, token.Len);
    EXPECT_EQ(recorded, scanned) << text;
  }
  parser.SetSQL(QStringLiteral("select a, b from t where"));
  ASSERT_FALSE(parser.GetSuccessful());
  // WHERE was read before the missing condition stopped the parse, so it is the last token on
  // record.
  EXPECT_EQ(parser.GetTokens().back().CurrentName, QStringLiteral("WHERE"));
}

TEST(ParserTest, TheSameTextKeepsTheEarlierParse) {
  TSQLiteParser parser;
  parser.SetSQL(QStringLiteral("select 1"));
  const TSQLStmt* statement = parser.GetSQLList().First();
  parser.SetSQL(QStringLiteral("select 1"));
  // The address is compared, not the text: an equal address means that the statement was kept, so
  // pointers into it outlive a repeated SetSQL with the same text.
  EXPECT_EQ(parser.GetSQLList().First(), statement);

  parser.SetSQL(Q(cBadSQL));
  const QString message = parser.GetErrorMessage();
  ASSERT_FALSE(message.isEmpty());
  const size_t tokenCount = parser.GetTokens().size();
  // A refused text is remembered as well. The message and the token count stay as they were, and
  // the parser must not take the repeat for a success.
  parser.SetSQL(Q(cBadSQL));
  EXPECT_EQ(parser.GetErrorMessage(), message);
  EXPECT_EQ(parser.GetTokens().size(), tokenCount);
  EXPECT_FALSE(parser.GetSuccessful());
}

TEST(ParserTest, FailedParseIsRetriedOnTheCompactedText) {
  TSQLiteParser parser;
  // An apostrophe joined to a name fails as written; compacted, it stands apart and ends the text.
  const QString text = QStringLiteral("select x'");
  // SetSQL tries the text as written first and the compacted text only after a failure. GetSQL
  // keeps returning what the caller passed, while GetPreprocessedSQL returns the text that the
  // last attempt read. A successful retry leaves no trace of the first error in the message.
  parser.SetSQL(text);
  EXPECT_TRUE(parser.GetSuccessful());
  EXPECT_EQ(parser.GetSQL(), text);
  EXPECT_EQ(parser.GetPreprocessedSQL(), CompactSQL(text));
  EXPECT_TRUE(parser.GetErrorMessage().isEmpty());

  const QString bad = QStringLiteral("select a,\n  /* note */ from t");
  parser.SetSQL(bad);
  EXPECT_FALSE(parser.GetSuccessful());
  EXPECT_EQ(parser.GetSQL(), bad);
  EXPECT_EQ(parser.GetPreprocessedSQL(), CompactSQL(bad));
  // After a retry the token positions belong to the compacted text. Here the comment and the line
  // break are gone from it, so applying a position to GetSQL would point at the wrong characters.
  // Callers must pair positions with GetPreprocessedSQL.
  for (const TTokenInfo& token : parser.GetTokens())
    EXPECT_EQ(parser.GetPreprocessedSQL().mid(token.Position, token.Len), token.CurrentString);
}

TEST(ParserTest, FriendlyMessageEndsWithTheFirstMarkerLine) {
  TSQLiteParser parser;
  QString text;
  // Thirty good lines come before the bad one, enough to exceed the limit of 15 lines if the
  // listing kept the line structure.
  for (int i = 0; i < 30; ++i)
    text += QStringLiteral("select %1 as c%1 ;\n").arg(i);
  text += QStringLiteral("select from where\nselect 1");
  parser.SetSQL(text);
  ASSERT_FALSE(parser.GetSuccessful());
  // The retry ran on the one-line compacted text, so the listing is short; the first run's listing
  // is what a text that keeps its lines gives.
  const QString friendly = parser.GetFriendlyErrorMessage();
  const QStringList lines = Lines(friendly);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_LE(lines.size(), 15);
  EXPECT_TRUE(lines.last().startsWith(Q("*****")));
  EXPECT_TRUE(friendly.endsWith(u'\n'));

  // The rule itself, on a listing of many lines.
  QString listing;
  for (int i = 1; i <= 20; ++i)
    listing += QStringLiteral("%1  line %2\n").arg(i, 5).arg(i);
  listing += QStringLiteral("*****  ^ first\n   21  more\n*****  ^ second\n\n    2 errors\n");
  const QStringList friendlyLines = Lines(FriendlyErrorListing(listing));
  ASSERT_EQ(friendlyLines.size(), 15);
  EXPECT_EQ(friendlyLines.first(), QStringLiteral("    7  line 7"));
  EXPECT_EQ(friendlyLines.last(), QStringLiteral("*****  ^ first"));
  // A listing without a marker line reports no error, so the friendly message is empty rather than
  // a piece of the source.
  EXPECT_TRUE(FriendlyErrorListing(QStringLiteral("    1  select 1\n")).isEmpty());
}

TEST(ParserTest, ParsedStatementsWriteThemselvesBack) {
  TSQLiteParser parser;
  parser.SetSQL(QStringLiteral("explain query plan select a from t"));
  ASSERT_TRUE(parser.GetSuccessful());
  ASSERT_EQ(parser.GetSQLList().Count(), 1);
  // EXPLAIN wraps the inner SELECT, and the two make one statement whose command is that of the
  // wrapper.
  EXPECT_EQ(parser.GetSQLList().First()->SQLCommand(), scExplain);
  // The statement list adds the semicolon and the line break after its statement.
  EXPECT_EQ(parser.GetSQLList().Text(), QStringLiteral("EXPLAIN QUERY PLAN SELECT [a]\nFROM   [t];\n"));
}

TEST(ParserTest, QuotedNamesMayHoldLineBreaks) {
  // The engine reads a quoted name across line breaks, so stored texts of such objects hold them.
  for (const char* text : {"CREATE TABLE \"a\nb\"(\"c\r\nd\" INTEGER, [e\nf], `g\rh`)",
                           "CREATE INDEX \"i\nx\" ON \"a\nb\"(\"c\r\nd\")",
                           "CREATE VIEW [v\nw] AS SELECT \"c\r\nd\" AS \"x\ny\" FROM \"a\nb\"",
                           "CREATE TRIGGER \"t\nr\" AFTER UPDATE OF [e\nf] ON \"a\nb\" BEGIN SELECT 1; END",
                           "SELECT \"c\r\nd\" FROM \"a\nb\" WHERE [e\nf] = 1"}) {
    TSQLiteParser parser;
    parser.SetSQL(Q(text));
    ASSERT_TRUE(parser.GetSuccessful()) << text << "\n" << parser.GetErrorMessage().toStdString();
    ASSERT_EQ(parser.GetSQLList().Count(), 1);
    // Written back, the names are the same: the text parses again and writes the same.
    const QString written = parser.GetSQLList().Text();
    // The first writing may differ from the source in case, quoting and layout, so the source is
    // no yardstick. What must hold is that a second parse and writing change nothing more.
    TSQLiteParser again;
    again.SetSQL(written);
    ASSERT_TRUE(again.GetSuccessful()) << written.toStdString();
    EXPECT_EQ(again.GetSQLList().Text(), written);
  }
  TSQLiteParser parser;
  parser.SetSQL(Q("CREATE TABLE \"a\nb\"(x)"));
  ASSERT_TRUE(parser.GetSuccessful());
  const auto* table = dynamic_cast<const TCreateTableStmt*>(parser.GetSQLList().First());
  ASSERT_NE(table, nullptr);
  // The name comes back with its quotes and its line break, in the form that can be put into SQL
  // again.
  EXPECT_EQ(table->TableName(), Q("\"a\nb\""));
  // An apostrophe-quoted text that holds a line break is a string, never a name.
  parser.SetSQL(Q("SELECT 'a\nb'"));
  ASSERT_TRUE(parser.GetSuccessful());
  EXPECT_TRUE(parser.GetSQLList().Text().contains(Q("'a\nb'")));
}

TEST(ParserTest, KeysNeverShowInErrorMessages) {
  TSQLiteParser parser;
  // Each text has to fail, since an error listing repeats the source lines and would carry the key
  // with them. The last one has a key that runs over a line break, so the listing may show it in
  // two pieces and both have to be hidden.
  const char* texts[] = {
      "ATTACH DATABASE 'a.db' AS aux KEY 'sEcret1' garbage (",
      "attach 'a.db' as aux key x'5365637265743132' ;; ;",
      "PRAGMA main.key = 'sEcret1' oops (",
      "PRAGMA rekey('sEcret1') (",
      "ATTACH 'a.db' AS aux KEY 'sEcret1\nsecond line' (",
  };
  for (const char* text : texts) {
    parser.SetSQL(Q(text));
    ASSERT_FALSE(parser.GetSuccessful()) << text;
    EXPECT_FALSE(parser.GetErrorMessage().contains(QStringLiteral("sEcret1")))
        << parser.GetErrorMessage().toStdString();
    EXPECT_FALSE(parser.GetErrorMessage().contains(QStringLiteral("5365637265743132")));
    EXPECT_FALSE(parser.GetErrorMessage().contains(QStringLiteral("second line")));
    // Masking must not swallow the message: the user still gets an error to read.
    EXPECT_FALSE(parser.GetFriendlyErrorMessage().isEmpty());
  }
  // Only the key is masked, in place; other statements and other uses of KEY stay as they are.
  const QString text = QStringLiteral("create table t(a primary key 'x');\nattach 'k.db' as key key 'pw'");
  // The alias is itself called key, so the first KEY after AS must not be taken for the keyword.
  // In the first statement KEY belongs to PRIMARY KEY, and the literal 'x' after it stays.
  const QString listing =
      QStringLiteral("    1  create table t(a primary key 'x');\n    2  attach 'k.db' as key key 'pw'\n"
                     "*****  ^ 'pw' expected\n");
  // The source text is passed along to find where the key stands. 'pw' with its quotes is four
  // characters and becomes four asterisks; the 'pw' on the marker line is not part of the source
  // and stays.
  EXPECT_EQ(MaskKeysInListing(listing, text),
            QStringLiteral("    1  create table t(a primary key 'x');\n    2  attach 'k.db' as key key ****\n"
                           "*****  ^ 'pw' expected\n"));
}

TEST(ParserTest, KeyStatementsAreReadAsTheEngineReadsThem) {
  // Masked: a key pragma however its name is quoted or qualified, behind EXPLAIN too.
  const struct {
    const char* text;
    const char* masked;
  } masks[] = {
      {"PRAGMA \"key\"='s3cr3t'", "PRAGMA \"key\"*********"},
      {"PRAGMA [rekey] = 's3cr3t'", "PRAGMA [rekey] * ********"},
      {"PRAGMA `textkey`('s3cr3t')", "PRAGMA `textkey`**********"},
      {"PRAGMA main.\"rekey\"('s3cr3t')", "PRAGMA main.\"rekey\"**********"},
      {"PRAGMA 'key' = s3cr3t", "PRAGMA 'key' * ******"},
      {"PRAGMA temp.key = 's3cr3t'", "PRAGMA temp.key * ********"},
      {"EXPLAIN PRAGMA key='s3cr3t'", "EXPLAIN PRAGMA key*********"},
      {"explain query plan pragma HexKey = '7333'", "explain query plan pragma HexKey * ******"},
      {"EXPLAIN ATTACH 'a.db' AS aux KEY 's3cr3t'", "EXPLAIN ATTACH 'a.db' AS aux KEY ********"},
      {"select 1; pragma \"REKEY\" = 's3cr3t';\nselect 2", "select 1; pragma \"REKEY\" * ********;\nselect 2"},
      // A key pragma's name where the grammar has none still hides what follows.
      {"PRAGMA main key = 's3cr3t'", "PRAGMA main key * ********"},
      {"PRAGMA \"keys\" = 1", "PRAGMA \"keys\" = 1"},
      {"pragma foreign_key_list(t)", "pragma foreign_key_list(t)"},
      {"select 'pragma key = 1'", "select 'pragma key = 1'"},
      {"EXPLAIN SELECT key FROM t", "EXPLAIN SELECT key FROM t"},
  };
  for (const auto& test : masks)
    EXPECT_EQ(MaskSQLKeys(Q(test.text)), Q(test.masked)) << test.text;

  // What the key store learns from a pragma: its kind, its schema and the value the engine takes.
  const struct {
    const char* text;
    // Setting and changing a key give the same kind: rekey is read as kpKey and HEXREKEY as
    // kpHexKey.
    TKeyPragmaKind kind;
    // The schema is returned as written, quotes and case included, so "Aux" has to be unquoted
    // before it is compared with a plain name.
    const char* schema;
    const char* value;
  } reads[] = {
      {"PRAGMA main.\"rekey\"('s3cr3t')", kpKey, "main", "s3cr3t"},
      {"EXPLAIN QUERY PLAN PRAGMA \"Aux\".[HEXREKEY] = '7333'", kpHexKey, "\"Aux\"", "7333"},
      {"PRAGMA `textkey` = 'it''s'", kpTextKey, "", "it's"},
      {"pragma KEY = - 5", kpKey, "", "-5"},
      {"pragma key(+5)", kpKey, "", "5"},
      {"pragma key", kpKey, "", ""},
      {"pragma key.cache_size = 5", kpNone, "key", ""},
  };
  for (const auto& test : reads) {
    const QString text = Q(test.text);
    const std::vector<TKeyStatement> statements = KeyStatements(text);
    // One entry is expected even for key.cache_size, where key is the schema and the kind is
    // kpNone. A caller must therefore look at the kind, since an entry alone does not mean that a
    // key is set.
    ASSERT_EQ(statements.size(), 1u) << test.text;
    EXPECT_FALSE(statements.front().Attach);
    EXPECT_EQ(statements.front().Pragma, test.kind) << test.text;
    EXPECT_EQ(statements.front().Schema, Q(test.schema)) << test.text;
    EXPECT_EQ(KeyPragmaValue(text, statements.front()), Q(test.value)) << test.text;
  }
  const QString attach = QStringLiteral("select 1;\n ATTACH 'a.db' AS key KEY 'k'");
  const std::vector<TKeyStatement> statements = KeyStatements(attach);
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_TRUE(statements.front().Attach);
  // Start points at the first letter of the statement, past the line break and the blank that
  // follow the previous semicolon. The SELECT before it yields no entry.
  EXPECT_EQ(attach.mid(statements.front().Start, 6), QStringLiteral("ATTACH"));
  // KeyStart lies directly behind the keyword KEY, so the blank before the literal is still
  // included. The alias of the same name is passed over.
  EXPECT_EQ(attach.mid(statements.front().KeyStart), QStringLiteral(" 'k'"));
}

TEST(ParserTest, AKeyIsFoundWhereverItStandsInTheText) {
  // The word is looked for several characters at a time, with the last few one by one: every place
  // of it, near either end of texts of every length, is found.
  for (int before = 0; before <= 12; ++before)
    for (int after = 0; after <= 12; ++after) {
      // KEY stands at offset before + 7, so the loops move it over offsets 7 to 19 and end the
      // text at 13 different distances behind it. That covers hits that begin in one group of
      // characters and end in the next. The trailing blanks stay blank, as masking replaces no
      // blanks.
      const QString pad1(before, u' '), pad2(after, u' ');
      EXPECT_EQ(MaskSQLKeys(pad1 + QStringLiteral("PRAGMA KeY='s3cr3t'") + pad2),
                pad1 + QStringLiteral("PRAGMA KeY*********") + pad2)
          << before << " " << after;
    }
}

TEST(ParserTest, WhatTheEngineQuotesFromAKeyIsMasked) {
  // The engine may quote only a piece of the key. In 'ab'SeCrEt42' the literal ends at the second
  // apostrophe, and the rest is reported as a token of its own; in the unfinished literal the
  // opening apostrophe is quoted too. The mask has the length of the quoted piece: 1, 8 or 9
  // asterisks.
  const struct {
    const char* sql;
    const char* message;
    const char* masked;
  } tests[] = {
      {"PRAGMA key='ab'SeCrEt42'", "near \"SeCrEt42\": syntax error", "near \"********\": syntax error"},
      {"attach 'a' as b key 'it's x'", "near \"s\": syntax error", "near \"*\": syntax error"},
      {"PRAGMA [rekey] = 'SeCrEt42", "unrecognized token: \"'SeCrEt42\"", "unrecognized token: \"*********\""},
      {"attach 'a' as b key SeCrEt42", "no such column: SeCrEt42", "no such column: ********"},
      {"attach 'a' as b key SeCrEt42(1)", "no such function: SeCrEt42", "no such function: ********"},
      // What the engine quotes from elsewhere in the statement stays.
      {"attach 'a' as as key 'SeCrEt42'", "near \"as\": syntax error", "near \"as\": syntax error"},
      {"select 'SeCrEt42' from", "near \"from\": syntax error", "near \"from\": syntax error"},
  };
  // The statement is needed beside the message, because the message alone does not tell whether a
  // quoted word came from the key. "as" stays although its statement has a key, since the word
  // stands outside of it.
  for (const auto& test : tests)
    EXPECT_EQ(MaskKeysInMessage(Q(test.message), Q(test.sql)), Q(test.masked)) << test.sql;
}

// ---- Pool ----------------------------------------------------------------------------------------

TEST(ParserPoolTest, SameTextIsAnsweredByTheSameParse) {
  TSQLiteParserPool pool;
  TSQLiteParserRef first = pool.GetParser(QStringLiteral("select 1"));
  const TSQLStmt* statement = first->GetSQLList().First();
  // The pool drops the surrounding blanks and line breaks before it looks for the text, so this is
  // a hit, and GetSQL gives the trimmed text.
  TSQLiteParserRef second = pool.GetParser(QStringLiteral(" select 1 \r\n"));
  // Two references may share one parser. That works as long as neither holder gives it another
  // text.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(second->GetSQLList().First(), statement);
  EXPECT_EQ(second->GetSQL(), QStringLiteral("select 1"));
  EXPECT_EQ(pool.Count(), 1);

  // The process-wide pool behaves the same way.
  TSQLiteParserRef a = TSQLiteParser::GetParser(QStringLiteral("select 42"));
  TSQLiteParserRef b = TSQLiteParser::GetParser(QStringLiteral("\tselect 42 "));
  EXPECT_EQ(a.get(), b.get());
}

TEST(ParserPoolTest, FreeParsersAreReusedInTurn) {
  TSQLiteParserPool pool;
  // Plain pointers are kept on purpose: a stored reference would mark the parser as in use and
  // keep it from being reused. The pool outlives them here, so the addresses stay valid for
  // comparing.
  std::vector<const ISQLiteParser*> pooled;
  for (int i = 0; i < TSQLiteParserPool::MaxCount; ++i)
    pooled.push_back(pool.GetParser(QStringLiteral("select %1").arg(i)).get());
  EXPECT_EQ(pool.Count(), 64);
  // The fill used the numbers 0 to 63, so this text is new and a free parser has to take it. The
  // first turn falls on index 1, not 0, and the following new text takes index 2.
  EXPECT_EQ(pool.GetParser(QStringLiteral("select 65")).get(), pooled[1]);
  EXPECT_EQ(pool.GetParser(QStringLiteral("select 66")).get(), pooled[2]);
  // A hit does not move the turn.
  EXPECT_EQ(pool.GetParser(QStringLiteral("select 65")).get(), pooled[1]);
  // Had the hit before advanced the turn, this text would have gone to index 4.
  EXPECT_EQ(pool.GetParser(QStringLiteral("select 67")).get(), pooled[3]);
  EXPECT_EQ(pool.Count(), 64);
}

TEST(ParserPoolTest, HeldParsersAreNeverGivenAnotherText) {
  TSQLiteParserPool pool;
  std::vector<TSQLiteParserRef> held;
  for (int i = 0; i < TSQLiteParserPool::MaxCount; ++i)
    held.push_back(pool.GetParser(QStringLiteral("select %1").arg(i)));

  // With 64 parsers held there is none to reuse. The caller still gets a working parser, but one
  // outside the pool, so the count stays at 64.
  TSQLiteParserRef extra = pool.GetParser(QStringLiteral("select 'extra'"));
  EXPECT_EQ(extra->GetSQL(), QStringLiteral("select 'extra'"));
  EXPECT_TRUE(extra->GetSuccessful());
  EXPECT_EQ(std::find(held.begin(), held.end(), extra), held.end());
  EXPECT_EQ(pool.Count(), 64);
  for (int i = 0; i < TSQLiteParserPool::MaxCount; ++i)
    EXPECT_EQ(held[i]->GetSQL(), QStringLiteral("select %1").arg(i));

  // The address is taken before the reference is dropped, so the comparison does not itself keep
  // the parser in use.
  const ISQLiteParser* freed = held[5].get();
  held[5].reset();
  // Only index 5 is free now, so the pool has to pass over the held parsers wherever its turn
  // stands.
  EXPECT_EQ(pool.GetParser(QStringLiteral("select 'next'")).get(), freed);
  for (int i = 0; i < TSQLiteParserPool::MaxCount; ++i)
    if (i != 5) {
      EXPECT_EQ(held[i]->GetSQL(), QStringLiteral("select %1").arg(i));
    }
}

namespace {

// Everything a parser holds of its text: texts, symbols, listing and statements written back.
QString HeldText(const TSQLiteParser& parser) {
  QString result = parser.GetSQL() + parser.GetPreprocessedSQL() + parser.GetErrorMessage() + parser.ListStream() +
                   parser.GetSQLList().Text();
  // Tokens carry strings of their own, so clearing the texts and the statements would not be
  // enough to remove a key.
  for (const TTokenInfo& token : parser.GetTokens())
    result += token.CurrentName + token.CurrentString;
  return result;
}

} // namespace

TEST(ParserPoolTest, TextsThatCarryAKeyStayOutOfThePool) {
  TSQLiteParserPool pool;
  // The key is the same in each text; the first gives it as hex digits, where 73 33 63 72 33 74
  // are the bytes of s3cr3t. The last text does not parse, which brings the error listing into the
  // check as well.
  const QString texts[] = {
      QStringLiteral("attach 'a.db' as aux key x'733363723374'"),
      QStringLiteral("PRAGMA main.\"rekey\"('s3cr3t')"),
      QStringLiteral("explain pragma key = 's3cr3t'"),
      QStringLiteral("pragma key = 's3cr3t' oops ("),
  };
  // The same round runs twice, first on a new pool and then on a full one, because a pool with
  // free parsers could hand one of them a key text.
  const auto use = [&] {
    for (const QString& text : texts) {
      const QString kept = text;
      {
        // A key statement is parsed and answered like any other while it is held.
        const TSQLiteParserRef parser = pool.GetParser(QStringLiteral(" ") + text + QStringLiteral("\n"));
        EXPECT_EQ(parser->GetSQL(), text);
        if (text.startsWith(QStringLiteral("attach"))) {
          // The blob literal is answered as the decoded bytes while the reference is held, so
          // keeping the parser out of the pool does not change what it can be asked.
          EXPECT_EQ(parser->GetEncryptionKey(), QByteArrayLiteral("s3cr3t"));
        }
      }
      // Letting it go overwrites only what the parser alone held.
      EXPECT_EQ(kept, text);
    }
  };
  use();
  // The loop begins at the current count, so it fills the pool to its limit whatever the first
  // round left there.
  for (int i = pool.Count(); i < TSQLiteParserPool::MaxCount; ++i)
    pool.GetParser(QStringLiteral("select %1").arg(i));
  // Every parser is free again: the next texts would go to one of them in turn.
  use();
  EXPECT_EQ(pool.Count(), TSQLiteParserPool::MaxCount);
  // Each parser in the pool is searched, not just the ones expected next. The digits are looked
  // for as well, since a blob key could remain in its written form.
  for (int i = 0; i < pool.Count(); ++i) {
    const QString held = HeldText(pool.Parser(i));
    EXPECT_FALSE(held.contains(QStringLiteral("s3cr3t"))) << qPrintable(held);
    EXPECT_FALSE(held.contains(QStringLiteral("733363723374"), Qt::CaseInsensitive)) << qPrintable(held);
  }
}

// ---- Parsing for the statement model -------------------------------------------------------------

TEST(ParserTest, ExpressionsFromText) {
  std::unique_ptr<TExpr> expr = ParseExpressionText(QStringLiteral("a + 1"));
  // The items are a, the operator and 1: operators count as items in an expression.
  ASSERT_EQ(expr->Items().Count(), 3);
  EXPECT_EQ(expr->Text(), QStringLiteral("[a] + 1"));

  // The grammar can read both texts as a column list, but neither is exactly one expression, so
  // the message is a fixed one without a listing.
  for (const char* notOne : {"a, b", "*"}) {
    try {
      ParseExpressionText(Q(notOne));
      // This line is reached only if nothing was thrown; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << notOne;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Could not parse expression")) << notOne;
    }
  }
  try {
    ParseExpressionText(QStringLiteral("a +"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    // Here the grammar itself refuses the text, so the message carries the parser's listing with
    // its marker line.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Parsing unsuccessful: ")));
    EXPECT_TRUE(e.Message().contains(QStringLiteral("*****")));
  }

  TIndexColumn column(nullptr, QString(), QString(), QStringLiteral("DESC"));
  column.SetExprText(QStringLiteral("lower ( name )"));
  ASSERT_NE(column.Expr(), nullptr);
  const TExpr* held = column.Expr();
  // Assigning the text that the column already has keeps the expression object, so pointers to it
  // stay good.
  column.SetExprText(column.ExprText());
  EXPECT_EQ(column.Expr(), held);
  const TIndexColumn copy(column);
  // A copy owns an expression of its own. Changing or clearing the one in the original, as the
  // last step does, must not reach the copy.
  EXPECT_NE(copy.Expr(), held);
  EXPECT_EQ(copy.Text(), column.Text());
  // The text is written from the parsed expression: the function name in upper case, the argument
  // in brackets, then the sort order given to the constructor.
  EXPECT_EQ(copy.Text(), QStringLiteral("LOWER ([name]) DESC"));
  // An empty text means no expression at all, which Expr reports as a null pointer rather than as
  // an empty object.
  column.SetExprText(QString());
  EXPECT_EQ(column.Expr(), nullptr);
}

TEST(ParserTest, TriggerBodyFromText) {
  TCreateTriggerStmt trigger;
  trigger.SetTriggerBody(QStringLiteral("select 1; select 2;"));
  ASSERT_TRUE(trigger.HasValidBody());
  EXPECT_EQ(trigger.Statements().Count(), 2);
  // A body that parses is written back from its statements, one to a line, so the layout typed by
  // the user is not kept.
  EXPECT_EQ(trigger.TriggerBody(), QStringLiteral("SELECT 1;\nSELECT 2;\n"));

  trigger.SetTriggerBody(QStringLiteral("select from"));
  EXPECT_FALSE(trigger.HasValidBody());
  // A body that does not parse is kept as typed, with only a line break added. Callers therefore
  // get text back in both cases and must ask HasValidBody before relying on the statements.
  EXPECT_EQ(trigger.TriggerBody(), QStringLiteral("select from\n"));
}
