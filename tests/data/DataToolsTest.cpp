/*
 * Checks the conversion of text to integers and floats under explicit separator settings, the
 * turning of a variant into a list, and the reading of several fields through one string of names.
 * Two helpers fold the converters' success flag and output argument into an optional, so a table
 * row can hold either the expected number or a refusal.
 */
#include "Data.Tools.h"
#include "SysUtils.h"

#include <QLocale>
#include <QMap>
#include <gtest/gtest.h>
#include <optional>

namespace {

const TFormatSettings cPointSettings{u'.', u','};
const TFormatSettings cCommaSettings{u',', u'.'};

std::optional<qint64> Int64Of(const char* text, const TFormatSettings& settings = cPointSettings) {
  qint64 value = 0;
  if (!TryTextToInt64(QString::fromUtf8(text), value, settings))
    return std::nullopt;
  return value;
}

std::optional<double> FloatOf(const char* text, const TFormatSettings& settings = cPointSettings) {
  double value = 0;
  if (!TryTextToFloat(QString::fromUtf8(text), value, settings))
    return std::nullopt;
  return value;
}

} // namespace

TEST(DataToolsTest, Int64FromGroupedText) {
  // Grouping commas are optional, but once present each group after the first needs exactly three
  // digits: 1,234 gives 1234, while 12,34 and 1,2345 are refused. One above the largest qint64 is
  // refused, not wrapped.
  const std::pair<const char*, std::optional<qint64>> cases[] = {
      {"0", 0},
      {"-42", -42},
      {"+7", 7},
      {"1,234,567", 1234567},
      {"1,234", 1234},
      {"-1,234", -1234},
      {"9223372036854775807", std::numeric_limits<qint64>::max()},
      {"-9,223,372,036,854,775,808", std::numeric_limits<qint64>::min()},
      {"9223372036854775808", std::nullopt},
      {"12,34", std::nullopt},
      {"1,2345", std::nullopt},
      {"1,23,456", std::nullopt},
      {"1,,234", std::nullopt},
      {"1,2a4", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1.5", std::nullopt},
      {"$FF", std::nullopt},
      {"١٢", std::nullopt}, // digits of other scripts are not decimal digits here
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Int64Of(text), expected) << text;
  EXPECT_EQ(Int64Of("1.234.567", cCommaSettings), 1234567);
  EXPECT_EQ(Int64Of("1,234", cCommaSettings), std::nullopt);
}

TEST(DataToolsTest, FloatFromGroupedAndAccountingText) {
  // Parentheses mean a negative amount, so (12) gives -12, and an unclosed one is refused. 1e999
  // exceeds the range of double and fails instead of giving infinity.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1.5", 1.5},
      {" -2.25e3 ", -2250.0},
      {".5", 0.5},
      {"1,234.5", 1234.5},
      {"(1,234.5)", -1234.5},
      {"(12)", -12.0},
      {"1,234,567", 1234567.0},
      {"0.1", 0.1},
      {"1,2,3.5", std::nullopt},
      {"12,34.5", std::nullopt},
      {"(1,234.5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(FloatOf(text), expected) << text;
  EXPECT_EQ(FloatOf("1.234,5", cCommaSettings), 1234.5);
  EXPECT_EQ(FloatOf("(1.234,5)", cCommaSettings), -1234.5);
  EXPECT_EQ(FloatOf("1.5", cCommaSettings), std::nullopt);
}

// The settings decide, never the locale the process runs under.
TEST(DataToolsTest, NumbersIgnoreTheProcessLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(FloatOf("1,234.5"), 1234.5);
  EXPECT_EQ(FloatOf("1,5"), std::nullopt);
  // The default locale is process-wide, so it must be put back for later tests; the checks above
  // are EXPECT, which carry on after a failure and reach this line.
  QLocale::setDefault(saved);

  const TFormatSettings german = TFormatSettings::Create(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(german.DecimalSeparator, u',');
  EXPECT_EQ(german.ThousandSeparator, u'.');
  EXPECT_EQ(FloatOf("1.234,5", german), 1234.5);
}

TEST(DataToolsTest, VariantToArray) {
  EXPECT_TRUE(VariantToArray(QVariant()).isEmpty());
  EXPECT_EQ(VariantToArray(5), QVariantList{5});
  // A null variant gives an empty list, but a null string still counts as one element.
  EXPECT_EQ(VariantToArray(QString()), QVariantList{QString()});
  EXPECT_EQ(VariantToArray(QVariantList{1, QStringLiteral("a")}), (QVariantList{1, QStringLiteral("a")}));
  EXPECT_EQ(VariantToArray(QStringList{"a", "b"}), (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_TRUE(VariantToArray(QVariantList{}).isEmpty());
}

TEST(DataToolsTest, GetFieldValues) {
  const QMap<QString, QVariant> record{{"ID", 7}, {"Name", QStringLiteral("x")}, {"a;b", 1.5}};
  const TFieldValueFunc fieldValue = [&record](const QString& name) {
    if (!record.contains(name))
      throw Exception(QStringLiteral("Field '%1' not found").arg(name));
    return record.value(name);
  };
  EXPECT_EQ(GetFieldValues(fieldValue, QStringLiteral("ID;Name")), (QVariantList{7, QStringLiteral("x")}));
  // Blanks around a name are dropped, and so are enclosing brackets or double quotes. The
  // semicolon inside the quotes belongs to the name, so this yields three values, not four.
  EXPECT_EQ(GetFieldValues(fieldValue, QStringLiteral("Name ; [ID]; \"a;b\"")),
            (QVariantList{QStringLiteral("x"), 7, 1.5}));
  EXPECT_TRUE(GetFieldValues(fieldValue, QString()).isEmpty());
  EXPECT_THROW(GetFieldValues(fieldValue, QStringLiteral("ID;Missing")), Exception);
}
