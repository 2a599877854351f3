#pragma once
// Answers the modal dialogs of a find command as they show, one step per dialog shown (a dialog shown
// again is a new step), and records what each step saw.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

class TDialogScript : public QObject {
public:
  using TStep = std::function<void(QDialog*)>;

  TDialogScript() { qApp->installEventFilter(this); }
  ~TDialogScript() override { qApp->removeEventFilter(this); }

  TDialogScript& Then(TStep Step) {
    FSteps.push_back(std::move(Step));
    return *this;
  }
  // Presses the button named Name (object name, or caption without "&").
  TDialogScript& Press(const QString& Name) {
    return Then([Name](QDialog* Dialog) { Click(Dialog, Name); });
  }
  std::size_t Left() const { return FSteps.size(); }
  int Shown() const { return FShown; }

  static void Click(QWidget* Dialog, const QString& Name) {
    for (QAbstractButton* button : Dialog->findChildren<QAbstractButton*>())
      if (button->objectName() == Name || button->text().remove(QLatin1Char('&')) == Name) {
        button->click();
        return;
      }
    ADD_FAILURE() << "no button " << qPrintable(Name) << " in " << Dialog->metaObject()->className();
    if (auto* dialog = qobject_cast<QDialog*>(Dialog))
      dialog->reject();
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    auto* dialog = qobject_cast<QDialog*>(Watched);
    if (Event->type() == QEvent::Show && dialog && dialog->isModal()) {
      ++FShown;
      TStep step = FSteps.empty() ? TStep([](QDialog* D) { D->reject(); }) : FSteps.front();
      if (!FSteps.empty())
        FSteps.pop_front();
      QTimer::singleShot(0, dialog, [dialog, step] { step(dialog); });
    }
    return false;
  }

private:
  std::deque<TStep> FSteps;
  int FShown = 0;
};
