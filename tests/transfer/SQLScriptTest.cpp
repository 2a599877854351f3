/*
 * Checks the way from a SQLite database to an SQL script and back, together with the code that
 * cuts a script into statements and looks for a BEGIN of its own. Export tests open a source,
 * build a service with MakeExport, run it into a QBuffer, then compare the text or load it into a
 * new database. Import tests feed a script from a QBuffer into a database and judge by rows,
 * recorded events and the transaction state left behind. Engine failures are staged by standing in
 * for sqlite3_step. A stream scanned by StreamUsesTransaction is set back to its start before an
 * import reads it.
 */
#include "Data.QuoteTools.h"
#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.SQLiteToSQLiteScript.h"
#include "DataMigration.ScriptText.h"
#include "DataMigration.ScriptTransaction.h"
#include "EngineStandIn.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "TestSupport.h"
#include "TransferFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Every storage class, names that must be quoted to survive, an index, a trigger, a view, an FTS5
// table and an empty table. The trigger is made after the rows, so e stays empty.
const QString cFixture = QStringLiteral(
    "CREATE TABLE t(id INTEGER PRIMARY KEY, v, note TEXT);"
    "CREATE INDEX t_v ON t(v);"
    "CREATE TABLE \"a\"\"b]\"(x);"
    "CREATE TABLE \"\"\"x\"\" = 0; DELETE FROM t; --\"(y);"
    "CREATE TABLE e(z);"
    "CREATE TABLE [c*/ DROP TABLE t; /*](w);"
    "CREATE VIEW tv AS SELECT id, v FROM t;"
    "CREATE VIRTUAL TABLE ft USING fts5(body);"
    "INSERT INTO t VALUES (1, 0.1, 'plain'), (2, 9223372036854775807, 'it''s'), (3, 1e999, -1e999),"
    " (4, X'', ''), (5, NULL, NULL), (6, X'00FF7F', 'crlf' || char(13, 10) || '\"quoted\" ''x'''),"
    " (7, 2.0, 'lf' || char(10) || 'only'), (8, '2024-01-02 03:04:05', 'é€𝄞'), (9, -0.5e-300, 100), (10, -1e999, 1.0);"
    "INSERT INTO \"a\"\"b]\" VALUES ('name with quote and bracket');"
    "INSERT INTO \"\"\"x\"\" = 0; DELETE FROM t; --\" VALUES (42);"
    "INSERT INTO [c*/ DROP TABLE t; /*] VALUES (1);"
    "INSERT INTO ft VALUES ('hello world'), ('second row');"
    "CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN INSERT INTO e VALUES (new.id); END;");

// The names as the catalog holds them, without SQL quoting; Contents quotes them where it builds
// its queries. A table added to cFixture must be added here too, or its rows go uncompared. The
// view tv is left out because it stores no rows, and Catalog covers the schema.
const QStringList cTables = {QStringLiteral("t"),
                             QStringLiteral("a\"b]"),
                             QStringLiteral("\"x\" = 0; DELETE FROM t; --"),
                             QStringLiteral("e"),
                             QStringLiteral("c*/ DROP TABLE t; /*"),
                             QStringLiteral("ft")};

// The build must define DROQ_TRANSFER_TESTS_DIR as a string literal, since QStringLiteral is
// applied to it directly.
QString ScriptsDir() { return QDir(QStringLiteral(DROQ_TRANSFER_TESTS_DIR)).filePath(QStringLiteral("scripts")); }

