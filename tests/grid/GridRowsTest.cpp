// The grid's row commands over a real table: copy, paste (pairing, one savepoint, the engine's error),
// delete (asked, undone whole), and the field-mapping dialog on the test platform.

#include "Button.h"
#include "ClipTools.h"
#include "DBGrid.PasteSource.h"
#include "DBGrid.h"
#include "Data.MemDataSet.h"
#include "Data.QuoteTools.h"
#include "EngineStandIn.h"
#include "GridFixtures.h"
#include "Labels.h"
#include "MapFieldsDialog.h"
#include "RowsGridFixture.h"
#include "SQLite3.Query.h"
#include "SQLite3.Table.h"
#include "System.Exceptions.h"
#include "UI.UxGuide.Intf.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <dlfcn.h>

namespace {

// Every statement the connection runs, as the engine saw it.
class TStatementTrace {
public:
  // Hands the engine this object's address as context, so the trace must stay where it was built
  // and not be copied. The connection has to be open already, because Set reads its handle at
  // once.
  explicit TStatementTrace(TDLSQLiteDatabase* Database) : FDatabase(Database) { Set(&TStatementTrace::Callback, this); }
  // A null callback ends the tracing before FStatements goes away; otherwise the next statement on
  // the connection would write into a dead object.
  ~TStatementTrace() { Set(nullptr, nullptr); }
  const QStringList& Statements() const { return FStatements; }

private:
  using TTraceV2 = int (*)(sqlite3*, unsigned, int (*)(unsigned, void*, void*, void*), void*);
  // Looks sqlite3_trace_v2 up by name in the engine library that the driver loaded, so the call
  // reaches the same engine that owns the connection. An engine holds one trace callback per
  // connection: a second trace on the same database would replace the first, and the end of either
  // would silence both.
  void Set(int (*Callback)(unsigned, void*, void*, void*), void* Context) {
    auto trace = reinterpret_cast<TTraceV2>(dlsym(FDatabase->GetSQLite3Driver()->Handle(), "sqlite3_trace_v2"));
    ASSERT_NE(trace, nullptr);
    trace(FDatabase->Handle(), Callback ? 0x01 /* statements */ : 0, Callback, Context);
  }
  // For a statement event the last argument is the SQL text as it was prepared, so bound values
  // show as placeholders and not as their contents. The text is copied here, since the pointer
  // belongs to the engine.
  static int Callback(unsigned, void* Context, void*, void* Text) {
    static_cast<TStatementTrace*>(Context)->FStatements.append(QString::fromUtf8(static_cast<const char*>(Text)));
    return 0;
  }
  TDLSQLiteDatabase* FDatabase;
  QStringList FStatements;
};

// Adds to the base fixture a table and the helpers that fill, select, paste and read back rows.
// Table is a member of the derived class and so is destroyed before the database of the base,
// which it points to.
class GridRowsTest : public RowsGridTest {
protected:
  // Opens the table in the grid.
  void OpenTable(const QString& Name) {
    // Tests pass the bare name; it is quoted here, so a name holding quotes, blanks or semicolons
    // still opens as one table.
    Table.SetDatabase(&Db);
    Table.SetTableName(QuoteRawIdentifier(Name));
    Table.Open();
    Show(&Table);
  }
  // Flattens a result into one string for comparison: fields joined by commas, rows by "|", null
  // as "-". The rows (1, null) and (2, '') give "1,-|2,". A stored text "-" would look like a
  // null, so test data should avoid it. The query runs on the test's own connection and therefore
  // also sees the changes of a transaction still open.
  std::string Values(const QString& SQL) {
    QStringList values;
    TDLQuery query;
    query.SetDatabase(&Db);
    query.SetSQL(SQL);
    query.Open();
    for (; !query.Eof(); query.Next()) {
      QStringList row;
      // Hidden fields are left out, so the string can hold fewer values than the result has
      // fields.
      for (int i = 0; i < query.FieldCount(); ++i)
        if (query.Fields(i)->Visible())
          row << (query.Fields(i)->IsNull() ? QStringLiteral("-") : query.Fields(i)->AsString());
      values << row.join(QLatin1Char(','));
    }
    return values.join(QLatin1Char('|')).toStdString();
  }
  // A memory data set of text fields holding the rows given.
  static void Fill(TDLMemDataSet& Source, const QStringList& Names, const QList<QStringList>& Records) {
    // The fields must exist before Open, which builds the data set from them. Values are then set
    // by field position, so records fit only when no other field was created earlier; a caller
    // that has added one passes no records.
    for (const QString& name : Names)
      Source.CreateField(ftWideString, name, 50);
    Source.Open();
    for (const QStringList& record : Records) {
      Source.Append();
      // "-" leaves the field untouched and thus null, the same sign Values uses for reading. A
      // record shorter than the names leaves its last fields null too.
      for (int i = 0; i < record.size(); ++i)
        if (record[i] != QStringLiteral("-"))
          Source.Fields(i)->SetAsString(record[i]);
      Source.Post();
    }
  }
  // Takes zero-based grid rows, not record numbers or ids. The "all rows" state is cleared first,
  // because it is kept apart from the selection model and would otherwise outweigh the rows chosen
  // here.
  void SelectRows(const QList<int>& Selected) {
    Rows()->ClearAllRowsSelected();
    QItemSelection selection;
    // Each range runs from the first to the last column, so the view sees whole rows selected and
    // not single cells.
    for (int row : Selected)
      selection.select(Controller()->index(row, 0), Controller()->index(row, Controller()->columnCount() - 1));
    View()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  }
  // Returns the text of the delete question and answers No, so asking changes nothing. The answer
  // is arranged before the prompt, since the prompt does not return while its dialog is open. The
  // result is empty when no label starts with "Delete".
  QString Question() {
    QString text;
    WhenModal([&text](QWidget* Modal) {
      for (QLabel* label : Modal->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Delete")))
          text = label->text();
      if (auto* no = Modal->findChild<QAbstractButton*>(QStringLiteral("No")))
        no->click();
    });
    Rows()->PromptDeleteSelectedRows();
    return text;
  }

  TDLTable Table;
};

// Both lists go in by reference and come out equal. Names compare without regard to case, the
// source's spelling and order win, and a repeated source name stays repeated: a, b, a against A
// gives a, a in both lists.
TEST(MapFieldsByNameTest, KeepsSourceNamesTheDestinationHas) {
  struct TCase {
    QStringList Source, Dest, Expected;
  };
  const QList<TCase> cases = {
      {{"ID", "Name", "Extra"}, {"id", "name", "created"}, {"ID", "Name"}},
      {{"a"}, {"b"}, {}},
      {{"a", "b", "a"}, {"A"}, {"a", "a"}},
      {{}, {"x"}, {}},
  };
  for (const TCase& c : cases) {
    QStringList source = c.Source, dest = c.Dest;
    MapFieldsByName(source, dest);
    EXPECT_EQ(source, c.Expected);
    EXPECT_EQ(dest, c.Expected);
  }
}

TEST_F(GridRowsTest, PastePairsByNameAndLeavesReadOnlyAndDefaultsAlone) {
  Db.Execute(QStringLiteral("create table t(a integer, b text, c text default 'dflt', d date)"));
  OpenTable(QStringLiteral("t"));
  // Read-only is set on the field alone; the engine itself would accept a value for b. The null
  // later seen in b therefore comes from the paste skipping the field.
  Table.FieldByName(QStringLiteral("b"))->SetReadOnly(true);
  TDLMemDataSet source;
  // "zzz" stands first with no namesake in the table, so pairing by position would put its 9 into
  // a. "A" and "B" differ from the columns in case only, and the second row's date is null.
  Fill(source, {"zzz", "A", "B", "d"}, {{"9", "1", "one", "2024-05-01"}, {"9", "2", "two", "-"}});
  // Mapping on without a handler: names decide, never positions.
  Rows()->PasteDataSet(&source, true);
  // The column the paste does not fill gets its default.
  EXPECT_EQ(Values(QStringLiteral("select a, b, c, d from t order by rowid")), "1,-,dflt,2024-05-01|2,-,dflt,-");
  EXPECT_FALSE(Table.InsertNulls()) << "the former setting is back";
  EXPECT_TRUE(Table.RefreshAfterPost());
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Table.RecordCount(), 2);

