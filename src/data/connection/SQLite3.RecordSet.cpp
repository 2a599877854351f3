/*
 * Keeps a table of text as one list of column names and one list of rows, each row made as wide as
 * the column list when it is appended; access by column name first turns the name into a position
 * and then passes the same checks as access by number.
 */
#include "SQLite3.RecordSet.h"

#include "SysUtils.h"

void TRecordSet::Clear() {
  FRecs.clear();
  FNames.clear();
}

void TRecordSet::AddField(const QString& Name) {
  // Rows get their width in Append, so a column added later would leave the earlier rows a cell
  // short.
  Assert(FRecs.isEmpty(), QStringLiteral("TRecordSet: Adding column is not allowed if result set not empty."));
  FNames.append(Name);
}

void TRecordSet::Append() {
  QStringList row;
  row.resize(FNames.size());
  FRecs.append(row);
}

QString TRecordSet::GetValueByName(int RecNo, const QString& FieldName) const {
  return GetValue(RecNo, FieldIndex(FieldName));
}

void TRecordSet::SetValueByName(int RecNo, const QString& FieldName, const QString& Value) {
  SetValue(RecNo, FieldIndex(FieldName), Value);
}

QString TRecordSet::GetValue(int RecNo, int FieldNo) const {
  CheckRecNo(RecNo);
  CheckFieldNo(FieldNo);
  return FRecs[RecNo][FieldNo];
}

void TRecordSet::SetValue(int RecNo, int FieldNo, const QString& Value) {
  CheckRecNo(RecNo);
  CheckFieldNo(FieldNo);
  FRecs[RecNo][FieldNo] = Value;
}

void TRecordSet::CheckRecNo(int RecNo) const { Assert(RecNo >= 0 && RecNo < FRecs.size()); }

void TRecordSet::CheckFieldNo(int FieldNo) const { Assert(FieldNo >= 0 && FieldNo < FNames.size()); }

int TRecordSet::FieldIndex(const QString& FieldName) const {
  for (int i = 0; i < FNames.size(); ++i)
    if (FNames[i].compare(FieldName, Qt::CaseInsensitive) == 0)
      return i;
  Assert(false);
  return -1;
}

std::shared_ptr<IRecordSet> CreateRecordSet() { return std::make_shared<TRecordSet>(); }
