#pragma once
// The INSERT, UPDATE and DELETE that write a data set's row back to its table, the read-back after a
// post, and the INSERT that copies the rows of any data set into a table (paste, transfer, repair).
// The statements run on the connection through its public operations; what they bind comes from the
// data set's fields and record buffers, which are the data sets' own.
//
//   TSQLiteRowEditor(db).PerformUpdate(dataSet, table);   // the row as edited, matched exactly once

#include "Data.QualifiedName.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class IDroqDataSet;
class TDataSet;
class TDLDataSet;
class ISQLiteRowDataSet;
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
  // GetKeyWhereClause; a row without a key cannot be written, and is refused.
  QString KeyWhereOrRefuse(TDLDataSet* DataSet);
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
  // StoredValue, when given, may answer the value of the field at FieldIndex (its place among the
  // data set's fields) for the row itself (true; an invalid variant is NULL), in the form the record
  // would store it: a caller that holds the value as a number, text or bytes saves writing it into
  // the record and reading it back.
  // Columns, when not empty, names the fields (by index) the rows fill: the other columns are left
  // out of the statement, so that their defaults apply.
  using TStoredValue = std::function<bool(int FieldIndex, QVariant& Value)>;
  void InsertRecords(TDLDataSet* DataSet, const TQualifiedName& Table, const std::function<bool()>& NextRecord,
                     const TStoredValue& StoredValue = {}, const std::vector<int>& Columns = {});
  // Writes Value (invalid or null: NULL) into the named fields of every record the bookmarks name, as
  // editing and posting each record would: the value is converted by the fields once, on the first
  // record, so a value a field refuses fails there; each row is matched by its key and the values
  // read with it, exactly once ("Row changed or deleted elsewhere." when it is gone), through one
  // UPDATE prepared once per shape of condition; the data set is refreshed once at the end. The first
  // failure stops; the rows written before it stay for the caller to undo. Answers false, having
  // written nothing, when the records cannot be written this way (no key, a field that is not a
  // writable table column, text into a column declared without a type, another connection).
  bool UpdateRecords(ISQLiteRowDataSet* DataSet, const QList<QByteArray>& Bookmarks, const QStringList& FieldNames,
                     const QVariant& Value);

private:
  TDLSQLiteDatabase* FDatabase;
};

// The parameter an INSERT of a record binds for one field: the field's current value, date-times and
// GUIDs in the configured storage forms. For a writer that binds most of a row itself and takes
// only the converted values from here.
void MakeFieldValueParam(TDataSet* DataSet, TField* Field, TParam& Param);
