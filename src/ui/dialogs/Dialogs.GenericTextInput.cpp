/*
 * Asks for one line of text in a modal form, and lays out the OK and Cancel row that the password
 * form uses as well. ExecuteTextInput keeps the form on the stack, lets CreateControls build
 * either a drop-down list or an edit box, then sets the captions and runs the form. CreateControls
 * has to come first, since the control pointers are null until then. Which entry pointer stays
 * null later tells EnteredText which control to read.
 */
#include "Dialogs.GenericTextInput.h"

#include "Button.h"
#include "ComboBox.h"
#include "Edit.h"
#include "Labels.h"
#include "UI.Application.h"
#include "UI.UxGuide.Intf.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

// Installs its own layout on Panel, so Panel must arrive without one. OK and Cancel are written
// through to the caller's pointers; Panel owns both buttons. The height goes back to the caller
// because the forms have a fixed size and must add it to their own.
int CreateInputButtonRow(TViewForm* Form, QWidget* Panel, TDroqButton*& OK, TDroqButton*& Cancel,
                         QWidget* LeftControl) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int top = guide->GetSpacingUnrelatedControlsVert();
  const int bottom = guide->GetSpacingDialogBoxMarginVert();
  const int margin = guide->GetSpacingDialogBoxMarginHorz();
  auto* layout = new QHBoxLayout(Panel);
  layout->setContentsMargins(LeftControl ? margin : 0, top, margin, bottom);
  layout->setSpacing(0);
  if (LeftControl)
    layout->addWidget(LeftControl);
  // The stretch takes up the free width and so pushes the buttons to the right edge.
  layout->addStretch();

  OK = new TDroqButton(Panel);
  OK->setObjectName(QStringLiteral("btnOK"));
  OK->SetCaption(QStringLiteral("OK"));
  OK->SetDefault(true);
  OK->SetModalResult(mrOk);
  OK->resize(guide->GetCommandButtonWidth(), guide->GetCommandButtonHeight());
  OK->SetAutoWidth(true);

  Cancel = new TDroqButton(Panel);
  Cancel->setObjectName(QStringLiteral("btnCancel"));
  Cancel->SetCaption(QStringLiteral("Cancel"));
  Cancel->SetCancel(true);
  Cancel->SetModalResult(mrCancel);
  Cancel->SetAutoWidth(true);

  // A fixed size policy keeps the layout from stretching the buttons.
  for (TDroqButton* button : {OK, Cancel}) {
    button->setFixedHeight(guide->GetCommandButtonHeight());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  layout->addWidget(OK);
  layout->addSpacing(guide->GetSpacingBetweenButtonsHorz());
  layout->addWidget(Cancel);
  Form->setTabOrder(OK, Cancel);

  const int height = guide->GetCommandButtonHeight() + top + bottom;
  Panel->setFixedHeight(height);
  return height;
}

TfrmGenericTextInput::TfrmGenericTextInput(QWidget* AOwner) : TViewForm(AOwner) {}

// Call it once per form, as it installs the form's layout.
void TfrmGenericTextInput::CreateControls(const QStringList& Values, const QString& Value) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setFont(guide->GetMainFont());
  SetCaption(QStringLiteral("Title"));
  SetPosition(poOwnerFormCenter);

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);

  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  // Only the upper margin is counted: the gap below the entry is the top margin of the button row.
  const int topHeight = guide->GetTextBoxHeight() + guide->GetSpacingDialogBoxMarginVert();
  pnlTop->setFixedHeight(topHeight);
  auto* topLayout = new QHBoxLayout(pnlTop);
  topLayout->setContentsMargins(guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert(),
                                guide->GetSpacingDialogBoxMarginHorz(), 0);
  topLayout->setSpacing(guide->GetSpacingTextLabelHorz());

  lblPrompt = new TDroqLabel(pnlTop);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->SetLayout(tlCenter);
  topLayout->addWidget(lblPrompt);

  QWidget* entry = nullptr;
  if (!Values.isEmpty()) {
    cbValues = new TDroqComboBox(pnlTop);
    cbValues->setObjectName(QStringLiteral("cbValues"));
    cbValues->SetItems(Values);
    cbValues->SetStyle(csDropDownList);
    // indexOf is an exact, case-sensitive match: with A and B as Values, B gives index 1, while b
    // gives -1, which selects nothing.
    cbValues->SetItemIndex(static_cast<int>(Values.indexOf(Value)));
    entry = cbValues;
  } else {
    edValue = new TDroqEdit(pnlTop);
    edValue->setObjectName(QStringLiteral("edValue"));
    edValue->SetText(Value);
    entry = edValue;
  }
  entry->setFixedHeight(guide->GetTextBoxHeight());
  topLayout->addWidget(entry, 1);
  formLayout->addWidget(pnlTop);

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
  const int bottomHeight = CreateInputButtonRow(this, pnlBottom, btnOK, btnCancel);
  formLayout->addWidget(pnlBottom);

  // The button row has already linked OK to Cancel, so this completes the chain entry, OK, Cancel.
  setTabOrder(entry, btnOK);
  entry->setFocus();
  // The form is as tall as its two panels.
  setFixedSize(50 * guide->GetHorzBaseUnits(), topHeight + bottomHeight);
}

// Needs CreateControls to have run, since edValue is used unchecked when there is no combo box.
QString TfrmGenericTextInput::EnteredText() const { return cbValues ? cbValues->Text() : edValue->Text(); }

bool ExecuteTextInput(const QString& Caption, const QString& Prompt, const QStringList& Values, QString& Value) {
  // The main form is the parent for placement only; the form goes when the call ends.
  TfrmGenericTextInput form(ApplicationMainForm());
  form.CreateControls(Values, Value);
  // Replaces the caption that CreateControls put in, so it has to follow that call.
  form.SetCaption(Caption);
  form.lblPrompt->SetCaption(Prompt);
  if (form.ShowModal() != mrOk)
    return false;
  Value = form.EnteredText();
  return true;
}
