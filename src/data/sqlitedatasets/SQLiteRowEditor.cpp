// The INSERT, UPDATE and DELETE that write a data set's row back to its table, and the read-back
// after a post. Every name goes into the SQL raw-quoted and every value as a bound parameter; an
// UPDATE or DELETE is run only when its key and the old values read with the row find exactly one row.
#include "SQLiteRowEditor.h"

#include "Data.BufferedData.h"
#include "Data.Conversions.h"
#include "DLDataSet.h"
#include "Data.QuoteTools.h"
#include "DbCommon.Intf.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Database.h"
#include "SQLite3.RowIdentity.h"
#include "SQLiteRowDataSet.h"
#include "SQLiteRowLoader.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <QLocale>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace SQLiteRowIdentity {

void SetStoredValueParam(TParam& param, const QVariant& value) {
  if (value.canConvert<TStoredUtf8>() && value.metaType() == QMetaType::fromType<TStoredUtf8>()) {
    param.SetDataType(ftBlob);
    param.SetValue(value.value<TStoredUtf8>().Bytes);
    return;
  }
  switch (value.typeId()) {
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::UChar:
    param.SetDataType(ftLargeint);
    break;
  case QMetaType::Double:
  case QMetaType::Float:
    param.SetDataType(ftFloat);
    break;
  case QMetaType::QByteArray:
    param.SetDataType(ftBlob);
    break;
  default:
    param.SetDataType(ftWideString);
    break;
  }
  if (value.isValid() && !value.isNull())
    param.SetValue(value);
  else
    param.Clear();
}

QString StoredValueMark(const QVariant& value) {
  return value.metaType() == QMetaType::fromType<TStoredUtf8>() ? QStringLiteral("cast(? as text)")
                                                                 : QStringLiteral("?");
}

} // namespace SQLiteRowIdentity

