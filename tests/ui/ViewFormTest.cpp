/*
 * Drives real forms and panels through sizing, modal runs, closing, selection and showing. A modal
 * call blocks, so the click or key that ends it is queued beforehand with a zero timer. Signal
 * spies count announcements, and a QPointer tells when a form has been deleted. Settings that
 * outlast a test, such as the guide's main form and the exception handler, are put back before it
 * ends.
 */
#include "Binding.Action.h"
#include "Button.h"
#include "Edit.h"
#include "PageControl.h"
#include "System.ScopeGuard.h"
#include "TestSupport.h"
#include "UI.UxGuide.Intf.h"
#include "ViewForm.h"
#include "ViewPanel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The parent owns the edit. Size is the same throughout, since the focus tests depend on position
// alone.
TDroqEdit* EditAt(QWidget* parent, int x, int y) {
  auto* edit = new TDroqEdit(parent);
  edit->setGeometry(x, y, 100, 20);
  return edit;
}

} // namespace

TEST(ViewFormTest, SizeFromTheGuide) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  {
    TViewForm form;
    // With no main form to supply base units, the size is four fifths of the primary screen,
    // multiplied before dividing: 1920 x 1080 gives 1536 x 864.
    EXPECT_EQ(form.size(), QSize(screen.width() * 4 / 5, screen.height() * 4 / 5));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ViewForm"));
    EXPECT_EQ(form.Position(), poOwnerFormCenter);
  }
  QWidget mainForm;
  auto guide = GetUxGuide();
  guide->SetMainForm(&mainForm);
  TViewForm form;
  EXPECT_EQ(form.size(), QSize(50 * guide->GetHorzBaseUnits(), 5 * guide->GetVertBaseUnits()));
  // The guide is shared with other tests and mainForm is about to be destroyed, so it is taken out
  // again.
  guide->SetMainForm(nullptr);
}

TEST(ViewFormTest, ExecuteFreesTheForm) {
  // On the heap because Execute deletes it; the QPointer turns null when that happens.
  QPointer<TViewForm> form = new TViewForm;
  auto* ok = new TDroqButton(form);
  ok->SetModalResult(mrOk);
  QSignalSpy selected(form.data(), &TViewForm::OnSelectedChanged);
  form->SetSelected(true);
  // The same value again must not signal, so the count stays at 1.
  form->SetSelected(true);
  EXPECT_EQ(selected.count(), 1);
  // Fires once Execute runs its event loop; a direct click here would come before the modal run.
  QTimer::singleShot(0, ok, &QPushButton::click);
  EXPECT_EQ(form->Execute(), mrOk);
  EXPECT_TRUE(form.isNull());
}

