// The memo message: a long text scrolls both ways and Escape closes the form.

#include "MemoMessage.h"

#include "Labels.h"
#include "Memo.h"
#include "UxGuide.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Shows a thousand long lines in the modal memo form and inspects it from inside its own event
// loop. ShowMemoMessage blocks until the form closes, so the checks are queued on a timer
// beforehand.
TEST(MemoMessageTest, AThousandLinesScrollBothWaysAndEscapeCloses) {
  UxGuideModuleStart();
  QStringList lines;
  for (int i = 1; i <= 1000; ++i)
    lines.append(QStringLiteral("row %1: ").arg(i) + QString(200, u'x'));
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TfrmMemoMessage*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    // Set only once the form is found, so the last check fails if the timer's code never got this
    // far.
    seen = true;
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Integrity check"));
    EXPECT_EQ(form->lblTitle->text(), QStringLiteral("main:"));
    EXPECT_EQ(form->mmoMessage->document()->blockCount(), 1000);
    EXPECT_TRUE(form->mmoMessage->isReadOnly());
    EXPECT_GT(form->mmoMessage->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(form->mmoMessage->horizontalScrollBar()->maximum(), 0);
    // The key goes to the focused child if there is one, so Escape has to work from there too.
    QTest::keyClick(form->focusWidget() ? form->focusWidget() : form, Qt::Key_Escape);
  });
  ShowMemoMessage(QStringLiteral("Integrity check"), QStringLiteral("main:"), lines.join(u'\n'));
  EXPECT_TRUE(seen);
}