// A file that cannot be opened reads as empty bytes, so a missing golden file shows up as a failed
// comparison with the exported text.
QByteArray ReadFile(const QString& Path) {
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, which must be void. A failed open therefore
// marks the test as failed, but the calling test runs on.
void WriteFile(const QString& Path, const QByteArray& Bytes) {
  QFile file(Path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(Bytes);
}

// Adds to TransferTest one way to export, one way to import and one text form of a whole database,
// so that two databases are equal when their Contents lists are equal.
class SQLScriptTest : public TransferTest {
protected:
  // Needs Model, so a test calls OpenSource first. The service writes through a pointer to Out,
  // which the caller owns: declare the buffer before the service, so that the service is destroyed
  // first. Tests change the options on the returned service and then call Execute themselves.
  std::unique_ptr<TSQLiteToSQLiteScript> MakeExport(QBuffer& Out) {
    auto service = std::make_unique<TSQLiteToSQLiteScript>();
    service->InitGlobalOptions();
    service->SetSourceMetadata(Model.get());
    service->InitDetailOptions();
    // UTF-8 is the default for the tests here because Import scans its script as UTF-8; a test
    // that wants another encoding replaces it before Execute.
    service->Options()->Encoding = &TEncoding::UTF8();
    Out.open(QIODevice::WriteOnly);
    service->SetDestStream(&Out);
    return service;
  }

  // Runs Script into a new empty database with our import, in a transaction of its own unless the
  // script opens one.
  std::unique_ptr<TDLSQLiteDatabase> Import(const QByteArray& Script, const QString& Name) {
    MakeFile(Name, QString());
    auto database = std::make_unique<TDLSQLiteDatabase>();
    database->SetSQLite3Driver(Engine());
    database->SetFileName(Path(Name));
    database->SetConnected(true);
    QBuffer in;
    in.setData(Script);
    in.open(QIODevice::ReadOnly);
    TSQLiteScriptToSQLite service;
    service.InitGlobalOptions();
    // SQLite refuses a BEGIN while a transaction is already open, so the import may open its own
    // only when the script has none.
    service.Options()->UseTransaction = !StreamUsesTransaction(&in, TEncoding::UTF8());
    // The scan above has moved the read position; without this the import would not start at the
    // first statement.
    in.seek(0);
    service.SetSourceStream(&in);
    service.SetDestDatabase(database.get());
    service.Execute();
    return database;
  }

  // Every value of every fixture table as rowid, typeof and quote.
  static QStringList Contents(TDLSQLiteDatabase* Database) {
    // typeof keeps apart values that look alike, such as 2 and 2.0, and quote turns NULL into
    // text. Without that a single NULL would make the whole concatenated row NULL. Row 5 of t, for
    // example, reads "5|integer:5|null:NULL|null:NULL".
    QStringList result;
    for (const QString& table : cTables) {
      const QString name = QuoteRawIdentifier(table);
      QStringList columns;
      Database->GetValues(
          QStringLiteral("SELECT name FROM pragma_table_info(%1)").arg(sqlwriting::StringLiteral(table)), columns);
      // The rowid comes first even for tables that have no column for it, so rows that were
      // renumbered on the way make the lists differ.
      QStringList parts{QStringLiteral("quote(rowid)")};
      for (const QString& column : columns)
        parts.append(QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(QuoteRawIdentifier(column)));
      // A heading for each table keeps its place in the list even without rows, as with e. Rows
      // that moved from one table to another would then show as a difference.
      result.append(QStringLiteral("table ") + table);
      result +=
          Rows(Database,
               QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(parts.join(QStringLiteral(" || '|' || ")), name));
    }
    result += Catalog(Database);
    return result;
  }
};

// One export setup and the golden file it must reproduce byte for byte. The flags are set on the
// service's options one by one, so a case does not depend on the defaults for them.
struct TGoldenCase {
  const char* File;
  const TEncoding* Encoding;
  bool Mark, Comments, ColumnList, PreserveRowID, Properties;
};

TEST_F(SQLScriptTest, ScriptsEqualTheirGoldenFiles) {
  OpenSource(cFixture);
  const TGoldenCase cases[] = {
      {"utf8-comments.sql", &TEncoding::UTF8(), true, true, false, true, true},
      {"utf8-plain.sql", &TEncoding::UTF8(), false, false, false, false, false},
      {"utf8-columns-noproperties.sql", &TEncoding::UTF8(), false, true, true, false, false},
      {"utf16le.sql", &TEncoding::Unicode(), true, false, true, true, false},
  };
  // With the variable set, each golden file is written just before it is compared, so that
  // comparison passes when the write succeeds. The checks on line ends and the encoding mark below
  // still apply to the new text.
  const bool update = qEnvironmentVariableIsSet("DROQ_UPDATE_GOLDEN");
  for (const TGoldenCase& c : cases) {
    SCOPED_TRACE(c.File);
    QBuffer out;
    auto service = MakeExport(out);
    TSQLiteToSQLiteScriptOptions* options = service->Options();
    options->Encoding = c.Encoding;
    options->WriteEncodingPreamble = c.Mark;
    options->IncludeComments = c.Comments;
    options->IncludeColumnList = c.ColumnList;
    options->PreserveRowID = c.PreserveRowID;
    options->IncludeDBProperties = c.Properties;
    service->Execute();
    const QByteArray bytes = out.data();
    const QString path = QDir(ScriptsDir()).filePath(QString::fromLatin1(c.File));
    if (update)
      WriteFile(path, bytes);
    EXPECT_EQ(bytes, ReadFile(path)) << "DROQ_UPDATE_GOLDEN=1 rewrites the golden files";

    // Every line ends with CR LF; the only bare line feeds are the two stored in values (the carriage
    // return before one of them is written as char(13)).
    const QString text = c.Encoding->GetString(bytes);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    int bare = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
        ++bare;
    // The two come from rows 6 and 7 of t, whose notes hold char(13, 10) and char(10). Adding a
    // fixture value with a line feed changes this number.
    EXPECT_EQ(bare, 2);
    // Works in both directions: the mark must be there when asked for and absent when not.
    EXPECT_EQ(bytes.startsWith(c.Encoding->GetPreamble()), c.Mark);
  }
}

TEST_F(SQLScriptTest, ExportRunsBackToAnEqualDatabase) {
  OpenSource(cFixture);
  QBuffer out;
  auto service = MakeExport(out);
  service->Options()->IncludeComments = true;
  service->Execute();
  const QString file = Path(QStringLiteral("export.sql"));
  WriteFile(file, out.data());
  // Taken from the source itself and used for both readers, so our import and the shell are held
  // to the same result. Since e is in the list, a trigger created before the rows would show up as
  // rows in e.
  const QStringList expected = Contents(Source.get());

  auto ours = Import(out.data(), QStringLiteral("ours.db"));
  EXPECT_EQ(Contents(ours.get()), expected);
  // Contents reads only the stored text of ft. A MATCH query goes through the full-text index, so
  // it shows that the index was filled as well.
  EXPECT_EQ(Rows(ours.get(), "SELECT rowid FROM ft WHERE ft MATCH 'hello'"), QStringList({"1"}));

  const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  // The checks of our own import have already run at this point; only the shell half is skipped.
  if (shell.isEmpty())
    GTEST_SKIP() << "no sqlite3 shell";
  const QString shellDb = Path(QStringLiteral("shell.db"));
  QProcess process;
  // With -bail the shell stops at the first statement that fails and ends with a nonzero exit
  // code, which is checked below. The quotes around the file name keep a path with spaces in one
  // piece.
  process.start(shell, {QStringLiteral("-bail"), shellDb, QStringLiteral(".read '%1'").arg(file)});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  TDLSQLiteDatabase read;
  read.SetSQLite3Driver(Engine());
  read.SetFileName(shellDb);
  read.SetConnected(true);
  EXPECT_EQ(Contents(&read), expected);
  // The trigger stands and was not fired by the copied rows.
  read.Execute(QStringLiteral("INSERT INTO t(id) VALUES (100)"));
  // Just one row, 100, proves both halves: the trigger works for a new insert, and the ten copied
  // rows of t left nothing in e.
  EXPECT_EQ(Rows(&read, "SELECT z FROM e"), QStringList({"100"}));
}

// The rows of a virtual table keep their rowids through the script (a join on them, an
// external-content index), with the option on; off, the destination numbers them.
TEST_F(SQLScriptTest, AVirtualTablesRowsKeepTheirRowidsThroughTheScript) {
  OpenSource(QStringLiteral("CREATE VIRTUAL TABLE notes_fts USING fts5(body);"
                            "INSERT INTO notes_fts(rowid, body) VALUES (10, 'ten'), (20, 'twenty'), (35, 'thirty-five');"
                            "CREATE VIRTUAL TABLE box USING rtree(id, x0, x1);"
                            "INSERT INTO box VALUES (7, 1, 2), (9, 3, 4);"));
  // With the option off the three rows are numbered 1, 2, 3 in their order, so 'twenty' moves from
  // rowid 20 to 2. The source rowids have gaps so that the two outcomes cannot be confused.
  for (const bool preserve : {true, false}) {
    SCOPED_TRACE(preserve);
    QBuffer out;
    auto service = MakeExport(out);
    service->Options()->PreserveRowID = preserve;
    service->Execute();
    const QString loaded = Path(QStringLiteral("loaded%1.db").arg(preserve));
    MakeFile(QStringLiteral("loaded%1.db").arg(preserve), QString());
    // Called to run the exported script on the new file; its answer is not needed. The queries
    // below then read what the script left there.
    FileColumn(loaded, QString::fromUtf8(out.data()));
    EXPECT_EQ(FileColumn(loaded, QStringLiteral("SELECT rowid || body FROM notes_fts ORDER BY rowid")),
              preserve ? QStringList({"10ten", "20twenty", "35thirty-five"}) : QStringList({"1ten", "2twenty", "3thirty-five"}));
    // Asks the full-text index as well as the content, since both must agree on the rowid after
    // the load.
    EXPECT_EQ(FileColumn(loaded, QStringLiteral("SELECT rowid FROM notes_fts WHERE notes_fts MATCH 'twenty'")),
              QStringList({preserve ? "20" : "2"}));
    // The module's own key column is a column: it travels either way.
    EXPECT_EQ(FileColumn(loaded, QStringLiteral("SELECT id || ':' || x0 FROM box ORDER BY id")), QStringList({"7:1.0", "9:3.0"}));
  }
}

TEST_F(SQLScriptTest, ExportOfSchemaWithMutualForeignKeysRunsBack) {
  // Foreign keys are off while the source is filled, because row 1 of x points at row 2 of y
  // before that row exists. The exported script faces the same cycle: whichever table is loaded
  // first refers to rows that come later.
  OpenSource(QStringLiteral("PRAGMA foreign_keys = off;"
                            "CREATE TABLE x(id INTEGER PRIMARY KEY, y_id REFERENCES y(id));"
                            "CREATE TABLE y(id INTEGER PRIMARY KEY, x_id REFERENCES x(id));"
                            "INSERT INTO x VALUES (1, 2); INSERT INTO y VALUES (2, 1);"));
  QBuffer out;
  auto service = MakeExport(out);
  service->Execute();
  auto ours = Import(out.data(), QStringLiteral("ours.db"));
  EXPECT_EQ(Rows(ours.get(), "SELECT x.id || '|' || y.id FROM x JOIN y ON x.y_id = y.id AND y.x_id = x.id"),
            QStringList({"1|2"}));
  // Following the references round the cycle must not write either table twice.
  EXPECT_EQ(out.data().count("CREATE TABLE"), 2);
}

// The shell's reading of a script file into a new database; an empty path when there is no shell.
QString ReadByShell(const QString& Script, const QString& Database) {
  const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (shell.isEmpty())
    return QString();
  QProcess process;
  process.start(shell, {Database, QStringLiteral(".read '%1'").arg(Script)});
  if (!process.waitForFinished(60000) || process.exitCode() != 0)
    ADD_FAILURE() << process.readAllStandardError().toStdString();
  return Database;
}

// A zero character ends a C string, and other control characters are easily lost or changed in a
// text file. The test stores each of them inside a text, exports once and reads the script in two
// ways.
TEST_F(SQLScriptTest, EveryControlCharacterInATextRunsBackThroughOurImportAndTheShell) {
  QString script = QStringLiteral("CREATE TABLE c(id INTEGER PRIMARY KEY, v TEXT);");
  for (int code = 0; code < 32; ++code)
    script += QStringLiteral("INSERT INTO c VALUES (%1, 'a' || char(%1) || 'b');").arg(code);
  // Row 200 puts zero characters at both ends and a line break and a quote between them, so a text
  // that starts or ends with a special character is covered too. Its hex form is 000D0A002700.
  script += QStringLiteral("INSERT INTO c VALUES (127, 'a' || char(127) || 'b');"
                           "INSERT INTO c VALUES (200, char(0, 13, 10, 0) || '''' || char(0));");
  OpenSource(script);
  QBuffer out;
  auto service = MakeExport(out);
  service->Execute();
  // hex shows every byte of a text, whereas quote, as used by Contents, stops at a zero character.
  // Row 0 reads "0:text:610062". typeof is there because a text that came back as a blob would
  // have the same hex digits.
  const char* contents = "SELECT id || ':' || typeof(v) || ':' || hex(v) FROM c ORDER BY id";
  const QStringList expected = Rows(Source.get(), contents);
  // 32 rows for codes 0 to 31, plus rows 127 and 200.
  ASSERT_EQ(expected.size(), 34);

  auto ours = Import(out.data(), QStringLiteral("ours.db"));
  EXPECT_EQ(Rows(ours.get(), contents), expected);

  const QString file = Path(QStringLiteral("export.sql"));
  WriteFile(file, out.data());
  const QString shellDb = ReadByShell(file, Path(QStringLiteral("shell.db")));
  if (shellDb.isEmpty())
    GTEST_SKIP() << "no sqlite3 shell";
  TDLSQLiteDatabase read;
  read.SetSQLite3Driver(Engine());
  read.SetFileName(shellDb);
  read.SetConnected(true);
  EXPECT_EQ(Rows(&read, contents), expected);
}

TEST_F(SQLScriptTest, ATablesIndexesFollowItsRowsAndTriggersFollowAllRows) {
  OpenSource(cFixture);
  // Splits at CR LF only, so a value with a bare line feed stays on one line and its second half
  // is not taken for the start of a statement.
  auto lines = [](const QByteArray& Bytes) { return QString::fromUtf8(Bytes).split(QStringLiteral("\r\n")); };
  // Answers the index of the first line that begins with Start, or -1. Only the beginning of a
  // line counts, so the INSERT in the body of the fixture's one-line trigger is not mistaken for a
  // row.
  auto first = [](const QStringList& Lines, const char* Start) {
    for (qsizetype i = 0; i < Lines.size(); ++i)
      if (Lines[i].startsWith(QLatin1String(Start)))
        return i;
    return qsizetype(-1);
  };
  auto last = [](const QStringList& Lines, const char* Start) {
    for (qsizetype i = Lines.size() - 1; i >= 0; --i)
      if (Lines[i].startsWith(QLatin1String(Start)))
        return i;
    return qsizetype(-1);
  };
  {
    QBuffer out;
    auto service = MakeExport(out);
    service->Options()->IncludeComments = true;
    service->Execute();
    const QStringList script = lines(out.data());
    const qsizetype index = first(script, "CREATE INDEX");
    // Guards the access to script[index - 1] below: it stops the test both when no index was found
    // and when no line stands before it.
    ASSERT_GE(index, 1);
    EXPECT_GT(index, last(script, "INSERT INTO t("));
    EXPECT_EQ(script[index - 1], QStringLiteral("/* Table indexes [t] */"));
    // Compared with the last INSERT of the whole script, not only of t. A trigger may write to
    // another table, so a trigger created earlier could fire or add rows while data is still being
    // loaded.
    EXPECT_GT(first(script, "CREATE TRIGGER"), last(script, "INSERT INTO"));
    auto ours = Import(out.data(), QStringLiteral("ours.db"));
    EXPECT_EQ(Contents(ours.get()), Contents(Source.get()));
  }
  {
    // Without its rows a table keeps its indexes in its structure section.
    QBuffer out;
    auto service = MakeExport(out);
    for (int i = 0; i < service->Options()->ObjectOptions()->Count(); ++i) {
      TObjectOption* option = service->Options()->ObjectOptions()->Items(i);
      // The option list may hold objects that are not tables. qobject_cast gives null for those,
      // and the test for null comes before the name is read.
      if (auto* table = qobject_cast<TSQLiteTableInfo*>(option->Dest()); table && table->TableName() == QLatin1String("t"))
        option->SetIncludeData(false);
    }
    service->Execute();
    const QStringList script = lines(out.data());
    const qsizetype index = first(script, "CREATE INDEX");
    ASSERT_GE(index, 1);
    EXPECT_LT(index, first(script, "CREATE VIEW"));
    EXPECT_EQ(last(script, "INSERT INTO t("), -1);
  }
}

// In each script the carriage return stands inside a comment that runs on to the next line feed,
// so what follows it is still comment. In the second one, the first a and b are comment text; were
// they run, the later CREATE TABLE a would fail because a exists.
TEST_F(SQLScriptTest, ABareCarriageReturnEndsNoCommentAsTheEngineAndItsShellReadIt) {
  const QByteArray scripts[] = {
      "CREATE TABLE a(x);\r-- note; more\rCREATE TABLE b(y)\n;CREATE TABLE c(z);\r\n",
      "-- make the tables\rCREATE TABLE a(x);\rCREATE TABLE b(y);\nCREATE TABLE a(x);CREATE TABLE c(z);",
      "CREATE TABLE a(x); -- c\rCREATE TRIGGER tr AFTER INSERT ON a BEGIN SELECT 1; END;\nCREATE TABLE c(z);",
  };
  // Numbers the files of each script, so that a script starts with new databases and does not meet
  // tables made by the one before.
  int n = 0;
  for (const QByteArray& script : scripts) {
    SCOPED_TRACE(script.toStdString());
    const QString name = QStringLiteral("s%1").arg(n++);
    auto ours = Import(script, name + QStringLiteral("-ours.db"));
    const QString file = Path(name + QStringLiteral(".sql"));
    WriteFile(file, script);
    const QString shellDb = ReadByShell(file, Path(name + QStringLiteral("-shell.db")));
    if (shellDb.isEmpty())
      GTEST_SKIP() << "no sqlite3 shell";
    TDLSQLiteDatabase read;
    read.SetSQLite3Driver(Engine());
    read.SetFileName(shellDb);
    read.SetConnected(true);
    EXPECT_EQ(Catalog(ours.get()), Catalog(&read));
    // Comparing the two catalogs would also pass if both readers made the same mistake. This pins
    // the result: only a and c exist, without b and without the trigger tr.
    EXPECT_EQ(Rows(&read, "SELECT group_concat(name) FROM sqlite_master"), QStringList({"a,c"}));
  }
}

// Sets two early ends against each other. A failed export raises, reports an error and writes no
// COMMIT; a stopped one reports completion and still writes COMMIT. Both end with the line that
// turns foreign keys back on.
TEST_F(SQLScriptTest, UnencodableCharacterFailsNamingTheTableAndAbortKeepsTheClosingLines) {
  OpenSource(QStringLiteral("CREATE TABLE plain(v); INSERT INTO plain VALUES ('ascii');"
                            "CREATE TABLE accents(v); INSERT INTO accents VALUES ('é');"));
  {
    QBuffer out;
    auto service = MakeExport(out);
    service->Options()->Encoding = &ScriptAsciiEncoding();
    // Listens to the service from the stack. It is declared after the service and so destroyed
    // before it.
    TEventRecorder events(service.get());
    const QString message = RaisedMessage([&] { service->Execute(); });
    EXPECT_TRUE(message.contains(QStringLiteral("accents"))) << message.toStdString();
    EXPECT_EQ(events.Matching("error:").size(), 1);
    EXPECT_TRUE(events.Matching("complete").isEmpty());
    const QByteArray bytes = out.data();
    // A question mark is the usual substitute for a character an encoding lacks, so none may
    // appear: the export has to fail instead of writing a changed value.
    EXPECT_FALSE(bytes.contains("?"));
    EXPECT_FALSE(bytes.contains("COMMIT"));
    EXPECT_TRUE(bytes.endsWith("PRAGMA foreign_keys = 'on';\r\n")) << bytes.right(80).toStdString();
  }
  {
    QBuffer out;
    auto service = MakeExport(out);
    TEventRecorder events(service.get());
    // Stops at the first chance, before any row is written, as the check for INSERT shows.
    events.AbortAt = 1;
    service->Execute();
    EXPECT_EQ(events.Matching("complete").size(), 1);
    const QByteArray bytes = out.data();
    EXPECT_FALSE(bytes.contains("INSERT"));
    EXPECT_TRUE(bytes.endsWith("COMMIT;\r\n\r\nPRAGMA foreign_keys = 'on';\r\n")) << bytes.right(80).toStdString();
  }
}

// ---- Import --------------------------------------------------------------------------------------

QByteArray InsertScript(qint64 Bytes, bool LastWithoutSemicolon) {
  // Rows of 100 characters, so statements straddle the block boundaries of 262,144 characters.
  QByteArray script = "CREATE TABLE t(v);\r\n";
  // 22 characters before the value, 73 in it and 5 after it make the 100.
  const QByteArray row = "INSERT INTO t VALUES('" + QByteArray(73, 'x') + "');\r\n";
  const QByteArray last = LastWithoutSemicolon ? "INSERT INTO t VALUES('last')" : "INSERT INTO t VALUES('last');";
  // The 27 is the filler row without its value: 22 characters before and 5 after. The loop stops
  // while the filler still fits, which leaves it a value of 0 to 99 characters.
  while (script.size() + row.size() + 27 + last.size() <= Bytes)
    script += row;
  // Takes up what is left, so the total comes out at Bytes. Its value is made of y, which keeps it
  // distinct from the x rows and from 'last' when the values are counted.
  script += "INSERT INTO t VALUES('" + QByteArray(Bytes - script.size() - last.size() - 27, 'y') + "');\r\n";
  script += last;
  return script;
}

TEST_F(SQLScriptTest, ImportReadsWholeUpToTheLimitAndInBlocksBeyond) {
  // Runs Script into a new file; answers the rows of t and the events.
  auto run = [&](const QByteArray& Script, int AbortAt, QStringList& Events) {
    // Each run needs an empty file, because the script's CREATE TABLE t would fail on one that
    // still held the table.
    MakeFile(QStringLiteral("in.db"), QString());
    TDLSQLiteDatabase database;
    database.SetSQLite3Driver(Engine());
    database.SetFileName(Path(QStringLiteral("in.db")));
    database.SetConnected(true);
    QBuffer in;
    in.setData(Script);
    in.open(QIODevice::ReadOnly);
    TSQLiteScriptToSQLite service;
    service.InitGlobalOptions();
    // The stopped run goes without a transaction, so the rows written before the stop can be
    // counted afterwards.
    service.Options()->UseTransaction = AbortAt == 0;
    service.SetSourceStream(&in);
    service.SetDestDatabase(&database);
    TEventRecorder events(&service);
    events.AbortAt = AbortAt;
    service.Execute();
    Events = events.Lines;
    return Rows(&database, "SELECT count(*) || '|' || count(DISTINCT v) FROM t");
  };
  // The limit itself and one byte more: the last size that is read whole and the first that is
  // read in blocks.
  for (const qint64 size : {TSQLiteScriptToSQLite::cWholeScriptLimit, TSQLiteScriptToSQLite::cWholeScriptLimit + 1}) {
    SCOPED_TRACE(size);
    const QByteArray script = InsertScript(size, true);
    ASSERT_EQ(script.size(), size);
    QStringList events;
    // Every row once (the filler row, the unterminated last one and the many equal ones).
    const qint64 inserts = script.count("INSERT INTO");
    EXPECT_EQ(run(script, 0, events), QStringList({QStringLiteral("%1|3").arg(inserts)}));
    const bool blocks = size > TSQLiteScriptToSQLite::cWholeScriptLimit;
    // Read in blocks, the total is not known ahead and the progress shows the count so far on both
    // sides, as in 1000/1000. Read whole, the total is known from the start and the last report is
    // inserts + 1, the one extra being CREATE TABLE.
    EXPECT_EQ(events.contains(QStringLiteral("progress: 1000/1000")), blocks);
    EXPECT_EQ(events.contains(QStringLiteral("progress: %1/%1").arg(inserts + 1)), !blocks);
    // Checked after every statement: CREATE TABLE and two rows ran.
    EXPECT_EQ(run(script, 3, events), QStringList({QStringLiteral("2|1")}));
    EXPECT_TRUE(events.contains(QStringLiteral("complete")));
  }
}

TEST_F(SQLScriptTest, FailureUnderTransactionLeavesTheDestinationAndAbortStopsAfterTheStatement) {
  OpenDest(QStringLiteral("CREATE TABLE t(v UNIQUE); INSERT INTO t VALUES (0);"));
  // The recorder becomes a child of the service and is deleted with it when the lambda ends. Its
  // lines are therefore returned as a copy, and the checks below use only that copy.
  auto run = [&](const QByteArray& Script, bool UseTransaction, int AbortAt, TEventRecorder*& Events) {
    QBuffer in;
    in.setData(Script);
    in.open(QIODevice::ReadOnly);
    auto service = std::make_unique<TSQLiteScriptToSQLite>();
    service->InitGlobalOptions();
    service->Options()->UseTransaction = UseTransaction;
    // Makes Execute return after a failure instead of raising, so the failure is read from the
    // recorded "error:" line.
    service->Options()->HideExceptions = true;
    service->SetSourceStream(&in);
    service->SetDestDatabase(Dest.get());
    Events = new TEventRecorder(service.get());
    Events->setParent(service.get());
    Events->AbortAt = AbortAt;
    service->Execute();
    return Events->Lines;
  };
  TEventRecorder* events = nullptr;
  const QStringList failed =
      run("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); INSERT INTO t VALUES (0); INSERT INTO t VALUES (3);",
          true, 0, events);
  // The third insert repeats the 0 that is already there and breaks UNIQUE. The rows 1 and 2
  // before it must go as well. The second run relies on this, as it inserts 1 and 2 again.
  EXPECT_EQ(Rows(Dest.get(), "SELECT group_concat(v) FROM t"), QStringList({"0"}));
  EXPECT_EQ(failed.filter(QStringLiteral("error:")).size(), 1);
  EXPECT_FALSE(Dest->GetInTransaction());

  const QStringList aborted =
      run("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); INSERT INTO t VALUES (3);", false, 2, events);
  // Stopped after the second statement and without a transaction: 1 and 2 stay, 3 is not run.
  EXPECT_EQ(Rows(Dest.get(), "SELECT group_concat(v) FROM t"), QStringList({"0,1,2"}));
  EXPECT_TRUE(aborted.contains(QStringLiteral("complete")));
}

// A script that begins its own transaction runs without ours; when one of its statements fails, or
// the run is stopped, what it began is rolled back and no transaction stays open for a later commit.
TEST_F(SQLScriptTest, AScriptsOwnTransactionIsRolledBackWhenItFailsOrStops) {
  OpenDest(QStringLiteral("CREATE TABLE t(v UNIQUE); INSERT INTO t VALUES (0);"));
  // In the first case the second INSERT breaks UNIQUE. In the second the stop comes after three
  // statements, BEGIN and two rows, so the COMMIT is not reached. Both expect t to hold only 0 and
  // share one Dest, so a row left by the first would also spoil the second.
  const struct {
    const char* Script;
    int AbortAt;
  } cases[] = {{"BEGIN; INSERT INTO t VALUES (1); INSERT INTO t VALUES (0); INSERT INTO t VALUES (3); COMMIT;", 0},
               {"BEGIN; INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); INSERT INTO t VALUES (3); COMMIT;", 3}};
  for (const auto& c : cases) {
    QBuffer in;
    in.setData(c.Script);
    in.open(QIODevice::ReadOnly);
    TSQLiteScriptToSQLite service;
    service.InitGlobalOptions();
    service.Options()->UseTransaction = !StreamUsesTransaction(&in, TEncoding::UTF8());
    // Makes sure the scan saw the BEGIN; otherwise the loop would test the import's own
    // transaction and not the script's.
    ASSERT_FALSE(service.Options()->UseTransaction);
    in.seek(0);
    service.Options()->HideExceptions = true;
    service.SetSourceStream(&in);
    service.SetDestDatabase(Dest.get());
    auto* events = new TEventRecorder(&service);
    events->setParent(&service);
    events->AbortAt = c.AbortAt;
    service.Execute();
    EXPECT_FALSE(Dest->GetInTransaction()) << c.Script;
    EXPECT_EQ(Rows(Dest.get(), "SELECT group_concat(v) FROM t"), QStringList({"0"})) << c.Script;
  }
}

// The import is committed when its savepoint is released; the version reads that follow it can still
// fail, and say that the rows were saved instead of calling the import a failure.
TEST_F(SQLScriptTest, ARefreshThatFailsAfterTheImportSaysTheRowsWereSaved) {
  TStatementTexts texts(Engine());
  OpenDest(QStringLiteral("CREATE TABLE t(v);"));
  QBuffer in;
  in.setData("INSERT INTO t VALUES (1); CREATE TABLE u(w);");
  in.open(QIODevice::ReadOnly);
  TSQLiteScriptToSQLite service;
  service.InitGlobalOptions();
  service.SetSourceStream(&in);
  service.SetDestDatabase(Dest.get());
  auto* events = new TEventRecorder(&service);
  events->setParent(&service);
  // Version reads are failed only once the release or commit has been stepped. Failing them
  // earlier would break the import itself instead of what follows it.
  bool released = false;
  // The function sees each step first. A result code is handed back in place of running the step;
  // nullopt lets the real step run.
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
    if (texts.StartsWith(S, "release") || texts.StartsWith(S, "commit"))
      released = true;
    else if (released && texts.Text(S).contains(QLatin1String("_version")))
      return SQLITE_IOERR;
    return std::nullopt;
  });
  QString message;
  try {
    service.Execute();
  } catch (...) {
    message = ExceptionMessage(std::current_exception());
  }
  // Without a release or commit no failure was staged, and the checks below would say nothing.
  ASSERT_TRUE(released);
  released = false;
  EXPECT_TRUE(message.startsWith(QStringLiteral("Saved; the view could not be refreshed: "))) << qPrintable(message);
  EXPECT_TRUE(events->Lines.contains(QStringLiteral("complete")));
  EXPECT_TRUE(events->Lines.filter(QStringLiteral("error:")).isEmpty()) << qPrintable(events->Lines.join(u'\n'));
  EXPECT_EQ(Rows(Dest.get(), "SELECT count(*) FROM t"), QStringList({"1"}));
}

