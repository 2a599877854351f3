#include "Data.BinaryTools.h"

#include "SQLite3.DataTypes.Storage.h"
#include "SysUtils.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

[[noreturn]] void RaiseHexError() { throw Exception(QStringLiteral("Conversion error hex to string")); }

QString StringLiteral(QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; }

// Whether a decimal text lies well inside its double's interval: within 0.4 of the smaller gap to a
// neighbouring double. Any reader that rounds to nearest takes it to that double, and so does the
// engine's own conversion, whose long-double arithmetic is off by far less than the tenth left over
// (a text close to a midpoint, like the shortest text 0.993771250825843, it reads one unit low).
bool WellInside(std::string_view text, double value) {
  long double read = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), read).ec != std::errc())
    return false;
  const long double exact = value;
  const long double up = std::nextafter(value, std::numeric_limits<double>::infinity()) - exact;
  const long double down = exact - std::nextafter(value, -std::numeric_limits<double>::infinity());
  return std::fabs(read - exact) <= 0.4L * std::min(up, down);
}

// Below this the engine scales a 17-digit text in two double steps and may land a unit off.
constexpr double cSmallestSafeText = 1e-290;

// 2^60, an integer literal: multiplying or dividing a double by it is exact.
constexpr const char* cTwoTo60 = "1152921504606846976";

} // namespace

std::string RoundTripFloatText(double value) {
  if (std::isnan(value) || std::isinf(value))
    return std::string();
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (!WellInside(text, value)) {
    // 17 significant digits lie within 0.45 of a gap of the double, whatever its digits.
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    text.assign(buffer, result.ptr);
  }
  // Without a point or an exponent the engine would read an integer.
  if (text.find_first_of(".e") == std::string::npos)
    text += ".0";
  return text;
}

std::string FloatSQLLiteral(double value) {
  if (std::isnan(value))
    return "null";
  // The engine has no literal for infinity; 9e999 overflows to it.
  if (std::isinf(value))
    return value < 0 ? "-9e999" : "9e999";
  if (value != 0 && std::fabs(value) < cSmallestSafeText) {
    // A double 2^120 times larger, divided twice by the integer 2^60: every step is exact, where the
    // engine reads no decimal text this small reliably.
    return '(' + RoundTripFloatText(std::ldexp(value, 120)) + '/' + cTwoTo60 + '/' + cTwoTo60 + ')';
  }
  return RoundTripFloatText(value);
}

namespace {

QString FloatLiteral(double value) { return QString::fromStdString(FloatSQLLiteral(value)); }

// The date-time number of a date-time value; false for a value that is none or lies outside
// 0001-01-01 .. 9999-12-31.
bool DateTimeNumber(const QVariant& value, double& number) {
  switch (value.typeId()) {
  case QMetaType::QDate:
    number = EncodeDateTime(value.toDate(), QTime(0, 0));
    break;
  case QMetaType::QTime:
    number = EncodeDateTime(QDate(), value.toTime());
    break;
  case QMetaType::QDateTime:
    number = EncodeDateTime(value.toDateTime().date(), value.toDateTime().time());
    break;
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Int:
  case QMetaType::LongLong:
    number = value.toDouble();
    break;
  default:
    return false;
  }
  return IsValidDateTime(number);
}

bool IsIntegerType(int typeId) {
  switch (typeId) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Long:
  case QMetaType::ULong:
    return true;
  default:
    return false;
  }
}

// A number written as a number; a text only when it is a plain decimal number, so nothing but digits
// ever reaches the statement unquoted.
bool NumberLiteral(const QVariant& value, QString& text) {
  const int type = value.typeId();
  if (IsIntegerType(type)) {
    text = QString::number(value.toLongLong());
    return true;
  }
  if (type == QMetaType::ULongLong) {
    text = QString::number(value.toULongLong());
    return true;
  }
  if (type == QMetaType::Double || type == QMetaType::Float) {
    text = FloatLiteral(value.toDouble());
    return true;
  }
  if (type == QMetaType::Bool) {
    text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return true;
  }
  if (type == QMetaType::QString) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    if (number.match(value.toString()).hasMatch()) {
      text = value.toString();
      return true;
    }
  }
  return false;
}

enum TDateTimeText { dtDate, dtTime, dtDateTime };

bool DateTimeLiteral(const QVariant& value, TDateTimeText form, QString& text) {
  double number;
  if (!DateTimeNumber(value, number))
    return false;
  switch (form) {
  case dtDate:
    text = StringLiteral(DateToText(number));
    break;
  case dtTime:
    text = StringLiteral(TimeToText(number));
    break;
  case dtDateTime:
    text = StringLiteral(DateTimeToText(number));
    break;
  }
  return true;
}

