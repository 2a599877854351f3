#pragma once
// The INSERT, UPDATE and DELETE that write a data set's row back to its table, the read-back after a
// post, and the INSERT that copies the rows of any data set into a table (paste, transfer, repair).
// The statements run on the connection through its public operations; what they bind comes from the
// data set's fields and record buffers, which are the data sets' own.
//
//   TSQLiteRowEditor(db).PerformUpdate(dataSet, table);   // the row as edited, matched exactly once

#include "Data.QualifiedName.h"

#include <QString>
#include <QStringList>
#include <functional>

class IDroqDataSet;
class TDataSet;
class TDLDataSet;
class TDLSQLiteDatabase;
class TField;
class TParam;
class TParams;

class TSQLiteRowEditor {
public:
  explicit TSQLiteRowEditor(TDLSQLiteDatabase* Database) : FDatabase(Database) {}

  // TableName is SQL text; the TQualifiedName forms take it parsed (a data set parses its table once).
  void PerformInsert(TDLDataSet* DataSet, const QString& TableName);
  void PerformInsert(TDLDataSet* DataSet, const TQualifiedName& Table);
  // Both change exactly one row: none found raises "Row changed or deleted elsewhere.", several are
  // refused before anything changes.
  void PerformUpdate(TDLDataSet* DataSet, const QString& TableName);
  void PerformUpdate(TDLDataSet* DataSet, const TQualifiedName& Table);
  void PerformDelete(TDLDataSet* DataSet, const QString& TableName);
  void PerformDelete(TDLDataSet* DataSet, const TQualifiedName& Table);
  // Reads the current row back from the table; false when the table no longer has it.
  bool RefreshCurrentRecord(TDLDataSet* DataSet, const QString& TableName);
  bool RefreshCurrentRecord(TDLDataSet* DataSet, const TQualifiedName& Table);
  // "where [id] = ? and [code] is ?" for the current row's key; empty without a key.
  QString GetKeyWhereClause(TDLDataSet* DataSet);
  void InsertCurrentRecord(TDLDataSet* DataSet, const QString& TableName, bool InsertNulls);
  void InsertCurrentRecord(TDLDataSet* DataSet, const TQualifiedName& Table, bool InsertNulls);
  // The values InsertCurrentRecord writes for the current record, one parameter per column in field
  // order, and the columns' quoted names when asked for: a caller inserting many records prepares
  // the INSERT once and binds each record's values.
  void CurrentRecordInsertValues(TDLDataSet* DataSet, bool InsertNulls, TParams& Params,
                                 QStringList* Columns = nullptr);
  void InsertCurrentRecord(TDataSet* DataSet, const QString& TableName);
  void InsertCurrentRecord(IDroqDataSet* DataSet, const QString& TableName, bool InsertNulls);
  // Every row from the first; the first error stops, rows inserted before it stay.
  void InsertDataSet(TDLDataSet* DataSet, const QString& TableName, bool InsertNulls);
  // One row per call of NextRecord, which fills the data set's active record and answers false when
  // none is left: every writable data field, a field without a value as NULL (InsertCurrentRecord
  // with InsertNulls), through one statement prepared once. An engine error stops at that row.
  void InsertRecords(TDLDataSet* DataSet, const TQualifiedName& Table, const std::function<bool()>& NextRecord);

private:
  TDLSQLiteDatabase* FDatabase;
};

// The parameter an INSERT of a record binds for one field: the field's current value, date-times and
// GUIDs in the configured storage forms. For a writer that binds most of a row itself and takes
// only the converted values from here.
void MakeFieldValueParam(TDataSet* DataSet, TField* Field, TParam& Param);