// The release that commits the import cannot write: the import is rolled back and reported, and the
// destination is in the transaction state it had, with the caller's own changes where it had them.
TEST_F(SQLScriptTest, AReleaseThatFailsRollsTheImportBack) {
  OpenDest(QStringLiteral("CREATE TABLE t(v);"));
  // Foreign keys on would refuse a run inside the caller's transaction.
  Dest->Execute(QStringLiteral("PRAGMA foreign_keys = off"));
  TStatementTexts texts(Engine());
  // Alone, the destination must end with no transaction open. Inside the caller's transaction only
  // the import's rows may go, while that transaction stays open and keeps the row 'caller'.
  for (const bool callerTransaction : {false, true}) {
    SCOPED_TRACE(callerTransaction ? "inside the caller's transaction" : "alone");
    if (callerTransaction) {
      Dest->BeginTransaction();
      Dest->Execute(QStringLiteral("INSERT INTO t VALUES ('caller')"));
    }
    QBuffer in;
    in.setData("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
    in.open(QIODevice::ReadOnly);
    TSQLiteScriptToSQLite service;
    service.InitGlobalOptions();
    service.Options()->HideExceptions = true;
    service.SetSourceStream(&in);
    service.SetDestDatabase(Dest.get());
    auto* events = new TEventRecorder(&service);
    events->setParent(&service);
    // Counts every release or commit that is tried, not only the one that fails, because it goes
    // up on each match. It may exceed 1: only the first is refused, so any that follow while the
    // import is being undone go through.
    int failed = 0;
    {
      // Lives in a block of its own, so the engine is back to normal before the checks and the
      // caller's Rollback.
      TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
        if ((texts.StartsWith(S, "release") || texts.StartsWith(S, "commit")) && failed++ == 0)
          return SQLITE_IOERR_WRITE;
        return std::nullopt;
      });
      service.Execute();
    }
    EXPECT_GE(failed, 1);
    EXPECT_EQ(events->Matching(QStringLiteral("error:")).size(), 1) << qPrintable(events->Lines.join(u'\n'));
    EXPECT_FALSE(events->Lines.contains(QStringLiteral("complete")));
    EXPECT_EQ(Dest->GetInTransaction(), callerTransaction);
    // group_concat over no rows is NULL, which is read as an empty string here; hence one row with
    // an empty QString and not an empty list.
    EXPECT_EQ(Rows(Dest.get(), "SELECT group_concat(v) FROM t"),
              callerTransaction ? QStringList({"caller"}) : QStringList({QString()}));
    if (callerTransaction)
      Dest->Rollback();
    // After the caller's rollback nothing may be left in the file in either round, neither the
    // import's rows nor the caller's.
    EXPECT_EQ(FileColumn(Dest->GetFileName(), QStringLiteral("SELECT count(*) FROM t")), QStringList({"0"}));
  }
}

