// Syntax the engine documents and the statement model keeps, names the unquoted writer must still
// quote, and deep or long input through each reader of SQL text: refused with a clear error or read
// whole, never a crash, and never quadratic in size (the sizes here run in well under a second).

#include "QtPrinters.h"
#include "SQLite3.BaseParser.h"
#include "SQLite3.Parser.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLClasses.Misc.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"
#include "SQLite3.TinyParser.h"
#include "SmallStack.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Parses SQL text into the statement model, writes it back and checks that nothing changed its
// meaning, partly by running the result in the engine. Written and Parsed are the two ways in: one
// compares text, the other reaches the members of a particular statement class. The quoting tests
// change a global setting that the other tests rely on. The later tests feed nested or very long
// text to the parser, the writer, the listing and the token classifier, each of which must either
// finish or raise its error.
QString Written(const QString& text) { return ParseStatement(text)->Text(); }

template <class T> std::unique_ptr<T> Parsed(const QString& text) {
  std::unique_ptr<TSQLStmt> statement = ParseStatement(text);
  // The cast is tried while the smart pointer still owns the statement, so a statement of another
  // class is freed on the early return. Ownership is released just before the typed pointer takes
  // it over. EXPECT is used because ASSERT cannot return from a function that yields a value.
  auto* typed = dynamic_cast<T*>(statement.get());
  EXPECT_NE(typed, nullptr) << text.toStdString();
  if (!typed)
    return nullptr;
  statement.release();
  return std::unique_ptr<T>(typed);
}

TEST(EngineSyntaxTest, ReadWrittenBackAndRunByTheEngine) {
  // Before is put in front of the written text and both go to the engine in one Exec call: DETACH
  // needs a schema that is attached by then.
  const struct {
    const char* Text;
    const char* Written; // a part of the written text
    const char* Before;  // run first, in the same connection
  } cases[] = {
      {"SELECT a FROM t ORDER BY a COLLATE nocase COLLATE rtrim DESC", "COLLATE [nocase] COLLATE [rtrim] DESC", ""},
      {"CREATE TABLE p(id INTEGER, PRIMARY KEY(id AUTOINCREMENT))", "PRIMARY KEY([id] AUTOINCREMENT)", ""},
      {"SELECT CAST(a AS) FROM t", "CAST ([a] AS)", ""},
      {"ATTACH ':mem' || 'ory:' AS aux", "ATTACH ':mem' || 'ory:' AS [aux]", ""},
      {"DETACH 'aux'", "DETACH 'aux'", "ATTACH ':memory:' AS aux;"},
      {"CREATE VIRTUAL TABLE v USING fts5(a)", "USING [fts5](a)", ""},
  };
  TTempDatabase db;
  // The SELECT cases are executed, not just parsed, so their table and column must exist.
  db.Exec(QStringLiteral("CREATE TABLE t(a)"));
  for (const auto& c : cases) {
    const QString text = Written(QString::fromLatin1(c.Text));
    EXPECT_TRUE(text.contains(QString::fromLatin1(c.Written))) << text.toStdString() << " | " << c.Written;
    // Written back, the text reads as the same statement and the engine runs it.
    EXPECT_EQ(Written(text), text);
    EXPECT_NO_THROW(db.Exec(QString::fromLatin1(c.Before) + text)) << text.toStdString();
  }
}

