#include "DateDropDown.h"

#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

TDateDropDown::TDateDropDown(QLineEdit* Edit, bool WithTime)
    : QObject(Edit), FEdit(Edit), FButton(new QToolButton(Edit)), FWithTime(WithTime) {
  FButton->setArrowType(Qt::DownArrow);
  FButton->setCursor(Qt::ArrowCursor);
  FButton->setFocusPolicy(Qt::NoFocus);
  connect(FButton, &QToolButton::clicked, this, &TDateDropDown::DropDown);
  Edit->installEventFilter(this);
  Place();
}

bool TDateDropDown::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FEdit && Event->type() == QEvent::Resize)
    Place();
  return QObject::eventFilter(Watched, Event);
}

void TDateDropDown::Place() {
  const int side = FEdit->height();
  FButton->setGeometry(FEdit->width() - side, 0, side, side);
  FEdit->setTextMargins(0, 0, side, 0);
}

void TDateDropDown::DropDown() {
  if (Calendar()) {
    FCalendar->hide();
    FCalendar->deleteLater();
    return;
  }
  // A popup child of the box: an editor around it stays open while the calendar has the focus.
  auto* calendar = new QCalendarWidget(FEdit);
  calendar->setWindowFlags(Qt::Popup);
  calendar->setAttribute(Qt::WA_DeleteOnClose);
  const QDate shown = QDate::fromString(FEdit->text().trimmed().left(10), Qt::ISODate);
  if (shown.isValid())
    calendar->setSelectedDate(shown);
  connect(calendar, &QCalendarWidget::clicked, this, &TDateDropDown::DateChosen);
  connect(calendar, &QCalendarWidget::activated, this, &TDateDropDown::DateChosen);
  FCalendar = calendar;
  calendar->adjustSize();
  calendar->move(FEdit->mapToGlobal(QPoint(0, FEdit->height())));
  calendar->show();
  calendar->setFocus(Qt::PopupFocusReason);
}

void TDateDropDown::DateChosen(const QDate& Date) {
  QString value = Date.toString(QStringLiteral("yyyy-MM-dd"));
  if (FWithTime) {
    // The time of day typed or stored stays; a text without one gets midnight.
    const QString current = FEdit->text().trimmed();
    const qsizetype gap = current.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    value += gap == 10 ? current.mid(10) : QStringLiteral(" 00:00:00");
  }
  // The calendar is still inside its own signal: it goes once that has returned.
  if (FCalendar) {
    FCalendar->hide();
    FCalendar->deleteLater();
  }
  FEdit->setFocus(Qt::PopupFocusReason);
  if (value == FEdit->text())
    return;
  FEdit->setText(value);
  // Chosen by the user as typing is: the value changed.
  emit FEdit->textEdited(value);
}