// The import committed; what fails after that (the reads after the script's own COMMIT, switching
// foreign keys back on) is told as such: the import is complete, its rows are in the file once, and
// the message starts with "Saved; ".
TEST_F(SQLScriptTest, AFailureAfterTheImportCommittedSaysTheRowsWereSaved) {
  TStatementTexts texts(Engine());
  const struct {
    const char* Case;
    const char* Script;
    bool ForeignKeys;
    // Decides for a statement whether its step fails; the second argument tells whether a COMMIT
    // has been stepped. The functions hold a reference to texts, which therefore has to be
    // declared before the table of cases.
    std::function<bool(sqlite3_stmt*, bool)> Fails;
    const char* Message;
  } cases[] = {
      {"reads after the script's commit", "BEGIN; INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); COMMIT;", false,
       [&](sqlite3_stmt* S, bool Committed) { return Committed && texts.Text(S).contains(QLatin1String("_version")); },
       "Saved; the view could not be refreshed: "},
      {"foreign keys back on", "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);", true,
       [&](sqlite3_stmt* S, bool) {
         // The text on' matches a statement that sets the value 'on' in quotes. Switching foreign
         // keys off, or just asking for their state, contains no such text and goes through.
         return texts.Text(S).contains(QLatin1String("foreign_keys")) && texts.Text(S).contains(QLatin1String("on'"));
       },
       "Saved; foreign keys are off on this connection, switching them back on failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Opened anew for each case, since both insert the rows 1 and 2 and expect to find exactly
    // these.
    OpenDest(QStringLiteral("CREATE TABLE t(v);"));
    if (c.ForeignKeys)
      Dest->Execute(QStringLiteral("PRAGMA foreign_keys = on"));
    QBuffer in;
    in.setData(c.Script);
    in.open(QIODevice::ReadOnly);
    TSQLiteScriptToSQLite service;
    service.InitGlobalOptions();
    service.Options()->UseTransaction = !StreamUsesTransaction(&in, TEncoding::UTF8());
    in.seek(0);
    service.SetSourceStream(&in);
    service.SetDestDatabase(Dest.get());
    auto* events = new TEventRecorder(&service);
    events->setParent(&service);
    bool committed = false;
    int failed = 0;
    QString message;
    {
      TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
        // Tested before Fails, so the step of the commit itself is not refused and the rows do
        // reach the file.
        if (texts.StartsWith(S, "commit"))
          committed = true;
        else if (c.Fails(S, committed)) {
          ++failed;
          return SQLITE_IOERR_READ;
        }
        return std::nullopt;
      });
      try {
        service.Execute();
      } catch (...) {
        message = ExceptionMessage(std::current_exception());
      }
    }
    // Shows that the staged failure really took place; without it the message check would be the
    // only sign.
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(message.startsWith(QLatin1String(c.Message))) << qPrintable(message);
    EXPECT_TRUE(events->Lines.contains(QStringLiteral("complete"))) << qPrintable(events->Lines.join(u'\n'));
    EXPECT_TRUE(events->Matching(QStringLiteral("error:")).isEmpty()) << qPrintable(events->Lines.join(u'\n'));
    EXPECT_FALSE(Dest->GetInTransaction());
    EXPECT_EQ(FileColumn(Dest->GetFileName(), QStringLiteral("SELECT group_concat(v) FROM t")), QStringList({"1,2"}));
  }
}

