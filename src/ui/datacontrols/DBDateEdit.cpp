#include "DBDateEdit.h"

#include "System.ScopeGuard.h"

#include <cmath>

namespace {

const QDate cEpoch(1899, 12, 30);
constexpr qint64 cMsPerDay = 86400000;

} // namespace

QDateTime DateTimeNumberToQDateTime(double Value) {
  const qint64 ms = std::llround(Value * cMsPerDay);
  // Days before the epoch count backwards, the time of day forwards (the numbers' own convention).
  const qint64 days = Value < 0 ? -((-ms) / cMsPerDay) : ms / cMsPerDay;
  const qint64 time = std::llabs(ms - days * cMsPerDay);
  return QDateTime(cEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(time)));
}

double QDateTimeToDateTimeNumber(const QDateTime& Value) {
  const qint64 days = cEpoch.daysTo(Value.date());
  const double time = Value.time().msecsSinceStartOfDay() / double(cMsPerDay);
  return days >= 0 ? days + time : days - time;
}

TDroqDBDateEdit::TDroqDBDateEdit(QWidget* Parent) : QDateTimeEdit(Parent) {
  setCalendarPopup(true);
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
    if (auto* dateTime = dynamic_cast<TDateTimeField*>(field))
      setDateTime(DateTimeNumberToQDateTime(dateTime->GetAsDateTime()));
    else
      setDateTime(field->GetAsVariant().toDateTime());
  } else
    clear();
  setReadOnly(!FLink.CanModify());
}

void TDroqDBDateEdit::Edited(const QDateTime& Value) {
  if (FWriting || !FLink.Edit())
    return;
  FWriting = true;
  auto done = ScopeExit([this] { FWriting = false; });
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
