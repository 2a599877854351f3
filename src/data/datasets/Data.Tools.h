#pragma once
// Value arrays for locating records, and numbers read from text with thousand separators or in
// accounting form (the text import recognises numeric columns with them).

#include "FormatSettings.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

// The current value of the field of that name; raises the field-not-found error for an unknown name.
// A data set passes its field lookup.
using TFieldValueFunc = std::function<QVariant(const QString& fieldName)>;

// The values of the ";"-separated fields (quoted names allowed), in the list's order.
QVariantList GetFieldValues(const TFieldValueFunc& fieldValue, const QString& fieldNames);

// Null (an invalid QVariant): no values; a list (QVariantList or QStringList): its elements; anything
// else: a one-element array.
QVariantList VariantToArray(const QVariant& value);

// An optional sign, then decimal digits only; false on anything else and on overflow.
bool PlainTextToInt64(QStringView text, qint64& value);
// A whole number; when the plain form fails, a number grouped by the settings' thousand separator
// (groups of exactly three digits: 1,234,567) is read without the separators.
bool TryTextToInt64(const QString& text, qint64& value, const TFormatSettings& formatSettings);
// A floating number with the settings' decimal separator; failing that, the same with a correctly
// grouped integer part (1,234.5), or in parentheses as a negative number ((1,234.5) is -1234.5).
bool TryTextToFloat(const QString& text, double& value, const TFormatSettings& formatSettings);