// A script that begins a transaction and never ends it (cut off, or its COMMIT inside a comment)
// leaves no transaction open: what it began is rolled back, and the import says so.
TEST_F(SQLScriptTest, AScriptThatNeverEndsItsTransactionIsRolledBackAndSaysSo) {
  OpenDest(QStringLiteral("CREATE TABLE t(v); INSERT INTO t VALUES (0);"));
  for (const char* script : {"BEGIN; INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);",
                             "BEGIN; INSERT INTO t VALUES (1); -- COMMIT;\n"}) {
    SCOPED_TRACE(script);
    QBuffer in;
    in.setData(script);
    in.open(QIODevice::ReadOnly);
    TSQLiteScriptToSQLite service;
    service.InitGlobalOptions();
    service.Options()->UseTransaction = !StreamUsesTransaction(&in, TEncoding::UTF8());
    ASSERT_FALSE(service.Options()->UseTransaction);
    in.seek(0);
    service.Options()->HideExceptions = true;
    service.SetSourceStream(&in);
    service.SetDestDatabase(Dest.get());
    auto* events = new TEventRecorder(&service);
    events->setParent(&service);
    service.Execute();
    const QStringList errors = events->Matching(QStringLiteral("error:"));
    ASSERT_EQ(errors.size(), 1) << qPrintable(events->Lines.join(u'\n'));
    EXPECT_TRUE(errors.first().contains(QLatin1String("did not end it: the transaction was rolled back")))
        << qPrintable(errors.first());
    EXPECT_FALSE(events->Lines.contains(QStringLiteral("complete")));
    EXPECT_FALSE(Dest->GetInTransaction());
    EXPECT_EQ(FileColumn(Dest->GetFileName(), QStringLiteral("SELECT group_concat(v) FROM t")), QStringList({"0"}));
  }
}

