// What reaches the file from a paste, a copy and paste of rows, a cell edit and set cells: each value
// as the engine stores the same text under the column's affinity, read back through a second
// connection as typeof() and hex().

#include "ClipTools.h"
#include "DBGrid.PasteSource.h"
#include "DBGrid.h"
#include "Data.MemDataSet.h"
#include "Data.QuoteTools.h"
#include "GridFixtures.h"
#include "GridTools.h"
#include "MapFieldsDialog.h"
#include "RowsGridFixture.h"
#include "SQLite3.Table.h"
#include "StoredValueCheck.h"
#include "System.Exceptions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

class StoredValuesTest : public RowsGridTest {
protected:
  void Recreate(const QString& Definition) {
    Table.Close();
    Db.Execute(QStringLiteral("drop table if exists t"));
    Db.Execute(QStringLiteral("create table t(%1)").arg(Definition));
    Table.SetDatabase(&Db);
    Table.SetTableName(QStringLiteral("t"));
    Table.Open();
    Show(&Table);
  }
  // typeof:hex of a column, row by row ("|" between rows), through a connection of its own.
  std::string Stored(const QString& Column) {
    return FileColumn(Db.GetFileName(), QStringLiteral("select typeof(%1) || ':' || hex(%1) from t order by rowid")
                                            .arg(QuoteRawIdentifier(Column)))
        .join(u'|')
        .toStdString();
  }
  QStringList StoredList(const QString& Column) { return QString::fromStdString(Stored(Column)).split(u'|'); }
  void PasteText(const QString& Text) {
    QGuiApplication::clipboard()->setText(Text);
    Rows()->PasteData(0, false);
  }
  // Leaves only one form of the clipboard's rows.
  static void KeepOnlyForm(uint Format) {
    QByteArray bytes;
    ASSERT_TRUE(GetClipboardBytes(Format, bytes));
    auto mime = std::make_unique<QMimeData>();
    mime->setData(ClipboardFormatMimeType(Format), bytes);
    QGuiApplication::clipboard()->setMimeData(mime.release());
  }

  TDLTable Table;
  TEngineForms Engine;
};

// One column of each affinity, and the declared types the grid reads as Boolean and date fields.
const QStringList cColumns = {"i integer", "r real", "n numeric", "x text", "b blob", "u", "bo boolean", "d date"};