  // A later insert in the grid leaves the default to the engine.
  Table.Append();
  // Only a is set. An insert that named c with a null would store the null, since a default
  // applies only to a column the statement leaves out.
  Table.FieldByName(QStringLiteral("a"))->SetAsLargeInt(3);
  Table.Post();
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select c from t where a = 3")), QStringLiteral("dflt"));
}

// Leaves only one form of the clipboard's rows (a receiver that found just that one).
void KeepOnlyForm(uint Format) {
  // The bytes are fetched before the clipboard is replaced, because the new contents discard every
  // other form. The clipboard takes ownership of the mime object, hence the release.
  QByteArray bytes;
  ASSERT_TRUE(GetClipboardBytes(Format, bytes));
  auto mime = std::make_unique<QMimeData>();
  mime->setData(ClipboardFormatMimeType(Format), bytes);
  QGuiApplication::clipboard()->setMimeData(mime.release());
}

TEST_F(GridRowsTest, CopiedRowsComeBackFieldByFieldInEveryForm) {
  Db.Execute(QStringLiteral("create table t(a integer, b text, c real, d blob, e text default 'dflt')"));
  OpenTable(QStringLiteral("t"));
  const QString rows = QStringLiteral("select a, b, c, hex(d), e from t order by rowid");
  // The empty item in the second row is no mistake: hex() of a null blob gives an empty text,
  // while b and c give real nulls, shown as "-".
  const std::string copied = "1,x\"y z,2.5,00FF,p|2,-,-,,q";
  for (const uint format : {JSONDataSetClipboardFormat(), CSVBinaryQuotedClipboardFormat(), CSVBinaryClipboardFormat()}) {
    SCOPED_TRACE(ClipboardFormatMimeType(format).toStdString());
    // Every format starts again from the same two rows, so the expected four rows are those two
    // and their pasted copies.
    Db.Execute(QStringLiteral("delete from t"));
    Db.Execute(QStringLiteral("insert into t values (1, 'x\"y z', 2.5, x'00FF', 'p'), (2, null, null, null, 'q')"));
    // The rows were written by plain SQL behind the table's back; without the refresh the grid
    // would still hold the rows of the previous round.
    Table.Refresh();
    Table.FieldByName(QStringLiteral("e"))->SetReadOnly(true);
    Rows()->SelectAllRows();
    Rows()->CopySelection(0);
    // With one form left, the paste cannot fall back on a richer one, and each round tests the
    // form it names.
    KeepOnlyForm(format);
    Rows()->PasteData(0, true);
    // The read-only field is left to its default.
    EXPECT_EQ(Values(rows), copied + "|1,x\"y z,2.5,00FF,dflt|2,-,-,,dflt");
    EXPECT_EQ(Table.RecordCount(), 4);
  }
}

TEST_F(GridRowsTest, TheQuotedFormPastesTextsThatLookLikeBlobLiteralsAsTexts) {
  Db.Execute(QStringLiteral("create table t(a text, b blob)"));
  // The first a is a text of five characters, x'41', that merely reads like a blob literal; the
  // second is an empty text, which must not turn into a null.
  Db.Execute(QStringLiteral("insert into t values ('x''41''', x'0A0B'), ('', x'FF')"));
  OpenTable(QStringLiteral("t"));
  Rows()->SelectAllRows();
  Rows()->CopySelection(0);
  KeepOnlyForm(CSVBinaryQuotedClipboardFormat());
  Rows()->PasteData(0, false);
  // quote() reveals the storage class: a text comes back in plain quotes, a blob as X'..'. Had the
  // pasted text been read as a literal, the third row would start with X'41'.
  EXPECT_EQ(Values(QStringLiteral("select quote(a), quote(b) from t order by rowid")),
            "'x''41''',X'0A0B'|'',X'FF'|'x''41''',X'0A0B'|'',X'FF'");
}

TEST_F(GridRowsTest, SpreadsheetTextNamesItsFieldsInTheFirstLine) {
  Db.Execute(QStringLiteral("create table t(name text, day date, n integer)"));
  OpenTable(QStringLiteral("t"));
  // The text lists day before name, the reverse of the table, and has no n. The names in its first
  // line must decide the pairing, and n stays null.
  QGuiApplication::clipboard()->setText(QStringLiteral("day\tname\r\n2024-05-01\tfirst\r\n2024-12-31\tsecond\r\n"));
  Rows()->PasteData(0, false);
  EXPECT_EQ(Values(QStringLiteral("select name, day, n from t order by rowid")),
            "first,2024-05-01,-|second,2024-12-31,-");
  // A number in a text field stays that number, as the date column's numeric affinity keeps it: the
  // Julian day of the same date.
  TDLMemDataSet source;
  // 2460431.5 is the Julian day of midnight on 2024-05-01: 2460310.5 for the first of January plus
  // 121 days.
  Fill(source, {"day"}, {{"2460431.5"}});
  Rows()->PasteDataSet(&source, false);
  // The row pasted last is the only one without a name, which is how the query finds it. typeof()
  // shows that the column turned the text into a number, and date() reads that number as a Julian
  // day.
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select typeof(day) || ' ' || date(day) from t where name is null")),
            QStringLiteral("real 2024-05-01"));
}

