#pragma once
// Answers the real modal dialogs of a test while they run, in the order they appear.

#include "Button.h"
#include "Dialogs.PasswordInput.h"
#include "Edit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

// Answers the modal dialogs in the order they appear; a dialog nobody expected is cancelled and
// counted, so a test never hangs on one.
class TDialogAnswers {
public:
  using TAnswer = std::function<void(QWidget*)>;

  TDialogAnswers() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  void Add(TAnswer Answer) { FAnswers.push_back(std::move(Answer)); }
  // The class names of the dialogs seen, in order.
  QStringList Seen;
  int Unexpected = 0;
  bool Done() const { return FAnswers.empty(); }

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == FLast)
      return;
    FLast = modal;
    // A form that is kept and shown again is a new question: forget it once it hides.
    modal->installEventFilter(&FHideWatch);
    Seen.append(QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(':') + modal->objectName());
    if (FAnswers.empty()) {
      ++Unexpected;
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      return;
    }
    TAnswer answer = std::move(FAnswers.front());
    FAnswers.pop_front();
    answer(modal);
  }

  class THideWatch : public QObject {
  public:
    explicit THideWatch(TDialogAnswers* Owner) : FOwner(Owner) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
      if (Event->type() == QEvent::Hide && Watched == FOwner->FLast) {
        Watched->removeEventFilter(this);
        FOwner->FLast = nullptr;
      }
      return false;
    }

  private:
    TDialogAnswers* FOwner;
  };

  QTimer FTimer;
  std::deque<TAnswer> FAnswers;
  QPointer<QWidget> FLast;
  THideWatch FHideWatch{this};
};

template <class T> inline T* Child(QWidget* Form, const QString& Name) {
  T* found = Form->findChild<T*>(Name);
  EXPECT_NE(found, nullptr) << qPrintable(Name);
  return found;
}

inline TDialogAnswers::TAnswer TypeKey(const QString& Key) {
  return [=](QWidget* form) {
    auto* password = qobject_cast<TfrmPasswordInput*>(form);
    ASSERT_NE(password, nullptr);
    password->edValue->setText(Key);
    password->btnOK->click();
  };
}
inline TDialogAnswers::TAnswer Cancel() {
  return [](QWidget* form) { qobject_cast<QDialog*>(form)->reject(); };
}