// The engine answers one step of a table's rows with "busy" without running it: the export fails
// with that, and writes neither a row of NULLs nor the table's rows a second time.
TEST_F(SQLScriptTest, AStepThatFailsIsNeverTakenForARow) {
  OpenSource(QStringLiteral("CREATE TABLE r(vcol); INSERT INTO r VALUES ('a'), ('b'), ('c'), ('d');"));
  QBuffer out;
  auto service = MakeExport(out);
  auto* events = new TEventRecorder(service.get());
  events->setParent(service.get());
  TStatementTexts texts(Engine());
  // Counts only the steps of the statement that reads the rows. The first two steps deliver 'a'
  // and 'b', and the third, which would deliver 'c', answers SQLITE_BUSY.
  int steps = 0;
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
    // The rows' statement: the only one that names the column.
    if (texts.StartsWith(S, "select") && texts.Text(S).contains(QLatin1String("vcol")) &&
        !texts.Text(S).contains(QLatin1String("count(")) && ++steps == 3)
      return SQLITE_BUSY;
    return std::nullopt;
  });
  QString message;
  try {
    service->Execute();
  } catch (...) {
    message = ExceptionMessage(std::current_exception());
  }
  // The staged failure is the third step, so fewer steps would mean it was not reached.
  EXPECT_GE(steps, 3);
  EXPECT_FALSE(message.isEmpty());
  EXPECT_FALSE(events->Lines.contains(QStringLiteral("complete")));
  const QByteArray script = out.data();
  // A failed step taken for a row would have been written with a null value. A second 'a' would
  // mean that the table was read again from its first row.
  EXPECT_FALSE(script.contains(", null);")) << script.constData();
  EXPECT_EQ(script.count("'a');"), 1) << script.constData();
}