TEST_F(GridRowsTest, PastedTextKeepsTextsBytesAndNumbersAsTheEngineReadsTheirLiterals) {
  struct Case {
    const char* Columns; // of the table t
    const char* Text;    // the clipboard's plain text, UTF-8
    const char* Stored;  // quote() of every column, rows by "|"
  };
  // A hex escape in a C++ literal swallows every hex digit after it. A new case whose text
  // continues with 0-9 or a-f right after an escaped byte needs the literal split at that point.
  const Case cases[] = {
      // UTF-8 without a byte-order mark stays UTF-8, however few its non-ASCII characters.
      {"a text, b integer", "a,b\nM\xc3\xbcller,1\nSchmidt,2\n", "'M\xc3\xbcller',1|'Schmidt',2"},
      {"n text, b integer", "n;b\n\xf0\x9f\x98\x80 smile;1\nZo\xc3\xab;2\n", "'\xf0\x9f\x98\x80 smile',1|'Zo\xc3\xab',2"},
      // Text into a binary column stays a text, as the engine keeps it, also from a column of memo texts.
      {"a blob, b blob", "a,b\n7,\"a\nb\"\n\xc3\xa9,x\n", "'7','a\nb'|'\xc3\xa9','x'"},
      // Blob literals keep their bytes in text and untyped columns.
      {"a text, b", "a,b\nx'00ff',x'41'\nX'',x'0A'\n", "X'00FF',X'41'|X'',X'0A'"},
      // A quoted empty text stays a text, before or after a literal; a text beside literals makes
      // the column text.
      {"a, b", "a,b\n\"\",x'41'\nx'41',\"\"\n", "'','x''41'''|'x''41''',''"},
      // Grouping only in groups of three digits.
      {"a text, b integer", "a,b\n\"99855,880\",\"1,234\"\n\"1,5\",\"12,345,678\"\n", "'99855,880',1234|'1,5',12345678"},
      // A literal the engine would not read is text, and does not stop the paste.
      {"a, b", "a,b\nx'zz',x'41'\nx'4',x'42'\n", "'x''zz''',X'41'|'x''4''',X'42'"},
      // Blank-aligned columns: a run of blanks is one separator, leading and trailing blanks none.
      {"a integer, b integer, c text", "  a    b  c\n  1   22  x  \n 10    3 yy\n", "1,22,'x'|10,3,'yy'"},
      // A column whose name is empty is filled like any other.
      {"\"\" integer, v text", "\"\",v\n1,a\n2,b\n", "1,'a'|2,'b'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // The table is closed before its drop, because the engine refuses to drop a table that still
    // has a read in progress.
    Table.Close();
    Db.Execute(QStringLiteral("drop table if exists t"));
    Db.Execute(QStringLiteral("create table t(%1)").arg(QString::fromUtf8(c.Columns)));
    OpenTable(QStringLiteral("t"));
    QStringList columns;
    // The column list is built from the open table, since each case has its own columns. Names are
    // quoted for the sake of the case whose column name is empty.
    for (int i = 0; i < Table.FieldCount(); ++i)
      if (Table.Fields(i)->Visible())
        columns << QStringLiteral("quote(%1)").arg(QuoteRawIdentifier(Table.Fields(i)->FieldName()));
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.Text));
    Rows()->PasteData(0, false);
    // Inside, the quoted values of a row are joined by commas; outside, the rows by "|". quote()
    // turns a null into the word NULL, so one null cannot make the whole joined row null. The
    // grouping case shows 1,234 stored as 1234 in the integer column, while 1,5 in the text column
    // keeps its comma.
    EXPECT_EQ(Db.GetStringValue(QStringLiteral("select group_concat(v, '|') from (select %1 as v from t order by rowid)")
                                    .arg(columns.join(QStringLiteral(" || ',' || "))))
                  .toStdString(),
              c.Stored);
  }
}

