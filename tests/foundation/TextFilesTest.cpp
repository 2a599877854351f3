#include "SysUtils.h"
#include "EncodingDetectorCharset.h"
#include "System.Encoding.h"
#include "System.FileTools.h"
#include "System.TextBuffers.h"
#include "TestSupport.h"
#include "TextEncoding.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <typeinfo>

namespace {

const QString cFrench =
    QStringLiteral("Le caf\u00e9 co\u00fbte 3 \u20ac, \u00ab na\u00efve \u00bb \u2013 d\u00e9j\u00e0 vu.\r\n");
const QString cRussian =
    QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440, \u044d\u0442\u043e "
                   "\u0442\u0435\u0441\u0442 \u043a\u043e\u0434\u0438\u0440\u043e\u0432\u043a\u0438. ");
const QString cChinese =
    QStringLiteral("\u4e2d\u6587\u7f16\u7801\u68c0\u6d4b\u6d4b\u8bd5\uff0c\u8fd9\u662f\u4e00\u4e2a"
                   "\u7528\u4e8e\u68c0\u67e5\u5b57\u7b26\u96c6\u8bc6\u522b\u7684\u53e5\u5b50\u3002");
const QString cJapanese =
    QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002\u3053"
                   "\u308c\u306f\u6587\u5b57\u30b3\u30fc\u30c9\u306e\u5224\u5b9a\u30c6\u30b9\u30c8"
                   "\u3067\u3059\u3002");
// A character outside the basic plane: four bytes in UTF-8 and GB18030, a surrogate pair in UTF-16.
const QString cEmoji = QString::fromUcs4(U"\U0001F600");

// The bytes of a text in a charset, made by Qt's own converters so that the fixtures do not depend on
// the code under test.
QByteArray Encoded(const QString& text, const char* charset) {
  QStringEncoder encoder(charset);
  EXPECT_TRUE(encoder.isValid()) << charset;
  return encoder.encode(text);
}

TEncoding Encoding(const char* charset) {
  const auto encoding = TEncoding::GetEncoding(QString::fromLatin1(charset));
  EXPECT_TRUE(encoding.has_value()) << charset;
  return encoding.value_or(TEncoding::Default());
}

QString ReadAllChars(QIODevice* stream, const TEncoding& encoding) {
  TBuffer buffer(stream, encoding);
  QString text;
  QChar c;
  while (buffer.GetChar(c))
    text.append(c);
  return text;
}

QString ReadAllChars(const QByteArray& bytes, const TEncoding& encoding) {
  QBuffer stream;
  stream.setData(bytes);
  stream.open(QIODevice::ReadOnly);
  return ReadAllChars(&stream, encoding);
}

void UseCharsetDetector() {
  if (typeid(*EncodingDetectorClass()) == typeid(TEncodingDetector))
    EncodingCharsetModuleStart();
}

// ---------------------------------------------------------------------------------------------------
// Encodings

TEST(TextEncodingTest, RoundTripAndCodePages) {
  struct Case {
    const char* charset;
    QString text;
    int codePage;
  };
  const Case cases[] = {
      {"UTF-8", cFrench + cChinese + cEmoji, 65001},
      {"UTF-16LE", cRussian + cEmoji, 1200},
      {"UTF-16BE", cJapanese + cEmoji, 1201},
      {"UTF-32LE", cFrench + cEmoji, 12000},
      {"ISO-8859-1", QStringLiteral("caf\u00e9 \u00ff"), 28591},
      {"windows-1252", cFrench, 1252},
      {"WINDOWS-1251", cRussian, 1251},
      {"KOI8-R", cRussian, 20866},
      {"SHIFT_JIS", cJapanese, 932},
      {"GB18030", cChinese + cEmoji, 54936},
  };
  for (const Case& c : cases) {
    const TEncoding encoding = Encoding(c.charset);
    EXPECT_EQ(encoding.CodePage(), c.codePage) << c.charset;
    const QByteArray bytes = encoding.GetBytes(c.text);
    if (encoding.Kind() == TEncoding::TKind::Iconv) {
      EXPECT_EQ(bytes, Encoded(c.text, c.charset)) << c.charset;
    }
    EXPECT_EQ(encoding.GetString(bytes), c.text) << c.charset;
  }
  EXPECT_FALSE(TEncoding::GetEncoding(QStringLiteral("NO-SUCH-CHARSET")).has_value());
  EXPECT_FALSE(TEncoding::GetEncoding(QString()).has_value());
}

