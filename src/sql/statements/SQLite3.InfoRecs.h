#pragma once
// What is known of the result columns and source tables of a SELECT. The statement analysis fills the
// names; the SQLite connection completes the rest and reads them.

#include "DB.h"
#include "Data.QualifiedName.h"

#include <QString>
#include <vector>

struct TFieldInfoRec {
  // Index into the table records; -1 when the column's table is unknown.
  int TableIndex = 0;
  // The source column name, unquoted.
  QString FieldName;
  QString OriginalFieldName;
  // The AS alias, unquoted.
  QString FieldAlias;
  QString FinalName;
  QString DeclaredType;
  TFieldType DataType = ftUnknown;
  bool Hidden = false;
  bool Generated = false;
};

struct TTableInfoRec {
  // Schema, table and alias, each quoted only where needed; the alias is empty when none was written.
  QString DatabaseName;
  QString TableName;
  QString TableAlias;
  // The schema (empty when none was written) and the table as raw names, parsed once from the
  // statement: what the schema questions, the edit statements and the reads of single values take.
  TQualifiedName Table;
  int RowIDIndex = 0;
  QString RowIDField;
  QString KeyFieldNames;
  QString OriginKeyFieldNames;
};

using TFieldInfoRecs = std::vector<TFieldInfoRec>;
using TTableInfoRecs = std::vector<TTableInfoRec>;

// Appends one empty record and answers its index.
int AddFieldInfoRec(TFieldInfoRecs& recs);