TEST_F(GridRowsTest, UnreadableLinesRefuseThePaste) {
  Db.Execute(QStringLiteral("create table t(h text, v integer)"));
  OpenTable(QStringLiteral("t"));
  // The third line, counting the header as the first, has a character after its closing quote. A
  // good row stands before it and two after it, so a paste that skipped or stopped at the bad line
  // would leave rows behind.
  QGuiApplication::clipboard()->setText(QStringLiteral("h,v\r\nok,1\r\n\"ab\"c,1\r\nok,2\r\nok,3\r\n"));
  // Events still pending from showing the grid run now, so that statements they cause do not land
  // in the trace of the paste.
  QApplication::processEvents();
  TStatementTrace trace(&Db);
  try {
    Rows()->PasteData(0, false);
    ADD_FAILURE() << "pasted: " << Values(QStringLiteral("select h, v from t"));
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("\nLine 3: "))) << e.Message().toStdString();
  }
  // The text must be read to its end before the engine is touched: not even a savepoint is begun.
  // This check precedes the count below, which is itself a statement and would be traced.
  EXPECT_TRUE(trace.Statements().isEmpty()) << trace.Statements().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
}

TEST_F(GridRowsTest, ATextWithoutRowsOrDelimiterIsRefusedWithAMessage) {
  Db.Execute(QStringLiteral("create table t(id integer, v text)"));
  OpenTable(QStringLiteral("t"));
  // The first two texts have a header but no data. In the third, the lines hold six, one, six, one
  // and one values by comma, so no delimiter divides them evenly.
  const struct {
    const char* Text;
    QString Message;
  } refused[] = {
      {"id,v", NoRowsMessage()},
      {"id,v\r\n\r\n", NoRowsMessage()},
      {"a,b,c,d,e,f\nx\nq,r,s,t,u,v\ny\nend\n", NoDelimiterMessage()},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Text);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.Text));
    try {
      Rows()->PasteData(0, false);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // The whole message is compared, which tells the two refusals apart; a check for just any
      // exception would not.
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
  }
}

