#pragma once
// What a record store needs to know of a field of its data set. Kept apart from the store so that
// the connection can describe result columns without knowing the data sets.

#include "DB.h"

#include <QList>
#include <QString>

struct TFieldDef {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
};
using TFieldDefs = QList<TFieldDef>;
