/*
 * Builds the panel, its two buttons and their horizontal layout, and hands back plain pointers;
 * the panel belongs to Parent and the buttons to the panel, so the caller frees none of them
 * unless Parent is null.
 */
#include "StartCloseBar.h"

#include "Button.h"
#include "UI.FormPlacement.h"
#include "UI.UxGuide.Intf.h"

#include <QHBoxLayout>

TStartCloseBar MakeStartCloseBar(QWidget* Parent, const QMargins& Margins, bool CloseIsDefault) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  TStartCloseBar bar;
  bar.Panel = new QWidget(Parent);
  bar.Panel->setObjectName(QStringLiteral("pnlBottom"));
  auto* layout = new QHBoxLayout(bar.Panel);
  layout->setContentsMargins(Margins);
  bar.Start = new TDroqButton(bar.Panel);
  bar.Start->setObjectName(QStringLiteral("btnStart"));
  bar.Start->SetCaption(QStringLiteral("Start"));
  bar.Close = new TDroqButton(bar.Panel);
  bar.Close->setObjectName(QStringLiteral("btnClose"));
  bar.Close->SetCaption(QStringLiteral("Close"));
  bar.Close->SetDefault(CloseIsDefault);
  bar.Close->SetCancel(true);
  bar.Close->SetModalResult(mrOk);
  for (TDroqButton* button : {bar.Start, bar.Close}) {
    button->setFixedHeight(guide->GetCommandButtonHeight());
    button->setMinimumWidth(guide->GetCommandButtonWidth());
    button->SetAutoWidth(true);
  }
  layout->addWidget(bar.Start);
  // The stretch between the two buttons takes up the spare width: it keeps them at opposite edges
  // however wide the dialog becomes.
  layout->addStretch();
  layout->addWidget(bar.Close);
  return bar;
}
