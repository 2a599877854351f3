#include "Data.DateTime.h"

#include "SQLite3.DataTypes.Storage.h"

#include <cmath>

QString TDLDateTimeField::FieldText(bool /*displayText*/) {
  if (IsNull())
    return QString();
  const double value = GetAsDateTime();
  switch (DataType()) {
  case ftDate:
    return DateToText(value);
  case ftTime:
    return TimeToText(value);
  default:
    return DateTimeToText(value);
  }
}

void TDLDateTimeField::SetAsString(const QString& value) {
  if (value.isEmpty()) {
    Clear();
    return;
  }
  double dateTime;
  if (!TryTextToDateTime(value, ntJulianDay, dateTime))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(value));
  // A date field keeps the day alone: a time of day would be lost without a word.
  if (DataType() == ftDate && dateTime != std::trunc(dateTime))
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(value));
  SetAsDateTime(dateTime);
}

TDLDateField::TDLDateField() { SetDataType(ftDate); }

TDLTimeField::TDLTimeField() { SetDataType(ftTime); }

void InitDateTimeFieldClasses() {
  SetDefaultFieldClass(ftDateTime, &CreateFieldOf<TDLDateTimeField>);
  SetDefaultFieldClass(ftDate, &CreateFieldOf<TDLDateField>);
  SetDefaultFieldClass(ftTime, &CreateFieldOf<TDLTimeField>);
}
