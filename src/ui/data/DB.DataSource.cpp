/*
 * Connects controls to a data set in both directions. A data source tells its field links when it
 * gets another data set, and they relink; data set events then reach each link, which emits
 * DataChange or StateChange. Going the other way, WriteValue stores a control's value, and one
 * that cannot be converted waits in FPending until the control is left or the data set checks its
 * browse mode.
 */
#include "DB.DataSource.h"

#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QWidget>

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
  // The pointer and the state link are both switched before the signals, so a slot that asks for
  // DataSet gets the new one.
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
  // Only a browsing data set is switched; one already in a writable state is used as it is, even
  // with AutoEdit off.
  if (ds->State() == dsBrowse && FDataSource->AutoEdit())
    ds->Edit();
  return IsWritableState(ds->State());
}

bool TFieldDataLink::WriteValue(TWriter Write) {
  FPending = nullptr;
  {
    FWriting = true;
    auto done = ScopeExit([this] { FWriting = false; });
    try {
      if (Edit()) {
        try {
          Write(Field());
        } catch (const EConvertError&) {
          FPending = std::move(Write);
          return false;
        }
        return true;
      }
    } catch (...) {
      // The scope guard runs only after this handler, so the flag is cleared here, before
      // ShowStored's slots run.
      FWriting = false;
      ShowStored();
      throw;
    }
  }
  ShowStored();
  return false;
}

void TFieldDataLink::WritePending() {
  TField* field = Field();
  if (!FPending || !field)
    return;
  FWriting = true;
  auto done = ScopeExit([this] { FWriting = false; });
  // An error leaves the method here, before the next line, so the value stays pending and can be
  // tried again.
  FPending(field);
  FPending = nullptr;
}

void TFieldDataLink::Left(QWidget* Control, QFocusEvent* Event) {
  const Qt::FocusReason reason = Event->reason();
  // Other reasons, such as a popup opening or another window becoming active, keep the value
  // pending.
  if (!FPending || (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
                    reason != Qt::MouseFocusReason && reason != Qt::ShortcutFocusReason))
    return;
  if (qobject_cast<QAbstractButton*>(QApplication::focusWidget()))
    return;
  try {
    WritePending();
  } catch (...) {
    HandleException();
    Control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(Control))
      edit->selectAll();
  }
}

void TFieldDataLink::ShowStored() {
  FPending = nullptr;
  emit DataChange();
}

void TFieldDataLink::DataEvent(TDataEvent Event, qintptr Info) {
  // While the link writes, the stored value the data set shows again is not the control's business.
  if (FWriting && Event != deCheckBrowseMode)
    return;
  switch (Event) {
  case deFieldChange:
    // Info carries the changed field; a change of another field leaves this control and its
    // pending value alone.
    if (reinterpret_cast<TField*>(Info) == Field())
      ShowStored();
    break;
  case deRecordChange:
  case deDataSetChange:
  case deDataSetScroll:
  case deLayoutChange:
    ShowStored();
    break;
  case deUpdateState:
    emit StateChange();
    ShowStored();
    break;
  case deCheckBrowseMode:
    if (IsWritableState(DataSet()->State())) {
      // The pending value goes first, so OnUpdateData finds it in the field; an error here skips
      // that call.
      WritePending();
      OnUpdateData(this);
    }
    break;
  default:
    break;
  }
}

void TFieldDataLink::DataSetDestroyed() {
  // With the data set gone, no field is left to take the value.
  FPending = nullptr;
  emit DataChange();
  emit StateChange();
}
