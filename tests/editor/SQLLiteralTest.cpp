/*
 * Tests the two parsers that turn typed text into a value, one returning a variant and one filling
 * a query parameter. A single table of inputs goes through both, once with a point and once with a
 * comma as decimal separator, and the KindOf overloads reduce the two result types to one set of
 * kinds so that they can be compared. Separate tests pin down integer width, bad blob digits, the
 * leading zero rule and the overloads that take the separator from the default locale.
 */
#include "SQLLiteral.h"

#include "DB.Params.h"
#include "SysUtils.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Coarser than the real types on purpose: 32-bit and 64-bit integers are one kind here, and their
// width is checked separately.
enum TKind { kNull, kText, kBytes, kInteger, kReal };

struct TCase {
  const char* Text;
  TKind Kind;
  QVariant Value;         // the expected value (null for kNull)
  bool CommaOnly = false; // real only where the decimal separator is a comma, text elsewhere
};

// The inputs both parsers read alike, in a point and in a comma locale.
const TCase cCases[] = {
    {"NULL", kNull, {}},
    {"null", kNull, {}},
    {"'null'", kText, QStringLiteral("null")},
    {"''", kText, QString()},
    {"'a''b'", kText, QStringLiteral("a'b")},
    {"'", kText, QStringLiteral("'")},
    {"x'0A0B'", kBytes, QByteArray("\x0A\x0B", 2)},
    {"X''", kBytes, QByteArray()},
    {"0123", kText, QStringLiteral("0123")},
    {"0x1F", kText, QStringLiteral("0x1F")},
    {"0.5", kReal, 0.5},
    {"1.5", kReal, 1.5},
    {".5", kReal, 0.5},
    {"-2.5e3", kReal, -2500.0},
    {"1,5", kReal, 1.5, true},
    {"12", kInteger, Q_INT64_C(12)},
    {"-5", kInteger, Q_INT64_C(-5)},
    {"0", kInteger, Q_INT64_C(0)},
    {"3000000000", kInteger, Q_INT64_C(3000000000)},
    {"9007199254740993", kInteger, Q_INT64_C(9007199254740993)},
    {"$10", kText, QStringLiteral("$10")},
    {"12abc", kText, QStringLiteral("12abc")},
    {" 12", kText, QStringLiteral(" 12")},
    {"inf", kText, QStringLiteral("inf")},
    {"1e", kText, QStringLiteral("1e")},
};

// The thousands separator takes the other character, so the two never coincide.
TFormatSettings Separator(QChar decimal) {
  TFormatSettings format;
  format.DecimalSeparator = decimal;
  format.ThousandSeparator = decimal == u',' ? QChar(u'.') : QChar(u',');
  return format;
}

// NULL is a variant that holds a null pointer, not an invalid variant. An invalid one would fall
// through to kText, which is why the tests check isValid() as well.
TKind KindOf(const QVariant& value) {
  switch (value.typeId()) {
  case QMetaType::Nullptr:
    return kNull;
  case QMetaType::QByteArray:
    return kBytes;
  case QMetaType::Int:
  case QMetaType::LongLong:
    return kInteger;
  case QMetaType::Double:
    return kReal;
  default:
    return kText;
  }
}

// Null is tested first, since it decides the kind whatever the data type says. An empty string and
// the empty blob X'' must therefore not count as null.
TKind KindOf(const TParam& param) {
  if (param.IsNull())
    return kNull;
  switch (param.DataType()) {
  case ftBlob:
    return kBytes;
  case ftLargeint:
    return kInteger;
  case ftFloat:
    return kReal;
  default:
    return kText;
  }
}

