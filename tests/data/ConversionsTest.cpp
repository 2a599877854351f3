/*
 * Checks the conversions between values and the raw bytes a record stores, and the comparisons
 * built on those forms. Most checks go from value to bytes and back, or give a reader too few or
 * too many bytes to see which default it returns. The comparisons differ in what they return,
 * either a plain sign or a difference, and in where they place empty values, so the expected
 * numbers are exact. The tests share no state apart from the small helper that builds byte arrays.
 */
#include "Data.Conversions.h"
#include "SysUtils.h"

#include <QUuid>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
// Takes ints so that values above 127 can be written plainly; the cast to char keeps the low eight
// bits.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values)
    bytes.append(char(v));
  return bytes;
}
} // namespace

TEST(ConversionsTest, ReadersZeroExtendOrRefuseLengthsTheyDoNotTake) {
  // The lowest byte comes first and absent high bytes count as zero: 1 + 0 * 256 + 1 * 65536 =
  // 65537. More bytes than the type has give 0, not a cut-off number.
  EXPECT_EQ(BytesToInt64(Bytes({1, 0, 1})), 65537);
  EXPECT_EQ(BytesToInt64(QByteArray(9, '\1')), 0);
  EXPECT_EQ(BytesToInt64(QByteArray()), 0);
  EXPECT_EQ(BytesToInt64(Int64ToBytes(-5)), -5);
  // 1 + 2 * 256 = 513.
  EXPECT_EQ(BytesToInt32(Bytes({1, 2})), 513);
  EXPECT_EQ(BytesToInt32(QByteArray(5, '\1')), 0);
  EXPECT_EQ(BytesToInt32(Int32ToBytes(-7)), -7);
  EXPECT_EQ(IntToBytes(0x01020304), Bytes({4, 3, 2, 1}));
  EXPECT_EQ(BytesToDouble(QByteArray(7, '\1')), 0.0);
  EXPECT_EQ(BytesToDouble(DoubleToBytes(-1.25)), -1.25);
  EXPECT_EQ(BytesToDateTime(DateTimeToBytes(45000.5)), 45000.5);
  EXPECT_EQ(BytesToCurrency(CurrencyToBytes(123456)), 123456);
  // The readers of doubles and currency do not fill up short input as the integer readers do; they
  // answer 0.
  EXPECT_EQ(BytesToCurrency(Bytes({1, 2, 3})), 0);
  EXPECT_TRUE(BytesToBoolean(BooleanToBytes(true)));
  // A boolean is taken from exactly one byte, so two bytes read as false even though both are set.
  EXPECT_FALSE(BytesToBoolean(Bytes({1, 1})));
}

TEST(ConversionsTest, TextTravelsAsLittleEndianUtf16) {
  const QString text = QStringLiteral("A\u0100\u20AC");
  // Each unit is written low byte first, so U+0100 becomes 00 01 and U+20AC becomes AC 20.
  EXPECT_EQ(StringToBytes(text), Bytes({0x41, 0, 0x00, 0x01, 0xAC, 0x20}));
  EXPECT_EQ(BytesToString(StringToBytes(text)), text);
  // An odd last byte is the low half of a last character.
  EXPECT_EQ(BytesToString(Bytes({0x41, 0, 0x42})), QStringLiteral("AB"));
  // The length comes from the terminating NUL, so the text after an embedded one is lost. A null
  // pointer gives empty bytes.
  EXPECT_EQ(WideTextToBytes(u"ab\0cd"), StringToBytes(u"ab"));
  EXPECT_EQ(WideTextToBytes(nullptr), QByteArray());
  EXPECT_EQ(BytesToAnsiString(AnsiStringToBytes("xy")), QByteArray("xy"));
}

