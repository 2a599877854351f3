#pragma once
// Bytes as text: hexadecimal, SQL blob literals (x'0A1B'), key texts as bytes; and the SQL literal of a
// field's value for the script writer.

#include "DB.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <string>

// 0-15 for 0-9, A-F, a-f; anything else raises "Conversion error hex to string".
int HexDigitValue(QChar c);
// The value of one hexadecimal digit, either letter case; -1 for any other character.
int TryHexDigitValue(QChar c);
quint8 HexPairToByte(QChar high, QChar low);
// Two digits per byte, either case; an odd length or a non-digit raises "Conversion error hex to string".
QByteArray HexToBytes(const QString& text);
// Upper-case digits, no separators.
QString BytesToHex(const QByteArray& bytes);
// x'...' for one byte or more; X'' for none (never '', which is an empty text).
QString BlobLiteral(const QByteArray& bytes);
// The blob literal of the GUID's 16 bytes in memory order: the first group as a little-endian 32-bit
// number, the next two as little-endian 16-bit numbers, then the last eight bytes.
QString GuidBlobLiteral(const QUuid& guid);
// At least three characters, starting with x' or X' and ending with an apostrophe.
bool IsBlobLiteral(const QString& text);
// A blob literal the engine reads: between the apostrophes hex digits in pairs, nothing else. Text
// read from outside (a pasted or imported value) is bytes only in this form; x'zz' stays text.
bool IsHexBlobLiteral(QStringView text);
// A key text as bytes: a blob literal gives its decoded bytes; 'text' gives the UTF-8 of what stands
// between the apostrophes (as it stands); anything else its own UTF-8.
QByteArray TextToBytes(const QString& text);

// A double as decimal text that reads back to the same bits, through any reader that rounds to
// nearest and through the engine's own text-to-number conversion alike: the shortest text when it
// lies well inside the double's interval, else 17 significant digits; "." as decimal separator, ".0"
// added to a whole number so that it stays a real. Empty for NaN and the infinities. Below 1e-290 the
// engine itself may read a decimal text a unit off; FloatSQLLiteral has an exact form there.
std::string RoundTripFloatText(double value);
// The SQL literal of a double that the engine reads back to the same bits: RoundTripFloatText, an exact
// quotient below 1e-290, 9e999 and -9e999 for the infinities, null for NaN (the engine stores no NaN).
// Every double written into SQL text goes through here.
std::string FloatSQLLiteral(double value);

// The SQL literal of a field's current value, by the field's type: null, string literals, decimal
// numbers, floating numbers that read back as the same double, 1/0 for Booleans, blob literals, the
// fixed date-time texts. Date-time values are the date-time number (days since 1899-12-30 as a double)
// or a QDate/QTime/QDateTime. A GUID is written as the data set stores it: a QString value (the stored
// or displayed text) as a string literal, a QByteArray (stored blob) as its blob literal, a QUuid as
// GuidBlobLiteral. False with an empty text only for a value that has no SQL form (such as a list).
bool SQLLiteralOfValue(const QVariant& value, TFieldType fieldType, QString& text);
