#pragma once
// The date, date-time and time fields of every data set. They show and take values in the fixed text
// forms ("yyyy-mm-dd", "hh:nn:ss.zzz", both with a blank between), whatever the user's locale, so that
// what is shown can be typed back; a number typed into one is a Julian day.

#include "DataSet.h"

class TDLDateTimeField : public TDateTimeField {
public:
  // Empty for a null value; display and edit text are the same.
  QString FieldText(bool displayText) override;
  // An empty text stores null; a text that is no value of the field's kind (TryTextToFieldDateTime)
  // raises EConvertError naming the column, and the value stays.
  void SetAsString(const QString& value) override;
  // A text is read as SetAsString reads it (set cells give their value so); any other value as the
  // base field takes it.
  void SetAsVariant(const QVariant& value) override;
};

class TDLDateField : public TDLDateTimeField {
public:
  TDLDateField();
};

class TDLTimeField : public TDLDateTimeField {
public:
  TDLTimeField();
};

// Reads a date, time or date-and-time typed or pasted for a field of Type (ftDate, ftTime, ftDateTime)
// by TryTextToDateTime, a number as a Julian day. The text must name what the field keeps, so that
// nothing is dropped and nothing is made up: a date holds a date with no time of day (or midnight), a
// time a time of day alone, a date and time a date with or without a time. A time keeps its time of
// day only.
bool TryTextToFieldDateTime(TFieldType Type, const QString& Text, double& Value);
// The refusal of a text that TryTextToFieldDateTime does not read, naming the column.
QString InvalidDateTimeMessage(TFieldType Type, const QString& Text, const QString& Column);

// Makes these the default field classes of date-time, date and time columns for every data set.
void InitDateTimeFieldClasses();
