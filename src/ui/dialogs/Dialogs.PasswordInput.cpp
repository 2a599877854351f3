/*
 * Asks for a masked text, optionally typed twice, in a modal form. ExecutePasswordInput builds the
 * controls, stores the confirm flag, sets the first state of OK and runs the form. After that each
 * change in either entry passes through EntryChanged to EnableControls, which compares the two
 * texts. The check box switches the echo mode of both entries together.
 */
#include "Dialogs.PasswordInput.h"

#include "Button.h"
#include "CheckBox.h"
#include "Dialogs.GenericTextInput.h"
#include "Edit.h"
#include "Labels.h"
#include "UI.Application.h"
#include "UI.UxGuide.Intf.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

TfrmPasswordInput::TfrmPasswordInput(QWidget* AOwner) : TViewForm(AOwner) {}

void TfrmPasswordInput::CreateControls(const QString& Prompt, const QString& ConfirmPrompt, bool Confirm) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setFont(guide->GetMainFont());
  const QFontMetrics metrics(font());
  // Both labels get the width of the wider prompt so that the entries line up: prompts of 80 and
  // 110 pixels give two labels of 110. ConfirmPrompt counts even when its row is hidden.
  const int labelWidth = std::max(metrics.horizontalAdvance(Prompt + QLatin1Char(' ')),
                                  metrics.horizontalAdvance(ConfirmPrompt + QLatin1Char(' ')));
  SetCaption(QStringLiteral("Title"));
  SetPosition(poOwnerFormCenter);

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);

  const int rowHeight = guide->GetTextBoxHeight() + guide->GetSpacingDialogBoxMarginVert();
  // One row: the prompt at a fixed width, then the masked entry.
  auto makeRow = [&](const QString& panelName, const QString& labelName, const QString& editName,
                     const QString& caption, QWidget*& panel, TDroqLabel*& label, TDroqEdit*& edit) {
    panel = new QWidget(this);
    panel->setObjectName(panelName);
    panel->setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert(),
                               guide->GetSpacingDialogBoxMarginHorz(), 0);
    layout->setSpacing(guide->GetSpacingTextLabelHorz());
    label = new TDroqLabel(panel);
    label->setObjectName(labelName);
    label->SetLayout(tlCenter);
    label->SetCaption(caption);
    label->setFixedWidth(labelWidth);
    layout->addWidget(label);
    edit = new TDroqEdit(panel);
    edit->setObjectName(editName);
    edit->setEchoMode(QLineEdit::Password);
    edit->setFixedHeight(guide->GetTextBoxHeight());
    // EnableControls uses btnOK, which is made further down, so no entry text may be set before
    // the button row exists.
    connect(edit, &TDroqEdit::OnChange, this, &TfrmPasswordInput::EntryChanged);
    layout->addWidget(edit, 1);
    formLayout->addWidget(panel);
  };
  makeRow(QStringLiteral("pnlValue"), QStringLiteral("lblPrompt"), QStringLiteral("edValue"), Prompt, pnlValue,
          lblPrompt, edValue);
  makeRow(QStringLiteral("pnlConfirmValue"), QStringLiteral("lblConfirmPrompt"), QStringLiteral("edConfirmValue"),
          ConfirmPrompt, pnlConfirmValue, lblConfirmPrompt, edConfirmValue);
  // The confirmation row is built even when not asked for, so the code that uses edConfirmValue
  // needs no null check. Once hidden, it takes no space in the layout.
  pnlConfirmValue->setVisible(Confirm);

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
  cbShowChars = new TDroqCheckBox(pnlBottom);
  cbShowChars->setObjectName(QStringLiteral("cbShowChars"));
  cbShowChars->SetCaption(QStringLiteral("Show characters"));
  connect(cbShowChars, &TDroqCheckBox::OnClick, this, &TfrmPasswordInput::ShowCharsClicked);
  cbShowChars->SetChecked(false);
  // Called directly so that the echo modes match the box whether or not SetChecked raises OnClick.
  // Both entries must exist by now.
  cbShowCharsClick();
  const int bottomHeight = CreateInputButtonRow(this, pnlBottom, btnOK, btnCancel, cbShowChars);
  formLayout->addWidget(pnlBottom);

  setTabOrder(edValue, edConfirmValue);
  setTabOrder(edConfirmValue, cbShowChars);
  setTabOrder(cbShowChars, btnOK);
  edValue->setFocus();
  // The height counts only the visible rows: with rows of 34 and a button panel of 45 it is 113
  // with confirmation and 79 without.
  setFixedSize(60 * guide->GetHorzBaseUnits(), rowHeight * (Confirm ? 2 : 1) + bottomHeight);
}

// Two empty entries are equal too, so OK is enabled before anything is typed.
void TfrmPasswordInput::EnableControls() { btnOK->setEnabled(!FConfirm || edValue->Text() == edConfirmValue->Text()); }

void TfrmPasswordInput::cbShowCharsClick() {
  const QLineEdit::EchoMode mode = cbShowChars->Checked() ? QLineEdit::Normal : QLineEdit::Password;
  edValue->setEchoMode(mode);
  edConfirmValue->setEchoMode(mode);
}

void TfrmPasswordInput::EntryChanged(QObject*) { EnableControls(); }

void TfrmPasswordInput::ShowCharsClicked(QObject*) { cbShowCharsClick(); }

bool ExecutePasswordInput(const QString& Caption, const QString& Prompt, const QString& ConfirmPrompt, QString& Value,
                          bool Confirm) {
  // The main form is the parent for placement only; the form goes when the call ends.
  TfrmPasswordInput form(ApplicationMainForm());
  form.CreateControls(Prompt, ConfirmPrompt, Confirm);
  form.SetCaption(Caption);
  // CreateControls uses Confirm only for visibility and size; the comparison depends on FConfirm,
  // which must be set before EnableControls works out the first state of OK.
  form.SetConfirm(Confirm);
  form.EnableControls();
  if (form.ShowModal() != mrOk)
    return false;
  // Reading the first entry is enough: with Confirm, OK is enabled only when the second one equals
  // it.
  Value = form.edValue->Text();
  return true;
}
