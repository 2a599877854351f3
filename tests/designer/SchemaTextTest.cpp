// The schema summary on real files: the exact text of a fixture with every kind of block, the header
// of an in-memory and of an empty database, the progress texts, and file sizes.

#include "SchemaText.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SchemaFileFixture.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "UI.Progress.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every progress report as "text position/maximum".
class TRecordingProgress : public IProgress {
public:
  void DoProgress(const QString& Message, int Value, int Total) override {
    Reports.append(QStringLiteral("%1 %2/%3").arg(Message).arg(Value).arg(Total));
  }
  QStringList Reports;
};

class SchemaTextTest : public SchemaFileTest {
protected:
  // The quote characters are global, so they are saved here and put back after each test.
  void SetUp() override { FQuoteChars = IdentifierQuoteChars; }

  void TearDown() override {
    // The recorder is detached before the connection closes, and the quote characters come back
    // last, when nothing of this test is open any more.
    SetProgress(nullptr);
    Close();
    IdentifierQuoteChars = FQuoteChars;
  }

  QString FQuoteChars;
};

// The lines from Head to its " end" line, joined by "\n".
std::string Block(const QStringList& Lines, const QString& Head) {
  // The end line is looked up as the head plus " end". When either is missing, or the end comes
  // first, the result is a sentence naming the head, so the failed comparison says which block was
  // absent. With the head at 3 and the end at 9, seven lines are returned, both ends included.
  const qsizetype first = Lines.indexOf(Head);
  const qsizetype last = Lines.indexOf(Head + QStringLiteral(" end"));
  if (first < 0 || last < first)
    return "no block " + Head.toStdString();
  return Lines.mid(first, last - first + 1).join(u'\n').toStdString();
}

// The separator that closes the header and follows each block.
QString Rule() { return QString(60, u'-'); }

