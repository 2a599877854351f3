#pragma once
// Rows of a statement into the window of an SQL data set's store. The connection steps the statement
// (TDLSQLiteDatabase::LoadRows) and hands each row of the window to the loader, which keeps every
// value with its storage class exactly as the engine hands it over. Large binary values of keyed rows
// are left out and read again one at a time when a field needs them (LoadField).

#include "FieldDef.h"
#include "SQLiteRowDataSet.h"

#include <QtGlobal>
#include <vector>

struct sqlite3_stmt;
class TDLSQLiteDatabase;
class TDLSQLiteRecData;
class TField;
class TSQLiteSQLHandle;

class TSQLiteRowLoader {
public:
  // Empties the data set's store and fills it with the rows Offset .. Offset + Limit - 1 of the
  // handle's prepared statement; rows the handle already stepped are not stepped again. Sets the data
  // set's LastRecNo, EofReached and Aborted as the rows go by.
  static void LoadRecords(ISQLiteRowDataSet* DataSet, TSQLiteSQLHandle* SQLHandle, qint64 Offset, qint64 Limit);
  // The full value of one field of the data set's current row, read again by the row's key.
  static void LoadField(ISQLiteRowDataSet* DataSet, TField* Field);
  // The current row of Statement appended to the data set's store.
  static void LoadRow(ISQLiteRowDataSet* DataSet, sqlite3_stmt* Statement, bool Full);
  // Steps the handle's prepared statement from its first row up to the last of Positions and hands
  // Visit the record of each position (ISQLiteRowDataSet::VisitRecordsAt); false when the statement
  // stopped or ended before the last position.
  static bool VisitRecords(ISQLiteRowDataSet* DataSet, TSQLiteSQLHandle* SQLHandle, const std::vector<int>& Positions,
                           const std::vector<int>& Slots, const ISQLiteRowDataSet::TRecordVisit& Visit);
  // Column of the current row of Statement into Field of RecData.
  static void LoadColumn(TDLSQLiteDatabase* Database, sqlite3_stmt* Statement, int Column, const TFieldDef& Field,
                         TDLSQLiteRecData* RecData, bool Full);
};