namespace {

ISQLiteRowDataSet* AsSQLDataSet(TDataSet* dataSet) { return dynamic_cast<ISQLiteRowDataSet*>(dataSet); }

// The column of a field in generated SQL: its source column in an SQL data set, else its name.
QString ColumnName(TDataSet* dataSet, TField* field) {
  if (ISQLiteRowDataSet* sql = AsSQLDataSet(dataSet)) {
    const QString origin = sql->FieldOrigin(field);
    if (!origin.isEmpty())
      return origin;
  }
  return field->FieldName();
}

// Date-times and GUIDs of other data sets in the configured storage forms.
void ConvertStorageForm(TField* field, TParam& param) {
  if (param.IsNull())
    return;
  switch (field->DataType()) {
  case ftGuid: {
    const QVariant value = param.Value();
    QUuid guid;
    if (value.typeId() == QMetaType::QByteArray)
      guid = value.toByteArray().size() == 16 ? BytesToGUID(value.toByteArray()) : QUuid();
    else if (value.canConvert<QUuid>() && value.typeId() == QMetaType::QUuid)
      guid = value.value<QUuid>();
    else
      guid = StringToGUID(value.toString());
    switch (DefaultGuidType) {
    case gtBlob:
      param.SetAsBlob(GUIDToBytes(guid));
      break;
    case gtText:
      param.SetAsString(guid.toString(QUuid::WithoutBraces).toUpper());
      param.SetDataType(ftString);
      break;
    case gtTextWithBraces:
      param.SetAsString(guid.toString(QUuid::WithBraces).toUpper());
      param.SetDataType(ftString);
      break;
    }
    return;
  }
  case ftDate:
  case ftTime:
  case ftDateTime: {
    const double v = param.AsDateTime();
    const TFieldType type = field->DataType();
    switch (DefaultTimeType) {
    case ttTextISO8601:
      param.SetAsString(type == ftDate ? DateToText(v) : type == ftTime ? TimeToText(v) : DateTimeToIsoText(v));
      param.SetDataType(ftString);
      return;
    case ttText:
      param.SetAsString(type == ftDate ? DateToText(v) : type == ftTime ? TimeToText(v) : DateTimeToText(v));
      param.SetDataType(ftString);
      return;
    case ttNumeric:
      switch (DefaultNumTimeType) {
      case ntJulianDay:
        param.SetAsFloat(DateTimeToJulianDay(v));
        return;
      case ntBorland:
        param.SetAsFloat(v);
        return;
      case ntMicrosoftTicks:
        param.SetAsLargeInt(DateTimeToTicks(v));
        return;
      default:
        // Milli- and microseconds keep the fraction of the second that their unit can hold.
        param.SetAsLargeInt(DateTimeToUnixTime(v, DefaultNumTimeType));
        return;
      }
    }
    return;
  }
  default:
    return;
  }
}

// A parameter holding the field's current (or stored, before the edit) value; sql is the data set
// as an SQL data set, or null. A caller filling many rows casts once.
void MakeValueParam(ISQLiteRowDataSet* sql, TField* field, TParam& param, bool old) {
  if (sql) {
    SQLiteRowIdentity::SetStoredValueParam(param, old ? sql->GetOldIdentityValue(field) : sql->GetActualValue(field));
    return;
  }
  // A date-time goes over as its number: the variant would be a local QDateTime, which costs a time
  // zone look-up per value and has no form for a local time that a clock change skipped.
  auto* dateTime = dynamic_cast<TDateTimeField*>(field);
  if (dateTime && !old) {
    if (!field->IsNull())
      param.SetAsDateTime(dateTime->GetAsDateTime());
    param.SetDataType(field->DataType());
    ConvertStorageForm(field, param);
    return;
  }
  const QVariant value = old ? field->OldValue() : field->GetAsVariant();
  param.SetDataType(field->DataType());
  if (value.isValid() && !value.isNull())
    param.SetValue(value);
  ConvertStorageForm(field, param);
}

void MakeValueParam(TDataSet* dataSet, TField* field, TParam& param, bool old) {
  MakeValueParam(AsSQLDataSet(dataSet), field, param, old);
}

QStringList KeyItems(const QString& list) {
  QStringList items;
  SplitIdentifierList(list, items, u';');
  return items;
}

void AddKeyParams(TDLDataSet* dataSet, TParams& params, bool old) {
  for (const QString& key : KeyItems(dataSet->KeyFieldNames()))
    MakeValueParam(dataSet, dataSet->FieldByName(key), params.Add(), old);
}

// A column declared without a type stores a value as it is given. Text typed over a number is stored
// as a number when it reads as one: a whole number over a whole number stays one, anything else is a
// real, as a column of numeric affinity would take it (but a real never turns into a whole number).
// Any other text, and anything typed over text, stays text.
void KeepNumericStorage(TDataSet* dataSet, TField* field, TParam& param) {
  ISQLiteRowDataSet* sql = AsSQLDataSet(dataSet);
  if (!sql || param.IsNull() || sql->FieldOrigin(field).isEmpty() || !sql->GetDeclaredType(field).trimmed().isEmpty())
    return;
  const QVariant value = param.Value();
  if (value.typeId() != QMetaType::QString)
    return;
  const QString text = value.toString();
  if (text.isEmpty() || text != text.trimmed())
    return;
  const int oldType = sql->GetActualOldValue(field).typeId();
  const bool wasInteger = oldType == QMetaType::LongLong || oldType == QMetaType::Int;
  if (!wasInteger && oldType != QMetaType::Double)
    return;
  bool ok = false;
  if (wasInteger) {
    const qint64 number = QLocale::c().toLongLong(text, &ok);
    if (ok) {
      param.SetAsLargeInt(number);
      return;
    }
  }
  // A real stays real; a fraction typed over a whole number becomes one.
  const double number = QLocale::c().toDouble(text, &ok);
  if (ok && std::isfinite(number))
    param.SetAsFloat(number);
}

// The text of a field whose type the connection has no mapping for.
void ApplyTextRule(TDLSQLiteDatabase* db, TField* field, TParam& param, TFieldType type) {
  if (!db->SupportsDataType(type) && !param.IsNull() && (type == ftWideString || type == ftWideMemo))
    param.SetValue(field->AsWideString());
}

// A key names a row only until the row is deleted: the next row added may take the same rowid or
// key. Beside the key, a row of an SQL data set's table is matched on the old values of the other
// columns read with it, each value held in full (a large blob left out of the window, or a column not
// read back after an insert, cannot be matched and is left out). "is" matches NULL; the bound value
// takes the column's affinity as it would when stored, so a value the last post wrote matches what
// the engine made of it; the binary collation tells texts apart by every character.
// The key alone finds the row; the other columns only check it. A wide table has more columns than
// one statement may hold (each condition deepens the WHERE's expression tree by one level, and each
// value is a parameter): as many of them go in as the engine's limits leave room for, in field order,
// beside the parameters the statement already binds.
int IdentityConditionRoom(TDLSQLiteDatabase* db, int keyTerms, int paramsBefore) {
  // The engine's compiled-in defaults, for an engine that cannot be asked (the oldest still in use
  // allows 999 parameters).
  int depth = 1000;
  int variables = 999;
  TSQLite3Driver* d = db->GetSQLite3Driver();
  if (d && d->sqlite3_limit && db->Handle()) {
    depth = d->sqlite3_limit(db->Handle(), SQLITE_LIMIT_EXPR_DEPTH, -1);
    variables = d->sqlite3_limit(db->Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
  }
  // A depth of 0 is no limit. The WHERE's own key terms, the statement around it (the single-row
  // count nests it in a subquery) and the comparison under each AND take a few levels more.
  const int byDepth = depth <= 0 ? std::numeric_limits<int>::max() : depth - keyTerms - 16;
  return std::max(0, std::min(byDepth, variables - paramsBefore));
}

void AddIdentityConditions(TDLDataSet* dataSet, QString& where, TParams& params, int otherParams = 0) {
  ISQLiteRowDataSet* sql = AsSQLDataSet(dataSet);
  if (!sql || where.isEmpty())
    return;
  const QStringList keys = KeyItems(dataSet->KeyFieldNames());
  int room = IdentityConditionRoom(sql->Database(), int(keys.size()), params.Count() + otherParams);
  for (int i = 0; i < dataSet->FieldCount() && room > 0; ++i) {
    TField* field = dataSet->Fields(i);
    const QString origin = sql->FieldOrigin(field);
    if (field->FieldKind() != fkData || origin.isEmpty() || keys.contains(field->FieldName(), Qt::CaseInsensitive) ||
        !sql->OldValueHeld(field))
      continue;
    const QVariant value = sql->GetOldIdentityValue(field);
    where += QStringLiteral(" and ") + QuoteRawIdentifier(origin) + QStringLiteral(" is ") +
             SQLiteRowIdentity::StoredValueMark(value) + QStringLiteral(" collate binary");
    SQLiteRowIdentity::SetStoredValueParam(params.Add(), value);
    --room;
  }
}

} // namespace

void MakeFieldValueParam(TDataSet* DataSet, TField* Field, TParam& Param) {
  MakeValueParam(DataSet, Field, Param, false);
}

QString TSQLiteRowEditor::GetKeyWhereClause(TDLDataSet* DataSet) {
  TParams old;
  AddKeyParams(DataSet, old, true);
  const QStringList keys = KeyItems(DataSet->KeyFieldNames());
  const QStringList origins = KeyItems(DataSet->OriginKeyFieldNames());
  ISQLiteRowDataSet* sql = AsSQLDataSet(DataSet);
  QString where;
  for (int i = 0; i < origins.size(); ++i) {
    where += i == 0 ? QStringLiteral("where ") : QStringLiteral(" and ");
    where += QuoteRawIdentifier(origins.at(i));
    if (i < old.Count() && old[i].IsNull())
      where += QStringLiteral(" is ?");
    else if (sql && i < keys.size())
      where += QStringLiteral(" = ") +
               SQLiteRowIdentity::StoredValueMark(sql->GetOldIdentityValue(DataSet->FieldByName(keys.at(i))));
    else
      where += QStringLiteral(" = ?");
  }
  return where;
}

QString TSQLiteRowEditor::KeyWhereOrRefuse(TDLDataSet* DataSet) {
  QString where = GetKeyWhereClause(DataSet);
  if (where.isEmpty())
    throw Exception(QStringLiteral("Cannot update a read-only dataset"));
  return where;
}

namespace {

// Refuses to write unless the condition finds exactly one row: none means another user changed or
// deleted it; several (a view keyed by all its columns holding duplicates) would all be changed.
void ThrowUnlessSingleRow(qint64 count) {
  if (count == 0)
    throw EDatabaseError(QStringLiteral("Row changed or deleted elsewhere."));
  if (count > 1)
    throw EDatabaseError(
        QStringLiteral("The row cannot be told apart from another one with the same values: nothing was changed."));
}

QString SingleRowCheckSQL(const QString& table, const QString& where) {
  return QStringLiteral("select count(*) from (select 1 from %1 %2 limit 2)").arg(table, where);
}

void CheckSingleRowBy(TDLSQLiteDatabase* db, const QString& sql, const TParams& keyParams) {
  TSQLiteSQLHandle* handle = db->KeptSelect(sql);
  auto reset = ScopeExit([handle] { handle->Reset(); });
  db->BindParams(handle, &keyParams);
  TSQLite3Driver* d = db->GetSQLite3Driver();
  const int rc = db->CheckError(d->sqlite3_step(handle->Statement()), sql, &keyParams);
  ThrowUnlessSingleRow(rc == SQLITE_ROW ? d->sqlite3_column_int64(handle->Statement(), 0) : 0);
}

void CheckSingleRow(TDLSQLiteDatabase* db, const QString& table, const QString& where, const TParams& keyParams) {
  CheckSingleRowBy(db, SingleRowCheckSQL(table, where), keyParams);
}

// The values that find the current record's row by where (its old key, then the conditions beside the
// key that it gains here, numbered after otherParams values bound before them), once the engine found
// exactly that one row.
TParams FindCurrentRow(TDLSQLiteDatabase* db, TDLDataSet* dataSet, const QString& table, QString& where,
                       int otherParams = 0) {
  TParams rowParams;
  AddKeyParams(dataSet, rowParams, true);
  AddIdentityConditions(dataSet, where, rowParams, otherParams);
  CheckSingleRow(db, table, where, rowParams);
  return rowParams;
}

} // namespace

void TSQLiteRowEditor::PerformInsert(TDLDataSet* DataSet, const QString& TableName) {
  PerformInsert(DataSet, TQualifiedName::Parse(TableName));
}

void TSQLiteRowEditor::PerformInsert(TDLDataSet* DataSet, const TQualifiedName& Table) {
  ISQLiteRowDataSet* sql = AsSQLDataSet(DataSet);
  const bool insertNulls = sql ? sql->InsertNulls() : false;
  QStringList columns;
  TParams params;
  CurrentRecordInsertValues(DataSet, insertNulls, params, &columns);
  // A row left with no value at all is a row of the columns' defaults; a column that needs a value
  // makes the engine name it.
  if (columns.isEmpty())
    FDatabase->Execute(QStringLiteral("insert into %1 default values").arg(Table.Quoted()));
  else
    InsertCurrentRecord(DataSet, Table, insertNulls);
}

void TSQLiteRowEditor::PerformUpdate(TDLDataSet* DataSet, const QString& TableName) {
  PerformUpdate(DataSet, TQualifiedName::Parse(TableName));
}

void TSQLiteRowEditor::PerformUpdate(TDLDataSet* DataSet, const TQualifiedName& Table) {
  QString where = KeyWhereOrRefuse(DataSet);
  const QString table = Table.Quoted();
  TDLRecData* active = DataSet->GetActiveRecData();
  Assert(active != nullptr);
  TParams params;
  QStringList sets;
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    TField* field = DataSet->Fields(i);
    if (field->FieldKind() != fkData || !active->GetModified(field->Def()))
      continue;
    sets << QuoteRawIdentifier(ColumnName(DataSet, field)) + QStringLiteral(" = ?");
    TParam& param = params.Add();
    MakeValueParam(DataSet, field, param, false);
    KeepNumericStorage(DataSet, field, param);
    ApplyTextRule(FDatabase, field, param, field->DataType());
  }
  if (sets.isEmpty())
    return;
  const TParams rowParams = FindCurrentRow(FDatabase, DataSet, table, where, params.Count());
  for (int i = 0; i < rowParams.Count(); ++i)
    params.Add() = rowParams[i];
  FDatabase->Execute(QStringLiteral("update %1 set %2 %3").arg(table, sets.join(QStringLiteral(", ")), where), &params);
}

