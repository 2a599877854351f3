#pragma once
// A long text shown read-only under a title, with a Close button (the integrity check's result).
//
//   ShowMemoMessage(QStringLiteral("Integrity check"), QStringLiteral("main:"), lines.join(u'\n'));

#include "ViewForm.h"

class QWidget;
class TDroqButton;
class TDroqLabel;
class TDroqMemo;

class TfrmMemoMessage : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmMemoMessage(QWidget* AOwner = nullptr);

  // Builds the controls; the form's size comes from the layout guide.
  void InitControls();

  QWidget* pnlMain = nullptr;
  TDroqMemo* mmoMessage = nullptr;
  TDroqLabel* lblTitle = nullptr;
  QWidget* pnlBottom = nullptr;
  TDroqButton* btnClose = nullptr;
};

// Shows Text modally under Title in a form captioned Caption.
void ShowMemoMessage(const QString& Caption, const QString& Title, const QString& Text);