// Semicolons are hidden in both kinds of comment and in all four kinds of quotes, and the trigger
// body holds several more. The END; that closes the CASE looks like the end of the trigger but is
// not. The last statement has no semicolon.
TEST(ScriptStatementReaderTest, PiecesCutAnywhereGiveTheStatementsOfTheWhole) {
  const QString script =
      QStringLiteral("CREATE TABLE t(a, b);\r\n-- a ; comment\r\n/* block ; */ INSERT INTO t VALUES('x;''y', \"q;\");"
                     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT CASE WHEN 1 THEN 2 END; UPDATE t SET a = 1; END;"
                     "INSERT INTO [we;ird] VALUES(`z;`)--tail\n;SELECT 1");
  QStringList whole;
  {
    TScriptStatementReader reader;
    reader.Append(script);
    QString statement;
    // Finish is for the end of the input: called repeatedly, it hands out the statements one by
    // one, including a last one without a semicolon.
    while (reader.Finish(statement))
      whole.append(statement.trimmed());
  }
  ASSERT_EQ(whole.size(), 5) << whole.join(QStringLiteral("\n|")).toStdString();
  EXPECT_TRUE(whole[2].startsWith(QStringLiteral("CREATE TRIGGER")) && whole[2].endsWith(QStringLiteral("END;")));
  EXPECT_EQ(whole[4], QStringLiteral("SELECT 1"));
  // Pieces of one character split every pair that belongs together, such as two dashes, a doubled
  // quote or CR LF. The longer pieces move the cuts to other places.
  for (qsizetype piece = 1; piece <= 7; ++piece) {
    SCOPED_TRACE(piece);
    TScriptStatementReader reader;
    QStringList cut;
    QString statement;
    for (qsizetype at = 0; at < script.size(); at += piece) {
      reader.Append(QStringView(script).mid(at, piece));
      // Next gives only statements that are already known to be complete, so what is left of a
      // piece waits for the next Append. The loop drains all that the piece has completed.
      while (reader.Next(statement))
        cut.append(statement.trimmed());
    }
    while (reader.Finish(statement))
      cut.append(statement.trimmed());
    EXPECT_EQ(cut, whole);
  }
}

