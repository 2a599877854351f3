// Typed rows from delimited text: the column types the importer decides, the paste's load into a
// memory data set, and the INSERT per record of the SQL import.

#include "Data.DateTime.h"
#include "Data.MemDataSet.h"
#include "Data.TextImport.h"
#include "Data.TextToMemData.h"
#include "GridFixtures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Loads the text as a paste does; answers the error message, empty when the load succeeded.
QString Load(TDLMemDataSet& Ds, const QByteArray& Text, QChar Delimiter = u',', QChar Decimal = u'.') {
  // QBuffer takes a pointer to a byte array it may change, so the const text is copied into a
  // local that outlives the stream.
  QByteArray bytes = Text;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  try {
    LoadFromDelimitedText(Ds, &stream, TEncoding::UTF8(), Delimiter, Decimal);
  } catch (const Exception& e) {
    // Only the message leaves this helper. A caller that expects success compares it with an empty
    // string, so a failure shows its own text in the test output. Exceptions of other types pass
    // through to the test.
    return e.Message();
  }
  return QString();
}

// The values of one field down the rows; <null> for a null.
QStringList Column(TDLMemDataSet& Ds, const QString& Name) {
  QStringList values;
  // The field object follows the data set's current record, so one lookup serves the whole loop.
  // The walk leaves the cursor at the end, so callers need First() before they read fields
  // directly.
  TField* field = Ds.FieldByName(Name);
  for (Ds.First(); !Ds.Eof(); Ds.Next())
    values.append(field->IsNull() ? QStringLiteral("<null>") : field->AsString());
  return values;
}

// For checks where only text or not text matters, since the importer picks a string or a memo type
// depending on the values.
bool IsTextType(TFieldType Type) {
  return Type == ftString || Type == ftMemo || Type == ftWideString || Type == ftWideMemo;
}

} // namespace

