// The option, text and password dialogs, answered while they run modally.

#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Dialogs.GenericTextInput.h"
#include "Dialogs.PasswordInput.h"
#include "Edit.h"
#include "Labels.h"
#include "WidgetOptionDialog.h"
#include "UI.UxGuide.Intf.h"
#include "UxGuide.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs Answer on the modal form of class T as soon as it is shown.
template <class T> void Answer(std::function<void(T*)> Action) {
  // Must be called before the dialog is opened, since opening blocks. The zero timer fires inside
  // the event loop of the modal dialog, when the form is already the active modal widget. The
  // action is copied into the lambda because the argument is gone by then.
  QTimer::singleShot(0, [Action] {
    auto* form = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    Action(form);
  });
}

// Starts the modules the dialogs depend on and gives the guide a main form to measure. The guide
// can outlive the fixture, so TearDown takes the form away from it before the member is destroyed.
class DialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    UxGuideModuleStart();
    WidgetOptionDialogModuleStart();
    // The guide measures its units against a main form; without one every spacing is 0.
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the measures independent of the screen resolution.
    font.setPixelSize(13);
    MainForm.setFont(font);
    Guide = GetUxGuide();
    Guide->SetMainForm(&MainForm);
    // Makes the guide work out its measures for the new main form. The check that follows guards
    // the layout tests, which would compare zeros with zeros if the spacing were still 0.
    Guide->CheckModified();
    ASSERT_GT(Guide->GetSpacingDialogBoxMarginHorz(), 0);
  }
  void TearDown() override { Guide->SetMainForm(nullptr); }

  QWidget MainForm;
  std::shared_ptr<IUxGuide> Guide;
};

// --- Option dialog ---------------------------------------------------------------------------------

const QStringList Options = {"Apply", "Do not apply", "Cancel"};

// The result is the index of the chosen option. Option 0 is passed as the default and option 2 as
// the cancel action, so Enter gives 0, while Esc and the close box give 2 just like a click on the
// last button.
TEST_F(DialogsTest, OptionDialogAnswersTheClickedOptionAndCancelActionOtherwise) {
  struct TCase {
    const char* Name;
    std::function<void(TfrmOptionDialog*)> Action;
    int Expected;
  };
  const TCase cases[] = {
      {"second button", [](TfrmOptionDialog* f) { f->Buttons()[1]->click(); }, 1},
      {"cancel button", [](TfrmOptionDialog* f) { f->Buttons()[2]->click(); }, 2},
      {"Enter presses the default", [](TfrmOptionDialog* f) { QTest::keyClick(f, Qt::Key_Return); }, 0},
      {"Esc", [](TfrmOptionDialog* f) { QTest::keyClick(f, Qt::Key_Escape); }, 2},
      {"close box", [](TfrmOptionDialog* f) { f->close(); }, 2},
  };
  for (const TCase& c : cases) {
    // Queued first, because GetOption returns only after the form has been closed.
    Answer<TfrmOptionDialog>(c.Action);
    EXPECT_EQ(GetOptionDialog()->GetOption("Pending changes", "Apply pending changes?", Options, 0, 2), c.Expected)
        << c.Name;
  }
}

TEST_F(DialogsTest, OptionIndexOutsideTheOptionsMakesNoDefaultOrCancelButton) {
  // Both flags start with the value that fails the test, so it cannot pass if the answer never
  // runs.
  bool anyDefaultOrCancel = true;
  bool stillOpenAfterEsc = false;
  Answer<TfrmOptionDialog>([&](TfrmOptionDialog* f) {
    anyDefaultOrCancel = false;
    for (TDroqButton* button : f->Buttons())
      anyDefaultOrCancel = anyDefaultOrCancel || button->Default() || button->Cancel();
    QTest::keyClick(f, Qt::Key_Escape);
    stillOpenAfterEsc = f->isVisible();
    f->close();
  });
  // 5 lies behind the two options and -1 before them, so no button gets either role. Esc then has
  // nothing to press, and closing the form gives back the cancel index as it was passed, -1.
  EXPECT_EQ(GetOptionDialog()->GetOption("Question", "Go on?", {"Yes", "No"}, 5, -1), -1);
  EXPECT_FALSE(anyDefaultOrCancel);
  EXPECT_TRUE(stillOpenAfterEsc);
}

