#include "DBDateEdit.h"

#include "System.ScopeGuard.h"

namespace {

// The box's own default range starts in 1752 and would move older dates; its lowest value stands for
// NULL, shown as a blank.
const QDateTime cLowest(QDate(100, 1, 1), QTime(0, 0));
const QString cNullText = QStringLiteral(" ");

} // namespace

TDroqDBDateEdit::TDroqDBDateEdit(QWidget* Parent) : QDateTimeEdit(Parent) {
  setCalendarPopup(true);
  setMinimumDateTime(cLowest);
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBDateEdit::ShowValue);
  connect(this, &QDateTimeEdit::dateTimeChanged, this, &TDroqDBDateEdit::Edited);
  ApplyKind();
  ShowValue();
}

void TDroqDBDateEdit::SetKind(TDateEditKind Value) {
  FKind = Value;
  ApplyKind();
}

void TDroqDBDateEdit::ApplyKind() {
  setDisplayFormat(FKind == ckDate ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void TDroqDBDateEdit::ShowValue() {
  if (FWriting)
    return;
  FWriting = true;
  auto done = ScopeExit([this] { FWriting = false; });
  TField* field = FLink.Field();
  if (field && !field->IsNull()) {
    setSpecialValueText(QString());
    if (auto* dateTime = dynamic_cast<TDateTimeField*>(field))
      setDateTime(DateTimeNumberToQDateTime(dateTime->GetAsDateTime()));
    else
      setDateTime(field->GetAsVariant().toDateTime());
  } else {
    setSpecialValueText(cNullText);
    setDateTime(minimumDateTime());
  }
  setReadOnly(!FLink.CanModify());
}

void TDroqDBDateEdit::Edited(const QDateTime& Value) {
  if (FWriting || !FLink.Edit())
    return;
  FWriting = true;
  auto done = ScopeExit([this] { FWriting = false; });
  setSpecialValueText(QString());
  TField* field = FLink.Field();
  if (auto* dateTime = dynamic_cast<TDateTimeField*>(field))
    dateTime->SetAsDateTime(QDateTimeToDateTimeNumber(Value));
  else
    field->SetAsVariant(Value);
}

TDroqDBTimeEdit::TDroqDBTimeEdit(QWidget* Parent) : TDroqDBDateEdit(Parent) {
  setCalendarPopup(false);
  ApplyKind();
}

void TDroqDBTimeEdit::ApplyKind() { setDisplayFormat(QStringLiteral("HH:mm:ss")); }
