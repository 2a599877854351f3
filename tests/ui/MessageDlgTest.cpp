/*
 * Checks the message dialog in two ways: as a form from CreateMessageForm that is inspected
 * without running it, and as a modal dialog through MessageDlg or ShowMessageForm. The modal calls
 * block until the dialog is answered, so the key press or click is queued beforehand with a zero
 * timer and is delivered by the dialog's own event loop. Buttons are found by object name, which
 * is the same in any language of the captions.
 */
#include "MessageDlg.h"
#include "Button.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Gives null when the dialog has no such button, so callers that dereference the result rely on it
// being there.
TDroqButton* Button(QWidget* form, const char* name) {
  return form->findChild<TDroqButton*>(QString::fromLatin1(name));
}

// Sends a key to the modal dialog once it runs.
void PressWhenModal(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Must be queued before the blocking call; nothing after that call runs until the dialog has
  // closed.
  QTimer::singleShot(0, [key, modifiers] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    // The key goes to the focused widget, as it would from a keyboard, or to the dialog itself if
    // nothing has the focus.
    QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
    QTest::keyClick(target, key, modifiers);
  });
}

} // namespace

TEST(MessageDlgTest, YesNoDefaultsToYesAndEscAnswersNo) {
  auto form = CreateMessageForm(QStringLiteral("Delete the table?"), mtConfirmation, {mbYes, mbNo});
  TDroqButton* yes = Button(form.get(), "Yes");
  TDroqButton* no = Button(form.get(), "No");
  ASSERT_TRUE(yes && no);
  EXPECT_TRUE(yes->Default());
  EXPECT_FALSE(yes->Cancel());
  // Without a Cancel button among the choices, No takes its part and answers Esc.
  EXPECT_TRUE(no->Cancel());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Confirm"));
  EXPECT_LT(yes->x(), no->x());
  EXPECT_NE(form->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
  form->show();
  EXPECT_EQ(form->focusWidget(), yes);

  PressWhenModal(Qt::Key_Escape);
  EXPECT_EQ(MessageDlg(QStringLiteral("Delete the table?"), mtConfirmation, {mbYes, mbNo}), mrNo);
  PressWhenModal(Qt::Key_Return);
  EXPECT_EQ(MessageDlg(QStringLiteral("Delete the table?"), mtConfirmation, {mbYes, mbNo}), mrYes);
}

TEST(MessageDlgTest, AbortRetryIgnoreHasNoCancelButton) {
  auto form = CreateMessageForm(QStringLiteral("Disk busy"), mtError, {mbAbort, mbRetry, mbIgnore});
  // The default is Retry here, the middle button, not the first one.
  EXPECT_TRUE(Button(form.get(), "Retry")->Default());
  for (TDroqButton* button : form->findChildren<TDroqButton*>())
    EXPECT_FALSE(button->Cancel()) << button->objectName().toStdString();
  form->show();
  // With no cancel button Esc must do nothing: the dialog stays open and has no result yet.
  QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->result(), mrNone);
}

TEST(MessageDlgTest, ShapeOfTheDialog) {
  // A one-word notice: twice as wide as high.
  auto notice = CreateMessageForm(QStringLiteral("Done"), mtInformation, {mbOK});
  EXPECT_EQ(notice->width(), 2 * notice->height());
  // A lone OK also serves as the cancel button, so Esc can close a notice.
  EXPECT_TRUE(Button(notice.get(), "OK")->Cancel());
  // No buttons: the button row is still reserved.
  auto none = CreateMessageForm(QStringLiteral("Done"), mtInformation, {});
  EXPECT_EQ(none->height(), notice->height());
  EXPECT_TRUE(none->findChildren<TDroqButton*>().isEmpty());
  // A long message wraps within half the screen.
  const QString longText = QString(QStringLiteral("word ")).repeated(200);
  auto wrapped = CreateMessageForm(longText, mtCustom, {mbOK});
  const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
  EXPECT_LE(wrapped->Message->width(), half);
  // The narrow width alone could mean cut-off text; a height of more than three lines shows that
  // it wrapped.
  EXPECT_GT(wrapped->Message->height(), 3 * wrapped->Message->fontMetrics().height());
  // The custom type has no image and no title of its own, so the application's name is used as the
  // title.
  EXPECT_EQ(wrapped->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
  EXPECT_EQ(wrapped->windowTitle(), QCoreApplication::applicationName());
}

TEST(MessageDlgTest, CtrlCCopiesTheWholeDialog) {
  auto form = CreateMessageForm(QStringLiteral("Save all modified files?"), mtConfirmation, {mbYes, mbNo});
  form->show();
  // A known content shows that Ctrl+Shift+C copies nothing; just the plain Ctrl+C may replace it.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  QTest::keyClick(form->focusWidget(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  QTest::keyClick(form->focusWidget(), Qt::Key_C, Qt::ControlModifier);
  // A rule of 27 dashes stands before, between and after the title, the message and the row of
  // buttons. Three spaces follow each button caption, the last one included.
  const QString d = QString(27, QLatin1Char('-')) + QLatin1Char('\n');
  EXPECT_EQ(QGuiApplication::clipboard()->text(), d + QStringLiteral("Confirm\n") + d +
                                                      QStringLiteral("Save all modified files?\n") + d +
                                                      QStringLiteral("Yes   No   \n") + d);
}

TEST(MessageDlgTest, PositionGivenToShowMessageForm) {
  auto form = CreateMessageForm(QStringLiteral("Moved"), mtWarning, {mbOK});
  // The form is moved into ShowMessageForm, so the click has to find it as the active modal
  // widget. It also ends the dialog, without which the call would not return.
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->x(), 12);
    Button(modal, "OK")->click();
  });
  // The 12 is the left position checked above, and mrOk comes from the queued click.
  EXPECT_EQ(ShowMessageForm(std::move(form), 0, 12, -1, QString()), mrOk);
}

// A message taller than the screen (an error quoting a statement of a thousand columns) scrolls in
// its own area: the dialog and its OK stay on the screen, and the whole text is still there.
TEST(MessageDlgTest, ATallMessageKeepsItsButtonsOnTheScreen) {
  QStringList lines;
  for (int i = 0; i < 1000; ++i)
    lines << QStringLiteral("and [c%1] is ? collate binary").arg(i);
  const QString text = lines.join(u'\n');
  auto form = CreateMessageForm(text, mtError, {mbOK});
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE(form->height(), screen.height());
  TDroqButton* ok = Button(form.get(), "OK");
  ASSERT_NE(ok, nullptr);
  EXPECT_LE(ok->geometry().bottom(), form->height());
  // The label keeps all thousand lines; none are cut to make the dialog fit.
  EXPECT_EQ(form->Message->text(), text);
  auto* scroll = form->findChild<QScrollArea*>(QStringLiteral("MessageScroll"));
  ASSERT_NE(scroll, nullptr);
  // The label is higher than the area showing it, so the rest is reached by scrolling.
  EXPECT_GT(form->Message->height(), scroll->height());
  // A short message has no scroll area.
  auto shortForm = CreateMessageForm(QStringLiteral("Done"), mtError, {mbOK});
  EXPECT_EQ(shortForm->findChild<QScrollArea*>(), nullptr);
}
