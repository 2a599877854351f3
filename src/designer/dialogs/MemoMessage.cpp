/*
 * Builds a modal form with a title, a read-only memo and a button, and fills it for one call. The
 * constructor creates no controls, so InitControls has to run once before any control is touched;
 * ShowMemoMessage keeps that order. Fonts, margins and heights come from the shared layout guide.
 */
#include "MemoMessage.h"

#include "Button.h"
#include "Labels.h"
#include "Memo.h"
#include "UI.UxGuide.Intf.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

TfrmMemoMessage::TfrmMemoMessage(QWidget* AOwner) : TViewForm(AOwner) {}

void TfrmMemoMessage::InitControls() {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setObjectName(QStringLiteral("frmMemoMessage"));
  SetPosition(poOwnerFormCenter);
  // Set before the size is worked out, because the fallback metrics below are taken from the
  // form's font.
  setFont(guide->GetMainFont());
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);
  pnlMain = new QWidget(this);
  pnlMain->setObjectName(QStringLiteral("pnlMain"));
  auto* mainLayout = new QVBoxLayout(pnlMain);
  // The bottom margin is zero because the button panel's top margin supplies the gap.
  mainLayout->setContentsMargins(marginH, marginV, marginH, 0);
  mainLayout->setSpacing(guide->GetSpacingTextLabelVert());
  lblTitle = new TDroqLabel(pnlMain);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  lblTitle->SetCaption(QStringLiteral("Title:"));
  lblTitle->setFixedHeight(guide->GetTextLabelHeight());
  mmoMessage = new TDroqMemo(pnlMain);
  mmoMessage->setObjectName(QStringLiteral("mmoMessage"));
  mmoMessage->SetReadOnly(true);
  // Lines keep their own breaks; a long one is reached with the horizontal scroll bar.
  mmoMessage->SetWordWrap(false);
  mmoMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mmoMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mainLayout->addWidget(lblTitle);
  mainLayout->addWidget(mmoMessage, 1);
  // Both stretch factors of 1 send extra height to the memo, while the button row keeps its own.
  formLayout->addWidget(pnlMain, 1);

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
  auto* bottomLayout = new QHBoxLayout(pnlBottom);
  bottomLayout->setContentsMargins(marginH, guide->GetSpacingUnrelatedControlsVert(), marginH, marginV);
  bottomLayout->addStretch();
  btnClose = new TDroqButton(pnlBottom);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->SetCaption(QStringLiteral("Close"));
  // The single button takes the default and the cancel role and gives mrOk for both, so its result
  // does not tell how the form was closed.
  btnClose->SetDefault(true);
  btnClose->SetCancel(true);
  btnClose->SetModalResult(mrOk);
  btnClose->setFixedHeight(guide->GetCommandButtonHeight());
  btnClose->setMinimumWidth(guide->GetCommandButtonWidth());
  btnClose->SetAutoWidth(true);
  bottomLayout->addWidget(btnClose);
  formLayout->addWidget(pnlBottom);

  // Before the main form exists the guide has no base units yet: the font's own stand in.
  const QFontMetrics metrics(font());
  const int horz = guide->GetHorzBaseUnits() ? guide->GetHorzBaseUnits() : metrics.averageCharWidth();
  const int vert = guide->GetVertBaseUnits() ? guide->GetVertBaseUnits() : metrics.height();
  // The size is counted in base units: with a unit 7 wide and 16 high the form becomes 630 by 352
  // pixels.
  resize(90 * horz, 22 * vert);
  mmoMessage->setFocus();
}

void ShowMemoMessage(const QString& Caption, const QString& Title, const QString& Text) {
  // The form lives on the stack without an owner, and its child controls are destroyed with it
  // when the modal call returns.
  TfrmMemoMessage form;
  form.InitControls();
  form.SetCaption(Caption);
  form.lblTitle->SetCaption(Title);
  form.mmoMessage->SetText(Text);
  form.ShowModal();
}
