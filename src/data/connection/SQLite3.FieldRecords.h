#pragma once
// What the connection answers about a table's columns and indexes, and the field definitions it makes
// from a prepared statement's result columns.

#include "DB.IndexDefs.h"
#include "DB.h"
#include "FieldDef.h"

#include <QList>
#include <QString>

// One column of a table or of a statement's result.
struct TFieldRecord {
  QString FieldName;
  // The result column's name as the engine reports it, before it was made unique.
  QString OriginalFieldName;
  // The declared type as written: DECIMAL(10,2).
  QString FullSQLType;
  // The declared type's name part: DECIMAL.
  QString SQLType;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  // -1 when the declared type has none.
  int Scale = -1;
  bool Required = false;
  QString DefaultValue;
  // A result column that is no column of the table read.
  bool Generated = false;
};
using TFieldRecordArray = QList<TFieldRecord>;

// The primary key (ixPrimary | ixUnique) or an index of a table. The primary key of a row-id alias
// column has no name; one backed by the engine's automatic index carries that index's name.
struct TIndexRecord {
  QString IndexName;
  TIndexOptions Options;
};
using TIndexRecordArray = QList<TIndexRecord>;

// The field definition of the SQL data sets: what the store needs, plus the SQL type texts.
struct TSQLiteFieldDef : TFieldDef {
  int Precision = 0;
  int Scale = -1;
  // A result column that is no column of the table: never written back.
  bool ReadOnly = false;
  QString FullSQLType;
  QString SQLType;
  QString DefaultValue;
  QString OriginalFieldName;
};
using TSQLiteFieldDefs = QList<TSQLiteFieldDef>;