// One column per typing rule. The zeros in front of 007 and 0012 keep "lead" a text, 0.5 makes all
// of "flt" a float although 0 is whole, and the line break inside a value makes "memo" a memo.
// Empty values do not change a column's type. "a" and "A" count as the same name, so the second
// becomes A_1.
TEST(TextImportTest, ColumnsAreTypedByTheirValues) {
  TDLMemDataSet ds;
  ASSERT_EQ(Load(ds, "lead,flt,int,bool,blob,empty,memo,quoted,a,A\r\n"
                     "007,0,1,true,x'0A0B',,\"a\r\nb\",\"\",x,y\r\n"
                     "0012,0.5,2,FALSE,x'FF',,c,5,x,y\r\n"
                     ",12,,,,,,,\r\n"),
            QString());
  // A string column is as wide as its longest value, so "lead" gets 4 from 0012. A column with no
  // value at all falls back to a string of 50, and the memo and the non-text types have size 0.
  struct {
    const char* Name;
    TFieldType Type;
    int Size;
  } expected[] = {{"lead", ftWideString, 4}, {"flt", ftFloat, 0},      {"int", ftLargeint, 0},
                  {"bool", ftBoolean, 0},    {"blob", ftBlob, 0},      {"empty", ftWideString, 50},
                  {"memo", ftWideMemo, 0},   {"quoted", ftWideString, 1}, {"a", ftWideString, 1},
                  {"A_1", ftWideString, 1}};
  // This must stop the test on a mismatch, because the loop below indexes the table by field
  // number.
  ASSERT_EQ(ds.FieldCount(), int(std::size(expected)));
  for (int i = 0; i < ds.FieldCount(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(ds.Fields(i)->FieldName(), QLatin1String(expected[i].Name));
    EXPECT_EQ(ds.Fields(i)->DataType(), expected[i].Type);
    EXPECT_EQ(ds.Fields(i)->Size(), expected[i].Size);
  }
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(Column(ds, "lead"), (QStringList{"007", "0012", "<null>"}));
  EXPECT_EQ(Column(ds, "int"), (QStringList{"1", "2", "<null>"}));
  // A quoted empty value is an empty text, while an unquoted gap is null. The 5 stays a text
  // because the quoted value above it decided the column.
  EXPECT_EQ(Column(ds, "quoted"), (QStringList{"", "5", "<null>"}));
  // Column() left the cursor past the last row, so it has to go back before the fields are read
  // one by one.
  ds.First();
  EXPECT_EQ(ds.FieldByName("flt")->AsFloat(), 0.0);
  EXPECT_TRUE(ds.FieldByName("bool")->AsBoolean());
  EXPECT_EQ(ds.FieldByName("blob")->GetAsBytes(), QByteArray("\x0A\x0B"));
  EXPECT_EQ(ds.FieldByName("memo")->AsString(), QStringLiteral("a\r\nb"));
  ds.Next();
  EXPECT_EQ(ds.FieldByName("flt")->AsFloat(), 0.5);
  EXPECT_FALSE(ds.FieldByName("bool")->AsBoolean());
  EXPECT_EQ(ds.FieldByName("blob")->GetAsBytes(), QByteArray("\xFF"));
}

// The column is decided as a whole: in "mixed" a single quoted empty value below the literal is
// enough to make it text, and x'0A0B' then keeps its seven characters instead of turning into two
// bytes.
TEST(TextImportTest, OnlyAnUnquotedBlobLiteralInABlobColumnBecomesBytes) {
  TDLMemDataSet ds;
  // A quoted value is a text (every text of the quoted copy form is quoted); a column that ends up
  // text keeps the literal as written.
  ASSERT_EQ(Load(ds, "lit,quoted,mixed\r\n"
                     "x'0A0B',\"x'41'\",x'0A0B'\r\n"
                     "x'FF',\"\",\"\"\r\n"),
            QString());
  EXPECT_EQ(ds.FieldByName("lit")->DataType(), ftBlob);
  EXPECT_TRUE(IsTextType(ds.FieldByName("quoted")->DataType()));
  EXPECT_TRUE(IsTextType(ds.FieldByName("mixed")->DataType()));
  EXPECT_EQ(Column(ds, "quoted"), (QStringList{"x'41'", ""}));
  EXPECT_EQ(Column(ds, "mixed"), (QStringList{"x'0A0B'", ""}));
  ds.First();
  EXPECT_EQ(ds.FieldByName("lit")->GetAsBytes(), QByteArray("\x0A\x0B"));
}

// With a comma as the decimal sign the point groups thousands, so 1.234,5 reads as 1234.5.
TEST(TextImportTest, ShortAndLongLinesAndSeparators) {
  TDLMemDataSet ds;
  // Semicolons with decimal commas and grouped thousands; a short line, a line with empty values
  // beyond the columns, a blank line.
  ASSERT_EQ(Load(ds, "n;v;t\r\n1.234,5;7;x\r\n2,25\r\n\r\n3;8;y;;\r\n", u';', u','), QString());
  EXPECT_EQ(ds.FieldByName("n")->DataType(), ftFloat);
  EXPECT_EQ(ds.FieldByName("v")->DataType(), ftLargeint);
  EXPECT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(Column(ds, "v"), (QStringList{"7", "<null>", "8"}));
  EXPECT_EQ(Column(ds, "t"), (QStringList{"x", "<null>", "y"}));
  ds.First();
  EXPECT_EQ(ds.FieldByName("n")->AsFloat(), 1234.5);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("n")->AsFloat(), 2.25);
}

// The length 19 is passed explicitly because a byte array built from a plain C string would end
// before the zero character, which is the 19th byte.
TEST(TextImportTest, TabSeparatedTextFromTheClipboard) {
  TDLMemDataSet ds;
  // The standard text formats end in a zero character: the load passes it over as blank, the
  // detection sees it.
  ASSERT_EQ(Load(ds, QByteArray("id\tname\r\n1\t\r\n2\tb\r\n\0", 19), u'\t'), QString());
  EXPECT_EQ(ds.RecordCount(), 2);
  // Without the zero character 1 and 2 would make a number column. Detection takes the zero for a
  // value of the first column, which turns "id" into a text type.
  EXPECT_EQ(ds.FieldByName("id")->DataType(), ftWideMemo);
  // Between tabs an empty value loads as an empty text, unlike the unquoted gap between commas,
  // which loads as null.
  EXPECT_EQ(Column(ds, "name"), (QStringList{"", "b"}));
}

