#pragma once
// Typed values typed by the user: a small literal language in which NULL, text, blobs and numbers come
// out with the right type. Used for "Set Cells To Value" and for the values of statement parameters
// (prompts and ".set param"), so that a value the user types is always bound, never pasted into SQL.
//
//   NULL (any case)        null
//   'it''s'                the text it's (SQL quoting: a doubled quote inside stands for one)
//   x'0A1B', X''           the bytes 0A 1B, no bytes
//   007, 0x1F              the text as typed (a leading zero keeps codes as text)
//   12, -5                 a 32-bit integer; beyond it a 64-bit one, exact
//   0.5, 1e3, .5           a double; also with the user's decimal separator (1,5 where it is a comma)
//   anything else          the text as typed ($10, 12abc, inf)

#include "FormatSettings.h"

#include <QString>
#include <QVariant>

class TParam;

// The value of Text: a null variant that is valid (so "bound to NULL" is told apart from "no value"),
// QString, QByteArray, int, qint64 or double. A blob literal whose digits are no hexadecimal pairs
// raises "Conversion error hex to string". Format supplies the user's decimal separator; numbers in
// the C syntax (a point) are read whatever it is.
QVariant ParseSQLLiteral(const QString& Text, const TFormatSettings& Format);
// With the decimal separator of the user's locale (QLocale()).
QVariant ParseSQLLiteral(const QString& Text);

// At least two characters, the first "0" and the second neither a point nor Format's decimal separator.
bool HasLeadingZero(const QString& Text, const TFormatSettings& Format);
bool HasLeadingZero(const QString& Text);

// Sets Param to the value of Text: integers as 64-bit integers, reals as doubles, blobs as blobs, text
// as wide text, NULL as a null that counts as bound.
void ParseParamValueText(const QString& Text, TParam& Param, const TFormatSettings& Format);
void ParseParamValueText(const QString& Text, TParam& Param);

// The value a parameter holds when it was given NULL: valid, and null.
QVariant BoundNull();