QString Quoted(const QString& Text) { return u'"' + QString(Text).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

TEST_F(StoredValuesTest, APastedTextIsStoredAsTheEngineStoresThatTextInEveryColumn) {
  Recreate(cColumns.join(QStringLiteral(", ")));
  const QStringList texts = {
      "2.5", "0.5", "1.49", "99999999999999999999", "1.50", "1E+05", "NaN", "inf", "-inf", "1e400", "007", "abc",
      "", "3", "+5", ".5", "9223372036854775807", "-9223372036854775808", "9223372036854775808", "1.0", "12e-1",
      "x'41'", "caf\u00e9 \U0001F600", QStringLiteral("y") + QChar(0) + QStringLiteral("z"), "1 2", "-0.0"};
  QStringList names;
  for (const QString& column : cColumns)
    names << column.section(u' ', 0, 0);
  QString text = names.join(u',') + QStringLiteral("\r\n");
  for (const QString& value : texts) {
    QStringList row;
    for (qsizetype i = 0; i < names.size(); ++i)
      row << Quoted(value);
    text += row.join(u',') + QStringLiteral("\r\n");
  }
  PasteText(text);
  for (const QString& column : cColumns) {
    const QString name = column.section(u' ', 0, 0);
    const QStringList stored = StoredList(name);
    ASSERT_EQ(stored.size(), texts.size()) << name.toStdString();
    for (qsizetype i = 0; i < texts.size(); ++i)
      EXPECT_EQ(stored[i].toStdString(), Engine.Text(column.section(u' ', 1), texts[i]).toStdString())
          << column.toStdString() << " <- " << texts[i].toStdString();
  }
}

TEST_F(StoredValuesTest, ConversionsAreMadeOnlyWhereTheColumnAndTheValueAgree) {
  const struct {
    const char* Columns;
    const char* Text;
    const char* Stored; // typeof:hex of the first column, row by row
  } cases[] = {
      // TRUE and FALSE into a Boolean column are the engine's 1 and 0; any other text stays as it is.
      {"bo boolean", "bo\ntrue\nFALSE\nyes\n", "integer:31|integer:30|text:796573"},
      // A date text into a date column is that date; a number stays the number (a Julian day).
      {"d date", "d\n2024-05-01\n2460431.5\n", "text:323032342D30352D3031|real:323436303433312E35"},
      // Digit groups and the accounting form into a number column; a text column keeps them.
      {"i integer, x text", "i,x\n\"1,234\",\"1,234\"\n(12),(12)\n", "integer:31323334|integer:2D3132"},
      {"x text, i integer", "i,x\n\"1,234\",\"1,234\"\n(12),(12)\n", "text:312C323334|text:28313229"},
      // A text into a binary column stays a text, not its bytes; a column of blob literals is bytes.
      {"b blob", "b\nTRUE\n7\n", "text:54525545|text:37"},
      {"b text", "b\nx'0A'\nX''\n", "blob:0A|blob:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Recreate(QString::fromUtf8(c.Columns));
    PasteText(QString::fromUtf8(c.Text));
    EXPECT_EQ(Stored(QString::fromUtf8(c.Columns).section(u' ', 0, 0)), std::string(c.Stored));
  }
}

TEST_F(StoredValuesTest, ADecimalCommaTextIsANumberOnlyInANumberColumn) {
  Recreate(QStringLiteral("r real, x text"));
  PasteText(QStringLiteral("r;x\r\n1,5;1,5\r\n2,25;2,25\r\n"));
  EXPECT_EQ(Stored(QStringLiteral("r")), "real:312E35|real:322E3235");
  EXPECT_EQ(Stored(QStringLiteral("x")), "text:312C35|text:322C3235");
}

TEST_F(StoredValuesTest, AZeroCharacterIsKeptAndNoLineAfterItIsLost) {
  const QString nul(QChar(0));
  const struct {
    QString Text;
    const char* Stored;
  } cases[] = {
      {"a,b\n1,x\n2,y" + nul + "z\n3,w\n4,v\n", "text:78|text:79007A|text:77|text:76"},
      {"a,b\n1,\"y" + nul + "z\"\n2,w\n", "text:79007A|text:77"},
      // A terminator, however long, ends the text.
      {"a,b\n1,x\n2,y\n" + nul, "text:78|text:79"},
      {"a,b\n1,x\n2,y" + nul + nul + nul, "text:78|text:79"},
      {"a\tb\n1\tx" + nul + "y\n2\tw\n", "text:780079|text:77"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    Recreate(QStringLiteral("a integer, b text"));
    PasteText(c.Text);
    EXPECT_EQ(Stored(QStringLiteral("b")), std::string(c.Stored));
  }
}

TEST_F(StoredValuesTest, AColumnThePasteDoesNotFillGetsItsDefault) {
  Recreate(QStringLiteral("a integer, c text not null default 'dflt', d integer default 7, e"));
  PasteText(QStringLiteral("a,e\r\n1,\r\n2,x\r\n"));
  EXPECT_EQ(Stored(QStringLiteral("c")), "text:64666C74|text:64666C74");
  EXPECT_EQ(Stored(QStringLiteral("d")), "integer:37|integer:37");
  // A column the paste names gets what the text holds, NULL too.
  EXPECT_EQ(Stored(QStringLiteral("e")), "null:|text:78");
}

TEST_F(StoredValuesTest, AFirstLineOfValuesIsARowAndUnknownNamesAreSaid) {
  Recreate(QStringLiteral("n integer, s text, z text default 'q'"));
  PasteText(QStringLiteral("1,x\r\n2,y\r\n"));
  EXPECT_EQ(Stored(QStringLiteral("n")), "integer:31|integer:32");
  EXPECT_EQ(Stored(QStringLiteral("s")), "text:78|text:79");
  EXPECT_EQ(Stored(QStringLiteral("z")), "text:71|text:71");
  // A line of names that name nothing here pastes nothing, and says so.
  try {
    PasteText(QStringLiteral("foo,bar\r\nx,y\r\n"));
    ADD_FAILURE() << "pasted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), NoMatchingFieldsMessage());
  }
  EXPECT_EQ(StoredList(QStringLiteral("n")).size(), 2);
}

TEST_F(StoredValuesTest, ABooleanColumnReadsAndCopiesWhatIsStored) {
  Recreate(QStringLiteral("k integer primary key, bo boolean"));
  Db.Execute(QStringLiteral("insert into t(bo) values (1), (5), (0), (-1)"));
  Table.Refresh();
  QList<bool> read;
  for (Table.First(); !Table.Eof(); Table.Next())
    read << Table.FieldByName(QStringLiteral("bo"))->AsBoolean();
  EXPECT_EQ(read, (QList<bool>{true, true, false, true}));

  for (const uint format : {JSONDataSetClipboardFormat(), CSVBinaryQuotedClipboardFormat(), CSVBinaryClipboardFormat(),
                            CSVClipboardFormat()}) {
    SCOPED_TRACE(ClipboardFormatMimeType(format).toStdString());
    Db.Execute(QStringLiteral("delete from t where k > 4"));
    Table.Refresh();
    Table.FieldByName(QStringLiteral("k"))->SetReadOnly(true);
    Rows()->SelectAllRows();
    Rows()->CopySelection(0);
    KeepOnlyForm(format);
    Rows()->PasteData(0, false);
    EXPECT_EQ(Stored(QStringLiteral("bo")), "integer:31|integer:35|integer:30|integer:2D31|"
                                            "integer:31|integer:35|integer:30|integer:2D31");
  }
  // A posted True reads True.
  Table.Append();
  Table.FieldByName(QStringLiteral("bo"))->SetAsBoolean(true);
  Table.Post();
  Table.Last();
  EXPECT_TRUE(Table.FieldByName(QStringLiteral("bo"))->AsBoolean());
}

TEST_F(StoredValuesTest, NullAnEmptyBlobAndAnEmptyTextStayApartThroughCopyAndPaste) {
  Recreate(QStringLiteral("k integer primary key, b blob, x text"));
  for (const uint format : {JSONDataSetClipboardFormat(), CSVBinaryQuotedClipboardFormat(), CSVBinaryClipboardFormat()}) {
    SCOPED_TRACE(ClipboardFormatMimeType(format).toStdString());
    Db.Execute(QStringLiteral("delete from t; insert into t(b, x) values (null, null), (x'', ''), (x'00', 'a')"));
    Table.Refresh();
    Table.FieldByName(QStringLiteral("k"))->SetReadOnly(true);
    Table.First();
    Table.Next();
    EXPECT_FALSE(Table.FieldByName(QStringLiteral("b"))->IsNull()) << "X'' is a value";
    Rows()->SelectAllRows();
    Rows()->CopySelection(0);
    KeepOnlyForm(format);
    Rows()->PasteData(0, false);
    EXPECT_EQ(Stored(QStringLiteral("b")), "null:|blob:|blob:00|null:|blob:|blob:00");
    EXPECT_EQ(Stored(QStringLiteral("x")), "null:|text:|text:61|null:|text:|text:61");
  }
}

TEST_F(StoredValuesTest, TextsWithMarksAndSurrogatesAreStoredCharacterForCharacter) {
  Recreate(QStringLiteral("k integer primary key, x text"));
  const QString emoji = QStringLiteral("\U0001F600");
  const struct {
    QString Text;
    const char* Stored;
  } cases[] = {
      {QChar(0xFFFE) + emoji, "text:EFBFBEF09F9880"},
      {QChar(0xFEFF) + emoji, "text:EFBBBFF09F9880"},
      {QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y"), "text:78EFBFBD79"},
      {QChar(0xD800) + emoji, "text:EFBFBDF09F9880"},
  };
  QStringList expected;
  for (const auto& c : cases)
    expected << QString::fromLatin1(c.Stored);

  // Pasted rows.
  TDLMemDataSet source;
  source.CreateField(ftWideString, QStringLiteral("x"), 50);
  source.Open();
  for (const auto& c : cases) {
    source.Append();
    source.Fields(0)->SetAsString(c.Text);
    source.Post();
  }
  Rows()->PasteDataSet(&source, false);
  EXPECT_EQ(StoredList(QStringLiteral("x")), expected);

  // Cell edits (the row of U+FFFE aside: the engine reads it back as U+FFFD, so that row no longer
  // matches what was read).
  Table.Refresh();
  Table.First();
  Table.Next();
  expected.removeFirst();
  qsizetype i = 1;
  for (; !Table.Eof(); Table.Next(), ++i) {
    Table.Edit();
    Table.FieldByName(QStringLiteral("x"))->SetAsString(QStringLiteral("-") + cases[i].Text);
    try {
      Table.Post();
    } catch (const Exception& e) {
      ADD_FAILURE() << i << ": " << e.Message().toStdString();
      Table.Cancel();
    }
  }
  QStringList edited = {QStringLiteral("text:EFBFBEF09F9880")};
  for (const QString& e : expected)
    edited << QStringLiteral("text:2D") + e.mid(5);
  EXPECT_EQ(StoredList(QStringLiteral("x")), edited);
  Db.Execute(QStringLiteral("delete from t where k = 1"));
  Table.Refresh();

  // Set cells: one value into every selected cell.
  for (const auto& c : cases) {
    if (c.Text.startsWith(QChar(0xFFFE)))
      continue;
    SCOPED_TRACE(c.Stored);
    Rows()->SelectAllRows();
    View()->setCurrentIndex(Controller()->index(0, ColumnOf(QStringLiteral("x"))));
    Rows()->SelectAllRows();
    SetSelectedCellsValue(Grid.get(), &Db, c.Text);
    const QStringList stored = StoredList(QStringLiteral("x"));
    EXPECT_EQ(stored, QStringList(stored.size(), QString::fromLatin1(c.Stored)));
  }
}

} // namespace
