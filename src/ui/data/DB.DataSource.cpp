#include "DB.DataSource.h"

class TDataSource::TStateLink : public TDataLink {
public:
  explicit TStateLink(TDataSource* Source) : FSource(Source) {}
  ~TStateLink() override { SetDataSet(nullptr); }

protected:
  void DataEvent(TDataEvent Event, qintptr) override {
    if (Event == deUpdateState)
      emit FSource->StateChange();
  }
  void DataSetDestroyed() override { emit FSource->StateChange(); }

private:
  TDataSource* FSource;
};

TDataSource::TDataSource(QObject* Parent) : QObject(Parent), FStateLink(std::make_unique<TStateLink>(this)) {}

TDataSource::~TDataSource() = default;

void TDataSource::SetDataSet(TDataSet* Value) {
  if (FDataSet == Value)
    return;
  FDataSet = Value;
  FStateLink->SetDataSet(Value);
  emit DataSetChanged();
  emit StateChange();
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
  case deCheckBrowseMode:
    if (IsWritableState(DataSet()->State()))
      OnUpdateData(this);
    break;
  default:
    break;
  }
}

void TFieldDataLink::DataSetDestroyed() {
  emit DataChange();
  emit StateChange();
}
