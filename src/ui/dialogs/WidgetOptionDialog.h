#pragma once
// The option dialog: the prompt centred above a row of buttons, one per option, the form exactly as
// wide as the row.

#include "UI.Dialogs.Intf.h"
#include "ViewForm.h"

#include <QList>
#include <QStringList>

class QWidget;
class TDroqButton;
class TDroqLabel;

class TfrmOptionDialog : public TViewForm {
  Q_OBJECT

public:
  TfrmOptionDialog(QWidget* AOwner, const QString& Caption, const QString& Prompt, const QStringList& Options,
                   int DefaultAction, int CancelAction);
  ~TfrmOptionDialog() override;

  // Shows the form modally: the index of the clicked option, else CancelAction.
  int Execute();

  // The option buttons in option order, left to right.
  const QList<TDroqButton*>& Buttons() const { return FButtons; }
  TDroqLabel* PromptLabel() const { return FPromptLabel; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void ButtonClick(QObject* Sender);

  // Children of the button panel, which owns them.
  QList<TDroqButton*> FButtons;
  TDroqLabel* FPromptLabel = nullptr;
  QWidget* FPromptPanel = nullptr;
  QWidget* FButtonPanel = nullptr;
  int FCancelAction = -1;
  int FDefaultAction = -1;
  QString FPrompt;
  int FResult = -1;
};

class TWidgetOptionDialog : public IOptionDialog {
public:
  int GetOption(const QString& Caption, const QString& Prompt, const QStringList& Options, int DefaultAction,
                int CancelAction) override;
};

class TWidgetOptionDialogFactory : public TServiceFactoryOf<TWidgetOptionDialog, IOptionDialog> {
public:
  std::shared_ptr<TWidgetOptionDialog> CreateService() const override { return std::make_shared<TWidgetOptionDialog>(); }
};

// Registers the factory (once per process).
void WidgetOptionDialogModuleStart();
