#include "DataSetHelper.h"

#include "DataSet.h"
#include "Data.BufferedData.h"
#include "Data.Fields.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "System.ScopeGuard.h"

namespace {

bool SameName(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

bool IsRecordNumberName(const QString& Name) { return SameName(Name, RecordNumberFieldName); }

const TFieldDef* FindDef(const TFieldDefs& Defs, const QString& Name) {
  for (const TFieldDef& def : Defs)
    if (SameName(def.Name, Name))
      return &def;
  return nullptr;
}

bool HoldsName(const QStringList& Names, const QString& Name) {
  for (const QString& name : Names)
    if (SameName(name, Name))
      return true;
  return false;
}

// The list when every entry is a column of the definitions (or the record-number name).
bool ListFits(const QStringList* Columns, const TFieldDefs& Defs) {
  if (!Columns || Columns->isEmpty())
    return false;
  for (const QString& name : *Columns)
    if (!IsRecordNumberName(name) && !FindDef(Defs, name))
      return false;
  return true;
}

// "0." and Scale zeros.
QString ScaleFormat(int Scale) { return QStringLiteral("0.") + QString(Scale, u'0'); }

void CreateDefField(TDataSet* DataSet, const TFieldDef& Def, bool Visible) {
  // A type the record store does not hold as it is reads as text.
  const TFieldType type = TDLBufferedData::NativeTypes().contains(Def.DataType) ? Def.DataType : ftWideString;
  TField* field = DataSet->CreateField(type, Def.Name, Def.Size);
  const auto* sql = dynamic_cast<TDLSQLDataSet*>(DataSet);
  const int scale = sql ? sql->DeclaredScale(Def.Name) : -1;
  if (scale > 0) {
    if (auto* number = dynamic_cast<TDLFloatField*>(field)) {
      number->SetDisplayFormat(ScaleFormat(scale));
      number->SetScale(scale);
    } else if (auto* currency = dynamic_cast<TDLCurrencyField*>(field)) {
      currency->SetScale(scale);
    } else if (auto* plain = dynamic_cast<TFloatField*>(field); plain && !plain->Currency()) {
      plain->SetDisplayFormat(ScaleFormat(scale));
    }
  }
  field->SetVisible(Visible);
}

} // namespace

TField* AddRecordNumberField(TDataSet* DataSet) {
  TField* field = DataSet->CreateField(ftLargeint, RecordNumberFieldName);
  field->SetFieldKind(fkCalculated);
  field->SetReadOnly(true);
  field->SetDisplayLabel(QStringLiteral("RecNo"));
  return field;
}

bool RebuildDataSetFields(TDataSet* DataSet, const QStringList* Columns, const QString& KeyFields,
                          bool ShowRecordNumbers) {
  DataSet->DisableControls();
  auto enable = ScopeExit([DataSet] { DataSet->EnableControls(); });
  DataSet->Close();
  DataSet->ClearFields();
  DataSet->UpdateFieldDefs();
  const TFieldDefs defs = DataSet->FieldDefs();

  const bool chosen = ListFits(Columns, defs);
  QStringList names;
  if (chosen) {
    names = *Columns;
  } else {
    if (ShowRecordNumbers)
      names.append(RecordNumberFieldName);
    for (const TFieldDef& def : defs)
      names.append(def.Name);
  }
  if (!KeyFields.isEmpty()) {
    QStringList keys;
    SplitIdentifierList(KeyFields, keys, u';');
    for (const QString& key : keys)
      if (!HoldsName(names, key))
        names.append(key);
  }

  for (const QString& name : names) {
    // A name the list holds twice makes one field.
    if (DataSet->FindField(name))
      continue;
    if (IsRecordNumberName(name)) {
      AddRecordNumberField(DataSet);
      continue;
    }
    const TFieldDef* def = FindDef(defs, name);
    if (!def)
      throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    CreateDefField(DataSet, *def, !chosen || HoldsName(*Columns, name));
  }

  DataSet->UpdateFieldDefs();
  if (auto* sql = dynamic_cast<TDLSQLDataSet*>(DataSet))
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
      TField* field = DataSet->Fields(i);
      // The record number lives in the record store only; its own text is the number.
      if (field->FieldKind() == fkData)
        field->OnGetText = [sql](TField* Sender, bool) { return sql->GetActualDisplayValue(Sender); };
    }
  try {
    DataSet->Open();
  } catch (const ESQLiteException&) {
    // The engine refused the statement itself: opening again would run it again (a write with
    // RETURNING twice, another wait for a lock), and would fail the same.
    throw;
  } catch (const std::exception&) {
    DataSet->Close();
    DataSet->ClearFields();
    DataSet->Open();
  }
  DataSet->First();
  return chosen;
}
