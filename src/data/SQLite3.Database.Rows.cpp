// Rows of a prepared statement into the window of a data set's store. Each value is kept with its
// storage class exactly as the engine hands it over; large binary values of keyed rows are left out
// and read again one at a time when a field needs them.
#include "SQLite3.Database.h"

#include "Data.BufferedData.h"
#include "Data.QuoteTools.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.RowIdentity.h"
#include "SQLite3.SQLDataSet.h"
#include "Settings.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <QDateTime>

namespace {

// The store field of each result column (null for a column without field).
std::vector<const TFieldDef*> ColumnFields(TDLSQLDataSet* dataSet, int columnCount) {
  // Columns pair with field definitions by position; the definition's name then finds the store
  // field. The pointers lead into the store's own field list, so they hold only while that list is
  // not rebuilt.
  std::vector<const TFieldDef*> fields(std::size_t(columnCount), nullptr);
  TDLDataSetData* store = dataSet->Recs();
  const TFieldDefs& defs = dataSet->FieldDefs();
  for (int i = 0; i < columnCount && i < defs.size(); ++i) {
    const int index = store->GetFieldIndex(defs.at(i).Name);
    if (index >= 0)
      fields[std::size_t(i)] = &store->Fields().at(index);
  }
  return fields;
}

// A result without a key cannot read a value again: it keeps every value whole.
bool HasKey(TDLSQLDataSet* dataSet) {
  return !dataSet->InternalTableName().isEmpty() && !dataSet->KeyFieldNames().isEmpty();
}

} // namespace

// Steps the statement forward and keeps rows Offset to Offset + Limit - 1 in the emptied store.
// The handle remembers the position between calls: with 100 rows stepped, Offset 100 and Limit 50
// load rows 100 to 149. Nothing here rewinds, so the statement must not already be past Offset.
void TDLSQLiteDatabase::LoadRecords(TDLSQLDataSet* DataSet, TSQLiteSQLHandle* SQLHandle, qint64 Offset, qint64 Limit) {
  TDLDataSetData* store = DataSet->Recs();
  Assert(store != nullptr);
  store->Clear();
  const QString sql = SQLHandle->CurrentStatement();
  // Runs on every way out, the unprepared return and a raised error included.
  auto afterExecute = ScopeExit([this, &sql] {
    DoAfterExecute(sql);
    // Milliseconds since 1970 become days since 30 December 1899, which is 25569 days earlier:
    // noon UTC on 1 January 1970 gives 25569.5.
    FLastLockTime = QDateTime::currentMSecsSinceEpoch() / 86400000.0 + 25569.0;
  });
  if (!SQLHandle->Prepared())
    return;
  sqlite3_stmt* statement = SQLHandle->Statement();
  DoBeforeExecute(sql);
  const int columnCount = FSQLite3Driver->sqlite3_column_count(statement);
  const std::vector<const TFieldDef*> fields = ColumnFields(DataSet, columnCount);
  const bool full = !HasKey(DataSet);
  const TDLRecDataClass recDataClass = DataSet->RecDataClass();
  const qint64 end = Offset + Limit;
  while (SQLHandle->LastSteppedRecNo() < end) {
    const int result = FSQLite3Driver->sqlite3_step(statement);
    if (result == SQLITE_DONE) {
      DataSet->SetEofReached(true);
      break;
    }
    // The counter is a member and is not reset when a load starts, so steps of several short loads
    // add up to one progress call.
    if (++FStepCounter >= 100) {
      FStepCounter = 0;
      bool proceed = true;
      DoOnProgress(proceed);
      if (!proceed) {
        DataSet->SetAborted(true);
        break;
      }
    }
    // An interrupt ends the load as aborted, not as an error; rows already appended stay in the
    // store.
    if (result == SQLITE_INTERRUPT) {
      DataSet->SetAborted(true);
      break;
    }
    if (result != SQLITE_ROW) {
      // Misuse included: a window cut short is never passed off as the whole result.
      auto finalize = ScopeExit([SQLHandle] { SQLHandle->Finalize(); });
      CheckError(result, sql);
    }
    const qint64 rowNo = SQLHandle->LastSteppedRecNo();
    if (rowNo >= Offset) {
      std::unique_ptr<TDLRecData> record = store->CreateRecData(recDataClass);
      auto* row = static_cast<TDLSQLiteRecData*>(record.get());
      for (int i = 0; i < columnCount; ++i)
        if (const TFieldDef* field = fields[std::size_t(i)])
          LoadColumn(statement, i, *field, row, full);
      row->ClearModifiedFlag();
      store->Append(std::move(record));
    }
    // Rows before Offset are counted too, so the next call knows where the statement stands.
    SQLHandle->SetLastSteppedRecNo(rowNo + 1);
    // LastRecNo only grows here: reading row 9 raises it to 10, and a window read again leaves it
    // alone.
    if (DataSet->LastRecNo() < rowNo + 1)
      DataSet->SetLastRecNo(int(std::min<qint64>(rowNo + 1, INT_MAX)));
  }
}

