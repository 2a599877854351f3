#include "DB.DataSource.h"

void TDataSource::SetDataSet(TDataSet* Value) {
  if (FDataSet == Value)
    return;
  FDataSet = Value;
  emit DataSetChanged();
}

TFieldDataLink::~TFieldDataLink() { SetDataSet(nullptr); }

void TFieldDataLink::SetDataSource(TDataSource* Value) {
  if (FDataSource)
    disconnect(FDataSource, nullptr, this, nullptr);
  FDataSource = Value;
  if (Value)
    connect(Value, &TDataSource::DataSetChanged, this, &TFieldDataLink::Relink);
  Relink();
}

void TFieldDataLink::SetFieldName(const QString& Value) {
  FFieldName = Value;
  emit DataChange();
}

void TFieldDataLink::Relink() {
  SetDataSet(FDataSource ? FDataSource->DataSet() : nullptr);
  emit DataChange();
  emit StateChange();
}

bool TFieldDataLink::Active() const { return DataSet() && DataSet()->Active(); }

TField* TFieldDataLink::Field() const {
  return Active() && !FFieldName.isEmpty() ? DataSet()->FindField(FFieldName) : nullptr;
}

bool TFieldDataLink::CanModify() const {
  TField* field = Field();
  return field && !field->ReadOnly() && DataSet()->CanModify();
}

bool TFieldDataLink::Edit() {
  if (!CanModify())
    return false;
  TDataSet* ds = DataSet();
  if (ds->State() == dsBrowse && FDataSource->AutoEdit())
    ds->Edit();
  return IsWritableState(ds->State());
}

void TFieldDataLink::DataEvent(TDataEvent Event, qintptr Info) {
  switch (Event) {
  case deFieldChange:
    if (reinterpret_cast<TField*>(Info) == Field())
      emit DataChange();
    break;
  case deRecordChange:
  case deDataSetChange:
  case deDataSetScroll:
  case deLayoutChange:
    emit DataChange();
    break;
  case deUpdateState:
    emit StateChange();
    emit DataChange();
    break;
  default:
    break;
  }
}

void TFieldDataLink::DataSetDestroyed() {
  emit DataChange();
  emit StateChange();
}
