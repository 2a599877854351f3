#include "Grid.PendingMessages.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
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

namespace {

// Posts a key press and its release to Receiver, as typing queues them.
void PostKey(QObject* Receiver, Qt::Key Key, const QString& Text = QString()) {
  QCoreApplication::postEvent(Receiver, new QKeyEvent(QEvent::KeyPress, Key, Qt::NoModifier, Text));
  QCoreApplication::postEvent(Receiver, new QKeyEvent(QEvent::KeyRelease, Key, Qt::NoModifier, Text));
}

class PendingInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    (new QVBoxLayout(&Dialog))->addWidget(new QPushButton(QStringLiteral("Stop"), &Dialog));
    Edit = new QLineEdit(&Other);
    (new QVBoxLayout(&Other))->addWidget(Edit);
    Dialog.show();
    Other.show();
    QApplication::processEvents();
  }
  QWidget Dialog;
  QWidget Other;
  QLineEdit* Edit = nullptr;
};

// Typing meant for another window is kept once however many pumps a long operation makes, and arrives
// once, in its order, when the operation ends.
TEST_F(PendingInputTest, TypingElsewhereIsKeptOnceAndArrivesOnceAtTheEnd) {
  {
    TInputHold operation;
    for (int pump = 0; pump < 50; ++pump) {
      if (pump < 3)
        PostKey(Edit, Qt::Key_A, QStringLiteral("a"));
      PostKey(Edit, Qt::Key_unknown);
      ProcessPendingMessages(&Dialog);
      // Exactly what was typed so far: nothing kept is kept again.
      ASSERT_EQ(HeldInputCount(), std::size_t(2 * std::min(pump + 1, 3) + 2 * (pump + 1))) << pump;
    }
    EXPECT_EQ(HeldInputCount(), std::size_t(6 + 100));
    EXPECT_EQ(Edit->text(), QString());
  }
  EXPECT_EQ(HeldInputCount(), std::size_t(0));
  QApplication::processEvents();
  EXPECT_EQ(Edit->text(), QStringLiteral("aaa"));
  // Delivered, it is not kept again by a later pump.
  ProcessPendingMessages(&Dialog);
  QApplication::processEvents();
  EXPECT_EQ(Edit->text(), QStringLiteral("aaa"));
}

// Past the bound, further typing is dropped: memory stays flat for any amount of input.
TEST_F(PendingInputTest, TypingPastTheBoundIsDropped) {
  const std::size_t dropped = DroppedInputCount();
  {
    TInputHold operation;
    for (std::size_t i = 0; i < MaxHeldInput; ++i)
      QCoreApplication::postEvent(Edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b")));
    PostKey(Edit, Qt::Key_C, QStringLiteral("c"));
    ProcessPendingMessages(&Dialog);
    EXPECT_EQ(HeldInputCount(), MaxHeldInput);
    EXPECT_EQ(DroppedInputCount(), dropped + 2);
  }
  QApplication::processEvents();
  EXPECT_EQ(Edit->text(), QString(qsizetype(MaxHeldInput), u'b'));
}

// A command's key pressed in another window runs the command neither during the operation nor after
// it; the same key runs it as usual once the operation is over.
TEST_F(PendingInputTest, ACommandsKeyElsewhereIsDropped) {
  QAction run(QStringLiteral("Run"), &Other);
  run.setShortcut(QKeySequence(Qt::Key_F5));
  Other.addAction(&run);
  int runs = 0;
  QObject::connect(&run, &QAction::triggered, [&] { ++runs; });
  Other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
  Edit->setFocus();
  {
    TInputHold operation;
    PostKey(Edit, Qt::Key_F5);
    ProcessPendingMessages(&Dialog);
    EXPECT_EQ(runs, 0);
  }
  QApplication::processEvents();
  EXPECT_EQ(runs, 0);
  QTest::keyClick(Edit, Qt::Key_F5);
  EXPECT_EQ(runs, 1);
}

// A widget that acts on Delete itself when no command takes the key (as a grid asks to delete its rows).
class TDeletingList : public QWidget {
public:
  using QWidget::QWidget;
  int Deletes = 0;

protected:
  void keyPressEvent(QKeyEvent* Event) override {
    if (Event->key() == Qt::Key_Delete)
      ++Deletes;
    QWidget::keyPressEvent(Event);
  }
};

// A command disabled during the operation gets no shortcut event, so its key comes as typing: it is
// dropped all the same, and the widget does not act on it after the operation either. The same key in
// an editor that takes it itself is typing, kept and delivered.
TEST_F(PendingInputTest, ADisabledCommandsKeyIsDroppedUnlessTheFocusedEditorTakesIt) {
  auto* list = new TDeletingList(&Other);
  list->setFocusPolicy(Qt::StrongFocus);
  Other.layout()->addWidget(list);
  QAction remove(QStringLiteral("Delete"), &Other);
  remove.setShortcut(QKeySequence(Qt::Key_Delete));
  remove.setEnabled(false);
  Other.addAction(&remove);
  Edit->setText(QStringLiteral("ab"));
  Edit->setCursorPosition(0);
  {
    TInputHold operation;
    PostKey(list, Qt::Key_Delete);
    PostKey(Edit, Qt::Key_Delete);
    PostKey(list, Qt::Key_Shift);
    ProcessPendingMessages(&Dialog);
    // The editor's Delete and the Shift typed into the list.
    EXPECT_EQ(HeldInputCount(), std::size_t(4));
  }
  remove.setEnabled(true);
  QApplication::processEvents();
  EXPECT_EQ(list->Deletes, 0);
  EXPECT_EQ(Edit->text(), QStringLiteral("b"));
}

} // namespace