TEST(TextImportTest, AMalformedLineFailsThePasteAndLoadsNothing) {
  for (const char* line : {"\"abc\"def,1", "1,\"x\" y"}) {
    SCOPED_TRACE(line);
    TDLMemDataSet ds;
    const QString message = Load(ds, QByteArray("h,v\r\n") + line + "\r\nok,2\r\n");
    EXPECT_TRUE(message.contains(QLatin1String("\nLine 2: CSV parser error: unexpected"))) << qPrintable(message);
    EXPECT_FALSE(ds.Active());
  }
  // A malformed name line fails the load too.
  TDLMemDataSet badHeader;
  EXPECT_TRUE(Load(badHeader, "\"a\"b,c\r\n1,2\r\n").contains(QLatin1String("\nLine 1: CSV parser error")));
  EXPECT_FALSE(badHeader.Active());
  // Beyond ten, the list is cut.
  QByteArray text = "h,v\r\n";
  // The headline gives the full count of 12, but only ten lines are listed. Counting "Line " is
  // case-sensitive, so the "12 lines" of the headline is not counted along.
  for (int i = 0; i < 12; ++i)
    text += "\"a\"b,1\r\n";
  TDLMemDataSet ds;
  const QString message = Load(ds, text);
  EXPECT_TRUE(message.startsWith(QLatin1String("Nothing was pasted: 12 lines could not be read."))) << qPrintable(message);
  EXPECT_EQ(message.count(QLatin1String("Line ")), 10);
}

// Progress comes every 1024 lines, so 2100 rows report at 1024 and 2048. The load adds a last
// report with its total, which detection does not.
TEST(TextImportTest, ProgressAndCancel) {
  QByteArray text = "n\r\n";
  for (int i = 0; i < 2100; ++i)
    text += QByteArray::number(i) + "\r\n";
  QBuffer stream(&text);
  stream.open(QIODevice::ReadOnly);
  TDLMemDataSet ds;
  TTextImporter importer;
  QStringList messages;
  importer.SetOnProgress([&](TTextImporter*, const QString& Msg, bool&) { messages.append(Msg); });
  importer.DetectFields(&ds, &stream, true, u',', u'.', TEncoding::UTF8(), true);
  // Detection has to run first, as it creates the fields that the load fills. The stream is not
  // rewound between the two calls, and the full 2100 records show that the load starts again from
  // the top.
  importer.LoadDataSet(&ds, &stream, u',', u'.', TEncoding::UTF8(), true);
  EXPECT_EQ(messages, (QStringList{"Detecting fields, 1024 lines read", "Detecting fields, 2048 lines read",
                                   "1024 rows imported, 0 rows skipped", "2048 rows imported, 0 rows skipped",
                                   "2100 rows imported, 0 rows skipped"}));
  EXPECT_EQ(ds.RecordCount(), 2100);

  TDLMemDataSet untouched;
  untouched.CreateField(ftWideString, QStringLiteral("kept"), 5);
  TTextImporter canceled;
  // Cancels at the first report, which detection makes after 1024 lines; a shorter text would
  // never reach this callback. A canceled detection must leave the fields the data set already
  // had.
  canceled.SetOnProgress([](TTextImporter*, const QString&, bool& Canceled) { Canceled = true; });
  canceled.DetectFields(&untouched, &stream, true, u',', u'.', TEncoding::UTF8(), true);
  ASSERT_EQ(untouched.FieldCount(), 1);
  EXPECT_EQ(untouched.Fields(0)->FieldName(), "kept");
}

// Gives each test a new database file in a temporary directory. Members are destroyed in reverse
// order, so Db goes before the directory that holds its file; keep FDir declared first.
class SQLImportTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Db.SetSQLite3Driver(Engine());
    Db.SetFileName(FDir.filePath(QStringLiteral("import.db")));
    Db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  }
  QTemporaryDir FDir;
  TDLSQLiteDatabase Db;
};