TEST_F(DialogsTest, OptionFormIsExactlyAsWideAsItsButtons) {
  const int margin = Guide->GetSpacingDialogBoxMarginHorz();
  const int between = Guide->GetSpacingBetweenButtonsHorz();
  // One button has no gap and three have two, so both ends of the width formula are covered.
  for (const QStringList& options : {QStringList{"OK"}, Options}) {
    TfrmOptionDialog form(nullptr, "Caption", "Prompt", options, 0, -1);
    form.show();
    // Lets the pending layout work finish before anything is measured.
    QCoreApplication::processEvents();
    const QList<TDroqButton*>& buttons = form.Buttons();
    int sum = 0;
    for (TDroqButton* button : buttons) {
      EXPECT_EQ(button->width(), button->GetOptimalWidth());
      sum += button->width();
    }
    // The caption and the prompt have no part in the width: for three buttons it is their widths,
    // two margins and two gaps.
    EXPECT_EQ(form.width(), sum + 2 * margin + (buttons.size() - 1) * between) << options.join(',').toStdString();
    // The dialog margin on both outer sides, the button spacing between neighbours, in option order.
    const int formLeft = buttons.first()->mapTo(&form, QPoint(0, 0)).x();
    // The buttons sit in a panel, so their positions are mapped to the form before they are
    // compared with its edges.
    const int formRight = buttons.last()->mapTo(&form, QPoint(buttons.last()->width(), 0)).x();
    EXPECT_EQ(formLeft, margin);
    EXPECT_EQ(form.width() - formRight, margin);
    for (qsizetype i = 1; i < buttons.size(); ++i)
      EXPECT_EQ(buttons[i]->x(), buttons[i - 1]->x() + buttons[i - 1]->width() + between);
    // Label, then the button panel with its margins, make the height.
    EXPECT_EQ(form.height(), 5 * Guide->GetTextLabelHeight() + Guide->GetCommandButtonHeight() +
                                 Guide->GetSpacingSmallestSpaceBetweenControlsVert() +
                                 Guide->GetSpacingDialogBoxMarginVert());
    form.close();
  }
}

// --- Text input ------------------------------------------------------------------------------------

TEST_F(DialogsTest, TextInputWithoutChoicesEditsValue) {
  // Goes both ways: it supplies the text shown at the start and receives the entry when OK is
  // pressed.
  QString value = QStringLiteral("sp1");
  QString shown;
  Answer<TfrmGenericTextInput>([&](TfrmGenericTextInput* f) {
    // Only one of the two input controls is created. Without choices it is the edit, and the combo
    // box pointer stays null.
    EXPECT_EQ(f->cbValues, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Savepoint"));
    EXPECT_EQ(f->lblPrompt->text(), QStringLiteral("Savepoint name"));
    shown = f->edValue->Text();
    EXPECT_EQ(f->focusWidget(), f->edValue);
    f->edValue->SetText(QStringLiteral("sp2"));
    f->btnOK->click();
  });
  EXPECT_TRUE(ExecuteTextInput("Savepoint", "Savepoint name", {}, value));
  EXPECT_EQ(shown, QStringLiteral("sp1"));
  EXPECT_EQ(value, QStringLiteral("sp2"));
}

TEST_F(DialogsTest, TextInputWithChoicesSelectsValueOrNothing) {
  const QStringList choices = {"off", "on"};
  struct TCase {
    QString Value;
    int ShownIndex;
    QString Answer;
  };
  // "on" is found among the choices and preselected. "maybe" is not, so nothing is selected, and
  // accepting that replaces the value with an empty string.
  for (const TCase& c : {TCase{"on", 1, "on"}, TCase{"maybe", -1, ""}}) {
    QString value = c.Value;
    // Neither a valid index nor -1, so a result of -1 must come from the form.
    int index = -2;
    Answer<TfrmGenericTextInput>([&](TfrmGenericTextInput* f) {
      ASSERT_NE(f->cbValues, nullptr);
      EXPECT_EQ(f->edValue, nullptr);
      EXPECT_EQ(f->cbValues->Style(), csDropDownList);
      EXPECT_EQ(f->cbValues->Items(), choices);
      EXPECT_EQ(f->focusWidget(), f->cbValues);
      index = f->cbValues->ItemIndex();
      QTest::keyClick(f, Qt::Key_Return);
    });
    EXPECT_TRUE(ExecuteTextInput("Modify synchronous", "synchronous:", choices, value));
    EXPECT_EQ(index, c.ShownIndex) << c.Value.toStdString();
    EXPECT_EQ(value, c.Answer);
  }
}

TEST_F(DialogsTest, TextInputCancelLeavesValue) {
  for (const QStringList& choices : {QStringList{}, QStringList{"a", "b"}}) {
    QString value = QStringLiteral("a");
    // The input is changed before Esc in both variants; otherwise an unchanged value would prove
    // nothing about the cancel.
    Answer<TfrmGenericTextInput>([](TfrmGenericTextInput* f) {
      if (f->edValue)
        f->edValue->SetText(QStringLiteral("changed"));
      else
        f->cbValues->SetItemIndex(1);
      QTest::keyClick(f, Qt::Key_Escape);
    });
    EXPECT_FALSE(ExecuteTextInput("Caption", "Prompt", choices, value));
    EXPECT_EQ(value, QStringLiteral("a"));
  }
}

TEST_F(DialogsTest, TextInputLayoutFollowsTheGuide) {
  TfrmGenericTextInput form;
  // ExecuteTextInput is not used here, so the controls have to be created by hand before the form
  // is shown. The empty list of choices selects the variant with the edit.
  form.CreateControls({}, QString());
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.width(), 50 * Guide->GetHorzBaseUnits());
  EXPECT_EQ(form.pnlTop->height(), Guide->GetTextBoxHeight() + Guide->GetSpacingDialogBoxMarginVert());
  EXPECT_EQ(form.height(), form.pnlTop->height() + Guide->GetCommandButtonHeight() +
                               Guide->GetSpacingUnrelatedControlsVert() + Guide->GetSpacingDialogBoxMarginVert());
  // Cancel at the right edge behind the dialog margin, OK left of it.
  const QRect ok = form.btnOK->geometry();
  const QRect cancel = form.btnCancel->geometry();
  // Measured within the bottom panel, which holds both buttons: the distance from the right edge
  // of Cancel to the edge of the panel.
  EXPECT_EQ(form.pnlBottom->width() - (cancel.x() + cancel.width()), Guide->GetSpacingDialogBoxMarginHorz());
  EXPECT_EQ(cancel.x() - (ok.x() + ok.width()), Guide->GetSpacingBetweenButtonsHorz());
  // The guide's button width is a lower limit, not the exact width.
  EXPECT_GE(ok.width(), Guide->GetCommandButtonWidth());
  EXPECT_EQ(ok.y(), Guide->GetSpacingUnrelatedControlsVert());
  form.close();
}