void TSQLiteRowEditor::PerformDelete(TDLDataSet* DataSet, const QString& TableName) {
  PerformDelete(DataSet, TQualifiedName::Parse(TableName));
}

void TSQLiteRowEditor::PerformDelete(TDLDataSet* DataSet, const TQualifiedName& Table) {
  QString where = KeyWhereOrRefuse(DataSet);
  const QString table = Table.Quoted();
  const TParams rowParams = FindCurrentRow(FDatabase, DataSet, table, where);
  FDatabase->Execute(QStringLiteral("delete from %1 %2").arg(table, where), &rowParams);
}

bool TSQLiteRowEditor::RefreshCurrentRecord(TDLDataSet* DataSet, const QString& TableName) {
  return RefreshCurrentRecord(DataSet, TQualifiedName::Parse(TableName));
}

bool TSQLiteRowEditor::RefreshCurrentRecord(TDLDataSet* DataSet, const TQualifiedName& Table) {
  ISQLiteRowDataSet* sqlDataSet = AsSQLDataSet(DataSet);
  QStringList columns;
  QList<TField*> fields;
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    TField* field = DataSet->Fields(i);
    if (field->FieldKind() != fkData || (sqlDataSet && sqlDataSet->FieldOrigin(field).isEmpty()))
      continue;
    columns << QuoteRawIdentifier(ColumnName(DataSet, field)) + u' ' + QuoteRawIdentifier(field->FieldName());
    fields << field;
  }
  if (columns.isEmpty())
    return true;
  const QStringList keys = KeyItems(DataSet->KeyFieldNames());
  const QStringList origins = KeyItems(DataSet->OriginKeyFieldNames());
  if (keys.isEmpty() || keys.size() != origins.size())
    return true;
  const QString table = Table.Quoted();
  TParams params;
  QString where;
  const bool rowIDKey =
      origins.size() == 1 && SQLiteRowIdentity::IsRowIDField(FDatabase, Table, QuoteRawIdentifier(origins.first()));
  if (DataSet->State() == dsInsert && rowIDKey) {
    const qint64 rowID = FDatabase->GetLastInsertRowID();
    where = QStringLiteral("where %1 = ?").arg(QuoteRawIdentifier(origins.first()));
    params.Add().SetAsLargeInt(rowID);
    // The new row's key is known before the row is read: a read that fails still leaves a record that
    // finds its row again.
    auto* row = dynamic_cast<TDLSQLiteRecData*>(DataSet->GetActiveRecData());
    const TFieldDef& key = DataSet->FieldByName(keys.first())->Def();
    if (row && !row->GetHasData(key))
      row->LoadValue(row->SlotOf(key), SQLITE_INTEGER, &rowID, int(sizeof rowID), rfHasData | rfFullData);
  } else {
    // The row as it is now: an edited key finds it by the new value, a key the engine gave in other
    // units than it stores by its stored bytes.
    auto* current = sqlDataSet ? dynamic_cast<TDLSQLiteRecData*>(DataSet->GetActiveRecData()) : nullptr;
    for (int i = 0; i < keys.size(); ++i) {
      TParam& param = params.Add();
      TField* key = DataSet->FieldByName(keys.at(i));
      QString mark = QStringLiteral("?");
      if (current) {
        const QVariant value = current->GetIdentityValue(key->Def());
        SQLiteRowIdentity::SetStoredValueParam(param, value);
        mark = SQLiteRowIdentity::StoredValueMark(value);
      } else {
        MakeValueParam(DataSet, key, param, false);
      }
      where += i == 0 ? QStringLiteral("where ") : QStringLiteral(" and ");
      where += QuoteRawIdentifier(origins.at(i)) + (param.IsNull() ? QStringLiteral(" is ?") : QStringLiteral(" = ") + mark);
    }
  }
  const QString sql = QStringLiteral("select %1 from %2 %3").arg(columns.join(QStringLiteral(", ")), table, where);
  TSQLiteSQLHandle* handle = FDatabase->KeptSelect(sql);
  auto reset = ScopeExit([handle] { handle->Reset(); });
  FDatabase->BindParams(handle, &params);
  if (FDatabase->CheckError(FDatabase->GetSQLite3Driver()->sqlite3_step(handle->Statement()), sql, &params) !=
      SQLITE_ROW)
    return false;
  auto* row = dynamic_cast<TDLSQLiteRecData*>(DataSet->GetActiveRecData());
  for (int i = 0; i < fields.size(); ++i) {
    if (row) {
      const bool modified = row->GetModified(fields.at(i)->Def());
      TSQLiteRowLoader::LoadColumn(FDatabase, handle->Statement(), i, fields.at(i)->Def(), row, true);
      row->SetModified(fields.at(i)->Def(), modified);
    }
  }
  return true;
}