TEST_F(SQLImportTest, HeaderNamesAreColumnsAndValuesAreBound) {
  // The column names hold quotes, a bracket and a whole DELETE statement, and one value below
  // holds a DROP. Table t is the witness: its two rows remain only if names are quoted and values
  // are bound.
  Db.Execute(QStringLiteral("create table t(id); insert into t values(1), (2);"
                            "create table d(\"a\"\"b]\", \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\", n, f, b);"));
  QByteArray text = "\"a\"\"b]\",\"\"\"x\"\" = 0; DELETE FROM t; --\"\"\",n,f,b\r\n"
                    "'); drop table t; --,\"1,5\",12,2.5,x'00FF'\r\n"
                    ",\"\",9223372036854775807,1e3,\r\n"
                    "\"x'41'\",\"x'42'\",1,1,x'01'\r\n"
                    "\"bad\"quote,1,1,1,1\r\n";
  QBuffer stream(&text);
  stream.open(QIODevice::ReadOnly);
  TDLMemDataSet fields;
  TTextImporter importer;
  // With errors ignored, the malformed fifth line is collected in Errors() and the three good
  // lines are still inserted.
  importer.SetIgnoreErrors(true);
  QStringList statements;
  // SQLImport is given no database. It hands over one INSERT with its parameters per record, and
  // the rows exist only because this callback executes them.
  importer.SetOnSQLCallback([&](const QString& SQL, TParams& Params) {
    statements.append(SQL);
    Db.Execute(SQL, &Params);
  });
  importer.DetectFields(&fields, &stream, true, u',', u'.', TEncoding::UTF8(), true);
  importer.SQLImport(&fields, &stream, TQualifiedName(QString(), QStringLiteral("d")), u',', u'.', TEncoding::UTF8(),
                     true);
  EXPECT_EQ(importer.Errors(), QStringList{"Line 5: CSV parser error: unexpected character after a closing double-quote."});
  ASSERT_EQ(statements.size(), 3);
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), "2");
  // quote() tells the kinds apart: NULL for an unquoted gap, '' for a quoted empty value, X'..'
  // for bytes. 1e3 comes back as 1000.0, and the largest 64-bit integer comes back exact, not
  // rounded to a real.
  QStringList rows;
  Db.GetValues(QStringLiteral("select quote(\"a\"\"b]\") || '|' || quote(\"\"\"x\"\" = 0; DELETE FROM t; --\"\"\") "
                              "|| '|' || quote(n) || '|' || quote(f) || '|' || quote(b) from d order by rowid"),
               rows);
  EXPECT_EQ(rows, (QStringList{"'''); drop table t; --'|'1,5'|12|2.5|X'00FF'",
                               "NULL|''|9223372036854775807|1000.0|NULL", "'x''41'''|'x''42'''|1|1.0|X'01'"}));
}