// --- Password input --------------------------------------------------------------------------------

TEST_F(DialogsTest, PasswordEntryStartsEmptyAndOkGivesTheFirstEntry) {
  // Unlike the text input, this dialog does not show the value it is given; the variable only
  // receives the result.
  QString value = QStringLiteral("old secret");
  QString shown = QStringLiteral("?");
  bool confirmShown = true;
  Answer<TfrmPasswordInput>([&](TfrmPasswordInput* f) {
    shown = f->edValue->Text();
    confirmShown = f->pnlConfirmValue->isVisible();
    EXPECT_EQ(f->edValue->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->focusWidget(), f->edValue);
    // Without a confirmation there is nothing to compare, so OK is available even before a key is
    // typed.
    EXPECT_TRUE(f->btnOK->isEnabled());
    QTest::keyClicks(f->edValue, QStringLiteral("Key 1"));
    f->btnOK->click();
  });
  EXPECT_TRUE(ExecutePasswordInput("File is encrypted", "Enter Encryption Key", QString(), value, false));
  EXPECT_EQ(shown, QString());
  EXPECT_FALSE(confirmShown);
  EXPECT_EQ(value, QStringLiteral("Key 1"));

  // The second run cancels after typing, so the key accepted in the first run must still be there.
  Answer<TfrmPasswordInput>([](TfrmPasswordInput* f) {
    QTest::keyClicks(f->edValue, QStringLiteral("other"));
    f->btnCancel->click();
  });
  EXPECT_FALSE(ExecutePasswordInput("File is encrypted", "Enter Encryption Key", QString(), value, false));
  EXPECT_EQ(value, QStringLiteral("Key 1"));
}

// Follows the state of OK through four steps. Two empty entries match, so it starts enabled.
// "Secret" against an empty entry disables it, "secret" differs in case and keeps it disabled, and
// "Secret" in both enables it again.
TEST_F(DialogsTest, PasswordConfirmationEnablesOkOnlyForAnExactMatch) {
  QString value;
  QList<bool> enabled;
  Answer<TfrmPasswordInput>([&](TfrmPasswordInput* f) {
    EXPECT_TRUE(f->pnlConfirmValue->isVisible());
    enabled.append(f->btnOK->isEnabled());
    QTest::keyClicks(f->edConfirmValue, QStringLiteral("Secret"));
    enabled.append(f->btnOK->isEnabled());
    QTest::keyClicks(f->edValue, QStringLiteral("secret"));
    enabled.append(f->btnOK->isEnabled());
    // Replaces the text from code and not by keys, so the comparison has to react to that as well.
    f->edValue->SetText(QStringLiteral("Secret"));
    enabled.append(f->btnOK->isEnabled());
    f->btnOK->click();
  });
  EXPECT_TRUE(ExecutePasswordInput("New key", "Key", "Confirm key", value, true));
  EXPECT_EQ(enabled, QList<bool>({true, false, false, true}));
  EXPECT_EQ(value, QStringLiteral("Secret"));
}

TEST_F(DialogsTest, ShowCharactersUnmasksBothEntries) {
  TfrmPasswordInput form;
  // The last argument asks for the confirmation entry, so there are two edits for the check box to
  // switch.
  form.CreateControls("Key", "Confirm key", true);
  EXPECT_FALSE(form.cbShowChars->Checked());
  form.cbShowChars->click();
  EXPECT_EQ(form.edValue->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(form.edConfirmValue->echoMode(), QLineEdit::Normal);
  // The second click must mask both entries again, not just the first one.
  form.cbShowChars->click();
  EXPECT_EQ(form.edValue->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.edConfirmValue->echoMode(), QLineEdit::Password);
}

} // namespace
