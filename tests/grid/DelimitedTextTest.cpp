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
      {"ab\"c,1\nok\n", {"!CSV parser error: unexpected double-quote character.", "[ok]"}},
      {"\"abc\"def,1\nok", {"!CSV parser error: unexpected character after a closing double-quote.", "[ok]"}},
      {"\"open,end", {"[open,end]"}},
      {"\xEF\xBB\xBFh1;h2\r\n1;2\r\n", {"[h1] [h2]", "[1] [2]"}},
  };
  for (const auto& c : cases) {
    const QChar delimiter = QByteArray(c.Text).contains(';') ? u';' : u',';
    EXPECT_EQ(Records<TCSVParser>(c.Text, delimiter), c.Expected) << c.Text;
  }
}

TEST(DelimitedTextTest, CSVZeroCharacterEndsTheInput) {
  EXPECT_EQ(Records<TCSVParser>(QByteArray("a,b\0c,d", 7)), QStringList{"[a] [b]"});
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