TEST(TextEncodingTest, WellFormedUtf8) {
  for (const char* yes : {"", "abc", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xef\xbb\xbf" "a"})
    EXPECT_TRUE(IsValidUtf8(yes, qsizetype(strlen(yes)))) << yes;
  // Stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF, a cut character.
  for (const char* no : {"\x80", "a\xbf", "\xc0\xaf", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xf0\x8f\xbf\xbf",
                         "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xc3", "\xe2\x82", "\xc3(", "M\xfcller"})
    EXPECT_FALSE(IsValidUtf8(no, qsizetype(strlen(no)))) << no;
  // A cut character counts only at the end of a sample.
  EXPECT_TRUE(IsValidUtf8("ab\xe2\x82", 4, true));
  EXPECT_FALSE(IsValidUtf8("ab\xe2\x82z", 5, true));
}

TEST(TextEncodingTest, UnmappableAndUndecodable) {
  // A character the charset lacks becomes "?".
  EXPECT_EQ(Encoding("windows-1252").GetBytes(QStringLiteral("a\u4e2d") + cEmoji + QStringLiteral("b")),
            QByteArray("a??b"));
  // Known lacking characters are skipped without the converter; the runs between them still convert,
  // and a lone surrogate is one "?".
  EXPECT_EQ(Encoding("windows-1252")
                .GetBytes(QStringLiteral("a\u4e2d") + cEmoji + QStringLiteral("b") + cEmoji + cEmoji +
                          QStringLiteral("\u20ac\u4e2d") + QChar(0xD800) + QStringLiteral("x")),
            QByteArray("a??b??\x80??x"));
  EXPECT_EQ(Encoding("windows-1252").GetBytes(cEmoji.repeated(1000)), QByteArray(1000, '?'));
  // A byte that decodes to nothing becomes U+FFFD and the text goes on after it; so does a character cut
  // at the very end.
  struct Case {
    const char* charset;
    const char* hex;
    QString text;
  };
  const Case cases[] = {
      {"UTF-8", "61ff62", QStringLiteral("a\uFFFDb")},
      {"UTF-8", "61e282", QStringLiteral("a\uFFFD")},
      {"SHIFT_JIS", "618062", QStringLiteral("a\uFFFDb")},
      {"windows-1252", "61816280", QStringLiteral("a\uFFFDb\u20ac")},
      {"UTF-16LE", "610062", QStringLiteral("a\uFFFD")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Encoding(c.charset).GetString(QByteArray::fromHex(c.hex)), c.text) << c.charset << " " << c.hex;
}

TEST(TextEncodingTest, OneByteCharsetsEncodeEveryByteBack) {
  // Their characters come from a table turned round from the decoding; every byte that decodes to a
  // character must come back as that byte, and characters the table does not settle (the composed
  // ones of windows-1258) still go through the converter.
  for (const char* charset : {"windows-1252", "KOI8-R", "IBM866", "ISO-8859-15", "windows-1258"}) {
    const TEncoding encoding = Encoding(charset);
    QByteArray bytes;
    for (int byte = 1; byte < 256; ++byte)
      if (encoding.GetString(QByteArray(1, char(byte))) != QStringLiteral("\uFFFD"))
        bytes += char(byte);
    EXPECT_EQ(encoding.GetBytes(encoding.GetString(bytes)), bytes) << charset;
  }
  EXPECT_EQ(Encoding("windows-1258").GetBytes(QStringLiteral("\u00c3")), QByteArray("A\xde"));
  EXPECT_EQ(Encoding("windows-1258").GetString(QByteArray("\x01\x02")), QStringLiteral("\x01\x02"));
}

// ---------------------------------------------------------------------------------------------------
// Text buffers

TEST(TextBufferTest, ByteOrderMarkIsSkippedOnlyAtTheStart) {
  const QString text = cFrench + cChinese;
  const QByteArray bom("\xEF\xBB\xBF");
  EXPECT_EQ(ReadAllChars(bom + text.toUtf8(), TEncoding::UTF8()), text);
  EXPECT_EQ(ReadAllChars(text.toUtf8(), TEncoding::UTF8()), text);
  EXPECT_EQ(ReadAllChars(QByteArray("\xFF\xFE") + Encoded(text, "UTF-16LE"), TEncoding::Unicode()), text);
  EXPECT_EQ(ReadAllChars(bom, TEncoding::UTF8()), QString());
  EXPECT_EQ(ReadAllChars(QByteArray(), TEncoding::UTF8()), QString());
  // An encoding without a mark keeps the character.
  EXPECT_EQ(ReadAllChars(bom + "x", TEncoding::Default()), QStringLiteral("\uFEFFx"));

  // A stream handed over past its start: the mark there is text.
  QBuffer stream;
  stream.setData("ab" + bom + "c");
  stream.open(QIODevice::ReadOnly);
  stream.seek(2);
  EXPECT_EQ(ReadAllChars(&stream, TEncoding::UTF8()), QStringLiteral("\uFEFFc"));
}

TEST(TextBufferTest, CharacterAcrossTheBlockBoundaryComesOutWhole) {
  struct Case {
    const char* charset;
    QString character;
    int prefixBytes; // bytes before the character, chosen so that it straddles the boundary
  };
  const qsizetype block = TBuffer::cBlockSize;
  const Case cases[] = {
      {"UTF-8", QStringLiteral("\u20ac"), int(block - 1)},
      {"UTF-8", QStringLiteral("\u20ac"), int(block - 2)},
      {"UTF-8", cEmoji, int(block - 3)},
      {"UTF-16LE", cEmoji, int(block - 2)},
      {"UTF-16BE", cEmoji, int(block - 2)},
      {"GB18030", cEmoji, int(block - 2)},
      {"SHIFT_JIS", QStringLiteral("\u65e5"), int(block - 1)},
  };
  for (const Case& c : cases) {
    const TEncoding encoding = Encoding(c.charset);
    const int unitBytes = QByteArray(c.charset).startsWith("UTF-16") ? 2 : 1;
    const QString text = QString(c.prefixBytes / unitBytes, QLatin1Char('a')) + c.character + QStringLiteral("tail");
    const QByteArray bytes = Encoded(text, c.charset);
    ASSERT_LT(c.prefixBytes, block) << c.charset;
    ASSERT_GT(c.prefixBytes + Encoded(c.character, c.charset).size(), block) << c.charset;
    const QString read = ReadAllChars(bytes, encoding);
    // Compared by hand: a megabyte of text in a failure message helps nobody.
    qsizetype same = 0;
    while (same < qMin(read.size(), text.size()) && read[same] == text[same])
      ++same;
    EXPECT_TRUE(read == text) << c.charset << " at " << c.prefixBytes << ": differs from character " << same << " of "
                              << text.size();
  }
}

TEST(TextBufferTest, BlocksDecodeAsTheWholeTextWhereverTheyAreCut) {
  // Valid and broken UTF-7 (shifted runs cut short, bits left over, a stray "+"), a stateless
  // charset, and one that holds a letter back for a combining mark; every block size puts the
  // boundaries everywhere, inside shifted runs too.
  const struct {
    const char* charset;
    QByteArray bytes;
  } cases[] = {
      {"UTF-7", QByteArray("Hi +AGEAYgBj- there +2D3eAA- end")},
      {"UTF-7", QByteArray("a+AGE!b+AGEAY-c+ZeVnLIqe-d+AG+-e+-f+2D3-g+AGEAYgBjAGQAZQBm-h")},
      {"UTF-7", QByteArray("+AGEAYgBjAGQ+AGEAY.+2D3eAAAA-++-+A-end+")},
      {"UTF-7", QByteArray(".+Y32eY2ez-E-a3a+. +Y/-E.-+aG+A/+Ye-+3E+YG+")},
      {"UTF-7", QByteArray(" !3DAG-A!!2AeY+3AYYA22+Yza-eEY+Ya.-A-aEe+2.")},
      {"SHIFT_JIS", QByteArray("a\x93\xfa\x80b\x96\x7b\x8c")},
      // A letter held back for a combining mark, at the end of a block and of the text.
      {"windows-1258", QByteArray("Ca\xde\xde fe\xec A")},
      {"windows-1258", QByteArray("x\xc3")},
  };
  for (const auto& c : cases) {
    const TEncoding encoding = Encoding(c.charset);
    const QString whole = encoding.GetString(c.bytes);
    for (qsizetype block = 1; block <= c.bytes.size() + 1; ++block) {
      QBuffer stream;
      stream.setData(c.bytes);
      stream.open(QIODevice::ReadOnly);
      TBuffer buffer(&stream, encoding, block);
      QString read;
      QChar ch;
      while (buffer.GetChar(ch))
        read.append(ch);
      EXPECT_EQ(read, whole) << c.charset << " " << c.bytes.constData() << ", block " << block;
    }
  }
}

TEST(TextBufferTest, UndecodableBytesDoNotEndTheText) {
  EXPECT_EQ(ReadAllChars(QByteArray("a\xFF"
                                    "b\xC3"),
                         TEncoding::UTF8()),
            QStringLiteral("a\uFFFDb\uFFFD"));
  // An undecodable byte in a full first block: the rest of the file still follows.
  QByteArray bytes(TBuffer::cBlockSize + 10, 'x');
  bytes[5] = '\xFF';
  const QString text = ReadAllChars(bytes, TEncoding::UTF8());
  EXPECT_EQ(text.size(), bytes.size());
  EXPECT_EQ(text[5], QChar(0xFFFD));
}

TEST(TextBufferTest, ReadBufferFillsThePresetLength) {
  QBuffer stream;
  stream.setData(QStringLiteral("abcd\u00e9fg").toUtf8());
  stream.open(QIODevice::ReadOnly);
  TStringBuffer buffer(&stream, TEncoding::UTF8());
  QString text(5, QLatin1Char('-'));
  EXPECT_EQ(buffer.ReadBuffer(text), 5);
  EXPECT_EQ(text, QStringLiteral("abcd\u00e9"));
  EXPECT_EQ(buffer.ReadBuffer(text), 2);
  EXPECT_EQ(text, QStringLiteral("fgcd\u00e9"));
  EXPECT_EQ(buffer.ReadBuffer(text), 0);
}

// ---------------------------------------------------------------------------------------------------
// Encoding detection

TEST(EncodingDetectorTest, OnlyTheBaseClassMayBeReplaced) {
  EXPECT_EQ(TEncodingDetector::ClassRef().GetBytesEncoding("\xE9t\xE9", 3), TEncoding::UTF8());
  if (typeid(*EncodingDetectorClass()) == typeid(TEncodingDetector)) {
    EXPECT_NO_THROW(RegisterEncodingDetector(TEncodingDetectorCharset::ClassRef()));
  }
  EXPECT_EQ(EncodingDetectorClass(), &TEncodingDetectorCharset::ClassRef());

  class TOtherDetector : public TEncodingDetector {};
  const TOtherDetector other;
  for (const TEncodingDetector* detector :
       {static_cast<const TEncodingDetector*>(&other), &TEncodingDetector::ClassRef()}) {
    try {
      RegisterEncodingDetector(*detector);
      ADD_FAILURE() << "a second detector was registered";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Encoding detector already assigned"));
    }
  }
  EXPECT_EQ(EncodingDetectorClass(), &TEncodingDetectorCharset::ClassRef());
}

class FileEncodingTest : public TempDataFolderTest {
protected:
  void SetUp() override { UseCharsetDetector(); }
};

TEST_F(FileEncodingTest, FilesAreDetectedAndReadRight) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString expectedCharset;
    QString text;
  };
  const QString french = cFrench.repeated(20);
  const QString russian = cRussian.repeated(20);
  const QString chinese = cChinese.repeated(20);
  const QString japanese = cJapanese.repeated(20);
  const Case cases[] = {
      {"w1252.txt", Encoded(french, "windows-1252"), QStringLiteral("WINDOWS-1252"), french},
      {"u16le.txt", "\xFF\xFE" + Encoded(russian, "UTF-16LE"), QStringLiteral("UTF-16LE"), russian},
      {"u16be.txt", "\xFE\xFF" + Encoded(chinese, "UTF-16BE"), QStringLiteral("UTF-16BE"), chinese},
      {"u8bom.txt", "\xEF\xBB\xBF" + russian.toUtf8(), QStringLiteral("UTF-8"), russian},
      {"u8.txt", russian.toUtf8(), QStringLiteral("UTF-8"), russian},
      {"koi8.txt", Encoded(russian, "KOI8-R"), QStringLiteral("KOI8-R"), russian},
      {"sjis.txt", Encoded(japanese, "Shift_JIS"), QStringLiteral("SHIFT_JIS"), japanese},
      // A four-byte character does not turn the text into UTF-16.
      {"gb.txt", Encoded(chinese + cEmoji + chinese, "GB18030"), QStringLiteral("GB18030"), chinese + cEmoji + chinese},
  };
  for (const Case& c : cases) {
    const QString fileName = Folders.WriteFile(QString::fromLatin1(c.name), c.bytes);
    const TEncoding encoding = DetectFileEncoding(fileName);
    EXPECT_EQ(encoding.EncodingName(), c.expectedCharset) << c.name;
    EXPECT_EQ(LoadTextFromFile(fileName), c.text) << c.name;
    EXPECT_EQ(DetectBytesEncoding(c.bytes.constData(), c.bytes.size()), encoding) << c.name;
  }
}

TEST_F(FileEncodingTest, FallbacksAndTheFalseUtf16Correction) {
  // Plain ASCII is read in the system's encoding; an empty file and a missing one answer UTF-8.
  const QString ascii = Folders.WriteFile(QStringLiteral("ascii.sql"), "SELECT 1;\n");
  EXPECT_EQ(DetectFileEncoding(ascii), TEncoding::Default());
  EXPECT_EQ(DetectFileEncoding(Folders.WriteFile(QStringLiteral("empty.sql"), QByteArray())), TEncoding::UTF8());
  EXPECT_EQ(DetectFileEncoding(Folders.Root() + QStringLiteral("/missing.sql")), TEncoding::UTF8());
  EXPECT_EQ(DetectBytesEncoding(nullptr, 0), TEncoding::UTF8());

  // Text with carriage returns behind a UTF-16 mark, but 8-bit bytes before the returns.
  const QByteArray falseUtf16 = "\xFF\xFE" + QByteArray("SELECT 1;\r\nSELECT 2;\r\n").repeated(20);
  EXPECT_EQ(DetectBytesEncoding(falseUtf16.constData(), falseUtf16.size()).EncodingName(),
            QStringLiteral("WINDOWS-1252"));
  // Real UTF-16 keeps its encoding: zero bytes come before its returns.
  const QByteArray realUtf16 = "\xFF\xFE" + Encoded(QStringLiteral("SELECT 1;\r\n").repeated(20), "UTF-16LE");
  EXPECT_EQ(DetectBytesEncoding(realUtf16.constData(), realUtf16.size()), TEncoding::Unicode());
}

TEST_F(FileEncodingTest, OnlyTheFirstMegabyteDecides) {
  QByteArray bytes(1000000, 'a');
  bytes += Encoded(cFrench.repeated(100), "windows-1252");
  EXPECT_EQ(DetectFileEncoding(Folders.WriteFile(QStringLiteral("late.txt"), bytes)), TEncoding::Default());
  bytes.remove(0, 100);
  EXPECT_EQ(DetectFileEncoding(Folders.WriteFile(QStringLiteral("early.txt"), bytes)).EncodingName(),
            QStringLiteral("WINDOWS-1252"));

  // The stream is left at its start for the reader.
  QBuffer stream;
  stream.setData(bytes);
  stream.open(QIODevice::ReadOnly);
  const TEncoding encoding = TEncodingDetectorCharset::ClassRef().GetStreamEncoding(&stream);
  EXPECT_EQ(stream.pos(), 0);
  EXPECT_EQ(LoadTextFromStream(&stream, &encoding).size(), bytes.size());
}

TEST_F(FileEncodingTest, BytesThatReadAsUtf8AreUtf8) {
  // Short UTF-8 texts with few non-ASCII characters, which a guess takes for a one-byte charset.
  for (const char* text : {"a,b\nM\xc3\xbcller,1\nSchmidt,2\n", "name\n\xf0\x9f\x98\x80\n", "Zo\xc3\xab",
                           "caf\xc3\xa9 cr\xc3\xa8me", "\xc2\xb5m;\xc2\xb0" "C\n1;2\n"}) {
    const QByteArray bytes(text);
    EXPECT_EQ(DetectBytesEncoding(bytes.constData(), bytes.size()), TEncoding::UTF8()) << text;
    EXPECT_EQ(DetectFileEncoding(Folders.WriteFile(QStringLiteral("short.txt"), bytes)), TEncoding::UTF8()) << text;
  }
  // Other bytes are still judged: one-byte text that is not UTF-8.
  const QByteArray latin = Encoded(cFrench.repeated(20), "windows-1252");
  EXPECT_EQ(DetectBytesEncoding(latin.constData(), latin.size()).EncodingName(), QStringLiteral("WINDOWS-1252"));
  // The first megabyte of a file may end inside a character.
  QByteArray cut(999999, 'a');
  cut += QStringLiteral("\u00e9").repeated(10).toUtf8();
  EXPECT_EQ(DetectFileEncoding(Folders.WriteFile(QStringLiteral("cut.txt"), cut)), TEncoding::UTF8());
}

// ---------------------------------------------------------------------------------------------------
// Text files

QByteArray FileBytes(const QString& fileName) {
  QFile file(fileName);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
  return file.readAll();
}

class TextFileTest : public TempDataFolderTest {};

TEST_F(TextFileTest, SaveWritesTheMarkOnlyBeforeText) {
  const QString fileName = Folders.Root() + QStringLiteral("/out.sql");
  struct Case {
    QString text;
    const TEncoding* encoding;
    QByteArray bytes;
  };
  const TEncoding w1252 = Encoding("windows-1252");
  const Case cases[] = {
      {QString(), &TEncoding::UTF8(), QByteArray()},
      {QString(), &TEncoding::Unicode(), QByteArray()},
      {QString(), nullptr, QByteArray()},
      {QStringLiteral("\u00e9"), &TEncoding::UTF8(), "\xEF\xBB\xBF\xC3\xA9"},
      {QStringLiteral("\u00e9"), nullptr, "\xEF\xBB\xBF\xC3\xA9"},
      {QStringLiteral("\u00e9"), &TEncoding::Default(), "\xC3\xA9"},
      {QStringLiteral("ab"), &TEncoding::BigEndianUnicode(), QByteArray("\xFE\xFF\0a\0b", 6)},
      {QStringLiteral("\u20ac"), &w1252, "\x80"},
  };
  Folders.WriteFile(QStringLiteral("out.sql"), QByteArray(100, 'z')); // overwritten, never appended to
  for (const Case& c : cases) {
    SaveTextToFile(c.text, fileName, c.encoding);
    EXPECT_EQ(FileBytes(fileName), c.bytes) << c.text.toStdString();
    EXPECT_EQ(FileSizeByName(fileName), c.bytes.size());
  }
}

TEST_F(TextFileTest, LoadChoosesByMarkWithoutEncoding) {
  struct Case {
    const char* hex;
    QString text;
  };
  const QString cafe = QStringLiteral("caf\u00e9");
  const Case cases[] = {
      {"efbbbf636166c3a9", cafe},
      {"fffe630061006600e900", cafe},
      {"feff00630061006600e9", cafe},
      {"636166c3a9", cafe},
      {"", QString()},
  };
  for (const Case& c : cases) {
    QBuffer stream;
    stream.setData(QByteArray::fromHex(c.hex));
    stream.open(QIODevice::ReadOnly);
    EXPECT_EQ(LoadTextFromStream(&stream), c.text) << c.hex;
  }
  // A given encoding skips only its own mark.
  QBuffer stream;
  stream.setData("\xEF\xBB\xBFx");
  stream.open(QIODevice::ReadOnly);
  EXPECT_EQ(LoadTextFromStream(&stream, &TEncoding::Default()), QStringLiteral("\uFEFFx"));
}

TEST_F(TextFileTest, Utf8WithAndWithoutMarkLoadAlike) {
  UseCharsetDetector();
  const QString text = cFrench + cRussian;
  const QString withMark = Folders.WriteFile(QStringLiteral("a.sql"), "\xEF\xBB\xBF" + text.toUtf8());
  const QString without = Folders.WriteFile(QStringLiteral("b.sql"), text.toUtf8());
  EXPECT_EQ(LoadTextFromFile(withMark), text);
  EXPECT_EQ(LoadTextFromFile(without), text);
  EXPECT_EQ(LoadTextFromFile(withMark, &TEncoding::UTF8()), text);

  QStringList lines;
  LoadStringsFromFile(lines, Folders.WriteFile(QStringLiteral("lines.sql"), "one\r\ntwo\nthree\r\n"));
  EXPECT_EQ(lines, QStringList({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TEST_F(TextFileTest, FileErrorsAndSizes) {
  const QString missing = Folders.Root() + QStringLiteral("/no/such/file.sql");
  EXPECT_THROW(LoadTextFromFile(missing), EInOutError);
  EXPECT_THROW(SaveTextToFile(QStringLiteral("x"), missing), EInOutError);
  EXPECT_EQ(FileSizeByName(missing), 0);
  EXPECT_EQ(FileSizeByName(Folders.Root()), 0);
  EXPECT_EQ(FileSizeByName(Folders.WriteFile(QStringLiteral("five"), "12345")), 5);
}

// A file size limit stands in for a full disk: the small write stays in the buffer and fails only when
// it is flushed, which is where a plain commit would have renamed the short file over the old one.
TEST_F(TextFileTest, ASaveThatCannotReachTheDiskKeepsTheOldFile) {
  const QString fileName = Folders.WriteFile(QStringLiteral("settings.json"), "old contents");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool thrown = false;
  try {
    SaveBytesToFile(QByteArray(100, 'x'), fileName);
  } catch (const EInOutError& e) {
    thrown = e.Message().contains(fileName);
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(thrown);
  EXPECT_EQ(FileBytes(fileName), QByteArray("old contents"));
  EXPECT_EQ(QDir(Folders.Root()).entryList(QDir::Files).size(), 1) << "the temporary file is left behind";

  SaveBytesToFile(QByteArray("new"), fileName);
  EXPECT_EQ(FileBytes(fileName), QByteArray("new"));
}

} // namespace
