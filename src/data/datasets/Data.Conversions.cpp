/*
 * Converts field values to and from the byte arrays that hold them, and compares values in either
 * form. The numeric encoders go through PlainBytes, and the decoders through ZeroExtended or
 * Exact, so stored numbers are little-endian; text is stored as little-endian UTF-16 without a
 * terminator. A decoder given bytes of an unsuitable length answers zero, false or a null GUID
 * instead of raising an error, whereas GUID text is checked strictly and raises. The comparers
 * share ThreeWay, CompareUnits and CompareMemory. Nothing here keeps state between calls.
 */
#include "Data.Conversions.h"

#include "SysUtils.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
template <typename T> QByteArray PlainBytes(T value) {
  // Values are stored little-endian whatever the machine.
  T le = qToLittleEndian(value);
  return QByteArray(reinterpret_cast<const char*>(&le), sizeof(T));
}

// Accepts fewer bytes than T has: they fill the low end and the rest stays 0, so the single byte
// FF reads as 255, not -1. Empty or overlong input gives 0.
template <typename T> T ZeroExtended(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > qsizetype(sizeof(T)))
    return 0;
  T value = 0;
  std::memcpy(&value, bytes.constData(), bytes.size());
  return qFromLittleEndian(value);
}

// Unlike ZeroExtended, a shorter value is not widened: any length but T's own gives 0.
template <typename T> T Exact(const QByteArray& bytes) {
  if (bytes.size() != qsizetype(sizeof(T)))
    return T(0);
  T value;
  std::memcpy(&value, bytes.constData(), sizeof(T));
  return qFromLittleEndian(value);
}

// Compares instead of subtracting, since a difference such as INT_MIN - 1 would overflow.
template <typename T> int ThreeWay(T a, T b) { return a > b ? 1 : (a < b ? -1 : 0); }

// Maps a UTF-16 unit so that comparing mapped units orders texts by code point: surrogates (which
// stand for code points above U+FFFF) move above U+E000..U+FFFF.
inline int CodePointOrder(char16_t unit) {
  if (unit >= 0xD800) {
    if (unit >= 0xE000)
      return unit - 0x800;
    // Surrogates D800..DFFF land on F800..FFFF, while the branch above moves E000..FFFF down to
    // D800..F7FF. The two ranges swap places without overlapping, so different units stay
    // different.
    return unit + 0x2000;
  }
  return unit;
}

// The first differing unit decides; when one text is a prefix of the other, the shorter sorts
// first. An empty text therefore comes before any other, the opposite of CompareBytes.
template <typename UnitAt> int CompareUnits(qsizetype lenA, qsizetype lenB, UnitAt unitA, UnitAt unitB) {
  const qsizetype n = std::min(lenA, lenB);
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t a = unitA(i), b = unitB(i);
    if (a != b)
      return CodePointOrder(a) < CodePointOrder(b) ? -1 : 1;
  }
  return ThreeWay(lenA, lenB);
}
} // namespace

QByteArray BooleanToBytes(bool value) { return QByteArray(1, value ? '\1' : '\0'); }
bool BytesToBoolean(const QByteArray& bytes) { return bytes.size() == 1 && bytes.at(0) != 0; }
QByteArray Int32ToBytes(qint32 value) { return PlainBytes(value); }
QByteArray IntToBytes(qint32 value) { return PlainBytes(value); }
// Decoded unsigned and then cast, so four bytes FF give -1 while one or two bytes give a
// non-negative number.
qint32 BytesToInt32(const QByteArray& bytes) { return qint32(ZeroExtended<quint32>(bytes)); }
QByteArray Int64ToBytes(qint64 value) { return PlainBytes(value); }
qint64 BytesToInt64(const QByteArray& bytes) { return qint64(ZeroExtended<quint64>(bytes)); }
QByteArray CurrencyToBytes(qint64 scaledValue) { return PlainBytes(scaledValue); }
// Needs all 8 bytes; BytesToInt64 would also read a shorter value.
qint64 BytesToCurrency(const QByteArray& bytes) { return Exact<qint64>(bytes); }

QByteArray DoubleToBytes(double value) {
  quint64 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return PlainBytes(bits);
}