TEST_F(GridRowsTest, RowsBeyondABatchGoInOrderAndAFailureInALaterBatchUndoesThemAll) {
  Db.Execute(QStringLiteral("create table t(n integer, m text, v text unique)"));
  OpenTable(QStringLiteral("t"));
  // Two full batches and seven rows more, so the last row falls into a third, partly filled batch.
  const int rows = int(cPasteBatchRows) * 2 + 7;
  // The memo column's empty texts are rows that take another road than the others: they keep
  // their places among them.
  QString text = QStringLiteral("n,m,v\r\n");
  // Every third row has an empty m, the others a text with a line break inside quotes. Row 1 reads
  // 1,"a(line feed)b1",v1 and row 3 reads 3,"",v3. arg() fills each %1 of the pattern with the
  // same number.
  for (int i = 1; i <= rows; ++i)
    text += (i % 3 ? QStringLiteral("%1,\"a\nb%1\",v%1\r\n") : QStringLiteral("%1,\"\",v%1\r\n")).arg(i);
  QGuiApplication::clipboard()->setText(text);
  Rows()->PasteData(0, false);
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QString::number(rows));
  // Rowids count up from 1 in the empty table, so rowid = n holds for all rows only if they were
  // inserted in the order of the text, across batches and across the two kinds of rows.
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t where rowid = n and v = 'v' || n and m is "
                                             "(case when n % 3 then 'a' || char(10) || 'b' || n else '' end)")),
            QString::number(rows));

  // The last row repeats a value of the first batch: the rows of every batch are undone.
  QGuiApplication::clipboard()->setText(text.replace(QStringLiteral("v%1\r\n").arg(rows), QStringLiteral("v1\r\n")));
  // The rows of the first paste must go, or the unique column would reject the very first row, and
  // the failure would no longer come from the last batch.
  Db.Execute(QStringLiteral("delete from t"));
  Table.Refresh();
  EXPECT_THROW(Rows()->PasteData(0, false), ESQLiteException);
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
  EXPECT_EQ(Db.SavepointCount(), 0);
}

TEST_F(GridRowsTest, AFailingRowUndoesThePasteInsideAndOutsideATransaction) {
  Db.Execute(QStringLiteral("create table t(id integer primary key, name text unique)"));
  Db.Execute(QStringLiteral("insert into t values (1, 'x')"));
  OpenTable(QStringLiteral("t"));
  TDLMemDataSet source;
  // The first row goes in, the second meets the existing 'x' in the unique column. One good row
  // before the bad one is what makes the undoing visible.
  Fill(source, {"name"}, {{"fresh"}, {"x"}});
  // The second round opens a transaction and adds a row of its own. There the paste may undo only
  // its own rows: "1,x|5,mine" must remain, with the transaction still open.
  for (const bool userTransaction : {false, true}) {
    SCOPED_TRACE(userTransaction ? "in a transaction" : "alone");
    if (userTransaction) {
      Db.Execute(QStringLiteral("begin"));
      Db.Execute(QStringLiteral("insert into t values (5, 'mine')"));
      Table.Refresh();
    }
    const std::string before = Values(QStringLiteral("select id, name from t order by id"));
    try {
      Rows()->PasteDataSet(&source, false);
      ADD_FAILURE() << "no error";
    } catch (const ESQLiteException& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("UNIQUE"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Values(QStringLiteral("select id, name from t order by id")), before);
    // A paste on its own must leave no transaction behind, and one inside the user's must not end
    // it.
    EXPECT_EQ(Db.GetInTransaction(), userTransaction);
    EXPECT_EQ(Db.SavepointCount(), 0);
    EXPECT_EQ(Table.State(), dsBrowse);
    EXPECT_EQ(Table.RecordCount(), userTransaction ? 2 : 1);
    EXPECT_FALSE(Table.InsertNulls());
  }
  // Ends the transaction that the second round opened and the paste left alone.
  Db.Execute(QStringLiteral("rollback"));
}

// The rows are saved once the savepoint is released; a refresh of the grid that fails after that
// says so, and is not taken for a failed paste (which the user would repeat).
TEST_F(GridRowsTest, ARefreshThatFailsAfterThePasteSaysThePasteWasSaved) {
  Db.Execute(QStringLiteral("create table t(id integer primary key, name text)"));
  OpenTable(QStringLiteral("t"));
  TDLMemDataSet source;
  Fill(source, {"name"}, {{"a"}, {"b"}});
  TStatementTexts texts(Engine());
  bool released = false;
  // Stands in for the driver's step function. An empty result lets the real step run, a number
  // replaces it. The commit itself still runs, because the flag is tested before it is set; every
  // step after the commit then fails.
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
    if (released)
      return SQLITE_IOERR;
    released = texts.StartsWith(S, "commit");
    return std::nullopt;
  });
  QString message;
  try {
    Rows()->PasteDataSet(&source, false);
  } catch (const Exception& e) {
    message = e.Message();
  }
  // Without this, a paste that never committed would make the message check below fail for a
  // misleading reason.
  ASSERT_TRUE(released);
  EXPECT_TRUE(message.startsWith(QStringLiteral("Saved; the view could not be refreshed: "))) << qPrintable(message);
  released = false;
  EXPECT_EQ(Values(QStringLiteral("select name from t order by id")), "a|b");
  EXPECT_FALSE(Db.GetInTransaction());
}

