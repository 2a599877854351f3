/*
 * Checks the conversions between bytes, hex text and SQL literals, first against fixed expected
 * texts and then by letting the database engine read the literals back. Literal and ExpectHexError
 * carry the common steps: one demands that a literal can be made, the other that a bad hex text
 * raises the right error. The engine tests write values with Literal into a temporary database and
 * compare what a query returns, so they hold for any spelling the engine reads correctly.
 */
#include "Data.BinaryTools.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The text starts as "not set", so a conversion that reports success without writing its result
// shows up in the caller's comparison.
QString Literal(const QVariant& value, TFieldType type) {
  QString text = QStringLiteral("not set");
  EXPECT_TRUE(SQLLiteralOfValue(value, type, text)) << FieldTypeName(type).toStdString();
  return text;
}

// Takes int because braces would refuse to narrow a constant such as 171 to a signed char.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray result;
  for (int v : values)
    result.append(char(v));
  return result;
}

void ExpectHexError(const QString& text) {
  try {
    TextToBytes(text);
    // Reached only when nothing was thrown.
    ADD_FAILURE() << "no error for " << text.toStdString();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Conversion error hex to string")) << text.toStdString();
  }
}

} // namespace

TEST(BinaryToolsTest, HexText) {
  EXPECT_EQ(HexToBytes(QString()), QByteArray());
  EXPECT_EQ(HexToBytes(QStringLiteral("0a1B")), Bytes({10, 27}));
  EXPECT_EQ(HexToBytes(QStringLiteral("00ABff")), Bytes({0, 171, 255}));
  EXPECT_EQ(BytesToHex(Bytes({0, 171, 255})), QStringLiteral("00ABFF"));
  EXPECT_EQ(HexDigitValue(u'f'), 15);
  EXPECT_EQ(HexPairToByte(u'7', u'F'), 127);
  // An odd length, a letter past F, a blank, an x, and two Arabic-Indic digits, which Unicode
  // counts as digits but hex text must not. The last one is why the list is read as UTF-8.
  for (const char* bad : {"ABC", "0G", "0 ", "x1", "٣٣"}) {
    try {
      HexToBytes(QString::fromUtf8(bad));
      ADD_FAILURE() << "no error for " << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Conversion error hex to string")) << bad;
    }
  }
}

TEST(BinaryToolsTest, BlobLiterals) {
  // An empty array gives a capital X, any other a small one; the expected texts further down rely
  // on both.
  EXPECT_EQ(BlobLiteral(QByteArray()), QStringLiteral("X''"));
  EXPECT_EQ(BlobLiteral(Bytes({1})), QStringLiteral("x'01'"));
  EXPECT_EQ(BlobLiteral(Bytes({0xde, 0xad})), QStringLiteral("x'DEAD'"));

  // This check looks at the shape only, so x'zz' passes here and fails the stricter
  // IsHexBlobLiteral below.
  for (const char* yes : {"X''", "x'00'", "x'zz'"})
    EXPECT_TRUE(IsBlobLiteral(QString::fromLatin1(yes))) << yes;
  // In x' the single quote cannot serve as both the opening and the closing one.
  for (const char* no : {"x'", "x'00", "'00'", "y'00'", "", "x"})
    EXPECT_FALSE(IsBlobLiteral(QString::fromLatin1(no))) << no;
  // The engine reads only hex digits in pairs; anything else in that shape is text.
  for (const char* yes : {"X''", "x'00'", "x'aBcD'", "X'0a0B'"})
    EXPECT_TRUE(IsHexBlobLiteral(QString::fromLatin1(yes))) << yes;
  for (const char* no : {"x'zz'", "x'4'", "x'0 1'", "x'0g'", "x'", "x'00", "'00'", "y'00'", ""})
    EXPECT_FALSE(IsHexBlobLiteral(QString::fromLatin1(no))) << no;

  // The first three groups are little-endian in memory; the last two are bytes as written.
  const QUuid guid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
  // 00112233 turns into 33221100, 4455 into 5544 and 6677 into 7766. toRfc4122 keeps all groups as
  // written, so its blob must differ.
  EXPECT_EQ(GuidBlobLiteral(guid), QStringLiteral("x'33221100554477668899AABBCCDDEEFF'"));
  EXPECT_NE(GuidBlobLiteral(guid), BlobLiteral(guid.toRfc4122()));
}