void TSQLiteRowEditor::InsertCurrentRecord(TDLDataSet* DataSet, const QString& TableName, bool InsertNulls) {
  InsertCurrentRecord(DataSet, TQualifiedName::Parse(TableName), InsertNulls);
}

void TSQLiteRowEditor::InsertCurrentRecord(TDLDataSet* DataSet, const TQualifiedName& Table, bool InsertNulls) {
  QStringList columns;
  TParams params;
  CurrentRecordInsertValues(DataSet, InsertNulls, params, &columns);
  if (columns.isEmpty())
    throw Exception(QStringLiteral("Could not insert empty record"));
  QStringList marks;
  for (qsizetype i = 0; i < columns.size(); ++i)
    marks << QStringLiteral("?");
  FDatabase->Execute(QStringLiteral("insert into %1(%2) values(%3)")
                         .arg(Table.Quoted(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                     &params);
}

void TSQLiteRowEditor::CurrentRecordInsertValues(TDLDataSet* DataSet, bool InsertNulls, TParams& Params,
                                                 QStringList* Columns) {
  Params.Clear();
  if (Columns)
    Columns->clear();
  const bool editing = DataSet->State() == dsEdit || DataSet->State() == dsInsert;
  if (!editing)
    for (int i = 0; i < DataSet->FieldCount(); ++i)
      DataSet->RequestFullData(DataSet->Fields(i));
  TDLRecData* active = DataSet->GetActiveRecData();
  // A new record starts with no value and nothing set: a field set to NULL is written as NULL, not
  // left to the column's default.
  const bool inserting = DataSet->State() == dsInsert;
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    TField* field = DataSet->Fields(i);
    if (field->ReadOnly() || field->FieldKind() != fkData)
      continue;
    if (!InsertNulls && !(active && (active->GetHasData(field->Def()) || (inserting && active->GetModified(field->Def())))))
      continue;
    TParam& param = Params.Add();
    MakeValueParam(DataSet, field, param, false);
    if (!FDatabase->SupportsDataType(param.DataType()) && !param.IsNull() &&
        (param.DataType() == ftWideString || param.DataType() == ftWideMemo)) {
      param.SetValue(field->AsWideString());
      param.SetDataType(ftString);
    }
    if (Columns)
      *Columns << QuoteRawIdentifier(ColumnName(DataSet, field));
  }
}

void TSQLiteRowEditor::InsertRecords(TDLDataSet* DataSet, const TQualifiedName& Table,
                                     const std::function<bool()>& NextRecord, const TStoredValue& StoredValue,
                                     const std::vector<int>& Columns) {
  FDatabase->CheckConnected();
  std::vector<TField*> fields;
  QStringList columns, marks;
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    TField* field = DataSet->Fields(i);
    if (field->ReadOnly() || field->FieldKind() != fkData)
      continue;
    if (!Columns.empty() && std::find(Columns.begin(), Columns.end(), i) == Columns.end())
      continue;
    fields.push_back(field);
    columns << QuoteRawIdentifier(ColumnName(DataSet, field));
    marks << QStringLiteral("?");
  }
  if (columns.isEmpty())
    throw Exception(QStringLiteral("Could not insert empty record"));
  const QString sql = QStringLiteral("insert into %1(%2) values(%3)")
                          .arg(Table.Quoted(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
  TSQLiteSQLHandle handle(sql, FDatabase);
  auto finalize = ScopeExit([&handle] { handle.Finalize(); });
  FDatabase->BeginRuns(&handle);
  TParams params;
  for (size_t i = 0; i < fields.size(); ++i)
    params.Add();
  // Asked once: the connection's type table does not change during the run, and asking it per value
  // walked the whole table for every value of every row.
  const bool wideStrings = FDatabase->SupportsDataType(ftWideString);
  const bool wideMemos = FDatabase->SupportsDataType(ftWideMemo);
  ISQLiteRowDataSet* sqlDataSet = AsSQLDataSet(DataSet);
  std::vector<int> fieldIndex;
  for (TField* field : fields)
    fieldIndex.push_back(field->Index());
  QVariant value;
  while (NextRecord()) {
    for (int i = 0; i < params.Count(); ++i) {
      TParam& param = params.Items(i);
      // A value the caller holds is the field's text already; the record is not written then.
      const bool held = StoredValue && StoredValue(fieldIndex[size_t(i)], value);
      if (held)
        SQLiteRowIdentity::SetStoredValueParam(param, value);
      else
        MakeValueParam(sqlDataSet, fields[size_t(i)], param, false);
      const TFieldType type = param.DataType();
      if (((type == ftWideString && !wideStrings) || (type == ftWideMemo && !wideMemos)) && !param.IsNull()) {
        if (!held)
          param.SetValue(fields[size_t(i)]->AsWideString());
        param.SetDataType(ftString);
      }
    }
    FDatabase->RunPrepared(&handle, &params);
  }
  FDatabase->EndRuns({sql});
}

void TSQLiteRowEditor::InsertCurrentRecord(TDataSet* DataSet, const QString& TableName) {
  TParams params;
  QStringList columns, marks;
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    TField* field = DataSet->Fields(i);
    if (field->FieldKind() != fkData)
      continue;
    TParam& param = params.Add();
    MakeValueParam(DataSet, field, param, false);
    columns << QuoteRawIdentifier(field->FieldName());
    marks << QStringLiteral("?");
  }
  if (columns.isEmpty())
    throw Exception(QStringLiteral("Could not insert empty record"));
  FDatabase->Execute(
      QStringLiteral("insert into %1(%2) values(%3)")
          .arg(NormalizeQualifiedName(TableName), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
      &params);
}

void TSQLiteRowEditor::InsertCurrentRecord(IDroqDataSet* DataSet, const QString& TableName, bool /*InsertNulls*/) {
  TParams params;
  QStringList columns, marks;
  for (int i = 0; i < DataSet->GetFieldCount(); ++i) {
    const std::shared_ptr<IDroqField> field = DataSet->GetFields(i);
    TParam& param = params.CreateParam(field->GetDataType(), QString());
    const QVariant value = field->GetAsVariant();
    if (value.isValid() && !value.isNull())
      param.SetValue(value);
    if (!FDatabase->SupportsDataType(param.DataType()) && !param.IsNull())
      param.SetValue(value.toString());
    columns << QuoteRawIdentifier(field->GetFieldName());
    marks << QStringLiteral("?");
  }
  if (columns.isEmpty())
    throw Exception(QStringLiteral("Could not insert empty record"));
  FDatabase->Execute(
      QStringLiteral("insert into %1(%2) values(%3)")
          .arg(NormalizeQualifiedName(TableName), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
      &params);
}

void TSQLiteRowEditor::InsertDataSet(TDLDataSet* DataSet, const QString& TableName, bool InsertNulls) {
  FDatabase->CheckConnected();
  const TQualifiedName table = TQualifiedName::Parse(TableName);
  std::vector<TField*> writable;
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    TField* field = DataSet->Fields(i);
    if (!field->ReadOnly() && field->FieldKind() == fkData)
      writable.push_back(field);
  }
  if (writable.empty())
    throw Exception(QStringLiteral("Could not insert empty record"));
  // Without InsertNulls a row names only the columns it has values for, so rows come in a few
  // shapes; each shape is prepared once rather than once per row.
  std::map<QByteArray, std::unique_ptr<TSQLiteSQLHandle>> statements;
  auto finalize = ScopeExit([&statements] {
    for (auto& entry : statements)
      entry.second->Finalize();
  });
  TParams params;
  QByteArray shape;
  DataSet->First();
  while (!DataSet->Eof()) {
    if (DataSet->State() != dsEdit && DataSet->State() != dsInsert)
      for (TField* field : writable)
        DataSet->RequestFullData(field);
    const TDLRecData* active = DataSet->GetActiveRecData();
    shape.fill('1', qsizetype(writable.size()));
    if (!InsertNulls)
      for (size_t i = 0; i < writable.size(); ++i)
        if (!(active && active->GetHasData(writable[i]->Def())))
          shape[qsizetype(i)] = '0';
    auto found = statements.find(shape);
    if (found == statements.end()) {
      QStringList columns, marks;
      for (size_t i = 0; i < writable.size(); ++i)
        if (shape.at(qsizetype(i)) == '1') {
          columns << QuoteRawIdentifier(ColumnName(DataSet, writable[i]));
          marks << QStringLiteral("?");
        }
      if (columns.isEmpty())
        throw Exception(QStringLiteral("Could not insert empty record"));
      const QString sql =
          QStringLiteral("insert into %1(%2) values(%3)")
              .arg(table.Quoted(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
      found = statements.emplace(shape, std::make_unique<TSQLiteSQLHandle>(sql, FDatabase)).first;
      FDatabase->BeginRuns(found->second.get());
    }
    TSQLiteSQLHandle& handle = *found->second;
    params.Clear();
    for (size_t i = 0; i < writable.size(); ++i) {
      if (shape.at(qsizetype(i)) != '1')
        continue;
      TParam& param = params.Add();
      MakeValueParam(DataSet, writable[i], param, false);
      if (!FDatabase->SupportsDataType(param.DataType()) && !param.IsNull() &&
          (param.DataType() == ftWideString || param.DataType() == ftWideMemo)) {
        param.SetValue(writable[i]->AsWideString());
        param.SetDataType(ftString);
      }
    }
    FDatabase->RunPrepared(&handle, &params);
    DataSet->Next();
  }
  QStringList ran;
  for (auto& entry : statements)
    ran << entry.second->SQL();
  FDatabase->EndRuns(ran);
}

bool TSQLiteRowEditor::UpdateRecords(ISQLiteRowDataSet* DataSet, const QList<QByteArray>& Bookmarks,
                                     const QStringList& FieldNames, const QVariant& Value) {
  TDLDataSet* const dataSet = DataSet->RowsDataSet();
  if (Bookmarks.isEmpty() || FieldNames.isEmpty() || DataSet->Database() != FDatabase ||
      dataSet->State() != dsBrowse || DataSet->InternalTableName().IsEmpty())
    return false;
  const QStringList keys = KeyItems(dataSet->KeyFieldNames());
  const QStringList origins = KeyItems(dataSet->OriginKeyFieldNames());
  if (keys.isEmpty() || keys.size() != origins.size())
    return false;
  std::vector<TField*> fields;
  QStringList sets;
  for (const QString& name : FieldNames) {
    TField* field = dataSet->FieldByName(name);
    if (field->FieldKind() != fkData || field->ReadOnly() || DataSet->FieldOrigin(field).isEmpty())
      return false;
    if (std::find(fields.begin(), fields.end(), field) != fields.end())
      continue;
    fields.push_back(field);
    sets << QuoteRawIdentifier(ColumnName(dataSet, field)) + QStringLiteral(" = ?");
  }
  std::vector<TField*> keyFields;
  for (const QString& key : keys)
    keyFields.push_back(dataSet->FieldByName(key));
  // The columns beside the key that tell a row from one that took its key (see AddIdentityConditions).
  std::vector<TField*> others;
  QStringList otherConditions;
  const int room = IdentityConditionRoom(FDatabase, int(keyFields.size()), int(fields.size() + keyFields.size()));
  for (int i = 0; i < dataSet->FieldCount() && int(others.size()) < room; ++i) {
    TField* field = dataSet->Fields(i);
    const QString origin = DataSet->FieldOrigin(field);
    if (field->FieldKind() != fkData || origin.isEmpty() || keys.contains(field->FieldName(), Qt::CaseInsensitive))
      continue;
    others.push_back(field);
    otherConditions << QStringLiteral(" and ") + QuoteRawIdentifier(origin) + QStringLiteral(" is ");
  }

  // The same value goes into every row: the fields convert it once, on the first record.
  dataSet->GotoBookmark(Bookmarks.first());
  dataSet->Edit();
  TParams values;
  bool keepsNumbers = false;
  {
    auto cancel = ScopeExit([dataSet] { dataSet->Cancel(); });
    for (TField* field : fields) {
      if (Value.isValid() && !Value.isNull())
        field->SetAsVariant(Value);
      else
        field->Clear();
    }
    for (TField* field : fields) {
      TParam& param = values.Add();
      MakeValueParam(DataSet, field, param, false);
      // Text into a column without a declared type is stored by what each row held before.
      if (!param.IsNull() && param.Value().typeId() == QMetaType::QString &&
          DataSet->GetDeclaredType(field).trimmed().isEmpty())
        keepsNumbers = true;
      ApplyTextRule(FDatabase, field, param, field->DataType());
    }
  }
  if (keepsNumbers)
    return false;

  // Each row's key and old values, read before anything is written: a write resets the data set's
  // reading, and reading the rows again after every write would cost a window per row. A row's shape
  // tells its conditions apart, per key and checked column: '0' NULL (a key) or not checked (a
  // column left out), '1' a value, '2' a text matched by its stored bytes.
  struct TRow {
    QByteArray Shape;
    QVariantList Values;
  };
  const qsizetype shapeSize = qsizetype(keyFields.size() + others.size());
  std::vector<TRow> rows(size_t(Bookmarks.size()));
  const auto fill = [&](TRow& Row, const auto& OldValue, const auto& Held) {
    Row.Shape.fill('1', shapeSize);
    Row.Values.clear();
    Row.Values.reserve(shapeSize);
    const auto shapeOf = [](const QVariant& Value) {
      return !Value.isValid() || Value.isNull() ? '0' : Value.metaType() == QMetaType::fromType<TStoredUtf8>() ? '2' : '1';
    };
    for (size_t i = 0; i < keyFields.size(); ++i) {
      const QVariant value = OldValue(keyFields[i]);
      Row.Shape[qsizetype(i)] = shapeOf(value);
      Row.Values << value;
    }
    for (size_t i = 0; i < others.size(); ++i) {
      if (Held(others[i])) {
        Row.Values << OldValue(others[i]);
        if (shapeOf(Row.Values.last()) == '2')
          Row.Shape[qsizetype(keyFields.size() + i)] = '2';
      } else {
        Row.Shape[qsizetype(keyFields.size() + i)] = '0';
      }
    }
  };
  // Each record is read where it stands, not moved to: a move fills the record buffers around it,
  // which reads the window before it again at every window's start. A filtered data set counts its
  // rows apart from the store's, and moves.
  const bool peek = !dataSet->FilterActive();
  std::vector<int> positions(rows.size(), -1);
  if (peek)
    for (size_t i = 0; i < rows.size(); ++i) {
      positions[i] = dataSet->Recs()->GetBookmarkIndex(Bookmarks.at(qsizetype(i)));
      if (positions[i] < 0)
        throw EBookmarkError(QStringLiteral("Bookmark not found"));
    }
  std::vector<bool> read(rows.size(), false);
  // The records the store holds are read there: they hold what the grid shows, which the write then
  // checks the table against. The others the store would read from the table window by window, every
  // value of every row between them included: they are read from the table in one step through the
  // result instead, the values of the key and the checked columns alone.
  auto* buffered = peek ? dynamic_cast<TDLBufferedEditableData*>(dataSet->Recs()) : nullptr;
  if (buffered) {
    std::vector<std::pair<int, size_t>> elsewhere;
    for (size_t i = 0; i < rows.size(); ++i)
      if (!buffered->IsHeld(positions[i]))
        elsewhere.emplace_back(positions[i], i);
    std::sort(elsewhere.begin(), elsewhere.end());
    std::vector<int> at, fieldSlots;
    for (const auto& entry : elsewhere)
      at.push_back(entry.first);
    for (const std::vector<TField*>* list : {&keyFields, &others})
      for (TField* field : *list)
        fieldSlots.push_back(buffered->GetFieldIndex(field->Def()));
    const bool slotsKnown = std::find(fieldSlots.begin(), fieldSlots.end(), -1) == fieldSlots.end();
    size_t next = 0;
    const bool stepped = !at.empty() && slotsKnown && DataSet->VisitRecordsAt(at, fieldSlots, [&](int, TDLSQLiteRecData& Record) {
      const size_t i = elsewhere[next++].second;
      // A key not held whole is read again by the data set.
      for (TField* key : keyFields)
        if (Record.GetHasData(key->Def()) && !Record.GetFullData(key->Def()))
          return;
      // Another record where the bookmark's stood (the table changed since its window was read) is
      // never written in its place.
      const TBookmarkRec stood = TBookmarkRec::GetFromPointer(Bookmarks.at(qsizetype(i)));
      if (!stood.IsValid() || QByteArrayView(buffered->KeyOf(Record)) != stood.KeyView())
        throw EDatabaseError(QStringLiteral("Row changed or deleted elsewhere."));
      fill(rows[i], [&Record](TField* Field) { return Record.GetIdentityValue(Field->Def()); },
           [&Record](TField* Field) { return Record.GetFullData(Field->Def()); });
      read[i] = true;
    });
    if (!stepped)
      std::fill(read.begin(), read.end(), false);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (read[i])
      continue;
    const auto reader = [&] {
      fill(rows[i], [DataSet](TField* Field) { return DataSet->GetOldIdentityValue(Field); },
           [DataSet](TField* Field) { return DataSet->OldValueHeld(Field); });
    };
    if (!peek) {
      dataSet->GotoBookmark(Bookmarks.at(qsizetype(i)));
      reader();
    } else if (!dataSet->ReadRecord(positions[i], reader)) {
      throw EBookmarkError(QStringLiteral("Bookmark not found"));
    }
  }
  // The cursor ends on the last record written, as moving to each would leave it: the refresh finds
  // it again, and the rows up to it are known to the views that look for their records after it.
  if (peek)
    dataSet->GotoBookmark(Bookmarks.last());

  struct TShape {
    QString CheckSQL;
    std::unique_ptr<TSQLiteSQLHandle> Update;
    TParams RowParams;
    TParams AllParams;
  };
  std::map<QByteArray, TShape> shapes;
  auto finalize = ScopeExit([&shapes] {
    for (auto& entry : shapes)
      if (entry.second.Update)
        entry.second.Update->Finalize();
  });
  const QString table = DataSet->InternalTableName().Quoted();
  const QString setText = sets.join(QStringLiteral(", "));
  QStringList ran;
  for (const TRow& row : rows) {
    auto found = shapes.find(row.Shape);
    if (found != shapes.end())
      continue;
    QString where;
    for (size_t i = 0; i < keyFields.size(); ++i) {
      where += i == 0 ? QStringLiteral("where ") : QStringLiteral(" and ");
      where += QuoteRawIdentifier(origins.at(qsizetype(i)));
      const char shape = row.Shape.at(qsizetype(i));
      where += shape == '0' ? QStringLiteral(" is ?") : shape == '2' ? QStringLiteral(" = cast(? as text)") : QStringLiteral(" = ?");
    }
    for (size_t i = 0; i < others.size(); ++i)
      if (const char shape = row.Shape.at(qsizetype(keyFields.size() + i)); shape != '0')
        where += otherConditions.at(qsizetype(i)) + (shape == '2' ? QStringLiteral("cast(? as text)") : QStringLiteral("?")) +
                 QStringLiteral(" collate binary");
    TShape& shape = shapes[row.Shape];
    shape.CheckSQL = SingleRowCheckSQL(table, where);
    const QString update = QStringLiteral("update %1 set %2 %3").arg(table, setText, where);
    shape.Update = std::make_unique<TSQLiteSQLHandle>(update, FDatabase);
    for (int i = 0; i < values.Count(); ++i)
      shape.AllParams.Add() = values[i];
    for (int i = 0; i < row.Values.size(); ++i) {
      shape.RowParams.Add();
      shape.AllParams.Add();
    }
    ran << update;
  }
  // A table's UPDATE counts the rows it changed, so the count tells a row that is gone (or one that
  // is not alone) after the write, which the savepoint then undoes. A view's UPDATE is done by its
  // triggers and counts nothing: its rows (and anything not known as a table) are counted before each
  // write.
  const bool countBefore = !FDatabase->TableExists(DataSet->InternalTableName());
  for (auto& entry : shapes)
    FDatabase->BeginRuns(entry.second.Update.get());
  for (const TRow& row : rows) {
    TShape& shape = shapes.find(row.Shape)->second;
    for (int i = 0; i < row.Values.size(); ++i) {
      if (countBefore)
        SQLiteRowIdentity::SetStoredValueParam(shape.RowParams[i], row.Values.at(i));
      SQLiteRowIdentity::SetStoredValueParam(shape.AllParams[values.Count() + i], row.Values.at(i));
    }
    if (countBefore)
      CheckSingleRowBy(FDatabase, shape.CheckSQL, shape.RowParams);
    FDatabase->RunPrepared(shape.Update.get(), &shape.AllParams);
    if (!countBefore)
      ThrowUnlessSingleRow(FDatabase->GetChanges());
  }
  FDatabase->EndRuns(ran);
  // The records still hold what was read before the write.
  dataSet->Refresh();
  return true;
}