TEST(SQLLiteralTest, BothParsersReadTheValueTableInEitherLocale) {
  for (const QChar decimal : {QChar(u'.'), QChar(u',')}) {
    const TFormatSettings format = Separator(decimal);
    for (const TCase& c : cCases) {
      const QString text = QString::fromUtf8(c.Text);
      // "1,5" is the one such input: with a comma it is the real 1.5, with a point it stays the
      // text "1,5".
      const bool asText = c.CommaOnly && decimal != u',';
      const TKind kind = asText ? kText : c.Kind;
      const QVariant expected = asText ? QVariant(text) : c.Value;
      const std::string where = std::string(c.Text) + " with '" + QString(decimal).toStdString() + "'";

      const QVariant literal = ParseSQLLiteral(text, format);
      EXPECT_EQ(KindOf(literal), kind) << where;
      EXPECT_TRUE(literal.isValid()) << where;
      // Compared as 64-bit integers because small values may arrive as 32-bit ones.
      // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating
      // point would show here.
      if (kind == kInteger) {
        EXPECT_EQ(literal.toLongLong(), expected.toLongLong()) << where;
      } else if (kind != kNull) {
        EXPECT_EQ(literal, expected) << where;
      }

      // Starts without a type, so the type found below must come from the text.
      TParam param(QStringLiteral(":p"), ftUnknown);
      ParseParamValueText(text, param, format);
      EXPECT_EQ(KindOf(param), kind) << where;
      EXPECT_TRUE(param.Value().isValid()) << where;
      if (kind == kInteger) {
        // Unlike the variant parser, this one gives 64 bits even for small numbers such as 12.
        EXPECT_EQ(param.Value().typeId(), QMetaType::LongLong) << where;
        EXPECT_EQ(param.AsLargeInt(), expected.toLongLong()) << where;
      } else if (kind != kNull) {
        EXPECT_EQ(param.Value(), expected) << where;
      }
    }
  }
}

TEST(SQLLiteralTest, SmallIntegersAre32BitAndBadBlobDigitsRaise) {
  EXPECT_EQ(ParseSQLLiteral(QStringLiteral("123"), Separator(u'.')).typeId(), QMetaType::Int);
  // One below the smallest 32-bit integer, -2147483648.
  EXPECT_EQ(ParseSQLLiteral(QStringLiteral("-2147483649"), Separator(u'.')).typeId(), QMetaType::LongLong);
  // Beyond 64 bits the engine reads a real; so does the parser.
  EXPECT_EQ(ParseSQLLiteral(QStringLiteral("99999999999999999999"), Separator(u'.')).typeId(), QMetaType::Double);
  // G is no hex digit. The text already has the form of a blob, so it raises instead of falling
  // back to plain text.
  EXPECT_THROW(ParseSQLLiteral(QStringLiteral("x'0G'"), Separator(u'.')), Exception);
}

TEST(SQLLiteralTest, LeadingZeroesKeepTextWhateverTheSeparator) {
  const TFormatSettings point = Separator(u'.'), comma = Separator(u',');
  for (const char* text : {"007", "0x1F", "00", "0e5"})
    EXPECT_TRUE(HasLeadingZero(QString::fromUtf8(text), point)) << text;
  // A lone zero, a zero before the decimal separator and a zero after a minus sign do not count.
  // "0.5" passes with the comma format too, so a point is accepted in both.
  for (const char* text : {"0", "0.5", "10", "", "-01"}) {
    EXPECT_FALSE(HasLeadingZero(QString::fromUtf8(text), point)) << text;
    EXPECT_FALSE(HasLeadingZero(QString::fromUtf8(text), comma)) << text;
  }
  // The comma after the zero excuses it only where the comma is the decimal separator.
  EXPECT_TRUE(HasLeadingZero(QStringLiteral("0,5"), point));
  EXPECT_FALSE(HasLeadingZero(QStringLiteral("0,5"), comma));
}

TEST(SQLLiteralTest, TheShortFormsReadTheUsersLocale) {
  // A default-constructed QLocale copies the current default. That default is global to the
  // process, so the last line puts it back for the tests that follow.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(ParseSQLLiteral(QStringLiteral("1,5")), QVariant(1.5));
  EXPECT_FALSE(HasLeadingZero(QStringLiteral("0,5")));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(ParseSQLLiteral(QStringLiteral("1,5")), QVariant(QStringLiteral("1,5")));
  TParam param(QStringLiteral(":p"), ftUnknown);
  ParseParamValueText(QStringLiteral("0,5"), param);
  EXPECT_EQ(param.AsString(), QStringLiteral("0,5"));
  QLocale::setDefault(saved);
}

} // namespace
