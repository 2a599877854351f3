/*
 * Keeps an error's named parameters in two parallel lists, where reading or setting a value first
 * looks its name up by a linear search.
 */
#include "System.Exceptions.h"

int ECustomException::IndexOfParam(const QString& Name) const {
  for (int i = 0; i < FNames.size(); ++i)
    if (QString::compare(FNames.at(i), Name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString ECustomException::GetParam(const QString& Name) const {
  const int index = IndexOfParam(Name);
  return index < 0 ? QString() : FValues.at(index);
}

void ECustomException::SetParam(const QString& Name, const QString& Value) {
  const int index = IndexOfParam(Name);
  // A known name keeps its position, so the order AddDataFields prints does not change when a
  // value is replaced.
  if (index >= 0) {
    FValues[index] = Value;
    return;
  }
  FNames.append(Name);
  FValues.append(Value);
}

void ECustomException::AddDataFields(QStringList& DataFields) const {
  for (int i = 0; i < FNames.size(); ++i)
    DataFields.append(FNames.at(i) + QLatin1Char('=') + FValues.at(i));
}
