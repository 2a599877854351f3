#pragma once
// Index options and index definitions of the data-set framework. A table data set keeps its table's
// indexes as a small list of definitions: a name, the options and the key fields joined by ";".

#include <QFlags>
#include <QList>
#include <QString>

enum TIndexOption : unsigned {
  ixPrimary = 0x01,
  ixUnique = 0x02,
  ixDescending = 0x04,
  ixCaseInsensitive = 0x08,
  ixExpression = 0x10,
  ixNonMaintained = 0x20
};
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

struct TIndexDef {
  // Empty for the primary key of a row-id alias column.
  QString Name;
  TIndexOptions Options;
  // Column names joined by ";", in key order.
  QString Fields;
};
using TIndexDefs = QList<TIndexDef>;
