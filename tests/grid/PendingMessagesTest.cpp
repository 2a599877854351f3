#include "Grid.PendingMessages.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Posts a click on the middle of the button, as the window system would queue it.
void PostClick(QPushButton* Button) {
  const QPointF at = QPointF(Button->rect().center());
  const QPointF global = QPointF(Button->mapToGlobal(at.toPoint()));
  QCoreApplication::postEvent(Button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(Button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

TEST(PendingMessagesTest, InputReachesOnlyTheWindowUntilThePumpReturns) {
  QApplication::processEvents();
  QWidget dialog;
  auto* ok = new QPushButton(QStringLiteral("Cancel"), &dialog);
  (new QVBoxLayout(&dialog))->addWidget(ok);
  QWidget other;
  auto* elsewhere = new QPushButton(QStringLiteral("Run"), &other);
  (new QVBoxLayout(&other))->addWidget(elsewhere);
  dialog.show();
  other.show();
  QApplication::processEvents();

  int okClicks = 0, otherClicks = 0, nestedSeen = -1;
  QObject::connect(elsewhere, &QPushButton::clicked, [&] { ++otherClicks; });
  QObject::connect(ok, &QPushButton::clicked, [&] {
    if (++okClicks > 1)
      return;
    // A second pump from inside the first returns at once: the click it would deliver waits.
    PostClick(ok);
    ProcessPendingMessages(&dialog);
    nestedSeen = okClicks;
  });
  PostClick(elsewhere);
  PostClick(ok);
  ProcessPendingMessages(&dialog);
  EXPECT_EQ(nestedSeen, 1);
  EXPECT_GE(okClicks, 1);
  EXPECT_EQ(otherClicks, 0);

  // The held click arrives once the pump has returned.
  QObject::disconnect(ok, nullptr, nullptr, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(otherClicks, 1);
}

} // namespace
