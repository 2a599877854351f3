// Reading delimited text record by record, and guessing its delimiter and decimal separator.

#include "Data.CSVParser.h"
#include "Data.DelimitedDetect.h"
#include "Data.TSVParser.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Every record of the text; a null value shows as <null>, a malformed record as "!" + its error.
template <class TParser> QStringList Records(const QByteArray& Text, QChar Delimiter = u',') {
  QByteArray bytes = Text;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  TParser parser(&stream, TEncoding::UTF8());
  if (Delimiter != u'\t')
    parser.SetDelimiter(Delimiter);
  QStringList records;
  for (int guard = 0; guard < 100; ++guard) {
    const TVariantArray values = parser.ReadValues();
    if (values.isEmpty() && !parser.LastError().isEmpty())
      records.append(u'!' + parser.LastError());
    else if (values.isEmpty())
      break;
    QStringList shown;
    for (const QVariant& value : values)
      shown.append(IsNullValue(value) ? QStringLiteral("<null>") : u'[' + value.toString() + u']');
    if (!values.isEmpty())
      records.append(shown.join(u' '));
    if (parser.Eof())
      break;
  }
  return records;
}

QChar Delimiter(const QByteArray& Text) {
  QByteArray bytes = Text;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  return DetectDelimiter(&stream, TEncoding::UTF8());
}

QChar Decimal(const QByteArray& Text, QChar Delimiter) {
  QByteArray bytes = Text;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  return DetectDecimalSeparator(&stream, TEncoding::UTF8(), Delimiter, true);
}

} // namespace

TEST(DelimitedTextTest, CSVRecords) {
  struct {
    const char* Text;
    QStringList Expected;
  } cases[] = {
      {"a,\"b \"\"x\"\"\",,\"\"", {"[a] [b \"x\"] <null> []"}},
      {"\"1\r\n2,3\",4\r\nz", {"[1\r\n2,3] [4]", "[z]"}},
      {"a\r\n\r\nb\n", {"[a]", "<null>", "[b]"}},
      {",\n", {"<null> <null>"}},
      // A quote inside an unquoted value is one of its characters.
      {"ab\"c,27\",1\nok\n", {"[ab\"c] [27\"] [1]", "[ok]"}},
      // CR, LF and CR LF all end a record outside quotes.
      {"a,b\r1,\"2\r\"\r\r3\n4\r\n5", {"[a] [b]", "[1] [2\r]", "<null>", "[3]", "[4]", "[5]"}},
      {"\"abc\"def,1\nok", {"!CSV parser error: unexpected character after a closing double-quote.", "[ok]"}},
      // A quote still open at the end: malformed, the record comes back empty.
      {"\"open,end", {"!CSV parser error: a double-quote opened on this line is never closed."}},
      {"\xEF\xBB\xBFh1;h2\r\n1;2\r\n", {"[h1] [h2]", "[1] [2]"}},
  };
  for (const auto& c : cases) {
    const QChar delimiter = QByteArray(c.Text).contains(';') ? u';' : u',';
    EXPECT_EQ(Records<TCSVParser>(c.Text, delimiter), c.Expected) << c.Text;
  }
}