// By the value's own type: for variant fields, and for values that do not fit their field's type.
bool LiteralOfVariant(const QVariant& value, QString& text) {
  switch (value.typeId()) {
  case QMetaType::QString:
    text = StringLiteral(value.toString());
    return true;
  case QMetaType::QByteArray:
    text = BlobLiteral(value.toByteArray());
    return true;
  case QMetaType::QUuid:
    text = GuidBlobLiteral(value.toUuid());
    return true;
  case QMetaType::QDate:
    return DateTimeLiteral(value, dtDate, text);
  case QMetaType::QTime:
    return DateTimeLiteral(value, dtTime, text);
  case QMetaType::QDateTime:
    return DateTimeLiteral(value, dtDateTime, text);
  default:
    break;
  }
  if (NumberLiteral(value, text))
    return true;
  if (value.canConvert<QString>()) {
    text = StringLiteral(value.toString());
    return true;
  }
  return false;
}

bool LiteralOfField(const QVariant& value, TFieldType fieldType, QString& text) {
  switch (fieldType) {
  case ftString:
  case ftMemo:
  case ftWideString:
  case ftWideMemo:
  case ftFixedChar:
  case ftFixedWideChar:
  case ftFmtMemo:
  case ftOraClob:
    if (value.canConvert<QString>()) {
      text = StringLiteral(value.toString());
      return true;
    }
    return false;
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
  case ftLargeint:
  case ftLongWord:
  case ftShortint:
  case ftByte:
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftFMTBcd:
  case ftExtended:
  case ftSingle:
    return NumberLiteral(value, text);
  case ftBoolean:
    text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return true;
  case ftDate:
    return DateTimeLiteral(value, dtDate, text);
  case ftTime:
    return DateTimeLiteral(value, dtTime, text);
  case ftDateTime:
  case ftTimeStamp:
  case ftOraTimeStamp:
  case ftTimeStampOffset:
    return DateTimeLiteral(value, dtDateTime, text);
  case ftBytes:
  case ftVarBytes:
  case ftBlob:
  case ftGraphic:
  case ftTypedBinary:
  case ftOraBlob:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftStream:
    if (value.typeId() == QMetaType::QByteArray || value.typeId() == QMetaType::QString) {
      text = BlobLiteral(value.toByteArray());
      return true;
    }
    return false;
  case ftGuid:
    if (value.typeId() == QMetaType::QString) {
      text = StringLiteral(value.toString());
      return true;
    }
    if (value.typeId() == QMetaType::QByteArray) {
      text = BlobLiteral(value.toByteArray());
      return true;
    }
    if (value.canConvert<QUuid>()) {
      text = GuidBlobLiteral(value.value<QUuid>());
      return true;
    }
    return false;
  default:
    return false;
  }
}

} // namespace

int TryHexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9')
    return u - u'0';
  if (u >= u'A' && u <= u'F')
    return u - u'A' + 10;
  if (u >= u'a' && u <= u'f')
    return u - u'a' + 10;
  return -1;
}

int HexDigitValue(QChar c) {
  const int value = TryHexDigitValue(c);
  if (value < 0)
    RaiseHexError();
  return value;
}

quint8 HexPairToByte(QChar high, QChar low) { return quint8(16 * HexDigitValue(high) + HexDigitValue(low)); }

QByteArray HexToBytes(const QString& text) {
  if (text.size() % 2 != 0)
    RaiseHexError();
  QByteArray bytes(text.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i)
    bytes[i] = char(HexPairToByte(text.at(2 * i), text.at(2 * i + 1)));
  return bytes;
}

QString BytesToHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

QString BlobLiteral(const QByteArray& bytes) {
  // No bytes are X'': '' is an empty text, another value.
  if (bytes.isEmpty())
    return QStringLiteral("X''");
  return QStringLiteral("x'") + BytesToHex(bytes) + u'\'';
}

QString GuidBlobLiteral(const QUuid& guid) {
  QByteArray bytes(16, Qt::Uninitialized);
  for (int i = 0; i < 4; ++i)
    bytes[i] = char(guid.data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) {
    bytes[4 + i] = char(guid.data2 >> (8 * i));
    bytes[6 + i] = char(guid.data3 >> (8 * i));
  }
  for (int i = 0; i < 8; ++i)
    bytes[8 + i] = char(guid.data4[i]);
  return BlobLiteral(bytes);
}

bool IsBlobLiteral(const QString& text) {
  return text.size() >= 3 && (text.at(0) == u'x' || text.at(0) == u'X') && text.at(1) == u'\'' && text.back() == u'\'';
}

bool IsHexBlobLiteral(QStringView text) {
  if (text.size() < 3 || (text[0] != u'x' && text[0] != u'X') || text[1] != u'\'' || text.back() != u'\'' ||
      (text.size() - 3) % 2 != 0)
    return false;
  for (qsizetype i = 2; i < text.size() - 1; ++i)
    if (TryHexDigitValue(text[i]) < 0)
      return false;
  return true;
}

QByteArray TextToBytes(const QString& text) {
  if (IsBlobLiteral(text))
    return HexToBytes(text.mid(2, text.size() - 3));
  if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'')
    return text.mid(1, text.size() - 2).toUtf8();
  return text.toUtf8();
}

bool SQLLiteralOfValue(const QVariant& value, TFieldType fieldType, QString& text) {
  text.clear();
  if (value.isNull()) {
    text = QStringLiteral("null");
    return true;
  }
  if (LiteralOfField(value, fieldType, text) || LiteralOfVariant(value, text))
    return true;
  text.clear();
  return false;
}
