#pragma once
// The data layer's error class: a message plus an ordered list of named text parameters (the
// engine's result code, the database, the failing statement ...), added while the error travels up.

#include "SysUtils.h"

#include <QString>
#include <QStringList>

class ECustomException : public Exception {
public:
  explicit ECustomException(const QString& Msg) : Exception(Msg) {}

  // The value of the parameter named Name, letter case aside; empty when there is none.
  QString GetParam(const QString& Name) const;
  // Replaces the value of a parameter in place, or appends the pair when the name is new.
  void SetParam(const QString& Name, const QString& Value);
  // Appends one line Name=Value per parameter, in parameter order.
  void AddDataFields(QStringList& DataFields) const;

  // Set by the raiser when the object that failed cannot be used afterwards.
  bool FIsFatal = false;

private:
  int IndexOfParam(const QString& Name) const;

  // Parallel lists: same count, a name at most once.
  QStringList FNames;
  QStringList FValues;
};