double BytesToDouble(const QByteArray& bytes) {
  if (bytes.size() != 8)
    return 0.0;
  const quint64 bits = Exact<quint64>(bytes);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

QByteArray DateTimeToBytes(double value) { return DoubleToBytes(value); }
double BytesToDateTime(const QByteArray& bytes) { return BytesToDouble(bytes); }

// The first three fields are written little-endian and the last eight bytes as they stand:
// {00112233-4455-6677-8899-AABBCCDDEEFF} begins 33 22 11 00 55 44 77 66 88 99. BytesToGUID must
// mirror this layout.
QByteArray GUIDToBytes(const QUuid& value) {
  QByteArray bytes =
      PlainBytes(quint32(value.data1)) + PlainBytes(quint16(value.data2)) + PlainBytes(quint16(value.data3));
  bytes.append(reinterpret_cast<const char*>(value.data4), 8);
  return bytes;
}

QUuid BytesToGUID(const QByteArray& bytes) {
  if (bytes.size() != 16)
    return QUuid();
  QUuid value;
  value.data1 = Exact<quint32>(bytes.left(4));
  value.data2 = Exact<quint16>(bytes.mid(4, 2));
  value.data3 = Exact<quint16>(bytes.mid(6, 2));
  std::memcpy(value.data4, bytes.constData() + 8, 8);
  return value;
}

QByteArray StringToBytes(QStringView value) { return WideStringToBytes(value); }

QString BytesToString(const QByteArray& bytes) {
  const qsizetype n = bytes.size();
  // Rounded up so that an odd last byte gets a unit of its own: 5 bytes give 3 units, two copied
  // whole and the third made from the last byte alone.
  QString text((n + 1) / 2, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  const uchar* in = reinterpret_cast<const uchar*>(bytes.constData());
  // The bytes are little-endian UTF-16: on such a machine they are the text's own units.
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(out, in, size_t(n / 2) * 2);
  else
    for (qsizetype i = 0; i < n / 2; ++i)
      out[i] = char16_t(in[2 * i] | (in[2 * i + 1] << 8));
  if (n % 2)
    out[n / 2] = in[n - 1];
  return text;
}

QByteArray AnsiStringToBytes(const QByteArray& value) { return value; }
QByteArray BytesToAnsiString(const QByteArray& bytes) { return bytes; }

// The terminating zero is only a stop mark and is not stored; a null pointer gives empty bytes, as
// an empty text does.
QByteArray WideTextToBytes(const char16_t* value) {
  if (!value)
    return QByteArray();
  qsizetype n = 0;
  while (value[n])
    ++n;
  return WideStringToBytes(QStringView(value, n));
}

QByteArray WideStringToBytes(QStringView value) {
  QByteArray bytes(value.size() * 2, Qt::Uninitialized);
  char* out = bytes.data();
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char16_t u = value.utf16()[i];
    // Low byte first by shifting, which gives the same bytes on any machine: 'A' becomes 41 00.
    out[2 * i] = char(u & 0xFF);
    out[2 * i + 1] = char(u >> 8);
  }
  return bytes;
}

int CompareCardinal(quint32 a, quint32 b) { return ThreeWay(a, b); }
// Only the low 8 bits count, as unsigned: -1 against 1 compares 255 with 1 and gives 254. Callers
// may rely on the sign, not on -1 or 1.
int CompareByte(int a, int b) { return int(a & 0xFF) - int(b & 0xFF); }
int CompareInt32(qint32 a, qint32 b) { return ThreeWay(a, b); }
int CompareInt64(qint64 a, qint64 b) { return ThreeWay(a, b); }
int CompareCurrency(qint64 a, qint64 b) { return ThreeWay(a, b); }

int CompareFloat(double a, double b) {
  if (a == b)
    return 0;
  return a > b ? 1 : -1;
}

int CompareDateTime(double a, double b) { return CompareFloat(a, b); }

int CompareBytes(const QByteArray& a, const QByteArray& b) {
  // Empty sorts after every non-empty value, and two empty values are equal.
  if (a.isEmpty() || b.isEmpty())
    return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? 1 : -1);
  const qsizetype n = std::min(a.size(), b.size());
  const int r = CompareMemory(a.constData(), b.constData(), n);
  if (r != 0)
    return r;
  // With a common prefix the longer value is greater; the clamp keeps a huge size difference from
  // changing sign when narrowed to int.
  return int(std::clamp<qsizetype>(a.size() - b.size(), INT_MIN, INT_MAX));
}

