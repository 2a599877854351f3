#pragma once
// What the row loader and the row editor need of the data set whose rows they read into its store
// and write back to its table, beyond what every data set has. The SQL data set answers it; the
// loader and the editor know the data set only through this and its TDLDataSet side.

#include "Data.QualifiedName.h"
#include "SQLite3.InfoRecs.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class TDLDataSet;
class TDLSQLiteDatabase;
class TDLSQLiteRecData;
class TField;

class ISQLiteRowDataSet {
public:
  virtual ~ISQLiteRowDataSet() = default;

  // The data set as every data set is: its fields, store, current record, state and events.
  virtual TDLDataSet* RowsDataSet() = 0;
  virtual TDLSQLiteDatabase* Database() const = 0;
  // The single table (or view) the rows are written back to; empty when they cannot be.
  virtual const TQualifiedName& InternalTableName() const = 0;
  // The column analysis: per result column where it comes from, per source table its identity.
  virtual const TFieldInfoRecs& FieldInfoRecs() const = 0;
  virtual const TTableInfoRecs& TableInfoRecs() const = 0;
  // The source column of a field ("" for a computed one), and the type its column declares.
  virtual QString FieldOrigin(const TField* field) const = 0;
  virtual QString GetDeclaredType(TField* field) const = 0;
  // An INSERT names the fields without a value too, as NULL.
  virtual bool InsertNulls() const = 0;
  // The stored value of the current row, and of the row as stored before the current edit, by their
  // storage class; whether the latter is held in full.
  virtual QVariant GetActualValue(TField* field) = 0;
  virtual QVariant GetActualOldValue(TField* field) = 0;
  virtual bool OldValueHeld(TField* field) = 0;
  // GetActualOldValue as the row is matched by: a text the engine stores in other bytes than its
  // UTF-16 form gives back comes as a TStoredUtf8 of those bytes.
  virtual QVariant GetOldIdentityValue(TField* field) = 0;
  // The window's bookkeeping as the rows go by.
  virtual int LastRecNo() const = 0;
  virtual void SetLastRecNo(int value) = 0;
  virtual void SetEofReached(bool value) = 0;
  virtual void SetAborted(bool value) = 0;
  // The records at Positions (ascending from 0, a position may repeat) of the result as it reads
  // now, each handed to Visit as a record of the store's row class with only the fields at Slots
  // (store slots) filled, read as a window reads them; the statement the windows step is run once
  // from its first row, the store is not touched. False when the result cannot be read again so (a
  // stopped result, a filter of the data set's own), or it stopped or ended before the last position.
  using TRecordVisit = std::function<void(int Position, TDLSQLiteRecData& Record)>;
  virtual bool VisitRecordsAt(const std::vector<int>& Positions, const std::vector<int>& Slots,
                              const TRecordVisit& Visit) = 0;
};
