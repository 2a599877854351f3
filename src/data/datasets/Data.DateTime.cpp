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
  if (!TryTextToFieldDateTime(DataType(), value, dateTime))
    throw EConvertError(InvalidDateTimeMessage(DataType(), value, DisplayName()));
  SetAsDateTime(dateTime);
}

void TDLDateTimeField::SetAsVariant(const QVariant& value) {
  if (value.typeId() == QMetaType::QString)
    SetAsString(value.toString());
  else
    TDateTimeField::SetAsVariant(value);
}

namespace {

// The reader takes a time of day alone only in these shapes: "T" first, or two digits and ":".
bool TimeOfDayAlone(const QString& text) {
  const QString s = text.trimmed();
  if (s.startsWith(u'T') || s.startsWith(u't'))
    return true;
  return s.size() >= 3 && s[0].isDigit() && s[1].isDigit() && s[2] == u':';
}

} // namespace

bool TryTextToFieldDateTime(TFieldType Type, const QString& Text, double& Value) {
  // A number names a date whatever its size: one beyond 0001 .. 9999 is none.
  if (!TryTextToDateTime(Text, ntJulianDay, Value) || !IsValidDateTime(Value))
    return false;
  const bool timeAlone = TimeOfDayAlone(Text);
  switch (Type) {
  case ftDate:
    return !timeAlone && Value == std::trunc(Value);
  case ftTime:
    if (!timeAlone)
      return false;
    // The reader puts a time alone on a day of its own (the ISO form on 1970-01-01): the time of day.
    Value = std::fabs(Value - std::trunc(Value));
    return true;
  default:
    return !timeAlone;
  }
}

QString InvalidDateTimeMessage(TFieldType Type, const QString& Text, const QString& Column) {
  const QString kind = Type == ftDate   ? QStringLiteral("date")
                       : Type == ftTime ? QStringLiteral("time")
                                        : QStringLiteral("date and time");
  return QStringLiteral("'%1' is not a valid %2 for column %3").arg(Text, kind, Column);
}

TDLDateField::TDLDateField() { SetDataType(ftDate); }

TDLTimeField::TDLTimeField() { SetDataType(ftTime); }

void InitDateTimeFieldClasses() {
  SetDefaultFieldClass(ftDateTime, &CreateFieldOf<TDLDateTimeField>);
  SetDefaultFieldClass(ftDate, &CreateFieldOf<TDLDateField>);
  SetDefaultFieldClass(ftTime, &CreateFieldOf<TDLTimeField>);
}