// The comma groups digits only in threes after one to three leading digits, so 1,234 is 1234 but
// 99855,880 and 1,5 stay texts. With a space as delimiter, a run of blanks is one separator. x'zz'
// is not hexadecimal and x'4' has an odd digit count, so both stay texts.
TEST_F(SQLImportTest, GroupsBlanksLiteralsAndEmptyNamesReadAsInThePaste) {
  struct Case {
    const char* Text;
    char Delimiter;
    const char* Stored; // quote() of a and b, rows by "|"
  };
  const Case cases[] = {
      {"a,b\n\"99855,880\",\"1,234\"\n\"1,5\",\"12,345,678\"\n", ',', "'99855,880',1234|'1,5',12345678"},
      {"   a   b\n   1  22  \n  10   x\n", ' ', "1,'22'|10,'x'"},
      {"a,b\nx'zz',x'41'\nx'4',x'42'\n", ',', "'x''zz''',X'41'|'x''4''',X'42'"},
      {"a,b\n\"\",1\nx'41',2\n", ',', "'',1|'x''41''',2"},
      {"\"\",b\n1,x\n", ',', "1,'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // The columns have no declared type, so the engine converts nothing and the stored type is the
    // one the importer bound.
    Db.Execute(QStringLiteral("drop table if exists t; create table t(a, b)"));
    QByteArray text(c.Text);
    // Tells the empty-name case by its leading quote. Another case whose text starts with a quote
    // would get this table too.
    const bool emptyName = text.startsWith('"');
    if (emptyName)
      Db.Execute(QStringLiteral("drop table t; create table t(\"\", b)"));
    QBuffer stream(&text);
    stream.open(QIODevice::ReadOnly);
    TDLMemDataSet fields;
    TTextImporter importer;
    importer.SetOnSQLCallback([&](const QString& SQL, TParams& Params) { Db.Execute(SQL, &Params); });
    importer.DetectFields(&fields, &stream, true, QChar(c.Delimiter), u'.', TEncoding::UTF8(), true);
    importer.SQLImport(&fields, &stream, TQualifiedName(QString(), QStringLiteral("t")), QChar(c.Delimiter), u'.',
                       TEncoding::UTF8(), true);
    EXPECT_EQ(Db.GetStringValue(QStringLiteral("select group_concat(v, '|') from (select quote(%1) || ',' || quote(b) "
                                               "as v from t order by rowid)")
                                    .arg(emptyName ? QStringLiteral("\"\"") : QStringLiteral("a")))
                  .toStdString(),
              c.Stored);
  }
}

// A number is read only where the engine reads one: a blank the engine does not take for a blank
// (no-break, figure, narrow no-break, ideographic space, a line or paragraph separator) leaves the whole
// field a text, in the column types the paste loads with and in what the SQL import stores.
TEST_F(SQLImportTest, NumbersAmongOtherBlanksStayTexts) {
  const struct {
    const char16_t* Text;
    const char* Stored; // quote() of a number; empty: the text itself
  } cases[] = {
      {u"12", "12"},
      {u"1,234", "1234"},
      {u" 2.5\t", "2.5"},
      {u"\u00A012", ""},
      {u"12\u00A0", ""},
      {u"\u20071.5", ""},
      {u"\u202F12", ""},
      {u"\u300012", ""},
      {u"12\u2028", ""},
      {u"\u202912", ""},
      {u"(\u00A012)", ""},
      {u"1,234\u00A0", ""},
      {u"\u00A0-0.5e3\u00A0", ""},
  };
  QStringList names;
  QStringList fields;
  QStringList quoted;
  for (size_t i = 0; i < std::size(cases); ++i) {
    names.append(QStringLiteral("c%1").arg(i));
    fields.append(QString::fromUtf16(cases[i].Text));
    // The quotes keep the comma of 1,234 from splitting the value and do not stop it from being
    // read as a number.
    quoted.append(u'"' + fields.back() + u'"');
  }
  // Each value in a column of its own, so that no other value decides its column's type.
  const QByteArray text =
      (names.join(u',') + QStringLiteral("\r\n") + quoted.join(u',') + QStringLiteral("\r\n")).toUtf8();

  TDLMemDataSet loaded;
  ASSERT_EQ(Load(loaded, text), QString());
  ASSERT_EQ(loaded.FieldCount(), int(std::size(cases)));

  // Again without declared types, so typeof() below shows what the import decided and not a column
  // affinity.
  Db.Execute(QStringLiteral("create table t(") + names.join(QStringLiteral(", ")) + u')');
  QByteArray bytes = text;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  TDLMemDataSet fieldsOnly;
  TTextImporter importer;
  importer.SetOnSQLCallback([&](const QString& SQL, TParams& Params) { Db.Execute(SQL, &Params); });
  // This data set never receives rows; it only carries the detected column types into SQLImport.
  importer.DetectFields(&fieldsOnly, &stream, true, u',', u'.', TEncoding::UTF8(), true);
  importer.SQLImport(&fieldsOnly, &stream, TQualifiedName(QString(), QStringLiteral("t")), u',', u'.',
                     TEncoding::UTF8(), true);

  for (size_t i = 0; i < std::size(cases); ++i) {
    const QString field = fields[qsizetype(i)];
    // The blanks under test look alike or are invisible in a failure message, so the trace shows
    // the bytes in hex.
    SCOPED_TRACE(field.toUtf8().toHex().toStdString());
    const bool number = *cases[i].Stored != 0;
    EXPECT_EQ(IsTextType(loaded.Fields(int(i))->DataType()), !number);
    loaded.First();
    if (!number) {
      EXPECT_EQ(loaded.Fields(int(i))->AsString(), field);
    }
    const QStringList stored = FileColumn(Db.GetFileName(), QStringLiteral("select typeof(%1) || ':' || "
                                                                           "quote(%1) || ':' || hex(%1) from t")
                                                                .arg(names[qsizetype(i)]));
    ASSERT_EQ(stored.size(), 1);
    // None of the values contains a colon, so the split yields exactly type, literal and hex.
    const QStringList parts = stored.front().split(u':');
    if (number) {
      // The number may be an integer such as 12 or a real such as 2.5, so only text is ruled out
      // here and the literal settles the rest.
      EXPECT_NE(parts[0], QStringLiteral("text"));
      EXPECT_EQ(parts[1], QLatin1String(cases[i].Stored));
    } else {
      EXPECT_EQ(parts[0], QStringLiteral("text"));
      // Comparing bytes shows that the blank itself was kept: a no-break space before 12 is
      // C2A03132. The engine's hex() writes capitals and toHex() small letters, hence toUpper().
      EXPECT_EQ(parts[2], QString::fromLatin1(field.toUtf8().toHex().toUpper()));
    }
  }
}