// The paste began the transaction, and the read that marks the transaction's start fails: the
// rows are pasted once and committed, and no transaction is left open.
TEST_F(GridRowsTest, AReadThatFailsRightAfterTheSavepointBeganDoesNotFailThePaste) {
  Db.Execute(QStringLiteral("create table t(id integer primary key, name text)"));
  OpenTable(QStringLiteral("t"));
  TDLMemDataSet source;
  Fill(source, {"name"}, {{"a"}, {"b"}});
  TStatementTexts texts(Engine());
  bool begun = false;
  int failed = 0;
  {
    // Lets "begin" through, fails exactly the next step, then lets everything through again. The
    // counter ensures one failure only, and the check after the block proves that it did happen.
    TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
      if (texts.StartsWith(S, "begin")) {
        begun = true;
        return std::nullopt;
      }
      if (!begun || failed > 0)
        return std::nullopt;
      ++failed;
      return SQLITE_IOERR_READ;
    });
    EXPECT_NO_THROW(Rows()->PasteDataSet(&source, false));
  }
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(Db.GetInTransaction());
  // Reads by file name instead of through the test's connection, so rows that were written but not
  // committed would not appear.
  EXPECT_EQ(FileColumn(Db.GetFileName(), QStringLiteral("select name from t order by id")), QStringList({"a", "b"}));
}

TEST_F(GridRowsTest, HostileNamesAreWrittenAsNames) {
  // If this name were put into a statement unquoted, the part after the semicolon would empty the
  // table t. The row 'kept' in t is the witness.
  const QString table = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");
  const QString column = QStringLiteral("a\"b]");
  Db.Execute(QStringLiteral("create table t(v text)"));
  Db.Execute(QStringLiteral("insert into t values ('kept')"));
  Db.Execute(QStringLiteral("create table %1(id integer primary key, %2 text)")
                 .arg(QuoteRawIdentifier(table), QuoteRawIdentifier(column)));
  OpenTable(table);
  TDLMemDataSet source;
  // The memory field carries the raw column name, so the pairing works on bare names and quoting
  // happens only where SQL is written.
  Fill(source, {column}, {{"p"}, {"q"}});
  Rows()->PasteDataSet(&source, false);
  EXPECT_EQ(Values(QStringLiteral("select %1 from %2 order by id").arg(QuoteRawIdentifier(column), QuoteRawIdentifier(table))),
            "p|q");
  EXPECT_EQ(Values(QStringLiteral("select v from t")), "kept");
}

TEST_F(GridRowsTest, AMarkerFormatPastesOnlyItsOwnCopies) {
  Db.Execute(QStringLiteral("create table t(a text)"));
  Db.Execute(QStringLiteral("insert into t values ('one'), ('two')"));
  OpenTable(QStringLiteral("t"));
  const uint marker = RegisterClipboardFormat(QStringLiteral("DROQ_TRowsTest_1_a"));
  // A copy without the marker holds every form but is not pasted under it.
  Rows()->CopySelection(0);
  ASSERT_TRUE(ClipboardHasFormat(JSONDataSetClipboardFormat()));
  ASSERT_FALSE(ClipboardHasFormat(marker));
  // The trace begins after the copy, which may read the table, so that it covers the paste alone.
  // A missing marker is no error: the paste returns without a statement.
  TStatementTrace trace(&Db);
  Rows()->PasteData(marker, false);
  EXPECT_TRUE(trace.Statements().isEmpty()) << trace.Statements().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
  // A copy with it carries it.
  Rows()->CopySelection(marker);
  QByteArray bytes;
  ASSERT_TRUE(GetClipboardBytes(marker, bytes));
  // The marker's content is a single zero byte; what counts is that the format is present.
  EXPECT_EQ(bytes, QByteArray(1, '\0'));
}