TEST(ViewFormTest, EscPressesTheCancelButton) {
  // Can live on the stack, as ShowModal leaves the form to its owner, unlike Execute.
  TViewForm form;
  auto* no = new TDroqButton(&form);
  no->SetModalResult(mrNo);
  no->SetCancel(true);
  QTimer::singleShot(0, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
  EXPECT_EQ(form.ShowModal(), mrNo);
}

TEST(ViewFormTest, CloseEvents) {
  QPointer<TViewForm> form = new TViewForm;
  form->show();
  bool allow = false;
  TCloseAction action = caNone;
  // Both handlers capture by reference, so changing allow or action between the calls changes the
  // answer to the next close.
  QObject::connect(form, &TDroqForm::OnCloseQuery, [&](QObject*, bool* canClose) { *canClose = allow; });
  QObject::connect(form, &TDroqForm::OnClose, [&](QObject*, TCloseAction* a) { *a = action; });
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  allow = true;
  EXPECT_FALSE(form->close()); // caNone keeps it
  EXPECT_TRUE(form->isVisible());
  action = caFree;
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  // caFree hides the form at once, but the deletion may come later from the event loop, hence the
  // wait.
  EXPECT_TRUE(WaitFor([&] { return form.isNull(); }));
}

namespace {

class TCloseAsker : public QObject {
  Q_OBJECT

public:
  // As a commit asked for before closing that the disk refuses.
  Q_INVOKABLE void FailToAnswer(QObject*, bool*) { throw Exception(QStringLiteral("disk I/O error")); }
};

} // namespace

// A bound handler that fails to answer the close query keeps the form; its error is shown, not thrown
// through the form's close.
TEST(ViewFormTest, AFailingCloseQueryKeepsTheForm) {
  TViewForm form;
  form.show();
  TCloseAsker asker;
  TActionBinding::Instance()->Add(&form, QStringLiteral("OnCloseQuery"), &asker, QStringLiteral("FailToAnswer"));
  QStringList shown;
  SetExceptionHandler([&shown](std::exception_ptr Error) { shown.append(ExceptionMessage(Error)); });
  // Declared after shown and so run before shown is destroyed: the handler never outlives the list
  // it writes to.
  auto restore = ScopeExit([] { SetExceptionHandler(nullptr); });
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(shown, QStringList{QStringLiteral("disk I/O error")});
}

TEST(ViewPanelTest, SelectionFocusesTheTopLeftInputControl) {
  QWidget window;
  window.resize(400, 300);
  auto* panel = new TViewPanel(&window);
  panel->setGeometry(0, 0, 400, 300);
  // Created out of visual order, so a choice by creation order would pick lower. Right and topLeft
  // share y = 10, which leaves x to decide.
  TDroqEdit* lower = EditAt(panel, 10, 100);
  TDroqEdit* right = EditAt(panel, 200, 10);
  TDroqEdit* topLeft = EditAt(panel, 10, 10);
  // Nearest to the corner, so it would be chosen if disabled controls were not passed over.
  EditAt(panel, 0, 5)->setEnabled(false); // cannot take the focus
  auto* outside = EditAt(&window, 0, 280);
  Q_UNUSED(right);
  window.show();
  QSignalSpy changes(panel, &TViewPanel::OnSelectedChange);
  // Puts the focus outside the panel, so that the selection has to move it.
  outside->setFocus();
  panel->SetSelected(true);
  EXPECT_EQ(window.focusWidget(), topLeft);
  EXPECT_EQ(changes.count(), 1);
  // Focus already in one of its own edits: it stays there.
  panel->SetSelected(false);
  lower->setFocus();
  panel->SetSelected(true);
  EXPECT_EQ(window.focusWidget(), lower);
  // Selected, deselected and selected again: three changes.
  EXPECT_EQ(changes.count(), 3);
}

TEST(ViewPanelTest, SelectionBringsItsTabSheetToTheFront) {
  TViewForm window;
  auto* pages = new TDroqPageControl(&window);
  pages->setGeometry(0, 0, 400, 300);
  pages->AddTab(QStringLiteral("First"));
  TDroqTabSheet* second = pages->AddTab(QStringLiteral("Second"));
  auto* panel = new TViewPanel(second);
  panel->setGeometry(0, 0, 300, 200);
  TDroqEdit* edit = EditAt(panel, 5, 5);
  window.show();
  // The first page is in front, so the switch below can come only from the selection.
  ASSERT_EQ(pages->TabIndex(), 0);
  panel->SetSelected(true);
  EXPECT_EQ(pages->TabIndex(), 1);
  EXPECT_EQ(window.focusWidget(), edit);
}

TEST(ViewPanelTest, BecomingVisibleRunsOnShow) {
  QWidget window;
  auto* panel = new TViewPanel(&window);
  QSignalSpy shows(panel, &TViewPanel::OnShow);
  // Hidden explicitly, so that showing the window doesn't show the panel along with it.
  panel->hide();
  window.show();
  EXPECT_EQ(shows.count(), 0);
  panel->SetVisible(true);
  // Already visible, so OnShow doesn't run again.
  panel->SetVisible(true);
  EXPECT_EQ(shows.count(), 1);
}

#include "ViewFormTest.moc"
