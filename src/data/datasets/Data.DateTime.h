#pragma once
// The date, date-time and time fields of every data set. They show and take values in the fixed text
// forms ("yyyy-mm-dd", "hh:nn:ss.zzz", both with a blank between), whatever the user's locale, so that
// what is shown can be typed back; a number typed into one is a Julian day.

#include "DataSet.h"

class TDLDateTimeField : public TDateTimeField {
public:
  // Empty for a null value; display and edit text are the same.
  QString FieldText(bool displayText) override;
  // An empty text stores null; a text that holds no date-time raises EConvertError and the value stays.
  void SetAsString(const QString& value) override;
};

class TDLDateField : public TDLDateTimeField {
public:
  TDLDateField();
};

class TDLTimeField : public TDLDateTimeField {
public:
  TDLTimeField();
};

// Makes these the default field classes of date-time, date and time columns for every data set.
void InitDateTimeFieldClasses();