TEST_F(GridRowsTest, CopyTakesTheSelectionTheCurrentRowOrEveryRow) {
  Db.Execute(QStringLiteral("create table t(a integer)"));
  Db.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                            "insert into t select i from n"));
  OpenTable(QStringLiteral("t"));
  // Counts the copied rows in the plain text: non-empty lines less the header. One row gives two
  // lines and thus 1. This works because the integer values contain no line breaks.
  auto copied = [] {
    QByteArray bytes;
    EXPECT_TRUE(GetClipboardBytes(cfText, bytes));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeAll(QByteArray());
    return lines.size() - 1;
  };
  Rows()->CopySelection(0);
  EXPECT_EQ(copied(), 1) << "the current row alone";
  SelectRows({2, 4});
  EXPECT_EQ(Rows()->SelectedBookmarks().size(), 2u);
  EXPECT_FALSE(Rows()->AllRowsSelected());
  Rows()->CopySelection(0);
  EXPECT_EQ(copied(), 2);
  // Ctrl+A: every row of the table, not only those the grid read.
  ASSERT_LT(Controller()->rowCount(), 3000);
  View()->setFocus();
  QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(Rows()->AllRowsSelected());
  Rows()->CopySelection(0);
  // The grid holds fewer than 3000 rows at this point, so the copy must have taken the rest from
  // the table.
  EXPECT_EQ(copied(), 3000);
  // Deleting them asks for all of them and deletes all of them.
  EXPECT_EQ(Question(), QStringLiteral("Delete the 3000 selected records?"));
  // The question above was answered No, so the rows are still there and the delete is called
  // directly.
  Rows()->DeleteSelectedRows();
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
  EXPECT_FALSE(Rows()->AllRowsSelected());
}

TEST_F(GridRowsTest, AClickEndsEveryRow) {
  Db.Execute(QStringLiteral("create table t(a integer)"));
  Db.Execute(QStringLiteral("insert into t values (1), (2), (3)"));
  OpenTable(QStringLiteral("t"));
  View()->setFocus();
  QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(Rows()->AllRowsSelected());
  // Clicks the second row. The "all rows" state must give way to that one row, or a later delete
  // would still take the whole table.
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(1, 0));
  EXPECT_FALSE(Rows()->AllRowsSelected());
  EXPECT_EQ(Rows()->SelectedBookmarks().size(), 1u);
}

TEST_F(GridRowsTest, DeleteAsksAndUndoesEveryRowWhenOneFails) {
  Db.Execute(QStringLiteral("create table t(id integer primary key, v text)"));
  Db.Execute(QStringLiteral("insert into t values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')"));
  // Makes the engine refuse to delete one particular row, which gives a failure in the middle of a
  // multi-row delete.
  Db.Execute(QStringLiteral("create trigger no_c before delete on t when old.v = 'c' begin "
                            "select raise(abort, 'c stays'); end"));
  OpenTable(QStringLiteral("t"));

  // Nothing selected: the current row.
  Table.SetRecNo(5);
  EXPECT_EQ(Question(), QStringLiteral("Delete record?"));
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("5")) << "No deletes nothing";
  Rows()->DeleteSelectedRows();
  EXPECT_EQ(Values(QStringLiteral("select id from t")), "1|2|3|4");

  // Grid rows 1 to 3 are the ids 2, 3 and 4; id 3 holds 'c', which the trigger protects.
  SelectRows({1, 2, 3});
  EXPECT_EQ(Question(), QStringLiteral("Delete the 3 selected records?"));
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("4"));
  // The second of the three fails: all three stay, and no savepoint is left behind.
  EXPECT_THROW(Rows()->DeleteSelectedRows(), ESQLiteException);
  EXPECT_EQ(Values(QStringLiteral("select id from t")), "1|2|3|4");
  EXPECT_FALSE(Db.GetInTransaction());
  EXPECT_EQ(Db.SavepointCount(), 0);
  EXPECT_EQ(Table.RecordCount(), 4);

  // Rows 0 and 3 are the ids 1 and 4, on either side of the protected one, so this delete succeeds
  // and shows that the failed one left the grid usable.
  SelectRows({0, 3});
  Rows()->DeleteSelectedRows();
  EXPECT_EQ(Values(QStringLiteral("select id from t")), "2|3");
  EXPECT_EQ(Table.RecordCount(), 2);
}

class FieldMappingTest : public GridRowsTest {
protected:
  // Pastes the rows ID, Name through the dialog, which Action answers.
  QStringList PasteThroughDialog(std::function<void(TfrmFieldMapping* Form)> Action) {
    // Returns the pairs the dialog showed when it opened, each as "destination=source". Action
    // must close the form, because the paste waits for the dialog and returns only then.
    TDLMemDataSet source;
    Fill(source, {"ID", "Name"}, {{"7", "seven"}});
    QStringList rowsShown;
    Rows()->SetOnMapFields([](QObject*, TDataSet* Source, TDataSet* Dest, QStringList& SourceFields,
                              QStringList& DestFields, const QString& Prompt) {
      GetMapFieldsService()->DataMapFields(Source, Dest, SourceFields, DestFields, Prompt);
    });
    WhenModal([&](QWidget* Modal) {
      auto* form = qobject_cast<TfrmFieldMapping*>(Modal);
      ASSERT_NE(form, nullptr);
      TDLMemDataSet* mappings = form->FieldMappings();
      // The pairs are read before Action runs, so they show the automatic pairing and not what
      // Action changes.
      for (mappings->First(); !mappings->Eof(); mappings->Next())
        rowsShown << mappings->FieldByName(QStringLiteral("DestinationField"))->AsString() + QLatin1Char('=') +
                         mappings->FieldByName(QStringLiteral("SourceField"))->AsString();
      EXPECT_EQ(form->windowTitle(), QStringLiteral("Field Mapping"));
      EXPECT_EQ(form->DescriptionLabel()->text(), TDroqDBGrid::PastePrompt());
      Action(form);
    });
    Rows()->PasteDataSet(&source, true);
    return rowsShown;
  }
};