TEST_F(SchemaTextTest, SummaryOfEveryKindOfObject) {
  // Table plain carries the constraints that t lacks: a named unique on the column, a named unique
  // on the table, a foreign key and a check whose text holds a doubled quote. The fts5 table also
  // makes SQLite create shadow tables.
  TTempDatabase file(QStringLiteral("summary.db"));
  file.Exec(QStringLiteral(
      "create table t(x integer primary key, y text);"
      "create table plain(a INTEGER NOT NULL DEFAULT 0 COLLATE NOCASE, b varchar(10, 2) constraint u1 unique on "
      "conflict ignore, foreign key (a) references t(x), constraint uq unique (a, b) on conflict replace, "
      "check (b <> 'it''s'));"
      "create index ix_plain on plain(b collate nocase, a);"
      "create unique index ux_t on t(y);"
      "create trigger tr_t after insert on t begin select 1; end;"
      "create view v as select x, y from t;"
      "create virtual table f using fts5(title, body);"
      // Two names that differ only by brackets must not print alike.
      "create table \"[t]\"(c);"));
  // The second file is attached under a name with a double quote in it and holds a table whose
  // name has both a double quote and a closing bracket, which brings out both ways of quoting in
  // one line.
  TTempDatabase other(QStringLiteral("other.db"));
  other.Exec(QStringLiteral("create table \"a\"\"b]\"(c text);"));
  Reopen(file.FileName());
  Db->SetAliasName(QStringLiteral("shop"));
  Db->Attachments().Attach(other.FileName(), QStringLiteral("s\"1"), QByteArray());
  // The attachment was added after the file had been opened, so the model is refreshed to hold its
  // table before the text is made.
  Model->Refresh();

  const QString text = GetSchemaText(Model.get());
  ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
  // Finds a line feed without a carriage return before it. Such a line would also stay glued to
  // its neighbour in the split below.
  EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
  // The final line end is cut off first, or the split would add an empty last entry.
  const QStringList lines = text.chopped(2).split(QStringLiteral("\r\n"));

  // The number of tables comes from the model, not from a literal, because it includes the
  // attached database's table and the shadow tables that fts5 makes.
  const QStringList header = {QStringLiteral("Database: [shop]"),
                              QStringLiteral("    Connection: read-write"),
                              QStringLiteral("    File name: ") + file.FileName(),
                              QStringLiteral("    File size: %1 bytes").arg(QFileInfo(file.FileName()).size()),
                              QStringLiteral("    Page size: 4096"),
                              QStringLiteral("    Encoding: UTF-8"),
                              QStringLiteral("    Auto vacuum: 0"),
                              QStringLiteral("    Tables: %1").arg(Model->UserTables()->Count() + Model->ShadowTables()->Count()),
                              QStringLiteral("    Views: 1"),
                              QStringLiteral("    Virtual Tables: 1"),
                              Rule()};
  EXPECT_EQ(lines.mid(0, header.size()), header);

  // Every block is followed by a rule: the model's tables in its order, then the view, then the
  // virtual table.
  QStringList ends;
  // Starts behind the header and its rule. The line just before each later rule is taken as the
  // last line of a block.
  for (qsizetype i = header.size(); i < lines.size(); ++i)
    if (lines.at(i) == Rule())
      ends.append(lines.at(i - 1));
  QStringList expectedEnds;
  // The names are cut out of the lines found: mid(6) removes "Table " and chopped(4) removes "
  // end", so "Table [t] end" gives "[t]". The loop therefore settles the number and form of the
  // table blocks, while two of the names are checked further down.
  for (int i = 0; i < Model->UserTables()->Count() + Model->ShadowTables()->Count(); ++i)
    expectedEnds.append(QStringLiteral("Table %1 end").arg(ends.value(i).mid(6).chopped(4)));
  expectedEnds << QStringLiteral("View  [v] end") << QStringLiteral("Virtual Table [f] end");
  EXPECT_EQ(ends, expectedEnds);
  EXPECT_TRUE(ends.contains(QStringLiteral("Table \"[t]\" end")));
  EXPECT_TRUE(ends.contains(QStringLiteral("Table [t] end")));

  // Two indexes that SQLite makes by itself for u1 and uq are not listed, so Indexes is 1. The
  // check expression is printed as a quoted string with each inner quote doubled: 'it''s' becomes
  // ''it''''s''. Blanks at the ends of lines in these raw strings belong to the expected text, so
  // an editor that strips them breaks the test.
  EXPECT_EQ(Block(lines, QStringLiteral("Table [plain]")), std::string(R"(Table [plain]
    Fields: 2
        [a]: INTEGER
            NOT NULL
            DEFAULT '0'
            COLLATE 'NOCASE'
        [b]: varchar(10, 2)
            [u1]: UNIQUE ON CONFLICT ignore
    Indexes: 1
        [ix_plain]
            [b]  COLLATE nocase
            [a] 
    Triggers: 0
    Table constraints: 
        Primary Key: 
            Fields: 
            On Conflict: 
        Foreign Keys: 1
          ([a]) REFERENCES [t]([x])
        Unique constraints: 1
            [uq] Fields: [a];[b] ON CONFLICT replace
        Check constraints: 1
             Expression: 'b <> ''it''''s'''
Table [plain] end)"));
  // The key was declared on the column, but it is printed under the table constraints, with an
  // empty conflict clause.
  EXPECT_EQ(Block(lines, QStringLiteral("Table [t]")), std::string(R"(Table [t]
    Fields: 2
        [x]: integer
        [y]: text
    Indexes: 1
        [ux_t] UNIQUE
            [y] 
    Triggers: 1
        [tr_t]
    Table constraints: 
        Primary Key: 
            Fields: [x]
            On Conflict: 
        Foreign Keys: 0
        Unique constraints: 0
        Check constraints: 0
Table [t] end)"));
  // The schema name holds only a double quote, so brackets suffice. The table name holds a closing
  // bracket, so it is put in double quotes and its own quote is doubled: a"b] prints as "a""b]".
  EXPECT_EQ(Block(lines, QStringLiteral("Table [s\"1].\"a\"\"b]\"")), std::string(R"(Table [s"1]."a""b]"
    Fields: 1
        [c]: text
    Indexes: 0
    Triggers: 0
    Table constraints: 
        Primary Key: 
            Fields: 
            On Conflict: 
        Foreign Keys: 0
        Unique constraints: 0
        Check constraints: 0
Table [s"1]."a""b]" end)"));
  // The view's types print in upper case, although the table's same columns print as they were
  // typed. The head has two blanks after "View".
  EXPECT_EQ(Block(lines, QStringLiteral("View  [v]")), std::string(R"(View  [v]
    Fields: 2
        [x]: INTEGER
        [y]: TEXT
    Triggers: 0
View  [v] end)"));
  // These columns have no declared type, so their lines end with the blank after the colon.
  EXPECT_EQ(Block(lines, QStringLiteral("Virtual Table [f]")), std::string(R"(Virtual Table [f]
    Module Name: [fts5]
    Fields: 2
        [title]: 
        [body]: 
Virtual Table [f] end)"));
}

TEST_F(SchemaTextTest, HeaderAloneForAnEmptyOrInMemoryDatabase) {
  TTempDatabase file(QStringLiteral("empty.db"));
  // Writing the user version makes SQLite store its first page, so the file has a real size while
  // it holds no object.
  file.Exec(QStringLiteral("pragma user_version = 1"));
  struct TCase {
    QString FileName;
    QString Size;
  };
  for (const TCase& c : {TCase{file.FileName(), QString::number(QFileInfo(file.FileName()).size())},
                         TCase{QStringLiteral(":memory:"), QStringLiteral("0")}}) {
    Reopen(c.FileName);
    Db->SetAliasName(QStringLiteral("a\"b]"));
    const QStringList lines = GetSchemaText(Model.get()).split(QStringLiteral("\r\n"));
    // Ten header lines, the rule, and the empty piece behind the last line end make 12. The check
    // from index 7 on covers the last five of them.
    ASSERT_EQ(lines.size(), 12) << qPrintable(c.FileName);
    EXPECT_EQ(lines.at(0), QStringLiteral("Database: \"a\"\"b]\""));
    EXPECT_EQ(lines.at(2), QStringLiteral("    File name: ") + c.FileName);
    EXPECT_EQ(lines.at(3), QStringLiteral("    File size: ") + c.Size + QStringLiteral(" bytes"));
    EXPECT_EQ(lines.mid(7), (QStringList{QStringLiteral("    Tables: 0"), QStringLiteral("    Views: 0"),
                                         QStringLiteral("    Virtual Tables: 0"), Rule(), QString()}));
  }
}

TEST_F(SchemaTextTest, ProgressTextsAndNoTextWithoutAConnection) {
  auto progress = std::make_shared<TRecordingProgress>();
  SetProgress(progress);
  // A null model and a model without a database both give an empty text, but each still reports a
  // start and a finish, so a progress display that was opened is closed again.
  EXPECT_EQ(GetSchemaText(nullptr), QString());
  TDLSQLiteMetadata unbound;
  EXPECT_EQ(GetSchemaText(&unbound), QString());
  EXPECT_EQ(progress->Reports, (QStringList{"Refreshing schema 0/0", "Finished refreshing schema 0/0",
                                            "Refreshing schema 0/0", "Finished refreshing schema 0/0"}));

  Reopen(QStringLiteral(":memory:"));
  Db->Execute(QStringLiteral("create table a(x); create table b(y); create view v as select 1; "
                             "create virtual table r using rtree(id, x0, x1)"));
  Model->Refresh();
  // Drops the reports made so far, so that the list holds those of the next call alone.
  progress->Reports.clear();
  GetSchemaText(Model.get());
  // The rtree table brings shadow tables with it, so more tables are counted than the two created
  // here. Positions run from 1 to that total, and views and virtual tables each start a count of
  // their own.
  const int tables = Model->UserTables()->Count() + Model->ShadowTables()->Count();
  QStringList expected{QStringLiteral("Refreshing schema 0/0")};
  for (int i = 1; i <= tables; ++i)
    expected.append(QStringLiteral("Refreshing table schema %1/%2").arg(i).arg(tables));
  expected << QStringLiteral("Refreshing view schema 1/1") << QStringLiteral("Refreshing virtual table schema 1/1")
           << QStringLiteral("Finished refreshing schema 0/0");
  EXPECT_EQ(progress->Reports, expected);
}

TEST(SchemaTextFileSizeTest, ExactlyTheNamedFile) {
  QTemporaryDir dir;
  const QString real = dir.filePath(QStringLiteral("data.db"));
  QFile file(real);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(1234, 'x'));
  file.close();
  struct TCase {
    QString Name;
    qint64 Size;
  };
  for (const TCase& c : {TCase{real, 1234}, TCase{dir.filePath(QStringLiteral("*.db")), 0},
                         TCase{dir.filePath(QStringLiteral("d?ta.db")), 0}, TCase{dir.path(), 0},
                         TCase{QStringLiteral(":memory:"), 0}, TCase{QString(), 0}})
    EXPECT_EQ(GetFileSizeByFind(c.Name), c.Size) << qPrintable(c.Name);
}

} // namespace