int CompareMemory(const void* a, const void* b, qsizetype count) {
  const uchar* pa = static_cast<const uchar*>(a);
  const uchar* pb = static_cast<const uchar*>(b);
  for (qsizetype i = 0; i < count; ++i)
    if (pa[i] != pb[i])
      return int(pa[i]) - int(pb[i]);
  return 0;
}

int CompareBuffer(const void* a, const void* b, qsizetype count) { return CompareMemory(a, b, count); }

int CompareText(QStringView a, QStringView b) {
  auto at = [](QStringView s) { return [s](qsizetype i) { return char16_t(s.utf16()[i]); }; };
  return CompareUnits(a.size(), b.size(), at(a), at(b));
}

// Orders stored text as CompareText orders the decoded text, without building strings. An odd last
// byte counts as a unit with a zero high half, matching BytesToString. The accessors hold raw
// pointers into a and b, which outlive the call.
int CompareTextBytes(const QByteArray& a, const QByteArray& b) {
  auto at = [](const QByteArray& s) {
    const uchar* p = reinterpret_cast<const uchar*>(s.constData());
    const qsizetype n = s.size();
    return [p, n](qsizetype i) { return char16_t(2 * i + 1 < n ? (p[2 * i] | (p[2 * i + 1] << 8)) : p[2 * i]); };
  };
  return CompareUnits((a.size() + 1) / 2, (b.size() + 1) / 2, at(a), at(b));
}

QString GUIDToString(const QUuid& value) { return value.toString(QUuid::WithBraces).toUpper(); }

QUuid StringToGUID(const QString& text) {
  static const QString cHex = QStringLiteral("0123456789abcdefABCDEF");
  // 38 is 32 hex digits, 4 hyphens and 2 braces. The size is tested first, so front and back are
  // never called on an empty string.
  bool ok = text.size() == 38 && text.front() == u'{' && text.back() == u'}';
  for (qsizetype i = 1; ok && i < 37; ++i) {
    const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
    ok = hyphen ? text[i] == u'-' : cHex.contains(text[i]);
  }
  // Checked beforehand because QUuid::fromString reports bad text only by a null GUID, which the
  // all-zero GUID text also yields.
  if (!ok)
    throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
  return QUuid::fromString(text);
}

QVariant TGUIDVariantType::Create(const QUuid& value) { return QVariant::fromValue(value); }

bool TGUIDVariantType::IsGUID(const QVariant& value) { return value.metaType() == QMetaType::fromType<QUuid>(); }

// A value that is not a GUID goes through its text, so anything without the braced form raises
// EConvertError.
QVariant TGUIDVariantType::Cast(const QVariant& source) {
  if (IsGUID(source))
    return source;
  return Create(StringToGUID(source.toString()));
}

QVariant TGUIDVariantType::CastTo(const QVariant& source, QMetaType target) {
  // Text targets are handled here to get the upper-case braced form; Qt's own conversion writes
  // lower-case digits.
  if (IsGUID(source) && (target == QMetaType::fromType<QString>() || target == QMetaType::fromType<QByteArray>())) {
    const QString text = GUIDToString(source.value<QUuid>());
    return target == QMetaType::fromType<QString>() ? QVariant(text) : QVariant(text.toLatin1());
  }
  QVariant result = source;
  result.convert(target);
  return result;
}

int TGUIDVariantType::Compare(const QVariant& left, const QVariant& right) {
  if (!IsGUID(left) || !IsGUID(right))
    throw EInvalidOperation(QStringLiteral("Invalid variant operation"));
  // The order is that of the stored bytes, not of the text: a first field of 00000100 (bytes 00 01
  // 00 00) sorts before 00000001 (bytes 01 00 00 00).
  const int r = CompareBytes(GUIDToBytes(left.value<QUuid>()), GUIDToBytes(right.value<QUuid>()));
  // CompareBytes answers a byte difference, reduced here to -1, 0 or 1.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
