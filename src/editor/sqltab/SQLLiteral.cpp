#include "SQLLiteral.h"

#include "DB.Params.h"
#include "Data.BinaryTools.h"

#include <QLocale>
#include <limits>

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Skips a run of decimal digits from Index; answers how many there were.
qsizetype SkipDigits(QStringView Text, qsizetype& Index) {
  const qsizetype start = Index;
  while (Index < Text.size() && IsDigit(Text[Index]))
    ++Index;
  return Index - start;
}

// An optional sign and decimal digits, nothing else (no blanks, no "$" hexadecimal).
bool IsIntegerSyntax(QStringView Text) {
  qsizetype i = 0;
  if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-'))
    ++i;
  return SkipDigits(Text, i) > 0 && i == Text.size();
}

// [sign] (digits [Point [digits]] | Point digits) [(e|E) [sign] digits]: the C syntax of a real with
// Point as its decimal point. Names such as inf or nan are no numbers here.
bool IsRealSyntax(QStringView Text, QChar Point) {
  qsizetype i = 0;
  if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-'))
    ++i;
  qsizetype digits = SkipDigits(Text, i);
  if (i < Text.size() && Text[i] == Point) {
    ++i;
    digits += SkipDigits(Text, i);
  }
  if (digits == 0)
    return false;
  if (i < Text.size() && (Text[i] == u'e' || Text[i] == u'E')) {
    ++i;
    if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-'))
      ++i;
    if (SkipDigits(Text, i) == 0)
      return false;
  }
  return i == Text.size();
}

bool ReadReal(const QString& Text, QChar Point, double& Value) {
  if (!IsRealSyntax(Text, Point))
    return false;
  QString text = Text;
  if (Point != u'.')
    text.replace(Point, u'.');
  bool ok = false;
  Value = QLocale::c().toDouble(text, &ok);
  return ok;
}

} // namespace

QVariant BoundNull() { return QVariant(QMetaType::fromType<std::nullptr_t>()); }

bool HasLeadingZero(const QString& Text, const TFormatSettings& Format) {
  return Text.size() >= 2 && Text[0] == u'0' && Text[1] != u'.' && Text[1] != Format.DecimalSeparator;
}

bool HasLeadingZero(const QString& Text) { return HasLeadingZero(Text, TFormatSettings::Create(QLocale())); }

QVariant ParseSQLLiteral(const QString& Text, const TFormatSettings& Format) {
  if (Text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
    return BoundNull();
  if (Text.size() >= 2 && Text.front() == u'\'' && Text.back() == u'\'')
    return Text.mid(1, Text.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
  if (IsBlobLiteral(Text))
    return TextToBytes(Text);
  if (HasLeadingZero(Text, Format))
    return Text;
  if (IsIntegerSyntax(Text)) {
    bool ok = false;
    const qint64 value = Text.toLongLong(&ok);
    if (ok) {
      if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return int(value);
      return value;
    }
    // Beyond 64 bits: read as a real below, as the engine reads such a literal.
  }
  double real = 0;
  if (ReadReal(Text, u'.', real) || (Format.DecimalSeparator != u'.' && ReadReal(Text, Format.DecimalSeparator, real)))
    return real;
  return Text;
}

QVariant ParseSQLLiteral(const QString& Text) { return ParseSQLLiteral(Text, TFormatSettings::Create(QLocale())); }

void ParseParamValueText(const QString& Text, TParam& Param, const TFormatSettings& Format) {
  const QVariant value = ParseSQLLiteral(Text, Format);
  switch (value.typeId()) {
  case QMetaType::Nullptr:
    Param.SetDataType(ftUnknown);
    Param.SetValue(value);
    break;
  case QMetaType::Int:
  case QMetaType::LongLong:
    Param.SetAsLargeInt(value.toLongLong());
    break;
  case QMetaType::Double:
    Param.SetAsFloat(value.toDouble());
    break;
  case QMetaType::QByteArray:
    Param.SetAsBlob(value.toByteArray());
    break;
  default:
    Param.SetAsString(value.toString());
    break;
  }
}

void ParseParamValueText(const QString& Text, TParam& Param) {
  ParseParamValueText(Text, Param, TFormatSettings::Create(QLocale()));
}