TEST(DelimitedTextTest, CSVZeroCharactersEndTheInputOnlyAtItsEnd) {
  // Inside the text a zero character is a character of its value, quoted or not: no line is lost.
  EXPECT_EQ(Records<TCSVParser>(QByteArray("a,b\0c,d", 7)), QStringList{QStringLiteral("[a] [b") + QChar(0) + "c] [d]"});
  EXPECT_EQ(Records<TCSVParser>(QByteArray("a,\"b\0c\"\n\0\0d\n", 11)),
            (QStringList{QStringLiteral("[a] [b") + QChar(0) + "c]", QStringLiteral("[") + QChar(0) + QChar(0) + "d]"}));
  // Zero characters that only zero characters follow end the input, however often the parser is
  // asked.
  QByteArray bytes("x\ny\0\0\0", 6);
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  TCSVParser parser(&stream, TEncoding::UTF8());
  EXPECT_EQ(parser.ReadValues(), TVariantArray{QStringLiteral("x")});
  EXPECT_EQ(parser.ReadValues(), TVariantArray{QStringLiteral("y")});
  EXPECT_TRUE(parser.Eof());
  EXPECT_TRUE(parser.ReadValues().isEmpty());
  EXPECT_TRUE(parser.Eof());
  // TSV takes the terminator of the standard text formats as a value of its own.
  EXPECT_EQ(Records<TTSVParser>(QByteArray("a\tb\r\n\0", 6), u'\t'), (QStringList{"[a] [b]", QStringLiteral("[") + QChar(0) + "]"}));
}

