/*
 * Reads whole and floating numbers from text strictly, and collects field values or the elements
 * of a variant into arrays. Both Try functions attempt the plain reading first; when it fails,
 * they check the grouping and read again without the thousand separators. The float reader sends
 * its integer part through the whole-number reader just for that check, then parses the complete
 * text itself.
 */
#include "Data.Tools.h"

#include "Data.QuoteTools.h"

#include <QStringList>
#include <charconv>
#include <limits>

namespace {

// ASCII digits alone: QChar::isDigit would also take the digits of other scripts, which the casts
// to char in ParseFloat would garble.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Blanks around, a sign, digits with at most one decimal separator, an optional exponent; no
// thousand separators.
bool ParseFloat(const QString& text, double& value, QChar decimalSeparator) {
  const QString s = text.trimmed();
  QByteArray plain;
  plain.reserve(s.size());
  qsizetype i = 0;
  if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
    // from_chars takes a minus but no plus, so a plus is skipped rather than copied.
    if (s.at(i) == u'-')
      plain.append('-');
    ++i;
  }
  int digits = 0;
  for (; i < s.size() && IsDigit(s.at(i)); ++i, ++digits)
    plain.append(char(s.at(i).unicode()));
  if (i < s.size() && s.at(i) == decimalSeparator) {
    plain.append('.');
    for (++i; i < s.size() && IsDigit(s.at(i)); ++i, ++digits)
      plain.append(char(s.at(i).unicode()));
  }
  // The count spans both sides of the separator, so .5 and 5. pass while a lone separator or sign
  // fails.
  if (digits == 0)
    return false;
  if (i < s.size() && (s.at(i) == u'e' || s.at(i) == u'E')) {
    plain.append('e');
    ++i;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
      plain.append(char(s.at(i++).unicode()));
    int exponentDigits = 0;
    for (; i < s.size() && IsDigit(s.at(i)); ++i, ++exponentDigits)
      plain.append(char(s.at(i).unicode()));
    if (exponentDigits == 0)
      return false;
  }
  if (i != s.size())
    return false;
  double result = 0;
  // from_chars ignores the locale and expects a point, hence the rewritten copy; a magnitude
  // outside the range of double, such as 1e999, comes back as an error and is refused.
  const auto [end, error] = std::from_chars(plain.constData(), plain.constData() + plain.size(), result);
  if (error != std::errc() || end != plain.constData() + plain.size())
    return false;
  value = result;
  return true;
}

bool IsParenthesized(const QString& s) { return s.size() >= 2 && s.front() == u'(' && s.back() == u')'; }

QString WithoutSeparators(QString s, QChar separator) {
  if (!separator.isNull())
    s.remove(separator);
  return s;
}

} // namespace

bool PlainTextToInt64(QStringView s, qint64& value) {
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
    negative = s[i++] == u'-';
  if (i >= s.size())
    return false;
  // Accumulate as a negative number: its range holds the minimum.
  qint64 result = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i]))
      return false;
    const int digit = s[i].unicode() - u'0';
    // Tested before multiplying, as signed overflow is undefined. After 922337203685477580 a digit
    // 8 still fits and gives the minimum, while a 9 makes the bound -922337203685477579 and is
    // refused.
    if (result < (std::numeric_limits<qint64>::min() + digit) / 10)
      return false;
    result = result * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so 9223372036854775808 is accepted with a minus
    // sign and refused without one.
    if (result == std::numeric_limits<qint64>::min())
      return false;
    result = -result;
  }
  value = result;
  return true;
}

QVariantList GetFieldValues(const TFieldValueFunc& fieldValue, const QString& fieldNames) {
  QStringList names;
  SplitIdentifierList(fieldNames, names, u';');
  QVariantList values;
  values.reserve(names.size());
  for (const QString& name : names)
    values.append(fieldValue(name));
  return values;
}

QVariantList VariantToArray(const QVariant& value) {
  if (value.isNull())
    return {};
  if (value.typeId() == QMetaType::QVariantList)
    return value.toList();
  if (value.typeId() == QMetaType::QStringList) {
    QVariantList result;
    for (const QString& s : value.toStringList())
      result.append(s);
    return result;
  }
  return {value};
}

bool TryTextToInt64(const QString& text, qint64& value, const TFormatSettings& formatSettings) {
  if (PlainTextToInt64(text, value))
    return true;
  const QChar separator = formatSettings.ThousandSeparator;
  if (separator.isNull())
    return false;
  qsizetype previous = -1;
  for (qsizetype i = text.indexOf(separator); i >= 0; i = text.indexOf(separator, i + 1)) {
    // Neighbouring separators must stand four places apart and the last must leave three
    // characters: in 1,234,567 they are at 1 and 5, and 9 - 5 - 1 = 3.
    if (previous >= 0 && i - previous != 4)
      return false;
    previous = i;
  }
  if (previous >= 0 && text.size() - previous - 1 != 3)
    return false;
  return PlainTextToInt64(WithoutSeparators(text, separator), value);
}

bool TryTextToFloat(const QString& text, double& value, const TFormatSettings& formatSettings) {
  if (ParseFloat(text, value, formatSettings.DecimalSeparator))
    return true;
  // The integer part must be a whole number, grouped correctly when it is grouped at all: 1,2,3.5 is
  // no number.
  QString integerPart = IsParenthesized(text) ? text.mid(1, text.size() - 2) : text;
  const qsizetype decimal = integerPart.indexOf(formatSettings.DecimalSeparator);
  if (decimal >= 0)
    integerPart.truncate(decimal);
  qint64 unused = 0;
  if (!TryTextToInt64(integerPart, unused, formatSettings))
    return false;
  // For (1,234.5) the check above saw 1,234; the text becomes (1234.5), fails as a plain number
  // and is read again without its parentheses.
  const QString plain = WithoutSeparators(text, formatSettings.ThousandSeparator);
  if (ParseFloat(plain, value, formatSettings.DecimalSeparator))
    return true;
  if (!IsParenthesized(plain))
    return false;
  // Accounting form: a number in parentheses is negative.
  const bool ok = ParseFloat(plain.mid(1, plain.size() - 2), value, formatSettings.DecimalSeparator);
  value = -value;
  return ok;
}