TEST(BinaryToolsTest, KeyTextsAsBytes) {
  EXPECT_EQ(TextToBytes(QStringLiteral("X'4142'")), QByteArray("AB"));
  EXPECT_EQ(TextToBytes(QStringLiteral("x''")), QByteArray());
  // Only the outer quotes are taken off: the doubled quote inside stays doubled, and the rest
  // becomes UTF-8.
  EXPECT_EQ(TextToBytes(QStringLiteral("'it''s é'")), QByteArray("it''s \xc3\xa9"));
  EXPECT_EQ(TextToBytes(QStringLiteral("''")), QByteArray());
  EXPECT_EQ(TextToBytes(QStringLiteral("é")), QByteArray("\xc3\xa9"));
  // A lone quote and an unclosed x'41 are plain text and are taken as they stand. A complete
  // x'...' with bad digits is an error instead, as the last two checks show.
  EXPECT_EQ(TextToBytes(QStringLiteral("'")), QByteArray("'"));
  EXPECT_EQ(TextToBytes(QStringLiteral("x'41")), QByteArray("x'41"));
  ExpectHexError(QStringLiteral("x'414'"));
  ExpectHexError(QStringLiteral("x'4G'"));
}

TEST(BinaryToolsTest, LiteralsByFieldType) {
  struct TCase {
    // The variant's own type counts beside the field type: a GUID held as text stays quoted text,
    // while a QUuid becomes a blob.
    QVariant value;
    TFieldType type;
    QString expected;
  };
  // Dates given as numbers count days from 1899-12-30, the fraction being the time of day. In
  // -1.25 the whole part goes back one day to the 29th, but the fraction still runs forward,
  // giving 06:00. Infinity is written as 9e999, a number too large for a double, which the engine
  // reads as infinity; NaN has no SQL number and becomes null. The smallest 64-bit integer is
  // spelled as a subtraction because C++ has no literal for it.
  const TCase cases[] = {
      {QVariant(), ftInteger, "null"},
      {QVariant(), ftBlob, "null"},
      {QStringLiteral("O'Brien"), ftString, "'O''Brien'"},
      {QStringLiteral("a\nb"), ftWideMemo, "'a\nb'"},
      {QString(""), ftWideString, "''"},
      {42, ftInteger, "42"},
      {qint64(-9223372036854775807LL - 1), ftLargeint, "-9223372036854775808"},
      {short(-7), ftSmallint, "-7"},
      {65535, ftWord, "65535"},
      {17, ftAutoInc, "17"},
      {QStringLiteral("12345678901234567.25"), ftBCD, "12345678901234567.25"},
      {1.5, ftFMTBcd, "1.5"},
      {true, ftBoolean, "1"},
      {false, ftBoolean, "0"},
      {0.1, ftFloat, "0.1"},
      {2.5, ftCurrency, "2.5"},
      {1e20, ftFloat, "1e+20"},
      {-1.5e-7, ftFloat, "-1.5e-07"},
      {std::numeric_limits<double>::infinity(), ftFloat, "9e999"},
      {std::numeric_limits<double>::quiet_NaN(), ftFloat, "null"},
      {45321.5, ftDateTime, "'2024-01-30 12:00:00.000'"},
      {45321.5, ftDate, "'2024-01-30'"},
      {45321.0 + (8 * 3600 + 5 * 60 + 3.007) / 86400.0, ftTime, "'08:05:03.007'"},
      {-1.25, ftDateTime, "'1899-12-29 06:00:00.000'"},
      {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), ftDateTime, "'2024-02-29 23:59:59.999'"},
      {QByteArray("\x01\xff", 2), ftBlob, "x'01FF'"},
      {QByteArray(), ftGraphic, "X''"},
      {QByteArray("ab"), ftBytes, "x'6162'"},
      {QByteArray("ab"), ftVarBytes, "x'6162'"},
      {QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"), ftGuid, "'{00112233-4455-6677-8899-AABBCCDDEEFF}'"},
      {QUuid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}")), ftGuid, "x'33221100554477668899AABBCCDDEEFF'"},
      // Values that do not fit their field's type are written by their own type, never unquoted text.
      {QStringLiteral("1; DROP TABLE t"), ftInteger, "'1; DROP TABLE t'"},
      {QStringLiteral("x"), ftDate, "'x'"},
      {QStringLiteral("abc"), ftVariant, "'abc'"},
      {7, ftVariant, "7"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Literal(c.value, c.type), c.expected) << c.value.toString().toStdString();

  QString text = QStringLiteral("old");
  // A value with no literal form returns false and also clears the old text, so a caller cannot go
  // on with a stale one.
  EXPECT_FALSE(SQLLiteralOfValue(QVariantList{1, 2}, ftArray, text));
  EXPECT_TRUE(text.isEmpty());
}

TEST(BinaryToolsTest, FloatLiteralsIgnoreTheLocale) {
  // A default constructed QLocale holds the current default, which is put back at the end for the
  // tests that follow. German writes a decimal comma, and 0,1 would be two values in an SQL list.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(Literal(0.1, ftFloat), QStringLiteral("0.1"));
  EXPECT_EQ(Literal(1234567.25, ftCurrency), QStringLiteral("1234567.25"));
  QLocale::setDefault(saved);
}

// The engine must read every written float back as the very same double. The reference is built in
// the engine from the exact parts of the double: a 53-bit integer times two powers of two.
TEST(BinaryToolsTest, FloatLiteralsRoundTripThroughTheEngine) {
  // Includes the smallest subnormal, the largest double, and values that need 17 digits.
  // 9007199254740993 lies between two doubles and is already rounded to 9007199254740992 by the
  // compiler.
  const double values[] = {0.1,
                           1.0 / 3,
                           -2.0 / 3 * 1e-300,
                           5e-324,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::min(),
                           9007199254740993.0,
                           123456789.12345678,
                           1e15,
                           1e-5,
                           0.30000000000000004};
  TTempDatabase db;
  db.Exec(QStringLiteral("CREATE TABLE r(i INTEGER PRIMARY KEY, x REAL, reference REAL)"));
  for (size_t i = 0; i < std::size(values); ++i) {
    int exponent = 0;
    // For 0.1 frexp gives 0.8 and exponent -3; scaled by 2^53 the fraction becomes the integer
    // 7205759403792794, and the power left over is -56.
    const double fraction = std::frexp(values[i], &exponent);
    const qint64 mantissa = qint64(std::ldexp(fraction, 53));
    const int power = exponent - 53;
    // The power is split in two because one factor could leave the range of a double: 5e-324 needs
    // 2^-1126, which alone would be 0, while two factors of 2^-563 are fine. The second factor
    // takes the remainder, so an odd power such as 971 becomes 485 and 486.
    const QString reference =
        QStringLiteral("%1 * power(2.0, %2) * power(2.0, %3)").arg(mantissa).arg(power / 2).arg(power - power / 2);
    db.Exec(QStringLiteral("INSERT INTO r VALUES (%1, %2, %3)").arg(i).arg(Literal(values[i], ftFloat), reference));
  }
  // Ordered by i so that each answer lines up with its place in values.
  const QStringList same = db.Column(QStringLiteral("SELECT x = reference AND typeof(x) = 'real' FROM r ORDER BY i"));
  ASSERT_EQ(same.size(), qsizetype(std::size(values)));
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(same.at(i), QStringLiteral("1")) << Literal(values[i], ftFloat).toStdString();
  // Both literals must lie beyond the largest finite double, which only the infinities do.
  EXPECT_EQ(db.Column(QStringLiteral("SELECT %1 > 1.7976931348623157e308 AND %2 < -1.7976931348623157e308")
                          .arg(Literal(std::numeric_limits<double>::infinity(), ftFloat),
                               Literal(-std::numeric_limits<double>::infinity(), ftFloat))),
            QStringList{"1"});
}

TEST(BinaryToolsTest, TextAndBlobLiteralsReadBackThroughTheEngine) {
  TTempDatabase db;
  db.Exec(QStringLiteral("CREATE TABLE t(s TEXT, b BLOB)"));
  // The quote, semicolon and comment marks must arrive as data and not end the statement. The blob
  // is built with its length because its first byte is zero, where a plain C string would stop.
  db.Exec(QStringLiteral("INSERT INTO t VALUES (%1, %2)")
              .arg(Literal(QStringLiteral("O'Brien'; --"), ftString), Literal(QByteArray("\0\x7f", 2), ftBlob)));
  EXPECT_EQ(db.Column(QStringLiteral("SELECT s || '|' || hex(b) FROM t")), QStringList{"O'Brien'; --|007F"});
}
