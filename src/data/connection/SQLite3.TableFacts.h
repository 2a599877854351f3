#pragma once
// What one table data set needs to know of its table, handed out whole by the connection's schema
// snapshot, read once per schema version. The SELECT a table data set runs is built from these facts
// alone (SQLite3.TableSelect.h), so building it needs no engine.

#include "DB.IndexDefs.h"
#include "Data.QualifiedName.h"

#include <QList>
#include <QStringList>

struct TTableFacts {
  // As found in the schema table: the schema is the one that holds it ("main", "temp" or an alias).
  TQualifiedName Table;
  bool Exists = false;
  bool IsView = false;
  bool IsVirtual = false;
  bool WithoutRowID = false;
  bool Strict = false;
  // Stored columns in table order (hidden columns of virtual tables excluded).
  QStringList Columns;
  // The columns "select *" reads, in table order: Columns and the generated columns.
  QStringList SelectColumns;
  // The row-id names the SELECT adds in front of the columns ("rowid", or "_rowid_"/"oid" when a
  // column takes "rowid"); empty for WITHOUT ROWID tables, virtual tables (their stored SQL is no
  // CREATE TABLE), views and tables where every alias is a column name.
  QStringList RowIDs;
  // Primary-key columns in key order.
  QStringList PrimaryKey;
  // The column that is the row id under another name (a rowid table's one-column key declared INTEGER,
  // not descending); empty when none.
  QString RowIDAlias;
  TIndexDefs Indexes;
  // The columns of each entry of Indexes, as a list: a column name may hold the ";" that joins
  // TIndexDef::Fields. An expression's column is an empty name.
  QList<QStringList> IndexColumns;
};
