#include "DBDateEdit.h"

#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"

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
  connect(this, &QDateTimeEdit::dateTimeChanged, this,
          [this](const QDateTime& Value) { RunFromSignal([&] { Edited(Value); }); });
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
  if (FWriting)
    return;
  bool written = false;
  {
    // Entering edit state shows the stored value again: the box's value is written first and kept.
    FWriting = true;
    auto done = ScopeExit([this] { FWriting = false; });
    auto shown = ScopeExit([&] {
      // Not taken: the box shows the stored value again.
      if (!written) {
        FWriting = false;
        ShowValue();
      }
    });
    if (!FLink.Edit())
      return;
    setSpecialValueText(QString());
    TField* field = FLink.Field();
    if (auto* dateTime = dynamic_cast<TDateTimeField*>(field))
      dateTime->SetAsDateTime(QDateTimeToDateTimeNumber(Value));
    else
      field->SetAsVariant(Value);
    written = true;
  }
}

TDroqDBTimeEdit::TDroqDBTimeEdit(QWidget* Parent) : TDroqDBDateEdit(Parent) {
  setCalendarPopup(false);
  ApplyKind();
}

void TDroqDBTimeEdit::ApplyKind() { setDisplayFormat(QStringLiteral("HH:mm:ss")); }