// The first three groups of a GUID are numbers and are stored lowest byte first, so 00112233
// becomes 33 22 11 00. The last eight bytes keep the order in which they are written. Any length
// but 16 would break this layout, and 15 bytes give a null GUID.
TEST(ConversionsTest, GuidBytesFollowMemoryLayout) {
  const QUuid id(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
  EXPECT_EQ(GUIDToBytes(id),
            Bytes({0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
  EXPECT_EQ(BytesToGUID(GUIDToBytes(id)), id);
  EXPECT_TRUE(BytesToGUID(QByteArray(15, '\1')).isNull());
}

TEST(ConversionsTest, Compares) {
  // Empty bytes sort after bytes that are there, unlike empty text, which the text comparisons put
  // first.
  EXPECT_EQ(CompareBytes(QByteArray(), Bytes({0})), 1);
  EXPECT_EQ(CompareBytes(Bytes({0}), QByteArray()), -1);
  EXPECT_EQ(CompareBytes(QByteArray(), QByteArray()), 0);
  EXPECT_EQ(CompareBytes(Bytes({1, 2}), Bytes({1})), 1);
  // The result is the difference of the first unequal bytes, 1 - 3, so callers should look at the
  // sign alone.
  EXPECT_EQ(CompareBytes(Bytes({1}), Bytes({3})), -2);
  EXPECT_GT(CompareBytes(Bytes({0xFF}), Bytes({0x01})), 0); // unsigned bytes

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN gives -1 on either side. Swapping the arguments does not flip the sign, so values with a
  // NaN among them have no consistent order.
  EXPECT_EQ(CompareFloat(nan, 1.0), -1);
  EXPECT_EQ(CompareFloat(1.0, nan), -1);
  EXPECT_EQ(CompareFloat(2.0, 1.0), 1);
  EXPECT_EQ(CompareDateTime(1.0, 1.0), 0);
  // Just the low byte of each argument counts: 0x1FF becomes 255, and 255 - 1 = 254.
  EXPECT_EQ(CompareByte(0x1FF, 0x01), 254);
  EXPECT_EQ(CompareCardinal(0xFFFFFFFFu, 1u), 1);
  EXPECT_EQ(CompareInt32(-1, 1), -1);
  // Subtracting these two would overflow, so the sign has to come from comparing them.
  EXPECT_EQ(CompareInt64(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()), -1);
  EXPECT_EQ(CompareCurrency(5, 5), 0);
  EXPECT_EQ(CompareMemory("ab", "zz", 0), 0);
  EXPECT_EQ(CompareBuffer("ab", "ac", 2), -1);
}

// Each pair goes through both the text and the byte comparison, which must agree. The first case
// shows why the bytes cannot be compared as they lie: U+0100 is stored as 00 01 and B as 42 00,
// which would put B last.
TEST(ConversionsTest, TextOrdersByCodePoint) {
  struct TCase {
    QString A, B;
    int Sign;
  } cases[] = {
      {QStringLiteral("\u0100"), QStringLiteral("B"), 1},
      {QStringLiteral("B"), QStringLiteral("\u0100"), -1},
      {QStringLiteral("ab"), QStringLiteral("abc"), -1},
      {QString(), QStringLiteral("a"), -1},
      {QStringLiteral("x"), QStringLiteral("x"), 0},
      // U+1F600 (a surrogate pair) comes after U+FFFD, though its first unit is smaller.
      {QStringLiteral("\U0001F600"), QStringLiteral("\uFFFD"), 1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CompareText(c.A, c.B), c.Sign) << c.A.toStdString() << " / " << c.B.toStdString();
    EXPECT_EQ(CompareTextBytes(StringToBytes(c.A), StringToBytes(c.B)), c.Sign) << c.A.toStdString();
  }
}

TEST(ConversionsTest, GuidVariant) {
  const QUuid low(0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const QUuid high(0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const QVariant a = TGUIDVariantType::Create(low), b = TGUIDVariantType::Create(high);
  EXPECT_EQ(TGUIDVariantType::Compare(a, b), -1);
  EXPECT_EQ(TGUIDVariantType::Compare(b, a), 1);
  EXPECT_EQ(TGUIDVariantType::Compare(a, a), 0);
  EXPECT_THROW(TGUIDVariantType::Compare(a, QVariant(1)), EInvalidOperation);

  const QString text = QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // Lower-case digits are accepted on the way in, while the text written back is in upper case
  // with braces.
  const QVariant fromText = TGUIDVariantType::Cast(text.toLower());
  ASSERT_TRUE(TGUIDVariantType::IsGUID(fromText));
  EXPECT_EQ(TGUIDVariantType::CastTo(fromText, QMetaType::fromType<QString>()).toString(), text);
  EXPECT_EQ(TGUIDVariantType::CastTo(fromText, QMetaType::fromType<QByteArray>()).toByteArray(), text.toLatin1());
  // One text lacks the braces, one ends in G, which is no hex digit, and one is far too short.
  for (const QString& bad : {QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"),
                             QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFG}"), QStringLiteral("abc")})
    EXPECT_THROW(TGUIDVariantType::Cast(bad), EConvertError) << bad.toStdString();
}