TEST(EngineSyntaxTest, AttachDetachAndVacuumKeepExpressionsAsExpressions) {
  // Names come back in brackets, but a parameter, a string or NULL in the same place is kept as it
  // was, because brackets would turn it into a name. The key is written as a blob of its bytes:
  // 'pw' becomes x'7077', 70 for p and 77 for w.
  const struct {
    const char* Text;
    const char* Written;
  } cases[] = {
      {"ATTACH NULL AS aux", "ATTACH NULL AS [aux]"},
      {"ATTACH 42 AS aux", "ATTACH 42 AS [aux]"},
      {"ATTACH DATABASE ? AS ?", "ATTACH DATABASE ? AS ?"},
      {"ATTACH :file AS aux KEY 'pw'", "ATTACH :file AS [aux] KEY x'7077'"},
      {"ATTACH printf('%s.db', 'x') AS aux", "ATTACH PRINTF ('%s.db', 'x') AS [aux]"},
      {"ATTACH 'a.db' AS 'aux'", "ATTACH 'a.db' AS 'aux'"},
      {"ATTACH 'a.db' AS $nm", "ATTACH 'a.db' AS $nm"},
      {"DETACH ?", "DETACH ?"},
      {"DETACH :aux", "DETACH :aux"},
      {"DETACH NULL", "DETACH NULL"},
      {"DETACH DATABASE aux", "DETACH DATABASE [aux]"},
      {"VACUUM INTO ?", "VACUUM INTO ?"},
      {"VACUUM main INTO 'f' || '.db'", "VACUUM [main] INTO 'f' || '.db'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Written(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Written)) << c.Text;

  // A plain string literal stays the file literal; anything else is an expression.
  auto literal = Parsed<TAttachStmt>(QStringLiteral("ATTACH 'a.db' AS aux"));
  // FileName keeps the quotes of the literal, whereas DatabaseName returns the bare name. FileName
  // and FileExpr exclude each other: a literal leaves the expression null, and an expression
  // leaves the file name empty.
  EXPECT_EQ(literal->FileName(), QStringLiteral("'a.db'"));
  EXPECT_EQ(literal->FileExpr(), nullptr);
  EXPECT_EQ(literal->DatabaseName(), QStringLiteral("aux"));
  auto expression = Parsed<TAttachStmt>(QStringLiteral("ATTACH 'a' || '.db' AS ? KEY 'secret'"));
  EXPECT_TRUE(expression->FileName().isEmpty());
  ASSERT_NE(expression->FileExpr(), nullptr);
  ASSERT_NE(expression->DatabaseExpr(), nullptr);
  // The key is returned as raw bytes without quotes, unlike the file name.
  EXPECT_EQ(expression->EncryptionKey(), QByteArray("secret"));
  // The key stays masked whatever the file and schema are.
  EXPECT_EQ(expression->MaskedText(), QStringLiteral("ATTACH 'a' || '.db' AS ? KEY '***'"));
  TSQLiteParser parser;
  // The plus sign at the end leaves the statement unfinished right after the key, where an error
  // message that quotes nearby source would repeat it.
  parser.SetSQL(QStringLiteral("ATTACH 'a' || '.db' AS ? KEY 'secret' +"));
  EXPECT_FALSE(parser.GetErrorMessage().contains(QStringLiteral("secret"))) << parser.GetErrorMessage().toStdString();
  auto vacuum = Parsed<TVacuumStmt>(QStringLiteral("VACUUM INTO 'copy.db'"));
  EXPECT_EQ(vacuum->FileName(), QStringLiteral("'copy.db'"));
  EXPECT_EQ(vacuum->FileExpr(), nullptr);
}

TEST(EngineSyntaxTest, VirtualTableWithoutArgumentsIsWrittenAsTyped) {
  // Missing and empty parentheses are kept apart: the writer must not add a pair here nor drop the
  // pair below.
  EXPECT_EQ(Written(QStringLiteral("CREATE VIRTUAL TABLE t USING m")),
            QStringLiteral("CREATE VIRTUAL TABLE [t] USING [m]"));
  EXPECT_EQ(Written(QStringLiteral("CREATE VIRTUAL TABLE t USING m()")),
            QStringLiteral("CREATE VIRTUAL TABLE [t] USING [m]()"));
}

class UnquotedWriterTest : public ::testing::Test {
protected:
  // The setting is global and outlives a test. It is put back here rather than at the end of the
  // test body so that this also happens when the body stops early; tests that expect names in
  // brackets depend on it.
  void TearDown() override { SQLIdentifierQuoting = iqAlwaysQuote; }
};

TEST_F(UnquotedWriterTest, QuotesDropOnlyWhereTheNameReadsBackTheSame) {
  SQLIdentifierQuoting = iqNoQuoting;
  // Text that is already quoted stays as it is and gets no second pair, and so do the star and the
  // empty name. Brackets are added where the bare text would read as something else: a call, two
  // words, a reserved word or a number.
  const struct {
    const char16_t* Name;
    const char16_t* Written;
  } names[] = {
      {u"x", u"x"},
      {u"key", u"key"}, // a keyword the engine reads as a name
      {u"\u0663x", u"\u0663x"},
      {u"[a b]", u"[a b]"},
      {u"\"x\"", u"\"x\""},
      {u"*", u"*"},
      {u"", u""},
      {u"count(*)", u"[count(*)]"},
      {u"a b", u"[a b]"},
      {u"from", u"[from]"},
      {u"1x", u"[1x]"},
  };
  for (const auto& n : names)
    EXPECT_EQ(TSQLBuilder::GetAsIdentifier(QString::fromUtf16(n.Name)), QString::fromUtf16(n.Written))
        << QString::fromUtf16(n.Name).toStdString();
  // An object name is split at its points and each part is quoted on its own, so main stays bare
  // beside [a b].
  EXPECT_EQ(TSQLBuilder::GetAsObject(QStringLiteral("main.a b")), QStringLiteral("main.[a b]"));
  // A point inside brackets does not split, which leaves two parts here, [s.t] and select.
  EXPECT_EQ(TSQLBuilder::GetAsObject(QStringLiteral("[s.t].select")), QStringLiteral("[s.t].[select]"));
  // The doubled quote belongs to the quoted name and does not close it, so the point after it does
  // not split either. The parts are "a"".b" and t.
  EXPECT_EQ(TSQLBuilder::GetAsObject(QStringLiteral("\"a\"\".b\".t")), QStringLiteral("\"a\"\".b\".t"));

  // A statement made by code with such names still runs and means the same.
  TCreateTableStmt table;
  table.SetTableName(QStringLiteral("my table"));
  auto column = std::make_unique<TColumnDef>();
  // Written bare, this name would read as a function call in the column list and the engine would
  // refuse the statement.
  column->SetColumnName(QStringLiteral("count(*)"));
  table.ColumnDefs().Add(std::move(column));
  TTempDatabase db;
  db.Exec(table.Text());
  // The name is read back from the engine's own schema, which shows that the brackets were quoting
  // and did not become part of it.
  EXPECT_EQ(db.Column(QStringLiteral("SELECT name FROM pragma_table_info('my table')")),
            QStringList{QStringLiteral("count(*)")});

  // Minimal quoting leaves a name starting with a digit beyond 0 to 9 bare.
  SQLIdentifierQuoting = iqQuoteIfNeeded;
  EXPECT_EQ(TSQLBuilder::GetAsIdentifier(QStringLiteral("\u0663x")), QStringLiteral("\u0663x"));
  EXPECT_EQ(TSQLBuilder::GetAsIdentifier(QStringLiteral("3x")), QStringLiteral("[3x]"));
}

// ---- Deep and long input ----------------------------------------------------------------------

QString Nested(const QString& open, const QString& inner, const QString& close, int depth) {
  return open.repeated(depth) + inner + close.repeated(depth);
}

TEST(DeepInputTest, StatementWriterReadsWhatParsesAndRefusesTheRest) {
  // Parses says on which side of the parser's limit a case lies. The subquery case goes as deep as
  // the writer allows, so it has to change along with TExpr::MaxWriteDepth.
  const struct {
    const char* Name;
    QString Text;
    bool Parses;
  } cases[] = {
      {"parentheses", QStringLiteral("SELECT ") + Nested("(", "1", ")", 200), true},
      {"subqueries", QStringLiteral("SELECT ") + Nested("(SELECT ", "1", ")", TExpr::MaxWriteDepth - 1), true},
      {"function calls", QStringLiteral("SELECT ") + Nested("abs(", "1", ")", 200), true},
      {"CASE", QStringLiteral("SELECT ") + Nested("CASE WHEN 1 THEN ", "1", " END", 200), true},
      {"deep parentheses", QStringLiteral("SELECT ") + Nested("(", "1", ")", 5000), false},
      {"deep subqueries", QStringLiteral("SELECT ") + Nested("(SELECT ", "1", ")", 3000), false},
      {"unclosed", QStringLiteral("SELECT ") + QStringLiteral("(").repeated(100000), false},
  };
  for (const auto& c : cases) {
    TSQLiteParser parser;
    parser.SetSQL(c.Text);
    ASSERT_EQ(parser.GetSuccessful(), c.Parses) << c.Name;
    if (!c.Parses) {
      EXPECT_FALSE(parser.GetErrorMessage().isEmpty()) << c.Name;
      // Formatting must raise an exception for text that does not parse; returning part of it
      // would lose SQL without notice.
      EXPECT_THROW(FormatSQLScript(c.Text), Exception) << c.Name;
      continue;
    }
    const QString written = FormatSQLScript(c.Text);
    // Formatting its own output must change nothing, which also shows that the written text still
    // parses.
    EXPECT_EQ(FormatSQLScript(written), written) << c.Name;
  }
}

// A sub-select as the only column of a SELECT whose own column is Inner.
std::unique_ptr<TSelectStmt> SelectOf(std::unique_ptr<TSQLBase> inner) {
  auto expr = std::make_unique<TExpr>();
  // No parser runs here, so the parentheses have to be added as items of their own, in writing
  // order around the inner statement.
  expr->Add(stOpenParen, QStringLiteral("("));
  // Each layer takes over the one it wraps, so the outermost statement ends up owning the whole
  // chain.
  expr->Items().Add(std::move(inner));
  expr->Add(stCloseParen, QStringLiteral(")"));
  auto column = std::make_unique<TResultColumn>();
  column->SetExpr(std::move(expr));
  auto core = std::make_unique<TSelectCore>();
  core->Columns().Add(std::move(column));
  auto select = std::make_unique<TSelectStmt>();
  select->SetSelectCore(std::move(core));
  return select;
}

TEST(DeepInputTest, WriterRefusesModelsNestedBeyondItsDepth) {
  // Code can build what the parser refuses; the writer then raises a clear error instead of running
  // out of stack. The deepest model it writes is written on a thread with a small stack.
  RunOnSmallStack([] {
    // One depth well inside the limit, the deepest that is written, and one beyond it. A model of
    // depth n holds n + 1 nested expressions, one around the number and one for each SelectOf, so
    // MaxWriteDepth - 1 gives exactly MaxWriteDepth of them.
    for (const int depth : {10, TExpr::MaxWriteDepth - 1, TExpr::MaxWriteDepth + 10}) {
      auto one = std::make_unique<TExpr>();
      one->Add(stNumber, QStringLiteral("1"));
      std::unique_ptr<TSQLBase> model = std::move(one);
      for (int i = 0; i < depth; ++i)
        model = SelectOf(std::move(model));
      if (depth < TExpr::MaxWriteDepth) {
        // Each layer writes one SELECT, so the count shows that no level was left out.
        EXPECT_EQ(model->Text().count(QStringLiteral("SELECT")), depth);
        continue;
      }
      try {
        model->Text();
        ADD_FAILURE() << "written at depth " << depth;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nesting too deep to write"));
      }
      // The depth count is back to zero afterwards: a shallow model is written again.
      EXPECT_EQ(SelectOf(std::make_unique<TExpr>())->Text().count(QStringLiteral("SELECT")), 1);
      // Freeing the chain goes through its layers as writing does, and here that too happens on
      // the small stack.
      model.reset();
    }
  });
  // Text that parses with sub-selects nested deeper than the writer goes is refused with its error.
  const QString deep = QStringLiteral("SELECT ") + Nested("(SELECT ", "1", ")", TExpr::MaxWriteDepth + 10);
  TSQLiteParser parser;
  parser.SetSQL(deep);
  // The parser accepts this depth, so the error below can come from the writer alone.
  ASSERT_TRUE(parser.GetSuccessful());
  try {
    FormatSQLScript(deep);
    ADD_FAILURE() << "written";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Nesting too deep to write"));
  }
}

TEST(DeepInputTest, LongFlatExpressionsAreWrittenWhole) {
  QStringList values;
  // These 5000 values stand side by side on one level, so they must not count towards the nesting
  // limit.
  for (int i = 0; i < 5000; ++i)
    values << QString::number(i);
  const QString inList = QStringLiteral("SELECT x IN (") + values.join(QStringLiteral(", ")) + u')';
  // AND has two roles here, inside each BETWEEN and between the terms, and a reader that confuses
  // them would regroup the terms.
  const QString between =
      QStringLiteral("SELECT ") + QStringList(5000, QStringLiteral("1 BETWEEN 0 AND 2")).join(QStringLiteral(" AND "));
  for (const QString& text : {inList, between}) {
    const QString written = Written(text);
    EXPECT_EQ(Written(written), written);
    // Counting commas and BETWEENs finds lost items that a stable second pass would miss. The list
    // has 4999 commas, one fewer than its values.
    EXPECT_EQ(written.count(u','), text.count(u','));
    EXPECT_EQ(written.count(QStringLiteral("BETWEEN")), text.count(QStringLiteral("BETWEEN")));
  }
}

TEST(DeepInputTest, ListingOfALineFullOfErrorsStaysLinear) {
  // The source is a single line of 28010 characters: 8, then 4000 times 7, then 2. A marker line
  // can be nearly as long as the source line, so one for each error would make the listing grow
  // with the square of the input.
  const QString text = QStringLiteral("SELECT x") + QStringLiteral(" IS NOT").repeated(4000) + QStringLiteral(" 1");
  TSQLiteBaseParser parser;
  parser.SourceStream() = text;
  parser.Execute();
  const int errors = static_cast<int>(parser.ErrorList().size());
  // The checks below need more errors than the limit, or there would be no summary line to find.
  ASSERT_GT(errors, TSQLGrammar::MaxMarkersPerLine);
  const QString listing = parser.ListStream();
  // One line for each marker shown, plus the summary line, which starts with the same stars.
  EXPECT_EQ(listing.count(QStringLiteral("\n*****  ")), TSQLGrammar::MaxMarkersPerLine + 1);
  EXPECT_TRUE(listing.contains(
      QStringLiteral("*****  and %1 more errors in this line\n").arg(errors - TSQLGrammar::MaxMarkersPerLine)))
      << listing.right(200).toStdString();
  EXPECT_TRUE(listing.endsWith(QStringLiteral("%1 errors\n").arg(errors, 5)));
  // The source line, the marker lines and the summary make MaxMarkersPerLine + 2 lines. The extra
  // 100 characters for each leave room for the prefix and the message.
  EXPECT_LT(listing.size(), (TSQLGrammar::MaxMarkersPerLine + 2) * (text.size() + 100));
}

TEST(DeepInputTest, TokenRoleClassifierReadsDeepAndLongInput) {
  // Unbalanced parentheses are no error for this classifier: it still has to name the command and
  // go through the tokens. No time is measured, so work that grew with the square of the length
  // would show as a slow run, not as a failed check.
  const struct {
    const char* Name;
    QString Text;
    TinyParser::TSQLTokenType Command;
  } cases[] = {
      {"open parentheses", QStringLiteral("SELECT ") + QStringLiteral("(").repeated(100000), TinyParser::stSelect},
      {"close parentheses", QStringLiteral("SELECT ") + QStringLiteral(")").repeated(100000), TinyParser::stSelect},
      {"nested subqueries", QStringLiteral("SELECT ") + Nested("(SELECT ", "1", ")", 20000), TinyParser::stSelect},
      {"nested CASE", QStringLiteral("SELECT ") + Nested("CASE WHEN 1 THEN ", "1", " END", 20000),
       TinyParser::stSelect},
      {"long IF NOT EXISTS run",
       QStringLiteral("CREATE TABLE IF NOT EXISTS t(") + QStringLiteral("a INT, ").repeated(30000) +
           QStringLiteral("z)"),
       TinyParser::stCreateTable},
  };
  for (const auto& c : cases) {
    TinyParser::TSQLParser parser;
    parser.SetText(c.Text);
    EXPECT_EQ(parser.SQLCommand(), c.Command) << c.Name;
    // A low bound that holds for each case; it shows that reading did not stop near the start.
    EXPECT_GT(parser.TokenCount(), 1000) << c.Name;
  }
}

} // namespace