// Appends the row the statement now stands on, without clearing the store; the caller must have
// stepped it to a row.
void TDLSQLiteDatabase::LoadRow(TDLSQLDataSet* DataSet, sqlite3_stmt* Statement, bool Full) {
  TDLDataSetData* store = DataSet->Recs();
  const int columnCount = FSQLite3Driver->sqlite3_column_count(Statement);
  const std::vector<const TFieldDef*> fields = ColumnFields(DataSet, columnCount);
  std::unique_ptr<TDLRecData> record = store->CreateRecData(DataSet->RecDataClass());
  auto* row = static_cast<TDLSQLiteRecData*>(record.get());
  for (int i = 0; i < columnCount; ++i)
    if (const TFieldDef* field = fields[std::size_t(i)])
      LoadColumn(Statement, i, *field, row, Full);
  row->ClearModifiedFlag();
  store->Append(std::move(record));
}

void TDLSQLiteDatabase::LoadColumn(sqlite3_stmt* Statement, int Column, const TFieldDef& Field,
                                   TDLSQLiteRecData* RecData, bool Full) {
  // The type is asked before the value is read, because SQLite leaves it undefined after a
  // conversion.
  const int type = FSQLite3Driver->sqlite3_column_type(Statement, Column);
  RecData->SetStorageClass(Field, type);
  switch (type) {
  case SQLITE_INTEGER: {
    const qint64 value = FSQLite3Driver->sqlite3_column_int64(Statement, Column);
    RecData->SetData(Field, &value, 8);
    break;
  }
  case SQLITE_FLOAT: {
    const double value = FSQLite3Driver->sqlite3_column_double(Statement, Column);
    RecData->SetData(Field, &value, 8);
    break;
  }
  case SQLITE_TEXT: {
    const void* text = FSQLite3Driver->sqlite3_column_text16(Statement, Column);
    // The length is asked after the UTF-16 text was fetched, so it counts bytes of that form:
    // "abc" gives 6.
    RecData->SetData(Field, text, FSQLite3Driver->sqlite3_column_bytes16(Statement, Column));
    break;
  }
  case SQLITE_BLOB: {
    const int size = FSQLite3Driver->sqlite3_column_bytes(Statement, Column);
    // An empty blob ends up without data, like a null, and only the storage class set above tells
    // them apart. It is marked full because there is nothing left to read.
    if (!Full && size == 0) {
      RecData->SetData(Field, nullptr, 0);
      RecData->SetHasData(Field, false);
      RecData->SetFullData(Field, true);
      return;
    }
    // A 200-byte value is loaded for any field type. One of 300 bytes is loaded for a GUID field,
    // or for a blob or graphic field if DefaultMaxBlobSize allows it, and is otherwise left out.
    const bool load = Full || Field.DataType == ftGuid || size < 256 ||
                      ((Field.DataType == ftBlob || Field.DataType == ftGraphic) && size <= DefaultMaxBlobSize);
    if (load) {
      RecData->SetData(Field, FSQLite3Driver->sqlite3_column_blob(Statement, Column), size);
    } else {
      // The value is left out but still gets the has-data mark below; together with the cleared
      // full mark this shows that a value exists and has yet to be read.
      RecData->SetData(Field, nullptr, 0);
      RecData->SetFullData(Field, false);
    }
    break;
  }
  default:
    RecData->SetData(Field, nullptr, 0);
    RecData->SetHasData(Field, false);
    return;
  }
  RecData->SetHasData(Field, true);
}

// Reads one value of the active row again, selecting it by key from its source table, and puts it
// into the same record. Without an active row, a known source column or a key clause it returns
// quietly and changes nothing.
void TDLSQLiteDatabase::LoadField(TDLSQLDataSet* DataSet, TField* Field) {
  CheckConnected();
  auto* row = static_cast<TDLSQLiteRecData*>(DataSet->GetActiveRecData());
  if (!row)
    return;
  const TFieldInfoRec* info = nullptr;
  for (const TFieldInfoRec& rec : DataSet->FieldInfoRecs())
    if (rec.FinalName.compare(Field->FieldName(), Qt::CaseInsensitive) == 0) {
      info = &rec;
      break;
    }
  if (!info || info->TableIndex < 0 || info->TableIndex >= int(DataSet->TableInfoRecs().size()) ||
      info->FieldName.isEmpty())
    return;
  const QString where = GetKeyWhereClause(DataSet);
  if (where.isEmpty())
    return;
  const TTableInfoRec& table = DataSet->TableInfoRecs()[std::size_t(info->TableIndex)];
  const QString sql =
      QStringLiteral("select %1 from %2 %3")
          .arg(QuoteRawIdentifier(info->FieldName), QuoteQualifiedName(table.DatabaseName, table.TableName), where);
  TParams params;
  QStringList keys;
  SplitIdentifierList(DataSet->KeyFieldNames(), keys, u';');
  // Parameters are added in the order of KeyFieldNames, which the where clause has to match. Old
  // values are used because an edited key is not yet in the database.
  for (const QString& key : keys) {
    SQLiteRowIdentity::SetStoredValueParam(params.Add(), DataSet->GetActualOldValue(DataSet->FieldByName(key)));
  }
  TSQLiteSQLHandle handle(sql, this);
  Prepare(&handle);
  BindParams(&handle, &params);
  const int result = CheckError(FSQLite3Driver->sqlite3_step(handle.Statement()), sql, &params);
  // If the key no longer finds a row, the record stays as it was and no event is sent.
  if (result == SQLITE_ROW) {
    // Full is true here, otherwise the size limit would leave the value out again.
    LoadColumn(handle.Statement(), 0, Field->Def(), row, true);
    DataSet->DataEvent(deFieldChange, qintptr(Field));
  }
}
