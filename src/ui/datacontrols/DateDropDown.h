#pragma once
// A calendar to drop down from a text box that holds a date or a date and time as text (the grid's
// date cells and the record editor's date boxes): a button at the box's right end opens it; a day
// chosen there replaces the date and keeps the time of day, and is reported as the user's edit
// (textEdited), as typing is. The text stays the user's to type freely; the field checks it.

#include <QCalendarWidget>
#include <QObject>
#include <QPointer>

class QLineEdit;
class QToolButton;

class TDateDropDown : public QObject {
  Q_OBJECT

public:
  // WithTime: the box's text holds a time of day after the date.
  TDateDropDown(QLineEdit* Edit, bool WithTime);
  void SetWithTime(bool Value) { FWithTime = Value; }
  QToolButton* Button() const { return FButton; }
  // The calendar, while it is dropped down; null otherwise.
  QCalendarWidget* Calendar() const { return FCalendar && FCalendar->isVisible() ? FCalendar.data() : nullptr; }
  void DropDown();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Place();
  void DateChosen(const QDate& Date);

  QLineEdit* FEdit;
  QToolButton* FButton;
  QPointer<QCalendarWidget> FCalendar;
  bool FWithTime;
};