TEST_F(FieldMappingTest, AutoPairsByNameAndOnlyOKPastes) {
  Db.Execute(QStringLiteral("create table t(id integer, name text, created text, secret text, hidden text)"));
  OpenTable(QStringLiteral("t"));
  Table.FieldByName(QStringLiteral("secret"))->SetReadOnly(true);
  // Neither a read-only nor a hidden field may be offered as a destination, so the dialog lists
  // three of the five columns.
  Table.FieldByName(QStringLiteral("hidden"))->SetVisible(false);

  // OK after Auto: id and name.
  const QStringList shown = PasteThroughDialog([](TfrmFieldMapping* Form) {
    // The dialog reports the names in lower case although the source spells them ID and Name;
    // MapFieldsByName, by contrast, keeps the source's spelling.
    EXPECT_EQ(Form->SourceFields(), (QStringList{"id", "name"}));
    Form->findChild<TDroqButton*>(QStringLiteral("btnOK"))->click();
  });
  EXPECT_EQ(shown, (QStringList{"id=id", "name=name", "created="}));
  EXPECT_EQ(Values(QStringLiteral("select id, name, created from t")), "7,seven,-");

  // Cancel: not one statement.
  {
    // The block ends the trace before the next paste, so only the cancelled one is judged.
    TStatementTrace trace(&Db);
    PasteThroughDialog([](TfrmFieldMapping* Form) { Form->findChild<TDroqButton*>(QStringLiteral("btnCancel"))->click(); });
    EXPECT_TRUE(trace.Statements().isEmpty()) << trace.Statements().join(QLatin1Char('\n')).toStdString();
  }
  // Clear All, then OK: nothing pasted.
  PasteThroughDialog([](TfrmFieldMapping* Form) {
    Form->findChild<TDroqButton*>(QStringLiteral("btnClear"))->click();
    EXPECT_TRUE(Form->SourceFields().isEmpty());
    Form->findChild<TDroqButton*>(QStringLiteral("btnOK"))->click();
  });
  // The single row is the one from the first paste; neither Cancel nor an empty mapping added
  // another.
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
}

TEST_F(FieldMappingTest, TheSourceListIsSortedAndAFieldMayServeSeveralRows) {
  TDLMemDataSet source, dest;
  Fill(source, {"[b]", "A", "c"}, {});
  // A calculated field cannot be stored into, so it must not become a mapping row. It is created
  // before Fill, which opens the data set.
  dest.CreateField(ftWideString, QStringLiteral("calc"), 10)->SetFieldKind(fkCalculated);
  Fill(dest, {"x", "y"}, {});
  TfrmFieldMapping form;
  form.InitializeComponents();
  form.SetSourceDataSet(&source);
  form.SetDestDataSet(&dest);
  form.show();
  QApplication::processEvents();
  // An empty entry heads the list, followed by the sorted source names, with the brackets of [b]
  // kept as part of the name.
  EXPECT_EQ(form.Grid()->FPickListText, QStringLiteral("\nA\n[b]\nc"));
  ASSERT_GT(form.Grid()->View()->ColumnCount(), 1);
  auto* pick = form.Grid()->View()->Columns(0)->Properties();
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->Kind(), ekComboBox);
  EXPECT_EQ(static_cast<TGridComboBoxProperties*>(pick)->DropDownRows, 20);
  EXPECT_FALSE(static_cast<TGridComboBoxProperties*>(pick)->Editable);
  EXPECT_TRUE(form.Grid()->View()->Columns(1)->Properties()->ReadOnly());
  TDLMemDataSet* rows = form.FieldMappings();
  // Gives every destination the same source field c. Each change is posted before moving on, so
  // the mapping data set holds it when OK reads the rows.
  for (rows->First(); !rows->Eof(); rows->Next()) {
    rows->Edit();
    rows->FieldByName(QStringLiteral("SourceField"))->SetAsString(QStringLiteral("c"));
    rows->Post();
  }
  form.btnOKClick();
  // The two lists pair by position: c goes to x and again to y. Removing duplicates from the
  // sources would break that pairing.
  EXPECT_EQ(form.SourceFields(), (QStringList{"c", "c"}));
  EXPECT_EQ(form.DestFields(), (QStringList{"x", "y"}));
  EXPECT_GE(form.minimumHeight(), 8 * GetUxGuide()->GetCommandButtonHeight());
}

} // namespace
