/*
 * Asks a question with a row of buttons, one per option, and answers with an option index.
 * GetOption builds the form on the stack and Execute shows it modally; a click stores the button's
 * index in FResult, and the modal result decides between that index and FCancelAction. The
 * constructor makes the controls and notes the margins of each button, which showEvent adds up to
 * fix the size of the form.
 */
#include "WidgetOptionDialog.h"

#include "Button.h"
#include "Labels.h"
#include "System.ServicesMark.h"
#include "UI.Application.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <utility>

TfrmOptionDialog::TfrmOptionDialog(QWidget* AOwner, const QString& Caption, const QString& Prompt,
                                   const QStringList& Options, int DefaultAction, int CancelAction)
    : TViewForm(AOwner), FCancelAction(CancelAction), FDefaultAction(DefaultAction), FPrompt(Prompt) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setFont(guide->GetMainFont());
  SetPosition(poOwnerFormCenter);
  SetCaption(Caption);

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);

  FPromptPanel = new QWidget(this);
  formLayout->addWidget(FPromptPanel);
  auto* promptLayout = new QVBoxLayout(FPromptPanel);
  promptLayout->setContentsMargins(0, 0, 0, 0);
  promptLayout->setSpacing(0);

  FPromptLabel = new TDroqLabel(FPromptPanel);
  FPromptLabel->SetCaption(Prompt);
  FPromptLabel->SetAlignment(taCenter);
  FPromptLabel->SetLayout(tlCenter);
  FPromptLabel->setFixedHeight(5 * guide->GetTextLabelHeight());
  promptLayout->addWidget(FPromptLabel);

  // The button panel lies below the label with its own top and bottom margins.
  const int buttonPanelTop = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  const int buttonPanelBottom = guide->GetSpacingDialogBoxMarginVert();
  FButtonPanel = new QWidget(FPromptPanel);
  FButtonPanel->setFixedHeight(guide->GetCommandButtonHeight());
  promptLayout->addSpacing(buttonPanelTop);
  promptLayout->addWidget(FButtonPanel);
  promptLayout->addSpacing(buttonPanelBottom);
  // The sum of everything in promptLayout. showEvent takes the form's height from this panel, so a
  // further row has to be added here as well.
  FPromptPanel->setFixedHeight(FPromptLabel->height() + FButtonPanel->height() + buttonPanelTop + buttonPanelBottom);

  auto* buttonLayout = new QHBoxLayout(FButtonPanel);
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  buttonLayout->setSpacing(0);
  buttonLayout->addStretch();
  const int dialogMargin = guide->GetSpacingDialogBoxMarginHorz();
  const int betweenButtons = guide->GetSpacingBetweenButtonsHorz();
  for (int i = 0; i < Options.size(); ++i) {
    auto* button = new TDroqButton(FButtonPanel);
    // Ties the button to its option; ButtonClick reads the index back from here.
    button->setProperty("Tag", i);
    button->SetCaption(Options[i]);
    button->SetAutoWidth(true);
    button->setFixedHeight(guide->GetCommandButtonHeight());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->SetCancel(i == CancelAction);
    button->SetDefault(i == DefaultAction);
    // The cancel button needs no stored index: mrCancel makes Execute return FCancelAction, which
    // is this button's index.
    button->SetModalResult(i == CancelAction ? mrCancel : mrOk);
    connect(button, &TDroqButton::OnClick, this, &TfrmOptionDialog::ButtonClick);
    // The outer buttons carry the dialog margin, the others only the gap on their right. With a
    // margin of 11 and a gap of 6, three buttons get 11 + 6, 0 + 6 and 0 + 11, together 34.
    const int left = i == 0 ? dialogMargin : 0;
    const int right = i == Options.size() - 1 ? dialogMargin : betweenButtons;
    // These margins are what showEvent sums, while the spacings added to the layout make the
    // visible gaps. Both must use the same numbers, or the form no longer fits the row.
    SetControlMargins(button, left, 0, right, 0);
    buttonLayout->addSpacing(left);
    buttonLayout->addWidget(button);
    buttonLayout->addSpacing(right);
    FButtons.append(button);
  }
}

TfrmOptionDialog::~TfrmOptionDialog() = default;

void TfrmOptionDialog::ButtonClick(QObject* Sender) { FResult = Sender->property("Tag").toInt(); }

void TfrmOptionDialog::showEvent(QShowEvent* Event) {
  TViewForm::showEvent(Event);
  // The frame lies outside the client area here, so the row of buttons alone gives the width.
  int width = 0;
  for (TDroqButton* button : std::as_const(FButtons)) {
    // Comes before width() is read, so that the sum uses the adjusted width.
    button->AdjustWidth();
    const QMargins margins = ControlMargins(button);
    width += button->width() + margins.left() + margins.right();
  }
  setFixedSize(width, FPromptPanel->height());
}

// FResult counts only after mrOk; any other modal result, such as that of the cancel button, gives
// FCancelAction.
int TfrmOptionDialog::Execute() { return ShowModal() == mrOk ? FResult : FCancelAction; }

int TWidgetOptionDialog::GetOption(const QString& Caption, const QString& Prompt, const QStringList& Options,
                                int DefaultAction, int CancelAction) {
  // The main form is the parent for placement only; the form goes when the question is answered.
  TfrmOptionDialog form(ApplicationMainForm(), Caption, Prompt, Options, DefaultAction, CancelAction);
  return form.Execute();
}

void WidgetOptionDialogModuleStart() { RegisterServiceFactoryOnce<TWidgetOptionDialogFactory>(); }