// ---- Pre-scan ------------------------------------------------------------------------------------

TEST(ScriptTransactionTest, FindsABeginStatementAnywhereAndOnlyThere) {
  // Pads a script past the size at which it is scanned in blocks.
  const QByteArray padding = QByteArray("SELECT 1;\n").repeated(1100000);
  struct TCase {
    const char* Name;
    QByteArray Script;
    bool Expected;
  };
  // A BEGIN counts only as the start of a statement: not in a trigger body, a string or a comment.
  // It is also found in lower case, without a semicolon at the end of the script, and behind all
  // of the padding, where the scan has to go through every block.
  const TCase cases[] = {
      {"begin first", "BEGIN;\nINSERT INTO t VALUES(1);\nCOMMIT;", true},
      {"begin first, large", "BEGIN TRANSACTION;\n" + padding + "COMMIT;", true},
      {"none", "CREATE TABLE t(a);\nINSERT INTO t VALUES(1);", false},
      {"trigger body", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;\nSELECT 2;", false},
      {"string and comment", "SELECT 'BEGIN;';\n-- BEGIN;\n/* BEGIN; */ SELECT 2;", false},
      {"begin last", "INSERT INTO t VALUES(1);\nBEGIN", true},
      {"begin last, large", padding + "begin;", true},
      {"one statement", "SELECT 1;", false},
      {"empty", "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QBuffer in;
    in.setData(c.Script);
    in.open(QIODevice::ReadOnly);
    EXPECT_EQ(StreamUsesTransaction(&in, TEncoding::UTF8()), c.Expected);
  }
  // UTF-16 without a mark is read in the chosen encoding; a mark wins over the choice.
  const QString text = QStringLiteral("SELECT 1;\nBEGIN;\nCOMMIT;");
  // Both sizes are needed, because a large script is decoded block by block and the encoding must
  // be settled and kept in that case too.
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large);
    const QString script = large ? QString::fromLatin1(padding) + text : text;
    QBuffer unmarked;
    unmarked.setData(TEncoding::BigEndianUnicode().GetBytes(script));
    unmarked.open(QIODevice::ReadOnly);
    EXPECT_TRUE(StreamUsesTransaction(&unmarked, TEncoding::BigEndianUnicode()));
    QBuffer marked;
    // The mark says UTF-16 in little-endian order while the call names UTF-8. Read as UTF-8, the
    // letters of BEGIN would have zero bytes between them and the statement would not be found.
    marked.setData(TEncoding::Unicode().GetPreamble() + TEncoding::Unicode().GetBytes(script));
    marked.open(QIODevice::ReadOnly);
    EXPECT_TRUE(StreamUsesTransaction(&marked, TEncoding::UTF8()));
  }
}

} // namespace