TEST(DelimitedTextTest, TSVRecords) {
  struct {
    const char* Text;
    QStringList Expected;
  } cases[] = {
      {"a\tb\r\n\r\n\nc\t\n", {"[a] [b]", "[]", "[c] []"}},
      {"\"q\"\t,\n", {"[\"q\"] [,]"}},
      {"\t", {"[] []"}},
      {"a\tb\r1\t2\r\r3\n", {"[a] [b]", "[1] [2]", "[]", "[3]"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Records<TTSVParser>(c.Text, u'\t'), c.Expected) << c.Text;
}

TEST(DelimitedTextTest, DetectsTheDelimiter) {
  struct {
    const char* Text;
    QChar Expected;
  } cases[] = {
      {"name\tcode\r\nx\t1\r\n", u'\t'},
      {"name\tcode\r\n", QChar()},
      {"alpha\r\nbeta\r\n", u','},
      {"a;b;c\r\n1,5;2,25;3\r\n4;5;6\r\n", u';'},
      {"a|b|c\n1|2|3\n4|5|6\n", u'|'},
      {"a,b\n\n   \n1,2\n3,4\n", u','},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Delimiter(c.Text), c.Expected) << c.Text;
  QByteArray bytes("a\tb\n1\t2\n");
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  EXPECT_EQ(DetectDelimiter(&stream, std::nullopt), QChar());
}

// Texts whose delimiter a guess by the most values a row got wrong; the rows are those Python's csv
// module reads from the same text with the expected delimiter. No delimiter: nothing fits.
TEST(DelimitedTextTest, TheDelimiterNeverSplitsNumbersAndTheRowsAreTheTable) {
  struct {
    const char* Text;
    QChar Expected;
    QList<QStringList> Rows;
  } cases[] = {
      // Headerless numbers: the point, the sign and the date's dash are inside the numbers.
      {"0.2341522,0.2554235,216.8307\n0.1,0.2,3.5\n-1.5,+2.0,3e+5\n",
       u',',
       {{"0.2341522", "0.2554235", "216.8307"}, {"0.1", "0.2", "3.5"}, {"-1.5", "+2.0", "3e+5"}}},
      {"2024-01-05,-3\n2024-01-06,+4\n2024-01-07,5\n",
       u',',
       {{"2024-01-05", "-3"}, {"2024-01-06", "+4"}, {"2024-01-07", "5"}}},
      {"01/05/2024,1\n02/05/2024,2\n03/05/2024,3\n", u',', {{"01/05/2024", "1"}, {"02/05/2024", "2"}, {"03/05/2024", "3"}}},
      // Blank-separated, with and without names.
      {"1 2 3\n4 5 6\n7 8 9\n", u' ', {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}},
      {"a b c\n1.5 2 3\n4 5 6\n", u' ', {{"a", "b", "c"}, {"1.5", "2", "3"}, {"4", "5", "6"}}},
      // Blanks inside values split nothing where a usual separator fits, nor under a header without them.
      {"Mr John Smith,42\nMrs Jane Doe,41\nDr Who,900\n",
       u',',
       {{"Mr John Smith", "42"}, {"Mrs Jane Doe", "41"}, {"Dr Who", "900"}}},
      {"name\nJohn Smith\nJane Doe\nAl Bo\n", u',', {{"name"}, {"John Smith"}, {"Jane Doe"}, {"Al Bo"}}},
      // A header narrower than half the rows.
      {"506,13\n1,2,3,4,5,6\n7,8,9,10,11,12\n13,14,15,16,17,18\n",
       u',',
       {{"506", "13"}, {"1", "2", "3", "4", "5", "6"}, {"7", "8", "9", "10", "11", "12"},
        {"13", "14", "15", "16", "17", "18"}}},
      // A stray quote inside an unquoted value.
      {"item,size,price\nscreen,27\",199.99\ncable,2m,5\n",
       u',',
       {{"item", "size", "price"}, {"screen", "27\"", "199.99"}, {"cable", "2m", "5"}}},
      // Bare CR line ends.
      {"a,b\r1,2\r3,4\r", u',', {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      // A decimal comma in every row: the header agrees only with the semicolon.
      {"name;price\nfoo;1,5\nbar;2,25\nbaz;3,75\n",
       u';',
       {{"name", "price"}, {"foo", "1,5"}, {"bar", "2,25"}, {"baz", "3,75"}}},
      // Commas inside the cells of a spreadsheet's rows: the tab's header agrees with its rows.
      {"name\tnote\nA\tx, y, z\nB\tq, r, s\nC\tt, u, v\n",
       u'\t',
       {{"name", "note"}, {"A", "x, y, z"}, {"B", "q, r, s"}, {"C", "t, u, v"}}},
      {"a:b:c\n1:2:3\n4:5:6\n", u':', {{"a", "b", "c"}, {"1", "2", "3"}, {"4", "5", "6"}}},
      {"a,b,c,d,e,f\nx\nq,r,s,t,u,v\ny\nend\n", QChar(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const QChar delimiter = Delimiter(c.Text);
    EXPECT_EQ(delimiter, c.Expected);
    if (delimiter.isNull() || delimiter != c.Expected)
      continue;
    QByteArray bytes(c.Text);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TCSVParser parser(&stream, TEncoding::UTF8());
    parser.SetDelimiter(delimiter);
    QList<QStringList> rows;
    while (!parser.Eof()) {
      const TVariantArray values = parser.ReadValues();
      if (values.isEmpty())
        continue;
      QStringList row;
      for (const QVariant& value : values)
        row.append(value.toString());
      rows.append(row);
    }
    EXPECT_EQ(rows, c.Rows);
  }
}

TEST(DelimitedTextTest, DetectsTheDelimiterOfALargeSample) {
  // More than the sample holds, cut inside a multi-byte character.
  QByteArray text = "c\xC3\xA9;d\r\n";
  while (text.size() < 300000)
    text += "\xC3\xA9t\xC3\xA9;2\r\n";
  EXPECT_EQ(Delimiter(text), u';');
}

TEST(DelimitedTextTest, DetectsTheDecimalSeparator) {
  struct {
    const char* Text;
    QChar Delimiter;
    QChar Expected;
  } cases[] = {
      {"h;v\r\n1,5;x\r\n2,25;y\r\n", u';', u','},
      {"h;v\r\n1.5;x\r\n", u';', u'.'},
      {"h;v\r\n1,234.5;x\r\n", u';', u'.'},
      {"h;v\r\n1.234,5;x\r\n", u';', u','},
      {"h;v\r\n1;2\r\n3;4\r\n", u';', u','},
      {"h\tv\r\n1.5\t2.5\r\n", u'\t', u'.'},
      {"h,v\r\n1,5\r\n", u',', u'.'},
      // The header is skipped: its comma names count for nothing.
      {"1.5;2.5\r\nx;y\r\n", u';', u','},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decimal(c.Text, c.Delimiter), c.Expected) << c.Text;
}
