#pragma once
// Field values travel between records and fields as byte arrays: numbers in little-endian memory
// order, text as UTF-16 code units, date-times as doubles (days since 1899-12-30), GUIDs as their 16
// bytes. Readers never fail: a length they do not accept gives the type's zero value. The three-way
// compares order records and bookmarks.

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <QVariant>
#include <QtEndian>

// A currency value is a signed 64-bit integer holding the amount times 10,000.
constexpr qint64 cCurrencyScale = 10000;

QByteArray BooleanToBytes(bool value);
bool BytesToBoolean(const QByteArray& bytes);
QByteArray Int32ToBytes(qint32 value);
QByteArray IntToBytes(qint32 value);
qint32 BytesToInt32(const QByteArray& bytes);
QByteArray Int64ToBytes(qint64 value);
qint64 BytesToInt64(const QByteArray& bytes);
QByteArray CurrencyToBytes(qint64 scaledValue);
qint64 BytesToCurrency(const QByteArray& bytes);
QByteArray DoubleToBytes(double value);
double BytesToDouble(const QByteArray& bytes);
QByteArray DateTimeToBytes(double value);
double BytesToDateTime(const QByteArray& bytes);
// The GUID's memory layout: first part 32-bit, next two 16-bit, all little-endian, then 8 single bytes.
QByteArray GUIDToBytes(const QUuid& value);
QUuid BytesToGUID(const QByteArray& bytes);
QByteArray StringToBytes(QStringView value);
// (n + 1) div 2 characters; an odd last byte is the low half of the last character.
QString BytesToString(const QByteArray& bytes);
QByteArray AnsiStringToBytes(const QByteArray& value);
QByteArray BytesToAnsiString(const QByteArray& bytes);
// The units up to the zero terminator.
QByteArray WideTextToBytes(const char16_t* value);
QByteArray WideStringToBytes(QStringView value);

// Three-way results are -1, 0 or 1; "difference" results are meaningful by their sign only.
int CompareCardinal(quint32 a, quint32 b);
int CompareByte(int a, int b); // difference of the low 8 bits, unsigned
int CompareInt32(qint32 a, qint32 b);
int CompareInt64(qint64 a, qint64 b);
int CompareCurrency(qint64 a, qint64 b);
// NaN on either side gives -1.
int CompareFloat(double a, double b);
int CompareDateTime(double a, double b);
// An empty array sorts after every non-empty one; otherwise the first differing unsigned byte decides
// (difference), then the length.
int CompareBytes(const QByteArray& a, const QByteArray& b);
int CompareMemory(const void* a, const void* b, qsizetype count);
int CompareBuffer(const void* a, const void* b, qsizetype count);
// Texts ordered by Unicode code point (so U+0100 sorts after "B", and characters beyond U+FFFF after
// U+FFFF). CompareTextBytes reads UTF-16 byte arrays as BytesToString does, without decoding them.
int CompareText(QStringView a, QStringView b);
int CompareTextBytes(const QByteArray& a, const QByteArray& b);

// The GUID variant: a QVariant holding a QUuid. Its text form is the 38-character braced form with
// upper-case digits.
class TGUIDVariantType {
public:
  static QVariant Create(const QUuid& value);
  static bool IsGUID(const QVariant& value);
  // A text (any other value is first taken as text) in the braced form becomes a GUID variant; other
  // text raises EConvertError.
  static QVariant Cast(const QVariant& source);
  // String targets give the braced text; other targets go through QVariant's own conversion of the
  // GUID. A source that is no GUID variant is converted by QVariant.
  static QVariant CastTo(const QVariant& source, QMetaType target);
  // The 16 bytes in memory order as unsigned bytes: -1, 0 or 1. Raises EInvalidOperation unless both
  // operands are GUID variants.
  static int Compare(const QVariant& left, const QVariant& right);
};

QString GUIDToString(const QUuid& value);
// Only the braced 38-character form; raises EConvertError otherwise.
QUuid StringToGUID(const QString& text);
