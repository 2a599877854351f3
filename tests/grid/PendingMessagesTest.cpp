#include "Grid.PendingMessages.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Posts a click on the middle of the button, as the window system would queue it: to the button
// itself, or to the window that holds it (which passes it on to the widget under the point).
void PostClick(QPushButton* Button, bool ToWindow) {
  QObject* receiver = Button;
  QPointF at = QPointF(Button->rect().center());
  if (ToWindow) {
    receiver = Button->window()->windowHandle();
    at = QPointF(Button->mapTo(Button->window(), at.toPoint()));
  }
  const QPointF global = QPointF(Button->mapToGlobal(Button->rect().center()));
  QCoreApplication::postEvent(receiver, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(receiver, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

TEST(PendingMessagesTest, ClicksReachOnlyTheWindowAndOthersAreDropped) {
  QWidget dialog;
  auto* ok = new QPushButton(QStringLiteral("Cancel"), &dialog);
  (new QVBoxLayout(&dialog))->addWidget(ok);
  QWidget other;
  auto* elsewhere = new QPushButton(QStringLiteral("Run"), &other);
  (new QVBoxLayout(&other))->addWidget(elsewhere);
  dialog.show();
  other.show();
  QApplication::processEvents();
  int okClicks = 0, otherClicks = 0;
  QObject::connect(elsewhere, &QPushButton::clicked, [&] { ++otherClicks; });
  QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });

  for (const bool toWindow : {false, true}) {
    okClicks = otherClicks = 0;
    PostClick(elsewhere, toWindow);
    PostClick(ok, toWindow);
    ProcessPendingMessages(&dialog);
    EXPECT_EQ(okClicks, 1) << toWindow;
    EXPECT_EQ(otherClicks, 0) << toWindow;
    // A click elsewhere does not run its command after the pump either.
    QApplication::processEvents();
    EXPECT_EQ(otherClicks, 0) << toWindow;
  }
}

TEST(PendingMessagesTest, ASecondPumpInsideTheFirstReturnsAtOnce) {
  QWidget dialog;
  auto* ok = new QPushButton(QStringLiteral("Cancel"), &dialog);
  (new QVBoxLayout(&dialog))->addWidget(ok);
  dialog.show();
  QApplication::processEvents();
  int clicks = 0, nestedSeen = -1;
  QObject::connect(ok, &QPushButton::clicked, [&] {
    if (++clicks > 1)
      return;
    // The click this pump would deliver waits for the outer one.
    PostClick(ok, false);
    ProcessPendingMessages(&dialog);
    nestedSeen = clicks;
  });
  PostClick(ok, false);
  ProcessPendingMessages(&dialog);
  EXPECT_EQ(nestedSeen, 1);
  QApplication::processEvents();
  EXPECT_EQ(clicks, 2);
}

} // namespace
